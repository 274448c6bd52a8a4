// Quote: one market observation: the parsed identifier that names what was observed and up
// to three price levels. Levels are plain numbers; they become AD inputs only through the
// curves and surfaces built from them.
//
//   double mid = quote.levels.value(Level::Mid);  // NotFound "No mid quote available" when absent
#pragma once

#include <optional>

#include "quotes/level.hpp"
#include "quotes/quote_details.hpp"

namespace corvane {

struct QuoteLevels {
  std::optional<double> mid;
  std::optional<double> bid;
  std::optional<double> ask;

  // The chosen level; CvError::NotFound "No bid quote available" (by level) when absent.
  double value(Level level) const;
  std::optional<double> get(Level level) const;

  friend bool operator==(const QuoteLevels&, const QuoteLevels&) = default;
};

struct Quote {
  QuoteDetails details;
  QuoteLevels levels;

  const std::string& identifier() const { return details.identifier; }

  friend bool operator==(const Quote&, const Quote&) = default;
};

}  // namespace corvane
