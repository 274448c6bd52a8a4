#include "pricers/fixedincome/callable/backward_fourier_value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane::backward_fourier_value_test {
namespace {

// A three-year bond on a quarterly grid: a coupon of 2 every other step, 102 at the end,
// callable at 100 on steps 4 to 10, on a 3 % curve with a gently rising volatility.
struct Problem {
  std::vector<double> cashflows;
  std::vector<std::optional<double>> call_prices;
  std::vector<double> variances;
  std::vector<double> discount_factors;
  double step = 0.25;
  double mean_reversion = 0.05;
  std::uint64_t points = 32;
  double standard_deviations = 10.0;

  std::size_t steps() const { return variances.size(); }
};

Problem callable_bond(std::size_t n = 12) {
  Problem p;
  p.cashflows.assign(n + 1, 0.0);
  p.call_prices.assign(n + 1, std::nullopt);
  for (std::size_t j = 2; j <= n; j += 2) p.cashflows[j] = 2.0;
  p.cashflows[n] += 100.0;
  for (std::size_t j = 4; j <= std::min<std::size_t>(10, n - 1); ++j) p.call_prices[j] = 100.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double sigma = 0.012 + 0.0004 * static_cast<double>(k);
    p.variances.push_back(sigma * sigma * p.step);
    p.discount_factors.push_back(std::exp(-0.03 * p.step * static_cast<double>(k + 1)));
  }
  return p;
}

// The inputs as one list: cash amounts, variances, discount factors, then the spread.
std::vector<double> packed(const Problem& p, double spread) {
  std::vector<double> x = p.cashflows;
  x.insert(x.end(), p.variances.begin(), p.variances.end());
  x.insert(x.end(), p.discount_factors.begin(), p.discount_factors.end());
  x.push_back(spread);
  return x;
}

enum class Path { Fast, ByOperation };

template <Scalar T>
T evaluate(const Problem& p, std::span<const T> x, Path path) {
  const std::size_t n = p.steps();
  const FourierEvolutionInputs<T> inputs{x.subspan(0, n + 1),  p.call_prices,    x.subspan(n + 1, n),
                                         x.subspan(2 * n + 1, n), p.step,        p.mean_reversion,
                                         p.points,                p.standard_deviations};
  if (path == Path::ByOperation) return backward_fourier_value_by_operation<T>(inputs, x.back());
  return backward_fourier_value(inputs, x.back());
}

double plain_value(const Problem& p, double spread, Path path = Path::Fast) {
  const std::vector<double> x = packed(p, spread);
  return evaluate<double>(p, x, path);
}

struct Sensitivities {
  double value;
  std::vector<double> adjoints;
};

Sensitivities ad_value(const Problem& p, double spread, Path path) {
  const RecordingTape tape;
  const std::vector<Dual> x = scalars<Dual>(packed(p, spread));
  const Dual result = evaluate<Dual>(p, x, path);
  result.backward_to_mark();
  Sensitivities s{result.value(), {}};
  for (const Dual& input : x) s.adjoints.push_back(v_part(input.adjoint()));
  return s;
}

// sum_j C_j P(t_j) e^(-s t_j), P(t_0) = 1: the value whenever no call binds and the
// state grid carries the convolution without loss.
double discounted(const Problem& p, double spread) {
  double total = p.cashflows[0];
  for (std::size_t j = 1; j < p.cashflows.size(); ++j) {
    total += p.cashflows[j] * p.discount_factors[j - 1] * std::exp(-spread * p.step * static_cast<double>(j));
  }
  return total;
}

TEST(BackwardFourierValue, WithoutVolatilityIsTheDeterministicBackwardRecursion) {
  Problem p = callable_bond();
  std::fill(p.variances.begin(), p.variances.end(), 0.0);
  const double spread = 0.004;
  double expected = p.cashflows.back();
  for (std::size_t k = p.steps(); k-- > 0;) {
    const double previous = k == 0 ? 1.0 : p.discount_factors[k - 1];
    double held = expected * p.discount_factors[k] / previous * std::exp(-spread * p.step);
    if (p.call_prices[k]) held = std::min(held, *p.call_prices[k]);
    expected = held + p.cashflows[k];
  }
  EXPECT_NEAR(plain_value(p, spread), expected, 1e-12 * expected);
  EXPECT_NEAR(plain_value(p, spread, Path::ByOperation), expected, 1e-12 * expected);
}

