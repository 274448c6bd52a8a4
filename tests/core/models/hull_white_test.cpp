#include "models/hull_white.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "models/hull_white_sigma_dependence.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// A curve with a continuously compounded zero rate that rises with maturity, so that
// coupons, forwards and the one-day forward at expiry all differ.
class SlopedCurve final : public InterestRatesTermStructure<double> {
 public:
  Date reference_date() const override { return Date(2025, 1, 15); }
  DayCounter day_counter() const override { return DayCounter(DayCounter::Actual365); }
  std::optional<std::vector<std::pair<Date, double>>> nodes() const override { return std::nullopt; }

 private:
  double discount_factor_at_time(double t) const override {
    if (const std::optional<double> df = try_discount_factor_at_time(t)) return *df;
    throw CvError::invalid_value("Time must be non-negative");
  }
  std::optional<double> try_discount_factor_at_time(double t) const override {
    if (t < 0.0) return std::nullopt;
    return std::exp(-(0.03 + 0.002 * t) * t);
  }
};

// A curve that refuses every time: shows what reads no curve.
class RefusingCurve final : public InterestRatesTermStructure<double> {
 public:
  Date reference_date() const override { return Date(2025, 1, 15); }
  DayCounter day_counter() const override { return DayCounter(DayCounter::Actual365); }
  std::optional<std::vector<std::pair<Date, double>>> nodes() const override { return std::nullopt; }

 private:
  double discount_factor_at_time(double) const override { throw CvError::not_found("no curve"); }
  std::optional<double> try_discount_factor_at_time(double) const override { return std::nullopt; }
};

const SlopedCurve kCurve;

// Simpson's rule for the Gaussian density times g over [lo, hi].
double simpson(const std::function<double(double)>& g, double variance, double lo, double hi) {
  const int n = 20000;
  const double h = (hi - lo) / n;
  double sum = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double xi = lo + i * h;
    const double weight = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sum += weight * g(xi) * std::exp(-0.5 * xi * xi / variance);
  }
  return sum * h / 3.0 / std::sqrt(2.0 * std::numbers::pi * variance);
}

// E[max(g(xi), 0)] for xi ~ N(0, variance) and g increasing, over +-12 standard
// deviations, split where g changes sign so that no panel holds the payoff's kink.
double call_on_increasing(const std::function<double(double)>& g, double variance) {
  const double sd = std::sqrt(variance);
  double lo = -12.0 * sd;
  double hi = 12.0 * sd;
  const auto payoff = [&g](double xi) { return std::max(g(xi), 0.0); };
  if (g(hi) <= 0.0) return 0.0;
  if (g(lo) >= 0.0) return simpson(payoff, variance, lo, hi);
  const double left = lo;
  const double right = hi;
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (lo + hi);
    (g(m) < 0.0 ? lo : hi) = m;
  }
  return simpson(payoff, variance, left, hi) + simpson(payoff, variance, hi, right);
}

// Under the measure of the bond maturing at the expiry T, the bond maturing at t is worth
// P(0,t)/P(0,T) exp(-B xi - B^2 V/2) at T, where xi ~ N(0, V) is the Gaussian factor and
// V = sigma^2 (1 - e^(-2aT))/(2a); B and V written here from their textbook forms.
struct FactorModel {
  double alpha;
  double sigma;
  double expiry;

  // (1 - e^(-k s))/k, by its series where k s is too small for the closed form's digits.
  static double decay_integral(double k, double s) {
    const double x = k * s;
    if (std::fabs(x) < 1e-3) return s * (1.0 - x / 2.0 + x * x / 6.0 - x * x * x / 24.0);
    return (1.0 - std::exp(-x)) / k;
  }
  double b(double t) const { return decay_integral(alpha, t - expiry); }
  double variance() const { return sigma * sigma * decay_integral(2.0 * alpha, expiry); }
  double bond_at_expiry(double t, double xi) const {
    const double bt = b(t);
    return kCurve.discount_factor_from_time(t) / kCurve.discount_factor_from_time(expiry) *
           std::exp(-bt * xi - 0.5 * bt * bt * variance());
  }
  double bond_put(double maturity, double strike) const {
    const double p_expiry = kCurve.discount_factor_from_time(expiry);
    return p_expiry * call_on_increasing([&](double xi) { return strike - bond_at_expiry(maturity, xi); }, variance());
  }
  double payer_swaption(const std::vector<std::pair<double, double>>& schedule, double strike) const {
    const double p_expiry = kCurve.discount_factor_from_time(expiry);
    return p_expiry * call_on_increasing(
                          [&](double xi) {
                            double bond = 0.0;
                            for (std::size_t i = 0; i < schedule.size(); ++i) {
                              const double amount = strike * schedule[i].second + (i + 1 == schedule.size() ? 1.0 : 0.0);
                              bond += amount * bond_at_expiry(schedule[i].first, xi);
                            }
                            return 1.0 - bond;
                          },
                          variance());
  }
};

