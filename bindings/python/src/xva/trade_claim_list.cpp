#include "xva/trade_claim_list.hpp"

#include <cstddef>
#include <utility>

#include "context/native_pricing.hpp"
#include "conv/holders.hpp"
#include "pricers/native_products.hpp"
#include "xva/trade_claims.hpp"

namespace corvane {
namespace {

using Claims = std::optional<std::vector<ContingentClaim>>;

// A product a netting set accepts is one whose terms have contingent claims; the products
// are tried in the native table's order.
template <std::size_t index>
Claims claims_of(const TradeHolder& trade) {
  using Terms = NativeProductTerms<index>;
  if constexpr (requires(const Terms& terms) { trade_claims(terms, trade.terms); }) {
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

}  // namespace

std::optional<std::vector<ContingentClaim>> claims(const TradeHolder& trade) {
  return first_claims(trade, std::make_index_sequence<NativeProducts::size>());
}

}  // namespace corvane
