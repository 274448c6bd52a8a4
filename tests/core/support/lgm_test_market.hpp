// A small LGM market for the market-model tests: flat curves for USD (SOFR, the domestic
// index), EUR (ESTR) and GBP (SONIA), one rate component each, and FX components for the
// foreign currencies that are asked for.
//
//   LgmTestMarket market({Currency::EUR, Currency::GBP});  // three currencies, five factors
//   market.model->set_evaluation_dates(dates);
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "models/lgm/lgm_market_model.hpp"
#include "rates/discount_term_structure.hpp"

namespace corvane {

// Shifts of the domestic curve's 5Y discount factor and of its second volatility, for
// finite differences.
struct LgmTestBumps {
  double usd_5y_factor = 0.0;
  double second_sigma = 0.0;
};

// Volatility doubles after one year, so a generator that reads it at the end of a step shows
// in the variance.
struct LgmTestMarket {
  static constexpr double kLambda = 0.03;
  static Date today() { return Date(2025, 1, 15); }

  struct Currency_ {
    MarketIndex index;
    double rate;
    double fx_spot;
    double fx_vol;
  };

  static const std::map<Currency, Currency_>& currencies() {
    static const std::map<Currency, Currency_> table = {
        {Currency::USD, {MarketIndexKind::SOFR, 0.03, 1.0, 0.0}},
        {Currency::EUR, {MarketIndexKind::ESTR, 0.02, 1.1, 0.10}},
        {Currency::GBP, {MarketIndexKind::SONIA, 0.04, 1.3, 0.12}},
    };
    return table;
  }

  explicit LgmTestMarket(std::vector<Currency> foreign = {}, LgmTestBumps bumps = {}) : bumps_(bumps) {
    model = std::make_unique<LgmMarketModel>(Currency::USD, MarketIndexKind::SOFR, today(), DayCounter::Actual365);
    add_rates(Currency::USD);
    for (const Currency c : foreign) add_rates(c);
    for (const Currency c : foreign) {
      const Currency_& row = currencies().at(c);
      model->add_fx_model(c, LgmFxModel<Dual>{model->rate_model(MarketIndexKind::SOFR), model->rate_model(row.index),
                                              Dual(row.fx_vol), Dual(row.fx_spot)});
    }
    model->rebuild_path_layout();
  }

  void add_rates(Currency c) {
    const Currency_& row = currencies().at(c);
    std::vector<Date> dates;
    std::vector<Dual> factors;
    for (const int years : {0, 1, 5, 10, 30}) {
      const Date d(2025 + years, 1, 15);
      dates.push_back(d);
      const double bump = c == Currency::USD && years == 5 ? bumps_.usd_5y_factor : 0.0;
      factors.emplace_back(std::exp(-row.rate * DayCounter(DayCounter::Actual365).year_fraction(today(), d)) + bump);
    }
    curves[c] = std::make_unique<DiscountTermStructure<Dual>>(dates, factors, DayCounter::Actual365,
                                                              Interpolator::LogLinear, true);
    model->add_curve_model(row.index, LgmRateModel<Dual>::new_piecewise(
                                             Dual(kLambda), {{0.0, Dual(0.01)}, {1.0, Dual(0.02 + (c == Currency::USD ? bumps_.second_sigma : 0.0))}},
                                             *curves[c]));
  }

  const DiscountTermStructure<Dual>& curve(Currency c) const { return *curves.at(c); }
  const LgmRateModel<Dual>& rates(Currency c) const { return *model->rate_model(currencies().at(c).index); }

  LgmTestBumps bumps_;
  std::map<Currency, std::unique_ptr<DiscountTermStructure<Dual>>> curves;
  std::unique_ptr<LgmMarketModel> model;  // declared last: it borrows the curves
};

}  // namespace corvane