HullWhite model_with(double alpha) { return HullWhite{std::nullopt, std::nullopt, &kCurve, alpha}; }

// A 2Y-into-5Y swaption with annual periods of slightly uneven length.
const std::vector<std::pair<double, double>> kSchedule = {
    {3.0, 1.0}, {4.0027, 1.0027}, {5.0, 0.9973}, {6.0, 1.0}, {7.0055, 1.0055}};

double forward_swap_rate() {
  double annuity = 0.0;
  for (const auto& [t, tau] : kSchedule) annuity += tau * kCurve.discount_factor_from_time(t);
  return (kCurve.discount_factor_from_time(2.0) - kCurve.discount_factor_from_time(kSchedule.back().first)) / annuity;
}

TEST(HullWhite, BondPutMatchesTheIntegralOfItsPayoffOverTheFactor) {
  const double forward_bond = kCurve.discount_factor_from_time(5.0) / kCurve.discount_factor_from_time(2.0);
  for (const double alpha : {0.1, -0.02, 1e-6, 1e-13, 0.0}) {
    for (const double moneyness : {0.97, 1.0, 1.03}) {
      SCOPED_TRACE(::testing::Message() << "alpha " << alpha << " moneyness " << moneyness);
      const double strike = forward_bond * moneyness;
      const FactorModel reference{alpha, 0.012, 2.0};
      EXPECT_NEAR(model_with(alpha).bond_put_price(kCurve, 2.0, 5.0, strike, 0.012), reference.bond_put(5.0, strike),
                  1e-11);
    }
  }
}

TEST(HullWhite, BondPutWithoutVolatilityIsItsIntrinsicValue) {
  const double p2 = kCurve.discount_factor_from_time(2.0);
  const double p5 = kCurve.discount_factor_from_time(5.0);
  const HullWhite model = model_with(0.05);
  // At the money the closed form is 0/0; the value is 0.
  EXPECT_EQ(model.bond_put_price(kCurve, 2.0, 5.0, p5 / p2, 0.0), std::max(p5 / p2 * p2 - p5, 0.0));
  EXPECT_EQ(model.bond_put_price(kCurve, 2.0, 5.0, 1.0, 0.0), p2 - p5);
  EXPECT_EQ(model.bond_put_price(kCurve, 2.0, 5.0, 0.5, 0.0), 0.0);
  // An option expiring today has no time value either.
  EXPECT_EQ(model.bond_put_price(kCurve, 0.0, 5.0, 1.0, 0.01), 1.0 - p5);
}

TEST(HullWhite, BondPutRefusesWhatWouldBeNaN) {
  expect_cv_error([] { (void)model_with(0.05).bond_put_price(kCurve, 2.0, 5.0, 0.9, std::nan("")); },
                  CvErrorKind::InvalidValue,
                  CvError::invalid_value("Hull-White bond option volatility must be finite, got NaN for expiry 2.0 "
                                         "and sigma NaN")
                      .text());
  expect_cv_error([] { (void)model_with(0.05).bond_put_price(kCurve, 2.0, 5.0, -1.0, 0.01); }, CvErrorKind::InvalidValue,
                  CvError::invalid_value("Hull-White bond put price must be finite, got NaN for strike -1.0").text());
}

TEST(HullWhite, PayerSwaptionMatchesTheIntegralOfItsPayoffOverTheFactor) {
  const double atm = forward_swap_rate();
  for (const double alpha : {0.1, 1e-13, 0.0}) {
    for (const double strike : {atm - 0.01, atm, atm + 0.015}) {
      SCOPED_TRACE(::testing::Message() << "alpha " << alpha << " strike " << strike);
      const FactorModel reference{alpha, 0.01, 2.0};
      EXPECT_NEAR(model_with(alpha).swaption_price(kCurve, kSchedule, strike, 2.0, 0.01),
                  reference.payer_swaption(kSchedule, strike), 1e-10);
    }
  }
}

