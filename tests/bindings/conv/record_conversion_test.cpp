/*
 * Reads one small record, FxRateRow, from Python values through from_py and from JSON files
 * through from_json_file, and compares the results and the exact error texts. A failure from a
 * dict names the phrase and, where there is one, the field; one from a file adds the path, and a
 * line and column once the text is being parsed. Untyped JSON and a bare period text are covered
 * at the end.
 */
#include "conv/record_conversion.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <vector>

#include "conv/parse_str_enum.hpp"
#include "embedded_python.hpp"
#include "temp_dir.hpp"
#include "time/date.hpp"
#include "time/date_json.hpp"
#include "time/period.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::corvane_error_text;
using testing::py_eval;

// A small record in the shape of the library's own: three required fields and an
// optional one, unknown keys rejected.
struct FxRateRow {
  std::string base;
  std::string quote;
  double rate = 0.0;
  // A null in JSON and a None in Python both leave this empty.
  std::optional<Date> as_of;

  static FxRateRow read(RecordReader& r) {
    FxRateRow row;
    // The list order shows in the error texts below, which name the keys in this order. The
    // entries refer to members of the local row, so it is filled before it is returned.
    r.read_struct("FxRateRow",
                  {required_field("base", row.base), required_field("quote", row.quote),
                   required_field("rate", row.rate), optional_field("as_of", row.as_of)},
                  UnknownFields::Reject);
    return row;
  }
  // Compares all four members, the rate exactly, so 1.0842 must come out of JSON and Python as the
  // very double the literal gives.
  friend bool operator==(const FxRateRow&, const FxRateRow&) = default;
};

class RecordConversionTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) const { return dir.write(name, bytes); }

  testing::TempDir dir;
  // Initialised from dir, so it has to stay declared after it.
  const std::string& dir_ = dir.path();
};

TEST_F(RecordConversionTest, TheSameRecordReadsAlikeFromADictAndFromAFile) {
  const std::vector<FxRateRow> expected = {{"EUR", "USD", 1.0842, Date(2024, 3, 15)}, {"USD", "JPY", 151, std::nullopt}};
  // Used by the last check of this test: the tuple in second place is refused as a record and
  // named by its zero-based index, `[1]`.
  const py::object rows = py_eval(
      "[{'base': 'EUR', 'quote': 'USD', 'rate': 1.0842, 'as_of': '2024-03-15'},"
      " ('USD', 'JPY', 151)]");  // a tuple is a list; a record given as a list is positional in JSON only
  // The second row puts its keys in another order and spells out the null, yet must equal the
  // expected row with 151 and nullopt.
  const std::string path = write("fx.json",
                                 R"([{"base": "EUR", "quote": "USD", "rate": 1.0842, "as_of": "2024-03-15"},
                                     {"rate": 151, "quote": "JPY", "base": "USD", "as_of": null}])");
  EXPECT_EQ(from_json_file<std::vector<FxRateRow>>(path, "fx rates"), expected);
  EXPECT_EQ(from_py<std::vector<FxRateRow>>(py_eval("[{'base': 'EUR', 'quote': 'USD', 'rate': 1.0842, 'as_of': '2024-03-15'},"
                                                    " {'base': 'USD', 'quote': 'JPY', 'rate': 151, 'as_of': None}]"),
                                            "fx rates"),
            expected);
  EXPECT_EQ(corvane_error_text([&] { (void)from_py<std::vector<FxRateRow>>(rows, "fx rates"); }),
            "invalid fx rates: field `[1]`: invalid type: sequence, expected a map with the keys `base`, `quote`, `rate` "
            "and `as_of`");
}

