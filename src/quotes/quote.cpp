/*
 * Picks one of three optional prices by level: get passes on the optional, and value builds on it,
 * throwing where it is empty.
 */
#include "quotes/quote.hpp"

#include <string>

#include "utils/cv_error.hpp"

namespace corvane {

std::optional<double> QuoteLevels::get(Level level) const {
  switch (level) {
    case Level::Mid: return mid;
    case Level::Bid: return bid;
    case Level::Ask: return ask;
  }
  return std::nullopt;
}

double QuoteLevels::value(Level level) const {
  const auto chosen = get(level);
  if (!chosen) {
    std::string level_name(name(level));
    // Setting bit 0x20 lowercases an ASCII letter, and the level names hold only such letters.
    for (char& c : level_name) c = static_cast<char>(c | 0x20);  // "Bid" -> "bid"
    throw CvError::not_found("No " + level_name + " quote available");
  }
  return *chosen;
}

}  // namespace corvane
