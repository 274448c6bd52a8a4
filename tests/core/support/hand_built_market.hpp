// A small market for pricer tests, built by hand: zero-rate curves whose pillar values are
// the zero rates (labelled "<prefix> <months>M"), with the exact sensitivities of their
// discount factors attached, placed in a pricing context dated kToday. Rebuilding the
// market with one zero rate bumped is the finite-difference reference for the AD
// sensitivities.
//
//   HandBuiltMarket market;  market.curves.push_back({MarketIndexKind::SOFR, "SOFR", flat(0.04)});
//   PricingContext context = market.context();
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "context/constructed_element_store.hpp"
#include "context/pricing_context.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/quote_store.hpp"
#include "rates/discount_term_structure.hpp"

namespace corvane::testing {

inline const Date kToday(2025, 1, 2);

inline const std::vector<int> kPillarMonths = {3, 6, 12, 24, 36, 60, 84, 120, 180, 240, 360};

// An upward-sloping curve from `short_rate` at 3M to `short_rate + slope` at 30Y.
inline std::vector<double> sloped(double short_rate, double slope) {
  std::vector<double> zeros;
  for (const int months : kPillarMonths) zeros.push_back(short_rate + slope * std::log1p(months / 12.0) / std::log1p(30.0));
  return zeros;
}

struct ZeroCurveInputs {
  MarketIndex index;
  std::string label_prefix;
  std::vector<double> zeros;  // one per kPillarMonths entry
  DayCounter day_counter = DayCounter::Actual365;
};

// DF_k = exp(-z_k t_k) at each pillar after the reference date; d DF_k / d z_k = -t_k DF_k.
inline std::shared_ptr<ADCurveElement> zero_curve(const ZeroCurveInputs& inputs) {
  const std::size_t n = inputs.zeros.size();
  std::vector<Date> dates = {kToday};
  std::vector<Dual> factors = {Dual::constant(1.0)};
  std::vector<Dual> values;
  std::vector<std::string> labels;
  std::vector<std::vector<double>> sensitivities(n, std::vector<double>(n, 0.0));
  for (std::size_t k = 0; k < n; ++k) {
    const Date date = kToday + Period(kPillarMonths[k], TimeUnit::Months);
    const double t = inputs.day_counter.year_fraction(kToday, date);
    const double factor = std::exp(-inputs.zeros[k] * t);
    dates.push_back(date);
    factors.push_back(Dual::constant(factor));
    values.push_back(Dual::constant(inputs.zeros[k]));
    labels.push_back(inputs.label_prefix + " " + std::to_string(kPillarMonths[k]) + "M");
    sensitivities[k][k] = -t * factor;
  }
  return std::make_shared<DiscountTermStructure<Dual>>(
      DiscountTermStructure<Dual>(dates, factors, inputs.day_counter, Interpolator::LogLinear, true)
          .with_pillar_values(values)
          .with_pillar_labels(labels)
          .with_ift_sensitivities(sensitivities));
}

struct HandBuiltMarket {
  std::vector<ZeroCurveInputs> curves;
  FxStore fx_rates;
  FixingStore fixings;

  PricingContext context() const {
    PricingContext context =
        PricingContext().with_quote_store(QuoteStore(kToday)).with_fx_store(fx_rates).with_fixing_store(fixings);
    ConstructedElementStore elements;
    for (const ZeroCurveInputs& inputs : curves) {
      elements.discount_curves.insert_or_assign(inputs.index, DiscountCurveElement(inputs.index, zero_curve(inputs)));
    }
    context.replace_constructed_elements(std::move(elements));
    return context;
  }
};

}  // namespace corvane::testing
