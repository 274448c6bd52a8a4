// The EURIBOR index the leg and cash-flow tests float on.
//
//   const CashflowType<double> coupon = CashflowType<double>::floating(kEuribor3m, 0.0, std::nullopt, std::nullopt);
#pragma once

#include "indices/market_index.hpp"

namespace corvane {

inline const MarketIndex kEuribor3m(MarketIndexKind::EURIBOR3m);

}  // namespace corvane
