// Random and mutated identifiers and market files: whatever the input, the parsers and
// record readers answer or throw one of their documented CvError kinds, never anything
// else (no std::bad_alloc, no std::length_error, no crash).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "market_files.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "instruments/rates/ois_conventions.hpp"
#include "quotes/quote_details.hpp"
#include "quotes/quote_store.hpp"
#include "support/text_mutator.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Runs the action on one input and passes if it returns or throws a CvError whose kind is in the
// documented set. A failure is recorded without ending the test, so the fuzz loops go on to later
// inputs, and the input is printed because it is what reproduces the case.
template <class Action>
void expect_only(const std::set<CvErrorKind>& documented, const std::string& input, const Action& action) {
  try {
    action();
  } catch (const CvError& e) {
    // Handlers are tried in order, so a CvError is judged by its kind here and never reaches the
    // general handler below.
    if (!documented.contains(e.kind())) ADD_FAILURE() << "undocumented error " << e.text() << " for " << input;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "foreign exception " << e.what() << " for " << input;
  }
}

// Covers both steps of the identifier test, parsing and the reading of OIS conventions.
const std::set<CvErrorKind> kParseErrors = {CvErrorKind::InvalidValue, CvErrorKind::PeriodOperation,
                                            CvErrorKind::DateParsing};

TEST(QuotesFuzz, MutatedIdentifiersParseOrFailWithDocumentedErrors) {
  // Well-formed identifiers of many instrument kinds, then fragments that strain the parser:
  // 2147483647 is the largest signed 32-bit integer and 9999999999 does not fit in 32 bits, \xC3
  // is a UTF-8 lead byte without its continuation, and \xFF occurs in no UTF-8 text.
  TextMutator mutator(20250115,
                      {"FixedRateDeposit_USD_SOFR_3M", "FixedRateBond_USD_SOFR_10Y_Semiannual_0.045_AnchorYield",
                       "BasisSwap_USD_SOFR_TermSOFR3m_5Y_Quarterly_Quarterly",
                       "OIS_EUR_ESTR_10Y_Quarterly_Semiannual_1_3_Actual365_TARGET_TARGET_TARGET_TARGET_Following_"
                       "Preceding_ModifiedFollowing_Forward_true_1M_2025-03-17_2034-03-15_Simple_+5_7_true_false_"
                       "CustomDate(2035-03-30)",
                       "Swap_EUR_EURIBOR6m_10Y_Annual_Semiannual", "EquityPut_USD_XYZ_6M_Absolute_100",
                       "FxCall_EURUSD_6M_ATM_", "FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUR_5Y",
                       "FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR_5Y_Quarterly_Quarterly",
                       "FxForward_EURUSD_3M_AnchorForwardPoints", "Future_USD_SOFR_H5",
                       "CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle_Normal",
                       "Swaption_USD_SOFR_1Y_5Y_Annual_Annual_ATM_Normal",
                       "CapFloor_USD_TermSOFR3m_5Y_Quarterly_Absolute_0.04_Normal", "Cds_XYZ_USD_5Y"},
                      {"_", "__", "9999999999", "2147483647", "-", "+", "1e308", "nan", "inf", "€", "\xF0\x9F\x92\xB0",
                       "\xC3", "\xFF", "JointCalendar(JoinHolidays,TARGET,", "CustomDate(", ")", "Y", "M", "0.",
                       std::string(300, '_'), std::string(5000, 'A')});
  // Counts successful parses, since a run in which every input was refused would exercise only the
  // error paths and still pass.
  std::size_t parsed = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string identifier = mutator.next();
    expect_only(kParseErrors, identifier, [&] {
      const QuoteDetails details = QuoteDetails::parse(identifier);
      ++parsed;
      // The conventions are read inside the guarded action, so their errors must be documented
      // ones too. The count is raised before this step and includes identifiers whose conventions
      // then throw.
      if (details.kind == QuoteInstrument::OIS) (void)details.ois_conventions();
    });
  }
  EXPECT_GT(parsed, 1000u);  // the mutations must leave many identifiers valid
}

TEST(QuotesFuzz, MutatedMarketFilesReadOrFailWithDocumentedErrors) {
  const std::set<CvErrorKind> store_errors = {CvErrorKind::Deserialization, CvErrorKind::QuoteParsing,
                                              CvErrorKind::InvalidValue};
  const std::vector<std::string> pieces = {
      "{", "}", "[", "]", ",", ":", "\"", "null", "true", "-1e999", "1e400", "18446744073709551616",
      "\"reference_date\"", "\"quotes\"", "\"identifier\"", "\"mid\"", "\"values\"", "\"base\"", "\"rate\"",
      "\"\\ud800\"", "\"\\u0000\"", "\xC3\x28", "\xF4\x90\x80\x80", std::string(200, '['), "0.0", "\"SOFR\""};
  // The cut at 4000 bytes keeps inputs short but may fall inside an entry, so a small complete
  // document stands beside it.
  TextMutator quotes(7, {testing::example_market_file("quotes_usd.json").substr(0, 4000) + "]}",
                         R"({"reference_date": "2025-01-15", "quotes": [["OIS_USD_SOFR_1Y", 0.04, 0.039, 0.041]]})"},
                     pieces);
  TextMutator fx(8, {testing::example_market_file("fx_rates.json")}, pieces);
  TextMutator fixings(9, {testing::example_market_file("fixings.json")}, pieces);
  for (int i = 0; i < 6000; ++i) {
    const std::string q = quotes.next();
    // Reading the text and building the store share one action, so an error from either stage is
    // checked.
    expect_only(store_errors, q, [&] { (void)QuoteStore::from_records(read_json_text<QuoteStoreRecords>(q)); });
    const std::string f = fx.next();
    expect_only(store_errors, f,
                [&] { (void)FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(f)); });
    const std::string x = fixings.next();
    expect_only(store_errors, x, [&] { (void)read_json_text<FixingStore>(x); });
  }
}

}  // namespace
}  // namespace corvane
