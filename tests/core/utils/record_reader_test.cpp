/*
 * Runs small record types through the reader from three sources, JSON text, a JSON value tree and
 * a Python dict tree, and checks the values read as well as the exact wording, key path and
 * position of failures. read_from and failure_of choose the source by a parameter, so one table
 * can mix cases from several. document_from and ignored_reading keep the document instead, because
 * the keys passed over are asked of it after the read. The later tests bound depth and size and
 * feed in random and mutated text.
 */
#include "utils/record_reader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "utils/json_text.hpp"
#include "support/json_tree.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// A date written "YYYY-MM-DD", parsed strictly: enough to show how a text value's own
// parse failure reaches the reader's message.
struct TextDate {
  int year = 0, month = 0, day = 0;
  // The length and both dashes are checked before digits runs, which is what lets it index s
  // without a bounds check of its own. For "2024-03-15" the three calls start at 0, 5 and 8 and
  // give 2024, 3 and 15.
  static TextDate parse(std::string_view s) {
    const auto digits = [&](std::size_t from, std::size_t n) {
      int v = 0;
      for (std::size_t k = from; k < from + n; ++k) {
        if (s[k] < '0' || s[k] > '9') throw CvError::date_parsing(DateParseFailure::Invalid);
        v = v * 10 + (s[k] - '0');
      }
      return v;
    };
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') throw CvError::date_parsing(DateParseFailure::Invalid);
    return {digits(0, 4), digits(5, 2), digits(8, 2)};
  }
  bool operator==(const TextDate&) const = default;
  // std::map needs this order for its keys; the tie compares year, then month, then day, which is
  // calendar order.
  bool operator<(const TextDate& o) const {
    return std::tie(year, month, day) < std::tie(o.year, o.month, o.day);
  }
};
// The type_identity argument names the type to read without needing a value of it, so overloads
// can be told apart by type alone. Level and HullWhiteParameters below are read through the same
// form.
TextDate read_value(RecordReader& r, std::type_identity<TextDate>) { return read_parsed<TextDate>(r); }
// A map key arrives as text already, so it goes straight to parse and no reader is involved.
TextDate read_key_value(std::string_view key, std::type_identity<TextDate>) { return TextDate::parse(key); }

struct QuoteRecord {
  std::string identifier;
  // An absent key and an explicit null both leave nullopt here.
  std::optional<double> mid, bid, ask;
  static QuoteRecord read(RecordReader& r) {
    QuoteRecord q;
    // The order of this list matters beyond the messages: in the array form it gives each element
    // its field, so ["B", 1.5, null, 2] sets identifier, mid, bid and ask in turn.
    r.read_struct("QuoteRecord", {required_field("identifier", q.identifier), optional_field("mid", q.mid),
                                  optional_field("bid", q.bid), optional_field("ask", q.ask)});
    return q;
  }
  bool operator==(const QuoteRecord&) const = default;
};

struct QuoteStoreRecords {
  TextDate reference_date;
  std::vector<QuoteRecord> quotes;
  static QuoteStoreRecords read(RecordReader& r) {
    std::optional<TextDate> date;  // TextDate stands for a type without a default value
    std::vector<QuoteRecord> quotes;
    r.read_struct("QuoteStoreRecords", {required_field("reference_date", date), required_field("quotes", quotes)});
    // read_struct throws when a required field is missing, so the optional holds a date whenever
    // this line is reached.
    return {*date, std::move(quotes)};
  }
  bool operator==(const QuoteStoreRecords&) const = default;
};

// A record that rejects unknown keys, with defaults for all but its first field.
struct CurveSettings {
  std::string market_index;
  // A key left out keeps the member's initializer, so {"market_index": "SOFR"} alone reads as
  // "Linear", false and no quotes.
  std::string interpolator = "Linear";
  bool enable_extrapolation = false;
  std::vector<std::string> quotes;
  static CurveSettings read(RecordReader& r) {
    CurveSettings c;
    r.read_struct("CurveSettings",
                  {required_field("market_index", c.market_index), defaulted_field("interpolator", c.interpolator),
                   defaulted_field("enable_extrapolation", c.enable_extrapolation), defaulted_field("quotes", c.quotes)},
                  UnknownFields::Reject);
    return c;
  }
  bool operator==(const CurveSettings&) const = default;
};

// "date" is accepted in place of "start_date".
struct CallEntry {
  std::string start_date;
  std::optional<std::string> end_date;
  double strike = 0.0;
  static CallEntry read(RecordReader& r) {
    CallEntry e;
    // Both spellings fill one field: giving the two together is a duplicate, and either one
    // satisfies the requirement.
    r.read_struct("CallEntry",
                  {required_field("start_date", e.start_date).alias("date"), optional_field("end_date", e.end_date),
                   required_field("strike", e.strike)},
                  UnknownFields::Reject);
    return e;
  }
};

// Integer fields of different width and sign, so that each shows its own range in a message, and a
// flag beside them. Every field has a default, so a case needs to give just the key it is about.
struct Counts {
  std::int32_t steps = 0;
  std::uint8_t small = 0;
  std::uint64_t seed = 0;
  bool flag = false;
  static Counts read(RecordReader& r) {
    Counts c;
    r.read_struct("Counts", {defaulted_field("steps", c.steps), defaulted_field("small", c.small),
                             defaulted_field("seed", c.seed), defaulted_field("flag", c.flag)});
    return c;
  }
};

enum class Level { Mid, Bid, Ask };
// The names must stand in the order of Level's enumerators, because the position found in this
// list is cast to the enumeration.
constexpr std::string_view kLevelNames[] = {"Mid", "Bid", "Ask"};
Level read_value(RecordReader& r, std::type_identity<Level>) {
  return static_cast<Level>(r.read_unit_variant(kLevelNames));
}

// A tagged enumeration whose two variants carry a record.
struct Source {
  bool is_cube = false;
  std::string market_index;
  static Source read(RecordReader& r) {
    // read_variant returns the position in this list, so "Cube" must stay second for the index ==
    // 1 tests below to hold.
    static constexpr VariantSpec kVariants[] = {{"Surface", VariantShape::Struct}, {"Cube", VariantShape::Struct}};
    // content is a reader of its own for the value under the tag; r has served its purpose once
    // the tag is known.
    auto [index, content] = r.read_variant(kVariants);
    Source s;
    s.is_cube = index == 1;
    // The name given here appears in messages, as in "expected struct variant Source::Cube with 1
    // element"; the tag that is matched comes from kVariants.
    content.read_struct_variant(index == 1 ? "Source::Cube" : "Source::Surface",
                                {required_field("market_index", s.market_index)}, UnknownFields::Reject);
    return s;
  }
};

