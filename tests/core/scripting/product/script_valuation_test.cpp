#include "scripting/product/script_valuation.hpp"

#include <gtest/gtest.h>

#include "ad/tape.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

PricingModelConfiguration lgm_for(const char* index, double sigma) {
  return read_json_text<PricingModelConfiguration>(
      std::string(R"({"market_index": ")") + index + R"(", "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": )" +
      std::to_string(sigma) + "}}}}}");
}

ScriptedProduct product_with(std::vector<std::string> codes, std::vector<PricingModelConfiguration> models) {
  ScriptedProduct p;
  for (std::size_t k = 0; k < codes.size(); ++k) p.events.push_back({Date(2026, 1, 15) + static_cast<std::int64_t>(k), codes[k]});
  p.models = std::move(models);
  return p;
}

}  // namespace

class ScriptValuationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new testing::ExampleMarketInputs(
        {.curves = {MarketIndexKind::SOFR, MarketIndexKind::TermSOFR3m, MarketIndexKind::TermSOFR6m,
                    MarketIndex::collateral(Currency::EUR, Currency::USD)}});
    context_ = new PricingContext(inputs_->context());
  }
  static void TearDownTestSuite() {
    delete context_;
    delete inputs_;
  }
  static testing::ExampleMarketInputs* inputs_;
  static PricingContext* context_;
};

testing::ExampleMarketInputs* ScriptValuationTest::inputs_ = nullptr;
PricingContext* ScriptValuationTest::context_ = nullptr;

TEST_F(ScriptValuationTest, RateModelsJoinByTheIndexDisplayText) {
  const ScriptedProduct p = product_with({"x = 1;"}, {lgm_for("TermSOFR6m", 0.01), lgm_for("SOFR", 0.01),
                                                      lgm_for("TermSOFR3m", 0.01)});
  const auto models = script_rate_models(p, *context_);
  std::vector<std::string> order;
  for (const auto& m : models) order.push_back(m.first.to_string());
  EXPECT_EQ(order, (std::vector<std::string>{"SOFR", "TermSOFR3m", "TermSOFR6m"}));
}

// A market the context cannot set up is a plain error, shown to users as it is.
TEST_F(ScriptValuationTest, SetupFailuresArePlainErrorsWithoutAKindInFront) {
  ScriptedProduct foreign = product_with({"x = 1;"}, {lgm_for("SOFR", 0.01)});
  foreign.currency = Currency::EUR;
  const struct {
    std::string_view name;
    ScriptedProduct product;
    std::string text;
  } cases[] = {
      {"foreign currency", foreign, "scripts outside the context base currency require an explicit discount_index"},
      {"no curve", product_with({"x = 1;"}, {lgm_for("SOFR", 0.01), lgm_for("ESTR", 0.01)}),
       "no bootstrapped curve for script model 'ESTR'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)evaluate_scripted_product(c.product, *context_, 20, 42).means; }, CvErrorKind::Plain,
                    c.text);
  }
}

// A script simulates one factor, its discount index's. A curve of its currency it reads moves
// with it by its law without a model of its own, and so exactly as with the discount index's
// model; with a law of its own, or of another currency, it is refused before any path.
TEST_F(ScriptValuationTest, ACurveTheScriptReadsMovesWithTheDiscountIndexsFactor) {
  const std::string fra =
      "npv = pays 1000000 * 0.25 * (RateIndex(\"TermSOFR3m\", \"2027-01-15\", \"2027-04-15\") - 0.04) on "
      "\"2027-04-15\";";
  const auto means = [&](std::vector<PricingModelConfiguration> models) {
    return evaluate_scripted_product(product_with({fra}, std::move(models)), *context_, 64, 42).means;
  };
  const auto following = means({lgm_for("SOFR", 0.01)});
  EXPECT_EQ(means({lgm_for("SOFR", 0.01), lgm_for("TermSOFR3m", 0.01)}), following);
  EXPECT_NE(following.at(0).second, 0.0);

  const struct {
    std::string_view name;
    std::string code;
    std::vector<PricingModelConfiguration> models;
    std::string text;
  } refused[] = {
      {"a law of its own", fra, {lgm_for("SOFR", 0.01), lgm_for("TermSOFR3m", 0.02)},
       "script reads TermSOFR3m, whose model from the script's models has lambda 0.03 and sigma 0.02, but a script "
       "simulates one rate factor, that of its discount index SOFR, and every USD curve it reads moves with it by its "
       "law (lambda 0.03 and sigma 0.01), as a fixed spread to SOFR; leave TermSOFR3m out of the script's models, or "
       "give it SOFR's model"},
      {"another currency", "x = Df(\"2026-01-15\", \"ESTR\");", {lgm_for("SOFR", 0.01)},
       "script reads ESTR, a EUR curve, but a script simulates one rate factor, that of its discount index SOFR, "
       "which moves USD curves only; a script reads curves of its own currency"},
      {"no curve", "x = Df(\"2026-01-15\", \"TermSOFR1m\");", {lgm_for("SOFR", 0.01)},
       "no bootstrapped curve for script index 'TermSOFR1m'; the USD curves the context has are written \"SOFR\", "
       "\"TermSOFR3m\", \"TermSOFR6m\" in a script"},
      // The display text of a curve is not how a script writes it.
      {"a curve by its display text", "x = Df(\"2026-01-15\", \"COLL:EUR/USD\");", {lgm_for("SOFR", 0.01)},
       "no bootstrapped curve for script index 'COLL:EUR/USD'; a script writes the context's curve COLL:EUR/USD as "
       "\"Collateral(EUR/USD)\" (a EUR curve, which a USD script cannot read)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)evaluate_scripted_product(product_with({c.code}, c.models), *context_, 20, 42).means; },
                    CvErrorKind::Plain, c.text);
  }
}

