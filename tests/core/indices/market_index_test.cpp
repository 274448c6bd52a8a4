/*
 * Pins how a market index is made, compared, hashed, printed and carried through text and JSON. An
 * index is a kind plus, for some kinds, a payload; its identity rests on both, while different
 * indices may share a display text. Reading plain text is lenient, and what fits no rule is kept
 * as Other. The JSON readers are strict and refuse an unknown name, so the two ways in accept
 * different spellings. Names, error sentences and stable hashes are compared with literals, so a
 * change to one of them shows up here.
 */
#include "indices/market_index.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// Position matters: the test below casts each place in this list to a MarketIndexKind, so the
// names must stand in the order of the enumerators.
const char* const kUnitNames[] = {
    "SOFR",      "SOFRCompounded", "TermSOFR1m", "TermSOFR3m", "TermSOFR6m", "TermSOFR12m",
    "ESTR",      "EURIBOR1m",      "EURIBOR3m",  "EURIBOR6m",  "EURIBOR12m", "SONIA",
    "TONAR",     "TIBOR3m",        "TIBOR6m",    "SARON",      "CORRA",      "AONIA",
    "NZONIA",    "NOWA",           "SWESTR",     "ICP",        "VIX",
};

TEST(MarketIndex, UnitKindsRoundTripThroughTextAndJson) {
  ASSERT_EQ(std::size(kUnitNames), 23u);
  for (std::size_t i = 0; i < std::size(kUnitNames); ++i) {
    SCOPED_TRACE(kUnitNames[i]);
    const MarketIndex index(static_cast<MarketIndexKind>(i));
    EXPECT_EQ(index.to_string(), kUnitNames[i]);
    EXPECT_EQ(index.debug_string(), kUnitNames[i]);
    EXPECT_EQ(MarketIndex::parse(kUnitNames[i]), index);
    // Places 0 to 21, SOFR to ICP, are rate indices; 22, VIX, is not. A rate kind placed after VIX
    // would need a different test here.
    EXPECT_EQ(index.is_rate_index(), i < 22);
    const JsonNode j = write_json(index);
    // A kind without payload is written as a bare JSON string, not as an object.
    EXPECT_EQ(json_dump(j), nlohmann::json(kUnitNames[i]).dump());
    EXPECT_EQ(read_json_value<MarketIndex>(j), index);
  }
}

// Names match to the letter: a blank or a small letter turns SOFR into Other, with the text kept
// as it came. Inside FX:, Credit( ) and Collateral( ) the payload is trimmed, so "FX: EURUSD "
// still gives a pair. A pair or collateral payload that doesn't parse sends the whole text to
// Other instead of throwing. Collateral may name one currency twice, as in USD/USD; an FX pair may
// not.
TEST(MarketIndex, ParserRulesAndTheirFallbackToOther) {
  const struct {
    std::string text;
    MarketIndex expected;
    // Display text need not parse back: Credit(ACME) shows as CREDIT:ACME, which read again
    // becomes Other. FX:EURUSD does come back as the same pair.
    std::string display;
  } cases[] = {
      {"\xE2\x82\xACSTR", MarketIndexKind::ESTR, "ESTR"},
      {"sofr", MarketIndex::other("sofr"), "sofr"},
      {" SOFR", MarketIndex::other(" SOFR"), " SOFR"},
      {"SOFR ", MarketIndex::other("SOFR "), "SOFR "},
      {"Euribor3m", MarketIndex::other("Euribor3m"), "Euribor3m"},
      {"Equity", MarketIndex::other("Equity"), "Equity"},
      {"FX:EURUSD", MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)), "FX:EURUSD"},
      {"FX: EURUSD ", MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)), "FX:EURUSD"},
      {"FX:EURUS", MarketIndex::other("FX:EURUS"), "FX:EURUS"},
      {"FX:EUREUR", MarketIndex::other("FX:EUREUR"), "FX:EUREUR"},
      {"FX:", MarketIndex::other("FX:"), "FX:"},
      {"Credit( ACME )", MarketIndex::credit("ACME"), "CREDIT:ACME"},
      {"Credit()", MarketIndex::credit(""), "CREDIT:"},
      {"Credit(ACME", MarketIndex::other("Credit(ACME"), "Credit(ACME"},
      {"Collateral(USD/EUR)", MarketIndex::collateral(Currency::USD, Currency::EUR), "COLL:USD/EUR"},
      {"Collateral( USD / EUR )", MarketIndex::collateral(Currency::USD, Currency::EUR), "COLL:USD/EUR"},
      {"Collateral(USD/USD)", MarketIndex::collateral(Currency::USD, Currency::USD), "COLL:USD/USD"},
      {"Collateral(USDEUR)", MarketIndex::other("Collateral(USDEUR)"), "Collateral(USDEUR)"},
      {"Collateral(/)", MarketIndex::other("Collateral(/)"), "Collateral(/)"},
      {"Collateral(USD/XXX)", MarketIndex::other("Collateral(USD/XXX)"), "Collateral(USD/XXX)"},
      {"Collateral(USD/EUR/GBP)", MarketIndex::other("Collateral(USD/EUR/GBP)"), "Collateral(USD/EUR/GBP)"},
      {"EQ:ACME", MarketIndex::other("EQ:ACME"), "EQ:ACME"},
      {"CREDIT:ACME", MarketIndex::other("CREDIT:ACME"), "CREDIT:ACME"},
      {"COLL:USD/EUR", MarketIndex::other("COLL:USD/EUR"), "COLL:USD/EUR"},
      {"", MarketIndex::other(""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto index = MarketIndex::parse(c.text);
    EXPECT_EQ(index, c.expected);
    EXPECT_EQ(index.to_string(), c.display);
  }
}

