/*
 * Pins what QuoteDetails::parse makes of a quote identifier: which field each segment fills, which
 * segments may be left out, and how a bad one fails. Valid identifiers are compared as whole
 * objects in one table, then the optional segments are checked field by field. Two further tables
 * cover failures, one for a wrong segment and one for a wrong number of segments. Messages are
 * compared as literal text, so rewording one in the parser means changing its row here. The last
 * test covers ois_conventions, which works on details already parsed and has failures of its own.
 */
#include "quotes/quote_details.hpp"

#include <gtest/gtest.h>

#include <string>

#include "instruments/rates/ois_conventions.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

Period months(int n) { return Period(n, TimeUnit::Months); }
Period years(int n) { return Period(n, TimeUnit::Years); }

// What a realistic identifier of every kind reads as. Each row lists the fields its
// grammar fills; every other field must stay absent.
TEST(QuoteDetails, EveryKindReadsItsFieldsFromARealisticIdentifier) {
  // The identifier is the input and expected the whole result. Rows copy the identifier out of the
  // expected details, so the text parsed and the text expected back cannot drift apart.
  struct Case {
    std::string identifier;
    QuoteDetails expected;
  };
  // Sets just the kind and the identifier and leaves the rest at its defaults. A field the parser
  // fills but the row does not mention therefore breaks the equality check at the end of the test.
  const auto make = [](QuoteInstrument kind, std::string id) {
    QuoteDetails d;
    d.kind = kind;
    d.identifier = std::move(id);
    return d;
  };
  std::vector<Case> cases;
  {
    auto d = make(QuoteInstrument::FixedRateDeposit, "FixedRateDeposit_USD_SOFR_3M");
    d.currency = Currency::USD, d.market_index = MarketIndexKind::SOFR, d.tenor = months(3);
    cases.push_back({d.identifier, d});
  }
  {
    // The longest bond form, with frequency, coupon and strategy all present. The next test drops
    // them one after another.
    auto d = make(QuoteInstrument::FixedRateBond, "FixedRateBond_USD_SOFR_10Y_Semiannual_0.045_AnchorYield");
    d.currency = Currency::USD, d.market_index = MarketIndexKind::SOFR, d.tenor = years(10);
    d.first_frequency = Frequency::Semiannual, d.coupon_rate = 0.045;
    d.bond_calibration_strategy = BondCalibrationStrategy::AnchorYield;
    cases.push_back({d.identifier, d});
  }
  {
    // The two indices are read in order, SOFR into market_index and TermSOFR3m into
    // second_market_index. Both frequencies are Quarterly here, so this row would not notice them
    // being exchanged; the Swap row below would.
    auto d = make(QuoteInstrument::BasisSwap, "BasisSwap_USD_SOFR_TermSOFR3m_5Y_Quarterly_Quarterly");
    d.currency = Currency::USD, d.market_index = MarketIndexKind::SOFR;
    d.second_market_index = MarketIndexKind::TermSOFR3m, d.tenor = years(5);
    d.first_frequency = Frequency::Quarterly, d.second_frequency = Frequency::Quarterly;
    cases.push_back({d.identifier, d});
  }
  {
    auto d = make(QuoteInstrument::OIS, "OIS_EUR_ESTR_5Y_Annual_Annual");
    d.currency = Currency::EUR, d.market_index = MarketIndexKind::ESTR, d.tenor = years(5);
    d.first_frequency = Frequency::Annual, d.second_frequency = Frequency::Annual;
    cases.push_back({d.identifier, d});
  }
  {
    // The two frequencies differ on purpose of order: Annual must land in first_frequency and
    // Semiannual in second_frequency.
    auto d = make(QuoteInstrument::Swap, "Swap_EUR_EURIBOR6m_10Y_Annual_Semiannual");
    d.currency = Currency::EUR, d.market_index = MarketIndexKind::EURIBOR6m, d.tenor = years(10);
    d.first_frequency = Frequency::Annual, d.second_frequency = Frequency::Semiannual;
    cases.push_back({d.identifier, d});
  }
  // One expiry segment fills two fields: 6M becomes both tenor and option_expiry. The ticker is
  // free text wrapped as an equity index, not looked up among the MarketIndexKind values.
  for (const auto kind : {QuoteInstrument::EquityCall, QuoteInstrument::EquityPut}) {
    auto d = make(kind, std::string(kind_word(kind)) + "_USD_XYZ_6M_Absolute_100");
    d.currency = Currency::USD, d.market_index = MarketIndex::equity("XYZ");
    d.tenor = months(6), d.option_expiry = months(6), d.strike = Strike::absolute(100);
    cases.push_back({d.identifier, d});
  }
  // The six letters EURUSD feed three fields: first_currency, second_currency and an FX pair
  // index. The single currency field stays unset. A relative strike may be negative, and its minus
  // sign is part of the value segment.
  for (const auto kind : {QuoteInstrument::FxCall, QuoteInstrument::FxPut}) {
    auto d = make(kind, std::string(kind_word(kind)) + "_EURUSD_6M_Relative_-0.02");
    d.first_currency = Currency::EUR, d.second_currency = Currency::USD;
    d.market_index = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));
    d.tenor = months(6), d.option_expiry = months(6), d.strike = Strike::relative(-0.02);
    cases.push_back({d.identifier, d});
  }
  {
    // The leading USD fills both currency and first_currency. The floating index comes before the
    // second currency, so EURIBOR3m is read ahead of the EUR it belongs with.
    auto d = make(QuoteInstrument::FixFloatCrossCurrencySwap, "FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUR_5Y");
    d.currency = Currency::USD, d.first_currency = Currency::USD, d.market_index = MarketIndexKind::EURIBOR3m;
    d.second_currency = Currency::EUR, d.tenor = years(5);
    cases.push_back({d.identifier, d});
  }
  {
    // The currencies stand on the outside and the indices between them: USD, SOFR, EURIBOR3m, EUR.
    // Reading the segments as two currency and index pairs would put EURIBOR3m where a currency is
    // expected.
    auto d = make(QuoteInstrument::FloatFloatCrossCurrencySwap,
                  "FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR_5Y_Quarterly_Quarterly");
    d.currency = Currency::USD, d.first_currency = Currency::USD, d.market_index = MarketIndexKind::SOFR;
    d.second_market_index = MarketIndexKind::EURIBOR3m, d.second_currency = Currency::EUR, d.tenor = years(5);
    d.first_frequency = Frequency::Quarterly, d.second_frequency = Frequency::Quarterly;
    cases.push_back({d.identifier, d});
  }
  {
    // Unlike the FX options above, a forward leaves market_index and option_expiry unset; the pair
    // goes into the two currency fields alone.
    auto d = make(QuoteInstrument::FxForward, "FxForward_EURUSD_3M_AnchorForwardPoints");
    d.first_currency = Currency::EUR, d.second_currency = Currency::USD, d.tenor = months(3);
    d.fx_forward_calibration_strategy = FxForwardCalibrationStrategy::AnchorForwardPoints;
    cases.push_back({d.identifier, d});
  }
  // The contract code is kept as the text H5 and is not turned into a date or a period, so tenor
  // stays unset for both kinds.
  for (const auto kind : {QuoteInstrument::Future, QuoteInstrument::ConvexityAdjustment}) {
    auto d = make(kind, std::string(kind_word(kind)) + "_USD_SOFR_H5");
    d.currency = Currency::USD, d.market_index = MarketIndexKind::SOFR, d.contract_code = "H5";
    cases.push_back({d.identifier, d});
  }
  {
    // Two periods follow the index, and neither goes into tenor: 3M is index_tenor and 1Y is
    // option_expiry. The strategy precedes the volatility type.
    auto d = make(QuoteInstrument::CapletFloorlet, "CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle_Normal");
    d.currency = Currency::USD, d.market_index = MarketIndexKind::TermSOFR3m;
    d.index_tenor = months(3), d.option_expiry = years(1), d.strike = Strike::absolute(0.04);
    d.option_strategy = OptionStrategy::Straddle, d.volatility_type = VolatilityType::Normal;
    cases.push_back({d.identifier, d});
  }
  {
    // The identifier's word is Swaption although the enumerator is EuropeanSwaption. Expiry comes
    // before tenor, so 1Y_5Y means option_expiry of one year and tenor of five. ATM is followed
    // directly by the volatility type, with no value segment between them.
    auto d = make(QuoteInstrument::EuropeanSwaption, "Swaption_USD_SOFR_1Y_5Y_Annual_Annual_ATM_Normal");
    d.currency = Currency::USD, d.market_index = MarketIndexKind::SOFR, d.option_expiry = years(1);
    d.tenor = years(5), d.first_frequency = Frequency::Annual, d.second_frequency = Frequency::Annual;
    d.strike = Strike::atm(), d.volatility_type = VolatilityType::Normal;
    cases.push_back({d.identifier, d});
  }
  {
    // A cap or floor has one frequency segment, so second_frequency must stay unset.
    auto d = make(QuoteInstrument::CapFloor, "CapFloor_USD_TermSOFR3m_5Y_Quarterly_Absolute_0.04_Black");
    d.currency = Currency::USD, d.market_index = MarketIndexKind::TermSOFR3m, d.tenor = years(5);
    d.first_frequency = Frequency::Quarterly, d.strike = Strike::absolute(0.04);
    d.volatility_type = VolatilityType::Black;
    cases.push_back({d.identifier, d});
  }
  {
    // The order is reversed here: the credit name comes first and the currency second.
    auto d = make(QuoteInstrument::Cds, "Cds_XYZ_USD_5Y");
    d.market_index = MarketIndex::credit("XYZ"), d.currency = Currency::USD, d.tenor = years(5);
    cases.push_back({d.identifier, d});
  }
  // Guards against a kind without a row: twelve single rows plus three loops of two make 18. It
  // compares the number alone, so a duplicated row could hide a missing one. Being an ASSERT, it
  // stops the test before the loop runs.
  ASSERT_EQ(cases.size(), kQuoteInstrumentCount);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(QuoteDetails::parse(c.identifier), c.expected);
  }
}

