#include "simulations/generate_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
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

double sigma_at(const std::vector<std::pair<double, double>>& schedule, double t) {
  double sigma = schedule.front().second;
  for (const auto& [time, s] : schedule) {
    if (time <= t) sigma = s;
  }
  return sigma;
}

// int_s^t sigma(u)^2 e^(2 k u) du by Simpson's rule on each piece where sigma is constant:
// the variance a Gaussian factor (LGM, or Hull-White's scaled by e^(a t)) gains over [s, t].
double integrated_variance(const std::vector<std::pair<double, double>>& schedule, double k, double s, double t) {
  std::vector<double> breaks = {s};
  for (const auto& [time, sigma] : schedule) {
    if (time > s && time < t) breaks.push_back(time);
  }
  breaks.push_back(t);
  double sum = 0.0;
  for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
    const double sigma = sigma_at(schedule, breaks[b]);
    const auto f = [&](double u) { return sigma * sigma * std::exp(2 * k * u); };
    const int n = 200;
    const double h = (breaks[b + 1] - breaks[b]) / n;
    double piece = f(breaks[b]) + f(breaks[b + 1]);
    for (int j = 1; j < n; ++j) piece += (j % 2 == 1 ? 4.0 : 2.0) * f(breaks[b] + j * h);
    sum += piece * h / 3.0;
  }
  return sum;
}

// A Gaussian factor z of the paths (z_i = scale_i (rate_i - mean_i), with mean_i the rate
// with no draws) is a martingale with the model's variance on any grid: Var z_i = int_0^t_i
// sigma^2 e^(2 k u) du, its increments over each step have the variance the step adds, and
// they are uncorrelated with the past. Each within three standard errors of one run of
// independent draws.
void expect_martingale_factor(const SimulatedPaths& paths, const std::vector<double>& times,
                              const std::vector<double>& means, const std::vector<std::pair<double, double>>& schedule,
                              double k, auto scale) {
  const std::size_t n = paths.size();
  const auto z = [&](std::size_t p, std::size_t i) { return scale(times[i]) * (paths[p][i] - means[i]); };
  for (std::size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(times[i]);
    const double variance = integrated_variance(schedule, k, 0.0, times[i]);
    double sum_square = 0.0;
    for (std::size_t p = 0; p < n; ++p) sum_square += z(p, i) * z(p, i);
    EXPECT_NEAR(sum_square / n, variance, 3.0 * variance * std::sqrt(2.0 / n));
    if (i == 0) continue;
    const double step = integrated_variance(schedule, k, times[i - 1], times[i]);
    const double before = integrated_variance(schedule, k, 0.0, times[i - 1]);
    double step_square = 0.0, with_past = 0.0;
    for (std::size_t p = 0; p < n; ++p) {
      const double increment = z(p, i) - z(p, i - 1);
      step_square += increment * increment;
      with_past += increment * z(p, i - 1);
    }
    EXPECT_NEAR(step_square / n, step, 3.0 * step * std::sqrt(2.0 / n));
    EXPECT_NEAR(with_past / n, 0.0, 3.0 * std::sqrt(step * before / n));
  }
}

std::vector<double> rates_without_draws(const auto& generator, std::size_t n) {
  std::vector<double> rates(n);
  generator.generate(std::vector<double>(n, 0.0), rates);
  return rates;
}

const std::vector<std::pair<double, double>> kSchedule = {{0.0, 0.01}, {1.0, 0.015}, {3.0, 0.008}};
// Annual dates, with the volatility's pillars inside steps.
const std::vector<double> kAnnual = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0};
const std::vector<std::pair<double, double>> kInsideSteps = {{0.0, 0.01}, {1.5, 0.02}, {3.5, 0.008}};

TEST(GeneratePaths, HullWhiteFactorsHaveTheirExactLawOnAnyGrid) {
  for (const auto& [times, schedule] : {std::pair{kTimes, kSchedule}, std::pair{kAnnual, kInsideSteps}}) {
    for (const double a : {0.05, 0.0}) {
      SCOPED_TRACE(std::to_string(a) + (times.size() == kAnnual.size() ? " annual" : " monthly, then quarterly"));
      HullWhite model{std::nullopt, std::nullopt, &kCurve, a};
      model.vol_func = HullWhiteTimeDependentVolatility{schedule, std::nullopt, nullptr};
      const PathGenerator<HullWhite> generator(model, times);
      const auto paths = generate_paths(generator, kPaths, kSeed);
      // x = r - (f + D) decays at a: e^(a t) x is the martingale.
      expect_martingale_factor(paths, times, rates_without_draws(generator, times.size()), schedule, a,
                               [a](double t) { return std::exp(a * t); });
    }
  }
}

TEST(GeneratePaths, LgmFactorsHaveTheirExactLawOnAnyGrid) {
  const double lambda = 0.03;
  for (const auto& [times, schedule] : {std::pair{kTimes, kSchedule}, std::pair{kAnnual, kInsideSteps}}) {
    SCOPED_TRACE(times.size() == kAnnual.size() ? "annual" : "monthly, then quarterly");
    const auto model = LgmRateModel<double>::new_piecewise(lambda, schedule, kCurve);
    const PathGenerator<LgmRateModel<double>> generator(model, times);
    const auto paths = generate_paths(generator, kPaths, kSeed);
    // The rate is its mean plus e^(-lambda t) x, and x the martingale of variance zeta(t).
    expect_martingale_factor(paths, times, rates_without_draws(generator, times.size()), schedule, lambda,
                             [lambda](double t) { return std::exp(lambda * t); });
  }
}

TEST(GeneratePaths, BrownianSpotsHaveTheirForwardAndBlackVarianceOnAnyGrid) {
  // Pillars on grid times, then inside annual steps: the log-variance at each date is the
  // Black total variance, the integral of sigma^2 to it, whichever dates the grid has.
  const std::vector<std::pair<double, double>> on_grid = {{0.0, 0.2}, {1.0, 0.3}, {2.5, 0.15}};
  const std::vector<std::pair<double, double>> inside_steps = {{0.0, 0.2}, {1.5, 0.3}, {3.5, 0.15}};
  for (const auto& [times, schedule] : {std::pair{kTimes, on_grid}, std::pair{kAnnual, inside_steps}}) {
    SCOPED_TRACE(times.size() == kAnnual.size() ? "annual" : "monthly, then quarterly");
    const double s0 = 100.0, r = 0.03, q = 0.01;
    const BrownianMotion model{s0, r, q, std::make_unique<PiecewiseConstantVolatility>(schedule)};
    const auto paths = generate_paths(PathGenerator<BrownianMotion>(model, times), kPaths, kSeed);
    for (std::size_t i = 0; i < times.size(); ++i) {
      const double t = times[i];
      const double total_variance = integrated_variance(schedule, 0.0, 0.0, t);
      const double forward = s0 * std::exp((r - q) * t);
      SCOPED_TRACE(t);
      const Moments spot = moments_at(paths, i, [](double x) { return x; });
      EXPECT_NEAR(spot.mean, forward, 3.0 * forward * std::sqrt(std::expm1(total_variance) / kPaths));
      expect_moments(moments_at(paths, i, [](double x) { return std::log(x); }),
                     std::log(forward) - 0.5 * total_variance, total_variance, kPaths);
    }
    // A call on the last date against the closed form at the term volatility.
    const double t = times.back(), strike = 105.0;
    const double forward = s0 * std::exp((r - q) * t);
    const double term_vol = std::sqrt(integrated_variance(schedule, 0.0, 0.0, t) / t);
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
