/*
 * Checks the Black and Bachelier option formulas in three forms: on plain doubles, on Dual with
 * derivatives, and as the value of the Dual form alone. Prices are held against formulas written
 * out here, derivatives against finite differences, and the limits at zero volatility against both
 * closed forms and small bumps. Further tests push inputs to the edges of the doubles, fix the
 * error texts and their precedence, and compare the value forms with the Dual forms bit by bit.
 * Arguments run forward, strike, volatility, time throughout, and only forward and volatility are
 * differentiated. Where derivatives are read from a sweep, a RecordingTape has to be opened before
 * the inputs are made and stay open until their adjoints are read.
 */
#include "models/option_formulas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ad/derivative_check.hpp"
#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"

namespace corvane {
namespace {

// Strike and time are fixed in the derivative checks because the AD forms take them as plain
// doubles.
constexpr double kStrike = 100.0;
// Not 1, so that a formula using T where sqrt(T) belongs gives a different number.
constexpr double kTime = 1.5;
// The standard normal density at zero, which scales the density term of the normal model.
constexpr double kInvSqrtTwoPi = 0.3989422804014327;

// Phi from the long-double error function, independent of the library's normal.
double reference_phi(double x) {
  // Phi(x) = erfc(-x / sqrt(2)) / 2. Going through erfc keeps the lower tail: at x = -10 erf
  // rounds to -1 and 1 + erf would give 0, while this gives about 7.6e-24.
  return static_cast<double>(0.5L * std::erfc(-static_cast<long double>(x) / std::sqrt(2.0L)));
}

// The undiscounted price F Phi(d1) - K Phi(d2) with d2 = d1 - total. It has no special cases, so
// forward, strike and total volatility must all be positive; at the money with a total of zero the
// first quotient would be 0/0.
double reference_black_call(double f, double k, double sigma, double t) {
  const double total = sigma * std::sqrt(t);
  const double d1 = std::log(f / k) / total + 0.5 * total;
  return f * reference_phi(d1) - k * reference_phi(d1 - total);
}

// The undiscounted normal-model price, (F - K) Phi(d) plus total times the density at d. Forward
// and strike enter only through their difference and may have any sign, but the total volatility
// must be positive.
double reference_bachelier_call(double f, double k, double sigma, double t) {
  const double total = sigma * std::sqrt(t);
  const double d = (f - k) / total;
  return (f - k) * reference_phi(d) + total * std::exp(-0.5 * d * d) * kInvSqrtTwoPi;
}

// Written with its own signs instead of as the call less (F - K), so that the parity check on the
// AD forms does not rest on a reference that already assumes parity. The density term is the
// call's, since the density is even in d.
double reference_bachelier_put(double f, double k, double sigma, double t) {
  const double total = sigma * std::sqrt(t);
  const double d = (f - k) / total;
  return (k - f) * reference_phi(-d) + total * std::exp(-0.5 * d * d) * kInvSqrtTwoPi;
}

// Filled by position, in the argument order of the formulas.
struct Point {
  double forward;
  double strike;
  double volatility;
  double time;
};

// Positive throughout, as the lognormal model needs, and spread from 0.031 to 130 in size. The
// last point is the hard one: its price is about 4e-8, left over from two terms near 50.
const Point kPoints[] = {
    {100.0, 100.0, 0.2, 1.5}, {130.0, 100.0, 0.25, 0.5}, {70.0, 100.0, 0.35, 3.0},
    {0.031, 0.025, 0.6, 10.0}, {1.0842, 1.2, 0.08, 0.25}, {100.0, 100.0, 1e-9, 1.0},
};

TEST(BlackCall, MatchesTheFormulaEvaluatedIndependently) {
  for (const Point& p : kPoints) {
    SCOPED_TRACE(::testing::Message() << p.forward << " " << p.strike << " " << p.volatility << " " << p.time);
    const double expected = reference_black_call(p.forward, p.strike, p.volatility, p.time);
    // The tolerance grows with the forward because the price is a difference of two terms that can
    // be as large as the forward, and their rounding errors stay in the result.
    EXPECT_NEAR(black_call(p.forward, p.strike, p.volatility, p.time), expected, 1e-13 * p.forward);
    const Dual ad = black_call_ad(Dual(p.forward), p.strike, Dual(p.volatility), p.time);
    EXPECT_NEAR(ad.value(), expected, 1e-13 * p.forward);
  }
}

TEST(BachelierCall, MatchesTheFormulaEvaluatedIndependently) {
  const Point points[] = {{0.03, 0.025, 0.01, 2.0}, {0.01, 0.03, 0.008, 5.0}, {-0.005, -0.002, 0.004, 0.5}};
  for (const Point& p : points) {
    SCOPED_TRACE(p.forward);
    // An absolute bound is enough because the inputs are rates: doubles near 0.01 lie about
    // 1.7e-18 apart, well inside 1e-16.
    EXPECT_NEAR(bachelier_call(p.forward, p.strike, p.volatility, p.time),
                reference_bachelier_call(p.forward, p.strike, p.volatility, p.time), 1e-16);
  }
}

// Swapping forward and strike turns a call into the put of the other: call(F, K) -
// call(K, F) = F - K for both models.
TEST(BlackAndBachelier, HoldPutCallParity) {
  for (const Point& p : kPoints) {
    SCOPED_TRACE(p.forward);
    // Scaled to the larger input, because the points differ in size by a factor of thousands and
    // one absolute bound could not suit both ends.
    const double tolerance = 1e-13 * std::max(p.forward, p.strike);
    EXPECT_NEAR(black_call(p.forward, p.strike, p.volatility, p.time) -
                    black_call(p.strike, p.forward, p.volatility, p.time),
                p.forward - p.strike, tolerance);
    // The AD forms have a put of their own, so parity is tested directly with both at the same
    // arguments, without the swap.
    const Dual call = black_call_ad(Dual(p.forward), p.strike, Dual(p.volatility), p.time);
    const Dual put = black_put_ad(Dual(p.forward), p.strike, Dual(p.volatility), p.time);
    EXPECT_NEAR(call.value() - put.value(), p.forward - p.strike, tolerance);
    // The normal model measures volatility in units of price: 0.2 on a forward of 100 becomes 20.
    const double normal_vol = p.volatility * p.forward;
    EXPECT_NEAR(bachelier_call(p.forward, p.strike, normal_vol, p.time) -
                    bachelier_call(p.strike, p.forward, normal_vol, p.time),
                p.forward - p.strike, tolerance);
  }
}

// With F = K the logarithm vanishes, so d1 and d2 are plus and minus half the total volatility and
// the Black price is F (2 Phi(total / 2) - 1). For F = 100, volatility 0.2 and one year, that is
// 100 (2 x 0.53983 - 1), about 7.966. The Bachelier price shrinks to total / sqrt(2 pi).
TEST(BlackAndBachelier, AtTheMoneyIdentities) {
  const struct {
    double forward, volatility, time;
  } cases[] = {{100.0, 0.2, 1.0}, {0.03, 0.45, 7.0}, {1.25, 0.01, 0.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.forward);
    const double half_total = 0.5 * c.volatility * std::sqrt(c.time);
    const auto [d1, d2] = d1_d2(c.forward, c.forward, c.volatility, c.time);
    EXPECT_NEAR(d1, half_total, 1e-15);
    EXPECT_NEAR(d2, -half_total, 1e-15);
    EXPECT_NEAR(black_call(c.forward, c.forward, c.volatility, c.time),
                c.forward * (2.0 * reference_phi(half_total) - 1.0), 1e-14 * c.forward);
    // A very tight bound: the first case has a price near 0.08, where neighbouring doubles are
    // about 1.4e-17 apart, so a difference of a single rounding step already fails.
    EXPECT_NEAR(bachelier_call(c.forward, c.forward, c.volatility, c.time),
                c.volatility * std::sqrt(c.time) * kInvSqrtTwoPi, 1e-17);
  }
}

// Compared without tolerance, since Phi has rounded to exactly 0 or 1 here. For F = 1e6 and K = 1,
// d1 is about 69.2 and d2 about 69.0, so both factors are 1 and F - K is left. With the two
// swapped, Phi(-69) is below the smallest double.
TEST(BlackCall, IsExactlyIntrinsicWhereTheNormalIsFlat) {
  EXPECT_EQ(black_call(0.0, 100.0, 0.2, 1.0), 0.0);
  EXPECT_EQ(black_call(1e6, 1.0, 0.2, 1.0), 1e6 - 1.0);
  EXPECT_EQ(black_call(1.0, 1e6, 0.2, 1.0), 0.0);
}

// Sweeps and forward parts of the AD forms against finite differences of the plain
// formulas, first and second order, at points in, at and out of the money.
TEST(BlackAd, SensitivitiesMatchFiniteDifferences) {
  using testing::make_formula;
  // A point is {forward, volatility}, the x that the lambdas below receive.
  const std::vector<std::vector<double>> points = {{100.0, 0.2}, {130.0, 0.25}, {70.0, 0.35}, {100.0, 0.9}};
  for (const auto& at : points) {
    testing::check_derivatives(make_formula(
        "call", []<class T>(const std::vector<T>& x) -> T {
          // One generic lambda serves both sides of the check: with T = double it is the plain
          // formula, with another scalar type the AD form. The two branches must describe the same
          // function of x, or the derivatives cannot agree.
          if constexpr (std::is_same_v<T, double>) {
            return black_call(x[0], kStrike, x[1], kTime);
          } else {
            return black_call_ad(x[0], kStrike, x[1], kTime);
          }
        },
        at));
    testing::check_derivatives(make_formula(
        "put", []<class T>(const std::vector<T>& x) -> T {
          if constexpr (std::is_same_v<T, double>) {
            // The put from the plain call by parity, C - F + K. The extra terms are linear in the
            // forward and free of volatility, so they add little to the error of a finite
            // difference.
            return black_call(x[0], kStrike, x[1], kTime) - x[0] + kStrike;
          } else {
            return black_put_ad(x[0], kStrike, x[1], kTime);
          }
        },
        at));
    // d1 and d2 are checked on their own because the price can hide an error in their slopes: in
    // its forward derivative they enter as F phi(d1) - K phi(d2), which is zero.
    testing::check_derivatives(make_formula(
        "d1", []<class T>(const std::vector<T>& x) -> T {
          if constexpr (std::is_same_v<T, double>) {
            return d1_d2(x[0], kStrike, x[1], kTime).first;
          } else {
            return d1_d2_ad(x[0], kStrike, x[1], kTime).first;
          }
        },
        at));
    // d2 is d1 - sigma sqrt(T), so its slope in the forward equals that of d1, while its slope in
    // volatility is lower by sqrt(T).
    testing::check_derivatives(make_formula(
        "d2", []<class T>(const std::vector<T>& x) -> T {
          if constexpr (std::is_same_v<T, double>) {
            return d1_d2(x[0], kStrike, x[1], kTime).second;
          } else {
            return d1_d2_ad(x[0], kStrike, x[1], kTime).second;
          }
        },
        at));
  }
}

TEST(BachelierAd, CallAndPutMatchTheFormulaEvaluatedIndependently) {
  // Rates below zero and strikes at or below zero are ordinary under the normal model.
  const Point points[] = {{0.03, 0.025, 0.01, 2.0},  {0.01, 0.03, 0.008, 5.0}, {-0.005, -0.002, 0.004, 0.5},
                          {0.002, 0.0, 0.006, 1.0},  {-0.01, 0.01, 0.012, 3.0}, {0.04, 0.04, 0.01, 0.25},
                          {100.0, 130.0, 20.0, 1.5}};
  for (const Point& p : points) {
    SCOPED_TRACE(::testing::Message() << p.forward << " " << p.strike << " " << p.volatility << " " << p.time);
    // The floor of 1 gives the rate-sized points an absolute bound of 1e-15. For the pair 100 and
    // 130 it becomes 1.3e-13.
    const double scale = 1e-15 * std::max({1.0, std::fabs(p.forward), std::fabs(p.strike)});
    const RecordingTape tape;
    const Dual forward(p.forward);
    const Dual volatility(p.volatility);
    // Read after both inputs exist, so that the growth measured below belongs to the pricing call
    // alone.
    const std::size_t before = Tape::size();
    const Dual call = bachelier_call_ad(forward, p.strike, volatility, p.time);
    EXPECT_EQ(Tape::size(), before + 1);  // one node, inputs forward and volatility
    // Has to come after the size check, since pricing the put would record on the tape as well.
    const Dual put = bachelier_put_ad(forward, p.strike, volatility, p.time);
    EXPECT_NEAR(call.value(), reference_bachelier_call(p.forward, p.strike, p.volatility, p.time), scale);
    EXPECT_NEAR(put.value(), reference_bachelier_put(p.forward, p.strike, p.volatility, p.time), scale);
    EXPECT_NEAR(call.value() - put.value(), p.forward - p.strike, scale);
    // Exact, unlike the comparison with the reference: the AD call must give the very double of
    // the plain call and not just a close one.
    EXPECT_EQ(call.value(), bachelier_call(p.forward, p.strike, p.volatility, p.time));
  }
}

TEST(BachelierAd, SensitivitiesMatchFiniteDifferences) {
  using testing::make_formula;
  // Forward and volatility in price units (the model is the same at any scale), in, at
  // and out of the money and with a negative forward.
  const std::vector<std::vector<double>> points = {{100.0, 20.0}, {130.0, 25.0}, {70.0, 35.0}, {-20.0, 60.0}};
  // The negative forward is paired with a large volatility to keep it out of the far tail: 60
  // sqrt(1.5) is about 73.5 and d about -120 / 73.5 = -1.63, so there are still sizeable
  // derivatives to compare.
  for (const auto& at : points) {
    testing::check_derivatives(make_formula(
        "call", []<class T>(const std::vector<T>& x) -> T {
          if constexpr (std::is_same_v<T, double>) {
            return bachelier_call(x[0], kStrike, x[1], kTime);
          } else {
            return bachelier_call_ad(x[0], kStrike, x[1], kTime);
          }
        },
        at));
    testing::check_derivatives(make_formula(
        "put", []<class T>(const std::vector<T>& x) -> T {
          if constexpr (std::is_same_v<T, double>) {
            // Parity again gives the put on the plain side; it holds in the normal model for a
            // negative forward as well.
            return bachelier_call(x[0], kStrike, x[1], kTime) - x[0] + kStrike;
          } else {
            return bachelier_put_ad(x[0], kStrike, x[1], kTime);
          }
        },
        at));
  }
}

// A price with its first derivatives as plain doubles, so that the result can be used after the
// tape it came from is gone.
struct Sensitivities {
  double value;
  double d_forward;
  double d_volatility;
};

// Prices once on a tape of its own and sweeps back from the price. The order matters: the tape is
// opened before the inputs are made, and the adjoints are read after the sweep and before the tape
// closes on return.
Sensitivities swept(const std::function<Dual(const Dual&, const Dual&)>& price, double forward, double volatility) {
  const RecordingTape tape;
  const Dual f(forward);
  const Dual sigma(volatility);
  const Dual p = price(f, sigma);
  p.backward_to_mark();
  // The adjoints are not plain doubles; v_part reduces them to the numbers kept here.
  return {p.value(), v_part(f.adjoint()), v_part(sigma.adjoint())};
}

// With a zero volatility the price is the intrinsic value and the sensitivities are their
// limits: d/dF the mean of the one-sided slopes in F (1/2 at the money), d/dsigma the
// slope from above, the only side a volatility has.
TEST(BlackAd, ZeroVolatilityGivesIntrinsicValueAndLimitSensitivities) {
  const double t = 2.0;
  const auto call = [t](const Dual& f, const Dual& s) { return black_call_ad(f, kStrike, s, t); };
  const auto put = [t](const Dual& f, const Dual& s) { return black_put_ad(f, kStrike, s, t); };
  // Prices for the bumps, from constants since no derivative is wanted. It goes through the AD
  // form because the plain black_call refuses a zero volatility, the very input needed here.
  const auto plain = [](const std::function<Dual(const Dual&, const Dual&)>& price, double f, double s) {
    return price(Dual::constant(f), Dual::constant(s)).value();
  };
  const struct {
    const char* name;
    std::function<Dual(const Dual&, const Dual&)> price;
    double forward;
    double intrinsic;
    double d_forward;
  } cases[] = {
      {"call in the money", call, 120.0, 20.0, 1.0}, {"call out of the money", call, 80.0, 0.0, 0.0},
      {"call at the money", call, 100.0, 0.0, 0.5},  {"put in the money", put, 80.0, 20.0, -1.0},
      {"put out of the money", put, 120.0, 0.0, 0.0}, {"put at the money", put, 100.0, 0.0, -0.5},
  };
  // At zero volatility the price is made of straight lines in F, so the bump adds only rounding
  // error: doubles near 100 are about 1.4e-14 apart, which divided by 1e-7 stays below the 1e-6
  // allowed.
  const double h = 1e-7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sensitivities s = swept(c.price, c.forward, 0.0);
    EXPECT_EQ(s.value, c.intrinsic);
    EXPECT_EQ(s.d_forward, c.d_forward);
    const double right = (plain(c.price, c.forward + h, 0.0) - s.value) / h;
    const double left = (s.value - plain(c.price, c.forward - h, 0.0)) / h;
    // For the call at the money the right slope is 1 and the left 0, giving 1/2; for the put they
    // are 0 and -1, giving -1/2. Away from the strike both sides agree.
    EXPECT_NEAR(s.d_forward, 0.5 * (left + right), 1e-6);
    // Bumped upwards only, since a negative volatility is refused. The tolerance below is relative
    // once the slope exceeds 1, as at the money, where it is about 56.4.
    const double from_above = (plain(c.price, c.forward, h) - s.value) / h;
    EXPECT_NEAR(s.d_volatility, from_above, 1e-6 * std::max(1.0, from_above));
    const bool at_the_money = c.forward == kStrike;
    // At the money the limit is F sqrt(T) phi(0), here 100 x 1.41421 x 0.39894. Anywhere else d1
    // runs to plus or minus infinity as the volatility vanishes, the density goes to zero and so
    // does the slope.
    EXPECT_DOUBLE_EQ(s.d_volatility, at_the_money ? std::sqrt(t) * c.forward * kInvSqrtTwoPi : 0.0);
  }
}

// The normal model's limits at zero volatility, as the lognormal one's: the intrinsic
// value, d/dF the mean of the one-sided slopes, d/dsigma the slope from above.
TEST(BachelierAd, ZeroVolatilityGivesIntrinsicValueAndLimitSensitivities) {
  const double t = 2.0;
  // A strike this close to zero lets the call out of the money and the put in the money use a
  // negative forward.
  const double strike = 0.01;
  const auto call = [&](const Dual& f, const Dual& s) { return bachelier_call_ad(f, strike, s, t); };
  const auto put = [&](const Dual& f, const Dual& s) { return bachelier_put_ad(f, strike, s, t); };
  // As in the Black test, bachelier_call refuses a zero volatility, so the bumped prices come from
  // the AD form.
  const auto plain = [](const std::function<Dual(const Dual&, const Dual&)>& price, double f, double s) {
    return price(Dual::constant(f), Dual::constant(s)).value();
  };
  const struct {
    const char* name;
    std::function<Dual(const Dual&, const Dual&)> price;
    double forward;
    double intrinsic;
    double d_forward;
  } cases[] = {
      {"call in the money", call, 0.03, 0.02, 1.0},     {"call out of the money", call, -0.01, 0.0, 0.0},
      {"call at the money", call, 0.01, 0.0, 0.5},      {"put in the money", put, -0.01, 0.02, -1.0},
      {"put out of the money", put, 0.03, 0.0, 0.0},    {"put at the money", put, 0.01, 0.0, -0.5},
  };
  // Smaller than in the Black test because the inputs are: the bump must stay far below the
  // distance of 0.02 between the other forwards and the strike, so that it does not cross the
  // kink.
  const double h = 1e-9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sensitivities s = swept(c.price, c.forward, 0.0);
    // Not an exact comparison, because 0.03 - 0.01 computed in doubles need not be the double
    // nearest to 0.02.
    EXPECT_NEAR(s.value, c.intrinsic, 1e-17);
    EXPECT_EQ(s.d_forward, c.d_forward);
    const double right = (plain(c.price, c.forward + h, 0.0) - s.value) / h;
    const double left = (s.value - plain(c.price, c.forward - h, 0.0)) / h;
    EXPECT_NEAR(s.d_forward, 0.5 * (left + right), 1e-6);
    const double from_above = (plain(c.price, c.forward, h) - s.value) / h;
    EXPECT_NEAR(s.d_volatility, from_above, 1e-6);
    // Unlike the lognormal limit this has no factor F: the slope at the money is sqrt(T) phi(0),
    // about 0.564 for two years.
    EXPECT_DOUBLE_EQ(s.d_volatility, c.forward == strike ? std::sqrt(t) * kInvSqrtTwoPi : 0.0);
  }
}

