/*
 * Takes FX volatility surfaces and SOFR swaption cubes from quote ids to built objects, through
 * PricingContext::initialize and, in the last test, through the builders directly. The fixture
 * fills a quote store; a test adds its own quotes, puts the store and its configurations in a
 * context, and initialises it. Good configurations are read back from constructed_elements; bad
 * ones must fail with an exact text, in which the stage comes before the cause. The tests also pin
 * what the quotes decide about a smile: whether its key is a strike or an offset from the forward,
 * and which volatility type it may have.
 */
#include "volatility/volatility_surface_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store.hpp"
#include "support/expect_cv_error.hpp"
#include "volatility/interpolated_volatility_cube.hpp"
#include "volatility/volatility_cube_builder.hpp"

namespace corvane {
namespace {
namespace volatility_surface_builder_test {

const Date kToday(2025, 1, 15);
const MarketIndex kEurUsd = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));

// Only the mid level is filled. Passing nullopt stores a quote that can be found but has no mid to
// read, which is a different failure from an id that was never added. The id is parsed, so it must
// be a well-formed instrument name.
void add(QuoteStore& store, const std::string& id, std::optional<double> mid) {
  store.add_quote(Quote{QuoteDetails::parse(id), QuoteLevels{mid, std::nullopt, std::nullopt}});
}

// An FX surface listed 6M, 1Y, 2Y and a SOFR swaption cube, both under the context's
// initialise: the builders as the context runs them.
class VolatilityBuildersTest : public ::testing::Test {
 protected:
  // GoogleTest constructs the fixture anew for each test, so quotes one test adds do not reach the
  // next.
  VolatilityBuildersTest() : quotes_(kToday) {
    for (const auto& [id, vol] : kFxQuotes) add(quotes_, id, vol);
    for (const auto& [id, vol] : kSwaptionQuotes) add(quotes_, id, vol);
  }

  static VolatilitySurfaceConfiguration fx_surface(std::vector<std::string> ids) {
    return {kEurUsd, VolatilityType::Black, SmileType::Strike, std::move(ids), ExtrapolationPolicy::Reject};
  }
  // The configured smile type is Strike even though the fixture's cube quotes are at the money.
  // What the key means is settled by the quotes: a cube of ATM quotes reports
  // SmileKeying::ForwardOffset, an FX surface of Absolute quotes SmileKeying::Strike.
  static VolatilityCubeConfiguration sofr_cube(std::vector<std::string> ids) {
    return {MarketIndexKind::SOFR, VolatilityType::Normal, SmileType::Strike, std::move(ids),
            ExtrapolationPolicy::Reject};
  }
  static std::vector<std::string> ids_of(const std::vector<std::pair<std::string, double>>& quotes) {
    std::vector<std::string> out;
    for (const auto& [id, vol] : quotes) out.push_back(id);
    return out;
  }
  // The context is returned before initialize is called, so a test can put that one call inside
  // expect_cv_error and look at the context afterwards. Quotes a test needs are added to quotes_
  // before this call.
  PricingContext context(std::vector<VolatilitySurfaceConfiguration> surfaces,
                         std::vector<VolatilityCubeConfiguration> cubes = {}) const {
    return PricingContext()
        .with_quote_store(quotes_)
        .with_volatility_surface_configurations(std::move(surfaces))
        .with_volatility_cube_configurations(std::move(cubes));
  }

  // Surfaces and cubes whose build the context refuses, with the whole text of its failure.
  struct Refused {
    const char* name;
    std::vector<VolatilitySurfaceConfiguration> surfaces;
    std::vector<VolatilityCubeConfiguration> cubes;
    // Holds the stage prefix too, because one table may mix surface and cube failures. The tests
    // with their own local tables join a common prefix to each row instead.
    std::string text;
  };
  void expect_refused(std::span<const Refused> cases) const {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Each case gets its own context, configured outside the lambda, so an error raised while
      // configuring would not be taken for the expected one. The error has kind Context although
      // its text quotes an inner error such as Invalid value.
      PricingContext pricing = context(c.surfaces, c.cubes);
      expect_cv_error([&] { pricing.initialize(); }, CvErrorKind::Context, c.text);
    }
  }