TEST(MarketIndex, DataKindsCompareByPayloadNotByDisplay) {
  // Both show as SOFR, yet they are different indices, so a lookup by one won't find the other.
  EXPECT_NE(MarketIndex::other("SOFR"), MarketIndex(MarketIndexKind::SOFR));
  EXPECT_NE(MarketIndex::other("SOFR").stable_hash(), MarketIndex(MarketIndexKind::SOFR).stable_hash());
  // The text is EQ:ACME on both sides, and the next line shows the two are still unequal, so
  // to_string can't serve as a key.
  EXPECT_EQ(MarketIndex::equity("ACME").to_string(), MarketIndex::other("EQ:ACME").to_string());
  EXPECT_NE(MarketIndex::equity("ACME"), MarketIndex::other("EQ:ACME"));
  EXPECT_NE(MarketIndex::equity("ACME"), MarketIndex::credit("ACME"));
  EXPECT_NE(MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)),
            MarketIndex::fx_pair(FxPair(Currency::USD, Currency::EUR)));
  // The same two currencies in the same order: the kind alone tells these apart.
  EXPECT_NE(MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)),
            MarketIndex::collateral(Currency::EUR, Currency::USD));
  EXPECT_EQ(MarketIndex::credit("ACME"), MarketIndex::parse("Credit(ACME)"));
}

// Debug text names the kind, so it separates indices that the display merges. String payloads are
// quoted and escaped: quotes and backslashes get a backslash in front, and a line break is written
// as two characters, which keeps the text on one line.
TEST(MarketIndex, DebugTextShowsTheVariantAndPayload) {
  const struct {
    MarketIndex index;
    std::string debug;
  } cases[] = {
      {MarketIndex::equity("ACME"), "Equity(\"ACME\")"},
      {MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)), "FxPair(FxPair { base: EUR, quote: USD })"},
      {MarketIndex::collateral(Currency::USD, Currency::EUR), "Collateral(USD, EUR)"},
      {MarketIndex::credit("A \"B\"\\C"), "Credit(\"A \\\"B\\\"\\\\C\")"},
      {MarketIndex::other("x\ny"), "Other(\"x\\ny\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(c.index.debug_string(), c.debug);
  }
}

// Fixed values catch a change in what is fed to the hash, or in its order, even when equal indices
// would still hash alike.
TEST(MarketIndex, StableHashFollowsTheDocumentedFeed) {
  // CPython's bytes hash of the same feed under PYTHONHASHSEED=0 (SipHash-1-3, zero key).
  const struct {
    MarketIndex index;
    std::uint64_t expected;
  } cases[] = {
      {MarketIndexKind::SOFR, 0xbd60acb658c79e45ULL},
      {MarketIndex::equity("ACME"), 0x453e056fa32e2092ULL},
      {MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)), 0x1974eef0896b1db3ULL},
      {MarketIndex::collateral(Currency::USD, Currency::EUR), 0xf682b15826d5cda7ULL},
      {MarketIndex::other(""), 0xe253a1c3afe00429ULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index.debug_string());
    EXPECT_EQ(c.index.stable_hash(), c.expected);
  }
}

