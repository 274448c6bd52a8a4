#include "xva/trade_claim_list.hpp"

#include "conv/holders.hpp"
#include "xva/trade_claims.hpp"

namespace corvane {
namespace {

template <class Holder>
std::optional<std::vector<ContingentClaim>> claims_of(const TradeHolder& trade, const char* class_name) {
  const Holder* holder = held<Holder>(trade.instrument);
  if (holder == nullptr) return std::nullopt;
  return trade_claims(read_terms(*holder, class_name), trade.terms);
}

}  // namespace

std::optional<std::vector<ContingentClaim>> claims(const TradeHolder& trade) {
  using Claims = std::optional<std::vector<ContingentClaim>>;
  if (Claims c = claims_of<SwapHolder>(trade, "Swap")) return c;
  if (Claims c = claims_of<CrossCurrencySwapHolder>(trade, "CrossCurrencySwap")) return c;
  if (Claims c = claims_of<BasisSwapHolder>(trade, "BasisSwap")) return c;
  if (Claims c = claims_of<FixFloatCrossCurrencySwapHolder>(trade, "FixFloatCrossCurrencySwap")) return c;
  if (Claims c = claims_of<FixedRateBondHolder>(trade, "FixedRateBond")) return c;
  if (Claims c = claims_of<FloatingRateNoteHolder>(trade, "FloatingRateNote")) return c;
  return claims_of<FixedRateDepositHolder>(trade, "FixedRateDeposit");
}

}  // namespace corvane
