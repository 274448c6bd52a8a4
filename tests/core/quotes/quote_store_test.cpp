/*
 * Tests the path from market data to a QuoteStore: text or a Python-like tree is read into
 * QuoteStoreRecords, and from_records then parses each identifier and checks the levels. The two
 * stages fail differently, the reader with Deserialization errors that give a line and column, the
 * store with errors that name the quote. Further tests cover lookup, replacement of a repeated
 * identifier and the sorted order of identifiers. The example USD market file serves as the
 * realistic input, so some checks depend on its contents.
 */
#include "quotes/quote_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "market_files.hpp"
#include "instruments/rates/ois_conventions.hpp"
#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// Runs both stages in one call, so a CvError from here may come from reading the JSON or from
// building the store. Tests of the reader alone call read_json_text directly.
QuoteStore store_from_json(std::string_view text) {
  return QuoteStore::from_records(read_json_text<QuoteStoreRecords>(text));
}

// Returns the message for the caller to compare. When nothing is thrown, the text "no error" makes
// that comparison fail visibly. The kind is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string deserialization_text(const std::function<void()>& read) {
  try {
    read();
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Deserialization);
    return e.text();
  }
  return "no error";
}

TEST(QuoteStore, ExampleUsdMarketLoadsWithEveryQuoteParsed) {
  const QuoteStore store = store_from_json(testing::example_market_file("quotes_usd.json"));
  EXPECT_EQ(store.reference_date(), Date(2025, 1, 15));
  const auto ids = store.identifiers();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  std::size_t sofr_ois = 0;
  // Each match adds one, as true converts to 1.
  for (const auto& id : ids) sofr_ois += id.starts_with("OIS_USD_SOFR_");
  EXPECT_GE(sofr_ois, 30u);
  // An unknown identifier gives a null pointer, so this is asserted before it is dereferenced. The
  // lookups further down dereference at once and rely on those identifiers being in the example
  // file.
  const Quote* fifty = store.quote("OIS_USD_SOFR_50Y");
  ASSERT_NE(fifty, nullptr);
  EXPECT_EQ(fifty->details.tenor, Period(50, TimeUnit::Years));
  EXPECT_LT(fifty->levels.value(Level::Bid), fifty->levels.value(Level::Ask));
  EXPECT_EQ(store.quote("Future_USD_SOFR_H5")->details.contract_code, "H5");
  EXPECT_EQ(store.quote("OIS_GBP_SONIA_10Y")->details.ois_conventions().spot_lag, 0);
  EXPECT_EQ(store.quote("OIS_EUR_ESTR_1Y")->details.currency, Currency::EUR);
}

// The Python dict bridge and JSON text read through one reader: the same content gives the
// same store, whatever the key order.
TEST(QuoteStore, TheSameRecordFromADictAndFromJsonTextGivesAnEqualStore) {
  const std::string text = testing::example_market_file("quotes_usd.json");
  const auto from_text = store_from_json(text);
  const auto as_dict = nlohmann::ordered_json::parse(text);
  // ordered_json keeps keys in the order they are assigned, so the reader meets quotes before
  // reference_date in this tree.
  nlohmann::ordered_json reordered;
  reordered["quotes"] = as_dict["quotes"];
  reordered["reference_date"] = as_dict["reference_date"];
  const auto from_dict = QuoteStore::from_records(read_python_value<QuoteStoreRecords>(tree_of(reordered)));
  EXPECT_EQ(from_dict, from_text);
  // The store keeps one quote per identifier, so equal sizes also show that the example file
  // repeats none.
  EXPECT_EQ(from_dict.size(), as_dict["quotes"].size());
}

TEST(QuoteStore, RecordsReadByTheSharedConventions) {
  // A record may be an array, read by position, or a map. The array stops after the identifier and
  // leaves the three levels unset. In the map, a null mid counts as unset, the integer 1 becomes
  // 1.0 and the unknown key extra is skipped.
  const auto records = read_json_text<QuoteStoreRecords>(
      R"({"quotes": [["OIS_USD_SOFR_1Y"], {"identifier": "OIS_USD_SOFR_2Y", "mid": null, "bid": 1, "extra": [1, 2]}],
          "reference_date": "2025-01-15"})");
  ASSERT_EQ(records.quotes.size(), 2u);
  EXPECT_EQ(records.quotes[0], (QuoteRecord{"OIS_USD_SOFR_1Y", {}, {}, {}}));
  EXPECT_EQ(records.quotes[1], (QuoteRecord{"OIS_USD_SOFR_2Y", {}, 1.0, {}}));
  EXPECT_TRUE(read_json_text<QuoteStoreRecords>(R"({"reference_date": "2025-01-15", "quotes": []})").quotes.empty());

  // Columns count from 1 and mark where the reader noticed the problem: 45 is the 5 itself, 54 the
  // brace closing the record without an identifier, and 55 the end of the second quotes key.
  // Changing the spacing in a row's JSON shifts its column.
  const struct {
    const char* json;
    const char* text;
  } bad[] = {
      {R"({})", "Deserialization error: missing field `reference_date` at line 1 column 2"},
      {R"({"reference_date": "2025-01-15", "quotes": [{"mid": 1}]})",
       "Deserialization error: missing field `identifier` at line 1 column 54"},
      {R"({"reference_date": "2025-01-15", "quotes": [5]})",
       "Deserialization error: field `quotes[0]`: invalid type: integer `5`, expected a map with the keys "
       "`identifier`, `mid`, `bid` and `ask` at line 1 column 45"},
      {R"(["2025-01-15"])",
       "Deserialization error: invalid length 1, expected struct QuoteStoreRecords with 2 elements at line 1 column 14"},
      {R"({"reference_date": "2025-01-15", "quotes": [], "quotes": []})",
       "Deserialization error: duplicate field `quotes` at line 1 column 55"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(deserialization_text([&] { (void)read_json_text<QuoteStoreRecords>(c.json); }), c.text);
  }
}

