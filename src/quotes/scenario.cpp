/*
 * Selects quotes by the segments of their identifiers and shifts or scales their levels. apply
 * runs in two passes over the store: it collects shocked copies of the matching quotes, then
 * writes them back through add_quote. All failures are raised before the second pass.
 */
#include "quotes/scenario.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "quotes/quote_store.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/record_reader.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// Empty segments are kept, so "A__B" gives "A", "" and "B", and an empty text gives one empty
// segment. The views point into the text, which must outlive them.
std::vector<std::string_view> segments_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t at = text.find('_'); at != std::string_view::npos; at = text.find('_', start)) {
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

std::optional<double> shocked(const std::optional<double>& level, double shock, ScenarioType type) {
  if (!level) return std::nullopt;
  return type == ScenarioType::Absolute ? *level + shock : *level * (shock + 1.0);
}

}  // namespace

Scenario Scenario::read(RecordReader& r) {
  std::string target;
  double shock = 0.0;
  ScenarioType type = ScenarioType::Absolute;
  r.read_struct("Scenario", {required_field("target", target), required_field("shock", shock),
                             required_field("scenario_type", type)});
  return Scenario(std::move(target), shock, type);
}

bool Scenario::matches(std::string_view identifier) const {
  if (identifier == target_) return true;
  const auto identifier_segments = segments_of(identifier);
  // Each target segment is looked up on its own, so order and adjacency don't matter: "1Y_USD"
  // selects OIS_USD_SOFR_1Y, and a repeated segment is satisfied by a single occurrence.
  for (const std::string_view wanted : segments_of(target_)) {
    if (std::find(identifier_segments.begin(), identifier_segments.end(), wanted) == identifier_segments.end()) {
      return false;
    }
  }
  return true;
}

std::size_t Scenario::apply(QuoteStore& store) const {
  if (!std::isfinite(shock_)) {
    throw CvError::invalid_value("Scenario shock for target '" + utf8_lossy(target_) +
                                 "' must be a finite number, got " + json_float_text(shock_));
  }
  // Every shocked copy is made before any is stored, so each quote moves once, from its
  // levels as they were before the call.
  std::vector<Quote> moved;
  for (const auto& [identifier, quote] : store.quotes_) {
    if (!matches(identifier)) continue;
    Quote copy = quote;
    copy.levels.mid = shocked(quote.levels.mid, shock_, scenario_type_);
    copy.levels.bid = shocked(quote.levels.bid, shock_, scenario_type_);
    copy.levels.ask = shocked(quote.levels.ask, shock_, scenario_type_);
    moved.push_back(std::move(copy));
  }
  if (moved.empty()) {
    throw CvError::not_found("Scenario target '" + utf8_lossy(target_) + "' matched no quotes in the store");
  }
  // The copies keep their identifiers, so each one replaces its original and the store's size is
  // unchanged. Moving the elements out leaves the vector's length intact for the count returned
  // below.
  for (Quote& quote : moved) store.add_quote(std::move(quote));
  return moved.size();
}

}  // namespace corvane