// Accepts any value: syntax errors are found before a record is looked at.
struct AnyValue {
  static AnyValue read(RecordReader&) { return {}; }
};

template <class T>
T read_from(RecordSource source, std::string_view text) {
  // The value and dict sources are built by nlohmann's parser, so their cases need text it
  // accepts: a syntax error there would throw its exception and not a CvError. ordered_json keeps
  // the keys in document order, on which the order of errors and of ignored keys depends.
  switch (source) {
    case RecordSource::JsonText: return read_json_text<T>(text);
    case RecordSource::JsonValue: return read_json_value<T>(tree_of(nlohmann::ordered_json::parse(text)));
    case RecordSource::PythonDict: return read_python_value<T>(tree_of(nlohmann::ordered_json::parse(text)));
  }
  // The switch returns for the three sources it names; this line gives the function a result on
  // the path past it.
  return read_json_text<T>(text);
}

// The reader's message, checking that the failure is the reader's own kind.
template <class T>
std::string failure_of(RecordSource source, std::string_view text) {
  // CvError alone is caught, so an exception of another type leaves the helper and fails the whole
  // test.
  try {
    (void)read_from<T>(source, text);
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Deserialization);
    // The full text is the detail behind a fixed prefix. Checking that once here lets the tables
    // below spell out the detail alone.
    EXPECT_EQ(e.text(), "Deserialization error: " + e.detail());
    return e.detail();
  }
  // A read that succeeds fails the test without ending it; the empty string then fails the
  // caller's comparison too, and the remaining cases still run.
  ADD_FAILURE() << "no failure";
  return "";
}

constexpr auto kText = RecordSource::JsonText;
constexpr auto kValue = RecordSource::JsonValue;
constexpr auto kDict = RecordSource::PythonDict;

TEST(RecordReader, ReadsTheSameRecordFromTextValueAndDictInAnyKeyOrder) {
  // The keys stand in another order than the fields are declared, "note" and "source" belong to no
  // field, and the unknown value is itself nested, so skipping it has to pass over a whole
  // subtree.
  const std::string text = R"({"quotes": [{"ask": 5.1, "identifier": "OIS_SOFR_1Y", "bid": 4.9, "note": [1, {"x": 2}]},
                                          {"identifier": "OIS_SOFR_2Y", "mid": 4, "bid": null}],
                               "source": "desk", "reference_date": "2024-03-15"})";
  // The initializers follow the declaration order identifier, mid, bid, ask, so the 5.1 that comes
  // first in the text stands last here. The integer 4 is read as 4.0 and the null bid as nullopt.
  const QuoteStoreRecords expected{
      {2024, 3, 15},
      {{"OIS_SOFR_1Y", std::nullopt, 4.9, 5.1}, {"OIS_SOFR_2Y", 4.0, std::nullopt, std::nullopt}}};
  // One expected value serves the three sources: a record must not depend on how it was handed
  // over.
  for (auto source : {kText, kValue, kDict}) {
    SCOPED_TRACE(static_cast<int>(source));
    EXPECT_EQ(read_from<QuoteStoreRecords>(source, text), expected);
  }
}

TEST(RecordReader, ReadsTheArrayFormOfARecordInJsonOnly) {
  // The two forms mix freely by level: the outer record and two quotes are arrays, while the third
  // quote is a map. ["A"] may stop after one element because the three fields that follow are
  // optional.
  const auto store = read_json_text<QuoteStoreRecords>(R"(["2024-03-15", [["A"], ["B", 1.5, null, 2], {"identifier": "C"}]])");
  EXPECT_EQ(store.quotes, (std::vector<QuoteRecord>{{"A", {}, {}, {}}, {"B", 1.5, {}, 2.0}, {"C", {}, {}, {}}}));
  // Defaulted fields may be left off the end as well: two elements set market_index and
  // interpolator, and the other two fields keep their defaults.
  EXPECT_EQ(read_json_value<CurveSettings>(tree_of(nlohmann::ordered_json::parse(R"(["SOFR", "LogLinear"])"))),
            (CurveSettings{"SOFR", "LogLinear", false, {}}));
  // A dict source has no array form, so a list is refused by its kind before its elements are
  // considered.
  EXPECT_EQ(failure_of<QuoteRecord>(kDict, R"(["A"])"), "invalid type: sequence, expected struct QuoteRecord");
}