// The drift fit reprices the curve at every step end, and the spread scales the cash of
// step j by e^(-s j dt), so a bond without calls is worth its discounted cash, up to the
// state grid's discretisation (the periodic convolution of a function that is not
// periodic, the linear interpolation of the decayed points).
TEST(BackwardFourierValue, WithoutCallsDiscountsOnTheCurveWithTheSpread) {
  const struct {
    double mean_reversion;
    std::uint64_t points;
    double tolerance;
  } cases[] = {{0.0, 1024, 1e-6}, {0.05, 1024, 1e-6}, {-0.05, 1024, 1e-6}, {0.05, 4096, 1e-7}};
  for (const auto& c : cases) {
    Problem p = callable_bond();
    std::fill(p.call_prices.begin(), p.call_prices.end(), std::nullopt);
    p.mean_reversion = c.mean_reversion;
    p.points = c.points;
    for (const double spread : {0.0, 0.01, -0.02}) {
      SCOPED_TRACE("mean reversion " + std::to_string(c.mean_reversion) + ", spread " + std::to_string(spread));
      EXPECT_NEAR(plain_value(p, spread), discounted(p, spread), c.tolerance * discounted(p, spread));
    }
  }
}

TEST(BackwardFourierValue, ACallBelowEveryContinuationValueIsTheValue) {
  Problem p = callable_bond();
  p.call_prices[1] = 50.0;
  const double expected = 50.0 * p.discount_factors[0] + p.cashflows[0];
  EXPECT_NEAR(plain_value(p, 0.0), expected, 1e-9 * expected);
}

TEST(BackwardFourierValue, ACallIsWorthLessToTheHolderAsVolatilityRises) {
  const Problem calm = callable_bond();
  Problem wild = calm;
  for (double& v : wild.variances) v *= 4.0;
  Problem straight = calm;
  std::fill(straight.call_prices.begin(), straight.call_prices.end(), std::nullopt);
  const double callable = plain_value(calm, 0.0);
  EXPECT_LT(callable, plain_value(straight, 0.0));
  EXPECT_LT(plain_value(wild, 0.0), callable);
}

// The plain path factors each step's discounting, reuses the interpolation positions and
// convolves through the spectrum or, where the kernel spans a few dozen points and is
// resolved by the grid (the wider grid of 256 points), through its taps; it must give
// what the literal evaluation of every operation gives.
struct PathCase {
  double mean_reversion;
  double standard_deviations;
  std::uint64_t points;
};
constexpr PathCase kPathCases[] = {{0.05, 10.0, 32}, {0.0, 10.0, 32}, {-0.1, 10.0, 32},
                                   {0.05, 1.0, 32},  {0.05, 15.0, 256}, {-0.1, 15.0, 256}};

std::string case_text(const PathCase& c) {
  return "mean reversion " + std::to_string(c.mean_reversion) + ", width " + std::to_string(c.standard_deviations) +
         ", points " + std::to_string(c.points);
}

TEST(BackwardFourierValue, PlainPathEqualsTheOperationByOperationEvaluation) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(case_text(c));
    Problem p = callable_bond();
    p.mean_reversion = c.mean_reversion;
    p.standard_deviations = c.standard_deviations;
    p.points = c.points;
    const double by_operation = plain_value(p, 0.002, Path::ByOperation);
    EXPECT_NEAR(plain_value(p, 0.002), by_operation, 1e-12 * by_operation);
  }
}

// The adjoint sweep records a handful of nodes; its derivatives must be those of the
// recording of every operation, calls binding at some points and not at others.
TEST(BackwardFourierValue, AdjointSweepEqualsTheRecordingOfEveryOperation) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(case_text(c));
    Problem p = callable_bond();
    p.mean_reversion = c.mean_reversion;
    p.standard_deviations = c.standard_deviations;
    p.points = c.points;
    const Sensitivities fast = ad_value(p, 0.003, Path::Fast);
    const Sensitivities reference = ad_value(p, 0.003, Path::ByOperation);
    EXPECT_NEAR(fast.value, reference.value, 1e-12 * reference.value);
    ASSERT_EQ(fast.adjoints.size(), reference.adjoints.size());
    for (std::size_t i = 0; i < fast.adjoints.size(); ++i) {
      SCOPED_TRACE("input " + std::to_string(i));
      EXPECT_NEAR(fast.adjoints[i], reference.adjoints[i], 1e-9 * std::max(1.0, std::fabs(reference.adjoints[i])));
    }
  }
}

