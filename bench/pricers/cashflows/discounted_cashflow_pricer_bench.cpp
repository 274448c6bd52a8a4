/*
 * Times repeated pricing of one swap under three set-ups, which differ in the source of the curve
 * and in the results requested. Each benchmark prepares a pricing context and hands it to a common
 * loop, which builds the trade once from the evaluation date of that context and then prices it on
 * every pass. Preparing the context and the trade therefore stays outside the measured time.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/rates/make_swap.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "rates/discount_term_structure.hpp"
#include "../example_market.hpp"

namespace corvane {
namespace {

// A 10-year SOFR swap (semiannual fixed against quarterly floating, principal flows on both
// legs) valued with its sensitivities: first on a 20-pillar SOFR curve whose pillar values
// are zero rates with their discount-factor sensitivities attached, as a bootstrapped curve
// carries them, then on the bootstrapped example curve, there also for its value alone. One
// iteration is one native evaluation: the market-data answer, the valuation on the tape and,
// with sensitivities, the sweep.
const Date kToday(2025, 1, 2);
const MarketIndex kSofr(MarketIndexKind::SOFR);

// Dates and factors start with today at a factor of 1, so they hold 21 entries, while zeros,
// labels and sensitivities hold 20, one per pillar. Pillar k of the latter three belongs to entry
// k + 1 of the first two.
std::shared_ptr<ADCurveElement> twenty_pillar_curve() {
  const std::vector<int> months = {1, 2, 3, 6, 9, 12, 18, 24, 36, 48, 60, 72, 84, 96, 108, 120, 180, 240, 300, 360};
  std::vector<Date> dates = {kToday};
  std::vector<Dual> factors = {Dual::constant(1.0)};
  std::vector<Dual> zeros;
  std::vector<std::string> labels;
  std::vector<std::vector<double>> sensitivities(months.size(), std::vector<double>(months.size(), 0.0));
  for (std::size_t k = 0; k < months.size(); ++k) {
    const Date date = kToday + Period(months[k], TimeUnit::Months);
    const double t = DayCounter(DayCounter::Actual365).year_fraction(kToday, date);
    // The zero rate climbs from 4.2% at time 0 to about 4.8% at 30 years, steeply at first: at one
    // year it is about 4.32%.
    const double zero = 0.042 + 0.006 * std::log1p(t) / std::log1p(30.0);
    dates.push_back(date);
    factors.push_back(Dual::constant(std::exp(-zero * t)));
    zeros.push_back(Dual::constant(zero));
    labels.push_back("SOFR " + std::to_string(months[k]) + "M");
    // The derivative of exp(-zero * t) in its own zero rate, about -0.958 at one year. A factor
    // depends on no other pillar's rate, so the rest of the matrix stays zero. It must use the
    // same zero and t as the factor above.
    sensitivities[k][k] = -t * std::exp(-zero * t);
  }
  return std::make_shared<DiscountTermStructure<Dual>>(
      DiscountTermStructure<Dual>(dates, factors, DayCounter::Actual365, Interpolator::LogLinear, true)
          .with_pillar_values(zeros)
          .with_pillar_labels(labels)
          .with_ift_sensitivities(sensitivities));
}

SwapTrade<Dual> ten_year_sofr_swap(Date today) {
  return {MakeSwap<Dual>()
              .with_identifier("USD-10Y")
              .with_notional(1e7)
              .with_start_date(today + 4)
              .with_maturity_date(today + Period(10, TimeUnit::Years) + 4)
              .with_fixed_rate(0.045)
              .with_rate_definition(RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual))
              .with_currency(Currency::USD)
              .with_market_index(kSofr)
              .build(),
          1e7, today, Side::LongReceive};
}

const std::vector<Request> kValueAndSensitivities = {Request::Value, Request::Sensitivities};

void evaluate_repeatedly(benchmark::State& state, const PricingContext& context,
                         const std::vector<Request>& requests = kValueAndSensitivities) {
  const SwapTrade<Dual> trade = ten_year_sofr_swap(context.evaluation_date());
  for (auto _ : state) {
    // The call takes ownership of the discount policy, so a new one is made on each pass and its
    // allocation is part of the time.
    EvaluationResults results = evaluate_discounted_cashflows(
        trade, requests, context, std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
    benchmark::DoNotOptimize(results);
  }
}

void BM_TenYearSofrSwapValueAndSensitivities(benchmark::State& state) {
  // The quote store carries only its date, from which the swap dates follow. The curve is put
  // straight into the constructed elements, so no bootstrap is needed.
  PricingContext context = PricingContext().with_quote_store(QuoteStore(kToday));
  ConstructedElementStore elements;
  elements.discount_curves.insert_or_assign(kSofr, DiscountCurveElement(kSofr, twenty_pillar_curve()));
  context.replace_constructed_elements(std::move(elements));
  evaluate_repeatedly(state, context);
}
BENCHMARK(BM_TenYearSofrSwapValueAndSensitivities)->Unit(benchmark::kMicrosecond);

void BM_TenYearSofrSwapOnTheBootstrappedExampleCurve(benchmark::State& state) {
  evaluate_repeatedly(state, bench::example_sofr_context());
}
BENCHMARK(BM_TenYearSofrSwapOnTheBootstrappedExampleCurve)->Unit(benchmark::kMicrosecond);

void BM_TenYearSofrSwapValueOnTheBootstrappedExampleCurve(benchmark::State& state) {
  // Differs from the benchmark above only in its request list, so the gap between the two timings
  // is the cost of the sensitivities.
  evaluate_repeatedly(state, bench::example_sofr_context(), {Request::Value});
}
BENCHMARK(BM_TenYearSofrSwapValueOnTheBootstrappedExampleCurve)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
