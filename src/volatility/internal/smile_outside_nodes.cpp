/*
 * Explains why a lookup failed when its expiry is covered but its tenor or smile key is not. Nodes
 * are grouped by expiry year fraction, the one or two expiry lines around the query are picked,
 * and on a cube each of these is grouped again by tenor. The resulting smiles, at most four, are
 * reduced to their lowest and highest key. The first expiry whose tenors miss the query is
 * reported at once; otherwise the key is checked against every smile collected.
 */
#include "volatility/internal/smile_outside_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "utils/number_text.hpp"
#include "volatility/internal/expiry_outside_nodes.hpp"
#include "volatility/node_coordinates.hpp"

namespace corvane::internal {
namespace {

// The lines a multilinear lookup reads at `x` among the line coordinates `lines` (ascending,
// distinct): the one at x, or the two around it; none when x lies outside them.
std::vector<double> lines_read(const std::vector<double>& lines, double x) {
  if (lines.empty() || x < lines.front() || x > lines.back()) return {};
  const auto up = std::upper_bound(lines.begin(), lines.end(), x);
  const double below = *(up - 1);
  if (below == x || up == lines.end()) return {below};
  return {below, *up};
}

std::string place_text(Period period) {
  return period.to_string() + " (year fraction " + number_text(volatility_year_fraction(period)) + ")";
}

// The nodes of one line, with the period that names it (the first node's).
struct Line {
  Period period;
  // Points into the caller's nodes. Never empty, since lines_by adds a node to each line it
  // creates; smile_of relies on that when it calls front().
  std::vector<const SmileNodePlace*> nodes;
};

using Lines = std::map<double, Line>;

// The map gives the ascending, distinct coordinates that lines_read needs. Periods with the same
// year fraction share a line. With by_tenor set, each node must have a tenor, which
// smile_outside_nodes checks first.
Lines lines_by(std::span<const SmileNodePlace* const> nodes, bool by_tenor) {
  Lines lines;
  for (const SmileNodePlace* node : nodes) {
    const Period period = by_tenor ? *node->tenor : node->expiry;
    auto [it, added] = lines.try_emplace(volatility_year_fraction(period), Line{period, {}});
    it->second.nodes.push_back(node);
  }
  return lines;
}

std::vector<double> coordinates_of(const Lines& lines) {
  std::vector<double> out;
  for (const auto& [x, line] : lines) out.push_back(x);
  return out;
}

// The span of keys quoted on one line, with the label the message gives it.
struct Smile {
  std::string name;  // "3M (year fraction 0.25)", "1Y x 5Y"
  double low = 0.0;
  double high = 0.0;
};

// Both bounds start from the first key: starting from the 0.0 defaults would stretch a smile
// quoted from 5400 to 6400 down to 0.
Smile smile_of(std::string name, const Line& line) {
  Smile smile{std::move(name), line.nodes.front()->key, line.nodes.front()->key};
  for (const SmileNodePlace* node : line.nodes) {
    smile.low = std::min(smile.low, node->key);
    smile.high = std::max(smile.high, node->key);
  }
  return smile;
}

}  // namespace

std::optional<std::string> smile_outside_nodes(std::string_view noun, const MarketIndex& index, Date reference_date,
                                               Period expiry, std::optional<Period> tenor, double key,
                                               SmileKeying keying, std::span<const SmileNodePlace> nodes) {
  // A NaN or infinite key has no meaningful place relative to the quotes, so it gets no message.
  if (!std::isfinite(key)) return std::nullopt;
  std::vector<const SmileNodePlace*> all;
  for (const SmileNodePlace& node : nodes) {
    // Stops before lines_by would dereference a missing tenor.
    if (tenor && !node.tenor) return std::nullopt;
    all.push_back(&node);
  }
  const Lines expiries = lines_by(all, false);
  const std::vector<double> expiries_read = lines_read(coordinates_of(expiries), volatility_year_fraction(expiry));
  if (expiries_read.empty()) return std::nullopt;
  const std::string lead = "Volatility " + std::string(noun) + " for " + index.to_string() + " has no volatility for ";
  const std::string at = " at expiry " + expiry_asked_text(reference_date, expiry);
  const std::string reject = "and extrapolation_policy Reject reads nothing outside ";

  std::vector<Smile> smiles;
  for (const double e : expiries_read) {
    // Finding a line by a double is exact here, because e was copied from the keys of this same
    // map.
    const Line& expiry_line = expiries.at(e);
    if (!tenor) {
      smiles.push_back(smile_of(place_text(expiry_line.period), expiry_line));
      continue;
    }
    // Tenors are grouped within this expiry alone, since each expiry may quote its own set; the
    // tenor lines read can therefore differ between the two expiries.
    const Lines tenors = lines_by(expiry_line.nodes, true);
    const std::vector<double> tenors_read = lines_read(coordinates_of(tenors), volatility_year_fraction(*tenor));
    if (tenors_read.empty()) {
      const std::string first = tenors.begin()->second.period.to_string();
      const std::string last = tenors.rbegin()->second.period.to_string();
      const std::string quoted =
          tenors.size() == 1 ? " quotes the tenor " + first + " alone" : " quotes tenors from " + first + " to " + last;
      return lead + "tenor " + place_text(*tenor) + at + ": the expiry " + place_text(expiry_line.period) + quoted +
             ", " + reject + (tenors.size() == 1 ? "it" : "them") +
             "; extrapolation_policy Flat would read it at the nearest quoted tenor";
    }
    for (const double t : tenors_read) {
      const Line& tenor_line = tenors.at(t);
      smiles.push_back(smile_of(expiry_line.period.to_string() + " x " + tenor_line.period.to_string(), tenor_line));
    }
  }
  // The key must lie in every smile, bounds included, because the lookup reads them all. With
  // smiles from 5400 to 6600 and from 5400 to 6400, a key of 6500 fails on the second, and the
  // message then lists both.
  if (std::all_of(smiles.begin(), smiles.end(), [&](const Smile& s) { return s.low <= key && key <= s.high; })) {
    return std::nullopt;
  }
  const std::string keyed(keyed_by_text(keying));
  std::string text = lead + keyed + " " + number_text(key) + at;
  if (tenor) text += " and tenor " + tenor->to_string();
  text += ": ";
  const auto range = [](const Smile& s) {
    // Equal bounds mean a single quoted key, whether from one node or several.
    if (s.low == s.high) return "at " + number_text(s.low) + " alone";
    return "from " + number_text(s.low) + " to " + number_text(s.high);
  };
  if (smiles.size() == 1) {
    const Smile& s = smiles.front();
    // The only smile is known to miss the key here, so a key not below its low end is above its
    // high end: 6500 against 5400 to 6400 gives 6400.
    const double nearest = key < s.low ? s.low : s.high;
    return text + "the smile at " + s.name + " is quoted " + range(s) + ", " + reject +
           "it; extrapolation_policy Flat would read it at its nearest quoted " + keyed + ", " + number_text(nearest);
  }
  text += "the smiles it lies between are quoted ";
  for (std::size_t k = 0; k < smiles.size(); ++k) {
    // Commas separate the smiles, with "and" before the last: "a, b, c and d" for four, "a and b"
    // for two.
    if (k > 0) text += k + 1 == smiles.size() ? " and " : ", ";
    text += range(smiles[k]) + " at " + smiles[k].name;
  }
  return text + ", " + reject + "them; extrapolation_policy Flat would read each smile at its nearest quoted " + keyed;
}

}  // namespace corvane::internal
