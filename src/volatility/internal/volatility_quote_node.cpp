/*
 * Turns one configured quote into a node, or throws an error that names the quote. The checks run
 * in a fixed order: the quote exists, its level reads, index, volatility type, required details,
 * then ranges; a quote with several faults is reported for the first. SmileKeyMeaning carries
 * state across the quotes of one surface or cube: add records the first quote of each strike
 * meaning and throws once both are present, and require_honoured judges the smile type from that
 * record, so it has to follow the adds.
 */
#include "volatility/internal/volatility_quote_node.hpp"

#include <cmath>

#include "quotes/quote_store.hpp"
#include "utils/cv_error.hpp"
#include "volatility/node_coordinates.hpp"

namespace corvane::internal {
namespace {

// Rethrows a CvError with the level and quote identifier put in front as context; an exception of
// another type passes through unchanged.
double level_value(const Quote& quote, Level level, const std::string& identifier) {
  try {
    return quote.levels.value(level);
  } catch (const CvError& e) {
    throw CvError::context("reading " + std::string(name(level)) + " volatility quote '" + identifier + "'", e);
  }
}

// A quote listed under another index's surface or cube, told in the words of the
// configuration the user wrote: which index the quote is on and where it belongs.
std::string other_index_message(const std::string& identifier, const std::optional<MarketIndex>& quote_index,
                                 const MarketIndex& index, std::string_view noun) {
  const std::string here = index.to_string() + ", the index of this volatility " + std::string(noun);
  // Has to come before the text below, which dereferences quote_index.
  if (!quote_index) {
    return "Quote " + identifier + " names no market index, so it is no volatility of " + here +
           ": leave it out of this " + std::string(noun) + "'s quotes";
  }
  return "Quote " + identifier + " is a quote on " + quote_index->to_string() + ", not on " + here +
         ": list it in the " + std::string(noun) + " configuration of " + quote_index->to_string() +
         ", or leave it out of this one";
}

}  // namespace

VolatilityQuoteNode read_volatility_quote_node(const QuoteStore& quotes, const std::string& identifier, Level level,
                                               const MarketIndex& index, VolatilityType configured_type,
                                               std::string_view noun) {
  const bool cube = noun == "cube";
  // A null pointer means the store has no such quote. The details reference taken below points
  // into this quote, so the quote must stay in place until the function returns.
  const Quote* quote = quotes.quote(identifier);
  if (quote == nullptr) throw CvError::not_found("Quote not found: " + identifier);
  const double volatility = level_value(*quote, level, identifier);
  const QuoteDetails& details = quote->details;
  // An empty optional compares unequal to any index, so a quote that names no index is refused
  // here too, and other_index_message picks the wording.
  if (details.market_index != index) {
    throw CvError::invalid_value(other_index_message(identifier, details.market_index, index, noun));
  }
  // A Normal quote read as Black (or the other way round) prices every option off by the
  // ratio of the two conventions, with nothing to show for it; a quote that names no type
  // leaves the configuration to say.
  if (details.volatility_type && *details.volatility_type != configured_type) {
    throw CvError::invalid_value("Volatility " + std::string(noun) + " for " + index.to_string() +
                                 " is configured as " + std::string(name(configured_type)) + ", but quote " +
                                 identifier + " is a " + std::string(name(*details.volatility_type)) + " volatility");
  }
  // These presence checks guard the dereferences of strike, expiry and tenor further down. Tenor
  // is demanded of a cube only.
  if (!details.option_expiry) throw CvError::invalid_value("Quote " + identifier + " missing option_expiry");
  if (cube && !details.tenor) throw CvError::invalid_value("Quote " + identifier + " missing tenor");
  if (!details.strike) throw CvError::invalid_value("Quote " + identifier + " missing strike");
  const double key = volatility_node_key(*details.strike);
  // -0 is a volatility of zero; NaN fails the comparison and is refused with the rest.
  const bool valid = std::isfinite(volatility) && volatility >= 0.0 && std::isfinite(key) &&
                     details.option_expiry->length() > 0 && (!cube || details.tenor->length() > 0);
  // For example, a volatility of 0.0 with a 1M expiry passes, while -0.01, an infinite key or an
  // expiry of length 0 is refused.
  if (!valid) {
    throw CvError::invalid_value("Invalid volatility " + std::string(noun) + " node " + identifier +
                                 ": require positive periods, a finite key, and finite non-negative volatility");
  }
  // A tenor found on a surface quote is dropped rather than refused.
  return {volatility, *details.option_expiry, cube ? details.tenor : std::nullopt, key, details.strike->kind()};
}

// Files the quote under its meaning first and then looks at the other one. With A Atm, B Relative
// and C Absolute, A fills first_offset_, B changes nothing, and C fills first_absolute_ and throws
// naming A and C.
void SmileKeyMeaning::add(const std::string& identifier, StrikeKind kind) {
  const bool offset = kind != StrikeKind::Absolute;
  std::optional<std::string>& own = offset ? first_offset_ : first_absolute_;
  if (!own) own = identifier;
  const std::optional<std::string>& other = offset ? first_absolute_ : first_offset_;
  // Past this point both optionals are filled, which the message relies on. They stay filled after
  // the throw, so a later add on the same object throws again.
  if (!other) return;
  throw CvError::invalid_value("Volatility " + std::string(noun_) + " for " + index_.to_string() +
                               " mixes strikes relative to the money with absolute strikes: quote " + *first_offset_ +
                               " is keyed by its offset from the forward, quote " + *first_absolute_ +
                               " by its strike");
}

void SmileKeyMeaning::require_honoured(SmileType smile_type) const {
  if (smile_type == SmileType::Strike) return;
  // Offset comes before absolute, the same precedence keying() uses, so the quote named in the
  // message matches the keying it reports. With no quotes added there is nothing to contradict and
  // the call returns.
  const std::optional<std::string>& first = first_offset_ ? first_offset_ : first_absolute_;
  if (!first) return;
  throw CvError::invalid_value("Volatility " + std::string(noun_) + " for " + index_.to_string() +
                               " is configured with smile_type " + std::string(name(smile_type)) +
                               ", which corvane cannot honour: its quotes are keyed by " +
                               std::string(keyed_by_text(keying())) + " (quote " + *first +
                               " first), and a smile is read where its quotes' strikes put it; configure smile_type "
                               "Strike");
}

}  // namespace corvane::internal
