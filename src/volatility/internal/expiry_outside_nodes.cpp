/*
 * Tests an expiry against the range of node expiries and words the failure when it lies outside.
 * The test and the message both use volatility_year_fraction, so the numbers shown are those
 * compared.
 */
#include "volatility/internal/expiry_outside_nodes.hpp"

#include "utils/number_text.hpp"
#include "volatility/node_coordinates.hpp"

namespace corvane::internal {
namespace {

std::string period_text(Period period) {
  return period.to_string() + " (year fraction " + number_text(volatility_year_fraction(period)) + ")";
}

}  // namespace

std::string expiry_asked_text(Date reference_date, Period expiry) {
  const std::optional<Date> date = reference_date.try_advance(expiry.length(), expiry.units());
  if (!date) return period_text(expiry);
  return date->to_string() + " (" + expiry.to_string() + ", year fraction " +
         number_text(volatility_year_fraction(expiry)) + ")";
}

std::optional<std::string> expiry_outside_nodes(std::string_view noun, const MarketIndex& index, Date reference_date,
                                                Period expiry, std::span<const Period> node_expiries,
                                                std::string_view extra) {
  // Without nodes there is no edge to name, and front() below needs at least one.
  if (node_expiries.empty()) return std::nullopt;
  Period first = node_expiries.front();
  Period last = first;
  // The nodes come in any order, so both ends are found by a scan; on equal year fractions the
  // earlier node is kept.
  for (const Period& node : node_expiries) {
    if (volatility_year_fraction(node) < volatility_year_fraction(first)) first = node;
    if (volatility_year_fraction(node) > volatility_year_fraction(last)) last = node;
  }
  const double t = volatility_year_fraction(expiry);
  const bool before = t < volatility_year_fraction(first);
  // Both ends count as inside. With nodes at 0.25 and 0.5, an expiry at 0.5 gives no message,
  // while one at 0.6 is reported against the 0.5 node.
  if (!before && !(t > volatility_year_fraction(last))) return std::nullopt;
  const Period edge = before ? first : last;
  const std::string asked = expiry_asked_text(reference_date, expiry);
  return "Volatility " + std::string(noun) + " for " + index.to_string() + " has no volatility for expiry " + asked +
         std::string(extra) + ": it lies " + (before ? "before the first node, " : "after the last node, ") +
         period_text(edge) +
         ", and extrapolation_policy Reject reads nothing outside the nodes; extrapolation_policy Flat would read it "
         "at the " +
         edge.to_string() + " nodes";
}

}  // namespace corvane::internal
