// The reader over the library's own value types, read through their hooks: their
// messages come through with the reader's positions.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "time/date_json.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The currencies are optionals so that the record can exist before they are read. Both fields are
// required, so a completed read leaves them set and the test may dereference them.
struct FxRate {
  std::optional<Currency> base, quote;
  double rate = 0.0;
  static FxRate read(RecordReader& r) {
    FxRate x;
    r.read_struct("FxRate", {required_field("base", x.base), required_field("quote", x.quote),
                             required_field("rate", x.rate)});
    return x;
  }
};

struct Fixing {
  std::optional<MarketIndex> index;
  std::map<Date, double> values;
  Period tenor;
  Frequency frequency = Frequency::Annual;
  static Fixing read(RecordReader& r) {
    Fixing f;
    r.read_struct("Fixing", {required_field("index", f.index), required_field("values", f.values),
                             defaulted_field("tenor", f.tenor), defaulted_field("frequency", f.frequency)});
    return f;
  }
};

// Returns the failure's detail after checking its kind. A read that succeeds marks the test failed
// and returns an empty string.
std::string failure_of_text(std::string_view text) {
  try {
    (void)read_json_text<Fixing>(text);
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Deserialization);
    return e.detail();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

TEST(RecordReaderLibraryTypes, ReadsCurrenciesIndicesDatesAndPeriodsThroughTheirJsonForms) {
  const auto rates = read_json_text<std::vector<FxRate>>(R"([{"base": "EUR", "quote": "USD", "rate": 1.0842}])");
  ASSERT_EQ(rates.size(), 1u);
  EXPECT_EQ(*rates[0].base, Currency::EUR);
  EXPECT_EQ(*rates[0].quote, Currency::USD);
  const auto fixing = read_json_text<Fixing>(
      R"({"index": "SOFR", "values": {"2024-01-02": 0.0531, "2024-01-03": 0.0532}, "tenor": "3M", "frequency": "Quarterly"})");
  EXPECT_EQ(*fixing.index, MarketIndex::parse("SOFR"));
  EXPECT_EQ(fixing.values.at(Date(2024, 1, 3)), 0.0532);
  EXPECT_EQ(fixing.tenor, Period::parse("3M"));
  EXPECT_EQ(fixing.frequency, Frequency::Quarterly);
}

TEST(RecordReaderLibraryTypes, KeepsTheMessagesOfTheTypesOwnReaders) {
  // The type's message gets the key path in front and the position behind: the 5 is byte 11 of the
  // text.
  EXPECT_EQ(failure_of_text(R"({"index": 5, "values": {}})"),
            "field `index`: invalid type: integer `5`, expected string or map at line 1 column 11");
  // The failing date is a map key, so no path is given; column 41 is the closing quote of that
  // key.
  EXPECT_EQ(failure_of_text(R"({"index": "SOFR", "values": {"2024-02-30": 1.0}})"),
            "Date parsing error: input is out of range at line 1 column 41");
  // Compares the first 28 characters, up to the start of the list of accepted names, so that the
  // test does not depend on which frequencies exist.
  EXPECT_EQ(failure_of_text(R"({"index": "SOFR", "values": {}, "frequency": "Weekly2"})").substr(0, 28),
            "unknown variant `Weekly2`, e");
}

}  // namespace
}  // namespace corvane