TEST(RecordReader, ReportsRecordErrorsWithTheirTexts) {
  // Columns count bytes from 1. In {"quotes": []} the missing key is known at the closing brace,
  // byte 14, and a short array is likewise reported at its closing bracket. A wrong scalar is
  // reported at its last byte, the repeated key at column 50, just past its closing quote at 49.
  // The value and dict sources have no text to point into, so their messages end without a
  // position.
  const struct {
    RecordSource source;
    std::string_view text;
    std::string_view message;
  } cases[] = {
      // Required keys are looked for in declaration order once every key was read.
      {kText, "{}", "missing field `reference_date` at line 1 column 2"},
      {kText, "{\"quotes\": []}", "missing field `reference_date` at line 1 column 14"},
      {kDict, R"({"reference_date": "2024-01-02"})", "missing field `quotes`"},
      {kText, R"({"reference_date": "2024-01-02", "quotes": [{"mid": 1}]})",
       "missing field `identifier` at line 1 column 54"},
      // A value error is found before a missing key, and in document order.
      {kText, R"({"quotes": [{"identifier": 5}]})",
       "field `quotes[0].identifier`: invalid type: integer `5`, expected a string at line 1 column 28"},
      {kText, "{\"reference_date\": \"2024-01-02\", \"quotes\": [7]}",
       "field `quotes[0]`: invalid type: integer `7`, expected a map with the keys `identifier`, `mid`, `bid` and `ask` "
       "at line 1 column 45"},
      {kText, "[\"2024-01-02\", {\"a\": 1}]",
       "field `[1]`: invalid type: map, expected a sequence at line 1 column 15"},
      {kText, "\"x\"", "invalid type: string \"x\", expected struct QuoteStoreRecords at line 1 column 3"},
      {kValue, "null", "invalid type: null, expected struct QuoteStoreRecords"},
      {kDict, "3.5", "invalid type: floating point `3.5`, expected struct QuoteStoreRecords"},
      // A key given twice is found when its second occurrence is read.
      {kText, "{\"reference_date\": \"2024-01-02\", \"reference_date\" : 1, \"quotes\": 5}",
       "duplicate field `reference_date` at line 1 column 50"},
      // The array form: a short array names the first missing position.
      {kText, "[\"2024-01-02\"]", "invalid length 1, expected struct QuoteStoreRecords with 2 elements at line 1 column 14"},
      {kText, "[]", "invalid length 0, expected struct QuoteStoreRecords with 2 elements at line 1 column 2"},
      {kValue, "[\"2024-01-02\"]", "invalid length 1, expected struct QuoteStoreRecords with 2 elements"},
      {kText, "[\"2024-01-02\", [], 3]", "trailing characters at line 1 column 20"},
      {kValue, "[\"2024-01-02\", [], 3]", "invalid length 3, expected fewer elements in array"},
      // A text value's own parse failure keeps the parser's text.
      {kText, "{\"reference_date\": \"2024-1-2\",\n \"quotes\": []}",
       "Date parsing error: input contains invalid characters at line 1 column 29"},
      {kText, "{\"quotes\": [], \"reference_date\": \"20240102\"}",
       "Date parsing error: input contains invalid characters at line 1 column 44"},
      {kDict, R"({"reference_date": "x", "quotes": []})", "Date parsing error: input contains invalid characters"},
      // Wrong kinds of scalars: JSON names the expected type, dicts the Python types.
      {kText, R"({"reference_date": "2024-01-02", "quotes": [{"identifier": "A", "mid": "1.5"}]})",
       "field `quotes[0].mid`: invalid type: string \"1.5\", expected f64 at line 1 column 76"},
      {kDict, R"({"reference_date": "2024-01-02", "quotes": [{"identifier": "A", "mid": "1.5"}]})",
       "field `quotes[0].mid`: unexpected type: 'str' object cannot be converted to 'float'"},
      {kDict, R"({"reference_date": "2024-01-02", "quotes": [{"identifier": 7}]})",
       "field `quotes[0].identifier`: unexpected type: 'int' object cannot be converted to 'str'"},
      {kDict, R"({"reference_date": "2024-01-02", "quotes": {"identifier": "A"}})",
       "field `quotes`: unexpected type: 'dict' object cannot be converted to 'Sequence'"},
      {kText, "{\"reference_date\": null, \"quotes\": []}",
       "field `reference_date`: invalid type: null, expected a string at line 1 column 23"},
      // Errors on later lines count lines and the bytes of the last one.
      {kText, "{\n  \"reference_date\": \"2024-01-02\",\n  \"quotes\": [\n    {\"bid\": 1}\n  ]\n}",
       "missing field `identifier` at line 4 column 14"},
  };
  for (const auto& c : cases) {
    // The trace prints the case's text beside a mismatch; since EXPECT_EQ does not stop the loop,
    // one run shows every case that differs.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_of<QuoteStoreRecords>(c.source, c.text), c.message);
  }
}

TEST(RecordReader, RejectsUnknownKeysOnlyWhereTheRecordSaysSo) {
  // A single required key is enough, and the values that come back are the member initializers of
  // CurveSettings.
  EXPECT_EQ(read_python_value<CurveSettings>(tree_of(nlohmann::ordered_json::parse(R"({"market_index": "SOFR"})"))),
            (CurveSettings{"SOFR", "Linear", false, {}}));
  // Keys are compared with their case, so "Quotes" is refused though "quotes" is accepted. In
  // {"bogus": 1} the error comes at column 8, the closing quote of the key, before its value is
  // read.
  const struct {
    RecordSource source;
    std::string_view text;
    std::string_view message;
  } cases[] = {
      // The unknown key is reported at once, before the missing one.
      {kText, R"({"bogus": 1})",
       "unknown field `bogus`, expected one of `market_index`, `interpolator`, `enable_extrapolation`, `quotes` at line 1 "
       "column 8"},
      {kDict, R"({"market_index": "SOFR", "Quotes": []})",
       "unknown field `Quotes`, expected one of `market_index`, `interpolator`, `enable_extrapolation`, `quotes`"},
      {kText, R"({"market_index": "SOFR", "enable_extrapolation": 1})",
       "field `enable_extrapolation`: invalid type: integer `1`, expected a boolean at line 1 column 50"},
      {kText, R"({"market_index": "SOFR", "quotes": "OIS"})",
       "field `quotes`: invalid type: string \"OIS\", expected a sequence at line 1 column 40"},
      // Null is not absence for a defaulted field.
      {kValue, R"({"market_index": "SOFR", "interpolator": null})",
       "field `interpolator`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_of<CurveSettings>(c.source, c.text), c.message);
  }
}

// Same choice of source as read_from, but the document is returned unread so that the caller can
// question it after the read.
RecordDocument document_from(RecordSource source, std::string_view text) {
  switch (source) {
    case RecordSource::JsonText: return RecordDocument::from_json_text(text);
    case RecordSource::JsonValue: return RecordDocument::from_json_value(tree_of(nlohmann::ordered_json::parse(text)));
    case RecordSource::PythonDict: return RecordDocument::from_python(tree_of(nlohmann::ordered_json::parse(text)));
  }
  return RecordDocument::from_json_text(text);
}

// (record, key, closest accepted key or "", count) of each key passed over.
using Ignored = std::tuple<std::string, std::string, std::string, std::size_t>;

template <class T>
std::vector<Ignored> ignored_reading(RecordSource source, std::string_view text) {
  // Named and kept because the reader notes the passed-over keys in the document; they are there
  // once read_document has returned.
  const RecordDocument document = document_from(source, text);
  (void)read_document<T>(document);
  std::vector<Ignored> out;
  for (const auto& key : document.ignored_keys().keys()) {
    // An absent suggestion becomes the empty string, which lets a whole entry be compared as one
    // plain tuple.
    out.emplace_back(key.record, key.key, key.closest.value_or(""), key.count);
  }
  return out;
}

TEST(RecordReader, NotesTheKeysALenientRecordPassesOverInDocumentOrder) {
  // Nested records are read where they stand, so their keys come before the parent's later ones.
  const std::string text = R"({"quotes": [{"identifier": "A", "note": 1, "bidd": 4.9},
                                          {"identifier": "B", "bidd": 5.0, "Mid": 5.1}],
                               "source": "desk", "reference_date": "2024-03-15"})";
  // Entries are merged by record and key and stand where the key was first met: "bidd" occurs in
  // both quotes, so it is one entry with count 2, ahead of "Mid". "note" is close to no accepted
  // key and gets no suggestion, while "Mid" differs from "mid" in case alone and gets one.
  const std::vector<Ignored> expected = {{"struct QuoteRecord", "note", "", 1},
                                         {"struct QuoteRecord", "bidd", "bid", 2},
                                         {"struct QuoteRecord", "Mid", "mid", 1},
                                         {"struct QuoteStoreRecords", "source", "", 1}};
  for (auto source : {kText, kValue, kDict}) {
    SCOPED_TRACE(static_cast<int>(source));
    // The order and the counts must agree for the three sources, so the notes cannot rest on text
    // positions.
    EXPECT_EQ(ignored_reading<QuoteStoreRecords>(source, text), expected);
    // Only known keys, or the array form: nothing to note.
    EXPECT_EQ(ignored_reading<QuoteStoreRecords>(source, R"({"reference_date": "2024-03-15", "quotes": [{"identifier": "A", "bid": 1}]})"),
              std::vector<Ignored>{});
  }
  // Array elements are matched by position, so there is no key that could be passed over.
  EXPECT_EQ(ignored_reading<QuoteStoreRecords>(kText, R"(["2024-03-15", [["A", 1.5]]])"), std::vector<Ignored>{});
  // A record that refuses unknown keys fails on the first instead.
  EXPECT_EQ(failure_of<CurveSettings>(kDict, R"({"market_index": "SOFR", "quote": []})"),
            "unknown field `quote`, expected one of `market_index`, `interpolator`, `enable_extrapolation`, `quotes`");
}

