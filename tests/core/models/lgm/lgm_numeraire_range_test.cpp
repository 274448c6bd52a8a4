#include "models/lgm/lgm_numeraire_range.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "models/lgm/lgm_path_context.hpp"
#include "support/expect_cv_error.hpp"
#include "support/lgm_test_market.hpp"
#include "support/sloped_curve.hpp"

namespace corvane {
namespace {

const DiscountTermStructure<double> kNumeraireCurve = testing::sloped_curve();

const double kWidest = std::sqrt(-2.0 * std::log(1e-12));

// Whether the numeraire on t is beyond a double, from the closed forms of H and zeta under one
// sigma, g = H(t) - H(T*) written without the cancellation: its logarithm on the widest draw,
// v / 2 + z sqrt(v), past the largest double, or the exponents that cancel to it, the scale's
// (H(t)^2 - H(T*)^2) zeta / 2 and g x with x drifting by -H(T*) zeta, past 1e-8 / epsilon.
bool beyond_a_double(double lambda, double sigma, double t, std::optional<double> horizon) {
  const double h = -std::expm1(-lambda * t) / lambda;
  const double shift = horizon ? std::expm1(-lambda * *horizon) / lambda : 0.0;
  const double g = horizon ? (std::exp(-lambda * *horizon) - std::exp(-lambda * t)) / lambda : h;
  const double zeta = sigma * sigma * std::expm1(2.0 * lambda * t) / (2.0 * lambda);
  const double v = g * g * zeta;
  if (!(v / 2.0 + kWidest * std::sqrt(v) <= std::log(std::numeric_limits<double>::max()))) return true;
  const double exponent = std::max(std::fabs(0.5 * (h - shift) * g * zeta),
                                   std::fabs(g) * (std::fabs(shift) * zeta + kWidest * std::sqrt(zeta)));
  return !(exponent <= 1e-8 / std::numeric_limits<double>::epsilon());
}

TEST(LgmNumeraireRange, TheFirstDateBeyondIsWhereTheWidestDrawOrTheCancellingExponentsPassADouble) {
  const struct {
    const char* name;
    double lambda;
    std::optional<double> horizon;
    double years;
    std::optional<bool> overflows;  // none when no date is beyond
  } cases[] = {
      {"lambda 1.5 written for 1.5 %", 1.5, std::nullopt, 10.0, true},
      {"lambda 1.5 %", 0.015, std::nullopt, 10.0, std::nullopt},
      {"lambda 3 on its own numeraire", 3.0, std::nullopt, 5.0, true},
      // Moved to the payment five years out, lambda 3 is carried to the last digits.
      {"lambda 3 moved to a five-year horizon", 3.0, 5.0, 5.0, std::nullopt},
      {"a book of a hundred and thirty years at 3 %", 0.03, std::nullopt, 130.0, true},
      {"a payment in 2150 at 3 %", 0.03, 125.0, 125.0, std::nullopt},
      // The exponents that cancel grow like exp(lambda t): nine years out they leave fewer than
      // eight digits, long before the factor's variance itself overflows.
      {"lambda 3 moved to a horizon 125 years out", 3.0, 125.0, 125.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LgmRateModel<double> model = LgmRateModel<double>::new_piecewise(c.lambda, {{0.0, 0.01}}, kNumeraireCurve);
    std::vector<double> times;
    for (int month = 1; month <= 12 * c.years; ++month) times.push_back(month / 12.0);
    std::optional<std::size_t> expected;
    for (std::size_t k = 0; k < times.size() && !expected; ++k) {
      if (beyond_a_double(c.lambda, 0.01, times[k], c.horizon)) expected = k;
    }
    const std::optional<NumeraireBeyondRange> beyond = first_numeraire_beyond_range(model, times, c.horizon);
    ASSERT_EQ(beyond.has_value(), c.overflows.has_value());
    ASSERT_EQ(expected.has_value(), c.overflows.has_value());
    if (!beyond) continue;
    EXPECT_EQ(beyond->date, *expected);
    EXPECT_EQ(beyond->overflows, *c.overflows);
  }
}

// The last day a run may reach is the day before the closed forms first put the numeraire
// beyond a double, found without stepping through the days in between.
TEST(LgmNumeraireRange, TheLastDateWithinRangeIsTheDayBeforeTheClosedFormsPassADouble) {
  const Date today(2025, 1, 15);
  const struct {
    const char* name;
    double lambda;
    double sigma;
    Date beyond;  // a day the closed forms put beyond a double
  } cases[] = {
      {"lambda 1.5 written for 1.5 %", 1.5, 0.01, Date(2035, 1, 15)},
      {"lambda 50 written for 50 %", 50.0, 0.01, Date(2026, 1, 15)},
      {"sigma 50 written for 50 bp", 0.03, 50.0, Date(2027, 1, 15)},
      {"a century and a half at 3 %", 0.03, 0.01, Date(2200, 1, 15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LgmRateModel<double> model = LgmRateModel<double>::new_piecewise(c.lambda, {{0.0, c.sigma}}, kNumeraireCurve);
    const auto years = [&](Date d) { return DayCounter(DayCounter::Actual365).year_fraction(today, d); };
    ASSERT_TRUE(beyond_a_double(c.lambda, c.sigma, years(c.beyond), std::nullopt));
    const std::optional<Date> last = last_date_within_range(model, DayCounter::Actual365, today, c.beyond);
    ASSERT_TRUE(last.has_value());
    EXPECT_FALSE(beyond_a_double(c.lambda, c.sigma, years(*last), std::nullopt)) << last->to_string();
    EXPECT_TRUE(beyond_a_double(c.lambda, c.sigma, years(*last + 1), std::nullopt)) << last->to_string();
  }
}

TEST(LgmNumeraireRange, TheTextsNameTheModelTheDateAndWhatToChange) {
  const MarketIndex sofr(MarketIndexKind::SOFR);
  const Date date(2031, 1, 15);
  const double infinite = std::numeric_limits<double>::infinity();
  const struct {
    NumeraireBeyondRange beyond;
    LgmLaw law;
    const char* text;
  } cases[] = {
      {{0, true, 981.4, 0.0}, LgmLaw{1.5, {{0.0, 0.01}}},
       "Invalid value error: Script numeraire on 2031-01-15 is beyond what a double carries on some paths: under "
       "the model of SOFR (lambda 1.5 and sigma 0.01) its logarithm has a variance of 981 there; give the model of "
       "SOFR a smaller lambda or sigma (lambda is a rate per year: 1.5 is 150 %, and 1.5 % is 0.015), or simulate "
       "a script ending before 2031-01-15"},
      // Below a lambda of 1 there is no percentage to suspect; past a million, three digits.
      {{0, true, 1.375e12, 0.0}, LgmLaw{0.03, {{0.0, 50.0}}},
       "Invalid value error: Script numeraire on 2031-01-15 is beyond what a double carries on some paths: under "
       "the model of SOFR (lambda 0.03 and sigma 50) its logarithm has a variance of 1.38e+12 there; give the model "
       "of SOFR a smaller lambda or sigma, or simulate a script ending before 2031-01-15"},
      {{0, true, infinite, 0.0}, LgmLaw{1.1, {{0.0, 0.01}}},
       "Invalid value error: Script numeraire on 2031-01-15 is beyond what a double carries on some paths: under "
       "the model of SOFR (lambda 1.1 and sigma 0.01) its logarithm's variance overflows a double there; give the "
       "model of SOFR a smaller lambda or sigma (lambda is a rate per year: 1.1 is 110 %, and 1.1 % is 0.011), or "
       "simulate a script ending before 2031-01-15"},
      {{0, false, 1e-6, 6.2e7}, LgmLaw{3.0, {{0.0, 0.01}}},
       "Invalid value error: Script numeraire on 2031-01-15 is beyond what a double carries on some paths: under "
       "the model of SOFR (lambda 3 and sigma 0.01) its logarithm is the difference of terms as large as 6.2e+07 "
       "there, of which a double keeps fewer than eight digits; give the model of SOFR a smaller lambda or sigma "
       "(lambda is a rate per year: 3 is 300 %, and 3 % is 0.03), or simulate a script ending before 2031-01-15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numeraire_beyond_range("Script numeraire", date, c.beyond, sofr, c.law,
                                     "a script ending before 2031-01-15")
                  .text(),
              c.text);
  }
}

// A model simulated without the check before its paths: the path that meets an infinite
// numeraire names the model rather than deflate every amount to nothing.
TEST(LgmNumeraireRange, APathMeetingAnInfiniteNumeraireNamesTheModel) {
  LgmTestMarket market;
  LgmMarketModel& model = *market.model;
  model.add_curve_model(MarketIndexKind::SOFR,
                        LgmRateModel<Dual>::new_piecewise(Dual(1.5), {{0.0, Dual(0.01)}}, market.curve(Currency::USD)));
  model.rebuild_path_layout();
  model.set_evaluation_dates({Date(2026, 1, 15), Date(2032, 1, 15)});
  model.set_requests({SimulationRequest{}});
  expect_cv_error([&] { (void)model.generate_path(0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Numeraire on 2032-01-15 must be finite and positive, got inf: the model of "
                  "SOFR (lambda 1.5 and sigma 0.01) drove it beyond the range of a double on this path; give the "
                  "model of SOFR a smaller lambda or sigma (lambda is a rate per year: 1.5 is 150 %, and 1.5 % is "
                  "0.015), or simulate to a date before 2032-01-15");
}

}  // namespace
}  // namespace corvane
