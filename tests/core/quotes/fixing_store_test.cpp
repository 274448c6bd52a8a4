/*
 * Reads index fixings from JSON text and from a Python-style value, looks them up by index and
 * date, and pins the exact text of each failure. The first test uses the example market file; the
 * others build their own stores by hand or from short JSON strings, so no state passes between
 * them.
 */
#include "quotes/fixing_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "market_files.hpp"
#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// A read that succeeds gives "no error", which equals none of the expected texts, so a bad input
// that is accepted fails its case.
std::string reading_error(std::string_view json) {
  try {
    (void)read_json_text<FixingStore>(json);
  } catch (const CvError& e) {
    return e.text();
  }
  return "no error";
}

TEST(FixingStore, ExampleFixingsLoadAndLookUpExactly) {
  const auto store = read_json_text<FixingStore>(testing::example_market_file("fixings.json"));
  EXPECT_EQ(store.fixing(MarketIndexKind::SOFR, Date(2025, 1, 14)), 0.0429);
  // A known index without the date and an index that is absent altogether fail with different
  // texts.
  expect_cv_error([&] { (void)store.fixing(MarketIndexKind::SOFR, Date(2025, 1, 16)); }, CvErrorKind::NotFound,
                  "Not found error: Fixings of index SOFR for date 2025-01-16 not found in fixings data.");
  expect_cv_error([&] { (void)store.fixing(MarketIndexKind::TONAR, Date(2025, 1, 14)); }, CvErrorKind::NotFound,
                  "Not found error: Index TONAR not found in fixings data.");
  const auto indices = store.indices();
  ASSERT_EQ(indices.size(), 3u);
  EXPECT_EQ(indices[0], MarketIndex(MarketIndexKind::ESTR));
  EXPECT_EQ(indices[2], MarketIndex(MarketIndexKind::SONIA));
  const auto as_dict = nlohmann::ordered_json::parse(testing::example_market_file("fixings.json"));
  EXPECT_EQ(read_python_value<FixingStore>(tree_of(as_dict)), store);
}

TEST(FixingStore, AddingKeepsDatesInOrderAndTheLastValue) {
  FixingStore store;
  store.add_fixing(MarketIndex::equity("ACME"), Date(2025, 1, 14), 101.0);
  store.add_fixing(MarketIndex::equity("ACME"), Date(2025, 1, 10), 99.0);
  // The second value for 14 January replaces 101.0, so three adds leave two dates.
  store.add_fixing(MarketIndex::equity("ACME"), Date(2025, 1, 14), 102.0);
  const auto& dates = store.fixings(MarketIndex::equity("ACME"));
  ASSERT_EQ(dates.size(), 2u);
  EXPECT_EQ(dates.begin()->first, Date(2025, 1, 10));
  EXPECT_EQ(dates.rbegin()->second, 102.0);
  // The refused NaN must not leave an empty SOFR entry behind, hence the index count of 1 below.
  expect_cv_error([&] { store.add_fixing(MarketIndexKind::SOFR, Date(2025, 1, 14), std::nan("")); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Fixing of index SOFR for date 2025-01-14 must be a finite number, got NaN");
  EXPECT_EQ(store.index_count(), 1u);
}

TEST(FixingStore, RecordReading) {
  // An index with no dates is kept and an unknown field is skipped.
  const auto empty_index = read_json_text<FixingStore>(R"({"values": {"EURIBOR3m": {}}, "source": 1})");
  EXPECT_TRUE(empty_index.fixings(MarketIndexKind::EURIBOR3m).empty());
  // A record may also be an array of its fields in order, so the inner {} is an empty values map.
  EXPECT_EQ(read_json_text<FixingStore>(R"([{}])").index_count(), 0u);
  // Columns count from 1 and mostly point at the last character read: in the 2025-02-30 case,
  // column 33 is the closing quote of the date key.
  const struct {
    const char* json;
    const char* text;
  } bad[] = {
      {R"({})", "Deserialization error: missing field `values` at line 1 column 2"},
      {R"({"values": {"Equity": {}}})",
       "Deserialization error: invalid type: unit variant, expected newtype variant at line 1 column 20"},
      {R"({"values": {"SOFR": {"2025-01-14": 0.04, "2025-01-14": 0.05}}})",
       "Deserialization error: duplicate key `2025-01-14` at line 1 column 53"},
      {R"({"values": {"SOFR": {"2025-02-30": 0.04}}})",
       "Deserialization error: Date parsing error: input is out of range at line 1 column 33"},
      {R"({"values": {"SOFR": {}, "SOFR": {}}})", "Deserialization error: duplicate key `SOFR` at line 1 column 30"},
      {R"({"values": []})",
       "Deserialization error: field `values`: invalid type: sequence, expected a map at line 1 column 11"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(reading_error(c.json), c.text);
  }
}

}  // namespace
}  // namespace corvane