// Indices that agree in all but one part of their payload: each must land in its own
// bucket of a map, or lookups among curves of one kind degrade to comparisons.
TEST(MarketIndex, LookupHashSeparatesIndicesThatShareAPart) {
  // The entries rule out shortcuts: one name under three kinds, swapped currencies, and two names
  // of 25 characters that differ in the last alone, which a hash of the first few bytes would
  // merge. The length 5 keeps the zero byte after ACME; without it the string would end there and
  // repeat the entry above.
  const std::vector<MarketIndex> indices = {
      MarketIndexKind::SOFR,
      MarketIndexKind::ESTR,
      MarketIndex::equity("ACME"),
      MarketIndex::credit("ACME"),
      MarketIndex::other("ACME"),
      MarketIndex::other(std::string("ACME\0", 5)),
      MarketIndex::other("SOFR"),
      MarketIndex::other(""),
      MarketIndex::equity("ACME CORPORATION HOLDINGS"),
      MarketIndex::equity("ACME CORPORATION HOLDINGT"),
      MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)),
      MarketIndex::fx_pair(FxPair(Currency::USD, Currency::EUR)),
      MarketIndex::collateral(Currency::USD, Currency::EUR),
      MarketIndex::collateral(Currency::EUR, Currency::USD),
      MarketIndex::collateral(Currency::USD, Currency::USD),
  };
  // Holds hash values, not indices: a set of indices would settle equal hashes with == and hide
  // the collision.
  std::unordered_set<std::size_t> hashes;
  for (const MarketIndex& index : indices) {
    SCOPED_TRACE(index.debug_string());
    EXPECT_TRUE(hashes.insert(std::hash<MarketIndex>{}(index)).second);
  }
}

// The object's one key names the kind and its value is the payload: a string, a pair as its own
// record, or two currencies in order. This tag keeps an Other holding SOFR apart from the kind
// SOFR, which is a bare string.
TEST(MarketIndex, JsonFormsOfDataKindsRoundTrip) {
  const struct {
    MarketIndex index;
    std::string json;
  } cases[] = {
      {MarketIndex::equity("ACME"), R"({"Equity":"ACME"})"},
      {MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)), R"({"FxPair":{"base":"EUR","quote":"USD"}})"},
      {MarketIndex::collateral(Currency::USD, Currency::EUR), R"({"Collateral":["USD","EUR"]})"},
      {MarketIndex::credit("ACME"), R"({"Credit":"ACME"})"},
      {MarketIndex::other("SOFR"), R"({"Other":"SOFR"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(json_dump(write_json(c.index)), c.json);
    EXPECT_EQ(read_json_value<MarketIndex>(tree_of(nlohmann::json::parse(c.json))), c.index);
    // Reads the text directly, without the tree built for the line before; both routes must reach
    // the same index.
    EXPECT_EQ(read_json_text<MarketIndex>(c.json), c.index);
  }
  // A form that is read but not written: a kind without payload as a key with null. A number in
  // place of null is refused, as a case below shows.
  EXPECT_EQ(read_json_value<MarketIndex>(tree_of(nlohmann::json::parse(R"({"SOFR":null})"))), MarketIndex(MarketIndexKind::SOFR));
}