TEST(BachelierAd, ExtremeInputsNeverGiveNaN) {
  const Point points[] = {
      {0.02, 0.02, 1e-300, 1e-300},  // total volatility underflows at the money
      {0.03, 0.02, 1e-160, 1e-300},  // subnormal total volatility: d = +inf
      {-0.03, 0.02, 1e-160, 1e-300}, // and -inf
      {1e300, -1e300, 0.01, 1.0},    // deep in the money
      {0.02, 0.02, 1e150, 1e10},     // a huge total volatility
  };
  // At the first point 1e-300 x 1e-150 is too small for a double, so the total volatility is zero
  // although neither input is, and the zero-volatility limit has to take over. At the last the
  // total is 1e155, which must not overflow in any derivative.
  for (const Point& p : points) {
    SCOPED_TRACE(::testing::Message() << p.forward << " " << p.strike << " " << p.volatility << " " << p.time);
    for (const bool is_call : {true, false}) {
      const Sensitivities s = swept(
          [&](const Dual& f, const Dual& sigma) {
            return is_call ? bachelier_call_ad(f, p.strike, sigma, p.time)
                           : bachelier_put_ad(f, p.strike, sigma, p.time);
          },
          p.forward, p.volatility);
      EXPECT_TRUE(std::isfinite(s.value) && std::isfinite(s.d_forward) && std::isfinite(s.d_volatility))
          << s.value << " " << s.d_forward << " " << s.d_volatility;
      // No tolerance: at these points the rounded price may not fall even one step below the
      // intrinsic value.
      EXPECT_GE(s.value, std::max(is_call ? p.forward - p.strike : p.strike - p.forward, 0.0));
    }
  }
}

