/*
 * Reads credit curve configurations from Python-style values, JSON values and JSON text, writes
 * them back, and checks defaults, key order and refusals. Most records start from one shared set
 * of four required keys, copied and then altered for the case at hand. Refusals come in two kinds:
 * a record that cannot be read as the type gives a Deserialization error, while one that reads but
 * contradicts itself or leaves the allowed range gives InvalidValue.
 */
#include "rates/credit_curve_configuration.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// The double braces around Credit make an object with one key; single braces would make an array
// of two strings. Tests alter copies, so this constant stays the same for all of them.
const nlohmann::ordered_json kRequired = {
    {"market_index", {{"Credit", "ACME"}}}, {"currency", "USD"}, {"discount_index", "SOFR"}, {"recovery", 0.4}};

// The four required keys with `key` set to `v`.
nlohmann::ordered_json required_keys_with(const char* key, nlohmann::ordered_json v) {
  // Works on a copy. A key already present, such as currency, is replaced in its place, and a new
  // one, such as premium_frequency, is appended.
  auto j = kRequired;
  j[key] = std::move(v);
  return j;
}

TEST(CreditCurveConfiguration, TheFourRequiredKeysReadWithDefaults) {
  const auto config = read_python_value<CreditCurveConfiguration>(tree_of(kRequired));
  EXPECT_EQ(config.market_index, MarketIndex::credit("ACME"));
  EXPECT_EQ(config.currency, Currency::USD);
  EXPECT_EQ(config.discount_index, MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(config.recovery, 0.4);
  EXPECT_EQ(config.day_counter, DayCounter::Actual360);
  EXPECT_EQ(config.premium_frequency, Frequency::Quarterly);
  EXPECT_EQ(config.interpolator, Interpolator::LogLinear);
  EXPECT_TRUE(config.enable_extrapolation);
  EXPECT_TRUE(config.quotes.empty());
  // The positional form may stop after the required fields: four elements read, and the other five
  // take the same defaults as above. Three elements are too few, as the last refusal in the
  // bad-record test shows.
  EXPECT_EQ(read_json_text<CreditCurveConfiguration>(R"([{"Credit": "ACME"}, "USD", "SOFR", 0.4])"), config);

  // Unlike a yield-curve configuration, unknown keys are skipped; an integer recovery reads.
  auto extra = kRequired;
  extra["tenor"] = "5Y";
  // Zero is also the lowest recovery allowed, so this covers the closed end of the range [0, 1).
  extra["recovery"] = 0;
  EXPECT_EQ(read_json_value<CreditCurveConfiguration>(tree_of(extra)).recovery, 0.0);
}

TEST(CreditCurveConfiguration, WritesTheNineKeysBackInFieldOrder) {
  // The five optional keys all differ from their defaults, so a key lost in reading or writing
  // would show up. EUR is paired with ESTR because a discount index of another currency is
  // refused. The quotes run 5Y before 1Y to show that they are kept as given, not sorted.
  const std::string text =
      R"({"market_index":{"Credit":"ACME"},"currency":"EUR","discount_index":"ESTR","recovery":0.25,)"
      R"("day_counter":"Actual365","premium_frequency":"Monthly","interpolator":"Linear",)"
      R"("enable_extrapolation":false,"quotes":["CDS_ACME_5Y","CDS_ACME_1Y"]})";
  const auto config = read_json_text<CreditCurveConfiguration>(text);
  EXPECT_EQ(config.premium_frequency, Frequency::Monthly);
  // Compares text rather than parsed values, so a change in key order fails here too.
  EXPECT_EQ(json_dump(write_json(config)), text);
  EXPECT_EQ(read_python_value<CreditCurveConfiguration>(write_json(config)), config);
}

TEST(CreditCurveConfiguration, BadRecordsFailWithTheReaderText) {
  // Erases from a copy of the required keys, so one case can drop several fields at once.
  auto without = [](std::initializer_list<const char*> keys) {
    auto j = kRequired;
    for (const char* key : keys) j.erase(key);
    return j;
  };
  // With two fields missing, the error names currency, which comes before recovery in field order.
  // The NaN case needs a value tree, since JSON text has no way to write NaN.
  const struct {
    const char* name;
    nlohmann::ordered_json record;
    std::string text;
  } cases[] = {
      {"no recovery", without({"recovery"}), "missing field `recovery`"},
      {"no currency nor recovery", without({"currency", "recovery"}), "missing field `currency`"},
      {"NaN recovery", required_keys_with("recovery", std::numeric_limits<double>::quiet_NaN()),
       "field `recovery`: invalid value: floating point `NaN`, expected a finite number"},
      {"unknown frequency", required_keys_with("premium_frequency", "monthly"),
       "unknown variant `monthly`, expected one of `NoFrequency`, `Once`, `Annual`, `Semiannual`, "
       "`EveryFourthMonth`, `Quarterly`, `Bimonthly`, `Monthly`, `EveryFourthWeek`, `Biweekly`, `Weekly`, "
       "`Daily`, `OtherFrequency`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)read_python_value<CreditCurveConfiguration>(tree_of(c.record)); },
                    CvErrorKind::Deserialization, "Deserialization error: " + c.text);
  }
  // The positional form exists in JSON only.
  expect_cv_error(
      [] {
        (void)read_json_value<CreditCurveConfiguration>(tree_of(
            nlohmann::ordered_json::array({{{"Credit", "ACME"}}, "USD", "SOFR"})));
      },
      CvErrorKind::Deserialization,
      "Deserialization error: invalid length 3, expected struct CreditCurveConfiguration with 9 elements");
}

// What is read is held to the currency it names and to a recovery that is a fraction of the
// notional: refused where it is read, naming the curve and what to write.
TEST(CreditCurveConfiguration, ADiscountIndexOfAnotherCurrencyOrARecoveryOutsideTheUnitIsRefusedWhenRead) {
  // Each record here is well formed, so these errors come from checks on the values. The percent
  // hint depends on the number: 40 is answered with 0.4, that is 40 / 100, while -0.1 gets the
  // range alone.
  const struct {
    const char* name;
    nlohmann::ordered_json record;
    std::string text;
  } cases[] = {
      {"a EUR curve discounted on SOFR", required_keys_with("currency", "EUR"),
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME discount_index SOFR is a USD rate, but currency is "
       "EUR, and corvane makes no quanto adjustment to discount EUR flows on a curve of USD flows; write a "
       "discount_index of a EUR curve (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows under USD "
       "collateral), or currency USD"},
      {"a recovery in percent", required_keys_with("recovery", 40),
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME recovery must be in [0, 1), got 40: a recovery is "
       "a fraction of the notional, so 40 % is 0.4"},
      {"a negative recovery", required_keys_with("recovery", -0.1),
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME recovery must be in [0, 1), got -0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same record goes through both readers and must give the same text, so neither entry
    // point can skip the checks.
    expect_cv_error([&] { (void)read_python_value<CreditCurveConfiguration>(tree_of(c.record)); },
                    CvErrorKind::InvalidValue, c.text);
    expect_cv_error([&] { (void)read_json_value<CreditCurveConfiguration>(tree_of(c.record)); },
                    CvErrorKind::InvalidValue, c.text);
  }
  // What the refusals offer reads.
  auto eur = required_keys_with("currency", "EUR");
  // These are the two indices the EUR message suggests. Both must read with currency EUR, or the
  // advice in the error would lead to another refusal.
  for (const nlohmann::ordered_json& index : {nlohmann::ordered_json("ESTR"),
                                              nlohmann::ordered_json({{"Collateral", {"EUR", "USD"}}})}) {
    eur["discount_index"] = index;
    EXPECT_EQ(read_json_value<CreditCurveConfiguration>(tree_of(eur)).currency, Currency::EUR);
  }
  // The value suggested for a recovery of 40 reads as exactly 0.4.
  EXPECT_EQ(read_json_value<CreditCurveConfiguration>(tree_of(required_keys_with("recovery", 0.4))).recovery, 0.4);
}

}  // namespace
}  // namespace corvane
