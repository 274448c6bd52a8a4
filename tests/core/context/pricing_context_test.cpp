/*
 * Exercises PricingContext without building discount curves: defaults, pricer configurations,
 * quote scenarios, failed runs and market data requests. The tests configure a context through its
 * with_ methods, call initialize, then read the result back through accessors or handle_request.
 * Scenarios act on a separate shocked quote store, which effective_quote_store exposes while
 * quote_store keeps the original values. Several tests initialise the same context more than once,
 * since what a later or failed run keeps or drops is part of the behaviour being fixed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Both quotes carry a mid and no other level, and the store's date, 2025-01-15, is the one the
// tests expect the context to take over.
QuoteStore sofr_quotes() {
  return QuoteStore::from_records(read_json_text<QuoteStoreRecords>(
      R"({"reference_date": "2025-01-15", "quotes": [{"identifier": "OIS_USD_SOFR_1Y", "mid": 0.0425},
                                                      {"identifier": "OIS_USD_SOFR_2Y", "mid": 0.0410}]})"));
}

// Dereferences the quote and its mid unchecked, so the identifier must exist in the store and have
// a mid.
double mid(const QuoteStore& store, std::string_view identifier) { return *store.quote(identifier)->levels.mid; }

// Of these three pairs, this is the one initialisation accepts; the other two combine an
// instrument type with an incompatible pricer and serve as invalid input.
const PricerConfiguration kSwap{InstrumentType::Swap, PricerKind::DiscountedCashflow, {}};
const PricerConfiguration kSwapOnBond{InstrumentType::Swap, PricerKind::Bond, {}};
const PricerConfiguration kBondOnCashflows{InstrumentType::FixedRateBond, PricerKind::DiscountedCashflow, {}};

TEST(PricingContext, AFreshContextIsAnEmptySofrMarketAtTheEpoch) {
  PricingContext context;
  EXPECT_EQ(context.evaluation_date(), Date(1970, 1, 1));
  EXPECT_EQ(context.csa_policy(), SingleCurveCSADiscountPolicy(MarketIndexKind::SOFR, Currency::USD));
  EXPECT_EQ(context.quote_level, Level::Mid);
  // With nothing configured, initialisation is a successful no-op rather than an error.
  EXPECT_NO_THROW(context.initialize());
  EXPECT_TRUE(context.constructed_elements().discount_curves.empty());
  context = std::move(context).with_csa_policy({MarketIndexKind::ESTR, Currency::EUR}).with_quote_store(sofr_quotes());
  EXPECT_EQ(context.csa_policy(), SingleCurveCSADiscountPolicy(MarketIndexKind::ESTR, Currency::EUR));
  // The date follows the quote store as soon as it is set; initialize has not been called since.
  EXPECT_EQ(context.evaluation_date(), Date(2025, 1, 15));
}

TEST(PricingContext, PricerConfigurationsAreSearchedInListOrderAndValidatedOnInitialisation) {
  // The field first_swap is the list position that a lookup for Swap must return. In the second
  // case both entries are for Swap, yet the incompatible Bond pricer is reported and not the
  // duplicate, so an entry's compatibility is tested before its uniqueness. The duplicate error
  // arrives unwrapped as InvalidValue, while an incompatibility is wrapped as Context with the
  // instrument type named.
  const struct {
    const char* name;
    std::vector<PricerConfiguration> configurations;
    std::size_t first_swap;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"duplicate", {kSwap, kSwap}, 0, CvErrorKind::InvalidValue,
       "Invalid value error: Duplicate pricer configuration for instrument type Swap"},
      {"invalid second of a type", {kSwap, kSwapOnBond}, 0, CvErrorKind::Context,
       "validating pricer configuration for Swap: Invalid value error: Pricer Bond is incompatible with instrument "
       "type Swap"},
      {"first invalid reported", {kBondOnCashflows, kSwapOnBond}, 1, CvErrorKind::Context,
       "validating pricer configuration for FixedRateBond: Invalid value error: Pricer DiscountedCashflow is "
       "incompatible with instrument type FixedRateBond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PricingContext context = PricingContext().with_pricer_configurations(c.configurations);
    // Compares addresses, so the lookup must point into the context's own list. It also works
    // before initialize has validated anything: in the last case it returns the invalid entry at
    // position 1.
    EXPECT_EQ(context.pricer_configuration(InstrumentType::Swap), &context.pricer_configurations().at(c.first_swap));
    expect_cv_error([&] { context.initialize(); }, c.kind, c.text);
  }
}

TEST(PricingContext, ScenariosShockACopyInOrderAndLeaveTheQuotesAndTheDateAlone) {
  PricingContext context =
      PricingContext()
          .with_quote_store(sofr_quotes())
          .with_scenarios({{"SOFR", 0.01, ScenarioType::Absolute}, {"OIS_USD_SOFR_1Y", 0.5, ScenarioType::Relative}});
  context.initialize();
  context.initialize();  // from the unshocked quotes again: no compounding
  ASSERT_TRUE(context.scenario_quote_store().has_value());
  // Order matters here: adding 0.01 and then scaling by 1.5 gives 0.07875, whereas scaling first
  // would give 0.07375.
  EXPECT_DOUBLE_EQ(mid(context.effective_quote_store(), "OIS_USD_SOFR_1Y"), (0.0425 + 0.01) * 1.5);
  EXPECT_DOUBLE_EQ(mid(context.effective_quote_store(), "OIS_USD_SOFR_2Y"), 0.0410 + 0.01);
  // Exact equality is right because the original quote must not have been touched by arithmetic at
  // all.
  EXPECT_EQ(mid(context.quote_store(), "OIS_USD_SOFR_1Y"), 0.0425);
  EXPECT_EQ(context.effective_quote_store().reference_date(), Date(2025, 1, 15));

  // A new scenario list drops the shocked copy; a failing scenario names its stage and
  // leaves none; an empty list initialises to none.
  context = std::move(context).with_scenarios({{"SOFR", 0.02, ScenarioType::Absolute}, {"ESTR", 0.01, ScenarioType::Absolute}});
  EXPECT_FALSE(context.scenario_quote_store().has_value());
  // The SOFR scenario ahead of the failing one does match quotes, so this also shows that a partly
  // shocked store is not kept.
  expect_cv_error([&] { context.initialize(); }, CvErrorKind::Context,
                  "applying market scenario: Not found error: Scenario target 'ESTR' matched no quotes in the store");
  EXPECT_FALSE(context.scenario_quote_store().has_value());
  context = std::move(context).with_scenarios({});
  context.initialize();
  EXPECT_FALSE(context.scenario_quote_store().has_value());
}

TEST(PricingContext, AFailingInitialisationKeepsWhatEarlierRunsMade) {
  PricingContext context =
      PricingContext().with_quote_store(sofr_quotes()).with_scenarios({{"SOFR", 0.01, ScenarioType::Absolute}});
  context.initialize();
  // Replacing the pricer configurations leaves the shocked store in place, unlike replacing the
  // scenario list, which drops it.
  context = std::move(context).with_pricer_configurations({kSwap, kSwap});
  expect_cv_error([&] { context.initialize(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Duplicate pricer configuration for instrument type Swap");
  ASSERT_TRUE(context.scenario_quote_store().has_value());
  // This is the value from the first run, 0.0410 + 0.01; the failed second run neither cleared nor
  // changed it.
  EXPECT_DOUBLE_EQ(mid(*context.scenario_quote_store(), "OIS_USD_SOFR_2Y"), 0.0510);
}

TEST(PricingContext, AnswersRequestsFromItsStoresAtItsQuoteLevel) {
  FixingStore fixings;
  fixings.add_fixing(MarketIndexKind::SOFR, Date(2025, 1, 14), 0.0431);
  PricingContext context =
      PricingContext().with_quote_store(sofr_quotes()).with_fixing_store(fixings).with_pricer_configurations({kSwap});
  // The level is a plain public field, set directly, and the answer below carries it along.
  context.quote_level = Level::Ask;
  context.initialize();
  const MarketData data = context.handle_request(MarketDataRequest()
                                                     .with_fixings_request({{MarketIndexKind::SOFR, Date(2025, 1, 14)}})
                                                     .with_pricer_configuration_request({InstrumentType::Swap}));
  EXPECT_EQ(data.fixings.at(MarketIndexKind::SOFR).at(Date(2025, 1, 14)), 0.0431);
  EXPECT_EQ(data.pricer_configurations.at(InstrumentType::Swap), kSwap);
  EXPECT_EQ(data.quote_level, Level::Ask);
  // No curve was configured, so the request names an element the context does not hold. The error
  // is a bare NotFound, without the stage prefix that initialize adds to its wrapped failures.
  expect_cv_error(
      [&] {
        (void)context.handle_request(MarketDataRequest().with_constructed_elements_request(
            {{ConstructedElementKind::DiscountCurve, MarketIndexKind::SOFR}}));
      },
      CvErrorKind::NotFound, "Not found error: Discount curve not found for index SOFR");
}

// A Black SOFR cube at 1Y and 2Y into 5Y and 10Y, shocked by a scenario on every swaption.
TEST(PricingContext, AnswersACalibrationRequestWithTheShockedQuotesOfTheBasketDatedAsTheUnshockedStore) {
  // The list order matters below, where ids[0] and ids[1] are the two swaptions with a 1Y expiry.
  const std::vector<std::string> ids = {"Swaption_USD_SOFR_1Y_5Y_Absolute_0.04_Black",
                                        "Swaption_USD_SOFR_1Y_10Y_Absolute_0.04_Black",
                                        "Swaption_USD_SOFR_2Y_5Y_Absolute_0.04_Black",
                                        "Swaption_USD_SOFR_2Y_10Y_Absolute_0.04_Black"};
  QuoteStore quotes = sofr_quotes();
  // The levels are given as mid 0.20 and bid 0.19 with the third left empty, so the absolute shock
  // of 0.01 must yield 0.21 and 0.20.
  for (const std::string& id : ids) quotes.add_quote({QuoteDetails::parse(id), {0.20, 0.19, std::nullopt}});
  PricingContext context =
      PricingContext()
          .with_quote_store(quotes)
          .with_volatility_cube_configurations({{MarketIndexKind::SOFR, VolatilityType::Black, SmileType::Strike, ids}})
          .with_scenarios({{"Swaption", 0.01, ScenarioType::Absolute}});
  context.initialize();
  // Restricts the expiry to 1Y and leaves the other two filters open, which selects both 1Y
  // swaptions, into 5Y and into 10Y.
  const ModelCalibrationConfiguration one_year{CalibrationSource::cube(MarketIndexKind::SOFR),
                                               {std::vector<Period>{Period(1, TimeUnit::Years)}, std::nullopt, std::nullopt}};
  const MarketDataRequest with_cube = MarketDataRequest().with_constructed_elements_request(
      {{ConstructedElementKind::VolatilityCube, MarketIndexKind::SOFR}});

  // A cube in the request does not bring quotes by itself; they appear once a calibration request
  // is added.
  EXPECT_FALSE(context.handle_request(with_cube).calibration_quotes.has_value());
  // Copies with_cube before extending it, so the shared request stays free of a calibration and
  // can be reused further down.
  const MarketData data = context.handle_request(MarketDataRequest(with_cube).with_calibration_request(one_year));
  ASSERT_TRUE(data.calibration_quotes.has_value());
  // The two 2Y swaptions are left out. The 10Y tenor precedes the 5Y one, which matches the string
  // order of the identifiers, not the order in ids.
  EXPECT_EQ(data.calibration_quotes->identifiers(), (std::vector<std::string>{ids[1], ids[0]}));
  EXPECT_EQ(data.calibration_quotes->reference_date(), context.quote_store().reference_date());
  for (const std::string& id : {ids[0], ids[1]}) {
    SCOPED_TRACE(id);
    const Quote* quote = data.calibration_quotes->quote(id);
    EXPECT_DOUBLE_EQ(*quote->levels.mid, 0.21);
    EXPECT_DOUBLE_EQ(*quote->levels.bid, 0.20);
    // Compares the whole quote, so the basket must hand over the shocked quote unchanged and not
    // only its mid and bid.
    EXPECT_EQ(*quote, *context.effective_quote_store().quote(id));
  }

  // The basket resolves against the answer's own elements: the context's cube is not enough.
  expect_cv_error(
      [&] { (void)context.handle_request(MarketDataRequest().with_calibration_request(one_year)); },
      CvErrorKind::NotFound, "Not found error: Volatility cube not found for index SOFR");
  const ModelCalibrationConfiguration three_years{CalibrationSource::cube(MarketIndexKind::SOFR),
                                                  {std::vector<Period>{Period(3, TimeUnit::Years)}, std::nullopt, std::nullopt}};
  // The cube is present this time but has expiries of 1Y and 2Y only, so an expiry that matches
  // nothing is an error and not an empty basket.
  expect_cv_error(
      [&] { (void)context.handle_request(MarketDataRequest(with_cube).with_calibration_request(three_years)); },
      CvErrorKind::NotFound,
      "Not found error: Calibration basket requests expiry 3Y, but the source volatility market contains no "
      "instrument at that expiry");
}

}  // namespace
}  // namespace corvane
