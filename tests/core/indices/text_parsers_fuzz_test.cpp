// Feeds the currency, FX-pair and market-index readers thousands of random and mutated
// texts: only the documented errors may come out, and their messages are valid UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/fx_pair.hpp"
#include "indices/market_index.hpp"
#include "support/text_mutator.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// Relies on utf8_lossy returning valid text as it is and altering broken sequences, so equality
// means there was nothing to repair.
bool is_valid_utf8(const std::string& text) { return utf8_lossy(text) == text; }

// Only the beginnings of the messages are compared, because what follows depends on the input.
void expect_documented(const CvError& e, const std::vector<std::string>& prefixes, const std::string& input) {
  EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue) << input;
  EXPECT_TRUE(is_valid_utf8(e.text())) << input;
  bool known = false;
  for (const auto& p : prefixes) known = known || e.text().starts_with(p);
  EXPECT_TRUE(known) << e.text();
}

// Each text goes through all three readers. The two that may throw have their own try blocks, so a
// refusal by one does not keep the next from running; an exception other than CvError leaves the
// test body and fails it.
TEST(TextParsers, RandomAndMutatedTextsGiveOnlyDocumentedErrors) {
  const std::vector<std::string> currency_errors = {"Invalid value error: Invalid currency: "};
  // A pair can also fail on one of its halves, so the currency error is allowed here too.
  const std::vector<std::string> pair_errors = {"Invalid value error: Invalid currency: ",
                                                "Invalid value error: FxPair: expected 6-character ISO pair, got \"",
                                                "Invalid value error: FxPair: base and quote must differ, got "};
  // The first list holds whole texts, the second fragments, among them incomplete UTF-8 such as
  // the first two bytes of a three-byte sequence. The NUL is built with a length because a plain
  // literal would convert to an empty string.
  TextMutator mutator(
      20240611,
      {"USD", " EUR ", "EURUSD", "FX:EURUSD", "FX:GBPJPY", "Credit(ACME)", "Collateral(USD/EUR)", "SOFR",
       "\xE2\x82\xACSTR", "EURIBOR3m", "TIBOR6m", "VIX", "", "Collateral( CHF / JPY )"},
      {"\xE2\x82\xAC", "\xC2\xA0", "\xE3\x80\x80", "\xFF", "\xC2", "\xE2\x82", "/", "(", ")", ":", " ", "\t",
       "\"", "\\", std::string(1, '\0'), "FX:", "Credit(", "Collateral(", "USD", "eur", "\xF0\x9F\x92\xB6"});
  for (int i = 0; i < 5000; ++i) {
    const std::string text = mutator.next();
    try {
      const Currency c = parse_currency(text);
      // Accepted text must be the code itself apart from outer white space: " EUR " may give EUR,
      // while taking "eur" for EUR would fail here.
      EXPECT_EQ(as_str(c), trim_white_space(text));
    } catch (const CvError& e) {
      expect_documented(e, currency_errors, text);
    }
    try {
      const FxPair pair = FxPair::parse(text);
      EXPECT_EQ(FxPair::parse(pair.to_string()), pair);
    } catch (const CvError& e) {
      expect_documented(e, pair_errors, text);
    }
    // Stands outside a try block: this reader has to accept every text, so a throw fails the test.
    // What it reads as Other must keep its text unchanged, outer white space included.
    const MarketIndex index = MarketIndex::parse(text);
    if (index.kind() == MarketIndexKind::Other) {
      EXPECT_EQ(index.text_payload(), text);
    } else if (index.kind() != MarketIndexKind::Credit && index.kind() != MarketIndexKind::Collateral) {
      // Credit and Collateral results do not get here; for them the test only asks that parsing
      // does not throw.
      EXPECT_EQ(MarketIndex::parse(index.to_string()), index) << text;
    }
  }
}

TEST(TextParsers, MutatedJsonGivesOnlyReaderErrors) {
  const std::vector<std::string> documents = {
      R"("SOFR")", R"({"Equity":"ACME"})", R"({"FxPair":{"base":"EUR","quote":"USD"}})",
      R"({"Collateral":["USD","EUR"]})", R"({"Credit":"X"})", R"({"Other":"Y"})", R"(["EUR","USD"])"};
  // The standard fixes the output of mt19937 for a given seed, and plain remainders avoid the
  // distributions, whose results may differ between libraries. A failure can thus be repeated.
  std::mt19937 engine(7);
  for (int i = 0; i < 3000; ++i) {
    std::string text = documents[engine() % documents.size()];
    // The + 1 lets the insertion fall after the last character: "SOFR" with its quotes has 6
    // characters, so positions run from 0 to 6.
    const auto at = engine() % (text.size() + 1);
    const std::string insert[] = {"\"", "[", "]", "{", "}", ",", "1", "null", "\"USD\"", ":"};
    text.insert(at, insert[engine() % std::size(insert)]);
    // The false turns off parse exceptions. Broken syntax comes back as a discarded value and is
    // skipped, so the readers see only well-formed JSON, possibly of the wrong shape.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) continue;
    for (int reader = 0; reader < 3; ++reader) {
      try {
        if (reader == 0) (void)read_json_value<MarketIndex>(tree_of(j));
        if (reader == 1) (void)read_json_value<FxPair>(tree_of(j));
        if (reader == 2) (void)read_json_value<Currency>(tree_of(j));
      } catch (const CvError& e) {
        EXPECT_TRUE(e.kind() == CvErrorKind::Deserialization || e.kind() == CvErrorKind::InvalidValue) << e.text();
        EXPECT_TRUE(is_valid_utf8(e.text())) << text;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