// Steps of one variance share a kernel wherever they fall: variances taking two values in
// turn must give what the literal evaluation gives, in value and in every derivative, on
// the spectrum's grid and on the taps'.
TEST(BackwardFourierValue, StepsOfOneVarianceInTurnWithAnotherGiveTheOperationByOperationResults) {
  for (const std::uint64_t points : {32, 256}) {
    SCOPED_TRACE("points " + std::to_string(points));
    Problem p = callable_bond();
    p.points = points;
    p.standard_deviations = 15.0;
    for (std::size_t k = 0; k < p.steps(); ++k) p.variances[k] = k % 2 == 0 ? 4e-5 : 9e-5;
    const double by_operation = plain_value(p, 0.002, Path::ByOperation);
    EXPECT_NEAR(plain_value(p, 0.002), by_operation, 1e-12 * by_operation);
    const Sensitivities fast = ad_value(p, 0.002, Path::Fast);
    const Sensitivities reference = ad_value(p, 0.002, Path::ByOperation);
    ASSERT_EQ(fast.adjoints.size(), reference.adjoints.size());
    // The taps' derivatives are cut where the taps are, which leaves the smallest variance
    // derivatives some 1e-8 of themselves off: each is held to the scale of the largest.
    double scale = 1.0;
    for (const double adjoint : reference.adjoints) scale = std::max(scale, std::fabs(adjoint));
    for (std::size_t i = 0; i < fast.adjoints.size(); ++i) {
      SCOPED_TRACE("input " + std::to_string(i));
      EXPECT_NEAR(fast.adjoints[i], reference.adjoints[i], 1e-9 * scale);
    }
  }
}