// Inputs at the edges of the doubles still give finite prices and sensitivities, where
// the plain formula would take 0/0, inf - inf or 0 x inf.
TEST(BlackAd, ExtremeInputsNeverGiveNaN) {
  const Point points[] = {
      {0.0, 100.0, 0.2, 1.0},         // zero forward: d1 = -inf
      {100.0, 100.0, 1e-300, 1e-300}, // total volatility underflows
      {100.0, 50.0, 1e300, 1e100},    // total volatility overflows
      {1e300, 1e-300, 0.2, 1.0},      // F/K overflows
      {1e-300, 1e300, 0.2, 1.0},      // F/K underflows
      {1e-310, 1e-310, 0.2, 1.0},     // subnormal forward at the money
  };
  // The third point has 1e300 x 1e50, an infinite total volatility, and in the fourth F/K would be
  // 1e600. The prices must still be finite and stay within the bounds checked below.
  for (const Point& p : points) {
    SCOPED_TRACE(::testing::Message() << p.forward << " " << p.strike << " " << p.volatility << " " << p.time);
    const double intrinsic = std::max(p.forward - p.strike, 0.0);
    const double call = black_call(p.forward, p.strike, p.volatility, p.time);
    // A call lies between its intrinsic value and the forward. The lower bound allows for
    // rounding, the upper one does not.
    EXPECT_GE(call, intrinsic - 1e-15 * p.forward);
    EXPECT_LE(call, p.forward);
    for (const bool is_call : {true, false}) {
      const Sensitivities s = swept(
          [&](const Dual& f, const Dual& sigma) {
            return is_call ? black_call_ad(f, p.strike, sigma, p.time) : black_put_ad(f, p.strike, sigma, p.time);
          },
          p.forward, p.volatility);
      EXPECT_TRUE(std::isfinite(s.value) && std::isfinite(s.d_forward) && std::isfinite(s.d_volatility))
          << s.value << " " << s.d_forward << " " << s.d_volatility;
      const auto [d1, d2] = d1_d2_ad(Dual(p.forward), p.strike, Dual(p.volatility), p.time);
      // Only NaN is ruled out: d1 and d2 may be infinite, as they are for a zero forward, so long
      // as the price and its derivatives above are finite.
      EXPECT_FALSE(std::isnan(d1.value()) || std::isnan(d2.value()));
    }
  }
  // A forward of zero makes the put worth its whole strike.
  EXPECT_EQ(black_put_ad(Dual(0.0), 100.0, Dual(0.2), 1.0).value(), 100.0);
  // With an infinite total volatility Phi(d1) is 1 and Phi(d2) is 0, so the call reaches its upper
  // bound, the forward.
  EXPECT_EQ(black_call(100.0, 50.0, 1e300, 1e100), 100.0);
  // The plain form accepts this because the volatility itself is positive; only its product with
  // sqrt(T) rounds to zero, which leaves the intrinsic value.
  EXPECT_EQ(bachelier_call(0.02, 0.02, 1e-300, 1e-300), 0.0);
}

