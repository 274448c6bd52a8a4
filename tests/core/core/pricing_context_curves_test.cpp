/*
 * Bootstraps discount curves through PricingContext::initialize from the example quotes and curve
 * configurations. The tests check the resulting SOFR curve against a hand calculation, the error
 * when a configured quote is missing, and the effect of a scenario on the finished curve. Curves
 * are read back from constructed_elements, which is filled by initialize.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ad_curve_element.hpp"
#include "core/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::example_file;

QuoteStore example_quotes() {
  return QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json")));
}

std::vector<CurveConfiguration> example_curves() {
  return read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
}

TEST(PricingContextDiscountCurves, InitializeBootstrapsEveryConfiguredCurve) {
  PricingContext context =
      PricingContext()
          .with_quote_store(example_quotes())
          .with_fx_store(FxStore::from_records(
              read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"))))
          .with_curve_configurations(example_curves());
  context.initialize();

  const auto& curves = context.constructed_elements().discount_curves;
  EXPECT_EQ(curves.size(), 4u);
  const DiscountCurveElement* sofr = context.constructed_elements().discount_curve(MarketIndexKind::SOFR);
  ASSERT_NE(sofr, nullptr);
  EXPECT_EQ(sofr->curve().reference_date(), Date(2025, 1, 15));
  // A year of SOFR near 4.15 %: the bootstrapped factor sits where the simple rate says.
  const double one_year = sofr->curve().discount_factor(Date(2026, 1, 15)).value();
  // The simple rate gives 1 / (1 + 0.0415 * 365 / 360), about 0.9596. The tolerance of 5e-4 leaves
  // room for the curve's one-year rate not being exactly 4.15 %.
  EXPECT_NEAR(one_year, 1.0 / (1.0 + 0.0415 * 365.0 / 360.0), 5e-4);
  const auto labels = sofr->curve().pillar_labels();
  ASSERT_TRUE(labels.has_value());
  // Reading the front is meaningful because the optional was asserted just above; the first label
  // is the one-week swap.
  EXPECT_EQ(labels->front(), "OIS_USD_SOFR_1W");
}

TEST(PricingContextDiscountCurves, AFailingCurveIsReportedUnderTheStage) {
  std::vector<CurveConfiguration> curves = example_curves();
  // Adds an identifier that the quote store does not contain to the first configuration.
  curves.front().quotes.push_back("OIS_USD_SOFR_60Y");
  PricingContext context = PricingContext().with_quote_store(example_quotes()).with_curve_configurations(curves);
  expect_cv_error([&] { context.initialize(); }, CvErrorKind::Context,
                  "bootstrapping discount curves: Not found error: Quote OIS_USD_SOFR_60Y not found in quotes.");
  // The failure leaves no curves at all, not even a partial set.
  EXPECT_TRUE(context.constructed_elements().discount_curves.empty());
}

TEST(PricingContextDiscountCurves, CurvesAreBuiltFromTheShockedQuotes) {
  std::vector<CurveConfiguration> sofr = example_curves();
  // Keeps just the first configuration, which has to be the SOFR curve because factor looks that
  // index up and dereferences the result unchecked.
  sofr.erase(sofr.begin() + 1, sofr.end());
  const Date five_years(2030, 1, 15);
  // The two contexts differ in nothing but the scenario, so the gap between their factors is due
  // to the shock.
  PricingContext base = PricingContext().with_quote_store(example_quotes()).with_curve_configurations(sofr);
  base.initialize();
  PricingContext shocked = PricingContext()
                               .with_quote_store(example_quotes())
                               .with_curve_configurations(sofr)
                               .with_scenarios({Scenario("OIS_USD_SOFR_5Y", 0.0001, ScenarioType::Absolute)});
  shocked.initialize();
  const auto factor = [&](const PricingContext& context) {
    return context.constructed_elements().discount_curve(MarketIndexKind::SOFR)->curve().discount_factor(five_years).value();
  };
  // One basis point on the 5Y swap lowers the 5Y factor by about its annuity-weighted duration.
  const double move = factor(shocked) - factor(base);
  // A move of 0.0001 in a five-year rate changes the factor by roughly 5 * 0.0001 times the factor
  // itself. As the factor is below one, the result falls a little short of 5e-4, and the bounds
  // bracket that.
  EXPECT_LT(move, -4e-4);
  EXPECT_GT(move, -6e-4);
}

}  // namespace
}  // namespace corvane
