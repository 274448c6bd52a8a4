#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rates/ad_curve_element.hpp"
#include "context/pricing_context.hpp"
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
  EXPECT_NEAR(one_year, 1.0 / (1.0 + 0.0415 * 365.0 / 360.0), 5e-4);
  const auto labels = sofr->curve().pillar_labels();
  ASSERT_TRUE(labels.has_value());
  EXPECT_EQ(labels->front(), "OIS_USD_SOFR_1W");
}

// A curve configuration record over the given quotes, as a user writes it.
std::string curve_json(std::string_view index, std::string_view quotes) {
  std::string text = R"({"market_index": )";
  text += index;
  text += R"(, "day_counter": "Actual360", "interpolator": "LogLinear", "enable_extrapolation": true, "quotes": )";
  text += quotes;
  text += "}";
  return text;
}

std::string json_list(const std::vector<std::string>& records) {
  std::string text = "[";
  for (const std::string& record : records) text += (text.size() > 1 ? ", " : "") + record;
  return text + "]";
}

TEST(PricingContextDiscountCurves, EachFailingCurveIsReportedUnderTheStageThatFailed) {
  const std::string sofr = curve_json(R"("SOFR")", R"(["OIS_USD_SOFR_12M", "OIS_USD_SOFR_5Y"])");
  const struct {
    std::string_view name;
    std::vector<std::string> curves;  // configuration records in JSON
    std::vector<QuoteRecord> extra_quotes;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"missing quote",
       {curve_json(R"("SOFR")", R"(["OIS_USD_SOFR_12M", "OIS_USD_SOFR_60Y"])")},
       {},
       CvErrorKind::Context,
       "bootstrapping discount curves: Not found error: Quote OIS_USD_SOFR_60Y not found in quotes."},
      // ESTR swaps are discounted on COLL:EUR/USD, which is (wrongly) stripped from ESTR swaps.
      {"cycle",
       {sofr, curve_json(R"("ESTR")", R"(["OIS_EUR_ESTR_2Y"])"),
        curve_json(R"({"Collateral": ["EUR", "USD"]})", R"(["OIS_EUR_ESTR_5Y"])")},
       {},
       CvErrorKind::Context,
       "bootstrapping discount curves: Invalid value error: Circular dependency detected among curve "
       "specifications: COLL:EUR/USD, ESTR"},
      // A 3M rate of -500 % needs 1 + q tau below zero: no positive discount factor fits,
      // and Newton chases the factor upwards until the residual no longer moves with it.
      {"no discount factor fits",
       {curve_json(R"("SOFR")", R"(["FixedRateDeposit_USD_SOFR_3M"])")},
       {QuoteRecord{"FixedRateDeposit_USD_SOFR_3M", -5.0, std::nullopt, std::nullopt}},
       CvErrorKind::Context,
       "bootstrapping discount curves: solving curve SOFR: Solver error: Singular Jacobian; "
       "FixedRateDeposit_USD_SOFR_3M is quoted at -5, beyond any plausible rate: rates are decimals, so -5 % is "
       "-0.05; where the solve stopped, the curve reached prices FixedRateDeposit_USD_SOFR_3M at -4, the furthest "
       "of any quote from repricing"},
      // At 10^7 % the first Newton step overshoots below zero by more than 2048 times the
      // factor itself, so no step length is left to try.
      {"a step no halving keeps positive",
       {curve_json(R"("SOFR")", R"(["FixedRateDeposit_USD_SOFR_3M"])")},
       {QuoteRecord{"FixedRateDeposit_USD_SOFR_3M", 1e5, std::nullopt, std::nullopt}},
       CvErrorKind::Context,
       "bootstrapping discount curves: solving curve SOFR: Solver error: Vector Newton step failed to improve "
       "residual; FixedRateDeposit_USD_SOFR_3M is quoted at 1e+05, beyond any plausible rate: rates are decimals, "
       "so 1e+05 % is 1000; where the solve stopped, the curve reached prices FixedRateDeposit_USD_SOFR_3M at "
       "0.0404, the furthest of any quote from repricing"},
      {"unknown key",
       {R"({"market_index": "SOFR", "day_counter": "Actual360", "interpolator": "LogLinear", )"
        R"("enable_extrapolation": true, "quote": ["OIS_USD_SOFR_12M"]})"},
       {},
       CvErrorKind::Deserialization,
       "Deserialization error: unknown field `quote`, expected one of `market_index`, `day_counter`, "
       "`interpolator`, `enable_extrapolation`, `quotes` at line 1 column 120"},
      {"cap quote in a yield curve",
       {curve_json(R"("SOFR")", R"(["OIS_USD_SOFR_12M", "CapFloor_USD_TermSOFR3m_5Y_ATM_Normal"])")},
       {QuoteRecord{"CapFloor_USD_TermSOFR3m_5Y_ATM_Normal", 0.01, std::nullopt, std::nullopt}},
       CvErrorKind::Context,
       "bootstrapping discount curves: pricing calibration instrument 'CapFloor_USD_TermSOFR3m_5Y_ATM_Normal': "
       "Invalid value error: Calibration Instrumet of type CalibrationInstrumentType::CapFloor is not supported "
       "for curve bootstrapping."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuoteStoreRecords records = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
    records.quotes.insert(records.quotes.end(), c.extra_quotes.begin(), c.extra_quotes.end());
    PricingContext context;
    expect_cv_error(
        [&] {
          context = PricingContext()
                        .with_quote_store(QuoteStore::from_records(records))
                        .with_curve_configurations(read_json_text<std::vector<CurveConfiguration>>(json_list(c.curves)));
          context.initialize();
        },
        c.kind, c.text);
    EXPECT_TRUE(context.constructed_elements().discount_curves.empty());
  }
}

