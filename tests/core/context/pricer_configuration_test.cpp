/*
 * Checks the configuration that assigns a pricer, and optionally models, to an instrument type:
 * reading it from a Python dict, a JSON value or JSON text, writing it back, validating it and
 * searching lists of it. The readers must agree on values and defaults, while a few of their error
 * texts differ by input form. Reading and writing do not validate, so a configuration with
 * unusable numbers can exist until validate is called. Validation stops at the first fault in a
 * fixed order, and many cases hold two faults to pin that order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "context/pricer_configuration.hpp"
#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

using nlohmann::ordered_json;

// These two texts are also pasted into the expected output of the writer test, so their key order
// and lack of spaces must match what the writer produces.
const char* const kHullWhite = R"({"HullWhite":{"alpha":0.03,"parameter_source":{"Fixed":{"sigma":0.01}}}})";
const char* const kLgm = R"({"Lgm":{"lambda":0.1,"parameter_source":{"Fixed":{"sigma":0.01}}}})";

// Builds the expected models through the JSON reader, so the tests below compare whole
// configurations without spelling out how a model is constructed.
ModelConfiguration model_of(const char* text) { return read_json_text<ModelConfiguration>(text); }

// The same value read as a Python dict, as a parsed JSON value and as JSON text: all three
// readers must agree.
std::vector<PricerConfiguration> read_all_ways(const ordered_json& value) {
  // The first two readers get a value tree and the third gets text. An ordered_json keeps keys in
  // their input order, so dumping it does not rearrange the fields.
  return {read_python_value<PricerConfiguration>(tree_of(value)), read_json_value<PricerConfiguration>(tree_of(value)),
          read_json_text<PricerConfiguration>(value.dump())};
}

TEST(PricerConfiguration, DictJsonValueAndJsonTextReadAlikeWithTheirDefaults) {
  // The input for this value sets steps_per_year to 12 and nothing else, so 2048 and Actual365 are
  // the defaults that must fill the rest.
  const TimeGridConfiguration monthly{12, 2048, DayCounter::Actual365};
  // A variant without data may be a bare string or a one-key map to null, as "DiscountedCashflow"
  // and {"Bond":null} show, and the instrument type follows the same rule. A variant with data
  // takes a map, where {} means defaults throughout. Key order is free and a missing models list
  // reads as empty. The width given as the integer 7 must read as 7.0.
  const struct {
    std::string input;
    PricerConfiguration expected;
  } cases[] = {
      {R"({"instrument_type":"Swap","pricer":"DiscountedCashflow"})", {InstrumentType::Swap, PricerKind::DiscountedCashflow, {}}},
      {R"({"pricer":{"Bond":null},"instrument_type":{"FixedRateBond":null}})",
       {InstrumentType::FixedRateBond, PricerKind::Bond, {}}},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"TreeBased":{}}})",
       {InstrumentType::SteppedCouponBond, PricerImplementation::tree_based({}), {}}},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"TreeBased":{"time_grid":{"steps_per_year":12}}}})",
       {InstrumentType::SteppedCouponBond, PricerImplementation::tree_based(monthly), {}}},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"BackwardFourierEvolution":{"fourier_grid":{"points":256,"standard_deviations":7}}}})",
       {InstrumentType::SteppedCouponBond, PricerImplementation::backward_fourier_evolution({}, {256, 7.0}), {}}},
      {std::string(R"({"instrument_type":"EuropeanSwaption","pricer":"HullWhiteClosedForm","models":[{"market_index":"SOFR","model":)") +
           kHullWhite + "}]}",
       {InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm, {{MarketIndexKind::SOFR, model_of(kHullWhite)}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    for (const PricerConfiguration& read : read_all_ways(ordered_json::parse(c.input))) EXPECT_EQ(read, c.expected);
  }
}

TEST(PricerConfiguration, ReadersNameTheOffendingKeyOrVariant) {
  // Unknown names are answered with the accepted ones, so these texts also pin the spelling and
  // order of fields and variants, and adding a variant to a list changes them. Names are
  // case-sensitive: `swap` is refused. The bare string "TreeBased" is refused as well, because
  // that variant carries data, although {"TreeBased":{}} reads. Faults of type or shape give the
  // path to the value, down to `pricer.TreeBased.time_grid.steps_per_year`.
  const struct {
    const char* input;
    std::string dict_message;
    std::string json_message;  // empty: as in a dict
  } cases[] = {
      {R"({"instrument_type":"Swap","pricer":"DiscountedCashflow","extra":1})",
       "unknown field `extra`, expected one of `instrument_type`, `pricer`, `models`", ""},
      {R"({"instrument_type":"Swap","pricer":"DiscountedCashflow","models":[{"market_index":"SOFR","model":{"Lgm":{"lambda":0.1,"parameter_source":{"Fixed":{"sigma":0.01}}}},"x":0}]})",
       "unknown field `x`, expected `market_index` or `model`", ""},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"TreeBased":{"time_grid":{"steps":1}}}})",
       "unknown field `steps`, expected one of `steps_per_year`, `max_steps`, `day_counter`", ""},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"TreeBased":{"fourier_grid":{}}}})",
       "unknown field `fourier_grid`, expected `time_grid`", ""},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"BackwardFourierEvolution":{"fourier_grid":{"width":1}}}})",
       "unknown field `width`, expected `points` or `standard_deviations`", ""},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"BackwardFourierEvolution":{"grid":{}}}})",
       "unknown field `grid`, expected `time_grid` or `fourier_grid`", ""},
      {R"({})", "missing field `instrument_type`", ""},
      {R"({"instrument_type":"Swap"})", "missing field `pricer`", ""},
      {R"({"instrument_type":"Swap","pricer":"DiscountedCashflow","models":[{"model":{"Lgm":{"lambda":0.1,"parameter_source":{"Fixed":{"sigma":0.01}}}}}]})",
       "missing field `market_index`", ""},
      {R"({"instrument_type":"swap","pricer":"DiscountedCashflow"})",
       "unknown variant `swap`, expected one of `FixedRateBond`, `SteppedCouponBond`, `FloatingRateNote`, "
       "`FixedRateDeposit`, `Swap`, `OIS`, `BasisSwap`, `FloatFloatCrossCurrencySwap`, `FixFloatCrossCurrencySwap`, "
       "`FxForward`, `FxEuropeanOption`, `EquityEuropeanOption`, `CreditDefaultSwap`, `CapFloor`, `CapletFloorlet`, "
       "`EuropeanSwaption`, `RateFutures`",
       ""},
      {R"({"instrument_type":"Swap","pricer":"Tree"})",
       "unknown variant `Tree`, expected one of `DiscountedCashflow`, `Bond`, `TreeBased`, `BackwardFourierEvolution`, "
       "`BlackClosedForm`, `BlackMonteCarlo`, `HullWhiteClosedForm`, `FxForward`, `CreditDefaultSwap`, `RateFutures`",
       ""},
      {R"({"instrument_type":"SteppedCouponBond","pricer":"TreeBased"})",
       "invalid type: unit variant, expected struct variant", ""},
      {R"({"instrument_type":"Swap","pricer":{"Bond":null,"DiscountedCashflow":null}})",
       "field `pricer`: expected tagged enum dict to have exactly 1 key",
       "field `pricer`: invalid value: map, expected map with a single key"},
      {R"({"instrument_type":"Swap","pricer":5})", "field `pricer`: expected either a str or dict for enum",
       "field `pricer`: invalid type: integer `5`, expected string or map"},
      {R"({"instrument_type":"SteppedCouponBond","pricer":{"TreeBased":{"time_grid":{"steps_per_year":null}}}})",
       "field `pricer.TreeBased.time_grid.steps_per_year`: unexpected type: 'NoneType' object cannot be converted to 'int'",
       "field `pricer.TreeBased.time_grid.steps_per_year`: invalid type: null, expected a non-negative integer"},
      {R"({"instrument_type":"Swap","pricer":"DiscountedCashflow","models":[{"market_index":"SOFR","model":{"Vasicek":{}}}]})",
       "unknown variant `Vasicek`, expected one of `HullWhite`, `BrownianMotion`, `Lgm`", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ordered_json value = ordered_json::parse(c.input);
    expect_cv_error([&] { (void)read_python_value<PricerConfiguration>(tree_of(value)); }, CvErrorKind::Deserialization,
                    "Deserialization error: " + c.dict_message);
    // The JSON reader shares the dict's message unless the case gives its own. The three that do
    // are the pricer map with two keys, the number in place of a pricer, and the null step count,
    // where the dict reader speaks in Python terms.
    expect_cv_error([&] { (void)read_json_value<PricerConfiguration>(tree_of(value)); }, CvErrorKind::Deserialization,
                    "Deserialization error: " + (c.json_message.empty() ? c.dict_message : c.json_message));
  }
}

// An array stands for a record with its fields in declared order: instrument type, pricer, models.
// Two elements are enough because models has a default, one is too few because pricer has none,
// and a fourth has no field to go to. The two length errors are worded differently.
TEST(PricerConfiguration, JsonArraysGiveFieldsInOrderAndReportTheirLength) {
  EXPECT_EQ(read_json_text<PricerConfiguration>(R"(["Swap","DiscountedCashflow"])"),
            (PricerConfiguration{InstrumentType::Swap, PricerKind::DiscountedCashflow, {}}));
  // The rule also holds for nested records: an empty array for the time grid leaves its fields at
  // their defaults.
  EXPECT_EQ(read_json_text<PricerConfiguration>(R"(["SteppedCouponBond",{"TreeBased":{"time_grid":[]}}])"),
            (PricerConfiguration{InstrumentType::SteppedCouponBond, PricerImplementation::tree_based({}), {}}));
  expect_cv_error([] { (void)read_json_value<PricerConfiguration>(tree_of(ordered_json::parse(R"(["Swap"])"))); },
                  CvErrorKind::Deserialization,
                  "Deserialization error: invalid length 1, expected struct PricerConfiguration with 3 elements");
  expect_cv_error(
      [] { (void)read_json_value<PricerConfiguration>(tree_of(ordered_json::parse(R"(["Swap","DiscountedCashflow",[],1])"))); },
      CvErrorKind::Deserialization, "Deserialization error: invalid length 4, expected fewer elements in array");
  // Text input adds a position that the value readers cannot know. Column 38, counted from 1, is
  // the closing quote of "X", the point where the bad variant name has been read in full.
  expect_cv_error([] { (void)read_json_text<PricerConfiguration>(R"({"instrument_type":"Swap","pricer":"X"})"); },
                  CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant `X`, expected one of `DiscountedCashflow`, `Bond`, "
                  "`TreeBased`, `BackwardFourierEvolution`, `BlackClosedForm`, `BlackMonteCarlo`, "
                  "`HullWhiteClosedForm`, `FxForward`, `CreditDefaultSwap`, `RateFutures` at line 1 column 38");
}

TEST(PricerConfiguration, WritesEveryFieldInOrderAndReadsBackEqual) {
  // An empty models list is written out, although the reader would accept its absence, so the
  // output has the same three fields for either case.
  EXPECT_EQ(to_json_text({InstrumentType::Swap, PricerKind::DiscountedCashflow, {}}),
            R"({"instrument_type":"Swap","pricer":"DiscountedCashflow","models":[]})");
  // The time grid differs from its defaults of 48, 2048 and Actual365 in each field, so a field
  // lost in writing or reading would show as a changed value. The two models cover both ways of
  // writing an index: SOFR as a plain string and the equity as a one-key map.
  const PricerConfiguration fourier{
      InstrumentType::SteppedCouponBond,
      PricerImplementation::backward_fourier_evolution({24, 500, DayCounter::ActualActual}, {512, 8.5}),
      {{MarketIndexKind::SOFR, model_of(kHullWhite)}, {MarketIndex::equity("ACME"), model_of(kLgm)}}};
  EXPECT_EQ(to_json_text(fourier),
            std::string(R"({"instrument_type":"SteppedCouponBond","pricer":{"BackwardFourierEvolution":{"time_grid":)"
                        R"({"steps_per_year":24,"max_steps":500,"day_counter":"ActualActual"},"fourier_grid":)"
                        R"({"points":512,"standard_deviations":8.5}}},"models":[{"market_index":"SOFR","model":)") +
                kHullWhite + R"(},{"market_index":{"Equity":"ACME"},"model":)" + kLgm + "}]}");
  // The counterpart with a default grid: it must come back equal too, whether through JSON text or
  // through the Python value that write_json gives.
  const PricerConfiguration tree{InstrumentType::SteppedCouponBond, PricerImplementation::tree_based({}), {}};
  for (const PricerConfiguration& c : {fourier, tree}) {
    SCOPED_TRACE(to_json_text(c));
    EXPECT_EQ(read_json_text<PricerConfiguration>(to_json_text(c)), c);
    EXPECT_EQ(read_python_value<PricerConfiguration>(write_json(c)), c);
  }
  // JSON has no infinity, so the width is written as null. The writer does not refuse it, although
  // validate would, so a configuration should be validated before its text is relied on to carry
  // the same number.
  PricerConfiguration infinite = fourier;
  infinite.pricer = PricerImplementation::backward_fourier_evolution({}, {8, std::numeric_limits<double>::infinity()});
  EXPECT_NE(to_json_text(infinite).find(R"("standard_deviations":null)"), std::string::npos);
}

// The order is compatibility of pricer and instrument, then the time grid, then the Fourier
// points, then the width, and last duplicate models. A case with two faults must report the
// earlier one, so moving a check changes the expected texts.
TEST(PricerConfiguration, ValidationChecksPricerGridsAndModelsInThatOrder) {
  const auto bfe = [](TimeGridConfiguration t, FourierGridConfiguration f) {
    return PricerImplementation::backward_fourier_evolution(t, f);
  };
  // The smallest positive double is still above zero, so it passes as a width. The check is on
  // sign and finiteness, with no practical minimum.
  const double subnormal = std::numeric_limits<double>::denorm_min();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The two entries are identical, model included, and still count as a duplicate: an index may
  // have one model, whatever the second entry says.
  const std::vector<PricingModelConfiguration> two_sofr = {{MarketIndexKind::SOFR, model_of(kHullWhite)},
                                                           {MarketIndexKind::SOFR, model_of(kHullWhite)}};
  // The pricer's debug text follows this prefix. For a pricer with grids that includes the numbers
  // in them, so the incompatibility message changes if a grid field is added or a default is
  // altered.
  const std::string incompatible = "Invalid value error: Pricer ";
  // The "zero max steps before bad points" case has three faults, a max_steps of 0, 4 points and a
  // NaN width, and this is the one reported.
  const std::string time_grid = "Invalid value error: Time-grid steps_per_year and max_steps must be positive";
  // Both halves of the rule are tried apart: 4 is a power of two but below 8, and 1000 is above 8
  // but no power of two. The smallest accepted value, 8, appears in the subnormal width case.
  const std::string points = "Invalid value error: Fourier grid points must be a power of two and at least 8";
  // Negative zero compares equal to zero, so it is not positive. Infinity is positive but not
  // finite, and NaN is neither, which a plain test for "width <= 0" would miss.
  const std::string width = "Invalid value error: Fourier grid standard_deviations must be finite and positive";
  // The "swap with a bad tree" case has zero steps per year, yet the mismatch with a swap is
  // reported, since a grid is looked at after the pricer is known to fit. The upper limits have
  // texts of their own: max_steps of 1000001 is one over its limit, and 2^40 points is a power of
  // two, so it is the maximum of 1048576 that refuses it. In the last case a width of 0 hides the
  // duplicate models.
  const struct {
    const char* name;
    PricerConfiguration configuration;
    std::string error;  // empty: valid
  } cases[] = {
      {"swap", {InstrumentType::Swap, PricerKind::DiscountedCashflow, {}}, ""},
      {"swaption black", {InstrumentType::EuropeanSwaption, PricerKind::BlackClosedForm, {}}, ""},
      {"fourier 8 points subnormal width", {InstrumentType::SteppedCouponBond, bfe({}, {8, subnormal}), {}}, ""},
      {"swap with bond", {InstrumentType::Swap, PricerKind::Bond, {}},
       incompatible + "Bond is incompatible with instrument type Swap"},
      {"bond with cash flows", {InstrumentType::FixedRateBond, PricerKind::DiscountedCashflow, {}},
       incompatible + "DiscountedCashflow is incompatible with instrument type FixedRateBond"},
      {"swaption monte carlo", {InstrumentType::EuropeanSwaption, PricerKind::BlackMonteCarlo, {}},
       incompatible + "BlackMonteCarlo is incompatible with instrument type EuropeanSwaption"},
      {"swap with a bad tree", {InstrumentType::Swap, PricerImplementation::tree_based({0, 2048, DayCounter::Actual360}), {}},
       incompatible +
           "TreeBased { time_grid: TimeGridConfiguration { steps_per_year: 0, max_steps: 2048, day_counter: "
           "Actual360 } } is incompatible with instrument type Swap"},
      {"fourier on a swap", {InstrumentType::Swap, bfe({}, {1024, 0.5}), {}},
       incompatible +
           "BackwardFourierEvolution { time_grid: TimeGridConfiguration { steps_per_year: 48, max_steps: 2048, "
           "day_counter: Actual365 }, fourier_grid: FourierGridConfiguration { points: 1024, standard_deviations: 0.5 "
           "} } is incompatible with instrument type Swap"},
      {"zero max steps before bad points", {InstrumentType::SteppedCouponBond, bfe({48, 0, DayCounter::Actual365}, {4, nan}), {}},
       time_grid},
      {"points 4", {InstrumentType::SteppedCouponBond, bfe({}, {4, 10.0}), {}}, points},
      {"points 1000", {InstrumentType::SteppedCouponBond, bfe({}, {1000, 10.0}), {}}, points},
      {"points 0", {InstrumentType::SteppedCouponBond, bfe({}, {0, 10.0}), {}}, points},
      {"width -0", {InstrumentType::SteppedCouponBond, bfe({}, {1024, -0.0}), {}}, width},
      {"width -1", {InstrumentType::SteppedCouponBond, bfe({}, {1024, -1.0}), {}}, width},
      {"width inf", {InstrumentType::SteppedCouponBond, bfe({}, {1024, inf}), {}}, width},
      {"width nan", {InstrumentType::SteppedCouponBond, bfe({}, {1024, nan}), {}}, width},
      {"huge steps per year", {InstrumentType::SteppedCouponBond, PricerImplementation::tree_based({1ull << 62, 2048, DayCounter::Actual365}), {}},
       "Invalid value error: Time-grid steps_per_year must be at most 100000, got 4611686018427387904"},
      {"huge max steps", {InstrumentType::SteppedCouponBond, PricerImplementation::tree_based({48, 1'000'001, DayCounter::Actual365}), {}},
       "Invalid value error: Time-grid max_steps must be at most 1000000, got 1000001"},
      {"huge points", {InstrumentType::SteppedCouponBond, bfe({}, {1ull << 40, 10.0}), {}},
       "Invalid value error: Fourier grid points must be at most 1048576, got 1099511627776"},
      {"two models for SOFR", {InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm, two_sofr},
       "Invalid value error: Duplicate model assignment for index SOFR"},
      {"bad grid before duplicate models", {InstrumentType::SteppedCouponBond, bfe({}, {16, 0.0}), two_sofr}, width},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      EXPECT_NO_THROW(c.configuration.validate());
    } else {
      // A single configuration fails with the plain InvalidValue kind; the check over a list wraps
      // such a failure in a Context error that names the instrument type.
      expect_cv_error([&] { c.configuration.validate(); }, CvErrorKind::InvalidValue, c.error);
    }
  }
}

TEST(PricerConfiguration, SearchesFindTheFirstEntry) {
  // SOFR has two models here, which validate would refuse. The search does not check for that and
  // returns the first match, the Hull-White one, so the result depends on list order.
  const PricerConfiguration swaption{InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm,
                                     {{MarketIndexKind::ESTR, model_of(kLgm)},
                                      {MarketIndexKind::SOFR, model_of(kHullWhite)},
                                      {MarketIndexKind::SOFR, model_of(kLgm)}}};
  // A miss is a null pointer, so this assertion has to come before the dereference on the next
  // line.
  ASSERT_NE(swaption.model(MarketIndexKind::SOFR), nullptr);
  EXPECT_EQ(*swaption.model(MarketIndexKind::SOFR), model_of(kHullWhite));
  EXPECT_EQ(swaption.model(MarketIndexKind::SONIA), nullptr);
  EXPECT_EQ(PricerConfiguration({InstrumentType::Swap, PricerKind::DiscountedCashflow, {}}).model(MarketIndexKind::SOFR),
            nullptr);

  const std::vector<PricerConfiguration> list = {
      {InstrumentType::Swap, PricerKind::DiscountedCashflow, {}},
      swaption,
      {InstrumentType::EuropeanSwaption, PricerKind::BlackClosedForm, {}},
  };
  // The address is compared, not the value: the result points into the caller's list and is good
  // for as long as that list is alive and its elements stay in place. The list holds two swaption
  // entries, at positions 1 and 2, and the first is returned.
  EXPECT_EQ(find_pricer_configuration(list, InstrumentType::EuropeanSwaption), &list[1]);
  EXPECT_EQ(find_pricer_configuration(list, InstrumentType::Swap), &list[0]);
  EXPECT_EQ(find_pricer_configuration(list, InstrumentType::CapFloor), nullptr);
}

TEST(PricerConfiguration, AListIsValidatedInOrderAndRefusesASecondConfigurationOfAType) {
  // The first entry is valid by itself, and the other two pair an instrument with a pricer that
  // does not fit. They are combined below so that the error shows which entry and which check came
  // first.
  const PricerConfiguration swap{InstrumentType::Swap, PricerKind::DiscountedCashflow, {}};
  const PricerConfiguration bad_bond{InstrumentType::FixedRateBond, PricerKind::DiscountedCashflow, {}};
  const PricerConfiguration bad_swap{InstrumentType::Swap, PricerKind::Bond, {}};
  EXPECT_NO_THROW(validate_pricer_configurations(std::vector<PricerConfiguration>{}));
  // A repeated type is a fault of the list and not of one entry, so it is reported without the
  // "validating pricer configuration" context.
  expect_cv_error([&] { validate_pricer_configurations(std::vector{swap, swap}); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Duplicate pricer configuration for instrument type Swap");
  // The second entry is both a repeat of Swap and incompatible with its pricer. The
  // incompatibility is reported, so an entry's own validation comes before the check for a repeat.
  expect_cv_error([&] { validate_pricer_configurations(std::vector{swap, bad_swap}); }, CvErrorKind::Context,
                  "validating pricer configuration for Swap: Invalid value error: Pricer Bond is incompatible with "
                  "instrument type Swap");
  // Both entries are invalid and the one listed first is named, so the instrument type in the
  // message is the earliest to mend.
  expect_cv_error([&] { validate_pricer_configurations(std::vector{bad_bond, bad_swap}); }, CvErrorKind::Context,
                  "validating pricer configuration for FixedRateBond: Invalid value error: Pricer DiscountedCashflow "
                  "is incompatible with instrument type FixedRateBond");
}

}  // namespace
}  // namespace corvane
