#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"
#include "pricers/fixedincome/primal_curve.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// A 4 % semiannual bond on a million, callable at par on every coupon date from year three,
// under Hull-White with alpha 0.03 and sigma 0.01 on the example SOFR curve, at the default
// grids (48 steps a year, at most 2048; 1024 points over 10 standard deviations).
const MarketIndex kSofr(MarketIndexKind::SOFR);

std::string example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

PricingContext callable_context() {
  std::vector<CurveConfiguration> curves;
  for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    if (curve.market_index == kSofr) curves.push_back(std::move(curve));
  }
  const PricerConfiguration fourier{
      InstrumentType::SteppedCouponBond,
      PricerImplementation::backward_fourier_evolution({}, {}),
      {{kSofr, ModelConfiguration::HullWhite{0.03, GaussianParameterSource::fixed({0.01})}}}};
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))))
          .with_curve_configurations(std::move(curves))
          .with_pricer_configurations({fourier});
  context.initialize();
  return context;
}

SteppedCouponBondTrade callable_bond(Date today, int years, BondPricingAnchor anchor) {
  const RateDefinition thirty360(DayCounter::Thirty360, Compounding::Simple, Frequency::Semiannual);
  const CashflowType<Dual> coupon =
      fixed_cashflow<Dual>(InterestRate<Dual>(Dual::constant(0.04), thirty360), today, today, today, 1.0);
  std::vector<CallScheduleEntry> calls;
  for (int half = 6; half < 2 * years; ++half) calls.push_back({today + Period(6 * half, TimeUnit::Months), std::nullopt, 100.0});
  return {MakeSteppedCouponBond()
              .with_identifier("CALL")
              .with_notional(1e6)
              .with_start_date(today)
              .with_maturity_date(today + Period(years, TimeUnit::Years))
              .with_payment_frequency(Frequency::Semiannual)
              .with_currency(Currency::USD)
              .with_coupons({coupon})
              .with_notional_percentages({1.0})
              .with_call_schedule(std::move(calls))
              .build(),
          anchor, 1e6, today, std::nullopt, Side::LongReceive, std::nullopt};
}

BackwardFourierEvolutionBondPricer engine() {
  return BackwardFourierEvolutionBondPricer(std::make_unique<FixedIncomeDiscountPolicy>(
      FixedIncomeDiscountPolicy(false).with_risk_free_index(Currency::USD, kSofr)));
}

// One plain valuation: the event grid, the variances, the curve's factors and the evolution.
void BM_CallableFourierPlainValuation(benchmark::State& state) {
  const PricingContext context = callable_context();
  const SteppedCouponBondTrade trade = callable_bond(context.evaluation_date(), 10, BondPricingAnchor::oas(0.0));
  const BackwardFourierEvolutionBondPricer pricer = engine();
  const BackwardFourierEvolutionBondPricer::Prepared prepared = pricer.prepare(trade, kSofr, context);
  const Leg<Dual> leg = resolve_leg(trade.instrument().leg(), prepared.market_data, context.evaluation_date());
  const std::vector<ResolvedCashflow<double>> flows =
      plain_cashflows(remaining_cashflows(leg, context.evaluation_date()));
  const PrimalCurve curve(prepared.market_data.constructed_elements.discount_curve(kSofr)->curve());
  const BondValuationInputs<double> inputs = make_valuation_inputs<double>(
      curve, flows, leg, trade.instrument().call_schedule(), trade.units(), context.evaluation_date(), curve.day_counter());
  for (auto _ : state) benchmark::DoNotOptimize(pricer.value(prepared.model, inputs, 0.001));
}
BENCHMARK(BM_CallableFourierPlainValuation)->Unit(benchmark::kMillisecond);

void evaluate_repeatedly(benchmark::State& state, int years, BondPricingAnchor anchor, std::vector<Request> requests) {
  const PricingContext context = callable_context();
  const SteppedCouponBondTrade trade = callable_bond(context.evaluation_date(), years, anchor);
  for (auto _ : state) benchmark::DoNotOptimize(evaluate_bond(engine(), trade, requests, context));
  state.counters["tape_bytes"] = static_cast<double>(Tape::size() * sizeof(TapeNode));
}

// Value alone from an OAS anchor: one plain and one AD valuation.
void BM_CallableFourierValueFromOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableFourierValueFromOas)->Unit(benchmark::kMillisecond);

void BM_CallableFourierValueOasSensitivitiesFromOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value, Request::OAS, Request::Sensitivities});
}
BENCHMARK(BM_CallableFourierValueOasSensitivitiesFromOas)->Unit(benchmark::kMillisecond);

// The OAS solve from a clean price, then the same.
void BM_CallableFourierValueOasSensitivitiesFromPrice(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::clean_price(97.5),
                      {Request::Value, Request::OAS, Request::Sensitivities});
}
BENCHMARK(BM_CallableFourierValueOasSensitivitiesFromPrice)->Unit(benchmark::kMillisecond);

void BM_CallableFourierThirtyYearSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, 30, BondPricingAnchor::oas(0.001), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_CallableFourierThirtyYearSensitivities)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