// The optional segments: tried, lenient and strict frequencies, optional strike values and
// coupon rates, the strategy keywords, and the free separator.
TEST(QuoteDetails, OptionalSegmentsFollowTheirKindsReadingRules) {
  // 0.05 stands where a frequency could be. It does not read as one, so the frequency is left
  // unset and the same segment is taken as the coupon.
  const auto bond = QuoteDetails::parse("FixedRateBond_USD_SOFR_10Y_0.05");
  EXPECT_FALSE(bond.first_frequency);
  EXPECT_EQ(bond.coupon_rate, 0.05);
  // Here the segment after the tenor is neither a frequency nor a number, so both fields stay
  // unset and it is read as the strategy.
  const auto anchored = QuoteDetails::parse("FixedRateBond_USD_SOFR_10Y_AnchorPrice");
  EXPECT_FALSE(anchored.first_frequency);
  EXPECT_FALSE(anchored.coupon_rate);
  EXPECT_EQ(anchored.bond_calibration_strategy, BondCalibrationStrategy::AnchorPrice);

  // The double underscore makes an empty segment, which leaves first_frequency unset but still
  // holds its place. Without it, Semiannual would be the first frequency instead of the second.
  const auto swap = QuoteDetails::parse("Swap_EUR_EURIBOR6m_10Y__Semiannual");
  EXPECT_FALSE(swap.first_frequency);
  EXPECT_EQ(swap.second_frequency, Frequency::Semiannual);

  // The lenient case: Yearly is no known frequency, yet parsing succeeds. The valid Quarterly
  // after it is not kept either, so both fields end up unset. The same word in an OIS or Swap
  // identifier throws, as the table of wrong segments shows.
  const auto basis = QuoteDetails::parse("BasisSwap_USD_SOFR_TermSOFR3m_5Y_Yearly_Quarterly");
  EXPECT_FALSE(basis.first_frequency);
  EXPECT_FALSE(basis.second_frequency);

  // With the frequency left out, ATM moves up into its place and must be recognised as the strike,
  // not rejected as a bad frequency.
  const auto cap = QuoteDetails::parse("CapFloor_USD_TermSOFR3m_5Y_ATM_Normal");
  EXPECT_FALSE(cap.first_frequency);
  EXPECT_EQ(cap.strike, Strike::atm());
  EXPECT_EQ(cap.volatility_type, VolatilityType::Normal);

  // An ATM strike has no value segment here, so Straddle follows it directly. The period checks
  // make sure the shorter form has not shifted the earlier fields.
  const auto caplet = QuoteDetails::parse("CapletFloorlet_USD_TermSOFR3m_3M_1Y_ATM_Straddle_Normal");
  EXPECT_EQ(caplet.strike, Strike::atm());
  EXPECT_EQ(caplet.index_tenor, months(3));
  EXPECT_EQ(caplet.option_expiry, years(1));

  const auto swaption = QuoteDetails::parse("Swaption_USD_SOFR_1Y_5Y_ATM_Normal");
  EXPECT_EQ(swaption.kind, QuoteInstrument::EuropeanSwaption);
  EXPECT_FALSE(swaption.first_frequency);

  // The trailing underscore matters: it yields the empty value segment that an FX option needs
  // even for ATM. Without it the identifier is too short, as the length test below checks.
  EXPECT_EQ(QuoteDetails::parse("FxCall_EURUSD_6M_ATM_").strike, Strike::atm());
  // A seventh character after the pair does not change the result, which is still EUR/USD. Five
  // letters, as in EURUS, are refused.
  EXPECT_EQ(QuoteDetails::parse("FxCall_EURUSDX_6M_Absolute_1.1").market_index,
            MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)));
  // A forward accepts two equal currencies. In an FX option the same EUREUR fails with FxPair's
  // own message that base and quote must differ.
  const auto same_pair = QuoteDetails::parse("FxForward_EUREUR_3M_AnchorOutrightPrice");
  EXPECT_EQ(same_pair.first_currency, Currency::EUR);
  EXPECT_EQ(same_pair.second_currency, Currency::EUR);

  // The identifier is stored as it was given, separators included, so the two objects differ in
  // that field alone. It has to be overwritten before the comparison can show that the remaining
  // fields agree.
  auto slashed = QuoteDetails::parse("OIS/USD/SOFR/1Y", U'/');
  auto underscored = QuoteDetails::parse("OIS_USD_SOFR_1Y");
  EXPECT_EQ(slashed.identifier, "OIS/USD/SOFR/1Y");
  slashed.identifier = underscored.identifier;
  EXPECT_EQ(slashed, underscored);
  // The separator is a whole code point; the euro sign takes three bytes in UTF-8, so splitting on
  // single bytes would not work. After 1Y come three empty segments and then 3, which makes the
  // payment lag the fourth optional segment.
  EXPECT_EQ(QuoteDetails::parse("OIS€GBP€SONIA€1Y€€€€3", U'€').ois_conventions().payment_lag, 3);
}