// An option expiring at T depends on the path of sigma only through the factor's variance
// at T: sigma 0.006 over the first year and 0.015 over the second prices as the payoff over a
// factor of the variance they build, sum sigma_k^2 (e^(-2a(T - end_k)) - e^(-2a(T - start_k))) / (2a).
TEST(HullWhite, PricesAtAFactorVarianceAreThoseOfThePayoffOverAFactorOfThatVariance) {
  const double alpha = 0.1;
  const double expiry = 2.0;
  const auto piece = [&](double sigma, double start, double end) {
    return sigma * sigma * (std::exp(-2.0 * alpha * (expiry - end)) - std::exp(-2.0 * alpha * (expiry - start))) /
           (2.0 * alpha);
  };
  const double variance = piece(0.006, 0.0, 1.0) + piece(0.015, 1.0, 2.0);
  // The constant sigma of the same variance, for the reference's own parametrisation.
  const FactorModel reference{alpha, std::sqrt(variance * 2.0 * alpha / (1.0 - std::exp(-2.0 * alpha * expiry))), expiry};
  ASSERT_NEAR(reference.variance(), variance, 1e-18);
  const HullWhite model = model_with(alpha);
  const double atm = forward_swap_rate();
  for (const double strike : {atm - 0.01, atm, atm + 0.015}) {
    SCOPED_TRACE(strike);
    EXPECT_NEAR(model.swaption_price_at_variance(kCurve, kSchedule, strike, expiry, variance),
                reference.payer_swaption(kSchedule, strike), 1e-10);
  }
  const double forward_bond = kCurve.discount_factor_from_time(5.0) / kCurve.discount_factor_from_time(expiry);
  EXPECT_NEAR(model.bond_put_price_at_variance(kCurve, expiry, 5.0, forward_bond, variance),
              reference.bond_put(5.0, forward_bond), 1e-10);
  for (const double bad : {-1e-6, std::nan("")}) {
    expect_cv_error([&] { (void)model.swaption_price_at_variance(kCurve, kSchedule, atm, expiry, bad); },
                    CvErrorKind::InvalidValue,
                    CvError::invalid_value("Hull-White factor variance must be finite and non-negative, got " +
                                           std::string(bad < 0.0 ? "-1e-6" : "NaN"))
                        .text());
  }
}