  // Listed by time to expiry. Pillar labels come back in another order, 1Y, 2Y, 6M, so a test must
  // not match labels to this list by position.
  inline static const std::vector<std::pair<std::string, double>> kFxQuotes = {
      {"FxCall_EURUSD_6M_Absolute_1.1", 0.080}, {"FxCall_EURUSD_6M_Absolute_1.2", 0.085},
      {"FxCall_EURUSD_1Y_Absolute_1.1", 0.090}, {"FxCall_EURUSD_1Y_Absolute_1.2", 0.095},
      {"FxCall_EURUSD_2Y_Absolute_1.1", 0.100}, {"FxCall_EURUSD_2Y_Absolute_1.2", 0.105}};
  inline static const std::vector<std::pair<std::string, double>> kSwaptionQuotes = {
      {"Swaption_USD_SOFR_1Y_5Y_ATM_Normal", 0.0100}, {"Swaption_USD_SOFR_1Y_10Y_ATM_Normal", 0.0095},
      {"Swaption_USD_SOFR_2Y_5Y_ATM_Normal", 0.0105}, {"Swaption_USD_SOFR_2Y_10Y_ATM_Normal", 0.0098}};

  QuoteStore quotes_;
};

TEST_F(VolatilityBuildersTest, TheContextBuildsSurfacesAndCubesLabelledInNodeOrder) {
  PricingContext c = context({fx_surface(ids_of(kFxQuotes))}, {sofr_cube(ids_of(kSwaptionQuotes))});
  c.initialize();
  const VolatilitySurface& surface = c.constructed_elements().volatility_surface(kEurUsd)->surface();
  const std::vector<std::string> labels = {"FxCall_EURUSD_1Y_Absolute_1.1", "FxCall_EURUSD_1Y_Absolute_1.2",
                                           "FxCall_EURUSD_2Y_Absolute_1.1", "FxCall_EURUSD_2Y_Absolute_1.2",
                                           "FxCall_EURUSD_6M_Absolute_1.1", "FxCall_EURUSD_6M_Absolute_1.2"};
  EXPECT_EQ(surface.pillar_labels(), labels);
  EXPECT_EQ(surface.calibration_instrument_ids(), labels);
  EXPECT_EQ(surface.reference_date(), kToday);
  EXPECT_EQ(surface.volatility_type(), VolatilityType::Black);
  EXPECT_EQ(surface.smile_keying(), SmileKeying::Strike);
  // 6M and 1.2 are the coordinates of a node, so the read must return the quoted 0.085 exactly,
  // with no interpolation error.
  EXPECT_EQ(surface.volatility_from_period(Period(6, TimeUnit::Months), 1.2).value(), 0.085);
  // Built before recording starts, every node is a constant until put on the tape.
  const auto nodes = surface.pillars();
  for (const auto& [label, vol] : *nodes) EXPECT_FALSE(vol.has_node()) << label;

  const VolatilityCube& cube = c.constructed_elements().volatility_cube(MarketIndexKind::SOFR)->cube();
  EXPECT_EQ(cube.pillar_labels(),
            (std::vector<std::string>{"Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_1Y_10Y_ATM_Normal",
                                      "Swaption_USD_SOFR_2Y_5Y_ATM_Normal", "Swaption_USD_SOFR_2Y_10Y_ATM_Normal"}));
  // The last argument is the smile key, here an offset from the forward: 0.0 finds the ATM quote
  // for 2Y into 10Y.
  EXPECT_EQ(cube.volatility_from_period(Period(2, TimeUnit::Years), Period(10, TimeUnit::Years), 0.0).value(), 0.0098);
  EXPECT_EQ(cube.volatility_type(), VolatilityType::Normal);
  EXPECT_EQ(cube.smile_keying(), SmileKeying::ForwardOffset);
}