TEST(RecordReader, TakesAnAliasInPlaceOfItsKeyButNotBesideIt) {
  // The value given as "date" lands in start_date, and the optional end_date may be absent as
  // usual.
  const auto entry = read_python_value<CallEntry>(tree_of(nlohmann::ordered_json::parse(R"({"date": "2027-06-15", "strike": 101.0})")));
  EXPECT_EQ(entry.start_date, "2027-06-15");
  EXPECT_FALSE(entry.end_date.has_value());
  EXPECT_EQ(entry.strike, 101.0);
  // The message names the field's own key even though the alias was met first and the key itself
  // second.
  EXPECT_EQ(failure_of<CallEntry>(kDict, R"({"date": "a", "start_date": "b", "strike": 1})"),
            "duplicate field `start_date`");
  // strike is missing too, but an unknown key is reported as soon as it is read. The accepted
  // names list the alias before the key it stands for.
  EXPECT_EQ(failure_of<CallEntry>(kDict, R"({"date": "a", "x": 1})"),
            "unknown field `x`, expected one of `date`, `start_date`, `end_date`, `strike`");
  // The alias counts as start_date being present, so the first missing field is strike.
  EXPECT_EQ(failure_of<CallEntry>(kDict, R"({"date": "a"})"), "missing field `strike`");
}