TEST(HullWhite, PricesAreContinuousAsMeanReversionFallsToZero) {
  const double atm = forward_swap_rate();
  const double put_at_zero = model_with(0.0).bond_put_price(kCurve, 2.0, 5.0, 0.95, 0.01);
  const double swaption_at_zero = model_with(0.0).swaption_price(kCurve, kSchedule, atm, 2.0, 0.01);
  ASSERT_GT(put_at_zero, 1e-4);
  ASSERT_GT(swaption_at_zero, 1e-3);
  // The prices move by about a times their size: 1e-6 moves them in the 6th digit, 1e-12
  // and below not beyond rounding.
  const struct {
    double alpha;
    double tolerance;
  } cases[] = {{1e-6, 1e-7}, {1e-12, 1e-13}, {5e-13, 1e-13}, {1e-20, 1e-15}, {-1e-20, 1e-15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    EXPECT_NEAR(model_with(c.alpha).bond_put_price(kCurve, 2.0, 5.0, 0.95, 0.01), put_at_zero, c.tolerance);
    EXPECT_NEAR(model_with(c.alpha).swaption_price(kCurve, kSchedule, atm, 2.0, 0.01), swaption_at_zero, c.tolerance);
  }
}

TEST(HullWhite, OnePeriodSwaptionIsAScaledBondPut) {
  const std::vector<std::pair<double, double>> one = {{3.0, 1.0}};
  for (const double strike : {0.02, 0.035, 0.05}) {
    SCOPED_TRACE(strike);
    const HullWhite model = model_with(0.05);
    const double h = 1.0 + strike;
    EXPECT_NEAR(model.swaption_price(kCurve, one, strike, 2.0, 0.01),
                h * model.bond_put_price(kCurve, 2.0, 3.0, 1.0 / h, 0.01), 1e-15);
  }
}

TEST(HullWhite, EmptyScheduleIsWorthZeroWithoutReadingTheCurve) {
  const RefusingCurve refusing;
  EXPECT_EQ(model_with(0.05).swaption_price(refusing, {}, 0.03, 1.0, 0.01), 0.0);
  expect_cv_error([&] { (void)model_with(0.05).swaption_price(refusing, kSchedule, 0.03, 2.0, 0.01); },
                  CvErrorKind::NotFound, CvError::not_found("no curve").text());
}

// A curve of level r0 and slope s, P(t) = e^(-(r0 + s t) t), over either number type: over
// Dual r0 and s are tape leaves through which every factor moves.
template <Scalar T>
class LevelAndSlopeCurve final : public InterestRatesTermStructure<T> {
 public:
  LevelAndSlopeCurve(T level, T slope) : level_(std::move(level)), slope_(std::move(slope)) {}
  Date reference_date() const override { return Date(2025, 1, 15); }
  DayCounter day_counter() const override { return DayCounter(DayCounter::Actual365); }
  std::optional<std::vector<std::pair<Date, T>>> nodes() const override { return std::nullopt; }

 private:
  T discount_factor_at_time(double t) const override {
    using std::exp;
    return exp(-(level_ + slope_ * t) * t);
  }
  std::optional<T> try_discount_factor_at_time(double t) const override { return discount_factor_at_time(t); }

  T level_;
  T slope_;
};

// Over Dual the prices at a factor variance carry their derivatives to the curve and the
// strike (the swaption's through its critical factor level too), and over either type their
// slope in the variance: each against central differences of the plain price. The double
// forms are the member functions' prices, bit for bit.
TEST(HullWhite, PricesAtAVarianceCarryTheirDerivativesToTheCurveTheStrikeAndTheVariance) {
  const double alpha = 0.05;
  const double expiry = 2.0;
  const double variance = 1.5e-4;
  const double atm = forward_swap_rate();
  const struct {
    const char* name;
    double strike;
    bool swaption;
  } cases[] = {{"bond put", 0.9, false}, {"in-the-money payer", atm - 0.01, true}, {"payer", atm + 0.005, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = [&](double level, double slope, double strike, double v) {
      const LevelAndSlopeCurve<double> curve(level, slope);
      return c.swaption ? hull_white_swaption_at_variance<double>(alpha, curve, kSchedule, strike, expiry, v)
                        : hull_white_bond_put_at_variance<double>(alpha, curve, expiry, 5.0, strike, v);
    };
    const LevelAndSlopeCurve<double> plain_curve(0.03, 0.002);
    const HullWhite model = model_with(alpha);
    const double member = c.swaption ? model.swaption_price_at_variance(plain_curve, kSchedule, c.strike, expiry, variance)
                                     : model.bond_put_price_at_variance(plain_curve, expiry, 5.0, c.strike, variance);
    EXPECT_EQ(plain(0.03, 0.002, c.strike, variance).price, member);
    EXPECT_NEAR(plain(0.03, 0.002, c.strike, variance).variance_slope,
                central_difference([&](double v) { return plain(0.03, 0.002, c.strike, v).price; }, variance, 1e-8),
                1e-8 * std::fabs(plain(0.03, 0.002, c.strike, variance).variance_slope));

    Tape::start_recording();
    const Dual level = 0.03, slope = 0.002, strike = c.strike;
    const LevelAndSlopeCurve<Dual> curve(level, slope);
    const PriceAtVariance<Dual> ad =
        c.swaption ? hull_white_swaption_at_variance<Dual>(alpha, curve, kSchedule, strike, expiry, variance)
                   : hull_white_bond_put_at_variance<Dual>(alpha, curve, expiry, 5.0, strike, variance);
    EXPECT_NEAR(ad.price.value(), member, 1e-15);
    EXPECT_NEAR(ad.variance_slope, plain(0.03, 0.002, c.strike, variance).variance_slope, 1e-12);
    ad.price.backward_to_mark();
    const double by_level = central_difference([&](double x) { return plain(x, 0.002, c.strike, variance).price; }, 0.03);
    const double by_slope = central_difference([&](double x) { return plain(0.03, x, c.strike, variance).price; }, 0.002);
    const double by_strike =
        central_difference([&](double x) { return plain(0.03, 0.002, x, variance).price; }, c.strike);
    EXPECT_NEAR(v_part(level.adjoint()), by_level, 1e-7 * std::fabs(by_level));
    EXPECT_NEAR(v_part(slope.adjoint()), by_slope, 1e-7 * std::fabs(by_slope));
    EXPECT_NEAR(v_part(strike.adjoint()), by_strike, 1e-7 * std::fabs(by_strike));
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
}

TEST(HullWhite, ConstantVolatilityReplacesTheScheduleAndKeepsTheRest) {
  HullWhite model = model_with(0.04);
  model.vol_func = HullWhiteTimeDependentVolatility{{{0.0, 0.01}, {1.0, 0.02}}, std::vector<std::string>{"a", "b"},
                                                    std::make_shared<const HullWhiteSigmaDependence>(
                                                        0.04, Date(2025, 1, 15),
                                                        std::vector<HullWhiteSigmaDependence::Instrument>{})};
  model.calibration_quality = HullWhiteCalibrationQuality{};
  const HullWhite constant = model.with_constant_volatility(0.015);
  EXPECT_EQ(constant.vol_func, (HullWhiteTimeDependentVolatility{{{0.0, 0.015}}, std::nullopt, nullptr}));
  EXPECT_EQ(constant.alpha, 0.04);
  EXPECT_EQ(constant.term_structure, &kCurve);
  EXPECT_TRUE(constant.calibration_quality.has_value());
}

}  // namespace
}  // namespace corvane