TEST_F(VolatilityBuildersTest, BadSurfaceQuotesFailUnderTheStageTextNamingTheQuote) {
  // Each addition has one flaw or clashes with the surface: 9M has no mid, 3M is negative, 4M is
  // NaN, 0M has no time to expiry, 12M falls on 1Y, GBPUSD is another index and the forward points
  // name none. FxCall_EURUSD_5Y_Absolute_1.1 is not added, which the missing quote row relies on.
  add(quotes_, "FxCall_EURUSD_9M_Absolute_1.1", std::nullopt);
  add(quotes_, "FxCall_EURUSD_3M_Absolute_1.1", -0.01);
  add(quotes_, "FxCall_EURUSD_4M_Absolute_1.1", std::numeric_limits<double>::quiet_NaN());
  add(quotes_, "FxCall_EURUSD_12M_Absolute_1.1", 0.09);
  add(quotes_, "FxCall_EURUSD_0M_Absolute_1.1", 0.09);
  add(quotes_, "FxCall_GBPUSD_1Y_Absolute_1.3", 0.09);
  add(quotes_, "FxForward_EURUSD_1Y_AnchorForwardPoints", 0.01);
  // The inner error's kind is left to each row, since the rows end in different kinds: a quote
  // absent from the store is Not found, a bad number is Invalid value.
  const std::string building = "initializing volatility surfaces: building volatility surface FX:EURUSD: ";
  const std::string node_rule = ": require positive periods, a finite key, and finite non-negative volatility";
  // Rows with two ids put a good quote first, so the message must name the second. 12M and 1Y are
  // different ids at the same expiry, so with an equal strike they are one node and the later one
  // is the duplicate; the same id listed twice ends the same way.
  const struct {
    const char* name;
    std::vector<std::string> ids;
    std::string text;
  } cases[] = {
      {"no quotes", {}, "Invalid value error: Volatility surface for FX:EURUSD requires at least one quote"},
      {"missing quote", {"FxCall_EURUSD_1Y_Absolute_1.1", "FxCall_EURUSD_5Y_Absolute_1.1"},
       "Not found error: Quote not found: FxCall_EURUSD_5Y_Absolute_1.1"},
      {"no mid level", {"FxCall_EURUSD_9M_Absolute_1.1"},
       "reading Mid volatility quote 'FxCall_EURUSD_9M_Absolute_1.1': Not found error: No mid quote available"},
      {"another index", {"FxCall_GBPUSD_1Y_Absolute_1.3"},
       "Invalid value error: Quote FxCall_GBPUSD_1Y_Absolute_1.3 is a quote on FX:GBPUSD, not on FX:EURUSD, the index "
       "of this volatility surface: list it in the surface configuration of FX:GBPUSD, or leave it out of this one"},
      {"no index", {"FxForward_EURUSD_1Y_AnchorForwardPoints"},
       "Invalid value error: Quote FxForward_EURUSD_1Y_AnchorForwardPoints names no market index, so it is no "
       "volatility of FX:EURUSD, the index of this volatility surface: leave it out of this surface's quotes"},
      {"negative volatility", {"FxCall_EURUSD_3M_Absolute_1.1"},
       "Invalid value error: Invalid volatility surface node FxCall_EURUSD_3M_Absolute_1.1" + node_rule},
      {"NaN volatility", {"FxCall_EURUSD_4M_Absolute_1.1"},
       "Invalid value error: Invalid volatility surface node FxCall_EURUSD_4M_Absolute_1.1" + node_rule},
      {"zero expiry", {"FxCall_EURUSD_0M_Absolute_1.1"},
       "Invalid value error: Invalid volatility surface node FxCall_EURUSD_0M_Absolute_1.1" + node_rule},
      {"12M and 1Y", {"FxCall_EURUSD_1Y_Absolute_1.1", "FxCall_EURUSD_12M_Absolute_1.1"},
       "Invalid value error: Duplicate volatility surface coordinates for quote FxCall_EURUSD_12M_Absolute_1.1"},
      {"listed twice", {"FxCall_EURUSD_1Y_Absolute_1.1", "FxCall_EURUSD_1Y_Absolute_1.1"},
       "Invalid value error: Duplicate volatility surface coordinates for quote FxCall_EURUSD_1Y_Absolute_1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PricingContext pricing = context({fx_surface(c.ids)});
    expect_cv_error([&] { pricing.initialize(); }, CvErrorKind::Context, building + c.text);
    // After a failed initialize no surface is left in the context, so a caller that catches the
    // error finds none to read.
    EXPECT_TRUE(pricing.constructed_elements().volatility_surfaces.empty());
  }
}

// One surface (cube) is built per index: two different configurations of one are refused
// before either is built, naming the index and what differs, whichever comes first.
TEST_F(VolatilityBuildersTest, TwoDifferentConfigurationsOfOneIndexAreRefusedNamingWhatDiffers) {
  const VolatilitySurfaceConfiguration surface = fx_surface(ids_of(kFxQuotes));
  VolatilitySurfaceConfiguration flat = surface;
  flat.extrapolation_policy = ExtrapolationPolicy::Flat;
  const VolatilityCubeConfiguration cube = sofr_cube(ids_of(kSwaptionQuotes));
  VolatilityCubeConfiguration black_five_years = sofr_cube({"Swaption_USD_SOFR_1Y_5Y_ATM_Normal"});
  black_five_years.volatility_type = VolatilityType::Black;
  const std::string surfaces = "initializing volatility surfaces: Invalid value error: duplicate "
                               "VolatilitySurfaceConfiguration for 'FX:EURUSD', differing in ";
  const std::string cubes = "initializing volatility cubes: Invalid value error: duplicate "
                            "VolatilityCubeConfiguration for 'SOFR', differing in ";
  // The first row's second configuration quotes a subset of the first one's ids, yet the two are
  // not merged. In the second row everything but the extrapolation policy is equal, so that field
  // alone is named. The last row differs in two fields, and the text joins both names.
  const Refused cases[] = {
      {"a surface, then one quoting fewer", {surface, fx_surface({"FxCall_EURUSD_1Y_Absolute_1.1"})}, {},
       surfaces + "`quotes`; give each surface one configuration"},
      {"a flat surface, then the shipped one", {flat, surface}, {},
       surfaces + "`extrapolation_policy`; give each surface one configuration"},
      // Refused before it is built, so the fault of its quotes (Normal quotes on a Black
      // cube) does not hide the duplicate.
      {"a cube, then a Black one of one quote", {}, {cube, black_five_years},
       cubes + "`volatility_type` and `quotes`; give each cube one configuration"},
  };
  expect_refused(cases);
}

// A surface (cube) listed again unchanged asks for the same one: it is built once, and
// reads as the one of the list naming it once.
TEST_F(VolatilityBuildersTest, AnExactRepeatOfAConfigurationIsTakenOnce) {
  const VolatilitySurfaceConfiguration surface = fx_surface(ids_of(kFxQuotes));
  const VolatilityCubeConfiguration cube = sofr_cube(ids_of(kSwaptionQuotes));
  PricingContext once = context({surface}, {cube});
  PricingContext repeated = context({surface, surface, surface}, {cube, cube});
  once.initialize();
  repeated.initialize();
  const VolatilitySurface& a = once.constructed_elements().volatility_surface(kEurUsd)->surface();
  const VolatilitySurface& b = repeated.constructed_elements().volatility_surface(kEurUsd)->surface();
  EXPECT_EQ(b.pillar_labels(), a.pillar_labels());
  // 9M and 1.15 lie between nodes in both directions (6M and 1Y, 1.1 and 1.2), so the comparison
  // covers interpolation as well as stored nodes. Equality is exact, because both contexts build
  // from the same quotes.
  EXPECT_EQ(b.volatility_from_period(Period(9, TimeUnit::Months), 1.15).value(),
            a.volatility_from_period(Period(9, TimeUnit::Months), 1.15).value());
  const VolatilityCube& c = once.constructed_elements().volatility_cube(MarketIndexKind::SOFR)->cube();
  const VolatilityCube& d = repeated.constructed_elements().volatility_cube(MarketIndexKind::SOFR)->cube();
  EXPECT_EQ(d.pillar_labels(), c.pillar_labels());
  // Again between nodes: 18M is between the 1Y and 2Y expiries, and 7Y between the 5Y and 10Y
  // tenors.
  EXPECT_EQ(d.volatility_from_period(Period(18, TimeUnit::Months), Period(7, TimeUnit::Years), 0.0).value(),
            c.volatility_from_period(Period(18, TimeUnit::Months), Period(7, TimeUnit::Years), 0.0).value());
}

TEST_F(VolatilityBuildersTest, BadCubeQuotesFailUnderTheCubeStage) {
  add(quotes_, "CapletFloorlet_USD_SOFR_3M_1Y_ATM_Straddle_Normal", 0.01);
  add(quotes_, "Swaption_USD_SOFR_1Y_0D_ATM_Normal", 0.01);
  add(quotes_, "Swaption_USD_SOFR_1Y_5Y_Relative_0_Normal", 0.01);
  add(quotes_, "OIS_USD_SOFR_1Y", 0.04);
  // Unlike the surface prefix, this one includes the inner error's kind, as all rows fail as
  // Invalid value. A row with another kind would need the kind moved into the row texts.
  const std::string building = "initializing volatility cubes: building volatility cube SOFR: Invalid value error: ";
  // A cube node needs an option expiry, a tenor and a smile key. The OIS quote lacks the first and
  // the caplet lacks the second, so neither can be placed.
  const struct {
    const char* name;
    std::vector<std::string> ids;
    std::string text;
  } cases[] = {
      {"no quotes", {}, "Volatility cube for SOFR requires at least one quote"},
      {"no expiry", {"OIS_USD_SOFR_1Y"}, "Quote OIS_USD_SOFR_1Y missing option_expiry"},
      {"no tenor", {"CapletFloorlet_USD_SOFR_3M_1Y_ATM_Straddle_Normal"},
       "Quote CapletFloorlet_USD_SOFR_3M_1Y_ATM_Straddle_Normal missing tenor"},
      {"zero tenor", {"Swaption_USD_SOFR_1Y_0D_ATM_Normal"},
       "Invalid volatility cube node Swaption_USD_SOFR_1Y_0D_ATM_Normal: require positive periods, a finite key, and "
       "finite non-negative volatility"},
      // ATM and Relative 0 are both at the forward: one node.
      {"ATM and relative zero", {"Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_1Y_5Y_Relative_0_Normal"},
       "Duplicate volatility cube coordinates for quote Swaption_USD_SOFR_1Y_5Y_Relative_0_Normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PricingContext pricing = context({}, {sofr_cube(c.ids)});
    expect_cv_error([&] { pricing.initialize(); }, CvErrorKind::Context, building + c.text);
  }
}

// An Atm or Relative quote sits at its offset from the forward, an Absolute one at its strike:
// on one axis a 4.5 % strike would be read between the at-the-money node and a 3 % strike
// taken for 3 % above the forward. Whichever kind comes first, the first quote of the other
// kind is refused, naming one quote of each; a smile of one meaning builds, whatever its
// kind.
TEST_F(VolatilityBuildersTest, ASmileMixingOffsetsFromTheMoneyWithAbsoluteStrikesIsRefused) {
  add(quotes_, "Swaption_USD_SOFR_1Y_5Y_Relative_-0.01_Normal", 0.0110);
  add(quotes_, "Swaption_USD_SOFR_2Y_10Y_Absolute_0.03_Normal", 0.0108);
  add(quotes_, "Swaption_USD_SOFR_1Y_5Y_Absolute_0.05_Normal", 0.0104);
  add(quotes_, "FxCall_EURUSD_1Y_ATM_", 0.089);
  add(quotes_, "FxCall_EURUSD_2Y_Relative_0.05", 0.102);
  const std::string mixes = "mixes strikes relative to the money with absolute strikes: quote ";
  // In each row the offset quote is named before the strike quote, whatever their order in the
  // list, and each is the first of its kind. In the second row these are Relative_-0.01 and
  // Absolute_0.05, not the ATM quote or Absolute_0.03 listed with them. The rule covers the whole
  // surface or cube: in the first row the clashing quotes have different expiries and tenors.
  const Refused cases[] = {
      {"an absolute wing on an at-the-money cube", {},
       {sofr_cube({"Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_1Y_5Y_Relative_-0.01_Normal",
                   "Swaption_USD_SOFR_2Y_10Y_Absolute_0.03_Normal"})},
       "initializing volatility cubes: building volatility cube SOFR: Invalid value error: Volatility cube for SOFR " +
           mixes + "Swaption_USD_SOFR_1Y_5Y_ATM_Normal is keyed by its offset from the forward, quote "
           "Swaption_USD_SOFR_2Y_10Y_Absolute_0.03_Normal by its strike"},
      {"an offset after absolute strikes", {},
       {sofr_cube({"Swaption_USD_SOFR_1Y_5Y_Absolute_0.05_Normal", "Swaption_USD_SOFR_2Y_10Y_Absolute_0.03_Normal",
                   "Swaption_USD_SOFR_1Y_5Y_Relative_-0.01_Normal", "Swaption_USD_SOFR_1Y_5Y_ATM_Normal"})},
       "initializing volatility cubes: building volatility cube SOFR: Invalid value error: Volatility cube for SOFR " +
           mixes + "Swaption_USD_SOFR_1Y_5Y_Relative_-0.01_Normal is keyed by its offset from the forward, quote "
           "Swaption_USD_SOFR_1Y_5Y_Absolute_0.05_Normal by its strike"},
      {"an at-the-money quote on an absolute surface", {fx_surface({"FxCall_EURUSD_1Y_Absolute_1.1",
                                                                    "FxCall_EURUSD_1Y_ATM_"})}, {},
       "initializing volatility surfaces: building volatility surface FX:EURUSD: Invalid value error: Volatility "
       "surface for FX:EURUSD " + mixes + "FxCall_EURUSD_1Y_ATM_ is keyed by its offset from the forward, quote "
       "FxCall_EURUSD_1Y_Absolute_1.1 by its strike"},
  };
  expect_refused(cases);
  // ATM counts as offset zero, so it goes with Relative quotes. These lists build and report
  // ForwardOffset although the configuration says Strike.
  PricingContext offsets = context({fx_surface({"FxCall_EURUSD_1Y_ATM_", "FxCall_EURUSD_2Y_Relative_0.05"})},
                                   {sofr_cube({"Swaption_USD_SOFR_1Y_5Y_ATM_Normal",
                                               "Swaption_USD_SOFR_1Y_5Y_Relative_-0.01_Normal"})});
  offsets.initialize();
  EXPECT_EQ(offsets.constructed_elements().volatility_surface(kEurUsd)->surface().smile_keying(),
            SmileKeying::ForwardOffset);
  // The cube is read by offset: -0.005 lies between the Relative_-0.01 node at 0.0110 and the ATM
  // node at 0.0100, giving 0.0105.
  const VolatilityCube& cube = offsets.constructed_elements().volatility_cube(MarketIndexKind::SOFR)->cube();
  // Half-way between the forward and 1 % below it.
  EXPECT_DOUBLE_EQ(cube.volatility_from_period(Period(1, TimeUnit::Years), Period(5, TimeUnit::Years), -0.005).value(),
                   0.5 * (0.0100 + 0.0110));
}

// Nothing turns a quote's strike into a delta or a log-moneyness: a surface or cube whose
// configuration says its axis holds one is refused rather than built on strikes, naming the
// type and what its quotes are keyed by. The record itself still reads and writes.
TEST_F(VolatilityBuildersTest, ASmileTypeNoQuoteCanBeKeyedByIsRefusedNamingWhatTheQuotesAre) {
  VolatilitySurfaceConfiguration delta = fx_surface(ids_of(kFxQuotes));
  delta.smile_type = SmileType::Delta;
  VolatilityCubeConfiguration log_moneyness = sofr_cube(ids_of(kSwaptionQuotes));
  log_moneyness.smile_type = SmileType::LogMoneyness;
  // The two fragments go around the part that varies. The text names the first listed quote as its
  // evidence, 6M at 1.1 for the surface and 1Y into 5Y for the cube, so reordering the fixture's
  // lists changes the expected text.
  const std::string honour = ", which corvane cannot honour: its quotes are keyed by ";
  const std::string read = " first), and a smile is read where its quotes' strikes put it; configure smile_type Strike";
  const Refused cases[] = {
      {"delta on strikes", {delta}, {},
       "initializing volatility surfaces: building volatility surface FX:EURUSD: Invalid value error: Volatility "
       "surface for FX:EURUSD is configured with smile_type Delta" + honour + "strike (quote "
       "FxCall_EURUSD_6M_Absolute_1.1" + read},
      {"log-moneyness on offsets", {}, {log_moneyness},
       "initializing volatility cubes: building volatility cube SOFR: Invalid value error: Volatility cube for SOFR "
       "is configured with smile_type LogMoneyness" + honour + "offset from the forward (quote "
       "Swaption_USD_SOFR_1Y_5Y_ATM_Normal" + read},
  };
  expect_refused(cases);
}

// A quote names its volatility type; one read as the other type would misprice every option
// on the surface, so the build refuses it. A quote that names none (an FX call) takes the
// configured type.
TEST_F(VolatilityBuildersTest, AQuoteOfTheOtherVolatilityTypeIsRefusedWhenBuilding) {
  add(quotes_, "CapletFloorlet_USD_SOFR_3M_1Y_ATM_Straddle_Normal", 0.009);
  add(quotes_, "Swaption_USD_SOFR_1Y_2Y_ATM_Black", 0.25);
  // The type left at its default, Black.
  const VolatilitySurfaceConfiguration normal_caplets{.market_index = MarketIndexKind::SOFR,
                                                      .quotes = {"CapletFloorlet_USD_SOFR_3M_1Y_ATM_Straddle_Normal"}};
  VolatilityCubeConfiguration normal_swaptions_as_black = sofr_cube(ids_of(kSwaptionQuotes));
  normal_swaptions_as_black.volatility_type = VolatilityType::Black;
  // The check does not stop at the first quote: in the last row the Normal quote fits and the
  // Black one after it is refused.
  const Refused cases[] = {
      {"normal caplets on a default surface", {normal_caplets}, {},
       "initializing volatility surfaces: building volatility surface SOFR: Invalid value error: Volatility surface "
       "for SOFR is configured as Black, but quote CapletFloorlet_USD_SOFR_3M_1Y_ATM_Straddle_Normal is a Normal "
       "volatility"},
      {"normal swaptions on a black cube", {}, {normal_swaptions_as_black},
       "initializing volatility cubes: building volatility cube SOFR: Invalid value error: Volatility cube for SOFR "
       "is configured as Black, but quote Swaption_USD_SOFR_1Y_5Y_ATM_Normal is a Normal volatility"},
      {"a black swaption among normal ones", {}, {sofr_cube({"Swaption_USD_SOFR_1Y_5Y_ATM_Normal",
                                                             "Swaption_USD_SOFR_1Y_2Y_ATM_Black"})},
       "initializing volatility cubes: building volatility cube SOFR: Invalid value error: Volatility cube for SOFR "
       "is configured as Normal, but quote Swaption_USD_SOFR_1Y_2Y_ATM_Black is a Black volatility"},
  };
  expect_refused(cases);
  // The FX ids name no volatility type, so the same quotes that build as Black in other tests
  // build here as Normal, and the surface reports the configured type.
  VolatilitySurfaceConfiguration fx_as_normal = fx_surface(ids_of(kFxQuotes));
  fx_as_normal.volatility_type = VolatilityType::Normal;
  PricingContext untyped = context({fx_as_normal});
  untyped.initialize();
  EXPECT_EQ(untyped.constructed_elements().volatility_surface(kEurUsd)->surface().volatility_type(),
            VolatilityType::Normal);
}

TEST_F(VolatilityBuildersTest, AScenarioOnSwaptionQuotesMovesTheCubesNodes) {
  // Scenarios take effect when initialize builds, so they are set first. Swaption_USD occurs in
  // the four cube quote ids and in no FX id, which is why the cube moves and the surface does not.
  PricingContext c = context({fx_surface(ids_of(kFxQuotes))}, {sofr_cube(ids_of(kSwaptionQuotes))})
                         .with_scenarios({Scenario("Swaption_USD", 0.1, ScenarioType::Relative)});
  c.initialize();
  const auto pillars = *c.constructed_elements().volatility_cube(MarketIndexKind::SOFR)->cube().pillars();
  for (const auto& [label, vol] : pillars) {
    SCOPED_TRACE(label);
    // A relative shift of 0.1 turns 0.0100 into 0.0110. The expected value is computed from the
    // mid rather than written out, since EXPECT_EQ allows no tolerance. The label serves as the
    // quote id for the lookup.
    EXPECT_EQ(vol.value(), *quotes_.quote(label)->levels.mid * (1 + 0.1));
  }
  // The FX surface and the unshocked store are untouched.
  EXPECT_EQ(c.constructed_elements()
                .volatility_surface(kEurUsd)
                ->surface()
                .volatility_from_period(Period(1, TimeUnit::Years), 1.1)
                .value(),
            0.090);
  EXPECT_EQ(c.quote_store(), quotes_);
}

TEST_F(VolatilityBuildersTest, TheBuildersAloneGiveEmptyMapsForNoConfigurations) {
  // An empty list of configurations gives an empty map, whereas a configuration with an empty list
  // of quotes is refused. The builders take the store and the level directly, without a context.
  EXPECT_TRUE(VolatilitySurfaceBuilder::build({}, quotes_, Level::Mid).empty());
  EXPECT_TRUE(VolatilityCubeBuilder::build({}, quotes_, Level::Mid).empty());
  // 7D and 1W are different year fractions, so both are nodes.
  add(quotes_, "FxCall_EURUSD_7D_Absolute_1.1", 0.07);
  add(quotes_, "FxCall_EURUSD_1W_Absolute_1.1", 0.071);
  // Unlike 12M and 1Y, which share one node and are refused as duplicates, these two ids must give
  // two labels.
  const auto surfaces = VolatilitySurfaceBuilder::build(
      {fx_surface({"FxCall_EURUSD_7D_Absolute_1.1", "FxCall_EURUSD_1W_Absolute_1.1"})}, quotes_, Level::Mid);
  EXPECT_EQ(surfaces.at(kEurUsd).surface().pillar_labels()->size(), 2u);
}

}  // namespace volatility_surface_builder_test
}  // namespace
}  // namespace corvane
