#include "simulations/generate_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "models/option_formulas.hpp"
#include "support/expect_cv_error.hpp"
#include "support/sloped_curve.hpp"
#include "volatility/volatility_source.hpp"

namespace corvane {
namespace {
namespace generate_paths_test {

constexpr std::uint64_t kPaths = 10'000;
constexpr std::uint64_t kSeed = 20260101;

const DiscountTermStructure<double> kCurve = testing::sloped_curve();

// Monthly for two years, then quarterly to five: an irregular grid.
std::vector<double> grid() {
  std::vector<double> times;
  for (int m = 1; m <= 24; ++m) times.push_back(m / 12.0);
  for (int q = 9; q <= 20; ++q) times.push_back(q / 4.0);
  return times;
}

const std::vector<double> kTimes = grid();

struct Moments {
  double mean = 0.0;
  double variance = 0.0;
};

Moments moments_at(const SimulatedPaths& paths, std::size_t i, auto transform) {
  Moments m;
  for (std::size_t p = 0; p < paths.size(); ++p) m.mean += transform(paths[p][i]);
  m.mean /= static_cast<double>(paths.size());
  for (std::size_t p = 0; p < paths.size(); ++p) m.variance += std::pow(transform(paths[p][i]) - m.mean, 2);
  m.variance /= static_cast<double>(paths.size() - 1);
  return m;
}

// The sample mean within three standard errors of `mean`, the sample variance within
// three standard errors (sqrt(2 / (n - 1)) of it, for a normal quantity) of `variance`.
void expect_moments(const Moments& sample, double mean, double variance, std::size_t n) {
  EXPECT_NEAR(sample.mean, mean, 3.0 * std::sqrt(variance / static_cast<double>(n)));
  EXPECT_NEAR(sample.variance, variance, 3.0 * variance * std::sqrt(2.0 / static_cast<double>(n - 1)));
}

double one_day_forward(double t) { return testing::one_day_forward(kCurve, t); }

double sigma_at(const std::vector<std::pair<double, double>>& schedule, double t) {
  double sigma = schedule.front().second;
  for (const auto& [time, s] : schedule) {
    if (time <= t) sigma = s;
  }
  return sigma;
}

TEST(GeneratePaths, HullWhiteRatesHaveTheirMeanAndEulerVariance) {
  const std::vector<std::pair<double, double>> schedule = {{0.0, 0.01}, {1.0, 0.015}, {3.0, 0.008}};
  for (const double a : {0.05, 0.0}) {
    SCOPED_TRACE(a);
    HullWhite model{std::nullopt, std::nullopt, &kCurve, a};
    model.vol_func = HullWhiteTimeDependentVolatility{schedule, std::nullopt, nullptr};
    const auto paths = generate_paths(PathGenerator<HullWhite>(model, kTimes), kPaths, kSeed);
    ASSERT_EQ(paths.size(), kPaths);
    // References: D = (G - V)/a by its integral, stepped where the grid steps (the grid's
    // times hold the pillars), and Var x_i = (1 - a dt)^2 Var x_(i-1) + sigma(s)^2 dt.
    double g = 0.0, v = 0.0, variance = 0.0, s = 0.0, convexity_at_zero = 0.0;
    for (std::size_t i = 0; i < kTimes.size(); ++i) {
      const double t = kTimes[i], dt = t - s, sigma = sigma_at(schedule, s);
      const double e = std::exp(-a * dt);
      g = g * e + sigma * sigma * (a == 0.0 ? dt : (1 - e) / a);
      const double v_new = v * e * e + sigma * sigma * (a == 0.0 ? dt : (1 - e * e) / (2 * a));
      // At a = 0 the convexity is int sigma^2 (t - u) du.
      convexity_at_zero += g * dt - 0.5 * sigma * sigma * dt * dt;
      const double convexity = a == 0.0 ? convexity_at_zero : (g - v_new) / a;
      v = v_new;
      variance = std::pow(1 - a * dt, 2) * variance + sigma * sigma * dt;
      SCOPED_TRACE(t);
      expect_moments(moments_at(paths, i, [](double r) { return r; }), one_day_forward(t) + convexity, variance,
                     kPaths);
      s = t;
    }
  }
}

TEST(GeneratePaths, LgmRatesHaveTheirMeanAndVariance) {
  const double lambda = 0.03;
  const auto model = LgmRateModel<double>::new_piecewise(lambda, {{0.0, 0.01}, {1.0, 0.015}, {3.0, 0.008}}, kCurve);
  const auto paths = generate_paths(PathGenerator<LgmRateModel<double>>(model, kTimes), kPaths, kSeed);
  double v = 0.0, s = 0.0;
  for (std::size_t i = 0; i < kTimes.size(); ++i) {
    const double t = kTimes[i];
    v += std::pow(model.alpha(s), 2) * (t - s);
    const double mean = kCurve.forward_rate_from_time(t, t) + std::exp(-lambda * t) * model.H(t) * model.zeta(t);
    SCOPED_TRACE(t);
    expect_moments(moments_at(paths, i, [](double r) { return r; }), mean, std::exp(-2 * lambda * t) * v, kPaths);
    s = t;
  }
}

TEST(GeneratePaths, BrownianSpotsHaveTheirForwardAndBlackVariance) {
  // Pillars on grid times: the log-variance at each is the Black total variance.
  const std::vector<std::pair<double, double>> schedule = {{0.0, 0.2}, {1.0, 0.3}, {2.5, 0.15}};
  const double s0 = 100.0, r = 0.03, q = 0.01;
  const BrownianMotion model{s0, r, q, std::make_unique<PiecewiseConstantVolatility>(schedule)};
  const auto paths = generate_paths(PathGenerator<BrownianMotion>(model, kTimes), kPaths, kSeed);
  double total_variance = 0.0, s = 0.0;
  for (std::size_t i = 0; i < kTimes.size(); ++i) {
    const double t = kTimes[i];
    total_variance += std::pow(sigma_at(schedule, s), 2) * (t - s);
    const double forward = s0 * std::exp((r - q) * t);
    SCOPED_TRACE(t);
    const Moments spot = moments_at(paths, i, [](double x) { return x; });
    EXPECT_NEAR(spot.mean, forward, 3.0 * forward * std::sqrt(std::expm1(total_variance) / kPaths));
    expect_moments(moments_at(paths, i, [](double x) { return std::log(x); }),
                   std::log(forward) - 0.5 * total_variance, total_variance, kPaths);
    s = t;
  }
  // A call on the last date against the closed form at the term volatility.
  const double t = kTimes.back(), strike = 105.0;
  const double forward = s0 * std::exp((r - q) * t);
  const double term_vol = std::sqrt(total_variance / t);
  double sum = 0.0, sum2 = 0.0;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const double payoff = std::max(paths[p].back() - strike, 0.0);
    sum += payoff;
    sum2 += payoff * payoff;
  }
  const double mean = sum / kPaths;
  const double error = std::sqrt((sum2 / kPaths - mean * mean) / kPaths);
  const double closed =
      BrownianMotion::closed_form_price(Dual::constant(forward), Dual::constant(term_vol), strike, t, true).value();
  EXPECT_NEAR(mean, closed, 3.0 * error);
}

TEST(GeneratePaths, FirstPathsDoNotDependOnTheNumberOfPaths) {
  const auto model = LgmRateModel<double>::new_piecewise(0.03, {{0.0, 0.01}}, kCurve);
  const PathGenerator<LgmRateModel<double>> generator(model, kTimes);
  const auto few = generate_paths(generator, 3, 7);
  const auto many = generate_paths(generator, 40, 7);
  ASSERT_EQ(few.size(), 3u);
  for (std::size_t p = 0; p < few.size(); ++p) EXPECT_TRUE(std::ranges::equal(few[p], many[p])) << p;
  EXPECT_FALSE(std::ranges::equal(generate_paths(generator, 1, 8)[0], few[0]));
  EXPECT_TRUE(generate_paths(generator, 0, 7).empty());
}

TEST(GeneratePaths, RefusesMoreValuesThanTheCapBeforeAllocating) {
  const auto model = LgmRateModel<double>::new_piecewise(0.03, {{0.0, 0.01}}, kCurve);
  const PathGenerator<LgmRateModel<double>> generator(model, kTimes);
  const std::uint64_t n = kTimes.size();
  EXPECT_NO_THROW((void)generate_paths(generator, 1, 1));
  expect_cv_error([&] { (void)generate_paths(generator, kMaxSimulationValues / n + 1, 1); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Simulation of " + std::to_string(kMaxSimulationValues / n + 1) +
                      " paths on 36 dates exceeds 20000000 values");
  // A count whose product with the grid wraps 64 bits is refused too.
  expect_cv_error([&] { (void)generate_paths(generator, UINT64_MAX / 2, 1); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Simulation of " + std::to_string(UINT64_MAX / 2) +
                      " paths on 36 dates exceeds 20000000 values");
}

TEST(GeneratePaths, AValueThatOverflowsOnAPathIsAnError) {
  const BrownianMotion model{1e300, 100.0, std::nullopt, std::make_unique<ConstantVolatility>(0.0)};
  try {
    (void)generate_paths(PathGenerator<BrownianMotion>(model, kTimes), 100, 1);
    ADD_FAILURE() << "no error";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue);
    EXPECT_EQ(e.text(), "Invalid value error: Simulated value is not finite on path 0 at grid index 2");
  }
}

}  // namespace generate_paths_test
}  // namespace
}  // namespace corvane