TEST(OptionFormulas, RejectInputsThatWouldNotGiveAPriceNamingTheArgument) {
  using Call = std::function<void()>;
  // Returns the call for later instead of making it, so that the exception is thrown inside
  // expect_cv_error and not while the table is being built.
  const auto black = [](double f, double k, double s, double t) -> Call { return [=] { (void)black_call(f, k, s, t); }; };
  const auto d1d2 = [](double f, double k, double s, double t) -> Call { return [=] { (void)d1_d2(f, k, s, t); }; };
  // The Bachelier rows include inputs that are finite alone but not together: 1e300 x 1e50 for the
  // total volatility, and 1.5e308 + 1.5e308 for the moneyness. Both are errors here, whereas
  // black_call takes the same volatility and time and returns the forward.
  const auto bachelier = [](double f, double k, double s, double t) -> Call {
    return [=] { (void)bachelier_call(f, k, s, t); };
  };
  // The Duals are made inside the deferred call, so they belong to the tape opened for that row
  // and not to the time when the table is filled.
  const auto call_ad = [](double f, double k, double s, double t) -> Call {
    return [=] { (void)black_call_ad(Dual(f), k, Dual(s), t); };
  };
  const auto put_ad = [](double f, double k, double s, double t) -> Call {
    return [=] { (void)black_put_ad(Dual(f), k, Dual(s), t); };
  };
  const auto d1d2_ad = [](double f, double k, double s, double t) -> Call {
    return [=] { (void)d1_d2_ad(Dual(f), k, Dual(s), t); };
  };
  // The suffix _at is needed: under the library function's own name, the call in the body would
  // refer to the lambda being defined.
  const auto bachelier_call_ad_at = [](double f, double k, double s, double t) -> Call {
    return [=] { (void)bachelier_call_ad(Dual(f), k, Dual(s), t); };
  };
  const auto bachelier_put_ad_at = [](double f, double k, double s, double t) -> Call {
    return [=] { (void)bachelier_put_ad(Dual(f), k, Dual(s), t); };
  };
  // The rows also fix which fault is named first. Range checks come before finiteness, so a NaN
  // forward with a zero strike reports the strike, and a NaN alone passes the range checks and is
  // reported as not finite. The plain forms want a positive volatility, while the AD forms also
  // take zero and say non-negative.
  const struct {
    const char* name;
    Call action;
    const char* message;
  } cases[] = {
      {"d1_d2 zero strike", d1d2(100, 0, 0.2, 1), "strike must be positive"},
      {"d1_d2 zero time", d1d2(100, 100, 0.2, 0), "time to expiry must be positive"},
      {"d1_d2 zero volatility", d1d2(100, 100, 0, 1), "volatility must be positive"},
      {"strike reported before time", d1d2(100, 0, 0.2, 0), "strike must be positive"},
      {"black negative volatility", black(100, 100, -0.2, 1), "volatility must be positive"},
      {"black negative forward", black(-1, 100, 0.2, 1), "forward must be non-negative"},
      {"black NaN forward", black(kNaN, 100, 0.2, 1), "forward must be finite"},
      {"black infinite forward", black(kInf, 100, 0.2, 1), "forward must be finite"},
      {"black NaN strike", black(100, kNaN, 0.2, 1), "strike must be finite"},
      {"black infinite strike", black(100, kInf, 0.2, 1), "strike must be finite"},
      {"black NaN volatility", black(100, 100, kNaN, 1), "volatility must be finite"},
      {"black infinite volatility", black(100, 100, kInf, 1), "volatility must be finite"},
      {"black NaN time", black(100, 100, 0.2, kNaN), "time to expiry must be finite"},
      {"black infinite time", black(100, 100, 0.2, kInf), "time to expiry must be finite"},
      {"specified checks first", black(kNaN, 0, 0.2, 1), "strike must be positive"},
      {"forward before strike", black(-1, kInf, 0.2, 1), "forward must be non-negative"},
      {"bachelier zero time", bachelier(0.01, 0.01, 0.01, 0), "time to expiry must be positive"},
      {"bachelier time before volatility", bachelier(0.01, 0.01, 0, -1), "time to expiry must be positive"},
      {"bachelier zero volatility", bachelier(0.01, 0.01, 0, 1), "volatility must be positive"},
      {"bachelier NaN forward", bachelier(kNaN, 0.01, 0.01, 1), "forward must be finite"},
      {"bachelier infinite strike", bachelier(0.01, -kInf, 0.01, 1), "strike must be finite"},
      {"bachelier infinite volatility", bachelier(0.01, 0.01, kInf, 1), "volatility must be finite"},
      {"bachelier NaN time", bachelier(0.01, 0.01, 0.01, kNaN), "time to expiry must be finite"},
      {"bachelier total volatility overflows", bachelier(0.01, 0.01, 1e300, 1e100),
       "volatility * sqrt(time to expiry) must be finite"},
      {"bachelier moneyness overflows", bachelier(1.5e308, -1.5e308, 0.01, 1), "forward - strike must be finite"},
      {"call_ad zero strike", call_ad(100, 0, 0.2, 1), "strike must be positive"},
      {"put_ad zero time", put_ad(100, 100, 0.2, 0), "time to expiry must be positive"},
      {"call_ad negative volatility", call_ad(100, 100, -0.2, 1), "volatility must be non-negative"},
      {"put_ad NaN volatility", put_ad(100, 100, kNaN, 1), "volatility must be finite"},
      {"put_ad negative forward", put_ad(-1, 100, 0.2, 1), "forward must be non-negative"},
      {"call_ad infinite time", call_ad(100, 100, 0.2, kInf), "time to expiry must be finite"},
      {"d1_d2_ad negative volatility", d1d2_ad(100, 100, -0.2, 1), "volatility must be non-negative"},
      {"d1_d2_ad NaN strike", d1d2_ad(100, kNaN, 0.2, 1), "strike must be finite"},
      {"bachelier call_ad zero time", bachelier_call_ad_at(0.01, 0.01, 0.01, 0), "time to expiry must be positive"},
      {"bachelier put_ad NaN forward", bachelier_put_ad_at(kNaN, 0.01, 0.01, 1), "forward must be finite"},
      {"bachelier call_ad infinite strike", bachelier_call_ad_at(0.01, kInf, 0.01, 1), "strike must be finite"},
      {"bachelier put_ad NaN volatility", bachelier_put_ad_at(0.01, 0.01, kNaN, 1), "volatility must be finite"},
      {"bachelier call_ad negative volatility", bachelier_call_ad_at(0.01, 0.01, -0.01, 1),
       "volatility must be non-negative"},
      {"bachelier put_ad infinite time", bachelier_put_ad_at(0.01, 0.01, 0.01, kInf), "time to expiry must be finite"},
      {"bachelier call_ad total volatility overflows", bachelier_call_ad_at(0.01, 0.01, 1e300, 1e100),
       "volatility * sqrt(time to expiry) must be finite"},
      {"bachelier put_ad moneyness overflows", bachelier_put_ad_at(-1.5e308, 1.5e308, 0.01, 1),
       "forward - strike must be finite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingTape tape;
    const std::size_t before = Tape::size();
    expect_cv_error(c.action, CvErrorKind::InvalidValue, std::string("Invalid value error: ") + c.message);
    // The AD forms check before anything reaches the tape (the inputs are its only nodes).
    EXPECT_LE(Tape::size(), before + 2);
  }
  // The counterpart of the rejections: a strike below zero is an ordinary input in the normal
  // model, and the AD form also takes a zero volatility.
  EXPECT_NO_THROW((void)bachelier_call(0.01, -0.02, 0.01, 1.0));
  EXPECT_NO_THROW((void)bachelier_put_ad(Dual(-0.01), -0.02, Dual(0.0), 1.0));
}

// The plain forms are what the AD forms' values are, to the bit (the sign of a zero
// included), at ordinary points, at the zero-volatility limits and at the edges of the
// doubles; and where the AD forms refuse an input they refuse it with the same text.
TEST(OptionFormulasAdValue, AreTheAdFormsValuesBitForBitWithTheirChecks) {
  using Ad = Dual (*)(const Dual&, double, const Dual&, double);
  using Plain = double (*)(double, double, double, double);
  // Pairs an AD form with the plain function that has to reproduce its value. The pointer types
  // also hold the four pairs to one signature.
  const struct {
    const char* name;
    Ad ad;
    Plain plain;
  } forms[] = {{"black call", black_call_ad, black_call_ad_value},
               {"black put", black_put_ad, black_put_ad_value},
               {"bachelier call", bachelier_call_ad, bachelier_call_ad_value},
               {"bachelier put", bachelier_put_ad, bachelier_put_ad_value}};
  // There is no column for the outcome: the AD form decides whether a point is priced or refused,
  // and the plain form has to follow. The same point can go both ways, as with the strike of
  // -0.02, which Bachelier prices and Black refuses.
  const Point points[] = {
      {0.035, 0.04, 0.2, 2.25},     {100.0, 95.0, 0.25, 0.5},    {100.0, 100.0, 0.0, 1.0},
      {120.0, 100.0, 0.0, 1.0},     {0.0, 100.0, 0.2, 1.0},      {100.0, 50.0, 1e300, 1e100},
      {1e300, 1e-300, 0.2, 1.0},    {1e-310, 1e-310, 0.2, 1.0},  {0.02, 0.02, 1e-300, 1e-300},
      {0.01, -0.02, 0.01, 1.0},     {100.0, 0.0, 0.2, 1.0},      {100.0, 100.0, -0.2, 1.0},
      {100.0, 100.0, 0.2, 0.0},     {-1.0, 100.0, 0.2, 1.0},     {100.0, 100.0, kNaN, 1.0},
      // A vega F phi(d1) sqrt(T) near the top of the doubles, and one past it, where the
      // recorded node's value is the NaN of 0 x inf.
      {1e290, 1e290, 0.2, 1e10},    {1e300, 1e300, 1e-150, 1e300},
  };
  for (const auto& form : forms) {
    for (const Point& p : points) {
      SCOPED_TRACE(::testing::Message() << form.name << " " << p.forward << " " << p.strike << " " << p.volatility
                                        << " " << p.time);
      // Exactly one of these is filled: the value when the AD form returns, the text when it
      // throws.
      std::optional<double> ad;
      std::string ad_error;
      try {
        ad = form.ad(Dual(p.forward), p.strike, Dual(p.volatility), p.time).value();
      } catch (const CvError& e) {
        ad_error = e.text();
      }
      // Tests whether a value is present and not what it is, so a price that came out as NaN still
      // goes to the bit comparison.
      if (ad) {
        // Compares bit patterns because == would not do: it takes 0.0 and -0.0 for equal, and a
        // NaN as unequal even to itself, which would fail the last point.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(form.plain(p.forward, p.strike, p.volatility, p.time)),
                  std::bit_cast<std::uint64_t>(*ad));
      } else {
        // ad_error is the full text with its prefix, so it is passed on as it stands.
        expect_cv_error([&] { (void)form.plain(p.forward, p.strike, p.volatility, p.time); },
                        CvErrorKind::InvalidValue, ad_error);
      }
    }
  }
}

}  // namespace
}  // namespace corvane
