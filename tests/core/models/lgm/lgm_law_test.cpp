#include "models/lgm/lgm_law.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rates/discount_term_structure.hpp"

namespace corvane {
namespace {

// The law's text is how a refusal names a curve's model and its factor's, whatever the
// number of sigmas: each of up to four with the time it holds from, a range beyond.
TEST(LgmLaw, TextNamesTheMeanReversionAndTheSigmas) {
  const struct {
    std::vector<std::pair<double, double>> sigmas;
    std::string text;
  } cases[] = {
      {{{0.0, 0.01}}, "lambda 0.03 and sigma 0.01"},
      {{{0.0, 0.01}, {1.0, 0.02}}, "lambda 0.03 and sigmas 0.01, then 0.02 from 1"},
      {{{0.0, 0.01}, {1.0, 0.02}, {2.5, 0.015}, {5.0, 0.012}},
       "lambda 0.03 and sigmas 0.01, then 0.02 from 1, 0.015 from 2.5, 0.012 from 5"},
      {{{0.0, 0.01}, {1.0, 0.02}, {2.0, 0.009}, {3.0, 0.012}, {4.0, 0.011}}, "lambda 0.03 and 5 sigmas from 0.009 to 0.02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ((LgmLaw{0.03, c.sigmas}.text()), c.text);
  }
}

TEST(LgmLaw, TwoComponentsShareALawWhenTheirLambdaAndSigmasAreEqual) {
  const DiscountTermStructure<double> one({Date(2025, 1, 15), Date(2035, 1, 15)}, {1.0, 0.7}, DayCounter::Actual365,
                                          Interpolator::LogLinear, true);
  const DiscountTermStructure<double> other({Date(2025, 1, 15), Date(2035, 1, 15)}, {1.0, 0.8},
                                            DayCounter::Actual365, Interpolator::LogLinear, true);
  const auto model = [](double lambda, std::vector<std::pair<double, double>> sigmas,
                        const DiscountTermStructure<double>& curve) {
    return LgmRateModel<double>::new_piecewise(lambda, std::move(sigmas), curve);
  };
  const auto base = model(0.03, {{0.0, 0.01}, {1.0, 0.02}}, one);
  EXPECT_EQ(LgmLaw::of(base), LgmLaw::of(model(0.03, {{0.0, 0.01}, {1.0, 0.02}}, other)));  // the curve is no part of it
  EXPECT_NE(LgmLaw::of(base), LgmLaw::of(model(0.02, {{0.0, 0.01}, {1.0, 0.02}}, one)));
  EXPECT_NE(LgmLaw::of(base), LgmLaw::of(model(0.03, {{0.0, 0.01}, {2.0, 0.02}}, one)));
  EXPECT_NE(LgmLaw::of(base), LgmLaw::of(model(0.03, {{0.0, 0.01}}, one)));
  EXPECT_EQ(LgmLaw::of(base), (LgmLaw{0.03, {{0.0, 0.01}, {1.0, 0.02}}}));
}

}  // namespace
}  // namespace corvane