// What one initialisation leaves in a context, to compare contexts by: every discount curve
// the fresh context has, with its nodes and sensitivities to the last bit, or the failure.
std::string built_curves(PricingContext& context, const std::vector<CurveConfiguration>& configured) {
  try {
    context.initialize();
  } catch (const CvError& e) {
    return e.what();
  }
  std::ostringstream out;
  out.precision(17);
  for (const CurveConfiguration& configuration : configured) {
    const ADCurveElement& curve = context.constructed_elements().discount_curve(configuration.market_index)->curve();
    out << configuration.market_index.to_string() << ":";
    const auto nodes = curve.nodes();
    for (const auto& [date, factor] : *nodes) out << " " << date.to_string() << "=" << factor.value();
    for (const auto& row : *curve.ift_sensitivities()) {
      for (double sensitivity : row) out << " " << sensitivity;
    }
    out << "\n";
  }
  return out.str();
}

// A context keeps the instruments its curves were resolved into from one initialisation to
// the next; each input they are resolved from, changed in between, is read again, and the
// curves come out as a context made with the changed input builds them.
TEST(PricingContextDiscountCurves, ACurveInputChangedBetweenInitialisationsIsReadAgain) {
  // The EUR collateral curve ends on a cross-currency swap, whose EUR notional is built
  // from the EUR/USD spot.
  const std::string swap = "FixFloatCrossCurrencySwap_EUR_SOFR_USD_2Y";
  std::vector<CurveConfiguration> curves = example_curves();
  for (CurveConfiguration& curve : curves) {
    if (!curve.market_index.collateral_currencies()) continue;
    curve.quotes.resize(7);  // the forward points to 18M
    curve.quotes.push_back(swap);
  }
  QuoteStoreRecords records = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  records.quotes.push_back(QuoteRecord{swap, 0.021, 0.0209, 0.0211});
  QuoteStoreRecords moved_records = records;
  for (QuoteRecord& quote : moved_records.quotes) {
    if (quote.identifier == "OIS_USD_SOFR_5Y") *quote.mid += 0.001;
  }
  std::vector<CurveConfiguration> shorter = curves;
  shorter.front().quotes.resize(10);
  std::vector<FxRateRecord> fx_records = read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"));
  const FxStore fx = FxStore::from_records(fx_records);
  fx_records.front().rate = 1.1;  // EUR/USD

  const auto base = [&] {
    return PricingContext()
        .with_quote_store(QuoteStore::from_records(records))
        .with_fx_store(fx)
        .with_curve_configurations(curves);
  };
  const struct {
    std::string_view name;
    std::function<void(PricingContext&)> change;
    std::vector<CurveConfiguration> configured;
  } cases[] = {
      {"nothing", [](PricingContext&) {}, curves},
      {"a moved quote",
       [&](PricingContext& c) { c = std::move(c).with_quote_store(QuoteStore::from_records(moved_records)); }, curves},
      {"the quote level", [](PricingContext& c) { c.quote_level = Level::Bid; }, curves},
      {"a scenario",
       [](PricingContext& c) {
         c = std::move(c).with_scenarios({Scenario("OIS_USD_SOFR_5Y", 0.001, ScenarioType::Absolute)});
       },
       curves},
      {"the FX spot",
       [&](PricingContext& c) { c = std::move(c).with_fx_store(FxStore::from_records(fx_records)); }, curves},
      {"fewer SOFR quotes", [&](PricingContext& c) { c = std::move(c).with_curve_configurations(shorter); }, shorter},
      {"the collateral convention",
       [](PricingContext& c) { c = std::move(c).with_csa_policy({MarketIndexKind::ESTR, Currency::EUR}); }, curves},
  };
  PricingContext unchanged = base();
  const std::string before = built_curves(unchanged, curves);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PricingContext again = base();
    ASSERT_EQ(built_curves(again, curves), before);
    c.change(again);
    PricingContext fresh = base();
    c.change(fresh);
    const std::string expected = built_curves(fresh, c.configured);
    EXPECT_EQ(built_curves(again, c.configured), expected);
    if (c.name != "nothing") {
      EXPECT_NE(expected, before);
    }
  }
}

TEST(PricingContextDiscountCurves, CurvesAreBuiltFromTheShockedQuotes) {
  std::vector<CurveConfiguration> sofr = example_curves();
  sofr.erase(sofr.begin() + 1, sofr.end());
  const Date five_years(2030, 1, 15);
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
  EXPECT_LT(move, -4e-4);
  EXPECT_GT(move, -6e-4);
}

}  // namespace
}  // namespace corvane
