// The equity market of the equity pricer tests: SOFR, a curve stored under the equity index
// EQ:SPX itself, its dividend curve, spot fixings on the evaluation and trade dates, and a
// Black surface keyed by strike, or by offset from the forward.
#pragma once

#include <memory>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/closed_form_market.hpp"

namespace corvane::testing {

inline const MarketIndex kSpx = MarketIndex::equity("SPX");
inline const MarketIndex kSofrRate(MarketIndexKind::SOFR);
inline const Date kEquityTradeDate(2024, 12, 27);
constexpr double kSpotToday = 5010.0;
constexpr double kSpotOnTradeDate = 4950.0;

inline ClosedFormMarket equity_market(bool with_dividends = true, SmileKeying keying = SmileKeying::Strike) {
  ClosedFormMarket market;
  market.curves.push_back({kSofrRate, "SOFR", sloped(0.043, 0.004)});
  market.curves.push_back({kSpx, "SPXREPO", sloped(0.045, 0.003)});
  if (with_dividends) market.dividend_curves.push_back({kSpx, "SPXDIV", sloped(0.013, 0.002)});
  market.fixings.push_back({kSpx, kToday, kSpotToday});
  market.fixings.push_back({kSpx, kEquityTradeDate, kSpotOnTradeDate});
  market.surfaces.push_back({kSpx,
                             "SPXVOL",
                             {Period(6, TimeUnit::Months), Period(1, TimeUnit::Years), Period(2, TimeUnit::Years)},
                             keying == SmileKeying::Strike ? std::vector<double>{4500.0, 5000.0, 5500.0, 6000.0}
                                                           : std::vector<double>{-500.0, -150.0, 0.0, 300.0},
                             {0.22, 0.19, 0.17, 0.18, 0.215, 0.19, 0.175, 0.185, 0.21, 0.192, 0.18, 0.19}});
  market.surfaces.back().keying = keying;
  return market;
}

inline std::unique_ptr<DiscountPolicy> sofr_csa() {
  return std::make_unique<SingleCurveCSADiscountPolicy>(kSofrRate, Currency::USD);
}

inline double curve_factor(const std::vector<ZeroCurveInputs>& curves, const std::string& prefix, Date date) {
  for (const ZeroCurveInputs& inputs : curves) {
    if (inputs.label_prefix == prefix) return zero_curve(inputs)->discount_factor(date).value();
  }
  return 0.0;
}

}  // namespace corvane::testing
