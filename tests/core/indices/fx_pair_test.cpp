/*
 * Checks that a currency pair can be made from two currencies, from text or from JSON under one
 * rule: its sides must differ. Text is trimmed, must then be six bytes long and is split into two
 * currency codes, so an error comes from whichever step fails first. The throwing and the optional
 * parser run on the same texts and must agree. The tests share no state, so their order is free.
 */
#include "indices/fx_pair.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// The third text is wrapped in a no-break space and an em space, so trimming has to know Unicode
// blanks, not just ASCII ones. Length is judged after it: those 11 bytes shrink to 6.
TEST(FxPair, ParsesTrimmedSixLetterText) {
  const struct {
    std::string text;
    Currency base;
    Currency quote;
  } cases[] = {
      {"EURUSD", Currency::EUR, Currency::USD},
      {"  EURUSD\t", Currency::EUR, Currency::USD},
      {"\xC2\xA0USDJPY\xE2\x80\x83", Currency::USD, Currency::JPY},
      {"CNHCNY", Currency::CNH, Currency::CNY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto pair = FxPair::parse(c.text);
    EXPECT_EQ(pair.base(), c.base);
    EXPECT_EQ(pair.quote(), c.quote);
    // An empty optional is unequal to any pair, so this also fails if try_parse finds nothing.
    EXPECT_EQ(FxPair::try_parse(c.text), pair);
  }
}

TEST(FxPair, ParseFailuresNameTheOffendingText) {
  // The text quoted after this is the trimmed one: " EURUS " has 7 bytes, is cut to 5 and shows as
  // EURUS.
  const std::string size_error = "Invalid value error: FxPair: expected 6-character ISO pair, got ";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"EURUSDX", size_error + "\"EURUSDX\""},
      {"EUR/USD", size_error + "\"EUR/USD\""},
      {" EURUS ", size_error + "\"EURUS\""},
      {"", size_error + "\"\""},
      {"USDUSD", "Invalid value error: FxPair: base and quote must differ, got USD/USD"},
      {"eurusd", "Invalid value error: Invalid currency: eur"},
      {"EURusd", "Invalid value error: Invalid currency: usd"},
      {"EUR US", "Invalid value error: Invalid currency: US"},  // each half is trimmed again
      {"XXXYYY", "Invalid value error: Invalid currency: XXX"},  // the base fails first
      // Six bytes whose middle falls inside the euro sign: no split, and the message
      // quotes the whole character.
      {"EU\xE2\x82\xAC" "D", size_error + "\"EU\xE2\x82\xAC" "D\""},
      {"EUR\xE2\x82\xAC", "Invalid value error: Invalid currency: \xE2\x82\xAC"},
      {"EU\xFFUSD", "Invalid value error: Invalid currency: EU\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)FxPair::parse(c.text); }, CvErrorKind::InvalidValue, c.message);
    EXPECT_FALSE(FxPair::try_parse(c.text).has_value());
  }
}

// The constructor holds the rule, so code that skips the parser meets it too, in the same words as
// USDUSD gives in parse.
TEST(FxPair, ConstructionRejectsEqualCurrencies) {
  expect_cv_error([] { (void)FxPair(Currency::EUR, Currency::EUR); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FxPair: base and quote must differ, got EUR/EUR");
}

TEST(FxPair, PrintsDisplayAndDebugForms) {
  const FxPair pair(Currency::EUR, Currency::USD);
  EXPECT_EQ(pair.to_string(), "EURUSD");
  EXPECT_EQ(pair.debug_string(), "FxPair { base: EUR, quote: USD }");
  EXPECT_NE(pair, FxPair(Currency::USD, Currency::EUR));
  // Equal hashes would be legal for unequal pairs, but a hash blind to the order of the sides
  // would put EURUSD and USDEUR in one bucket.
  EXPECT_NE(std::hash<FxPair>{}(pair), std::hash<FxPair>{}(FxPair(Currency::USD, Currency::EUR)));
}

TEST(FxPair, JsonRecordRoundTrips) {
  const FxPair pair(Currency::EUR, Currency::USD);
  const JsonNode j = write_json(pair);
  EXPECT_EQ(json_dump(j), R"({"base":"EUR","quote":"USD"})");
  EXPECT_EQ(read_json_value<FxPair>(j), pair);
  // A member the record doesn't know is skipped, not refused.
  EXPECT_EQ(read_json_value<FxPair>(tree_of(nlohmann::json::parse(R"({"quote":"USD","extra":1,"base":"EUR"})"))), pair);
  EXPECT_EQ(read_json_value<FxPair>(tree_of(nlohmann::json::parse(R"(["EUR","USD"])"))), pair);
}

// Reading JSON turns the constructor's InvalidValue into the Deserialization kind and keeps its
// sentence. When both members are absent, base is the one named.
TEST(FxPair, JsonReaderErrors) {
  const struct {
    std::string json;
    CvErrorKind kind;
    std::string message;
  } cases[] = {
      {R"({"base":"EUR"})", CvErrorKind::Deserialization, "Deserialization error: missing field `quote`"},
      {R"({})", CvErrorKind::Deserialization, "Deserialization error: missing field `base`"},
      {R"(["EUR"])", CvErrorKind::Deserialization,
       "Deserialization error: invalid length 1, expected struct FxPair with 2 elements"},
      {R"(["EUR","USD","GBP"])", CvErrorKind::Deserialization,
       "Deserialization error: invalid length 3, expected fewer elements in array"},
      {R"("EURUSD")", CvErrorKind::Deserialization,
       "Deserialization error: invalid type: string \"EURUSD\", expected struct FxPair"},
      {R"({"base":"EUR","quote":5})", CvErrorKind::Deserialization,
       "Deserialization error: field `quote`: invalid type: integer `5`, expected string or map"},
      // A record is built through the constructor: the same rule as in code.
      {R"({"base":"EUR","quote":"EUR"})", CvErrorKind::Deserialization,
       "Deserialization error: FxPair: base and quote must differ, got EUR/EUR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The JSON library parses the text first, so a case must be well-formed JSON to reach the
    // reader's own error.
    expect_cv_error([&] { (void)read_json_value<FxPair>(tree_of(nlohmann::json::parse(c.json))); }, c.kind, c.message);
  }
}

}  // namespace
}  // namespace corvane