TEST(RecordReader, ChecksIntegersAndNumbersWithoutTruncating) {
  // A number of the right kind outside the range is an "invalid value"; a number written as a
  // float is an "invalid type", even when it is whole, as 4.0 is. "-0" counts as a float because
  // no integer keeps its sign. Integers too long for 64 bits keep their digits in the message. The
  // column is that of the last digit: in {"small": 256} the number fills bytes 11 to 13.
  const struct {
    RecordSource source;
    std::string_view text;
    std::string_view message;
  } cases[] = {
      // An integer field names itself and its range, from a file and from a dict.
      {kText, R"({"small": 256})",
       "field `small`: invalid value: integer `256`, expected an integer from 0 to 255 at line 1 column 13"},
      {kText, R"({"seed": -1})",
       "field `seed`: invalid value: integer `-1`, expected a non-negative integer at line 1 column 11"},
      {kDict, R"({"seed": -1})", "field `seed`: invalid value: integer `-1`, expected a non-negative integer"},
      {kText, R"({"steps": 2147483648})",
       "field `steps`: invalid value: integer `2147483648`, expected an integer from -2147483648 to 2147483647 at line 1 "
       "column 20"},
      {kText, R"({"steps": -2147483649})",
       "field `steps`: invalid value: integer `-2147483649`, expected an integer from -2147483648 to 2147483647 at line "
       "1 column 21"},
      {kText, R"({"steps": 1.5})",
       "field `steps`: invalid type: floating point `1.5`, expected an integer from -2147483648 to 2147483647 at line 1 "
       "column 13"},
      {kText, R"({"steps": 4.0})",
       "field `steps`: invalid type: floating point `4.0`, expected an integer from -2147483648 to 2147483647 at line 1 "
       "column 13"},
      // An integer beyond 64 bits is named by its digits, and the bound it passes.
      {kText, R"({"seed": 123456789012345678901})",
       "field `seed`: invalid value: integer `123456789012345678901`, expected a non-negative integer below 2**64 at "
       "line 1 column 30"},
      {kText, R"({"steps": -123456789012345678901})",
       "field `steps`: invalid value: integer `-123456789012345678901`, expected an integer from -2147483648 to "
       "2147483647 at line 1 column 32"},
      {kText, R"({"seed": 1.2345678901234568e20})",
       "field `seed`: invalid type: floating point `1.2345678901234568e20`, expected a non-negative integer at line 1 "
       "column 30"},
      {kText, R"({"steps": 1e30})",
       "field `steps`: invalid type: floating point `1e30`, expected an integer from -2147483648 to 2147483647 at line 1 "
       "column 14"},
      {kText, R"({"steps": -0.00001})",
       "field `steps`: invalid type: floating point `-0.00001`, expected an integer from -2147483648 to 2147483647 at "
       "line 1 column 18"},
      {kText, R"({"steps": 1.5e-7})",
       "field `steps`: invalid type: floating point `1.5e-7`, expected an integer from -2147483648 to 2147483647 at line "
       "1 column 16"},
      {kText, R"({"steps": -0})",
       "field `steps`: invalid type: floating point `-0.0`, expected an integer from -2147483648 to 2147483647 at line 1 "
       "column 12"},
      {kText, R"({"flag": 1})", "field `flag`: invalid type: integer `1`, expected a boolean at line 1 column 10"},
      {kDict, R"({"steps": 1.0})", "field `steps`: unexpected type: 'float' object cannot be converted to 'int'"},
      {kDict, R"({"small": -3})", "field `small`: invalid value: integer `-3`, expected an integer from 0 to 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_of<Counts>(c.source, c.text), c.message);
  }
  // The ends of the ranges are themselves accepted. 18446744073709551615 is 2^64 - 1, which
  // neither a signed 64-bit integer nor a double can hold exactly, so it shows that seed passes
  // through neither.
  const auto limits = read_json_text<Counts>(R"({"steps": -2147483648, "small": 255, "seed": 18446744073709551615})");
  EXPECT_EQ(limits.steps, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(limits.small, 255);
  EXPECT_EQ(limits.seed, std::numeric_limits<std::uint64_t>::max());
}

// A dict's float is Python's (an int or a bool reads as float() reads it), while its flags and
// integers are JSON's: a bool for a flag only, so that a dict and its JSON text mean the same.
TEST(RecordReader, ReadsDictFloatsAsPythonDoesAndFlagsAndIntegersAsJsonDoes) {
  // small and seed are absent from the dict and keep their defaults, as they would from text.
  const auto counts = read_python_value<Counts>(tree_of(nlohmann::ordered_json::parse(R"({"steps": -3, "flag": false})")));
  EXPECT_EQ(counts.steps, -3);
  EXPECT_FALSE(counts.flag);
  // In Python bool is a subclass of int, so a plain instance check would take True as 1; the
  // reader has to tell the two apart.
  EXPECT_EQ(failure_of<Counts>(kDict, R"({"steps": true})"),
            "field `steps`: unexpected type: 'bool' object cannot be converted to 'int'");
  EXPECT_EQ(failure_of<Counts>(kDict, R"({"seed": false})"),
            "field `seed`: unexpected type: 'bool' object cannot be converted to 'int'");
  EXPECT_TRUE(read_python_value<Counts>(tree_of(nlohmann::ordered_json::parse(R"({"flag": true})"))).flag);
  // Python's own truth test would give each of these a meaning, and the non-empty string "false"
  // would even count as true. A flag takes a real bool and nothing that merely converts to one.
  const struct {
    std::string_view value;
    std::string_view python_type;
  } refused[] = {{"null", "NoneType"}, {"0", "int"}, {"1", "int"}, {"0.5", "float"}, {"\"false\"", "str"},
                 {"\"no\"", "str"},  {"[]", "list"}, {"{}", "dict"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.value);
    // The value is pasted in as JSON source, so the strings in the table carry their own quotes.
    const std::string text = "{\"flag\": " + std::string(r.value) + "}";
    EXPECT_EQ(failure_of<Counts>(kDict, text),
              "field `flag`: unexpected type: '" + std::string(r.python_type) + "' object cannot be converted to 'bool'");
    // From text the same values are refused in other words and with a position, so only the part
    // the messages share is looked for.
    EXPECT_NE(failure_of<Counts>(kText, text).find("expected a boolean"), std::string::npos);
  }
  // A Python int or bool stands for a float.
  const auto quote = nlohmann::ordered_json{{"identifier", "A"}, {"mid", 3}, {"bid", true}};
  // 3 becomes 3.0 and True becomes 1.0, as float() gives them; ask is absent from the dict and
  // stays nullopt.
  EXPECT_EQ(read_python_value<QuoteRecord>(tree_of(quote)), (QuoteRecord{"A", 3.0, 1.0, std::nullopt}));
}

// A model's parameters, as the configurations hold them: a list of entries, each naming its
// model by a tagged variant whose record carries the numbers.
struct HullWhiteParameters {
  double alpha = 0.0;
  double sigma = 0.0;
};
// Read through a free function, unlike the records around it, so the parameters themselves need no
// knowledge of the reader.
HullWhiteParameters read_value(RecordReader& r, std::type_identity<HullWhiteParameters>) {
  static constexpr VariantSpec kModels[] = {{"HullWhite", VariantShape::Struct}};
  // With one variant in the list the index can only be 0, so the content reader is all that is
  // kept of the pair.
  RecordReader content = r.read_variant(kModels).second;
  HullWhiteParameters p;
  content.read_struct_variant("Model::HullWhite", {required_field("alpha", p.alpha), required_field("sigma", p.sigma)},
                              UnknownFields::Reject);
  return p;
}
struct ModelEntry {
  std::string market_index;
  HullWhiteParameters model;
  static ModelEntry read(RecordReader& r) {
    ModelEntry e;
    std::optional<HullWhiteParameters> model;
    r.read_struct("ModelEntry", {required_field("market_index", e.market_index), required_field("model", model)},
                  UnknownFields::Reject);
    // model is a required field, so the optional is set once read_struct has returned.
    e.model = *model;
    return e;
  }
};
// Unlike its entries, this record lets unknown keys pass; the test below relies on that for a key
// whose value is NaN. counts has a default, so cases about the models leave it out.
struct ModelSettings {
  std::vector<ModelEntry> models;
  Counts counts;
  static ModelSettings read(RecordReader& r) {
    ModelSettings s;
    r.read_struct("ModelSettings", {required_field("models", s.models), defaulted_field("counts", s.counts)});
    return s;
  }
};

// JSON text reads NaN and the infinities as Python's json module writes them, so a record
// refuses them from a file exactly as from a dict: by the key path of the field, whose
// model's tag is part of it, before the reader's own words.
TEST(RecordReader, RefusesANonFiniteNumberNamingItsKeyPath) {
  // The numbers are pasted in as raw literals without quotes, so "NaN" reaches the parser as a
  // number and not as a string.
  const auto entry = [](std::string_view alpha, std::string_view sigma) {
    return R"({"market_index": "SOFR", "model": {"HullWhite": {"alpha": )" + std::string(alpha) +
           R"(, "sigma": )" + std::string(sigma) + "}}}";
  };
  // The first entry is finite in every case, so a failure must name models[1]; a path that lost
  // count of the list would show here.
  const auto settings = [&](std::string_view alpha, std::string_view sigma) {
    return R"({"models": [)" + entry("0.03", "0.01") + ", " + entry(alpha, sigma) + "]}";
  };
  // The tag HullWhite is one step of the path, between the field that holds the variant and the
  // field inside it.
  const std::string at_alpha = "field `models[1].model.HullWhite.alpha`: ";
  const std::string at_sigma = "field `models[1].model.HullWhite.sigma`: ";
  const std::string nan = "invalid value: floating point `NaN`, expected a finite number";
  const std::string inf = "invalid value: floating point `inf`, expected a finite number";
  const std::string minus_inf = "invalid value: floating point `-inf`, expected a finite number";
  const struct {
    std::string text;
    std::string message;        // the dict's; JSON text adds the position
    std::string_view refused;   // the first non-finite literal: the text's position is past it
  } cases[] = {
      {settings("NaN", "0.01"), at_alpha + nan, "NaN"},
      {settings("0.03", "Infinity"), at_sigma + inf, "Infinity"},
      {settings("-Infinity", "NaN"), at_alpha + minus_inf, "-Infinity"},
      // Where a count or a flag is read, a non-finite number is refused as such, not as a
      // number of the wrong kind.
      {R"({"models": [], "counts": {"steps": NaN}})", "field `counts.steps`: " + nan, "NaN"},
      {R"({"models": [], "counts": {"flag": -Infinity}})", "field `counts.flag`: " + minus_inf, "-Infinity"},
      {R"({"models": [{"market_index": NaN}]})", "field `models[0].market_index`: " + nan, "NaN"},
      {R"({"models": [{"market_index": "SOFR", "model": Infinity}]})", "field `models[0].model`: " + inf, "Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The offset just past the literal, counted from 0, equals the column of its last byte,
    // counted from 1: for "NaN" alone that is 0 + 3 = 3. The first occurrence is the one to find,
    // because reading stops at the first refused number.
    const std::size_t past_literal = c.text.find(c.refused) + c.refused.size();
    // From text the expected message is the dict's with the position added, so both sources share
    // one message per case.
    EXPECT_EQ(failure_of<ModelSettings>(kText, c.text),
              c.message + " at line 1 column " + std::to_string(past_literal));
    // A dict carries the same values (the JSON text here only builds its tree).
    try {
      (void)read_python_value<ModelSettings>(parse_json_text(c.text));
      // The tree comes from parse_json_text because nlohmann's parser does not accept the literals
      // NaN and Infinity.
      ADD_FAILURE() << "non-finite number accepted from a dict";
    } catch (const CvError& e) {
      // Compared whole, so a position added to a dict's message would fail here.
      EXPECT_EQ(e.detail(), c.message);
    }
  }
  // A value that is not in a record has no path to give; a key the record skips is not read.
  EXPECT_EQ(failure_of<double>(kText, "NaN"), nan + " at line 1 column 3");
  // "note" is no field of the record, so its NaN is passed over and the read succeeds.
  EXPECT_EQ(read_json_text<ModelSettings>(R"({"models": [], "note": NaN})").models.size(), 0u);
  // The parser itself keeps non-finite numbers; refusing them is left to the reading of a field.
  EXPECT_TRUE(std::isnan(parse_json_text("[NaN]").items[0].float_value));
  EXPECT_EQ(parse_json_text("-Infinity").float_value, -std::numeric_limits<double>::infinity());
}

TEST(RecordReader, ReadsEnumerationsByNameAndTaggedVariantsByKey) {
  // A variant without content can be written as its bare name or as a map from the name to null,
  // and one list may use both forms.
  EXPECT_EQ(read_json_text<std::vector<Level>>(R"(["Ask", {"Bid": null}])"), (std::vector<Level>{Level::Ask, Level::Bid}));
  EXPECT_EQ(read_python_value<Level>(tree_of(nlohmann::ordered_json::parse(R"({"Mid": null})"))), Level::Mid);
  const auto source = read_json_text<Source>(R"({"Cube": {"market_index": "SOFR"}})");
  EXPECT_TRUE(source.is_cube);
  EXPECT_EQ(source.market_index, "SOFR");

  // Names are matched with their case, so "ask" is not Ask. A value that is neither a name nor a
  // map, and a map without exactly one key, are refused in different words for a JSON value and
  // for a dict, which is why the table has both sources.
  const struct {
    RecordSource source;
    std::string_view text;
    std::string_view message;
  } level_cases[] = {
      {kText, R"("ask")", "unknown variant `ask`, expected one of `Mid`, `Bid`, `Ask` at line 1 column 5"},
      {kText, R"({"Ask": 1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
      // A dict's unit variant carries None as JSON's carries null: a value there is not ignored.
      {kDict, R"({"Ask": 1})", "invalid type: integer `1`, expected unit"},
      {kValue, "2", "invalid type: integer `2`, expected string or map"},
      {kDict, "2", "expected either a str or dict for enum"},
      {kValue, R"({"Ask": null, "Bid": null})", "invalid value: map, expected map with a single key"},
      {kDict, "{}", "expected tagged enum dict to have exactly 1 key"},
  };
  for (const auto& c : level_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_of<Level>(c.source, c.text), c.message);
  }
  // Here the variants carry a record, so the bare name "Surface" lacks its content and is refused.
  // The content follows the rules of any record: its unknown keys are rejected, and its array form
  // must hold the one element. For {"Cube": 1} the tag itself is the key path.
  const struct {
    RecordSource source;
    std::string_view text;
    std::string_view message;
  } source_cases[] = {
      {kDict, R"("Surface")", "invalid type: unit variant, expected struct variant"},
      {kText, R"({"Plane": {}})", "unknown variant `Plane`, expected `Surface` or `Cube` at line 1 column 8"},
      {kText, R"({"Surface": {"index": "SOFR"}})", "unknown field `index`, expected `market_index` at line 1 column 20"},
      {kText, R"({"Cube": 1})",
       "field `Cube`: invalid type: integer `1`, expected a map with the key `market_index` at line 1 column 10"},
      {kText, R"({"Cube": []})",
       "invalid length 0, expected struct variant Source::Cube with 1 element at line 1 column 11"},
  };
  for (const auto& c : source_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_of<Source>(c.source, c.text), c.message);
  }
}

TEST(RecordReader, ReadsMapsByTypedKeysAndRefusesAKeyGivenTwice) {
  using Fixings = std::map<std::string, std::map<TextDate, double>>;
  // The outer keys are plain strings; the inner ones go through TextDate's key hook and are stored
  // in date order.
  const auto fixings = read_json_text<Fixings>(R"({"SOFR": {"2024-01-02": 5.31, "2024-01-03": 5.32}})");
  EXPECT_EQ(fixings.at("SOFR").at(TextDate{2024, 1, 3}), 5.32);
  // The second key fills bytes 31 to 42 and the error is placed at 43, right after it, before the
  // value 5.4 is read. A map says "duplicate key" where a record says "duplicate field".
  EXPECT_EQ(failure_of<Fixings>(kText, R"({"SOFR": {"2024-01-02": 5.31, "2024-01-02" : 5.4}})"),
            "duplicate key `2024-01-02` at line 1 column 43");
  // The key has eleven characters, so TextDate refuses it on length; column 23 is its closing
  // quote.
  EXPECT_EQ(failure_of<Fixings>(kText, R"({"SOFR": {"2024-01-32x": 5.31}})"),
            "Date parsing error: input contains invalid characters at line 1 column 23");
  // The list stands where the inner map is expected, and the path names it by its key in the outer
  // map.
  EXPECT_EQ(failure_of<Fixings>(kDict, R"({"SOFR": [1]})"),
            "field `SOFR`: unexpected type: 'list' object cannot be converted to 'Mapping'");
}

TEST(RecordReader, ReportsSyntaxErrorsWithTheirPosition) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{\"quotes\": [1,]}", "trailing comma at line 1 column 15"},
      {"{\"quotes\" []}", "expected `:` at line 1 column 11"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\": 1 \"b\"}", "expected `,` or `}` at line 1 column 9"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru e", "expected ident at line 1 column 4"},
      {"+1", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"Nan", "expected ident at line 1 column 3"},
      {"-Inf", "EOF while parsing a value at line 1 column 4"},
      {"-Infinit!", "expected ident at line 1 column 9"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // AnyValue asks nothing of the document, so each failure here comes from the parser.
    EXPECT_EQ(failure_of<AnyValue>(kText, c.text), c.message);
  }
}

TEST(RecordReader, RefusesInvalidUnicodeInJsonText) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"a\xC3\"", "invalid unicode code point at line 1 column 3"},             // truncated sequence
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},          // overlong '/'
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},      // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // above U+10FFFF
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_of<std::string>(kText, c.text), c.message);
  }
  // The two escapes join into one code point: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, written as
  // the four bytes F0 9F 98 80. The escaped slash becomes a plain one.
  EXPECT_EQ(read_json_text<std::string>(R"("\ud83d\ude00 \u00e9\n\/")"), "\xF0\x9F\x98\x80 \xC3\xA9\n/");
  // Well-formed multi-byte text written without an escape comes through byte for byte.
  EXPECT_EQ(read_json_text<std::string>("\"\xE2\x82\xAC\""), "\xE2\x82\xAC");
}

