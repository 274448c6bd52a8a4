// One quote of a volatility surface or cube configuration read as a node: the checks both
// builders make, in their order, with the noun ("surface" or "cube") their texts carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "indices/market_index.hpp"
#include "quotes/level.hpp"
#include "time/period.hpp"
#include "volatility_indexing/smile_keying.hpp"
#include "volatility_indexing/smile_type.hpp"
#include "volatility_indexing/strike.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {
class QuoteStore;
}

namespace corvane::internal {

struct VolatilityQuoteNode {
  double volatility;
  Period expiry;
  std::optional<Period> tenor;  // read for cubes only
  double key;
  StrikeKind strike_kind;
};

// `noun` is "surface" or "cube"; a cube's quotes must also carry a tenor. A quote that names
// its volatility type must name `configured_type`.
VolatilityQuoteNode read_volatility_quote_node(const QuoteStore& quotes, const std::string& identifier, Level level,
                                               const MarketIndex& index, VolatilityType configured_type,
                                               std::string_view noun);

// What the smile keys of one surface or cube mean. An Atm or Relative quote is keyed by its
// offset from the at-the-money forward (Atm at 0), an Absolute one by its strike: nodes of
// the two meanings on one axis would be blended as if 0.03 above the forward were a 3 %
// strike, so a surface or cube holds quotes of one meaning only.
class SmileKeyMeaning {
 public:
  // `noun` is "surface" or "cube".
  SmileKeyMeaning(std::string_view noun, const MarketIndex& index) : noun_(noun), index_(index) {}

  // InvalidValue "Volatility {noun} for {index} mixes strikes relative to the money with
  // absolute strikes: quote {id} is keyed by its offset from the forward, quote {id} by its
  // strike", naming the first quote of the other meaning, when `identifier` is not of the
  // meaning of the quotes before it.
  void add(const std::string& identifier, StrikeKind kind);

  // What the quotes added so far are keyed by; by strike before any.
  SmileKeying keying() const { return first_offset_ ? SmileKeying::ForwardOffset : SmileKeying::Strike; }

  // A smile is read where its quotes' strikes put it, by strike or by offset from the
  // forward; nothing turns a strike into a delta or a log-moneyness, so a configuration
  // that says its axis holds one would get a smile other than it names. InvalidValue
  // "Volatility {noun} for {index} is configured with smile_type {type}, which corvane
  // cannot honour: its quotes are keyed by {keying} (quote {id} first), and a smile is
  // read where its quotes' strikes put it; configure smile_type Strike" for any type but
  // Strike, once at least one quote was added.
  void require_honoured(SmileType smile_type) const;

 private:
  std::string_view noun_;
  const MarketIndex& index_;
  std::optional<std::string> first_offset_;    // the first Atm or Relative quote
  std::optional<std::string> first_absolute_;  // the first Absolute quote
};

}  // namespace corvane::internal
