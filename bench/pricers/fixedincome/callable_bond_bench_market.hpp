// What the callable-bond engine benchmarks share: a 4 % semiannual bond on a million,
// callable at par on every coupon date from year three, under Hull-White with alpha 0.03
// and sigma 0.01 on the example SOFR curve (or a sigma calibrated at each valuation to the
// ATM 1Y, 2Y and 5Y into 5Y swaptions of the example cube), at the default grids, and the
// loop that evaluates it on one engine with given requests.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "../example_market.hpp"
#include "ad/tape.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "volatility/model_calibration_configuration.hpp"

namespace corvane::bench {

inline const MarketIndex kCallableSofr(MarketIndexKind::SOFR);

enum class CallableSigma { Fixed, Calibrated };

inline PricingContext callable_context(PricerImplementation implementation,
                                       CallableSigma sigma = CallableSigma::Fixed) {
  const bool calibrated = sigma == CallableSigma::Calibrated;
  const GaussianParameterSource source =
      calibrated ? GaussianParameterSource::calibrated(read_json_text<ModelCalibrationConfiguration>(
                       R"({"source":{"Cube":{"market_index":"SOFR"}},)"
                       R"("calibration_basket":{"expiries":["1Y","2Y","5Y"],"tenors":["5Y"],"strike":"Atm"}})"))
                 : GaussianParameterSource::fixed({0.01});
  const PricerConfiguration configuration{InstrumentType::SteppedCouponBond,
                                          std::move(implementation),
                                          {{kCallableSofr, ModelConfiguration::HullWhite{0.03, source}}}};
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(calibrated ? example_quotes({"market/quotes_vol.json"})
                                                                : example_quotes({})))
          .with_curve_configurations(example_curves([](const MarketIndex& index) { return index == kCallableSofr; }))
          .with_pricer_configurations({configuration});
  if (calibrated) {
    context = std::move(context).with_volatility_cube_configurations(
        read_json_text<std::vector<VolatilityCubeConfiguration>>(example_text("config/volatility_cubes.json")));
  }
  context.initialize();
  return context;
}

inline SteppedCouponBondTrade callable_bond(Date today, int years, BondPricingAnchor anchor) {
  const RateDefinition thirty360(DayCounter::Thirty360, Compounding::Simple, Frequency::Semiannual);
  const CashflowType<Dual> coupon =
      fixed_cashflow<Dual>(InterestRate<Dual>(Dual::constant(0.04), thirty360), today, today, today, 1.0);
  std::vector<CallScheduleEntry> calls;
  for (int half = 6; half < 2 * years; ++half) {
    calls.push_back({today + Period(6 * half, TimeUnit::Months), std::nullopt, 100.0});
  }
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

inline std::unique_ptr<DiscountPolicy> callable_bond_policy() {
  return std::make_unique<FixedIncomeDiscountPolicy>(
      FixedIncomeDiscountPolicy(false).with_risk_free_index(Currency::USD, kCallableSofr));
}

// Evaluates the `years`-year bond on `Engine` with `requests`, reporting the tape it leaves.
// The figure is an evaluation after the thread's first, which builds what the thread keeps
// between evaluations (the tree's lattice, the Fourier engine's held spectra) and faults its
// pages in: untimed, so that a benchmark slow enough to run once in its minimum time is
// not timed on that first evaluation while the faster ones average it away.
template <class Engine>
void evaluate_callable_repeatedly(benchmark::State& state, PricerImplementation implementation, int years,
                                  BondPricingAnchor anchor, std::vector<Request> requests,
                                  CallableSigma sigma = CallableSigma::Fixed) {
  const PricingContext context = callable_context(std::move(implementation), sigma);
  const SteppedCouponBondTrade trade = callable_bond(context.evaluation_date(), years, anchor);
  benchmark::DoNotOptimize(evaluate_bond(Engine(callable_bond_policy()), trade, requests, context));
  for (auto _ : state) benchmark::DoNotOptimize(evaluate_bond(Engine(callable_bond_policy()), trade, requests, context));
  state.counters["tape_bytes"] = static_cast<double>(Tape::size() * sizeof(TapeNode));
}

}  // namespace corvane::bench
