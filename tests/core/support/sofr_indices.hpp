// The SOFR indices most tests trade, discount or forecast on.
//
//   const DiscountCurveElement& curve = state.get_discount_curve_element(kSofr);
#pragma once

#include "indices/market_index.hpp"

namespace corvane {

inline const MarketIndex kSofr(MarketIndexKind::SOFR);
inline const MarketIndex kTermSofr3m(MarketIndexKind::TermSOFR3m);

}  // namespace corvane