TEST_F(RecordConversionTest, DictFailuresNameTheRecordPhraseAndTheField) {
  // Some inputs are wrong in two ways and fix which fault is reported: the dicts with the key 1
  // and with b'EUR' also lack `rate`, yet the text names the key or the bytes.
  const struct {
    const char* python;
    const char* message;
  } cases[] = {
      {"{'base': 'EUR', 'quote': 'USD'}", "invalid fx rate: missing field `rate`"},
      {"{'base': 'EUR', 'quote': 'USD', 'rate': '1.08'}",
       "invalid fx rate: field `rate`: unexpected type: 'str' object cannot be converted to 'float'"},
      {"{'base': 'EUR', 'quote': 'USD', 'rate': 1.0, 'sorce': 'x'}",
       "invalid fx rate: unknown field `sorce`, expected one of `base`, `quote`, `rate`, `as_of`"},
      {"{'base': 'EUR', 'quote': 'USD', 'rate': 1.0, 'as_of': '2024-02-30'}",
       "invalid fx rate: field `as_of`: Date parsing error: input is out of range"},
      {"{'base': 'EUR', 'quote': 'USD', 'rate': 1.0, 'as_of': 20240315}",
       "invalid fx rate: field `as_of`: invalid type: integer `20240315`, expected a formatted date string"},
      {"{'base': 'EUR', 'quote': 'USD', 'rate': float('nan')}",
       "invalid fx rate: field `rate`: invalid value: floating point `NaN`, expected a finite number"},
      {"{'base': 'EUR', 1: 'USD'}", "invalid fx rate: dict keys must have type str"},
      {"{'base': b'EUR'}", "invalid fx rate: field `base`: unsupported type bytes"},
      {"eval('[' * 200 + ']' * 200)", "invalid fx rate: recursion limit exceeded"},
      {"(lambda d: (d.__setitem__('base', d), d)[1])({})", "invalid fx rate: recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.python);
    const py::object value = py_eval(c.python);
    EXPECT_EQ(corvane_error_text([&] { (void)from_py<FxRateRow>(value, "fx rate"); }), c.message);
  }
}

TEST_F(RecordConversionTest, FileFailuresQuoteThePathAsGivenAndThePosition) {
  const std::string missing = dir_ + "/missing.json";
  // A file that cannot be had as UTF-8 text gives `cannot read`; one whose text does not fit gives
  // `invalid` and a position. Columns count from 1: in twice.json column 22 is the closing quote
  // of the second `base`, in short.json column 31 is the closing brace.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {missing, "cannot read fx rate file '" + missing + "': No such file or directory (os error 2)"},
      {dir_, "cannot read fx rate file '" + dir_ + "': Is a directory (os error 21)"},
      {"/dev/zero", "cannot read fx rate file '/dev/zero': not a regular file"},
      {write("two.json", "{\"base\": \"EUR\", \"quote\": \"USD\", \"rate\": 1.0}\n{}"),
       "invalid fx rate in '" + dir_ + "/two.json': trailing characters at line 2 column 1"},
      {write("twice.json", "{\"base\": \"EUR\", \"base\": \"GBP\", \"quote\": \"USD\", \"rate\": 1.0}"),
       "invalid fx rate in '" + dir_ + "/twice.json': duplicate field `base` at line 1 column 22"},
      {write("short.json", "{\"base\": \"EUR\", \"quote\": \"USD\"}"),
       "invalid fx rate in '" + dir_ + "/short.json': missing field `rate` at line 1 column 31"},
      {write("surrogate.json", R"({"base": "\ud800", "quote": "USD", "rate": 1.0})"),
       "invalid fx rate in '" + dir_ + "/surrogate.json': lone leading surrogate in hex escape at line 1 column 17"},
      {write("latin1.json", "{\"base\": \"\xe9\"}"),
       "cannot read fx rate file '" + dir_ + "/latin1.json': stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(corvane_error_text([&] { (void)from_json_file<FxRateRow>(c.path, "fx rate"); }), c.message);
  }
  // The 128th of the 200 opening brackets is the one refused, at column 128, so parsing stops well
  // before the closing ones.
  const std::string deep = write("deep.json", std::string(200, '[') + std::string(200, ']'));
  EXPECT_EQ(corvane_error_text([&] { (void)json_file_value(deep, "curve configuration"); }),
            "invalid curve configuration in '" + deep + "': recursion limit exceeded at line 1 column 128");
}

TEST_F(RecordConversionTest, AnyJsonValueReadsFromDictsAndFiles) {
  const auto from_dict = record_json(py_eval("{'configurations': [{'index': 'SOFR'}, ('EUR', 2)]}"), "curve configuration");
  const auto from_file = json_file_value(write("list.json", R"({"configurations": [{"index": "SOFR"}, ["EUR", 2]]})"),
                                         "curve configuration");
  // Compared as dumped text, so the tuple ('EUR', 2) must have become the same array as ["EUR",
  // 2].
  EXPECT_EQ(json_dump(from_dict), json_dump(from_file));
}

TEST(ParseStrEnum, ReadsTheTextAsTheSameTextInsideARecordWouldRead) {
  EXPECT_EQ(parse_str_enum<Period>("1Y6M", "period"), Period(18, TimeUnit::Months));
  // 2147483647 is the largest signed 32-bit number, so the extra 1D takes the sum past it, and
  // 99999999999 is beyond it alone.
  for (const char* text : {"5X", "-1M", "2147483647D1D", "99999999999Y"}) {
    SCOPED_TRACE(text);
    // The tail comes from Period::parse itself; this test fixes just the prefix, such as `invalid
    // period '5X': `.
    EXPECT_EQ(corvane_error_text([&] { (void)parse_str_enum<Period>(text, "period"); }),
              "invalid period '" + std::string(text) + "': " + testing::core_error_text([&] { (void)Period::parse(text); }));
  }
}

}  // namespace
}  // namespace corvane