// Nothing falls back to Other here: sofr, the euro-sign spelling and EQ:ACME, which plain parsing
// takes, are refused as unknown names. A known name is then held to the shape of its payload:
// Equity alone lacks its string, and Collateral needs exactly two currencies.
TEST(MarketIndex, JsonReaderErrors) {
  // The 23 names of kUnitNames in the same order, then the five kinds with payload. A new kind
  // must be added here too, as the message lists them in full.
  const std::string all_names =
      "`SOFR`, `SOFRCompounded`, `TermSOFR1m`, `TermSOFR3m`, `TermSOFR6m`, `TermSOFR12m`, `ESTR`, "
      "`EURIBOR1m`, `EURIBOR3m`, `EURIBOR6m`, `EURIBOR12m`, `SONIA`, `TONAR`, `TIBOR3m`, `TIBOR6m`, "
      "`SARON`, `CORRA`, `AONIA`, `NZONIA`, `NOWA`, `SWESTR`, `ICP`, `VIX`, `Equity`, `FxPair`, "
      "`Collateral`, `Credit`, `Other`";
  const std::string prefix = "Deserialization error: ";
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      {R"("sofr")", prefix + "unknown variant `sofr`, expected one of " + all_names},
      {"\"\xE2\x82\xACSTR\"", prefix + "unknown variant `\xE2\x82\xACSTR`, expected one of " + all_names},
      {R"("EQ:ACME")", prefix + "unknown variant `EQ:ACME`, expected one of " + all_names},
      {R"("Equity")", prefix + "invalid type: unit variant, expected newtype variant"},
      {R"("Collateral")", prefix + "invalid type: unit variant, expected tuple variant"},
      {R"({"Collateral":["USD"]})",
       prefix + "invalid length 1, expected tuple variant MarketIndex::Collateral with 2 elements"},
      {R"({"Collateral":["USD","EUR","GBP"]})",
       prefix + "invalid length 3, expected tuple variant MarketIndex::Collateral with 2 elements"},
      {R"({"Collateral":"USD/EUR"})",
       prefix + "invalid type: string \"USD/EUR\", expected tuple variant MarketIndex::Collateral"},
      {R"({"Collateral":["USD","usd"]})", prefix + "unknown variant `usd`, expected one of `USD`, `EUR`, `JPY`, "
                                                   "`ZAR`, `CLP`, `CLF`, `CHF`, `BRL`, `COP`, `MXN`, `AUD`, `CAD`, "
                                                   "`CNY`, `GBP`, `NZD`, `NOK`, `SEK`, `PEN`, `CNH`, `INR`, `TWD`, "
                                                   "`HKD`, `KRW`, `DKK`, `IDR`"},
      {R"({"Equity":5})", prefix + "field `Equity`: invalid type: integer `5`, expected a string"},
      {R"({"FxPair":{"base":"EUR"}})", prefix + "missing field `quote`"},
      {R"({"SOFR":1})", prefix + "invalid type: integer `1`, expected unit"},
      {R"({})", prefix + "invalid value: map, expected map with a single key"},
      {R"({"Equity":"A","Credit":"B"})", prefix + "invalid value: map, expected map with a single key"},
      {R"(true)", prefix + "invalid type: boolean `true`, expected string or map"},
      {R"([])", prefix + "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    expect_cv_error([&] { (void)read_json_value<MarketIndex>(tree_of(nlohmann::json::parse(c.json))); }, CvErrorKind::Deserialization,
                    c.message);
  }
}

TEST(MarketIndex, RecordReaderReadsTheTaggedFormFromTextAndDicts) {
  EXPECT_EQ(read_json_text<MarketIndex>(R"( {"Collateral": ["USD", "EUR"]} )"),
            MarketIndex::collateral(Currency::USD, Currency::EUR));
  // ordered_json keeps members in the order written, as a Python dict does; the plain json type
  // sorts them by key.
  EXPECT_EQ(read_python_value<MarketIndex>(tree_of(nlohmann::ordered_json::parse(R"({"FxPair": {"base": "EUR", "quote": "USD"}})"))),
            MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)));
  const struct {
    // The source also decides the wording. Errors from text end with a line and column: counted
    // from 1, column 23 in the first case is the closing brace, just after the array. Errors from
    // a dict carry no position, and the object with two keys gets a different sentence from each
    // reader.
    RecordSource source;
    std::string text;
    std::string message;
  } failures[] = {
      {RecordSource::JsonText, R"({"Collateral": ["USD"]})",
       "Deserialization error: invalid length 1, expected tuple variant MarketIndex::Collateral with 2 elements at "
       "line 1 column 23"},
      {RecordSource::PythonDict, R"({"Collateral": ["USD", "EUR", "GBP"]})",
       "Deserialization error: expected sequence of length 2, got 3"},
      {RecordSource::JsonText, R"({"Equity": "A", "Other": "B"})",
       "Deserialization error: invalid value: map, expected map with a single key at line 1 column 0"},
      {RecordSource::PythonDict, R"({"Equity": "A", "Other": "B"})",
       "Deserialization error: expected tagged enum dict to have exactly 1 key"},
      {RecordSource::PythonDict, R"(5)", "Deserialization error: expected either a str or dict for enum"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.text);
    expect_cv_error(
        [&] {
          // The text reader needs the raw text to report positions; the dict reader is given a
          // tree that is already built.
          if (f.source == RecordSource::JsonText) {
            (void)read_json_text<MarketIndex>(f.text);
          } else {
            (void)read_python_value<MarketIndex>(tree_of(nlohmann::ordered_json::parse(f.text)));
          }
        },
        CvErrorKind::Deserialization, f.message);
  }
}

}  // namespace
}  // namespace corvane
