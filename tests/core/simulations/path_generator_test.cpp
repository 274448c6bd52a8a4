/*
 * Feeds hand-picked draws through the path generators of three models and compares the resulting
 * paths with numbers worked out here from closed forms or quadrature. A path with zero draws gives
 * the mean; subtracting it from a path with a single unit draw leaves what that one step
 * contributes, which is how the step volatilities and decays are measured. The remaining tests pin
 * where bad input is refused, at construction for the model and the grid or at generation for the
 * buffer lengths, and that generating many paths at once changes no number.
 */
#include "simulations/path_generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/sloped_curve.hpp"
#include "volatility/volatility_source.hpp"

namespace corvane {
namespace {
namespace path_generator_test {

// The Hull-White models built below hold this curve's address, so it sits at namespace scope and
// outlives each test body.
const DiscountTermStructure<double> kCurve = testing::sloped_curve();
// The steps are uneven (0.25, 0.25, 0.5, 0.7, 0.8, 1.5 and 3), so using one mean step for all of
// them would miss the expected values. Draws used with this grid need seven entries.
const std::vector<double> kTimes = {0.25, 0.5, 1.0, 1.7, 2.5, 4.0, 7.0};

double one_day_forward(double t) { return testing::one_day_forward(kCurve, t); }

// Sets the volatility by hand where a calibration would otherwise supply it. Each pair holds a
// time and the sigma that applies from then on, in ascending order of time.
HullWhite hull_white(double alpha, std::vector<std::pair<double, double>> schedule) {
  HullWhite model{std::nullopt, std::nullopt, &kCurve, alpha};
  model.vol_func = HullWhiteTimeDependentVolatility{std::move(schedule), std::nullopt, nullptr};
  return model;
}

// Builds a new generator for each call, so two calls on the same model and grid differ only by
// their draws. The scenario is sized from the times, which leaves the draws as the only length a
// caller can get wrong.
template <class Model>
std::vector<double> path(const Model& model, const std::vector<double>& draws, const std::vector<double>& times = kTimes) {
  std::vector<double> scenario(times.size(), 0.0);
  PathGenerator<Model>(model, times).generate(draws, scenario);
  return scenario;
}

// The Hull-White drift convexity int_0^t sigma(u)^2 e^(-a(t-u)) (1 - e^(-a(t-u))) / a du by
// Simpson's rule on each piece where sigma is constant, independent of the generator's
// recursion.
double convexity_by_quadrature(const HullWhite& model, double t) {
  // Dereferenced without a check, so the model must have its vol_func set, as hull_white() does.
  const auto& schedule = model.vol_func->schedule;
  const auto integrand = [&](double u, double sigma) {
    const double tau = t - u;
    // (1 - e^(-a tau)) / a tends to tau as a goes to 0, hence the separate branch at exactly 0.
    // For a tiny a, expm1 keeps the digits: with a = 1e-13 and tau = 7 the difference is 7e-13,
    // and computing it as 1 - exp would lose all but about four of them.
    const double b = model.alpha == 0.0 ? tau : -std::expm1(-model.alpha * tau) / model.alpha;
    return sigma * sigma * std::exp(-model.alpha * tau) * b;
  };
  std::vector<double> breaks = {0.0};
  for (const auto& [time, sigma] : schedule) {
    // Takes only pillars strictly inside (0, t), since one at either end would add a piece of no
    // length. For pillars 0, 0.8 and 3 and t = 2.5 the breaks are 0, 0.8 and 2.5. They are not
    // sorted here, so the schedule has to be.
    if (time > 0.0 && time < t) breaks.push_back(time);
  }
  breaks.push_back(t);
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    const double a = breaks[k], b = breaks[k + 1];
    // The first sigma also covers the time before its own pillar: with pillars at 0.6 and 2.2, the
    // piece [0, 0.6] takes the sigma listed at 0.6. After that the last pillar at or before the
    // left end wins.
    double sigma = schedule.front().second;
    for (const auto& [time, s] : schedule) {
      if (time <= a) sigma = s;
    }
    const int n = 2000;
    const double h = (b - a) / n;
    double piece = integrand(a, sigma) + integrand(b, sigma);
    // Simpson's weights run 1, 4, 2, ..., 4, 1, which needs an even n. The rule is accurate only
    // on a smooth integrand, which is why the pieces stop at each jump of sigma.
    for (int j = 1; j < n; ++j) piece += (j % 2 == 1 ? 4.0 : 2.0) * integrand(a + j * h, sigma);
    sum += piece * h / 3.0;
  }
  return sum;
}

// With no draws the rate is its mean: the one-day forward plus (G - V)/a. A variance added
// to a rate, or 0/0 at a = 0, fails here.
TEST(HullWhitePath, WithoutShocksTheRateIsTheForwardPlusTheDriftConvexity) {
  const std::vector<double> zeros(kTimes.size(), 0.0);
  // Ordinary, zero, nearly zero and negative reversion come first, then schedules with several
  // pillars. In the last one the first pillar is at 0.6, after the first two dates, so its sigma
  // has to reach back to time zero.
  const struct {
    double alpha;
    std::vector<std::pair<double, double>> schedule;
  } cases[] = {
      {0.05, {{0.0, 0.01}}},
      {0.0, {{0.0, 0.01}}},
      {1e-13, {{0.0, 0.01}}},
      {-0.02, {{0.0, 0.015}}},
      // pillars that fall inside grid steps
      {0.05, {{0.0, 0.01}, {0.8, 0.03}, {3.0, 0.005}}},
      {0.0, {{0.6, 0.02}, {2.2, 0.01}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    const HullWhite model = hull_white(c.alpha, c.schedule);
    const std::vector<double> rates = path(model, zeros);
    for (std::size_t i = 0; i < kTimes.size(); ++i) {
      SCOPED_TRACE(kTimes[i]);
      EXPECT_NEAR(rates[i], one_day_forward(kTimes[i]) + convexity_by_quadrature(model, kTimes[i]), 1e-12);
    }
  }
  // The constant-sigma closed forms: sigma^2 (1 - e^(-a t))^2 / (2 a^2), and sigma^2 t^2 / 2.
  const double t = kTimes.back();
  // With sigma^2 = 1e-4, a = 0.05 and t = 7 this is 1e-4 * 0.2953^2 / 0.005, about 0.00174. It
  // checks the generator without going through the quadrature.
  EXPECT_NEAR(path(hull_white(0.05, {{0.0, 0.01}}), zeros).back() - one_day_forward(t),
              1e-4 * std::pow(-std::expm1(-0.05 * t), 2) / (2 * 0.05 * 0.05), 1e-15);
  // The limit of the previous formula at a = 0: 1e-4 * 49 / 2 = 0.00245.
  EXPECT_NEAR(path(hull_white(0.0, {{0.0, 0.01}}), zeros).back() - one_day_forward(t), 1e-4 * t * t / 2, 1e-15);
}

TEST(HullWhitePath, ZeroSigmaFollowsTheForwardCurve) {
  // The draws are far from zero on purpose: a zero sigma must cancel them as well as the
  // convexity, leaving the forward to the last bit, hence the exact comparison below.
  const std::vector<double> draws = {1.0, -2.0, 0.5, 3.0, -1.0, 0.1, 2.0};
  const std::vector<double> rates = path(hull_white(0.03, {{0.0, 0.0}}), draws);
  for (std::size_t i = 0; i < kTimes.size(); ++i) EXPECT_EQ(rates[i], one_day_forward(kTimes[i]));
}

// Each step draws the factor's exact law over it: the factor decays by e^(-a dt) and adds
// a normal of variance int_s^t sigma(u)^2 e^(-2a(t - u)) du, with every sigma in force
// during the step, so that a pillar inside a step counts as much as one on the grid.
TEST(HullWhitePath, EachStepDecaysExactlyAndDrawsItsExactVariance) {
  // Without reversion a shock neither decays nor grows, and the pillar at 1 lies on the grid, so
  // each one-year step sees a single sigma.
  const HullWhite model = hull_white(0.0, {{0.0, 0.01}, {1.0, 0.02}});
  const std::vector<double> times = {1.0, 2.0};
  const std::vector<double> base = path(model, {0.0, 0.0}, times);
  const std::vector<double> first = path(model, {1.0, 0.0}, times);
  const std::vector<double> second = path(model, {0.0, 1.0}, times);
  // Subtracting the zero-draw path removes the forward and the convexity. The first draw then
  // moves both dates by 0.01, while the second leaves the first date alone and moves the second by
  // 0.02.
  EXPECT_NEAR(first[0] - base[0], 0.01, 1e-15);
  EXPECT_NEAR(first[1] - base[1], 0.01, 1e-15);
  EXPECT_NEAR(second[0] - base[0], 0.0, 1e-15);
  EXPECT_NEAR(second[1] - base[1], 0.02, 1e-15);
  // The step (0.5, 1.5] holds half a year of each sigma.
  const std::vector<double> across = {0.5, 1.5};
  // The root of 0.00005 + 0.0002 is about 0.0158. Taking only the sigma at the start of the step
  // would give 0.01, and only the one at its end 0.02.
  EXPECT_NEAR(path(model, {0.0, 1.0}, across)[1] - path(model, {0.0, 0.0}, across)[1],
              std::sqrt(0.5 * 0.01 * 0.01 + 0.5 * 0.02 * 0.02), 1e-15);
  // With reversion: a shock in (0, 0.5] of the variance sigma^2 (1 - e^(-2a 0.5)) / (2a),
  // decayed by e^(-a 1) over (0.5, 1.5]; one in (0.5, 1.5] splits at the pillar at 1.
  const double a = 0.1;
  const HullWhite reverting = hull_white(a, {{0.0, 0.01}, {1.0, 0.02}});
  const std::vector<double> calm = path(reverting, {0.0, 0.0}, across);
  const double first_step = 0.01 * std::sqrt(-std::expm1(-2 * a * 0.5) / (2 * a));
  EXPECT_NEAR(path(reverting, {1.0, 0.0}, across)[1] - calm[1], first_step * std::exp(-a * 1.0), 1e-15);
  // The variance gained over (0.5, 1] decays for another half year before the step ends, hence its
  // extra factor e^(-2a 0.5). The part gained over (1, 1.5] is already measured at the end of the
  // step. Together they give a standard deviation of about 0.01528.
  const double second_step = std::sqrt(0.01 * 0.01 * -std::expm1(-2 * a * 0.5) / (2 * a) * std::exp(-2 * a * 0.5) +
                                        0.02 * 0.02 * -std::expm1(-2 * a * 0.5) / (2 * a));
  EXPECT_NEAR(path(reverting, {0.0, 1.0}, across)[1] - calm[1], second_step, 1e-15);
}

// The first four cases fail in the constructor, before any draw is used; only the last gets as far
// as generate().
TEST(HullWhitePath, RefusesAModelThatWouldGiveNaNPaths) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  HullWhite uncalibrated{std::nullopt, std::nullopt, &kCurve, 0.03};
  expect_cv_error([&] { (void)PathGenerator<HullWhite>(uncalibrated, kTimes); }, CvErrorKind::InvalidValue,
                  "Invalid value error: HullWhite: vol_func not set (calibrate first)");
  expect_cv_error([&] { (void)PathGenerator<HullWhite>(hull_white(nan, {{0.0, 0.01}}), kTimes); },
                  CvErrorKind::InvalidValue, "Invalid value error: Hull-White alpha must be finite, got NaN");
  // The dates 0.25, 0.5 and 1.0 are reached before the NaN sigma takes effect at 1.0, so 1.7 is
  // the first date whose drift is spoilt and the one the message names.
  expect_cv_error([&] { (void)PathGenerator<HullWhite>(hull_white(0.03, {{0.0, 0.01}, {1.0, nan}}), kTimes); },
                  CvErrorKind::InvalidValue, "Invalid value error: HullWhite path: drift is not finite at t = 1.7");
  // A step back from 1.0 to 0.5 has a negative variance, whose square root is not a number. The
  // message therefore speaks of the step volatility and not of the order of the times.
  expect_cv_error([&] { (void)PathGenerator<HullWhite>(hull_white(0.03, {{0.0, 0.01}}), std::vector<double>{1.0, 0.5}); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: HullWhite path: step volatility is not finite at t = 0.5");
  // Seven times serve as seven draws below, so the two-entry scenario is the only length that
  // disagrees.
  std::vector<double> short_scenario(2);
  expect_cv_error(
      [&] { PathGenerator<HullWhite>(hull_white(0.03, {{0.0, 0.01}}), kTimes).generate(kTimes, short_scenario); },
      CvErrorKind::InvalidValue, "Invalid value error: HullWhite: times, draws and scenario must have equal length");
}

// The volatility is moved into the model, so each model needs one of its own.
BrownianMotion brownian(double spot, double rate, std::optional<double> dividend,
                        std::unique_ptr<const TimeDependentVolatility> volatility) {
  return BrownianMotion{spot, rate, dividend, std::move(volatility)};
}

TEST(BrownianMotionPath, ZeroVolatilityGrowsAtTheCarry) {
  // The carry is 0.04 - 0.01 = 0.03, which takes the spot to 100 e^0.21, about 123.37, at 7 years.
  // The nonzero draws must leave no trace.
  const BrownianMotion model = brownian(100.0, 0.04, 0.01, std::make_unique<ConstantVolatility>(0.0));
  const std::vector<double> spots = path(model, {1.0, -1.0, 2.0, 0.0, 0.5, -0.5, 1.0});
  for (std::size_t i = 0; i < kTimes.size(); ++i) EXPECT_NEAR(spots[i], 100.0 * std::exp(0.03 * kTimes[i]), 1e-11);
}

TEST(BrownianMotionPath, EachStepTakesTheVarianceOfEveryVolatilityInForceDuringIt) {
  const BrownianMotion model =
      brownian(1.0, 0.0, std::nullopt, std::make_unique<PiecewiseConstantVolatility>(
                                           std::vector<std::pair<double, double>>{{0.0, 0.1}, {1.0, 0.3}}));
  // Steps that end on the change of volatility, and one step across it.
  const std::vector<double> spots = path(model, {1.0, 1.0}, {1.0, 2.0});
  // With spot 1 and no carry, the log of the spot is minus half the step's variance plus its root
  // times the draw: -0.005 + 0.1 = 0.095 here, and -0.045 + 0.3 = 0.255 for the second step.
  EXPECT_NEAR(std::log(spots[0]), -0.5 * 0.01 + 0.1, 1e-15);
  EXPECT_NEAR(std::log(spots[1] / spots[0]), -0.5 * 0.09 + 0.3, 1e-15);
  // One draw now covers both years, so the variances 0.01 and 0.09 are added before the root is
  // taken: -0.05 + 0.3162 = 0.2662. Two separate unit draws would add the roots 0.1 and 0.3
  // instead.
  const std::vector<double> across = path(model, {1.0}, {2.0});
  EXPECT_NEAR(std::log(across[0]), -0.5 * 0.1 + std::sqrt(0.1), 1e-15);
}

TEST(BrownianMotionPath, RefusesNonFiniteInputsAndUnequalLengths) {
  const double inf = std::numeric_limits<double>::infinity();
  // A bad spot, rate or dividend is reported by the name of its field. A NaN volatility shows only
  // once a step's drift is computed, so that message carries the first grid time.
  const struct {
    double spot, rate;
    std::optional<double> dividend;
    double volatility;
    std::string text;
  } cases[] = {
      {100.0, 0.03, std::nan(""), 0.2, "BrownianMotion: dividend_rate must be finite, got NaN"},
      {100.0, inf, std::nullopt, 0.2, "BrownianMotion: rate must be finite, got inf"},
      {-inf, 0.03, std::nullopt, 0.2, "BrownianMotion: spot must be finite, got -inf"},
      {100.0, 0.03, std::nullopt, std::nan(""), "BrownianMotion path: drift is not finite at t = 0.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const BrownianMotion model = brownian(c.spot, c.rate, c.dividend, std::make_unique<ConstantVolatility>(c.volatility));
    expect_cv_error([&] { (void)PathGenerator<BrownianMotion>(model, kTimes); }, CvErrorKind::InvalidValue,
                    "Invalid value error: " + c.text);
  }
  const BrownianMotion model = brownian(100.0, 0.03, std::nullopt, std::make_unique<ConstantVolatility>(0.2));
  // Filled with -1 so that the last check can tell that the refusal came before anything was
  // written to the caller's buffer.
  std::vector<double> scenario(kTimes.size(), -1.0);
  const std::vector<double> draws(kTimes.size() - 1, 0.0);
  expect_cv_error([&] { PathGenerator<BrownianMotion>(model, kTimes).generate(draws, scenario); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: times, draws, and scenario must have the same length");
  EXPECT_EQ(scenario, std::vector<double>(kTimes.size(), -1.0));
}

LgmRateModel<double> lgm(double lambda, std::vector<std::pair<double, double>> schedule) {
  return LgmRateModel<double>::new_piecewise(lambda, std::move(schedule), kCurve);
}

// The rate's mean is the curve's short forward at t (not the simple rate over [0, t]) plus
// e^(-lambda t) H(t) zeta(t); the factor loading is e^(-lambda t).
TEST(LgmPath, WithoutShocksTheRateIsTheShortForwardPlusItsConvexity) {
  const std::vector<double> zeros(kTimes.size(), 0.0);
  // 1e-15 and 1e-14 sit on either side of the switch in the expected decay: the comparison is
  // strict, so 1e-14 itself already takes the exponential.
  for (const double lambda : {0.03, 1e-15, 1e-14, -0.01}) {
    SCOPED_TRACE(lambda);
    const auto model = lgm(lambda, {{0.5, 0.01}, {2.0, 0.02}});
    const std::vector<double> rates = path(model, zeros);
    for (std::size_t i = 0; i < kTimes.size(); ++i) {
      const double t = kTimes[i];
      const double decay = std::fabs(lambda) < 1e-14 ? 1.0 : std::exp(-lambda * t);
      // H and zeta are read from the model, so this pins how the generator combines them with the
      // curve, not their own values.
      EXPECT_NEAR(rates[i], kCurve.forward_rate_from_time(t, t) + decay * model.H(t) * model.zeta(t), 1e-15);
    }
  }
  // The short forward of this curve at 7 years is about 3.4%, the simple rate over [0, 7] 3.1%.
  const std::vector<double> flat_vol = path(lgm(0.03, {{0.0, 0.0}}), zeros);
  // 0.02 + 0.014 = 0.034. The tolerance of 0.002 is narrower than the gap of about 0.003 to the
  // simple rate, so a generator using that rate would fail.
  EXPECT_NEAR(flat_vol.back(), 0.02 + 2 * 0.001 * 7.0, 2e-3);
}

// Each step adds to the factor the root of its variance over the step, zeta(t) - zeta(s),
// times the draw; the rate loads it with e^(-lambda t).
TEST(LgmPath, TheFactorMovesByTheRootOfItsVarianceOverEachStep) {
  const double lambda = 0.04;
  const auto model = lgm(lambda, {{1.0, 0.01}, {2.0, 0.02}});
  // The integral of sigma^2 e^(2 lambda u) over [a, b] at constant sigma, which is what zeta gains
  // there. For sigma = 0.01 over [1, 2] it is about 1.128e-4.
  const auto piece = [&](double sigma, double a, double b) {
    return sigma * sigma * (std::exp(2 * lambda * b) - std::exp(2 * lambda * a)) / (2 * lambda);
  };
  const std::vector<double> times = {1.0, 2.0, 3.0};
  const std::vector<double> base = path(model, {0.0, 0.0, 0.0}, times);
  const std::vector<double> shocked = path(model, {0.0, 1.0, 0.0}, times);
  const double x = std::sqrt(piece(0.01, 1.0, 2.0));
  EXPECT_NEAR(shocked[1] - base[1], std::exp(-lambda * 2.0) * x, 1e-15);
  // The factor itself keeps the shock of the second step unchanged; only the loading falls, from
  // e^(-0.08) to e^(-0.12). A generator that also decayed the factor would count the reversion
  // twice.
  EXPECT_NEAR(shocked[2] - base[2], std::exp(-lambda * 3.0) * x, 1e-15);
  EXPECT_EQ(shocked[0], base[0]);
  // A step across the pillar at 2 takes both sigmas.
  const std::vector<double> across = {1.5, 2.5};
  const double y = std::sqrt(piece(0.01, 1.5, 2.0) + piece(0.02, 2.0, 2.5));
  EXPECT_NEAR(path(model, {0.0, 1.0}, across)[1] - path(model, {0.0, 0.0}, across)[1], std::exp(-lambda * 2.5) * y,
              1e-15);
}

TEST(LgmPath, RefusesStepsThatDoNotMoveForwardAndUnequalLengths) {
  const auto model = lgm(0.03, {{0.0, 0.01}});
  const std::string increasing = "Invalid value error: LgmRateModel::generate: times must be positive and strictly increasing";
  // A start at zero, a repeated date, a step back and a negative time. Zero is refused too, so the
  // grid must begin strictly after the valuation time.
  for (const std::vector<double>& times : {std::vector<double>{0.0, 1.0}, {0.5, 0.5}, {1.0, 0.5}, {-1.0}}) {
    expect_cv_error([&] { (void)PathGenerator<LgmRateModel<double>>(model, times); }, CvErrorKind::InvalidValue,
                    increasing);
  }
  std::vector<double> scenario(kTimes.size());
  expect_cv_error(
      [&] { PathGenerator<LgmRateModel<double>>(model, kTimes).generate(std::vector<double>{0.0}, scenario); }, CvErrorKind::InvalidValue,
      "Invalid value error: LgmRateModel::generate: times, draws and scenario must have equal length");
}

// 19 paths: two groups of eight side by side and three left over, each path the numbers
// generate() gives it alone.
template <class Model>
void expect_many_as_one_by_one(const Model& model, const std::string& ragged_text) {
  const PathGenerator<Model> generator(model, kTimes);
  const std::size_t n = kTimes.size(), n_paths = 19;
  std::vector<double> draws(n * n_paths);
  // Fixed, varied values between -1 and 1, so a draw taken from the wrong path or date would
  // change the result.
  for (std::size_t k = 0; k < draws.size(); ++k) draws[k] = std::sin(1.7 * static_cast<double>(k));
  std::vector<double> many(draws.size());
  generator.generate_many(draws, many);
  for (std::size_t p = 0; p < n_paths; ++p) {
    SCOPED_TRACE(p);
    std::vector<double> one(n);
    // Paths lie one after another in the flat buffers: path p owns the n entries from p * n on,
    // for the draws and the results alike.
    generator.generate(std::span<const double>(draws).subspan(p * n, n), one);
    // Compared bit for bit, so the grouped and the single computation must do the same arithmetic
    // in the same order.
    EXPECT_TRUE(std::equal(one.begin(), one.end(), many.begin() + static_cast<std::ptrdiff_t>(p * n)));
  }
  // Eight numbers on a seven-date grid: one whole path and one entry of the next. Draws and
  // scenarios have the same length, so it is the partial path that is refused.
  std::vector<double> ragged(n + 1);
  expect_cv_error([&] { generator.generate_many(std::span<const double>(draws).first(n + 1), ragged); },
                  CvErrorKind::InvalidValue, "Invalid value error: " + ragged_text);
}

TEST(PathGenerators, ManyPathsAtOnceAreEachPathOnItsOwn) {
  expect_many_as_one_by_one(hull_white(0.03, {{0.0, 0.01}, {2.0, 0.02}}),
                            "HullWhite: draws and scenarios must hold whole paths");
  expect_many_as_one_by_one(lgm(0.03, {{0.0, 0.01}, {2.0, 0.02}}),
                            "LgmRateModel::generate: draws and scenarios must hold whole paths");
  expect_many_as_one_by_one(brownian(100.0, 0.03, 0.01, std::make_unique<ConstantVolatility>(0.2)),
                            "BrownianMotion: draws and scenarios must hold whole paths");
}

TEST(PathGenerators, NoTimesGiveAnEmptyPath) {
  // Serves as both the draws and the times. An empty grid passes the construction checks of all
  // three models, the increasing-times rule included, since there is no step to break it.
  std::vector<double> none;
  EXPECT_TRUE(path(hull_white(0.03, {{0.0, 0.01}}), none, none).empty());
  EXPECT_TRUE(path(lgm(0.03, {{0.0, 0.01}}), none, none).empty());
  EXPECT_TRUE(path(brownian(1.0, 0.0, std::nullopt, std::make_unique<ConstantVolatility>(0.1)), none, none).empty());
}

}  // namespace path_generator_test
}  // namespace
}  // namespace corvane