TEST(RecordReader, BoundsTheNestingDepthOfEveryInput) {
  // nested(3) is "[[[]]]": as many arrays inside one another as asked for, each closed.
  const auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
  // 127 levels are the deepest accepted; the next case fails at its 128th bracket, which is also
  // its column.
  EXPECT_NO_THROW((void)parse_json_text(nested(127)));
  EXPECT_EQ(failure_of<AnyValue>(kText, nested(128)), "recursion limit exceeded at line 1 column 128");
  // An object needs a key before it can nest, so the second brace is already a syntax error and
  // the depth limit does not come into play.
  EXPECT_EQ(failure_of<AnyValue>(kText, std::string(100000, '{')),
            "key must be a string at line 1 column 2");
  // However deep the input goes, parsing stops at level 128, so the stack it uses does not grow
  // with the text.
  EXPECT_EQ(failure_of<AnyValue>(kText, std::string(100000, '[')),
            "recursion limit exceeded at line 1 column 128");
  // A deep value handed over from Python is refused the same way, without a position.
  nlohmann::ordered_json deep = nlohmann::ordered_json::array();
  // Each round wraps the value in one more array; with the innermost one that makes 201 levels,
  // well past the limit.
  for (int k = 0; k < 200; ++k) deep = nlohmann::ordered_json::array({deep});
  try {
    (void)read_python_value<QuoteStoreRecords>(tree_of(deep));
    ADD_FAILURE() << "deep value accepted";
  } catch (const CvError& e) {
    // QuoteStoreRecords would refuse a list for its kind, so this message shows that the depth is
    // checked before the record looks at its value.
    EXPECT_EQ(e.detail(), "recursion limit exceeded");
  }
}

