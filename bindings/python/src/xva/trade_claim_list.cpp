#include "xva/trade_claim_list.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "context/native_pricing.hpp"
#include "conv/corvane_error.hpp"
#include "conv/holders.hpp"
#include "conv/python_text.hpp"
#include "pricers/native_products.hpp"
#include "trades/trade_identity.hpp"
#include "xva/trade_claims.hpp"

namespace corvane {
namespace {

using Claims = std::optional<std::vector<ContingentClaim>>;

// A product a netting set accepts is one whose terms have contingent claims.
template <class Terms>
constexpr bool kHasClaims = requires(const Terms& terms, const TradePositionTerms& position) {
  trade_claims(terms, position);
};

// The products are tried in the native table's order.
template <std::size_t index>
Claims claims_of(const TradeHolder& trade) {
  using Terms = NativeProductTerms<index>;
  if constexpr (kHasClaims<Terms>) {
    const auto* holder = held<TradeTermsHolder<Terms>>(trade.instrument);
    if (holder == nullptr) return std::nullopt;
    const Terms terms = read_terms(*holder, NativeProduct<Terms>::name);
    // A bond is held to its anchor in a netting set as when it is evaluated.
    if (!trade.terms.pricing_anchor) refuse_unanchored_bond(terms, trade.terms);
    return trade_claims(terms, trade.terms);
  } else {
    return std::nullopt;
  }
}

template <std::size_t... index>
Claims first_claims(const TradeHolder& trade, std::index_sequence<index...>) {
  Claims found;
  (void)((found = claims_of<index>(trade)) || ...);
  return found;
}

template <std::size_t... index>
std::string products_with_claims(std::index_sequence<index...>) {
  std::string names;
  const auto add = [&](bool has_claims, std::string_view name) {
    if (!has_claims) return;
    if (!names.empty()) names += ", ";
    names += name;
  };
  (add(kHasClaims<NativeProductTerms<index>>, NativeProduct<NativeProductTerms<index>>::name), ...);
  return names;
}

// An FX forward's two flows are two zero-rate deposits to its delivery date, which a set takes
// (docs/xva.md shows one, its EUR flow discounted on the EUR/USD collateral curve).
constexpr std::string_view kFxForwardAsDeposits =
    "; write an FX forward as two FixedRateDeposit trades at rate 0.0 to its delivery date, one receiving the "
    "bought currency's amount and one (side='PayShort') paying the sold currency's, as docs/xva.md shows under "
    "\"Which factor each curve moves with, and the FX forward the paths carry\"";

[[noreturn]] void refuse(const TradeHolder& trade) {
  const std::optional<std::string> identifier = trade_identifier(trade.instrument);
  std::string message = "unsupported instrument type in netting set: " + python_type_name(trade.instrument);
  if (identifier) message += " '" + *identifier + "'";
  message += " is none of the products a netting set takes (" + netting_set_products() + ")";
  if (held<TradeTermsHolder<FxForwardTerms>>(trade.instrument) != nullptr) message += kFxForwardAsDeposits;
  throw CorvaneError::new_err(std::move(message));
}

}  // namespace

std::string netting_set_products() {
  return products_with_claims(std::make_index_sequence<NativeProducts::size>());
}

std::vector<ContingentClaim> claims(const TradeHolder& trade) {
  Claims found = first_claims(trade, std::make_index_sequence<NativeProducts::size>());
  if (!found) refuse(trade);
  return std::move(*found);
}

}  // namespace corvane
