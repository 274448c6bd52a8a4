// Bootstrapping a Hull-White sigma per expiry of a 10-swaption co-terminal ATM basket (1Y
// into 10Y up to 10Y into 1Y), with the Jacobian of the sigmas to the volatilities: 10
// bisections of Jamshidian prices and a central difference of each price in its sigma.
#include "models/hull_white_calibration.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/hull_white.hpp"
#include "quotes/quote_store.hpp"

namespace corvane {
namespace {

class SlopedCurve final : public InterestRatesTermStructure<double> {
 public:
  Date reference_date() const override { return Date(2025, 1, 15); }
  DayCounter day_counter() const override { return DayCounter(DayCounter::Actual365); }
  std::optional<std::vector<std::pair<Date, double>>> nodes() const override { return std::nullopt; }

 private:
  double discount_factor_at_time(double t) const override { return std::exp(-(0.03 + 0.001 * t) * t); }
};

std::vector<CalibrationInstrument> co_terminal_basket(const SlopedCurve& curve) {
  QuoteStore quotes(curve.reference_date());
  std::vector<std::string> identifiers;
  for (int expiry = 1; expiry <= 10; ++expiry) {
    identifiers.push_back("Swaption_USD_SOFR_" + std::to_string(expiry) + "Y_" + std::to_string(11 - expiry) +
                          "Y_ATM_Normal");
    quotes.add_quote({QuoteDetails::parse(identifiers.back()), {0.0110 - 0.0002 * expiry, std::nullopt, std::nullopt}});
  }
  return build_calibration_instruments(identifiers, quotes, Level::Mid, std::nullopt, curve.reference_date());
}

void BM_HullWhiteCoTerminalCalibrationWithJacobian(benchmark::State& state) {
  const SlopedCurve curve;
  const std::vector<CalibrationInstrument> basket = co_terminal_basket(curve);
  for (auto _ : state) {
    HullWhite model{std::nullopt, std::nullopt, &curve, 0.03};
    model.calibrate_to_instruments(basket, curve.reference_date(), curve);
    benchmark::DoNotOptimize(model.vol_func);
  }
}
BENCHMARK(BM_HullWhiteCoTerminalCalibrationWithJacobian)->Unit(benchmark::kMillisecond);

void BM_HullWhiteSwaption5YInto10Y(benchmark::State& state) {
  const SlopedCurve curve;
  const HullWhite model{std::nullopt, std::nullopt, &curve, 0.03};
  std::vector<std::pair<double, double>> leg;
  for (int k = 6; k <= 15; ++k) leg.emplace_back(static_cast<double>(k), 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(model.swaption_price(curve, leg, 0.035, 5.0, 0.01));
}
BENCHMARK(BM_HullWhiteSwaption5YInto10Y)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