// The capacity is lowered here so that the documents stay small; every reader is built with
// kMaxJsonValues unless told otherwise.
TEST(RecordReader, RefusesDocumentsWithMoreValuesThanItCanHold) {
  constexpr std::size_t kCapacity = 1000;
  // An array of n zeros is n + 1 values.
  const auto zeros_text = [](std::size_t n) {
    // The first zero is written outside the loop because it has no comma in front; n must
    // therefore be at least 1. The k-th zero stands at column 2k.
    std::string text = "[0";
    for (std::size_t k = 1; k < n; ++k) text += ",0";
    return text + "]";
  };
  // The same document as zeros_text builds, made directly as a tree so that no parser takes part.
  const auto zeros_tree = [](std::size_t n) { return json_array(std::vector<JsonNode>(n, json_integer(0))); };
  const auto refusal = [](auto read) {
    try {
      read();
    } catch (const CvError& e) {
      return e.detail();
    }
    // Matches none of the expected details, so a document that was accepted fails the comparison.
    // It is a std::string because both returns of the lambda must deduce one type.
    return std::string("no failure");
  };
  // 999 zeros and the array around them make exactly 1000 values, so a document that just fills
  // the capacity is accepted from each source.
  EXPECT_NO_THROW((void)RecordDocument::from_json_text(zeros_text(kCapacity - 1), kCapacity));
  EXPECT_NO_THROW((void)RecordDocument::from_json_value(zeros_tree(kCapacity - 1), kCapacity));
  EXPECT_NO_THROW((void)RecordDocument::from_python(zeros_tree(kCapacity - 1), kCapacity));
  // The text is refused at the value past the capacity (the 1000th zero, at byte 2 * 999 + 1),
  // however much follows it.
  for (const std::size_t zeros : {kCapacity, 2 * kCapacity}) {
    // The array is value 1, which makes the 1000th zero value 1001. Its column is 2 * 1000 = 2000
    // for both lengths, which shows that the count is kept while parsing and not taken at the end.
    EXPECT_EQ(refusal([&] { (void)RecordDocument::from_json_text(zeros_text(zeros), kCapacity); }),
              "document too large: more than 1000 values at line 1 column 2000");
  }
  // A tree has no positions, so the message ends after the capacity.
  EXPECT_EQ(refusal([&] { (void)RecordDocument::from_json_value(zeros_tree(kCapacity), kCapacity); }),
            "document too large: more than 1000 values");
  EXPECT_EQ(refusal([&] { (void)RecordDocument::from_python(zeros_tree(kCapacity), kCapacity); }),
            "document too large: more than 1000 values");
  // Nested values count as well as listed ones.
  const std::string nested = "[" + zeros_text(kCapacity / 2) + "," + zeros_text(kCapacity / 2) + "]";
  // Two arrays of 500 zeros count 501 values each, and the outer array makes 1003, though no
  // single array passes the limit. The message is cut at 41 characters, before the position.
  EXPECT_EQ(refusal([&] { (void)RecordDocument::from_json_text(nested, kCapacity); }).substr(0, 41),
            "document too large: more than 1000 values");
}

