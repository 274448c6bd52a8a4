/*
 * Checks how dates, periods and convention names travel through JSON as text. Values are written
 * to a JsonNode and dumped, then read back either from a tree, through read_json_value, or
 * straight from text, through read_json_text. Much of the code pins exact error messages, because
 * a bad value must say what was found and what was expected. A type error met while reading text
 * also carries its line and column.
 */
#include "time/date_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"
#include "support/json_tree.hpp"

namespace corvane {
namespace {

using testing::tree_of;

using nlohmann::json;

TEST(DateJson, DatesAndPeriodsRoundTripAsText) {
  JsonNode j = json_object();
  add_member(j, "date", write_json(Date(2024, 3, 15)));
  add_member(j, "tenors", json_array({write_json(Period(3, TimeUnit::Months)), write_json(Period(10, TimeUnit::Years))}));
  EXPECT_EQ(json_dump(j), R"({"date":"2024-03-15","tenors":["3M","10Y"]})");
  const json back = json::parse(json_dump(j));
  EXPECT_EQ(read_json_value<Date>(tree_of(back.at("date"))), Date(2024, 3, 15));
  // Years and months fold into one count of months, 12 + 6 = 18, and a zero length is a valid
  // period.
  EXPECT_EQ(read_json_value<std::vector<Period>>(tree_of(json::parse(R"(["1Y6M","0D"])"))),
            (std::vector<Period>{Period(18, TimeUnit::Months), Period(0, TimeUnit::Days)}));
  // With string keys the dates stay plain text and are parsed by hand; a map keyed by Date, tested
  // further down, converts them while reading.
  const auto fixings = read_json_value<std::map<std::string, double>>(tree_of(json::parse(R"({"2024-01-02": 1.5})")));
  EXPECT_EQ(Date::parse(fixings.begin()->first), Date(2024, 1, 2));
  // The written node is read directly, with no text in between, and the negative year must survive
  // that too.
  EXPECT_EQ(read_json_value<Date>(write_json(Date(-5, 1, 1))), Date(-5, 1, 1));
  EXPECT_EQ(read_json_value<Period>(write_json(Period(2, TimeUnit::Weeks))), Period(2, TimeUnit::Weeks));
}

TEST(DateJson, BadValuesNameWhatWasFound) {
  // Text that is no real date passes on the date parser's own message behind the deserialization
  // prefix, while a value of the wrong JSON type is named together with its content.
  const struct { std::string text; std::string error; } dates[] = {
      {R"("2023-02-30")", "Deserialization error: Date parsing error: input is out of range"},
      {R"(20240101)", "Deserialization error: invalid type: integer `20240101`, expected a formatted date string"},
      {R"(null)", "Deserialization error: invalid type: null, expected a formatted date string"},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)read_json_value<Date>(tree_of(json::parse(c.text))); }, CvErrorKind::Deserialization, c.error);
  }
  // "5X" gets past its number and fails on the unit. "bad" has no digits to start with, so the
  // brackets show an empty length. Inside an array the message is that of the element alone,
  // without its position.
  const struct { std::string text; std::string error; } periods[] = {
      {R"("5X")", "Deserialization error: Period operation error: Invalid time unit (X)"},
      {R"(1.5)", "Deserialization error: invalid type: floating point `1.5`, expected a string in the format like 1Y or 1Y6M"},
      {R"(["3M", "bad"])", "Deserialization error: Period operation error: Invalid period length ()"},
  };
  for (const auto& c : periods) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] {
      const json j = json::parse(c.text);
      // The shape of the input picks the target type, so one table can hold both single periods
      // and lists.
      if (j.is_array()) (void)read_json_value<std::vector<Period>>(tree_of(j)); else (void)read_json_value<Period>(tree_of(j));
    }, CvErrorKind::Deserialization, c.error);
  }
}

TEST(DateJson, RecordReaderReadsDatesPeriodsAndFrequencies) {
  EXPECT_EQ(read_json_text<Date>(R"("2024-02-29")"), Date(2024, 2, 29));
  EXPECT_EQ(read_json_text<std::vector<Period>>(R"(["1Y6M", "2W"])"),
            (std::vector<Period>{Period(18, TimeUnit::Months), Period(2, TimeUnit::Weeks)}));
  EXPECT_EQ(read_json_text<Frequency>(R"({"Weekly": null})"), Frequency::Weekly);
  const auto fixings = read_json_text<std::map<Date, double>>(R"({"2024-01-02": 1.5, "2024-01-03": 1.6})");
  EXPECT_EQ(fixings.begin()->first, Date(2024, 1, 2));
  // The column comes from reading text; the same kind of mistake read from a tree, as in the tests
  // above, ends without a position.
  expect_cv_error([] { (void)read_json_text<Period>("5"); }, CvErrorKind::Deserialization,
                  "Deserialization error: invalid type: integer `5`, expected a string in the format "
                  "like 1Y or 1Y6M at line 1 column 1");
  // A minus sign is not taken as part of the length, so a negative period fails as one with no
  // number.
  expect_cv_error([] { (void)read_json_text<Period>(R"("-1M")"); }, CvErrorKind::Deserialization,
                  "Deserialization error: Period operation error: Invalid period length ()");
  expect_cv_error([] { (void)read_json_text<Date>(R"("2023-02-29")"); }, CvErrorKind::Deserialization,
                  "Deserialization error: Date parsing error: input is out of range");
}

TEST(DateJson, FrequenciesReadFromANameOrASingleKeyMap) {
  EXPECT_EQ(json_dump(write_json(Frequency::EveryFourthWeek)), R"("EveryFourthWeek")");
  EXPECT_EQ(read_json_value<Frequency>(tree_of(json::parse(R"("Monthly")"))), Frequency::Monthly);
  // A frequency may also be the single key of an object, whose value has to be null.
  EXPECT_EQ(read_json_value<Frequency>(tree_of(json::parse(R"({"Quarterly": null})"))), Frequency::Quarterly);
  EXPECT_EQ(json_dump(write_json(BusinessDayConvention::ModifiedFollowing)), R"("ModifiedFollowing")");
  EXPECT_EQ(json_dump(write_json(DateGenerationRule::TwentiethIMM)), R"("TwentiethIMM")");
  // The first message lists every accepted name in order, so adding, renaming or reordering a
  // frequency changes it. An empty object and one with two keys fail alike, since neither singles
  // out a name. With one key the value is checked as well, and true is refused where null is due.
  const struct { std::string text; std::string error; } cases[] = {
      {R"("monthly")",
       "Deserialization error: unknown variant `monthly`, expected one of `NoFrequency`, `Once`, "
       "`Annual`, `Semiannual`, `EveryFourthMonth`, `Quarterly`, `Bimonthly`, `Monthly`, "
       "`EveryFourthWeek`, `Biweekly`, `Weekly`, `Daily`, `OtherFrequency`"},
      {R"(4)", "Deserialization error: invalid type: integer `4`, expected string or map"},
      {R"({})", "Deserialization error: invalid value: map, expected map with a single key"},
      {R"({"Monthly": 1, "Daily": 2})", "Deserialization error: invalid value: map, expected map with a single key"},
      // A JSON value is read by the record reader, in the words it uses for JSON files.
      {R"({"Monthly": true})", "Deserialization error: invalid type: boolean `true`, expected unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)read_json_value<Frequency>(tree_of(json::parse(c.text))); }, CvErrorKind::Deserialization, c.error);
  }
}

}  // namespace
}  // namespace corvane