// A valuation kept across spreads, as a solve for the spread uses it, gives at each spread
// the one-off valuation's value to the bit, whatever spreads came before, on the
// spectrum's grid and on the taps'; and refuses a grid that is not finite when made.
TEST(BackwardFourierValue, AValuationKeptAcrossSpreadsGivesEachOneOffValueToTheBit) {
  for (const std::uint64_t points : {32, 256}) {
    SCOPED_TRACE("points " + std::to_string(points));
    Problem p = callable_bond();
    p.points = points;
    p.standard_deviations = 15.0;
    const FourierEvolutionInputs<double> inputs{p.cashflows, p.call_prices, p.variances,          p.discount_factors,
                                                p.step,      p.mean_reversion, p.points, p.standard_deviations};
    BackwardFourierValuation valuation(inputs);
    for (const double spread : {0.05, -0.05, 0.002, -0.013, 0.002}) {
      SCOPED_TRACE("spread " + std::to_string(spread));
      EXPECT_EQ(valuation.value(spread), backward_fourier_value(inputs, spread));
    }
  }
  Problem p = callable_bond();
  p.variances[3] = std::numeric_limits<double>::infinity();
  const FourierEvolutionInputs<double> inputs{p.cashflows, p.call_prices, p.variances,          p.discount_factors,
                                              p.step,      p.mean_reversion, p.points, p.standard_deviations};
  expect_cv_error([&] { BackwardFourierValuation valuation(inputs); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fourier grid half-width must be finite, got inf");
}

TEST(BackwardFourierValue, AdjointSweepMatchesFiniteDifferences) {
  const Problem p = callable_bond();
  const double spread = 0.003;
  const std::vector<double> point = packed(p, spread);
  const Sensitivities s = ad_value(p, spread, Path::Fast);
  const std::size_t n = p.steps();
  for (std::size_t i = 0; i < point.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    // Variances are small numbers whose effect is small: bumped relatively, by enough
    // for the difference to rise above rounding.
    const bool variance = i > n && i <= 2 * n;
    const double bump = variance ? 1e-3 * point[i] : 1e-6;
    std::vector<double> up = point;
    std::vector<double> down = point;
    up[i] += bump;
    down[i] -= bump;
    const double expected = (evaluate<double>(p, up, Path::Fast) - evaluate<double>(p, down, Path::Fast)) / (2.0 * bump);
    EXPECT_NEAR(s.adjoints[i], expected, 1e-5 * std::max(1.0, std::fabs(expected)));
  }
}

// A thread keeps the history and spectra of its last valuation with sensitivities for the
// next: a shorter grid reuses the longer one's storage as it was left, the longer one the
// storage the shorter left, and each gives what it gives on a new thread's fresh storage.
TEST(BackwardFourierValue, ValuationsOnStorageLeftByOthersGiveWhatFreshStorageGives) {
  const Problem longer = [] {
    Problem p = callable_bond(40);
    p.points = 64;
    return p;
  }();
  const Problem shorter = callable_bond(12);
  std::vector<Sensitivities> fresh;
  for (const Problem* p : {&longer, &shorter}) {
    std::thread([&] { fresh.push_back(ad_value(*p, 0.003, Path::Fast)); }).join();
  }
  for (const Problem* p : {&longer, &shorter, &longer}) {
    const Sensitivities reused = ad_value(*p, 0.003, Path::Fast);
    const Sensitivities& expected = fresh[p == &longer ? 0 : 1];
    EXPECT_EQ(reused.value, expected.value);
    EXPECT_EQ(reused.adjoints, expected.adjoints);
  }
}

TEST(BackwardFourierValue, AThirtyYearValuationRecordsFewTapeNodes) {
  Problem p = callable_bond(1440);
  p.step = 30.0 / 1440.0;
  p.points = 1024;
  const RecordingTape tape;
  const std::vector<Dual> x = scalars<Dual>(packed(p, 0.0));
  const std::size_t before = Tape::size();
  const Dual result = evaluate<Dual>(p, x, Path::Fast);
  EXPECT_LE(Tape::size() - before, 3 * x.size());
  EXPECT_NEAR(result.value(), plain_value(p, 0.0), 1e-12 * result.value());
}

TEST(BackwardFourierValue, RefusesAGridThatIsNotFinite) {
  Problem p = callable_bond();
  p.variances[3] = std::numeric_limits<double>::infinity();
  expect_cv_error([&] { (void)plain_value(p, 0.0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fourier grid half-width must be finite, got inf");
  expect_cv_error([&] { (void)plain_value(p, 0.0, Path::ByOperation); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fourier grid half-width must be finite, got inf");
}

TEST(BackwardFourierValue, RefusesAValueThatIsNotFinite) {
  const Problem p = callable_bond();
  for (const Path path : {Path::Fast, Path::ByOperation}) {
    expect_cv_error([&] { (void)plain_value(p, std::nan(""), path); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Backward Fourier evolution value must be finite, got NaN");
  }
}

TEST(BackwardFourierValue, RefusesAGridBeyondTheBudgetBeforeSizingIt) {
  expect_cv_error([] { check_fourier_budget(1'000'000, std::uint64_t{1} << 20, false); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fourier grid of 1000000 steps by 1048576 points exceeds the budget of "
                  "134217728 cells");
  expect_cv_error([] { check_fourier_budget(480, 1024, true); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fourier grid of 480 steps by 1024 points exceeds the tape budget of "
                  "8388608 nodes");
  EXPECT_NO_THROW(check_fourier_budget(1440, 1024, false));
  EXPECT_NO_THROW(check_fourier_budget(20, 64, true));
}

TEST(BackwardFourierValue, InputsOfInconsistentLengthsAreAnInternalFault) {
  Problem p = callable_bond();
  p.discount_factors.pop_back();
  const std::size_t n = p.steps();
  const FourierEvolutionInputs<double> inputs{p.cashflows, p.call_prices, p.variances, p.discount_factors,
                                              p.step,      0.0,           p.points,    10.0};
  ASSERT_EQ(n, p.discount_factors.size() + 1);
  EXPECT_THROW((void)backward_fourier_value(inputs, 0.0), InternalFault);
}

}  // namespace
}  // namespace corvane::backward_fourier_value_test
