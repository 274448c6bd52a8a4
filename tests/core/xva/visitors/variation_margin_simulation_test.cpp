/*
 * Checks how variation margin turns a path of portfolio values into exposures left after
 * collateral. Each test builds the CSA terms and a table of answers per date, then calls
 * adjust_path, which finds the FX rate and the remuneration discounts through the slot numbers
 * given to the simulation. The collateral balance is carried from date to date, so a result
 * depends on the steps before it. The last test covers the answers and terms that must be refused.
 */
#include "xva/visitors/variation_margin_simulation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

CsaTerms margin_csa(double counterparty_threshold, double mta) {
  CsaTerms csa{MarketIndex(MarketIndexKind::ESTR), Currency::EUR};
  csa.variation_margin = true;
  csa.counterparty_threshold = counterparty_threshold;
  csa.minimum_transfer_amount = mta;
  return csa;
}

// Two answers per date: slot 0 the remuneration discount to the next date, slot 1 the
// collateral FX rate.
PathResponses answers(const std::vector<double>& discounts, const std::vector<double>& fx) {
  // The FX list sets the number of dates. Discounts may be one shorter, as the last date has no
  // next date to accrue to; its slot then stays empty.
  PathResponses out(fx.size(), std::vector<SimulationResponse<Dual>>(2));
  for (std::size_t i = 0; i < fx.size(); ++i) {
    if (i < discounts.size()) out[i][0].discount = Dual(discounts[i]);
    out[i][1].fx = Dual(fx[i]);
  }
  return out;
}

std::vector<double> plain_values(const std::vector<Dual>& xs) {
  std::vector<double> out;
  for (const Dual& x : xs) out.push_back(x.value());
  return out;
}

TEST(VariationMarginSimulation, WithoutMarginValuesPassUnchecked) {
  CsaTerms csa = margin_csa(-5.0, 0.0);  // a negative threshold is not looked at
  csa.variation_margin = false;
  // The FX slot is set but no answers are passed below, so the call would fail if margin were
  // computed.
  const VariationMarginSimulation vm{1, {}, csa};
  const std::vector<Dual> values = {Dual(3.0), Dual(-4.0)};
  EXPECT_EQ(plain_values(vm.adjust_path(values, {})), (std::vector<double>{3.0, -4.0}));
}

TEST(VariationMarginSimulation, CallsInCollateralCurrencyAndAccruesByThePreviousStep) {
  // Values 24 and 27 in the base currency are 12 and 13.5 EUR at 2 per EUR. The balance of
  // 2 EUR called on the first date accrues by 1 / 0.9 over the step and is not moved again
  // (the target 3.5 is within the transfer amount of 2.222...).
  const VariationMarginSimulation vm{1, {0}, margin_csa(10.0, 2.0)};
  const std::vector<Dual> values = {Dual(24.0), Dual(27.0)};
  const auto exposures = plain_values(vm.adjust_path(values, answers({0.9}, {2.0, 2.0})));
  ASSERT_EQ(exposures.size(), 2u);
  // The excess 12 - 10 = 2 just equals the transfer amount and is still called, leaving (12 - 2) *
  // 2 = 20.
  EXPECT_NEAR(exposures[0], 20.0, 1e-12);
  // Moving from 2.222 to the target 3.5 would take about 1.28, less than 2, so the accrued balance
  // stands.
  EXPECT_NEAR(exposures[1], (13.5 - 2.0 / 0.9) * 2.0, 1e-12);

  // Collateral in the base currency: no conversion.
  const VariationMarginSimulation base{std::nullopt, {0}, margin_csa(10.0, 0.0)};
  // The rate of 7 must go unused: 12 / 7 is below the threshold and would leave 12 instead of 10.
  // On the second date 8 is under the threshold, so the whole balance goes back.
  EXPECT_EQ(plain_values(base.adjust_path(std::vector<Dual>{Dual(12.0), Dual(8.0)}, answers({0.9}, {7.0, 7.0}))),
            (std::vector<double>{10.0, 8.0}));
}

TEST(VariationMarginSimulation, RefusesMissingOrBadAnswers) {
  // NaN compares false with zero either way, so a check for values <= 0 alone would not catch it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Dual> two = {Dual(12.0), Dual(13.0)};
  const struct {
    std::string name;
    VariationMarginSimulation vm;
    PathResponses responses;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"no remuneration request", {1, {}, margin_csa(0, 0)}, answers({0.9}, {1.0, 1.0}), CvErrorKind::Evaluation,
       "Evaluation error: Missing CSA remuneration discount"},
      {"no discount answered", {1, {0}, margin_csa(0, 0)}, answers({}, {1.0, 1.0}), CvErrorKind::Evaluation,
       "Evaluation error: Missing CSA remuneration discount"},
      {"request beyond the answers", {1, {5}, margin_csa(0, 0)}, answers({0.9}, {1.0, 1.0}), CvErrorKind::Evaluation,
       "Evaluation error: Missing CSA remuneration discount"},
      {"zero discount", {1, {0}, margin_csa(0, 0)}, answers({0.0}, {1.0, 1.0}), CvErrorKind::InvalidValue,
       "Invalid value error: CSA remuneration discount must be finite and positive"},
      {"NaN discount", {1, {0}, margin_csa(0, 0)}, answers({nan}, {1.0, 1.0}), CvErrorKind::InvalidValue,
       "Invalid value error: CSA remuneration discount must be finite and positive"},
      {"no FX answered", {1, {0}, margin_csa(0, 0)}, answers({0.9}, {1.0}), CvErrorKind::Evaluation,
       "Evaluation error: Missing CSA collateral FX rate"},
      {"FX request beyond the answers", {7, {0}, margin_csa(0, 0)}, answers({0.9}, {1.0, 1.0}),
       CvErrorKind::Evaluation, "Evaluation error: Missing CSA collateral FX rate"},
      {"negative FX", {1, {0}, margin_csa(0, 0)}, answers({0.9}, {-1.0, 1.0}), CvErrorKind::InvalidValue,
       "Invalid value error: CSA collateral FX rate must be finite and positive"},
      {"negative threshold", {1, {0}, margin_csa(-1.0, 0)}, answers({0.9}, {1.0, 1.0}), CvErrorKind::InvalidValue,
       "Invalid value error: CSA counterparty_threshold must be finite and non-negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)c.vm.adjust_path(two, c.responses); }, c.kind, c.text);
  }
}

}  // namespace
}  // namespace corvane
