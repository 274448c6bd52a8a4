/*
 * Checks that credit curves stripped by a pricing context agree with the CDS quotes behind them.
 * The first test feeds example quotes, FX rates and curve configurations through one
 * initialisation, then reprices each configured CDS from the finished credit and discount curves.
 * The second supplies a handmade discount curve, so the credit stage runs without a discount
 * bootstrap. It then reuses that context, changing the quote level and the stored curves between
 * initialisations, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "rates/plain_curve.hpp"
#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/cds_value.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::example_file;

QuoteStore example_quotes(const std::string& file) {
  return QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/" + file)));
}

// The example market end to end: SOFR bootstrapped from its quotes, then both credit
// curves stripped on it; every CDS quote reprices to zero on the bootstrapped curve.
TEST(PricingContextCreditCurves, TheExampleCreditCurvesRepriceTheirQuotesOnTheBootstrappedSofrCurve) {
  QuoteStore quotes = example_quotes("quotes_usd.json");
  const QuoteStore cds = example_quotes("quotes_cds.json");
  // The context takes a single quote store, so the CDS quotes are merged into the USD one. Only
  // quotes are copied: the reference date used for repricing below is that of the USD store.
  for (const Quote* quote : cds.sorted_quotes()) quotes.add_quote(*quote);
  const auto configurations =
      read_json_text<std::vector<CreditCurveConfiguration>>(example_file("config/credit_curves.json"));
  PricingContext context =
      PricingContext()
          .with_quote_store(quotes)
          .with_fx_store(FxStore::from_records(
              read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"))))
          .with_curve_configurations(read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json")))
          .with_credit_curve_configurations(configurations);
  context.initialize();

  const auto& credit = context.constructed_elements().credit_curves;
  // Equal sizes, together with the throwing lookup by index in the loop, rule out both a missing
  // curve and an extra one.
  ASSERT_EQ(credit.size(), configurations.size());
  for (const CreditCurveConfiguration& configuration : configurations) {
    SCOPED_TRACE(configuration.market_index.to_string());
    const CreditCurveElement& element = credit.at(configuration.market_index);
    // Repricing needs values without sensitivities, so the discount curve is converted to plain
    // doubles first.
    const DiscountTermStructure<double> discount = plain_discount_curve(
        *context.constructed_elements().discount_curve(configuration.discount_index), configuration.day_counter);
    for (const std::string& identifier : configuration.quotes) {
      SCOPED_TRACE(identifier);
      const Quote& quote = *quotes.quote(identifier);
      // Tenor and mid are dereferenced unchecked, so every quote named in the example credit
      // configurations must have both.
      EXPECT_LT(std::fabs(testing::cds_value(element.curve(), discount, quotes.reference_date(), *quote.details.tenor,
                                             *quote.levels.mid, configuration.recovery,
                                             configuration.premium_frequency, configuration.day_counter)),
                1e-10);
    }
  }
}

// The credit stage runs on the discount curves already in the store and keeps the
// recovery each curve was stripped with.
TEST(PricingContextCreditCurves, StripOnTheDiscountCurvesInTheStoreAndReportFailuresUnderTheStage) {
  const Date today(2025, 1, 15);
  ConstructedElementStore elements;
  // Two log-linear nodes give one constant forward rate: -ln(0.67) / 10 is about 4 % a year. The
  // factors are constants, so they carry no sensitivities.
  elements.discount_curves.emplace(
      MarketIndexKind::SOFR,
      DiscountCurveElement(MarketIndexKind::SOFR, std::make_shared<DiscountTermStructure<Dual>>(
                                                      std::vector<Date>{today, Date(2035, 1, 15)},
                                                      std::vector<Dual>{Dual::constant(1.0), Dual::constant(0.67)},
                                                      DayCounter::Actual365, Interpolator::LogLinear, true)));
  // The 5Y quote is deliberately listed before the 1Y; the pillar label check below expects them
  // in maturity order.
  const CreditCurveConfiguration acme{MarketIndex::credit("ACME"),
                                      Currency::USD,
                                      MarketIndexKind::SOFR,
                                      0.4,
                                      DayCounter::Actual360,
                                      Frequency::Quarterly,
                                      Interpolator::LogLinear,
                                      true,
                                      {"Cds_ACME_USD_5Y", "Cds_ACME_USD_1Y"}};
  // Only the 1Y quote has a bid. Stripping at mid therefore works, while stripping at bid fails on
  // the 5Y.
  PricingContext context = PricingContext()
                               .with_quote_store(QuoteStore::from_records(read_json_text<QuoteStoreRecords>(
                                   R"({"reference_date": "2025-01-15", "quotes": [
                                         {"identifier": "Cds_ACME_USD_1Y", "mid": 0.0042, "bid": 0.004},
                                         {"identifier": "Cds_ACME_USD_5Y", "mid": 0.009}]})")))
                               .with_credit_curve_configurations({acme});
  // No discount curve configurations are given, so this store is the only source of the SOFR curve
  // and must be in place before initialising.
  context.replace_constructed_elements(elements);
  context.initialize();
  const auto& credit = context.constructed_elements().credit_curves;
  ASSERT_EQ(credit.size(), 1u);
  const CreditCurveElement& element = credit.at(MarketIndex::credit("ACME"));
  EXPECT_EQ(element.recovery(), 0.4);
  EXPECT_EQ(*element.curve().pillar_labels(), (std::vector<std::string>{"Cds_ACME_USD_1Y", "Cds_ACME_USD_5Y"}));
  // A rough check by hand: a spread of 0.009 over a loss of 1 - 0.4 is a hazard rate of 0.015, and
  // exp(-0.015 * 5) is about 0.93.
  EXPECT_LT(element.curve().discount_factor(Date(2030, 1, 15)).value(), 0.95);

  context.quote_level = Level::Bid;
  expect_cv_error([&] { context.initialize(); }, CvErrorKind::Context,
                  "bootstrapping credit curves: Not found error: No bid quote available");
  // The failed run leaves the credit curve from the earlier successful one in place.
  EXPECT_EQ(context.constructed_elements().credit_curves.size(), 1u);

  // Emptying the store removes the SOFR curve. The level returns to mid so that the missing bid
  // cannot fail first and hide the missing discount curve.
  context.replace_constructed_elements({});
  context.quote_level = Level::Mid;
  expect_cv_error([&] { context.initialize(); }, CvErrorKind::Context,
                  "bootstrapping credit curves: Not found error: Discount curve SOFR required by credit curve CREDIT:ACME");
}

}  // namespace
}  // namespace corvane