TEST(RecordReader, ParsesJsonTextIntoAValueRefusingRepeatedKeys) {
  const auto value = parse_json_text(R"({"b": [1, -2, 2.5, true, null], "a": "x"})");
  // The dump keeps b before a, as written, and keeps integers, a fraction, a flag and null apart.
  EXPECT_EQ(json_dump(value), R"({"b":[1,-2,2.5,true,null],"a":"x"})");
  try {
    (void)parse_json_text("{\"a\": 1,\n \"a\": 2}");
    ADD_FAILURE() << "repeated key accepted";
  } catch (const CvError& e) {
    // Lines are counted across the break: on the second line the repeated key fills columns 2 to
    // 4, and the error names its closing quote.
    EXPECT_EQ(e.detail(), "duplicate key `a` at line 2 column 4");
  }
}

// Random and mutated documents: whatever the input, the reader either reads a record or
// fails with its own error; nothing else escapes and nothing crashes.
TEST(RecordReader, FailsOnlyWithItsOwnErrorOnRandomAndMutatedInput) {
  // The first text is valid as it stands and mixes the map and array forms; the others add numbers
  // near the limits of a double, escapes and deep nesting under an ignored key, so small edits
  // reach many paths.
  const std::vector<std::string> seeds = {
      R"({"reference_date": "2024-03-15", "quotes": [{"identifier": "OIS_SOFR_1Y", "mid": 0.05}, ["A", 1, 2, 3]]})",
      R"(["2024-03-15", [{"identifier": "X", "bid": -1e308, "ask": 1.7976931348623157e308}]])",
      R"({"quotes": [], "reference_date": "2024-03-15", "extra": {"deep": [[[[{"a": "\u00e9\ud83d\ude00"}]]]]}})",
  };
  // JSON's punctuation, digits and the letters of its literals make near-valid text likely, while
  // the last three bytes are not valid UTF-8 on their own.
  const std::string alphabet = "{}[]\",:-+.eE0123456789 \n\\utrfalsn\x80\xC3\xFF";
  // The seed is fixed and the engine's sequence is set by the C++ standard, so a failing round
  // comes back on the next run.
  std::mt19937_64 rng(20240315);
  // Returns 0 to n - 1; n must not be 0, since the remainder would divide by it.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::size_t read_ok = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text = seeds[pick(seeds.size())];
    // One round in three builds up to 39 characters from nothing; the others make 1 to 4 edits to
    // a seed, which keeps most of its structure.
    if (round % 3 == 0) {
      text.clear();
      const std::size_t length = pick(40);
      for (std::size_t k = 0; k < length; ++k) text.push_back(alphabet[pick(alphabet.size())]);
    } else {
      const std::size_t edits = 1 + pick(4);
      // An edit can leave the text empty, and picking a position in it would then call pick(0), so
      // the loop ends there.
      for (std::size_t e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = pick(text.size());
        switch (pick(4)) {
          // erase stops at the end of the string, so the length picked may reach past it.
          case 0: text.erase(at, 1 + pick(8)); break;
          case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
          case 2: text[at] = alphabet[pick(alphabet.size())]; break;
          // Cuts the text off at the position, which yields documents that end in the middle of a
          // value.
          default: text.resize(at); break;
        }
      }
    }
    try {
      (void)read_json_text<QuoteStoreRecords>(text);
      // Counted so that the final check can tell whether any round got through the reader at all.
      ++read_ok;
    } catch (const CvError& e) {
      // An assertion stops at the first wrong kind and prints the text that caused it. Exceptions
      // of other types are not caught, and so fail the test as well.
      ASSERT_EQ(e.kind(), CvErrorKind::Deserialization) << text;
    }
    try {
      // The library's own parser is used, so text it refuses ends in the same error kind as a
      // failed read; text it accepts goes on to the two tree sources.
      const auto value = parse_json_text(text);
      (void)read_python_value<QuoteStoreRecords>(value);
      (void)read_json_value<CurveSettings>(value);
    } catch (const CvError& e) {
      ASSERT_EQ(e.kind(), CvErrorKind::Deserialization) << text;
    }
  }
  // Without this the test would also pass if every document were refused and no record was ever
  // read.
  EXPECT_GT(read_ok, 0u);
}

}  // namespace
}  // namespace corvane