TEST(QuoteStore, ALaterRecordWithTheSameIdentifierReplacesTheEarlierOne) {
  const auto store = store_from_json(R"({"reference_date": "2025-01-15", "quotes": [
      {"identifier": "OIS_USD_SOFR_1Y", "mid": 0.04}, {"identifier": "OIS_USD_SOFR_1Y", "bid": 0.041, "ask": 0.043}]})");
  EXPECT_EQ(store.size(), 1u);
  // The later record replaces the earlier one completely. Levels are not merged, so the mid of
  // 0.04 is gone and asking for it throws.
  EXPECT_EQ(store.quote("OIS_USD_SOFR_1Y")->levels, (QuoteLevels{{}, 0.041, 0.043}));
  expect_cv_error([&] { (void)store.quote("OIS_USD_SOFR_1Y")->levels.value(Level::Mid); }, CvErrorKind::NotFound,
                  "Not found error: No mid quote available");
  // Lookup is exact: neither a difference in case nor a leading space is forgiven. A miss is a
  // null pointer from quote and an empty result from select.
  EXPECT_EQ(store.quote("ois_usd_sofr_1y"), nullptr);
  EXPECT_FALSE(store.select(" OIS_USD_SOFR_1Y"));
}

TEST(QuoteStore, AnIdentifierThatDoesNotParseFailsTheStoreNamingIt) {
  // One bad identifier fails the whole load, even though the record before it is valid. The inner
  // message is kept complete, with its own prefix, behind the QuoteParsing prefix and the
  // identifier.
  expect_cv_error(
      [] {
        (void)store_from_json(R"({"reference_date": "2025-01-15", "quotes": [
            {"identifier": "OIS_USD_SOFR_1Y", "mid": 0.04}, {"identifier": "OIS_USX_SOFR_2Y", "mid": 0.04}]})");
      },
      CvErrorKind::QuoteParsing, "Quote parsing error: OIS_USX_SOFR_2Y: Invalid value error: Invalid currency: USX");
}

// Python floats reach the reader as they are; a NaN or infinite level is refused at once.
TEST(QuoteStore, NonFiniteLevelsAreRefusedNamingTheQuote) {
  // The records are built directly because JSON has no literal for NaN or infinity. The levels are
  // in the order mid, bid, ask, so the NaN is the bid.
  QuoteStoreRecords records{Date(2025, 1, 15), {{"OIS_USD_SOFR_1Y", 0.04, std::nan(""), {}}}};
  expect_cv_error([&] { (void)QuoteStore::from_records(records); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Quote OIS_USD_SOFR_1Y has a non-finite bid level: NaN");
  // The bid is cleared first so that the infinite ask is the sole bad level and the message must
  // name it.
  records.quotes[0].bid.reset();
  records.quotes[0].ask = std::numeric_limits<double>::infinity();
  expect_cv_error([&] { (void)QuoteStore::from_records(records); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Quote OIS_USD_SOFR_1Y has a non-finite ask level: inf");
}

TEST(QuoteStore, AddQuoteReplacesAndSelectCopies) {
  QuoteStore store(Date(2025, 1, 15));
  EXPECT_FALSE(store.select("OIS_USD_SOFR_1Y"));
  store.add_quote({QuoteDetails::parse("OIS_USD_SOFR_1Y"), {0.04, {}, {}}});
  store.add_quote({QuoteDetails::parse("OIS_USD_SOFR_1Y"), {0.05, {}, {}}});
  // Calls go through the QuoteSelector base from here, which checks that the interface sees the
  // replaced quote and the store's date.
  const QuoteSelector& selector = store;
  EXPECT_EQ(selector.select("OIS_USD_SOFR_1Y")->levels.mid, 0.05);
  EXPECT_EQ(selector.reference_date(), Date(2025, 1, 15));
}

TEST(QuoteStore, IdentifiersAreSortedByteByByte) {
  QuoteStore store(Date(2025, 1, 15));
  for (const char* id : {"OIS_USD_SOFR_1Y", "Cds_abc_USD_5Y", "OIS_USD_SOFR_10Y", "Cds_ABC_USD_5Y"}) {
    store.add_quote({QuoteDetails::parse(id), {}});
  }
  // Upper case sorts before lower case, so ABC precedes abc. 10Y precedes 1Y because the character
  // 0 is less than Y, which means the order does not follow the length of the tenor.
  EXPECT_EQ(store.identifiers(),
            (std::vector<std::string>{"Cds_ABC_USD_5Y", "Cds_abc_USD_5Y", "OIS_USD_SOFR_10Y", "OIS_USD_SOFR_1Y"}));
}

}  // namespace
}  // namespace corvane