// Only rates are simulated: a spot, an exchange rate or a payment in another currency is
// refused before any path, naming what the script reads and where; a payment in the
// script's own currency reads a rate of 1 and values.
TEST_F(ScriptValuationTest, AReadOfAnythingButRatesIsRefusedNamingTheReadAndItsEvent) {
  const std::string only_rates =
      " has no simulated value: evaluate_script simulates rates only (Df, RateIndex and payments in USD)";
  const struct {
    std::string_view code;
    std::string message;
  } cases[] = {
      {"x = Spot(\"SPX\");", "Spot(\"SPX\") in the script event dated 2026-01-16" + only_rates},
      {"if 1 > 0 { x = Spot(\"EUR\", \"JPY\", \"2026-01-16\"); }",
       "Spot(\"EUR\", \"JPY\", \"2026-01-16\") in the script event dated 2026-01-16" + only_rates},
      {"for i in [Spot(\"EUR\")] { x = i; }", "Spot(\"EUR\", \"USD\") in the script event dated 2026-01-16" + only_rates},
      {"x = 1 + pays 100 in \"EUR\";", "a payment in EUR in the script event dated 2026-01-16" + only_rates},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const ScriptedProduct p = product_with({"x = 0;", std::string(c.code)}, {lgm_for("SOFR", 0.01)});
    expect_cv_error([&] { (void)evaluate_scripted_product(p, *context_, 20, 42).means; }, CvErrorKind::Plain, c.message);
  }
  const ScriptedProduct at_home =
      product_with({"x = pays 100 in \"USD\" + Spot(\"USD\", \"USD\");"}, {lgm_for("SOFR", 0.01)});
  const auto means = evaluate_scripted_product(at_home, *context_, 20, 42).means;
  ASSERT_EQ(means.size(), 1u);
  // 100 discounted along 20 paths over a year at sigma 1 %: a few tenths of a percent of noise.
  const double discount = context_->constructed_elements().discount_curve(MarketIndexKind::SOFR)->curve()
                              .discount_factor(Date(2026, 1, 15)).value();
  EXPECT_NEAR(means[0].second, 100.0 * discount + 1.0, 0.5);
}

TEST_F(ScriptValuationTest, TheTapeIsHandedBackAsLongAsItWasFound) {
  const ScriptedProduct works = product_with({"npv = pays 100 * Df(\"2030-01-15\");"}, {lgm_for("SOFR", 0.01)});
  // It fails once every path has run: its mean is no number.
  const ScriptedProduct fails = product_with({"x = 1;", "npv = pays 100 / 0;"}, {lgm_for("SOFR", 0.01)});
  Tape::start_recording();
  const Dual earlier = Dual(1.0) * Dual(2.0);
  const std::size_t found = Tape::size();
  for (int k = 0; k < 3; ++k) {
    const auto means = evaluate_scripted_product(works, *context_, 20, 42).means;
    ASSERT_EQ(means.size(), 1u);
    EXPECT_EQ(Tape::size(), found);
    EXPECT_THROW((void)evaluate_scripted_product(fails, *context_, 20, 42), CvError);
    EXPECT_EQ(Tape::size(), found);
  }
  // What was recorded before is still live.
  EXPECT_NO_THROW(earlier.backward_to_mark());
  Tape::stop_recording();
}

}  // namespace corvane