// A wrong segment in each kind fails with the kind's message or the segment reader's own.
TEST(QuoteDetails, AWrongSegmentFailsNamingTheIdentifierOrTheSegment) {
  // The text is the full message, with the prefix that belongs to the error kind. A bad tenor such
  // as 5X keeps the PeriodOperation kind, while the other rows expect InvalidValue. In the row
  // ending in ___-1, two empty segments precede -1, so the message's field 3 is a position counted
  // from one after the tenor, not a value.
  const struct {
    const char* identifier;
    CvErrorKind kind;
    const char* text;
  } cases[] = {
      {"OIS_USD", CvErrorKind::InvalidValue, "Invalid value error: Identifier has fewer than 3 parts: OIS_USD"},
      {"Ois_USD_SOFR_1Y", CvErrorKind::InvalidValue, "Invalid value error: Unknown instrument type in identifier: Ois"},
      {"EuropeanSwaption_USD_SOFR_1Y_5Y_ATM_Normal", CvErrorKind::InvalidValue,
       "Invalid value error: Unknown instrument type in identifier: EuropeanSwaption"},
      {"FixedRateDeposit_USX_SOFR_3M", CvErrorKind::InvalidValue, "Invalid value error: Invalid currency: USX"},
      {"FixedRateBond_USD_SOFR_10Y_0.05_AnchorPrice_X", CvErrorKind::InvalidValue,
       "Invalid value error: Unexpected fields in fixed-rate bond identifier: FixedRateBond_USD_SOFR_10Y_0.05_AnchorPrice_X"},
      {"FixedRateBond_USD_SOFR_10Y_Price", CvErrorKind::InvalidValue,
       "Invalid value error: Unknown fixed-rate bond calibration strategy: Price"},
      {"BasisSwap_USD_SOFR_TermSOFR3m_5X", CvErrorKind::PeriodOperation, "Period operation error: Invalid time unit (X)"},
      {"OIS_USD_SOFR_1Y_Yearly", CvErrorKind::InvalidValue, "Invalid value error: Invalid frequency: Yearly"},
      {"OIS_USD_SOFR_1Y___-1", CvErrorKind::InvalidValue, "Invalid value error: Invalid OIS optional field 3: -1"},
      {"Swap_EUR_EURIBOR6m_10Y_Yearly", CvErrorKind::InvalidValue, "Invalid value error: Invalid frequency: Yearly"},
      {"EquityPut_USD_XYZ_6M_Strike_100", CvErrorKind::InvalidValue, "Invalid value error: Unknown strike type: Strike"},
      {"FxCall_EURUSD_6M_ATM_1.1", CvErrorKind::InvalidValue,
       "Invalid value error: ATM strike in FxCall_EURUSD_6M_ATM_1.1 must not have a strike value"},
      {"FxCall_EURUSD_6M_ATM_x", CvErrorKind::InvalidValue,
       "Invalid value error: Bad strike in FxCall_EURUSD_6M_ATM_x: invalid float literal"},
      {"FxCall_EURUSD_6M_Absolute_", CvErrorKind::InvalidValue,
       "Invalid value error: Bad strike in FxCall_EURUSD_6M_Absolute_: cannot parse float from empty string"},
      {"FxCall_EURUSD_6M_Absolute_nan", CvErrorKind::InvalidValue,
       "Invalid value error: Bad strike in FxCall_EURUSD_6M_Absolute_nan: invalid float literal"},
      {"FxPut_EUREUR_1Y_Absolute_1", CvErrorKind::InvalidValue,
       "Invalid value error: FxPair: base and quote must differ, got EUR/EUR"},
      {"FxCall_EURUS_6M_Absolute_1", CvErrorKind::InvalidValue, "Invalid value error: Invalid FX currency pair: EURUS"},
      {"FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUX_5Y", CvErrorKind::InvalidValue,
       "Invalid value error: Invalid currency: EUX"},
      {"FxForward_EURUSD_3M_Points", CvErrorKind::InvalidValue,
       "Invalid value error: Unknown FX forward calibration strategy: Points"},
      {"CapletFloorlet_USD_TermSOFR3m_3M_1Y_ATM_Collar_Normal", CvErrorKind::InvalidValue,
       "Invalid value error: Unknown option strategy: Collar"},
      {"CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle", CvErrorKind::InvalidValue,
       "Invalid value error: Missing vol type in: CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle"},
      {"Swaption_USD_SOFR_1Y_5Y_ATM_Lognormal", CvErrorKind::InvalidValue,
       "Invalid value error: Unknown volatility type: Lognormal"},
      {"CapFloor_USD_TermSOFR3m_5Y_ATM_0.01", CvErrorKind::InvalidValue,
       "Invalid value error: Missing vol type in: CapFloor_USD_TermSOFR3m_5Y_ATM_0.01"},
      {"Cds_XYZ_USD_5Q", CvErrorKind::PeriodOperation, "Period operation error: Invalid time unit (Q)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    expect_cv_error([&] { (void)QuoteDetails::parse(c.identifier); }, c.kind, c.text);
  }
}

// An identifier with too few or too many fields names its kind's form and an example: the
// count alone does not say which field is missing (an ATM strike's empty value is one).
TEST(QuoteDetails, AnIdentifierOfTheWrongLengthIsToldItsKindsForm) {
  const struct {
    const char* identifier;
    const char* text;  // the message before "; expected {form}, as in {example}"
  } cases[] = {
      {"FixedRateDeposit_USD_SOFR_3M_X",
       "Invalid value error: FixedRateDeposit identifier must contain exactly four fields: FixedRateDeposit_USD_SOFR_3M_X"},
      {"BasisSwap_USD_SOFR_TermSOFR3m",
       "Invalid value error: BasisSwap identifier too short: BasisSwap_USD_SOFR_TermSOFR3m"},
      {"OIS_USD_SOFR",
       "Invalid value error: OIS identifier too short: OIS_USD_SOFR"},
      {"Swap_EUR_EURIBOR6m_10Y_Annual_Semiannual_X",
       "Invalid value error: Swap identifier requires four to six fields: Swap_EUR_EURIBOR6m_10Y_Annual_Semiannual_X"},
      {"EquityCall_USD_XYZ_6M_Absolute",
       "Invalid value error: Call identifier too short: EquityCall_USD_XYZ_6M_Absolute"},
      {"FxPut_EURUSD_6M_ATM",
       "Invalid value error: FxPut identifier too short: FxPut_EURUSD_6M_ATM"},
      {"FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR",
       "Invalid value error: FloatFloatCrossCurrencySwap identifier too short: FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR"},
      {"FxForward_EURUSD_3M",
       "Invalid value error: FxForward identifier must contain a calibration strategy: FxForward_EURUSD_3M"},
      {"Future_USD_SOFR",
       "Invalid value error: Future identifier too short: Future_USD_SOFR"},
      {"ConvexityAdjustment_USD_SOFR",
       "Invalid value error: ConvexityAdjustment identifier too short: ConvexityAdjustment_USD_SOFR"},
      {"Swaption_USD_SOFR_1Y_5Y_Annual_Annual",
       "Invalid value error: Swaption identifier too short: Swaption_USD_SOFR_1Y_5Y_Annual_Annual"},
      {"Cds_XYZ_USD",
       "Invalid value error: Cds identifier too short: Cds_XYZ_USD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    // Caught by hand because the message is taken apart below, whereas expect_cv_error is given
    // one complete text. If parse returns normally, ADD_FAILURE records it and the loop goes on to
    // the next row.
    try {
      (void)QuoteDetails::parse(c.identifier);
      ADD_FAILURE() << "parsed";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue);
      const std::string text = e.text();
      // Compares the part before the hint. If the hint were absent, find would return npos and
      // substr the whole message, so this line alone does not prove that a hint is there; the
      // example check below does.
      EXPECT_EQ(text.substr(0, text.find("; expected ")), c.text);
      // Every example the message offers is an identifier that reads, as the same kind.
      const std::size_t example = text.find(", as in ") + 8;
      // The example starts 8 characters after the match, the length of ", as in ", and ends at the
      // next semicolon, where the ATM note begins. Without a semicolon the length is far too large
      // and substr cuts it at the end of the text.
      const std::string example_id = text.substr(example, text.find(';', example) - example);
      const std::string_view word = kind_word(QuoteDetails::parse(example_id).kind);
      // The added underscore forces a match on the complete first segment. Without it, an example
      // of kind Swap would pass for a Swaption identifier, since one word begins the other.
      EXPECT_TRUE(std::string_view(c.identifier).starts_with(std::string(word) + "_")) << example_id;
      const std::string_view atm_note = "keeps its separator: ";
      // The ATM note is optional, so its absence is no failure. When present, it ends the message,
      // and everything after the marker must parse as an ATM quote.
      if (const std::size_t atm = text.find(atm_note); atm != std::string::npos) {
        EXPECT_EQ(QuoteDetails::parse(text.substr(atm + atm_note.size())).strike, Strike::atm());
      }
    }
  }
  // One message is pinned in full, since the loop above never compares the wording of the form or
  // of the ATM note.
  expect_cv_error([] { (void)QuoteDetails::parse("FxCall_EURUSD_6M_ATM"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FxCall identifier too short: FxCall_EURUSD_6M_ATM; expected "
                  "FxCall_{pair}_{expiry}_{strike kind}_{strike value}, as in FxCall_EURUSD_6M_Absolute_1.1; an ATM "
                  "strike has an empty value and keeps its separator: FxCall_EURUSD_6M_ATM_");
}

TEST(QuoteDetails, OnlyOisQuotesHaveOisConventions) {
  // The kind is what rules this out: the identifier itself is a valid swap and parses without
  // error.
  expect_cv_error([] { (void)QuoteDetails::parse("Swap_EUR_EURIBOR6m_10Y").ois_conventions(); },
                  CvErrorKind::InvalidValue, "Invalid value error: Not an OIS quote");
  auto details = QuoteDetails::parse("OIS_USD_SOFR_1Y");
  // A parsed OIS quote has its index set, so it is cleared by hand to reach the second failure,
  // which has the kind ValueNotSet instead of InvalidValue.
  details.market_index.reset();
  expect_cv_error([&] { (void)details.ois_conventions(); }, CvErrorKind::ValueNotSet, "Value not set error: OIS index");
}

}  // namespace
}  // namespace corvane
