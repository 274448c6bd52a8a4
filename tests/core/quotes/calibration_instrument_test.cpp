/*
 * Checks how a market quote becomes the instrument a curve or volatility calibration works on.
 * Most tests parse a quote identifier, pair it with a level, pass both to build_instrument with a
 * reference date, and then look inside the returned variant at dates, strikes, spreads or
 * strategies. The pillar date gets particular attention, since its rule differs by kind: a
 * period's end, the later of two legs, or an option's expiry. Further tests take fields out of
 * parsed details to reach the fallbacks and the error messages that an identifier alone would not
 * reach.
 */
#include "quotes/calibration_instrument.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/cashflows/cashflow_type.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "support/expect_cv_error.hpp"
#include "market_files.hpp"
#include "support/mid_quote.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Builds each quote of the example file at each level in kAllLevels, so a quote lacking one of
// those levels fails here as well as one that builds the wrong kind.
TEST(CalibrationInstrument, EveryCurveQuoteOfTheExampleMarketBuildsItsInstrument) {
  const QuoteStore store =
      QuoteStore::from_records(read_json_text<QuoteStoreRecords>(testing::example_market_file("quotes_usd.json")));
  const Date reference = store.reference_date();
  // Without this an empty store would skip the loop and the test would pass having checked
  // nothing.
  ASSERT_FALSE(store.sorted_quotes().empty());
  for (const Quote* quote : store.sorted_quotes()) {
    SCOPED_TRACE(quote->identifier());
    for (Level level : kAllLevels) {
      const CalibrationInstrumentType instrument = build_instrument(*quote, reference, level);
      switch (quote->details.kind) {
        case QuoteInstrument::FixedRateDeposit:
          EXPECT_EQ(instrument.kind(), CalibrationInstrumentKind::FixedRateDeposit);
          break;
        case QuoteInstrument::OIS: {
          // Must be an ASSERT: std::get on the line below throws if the variant holds another
          // kind, which would hide the plain mismatch of kinds.
          ASSERT_EQ(instrument.kind(), CalibrationInstrumentKind::OIS);
          const auto& ois = std::get<OvernightIndexSwap>(instrument.variant());
          EXPECT_EQ(ois.identifier(), quote->identifier());
          break;
        }
        case QuoteInstrument::Future:
          EXPECT_EQ(instrument.kind(), CalibrationInstrumentKind::RateFutures);
          break;
        case QuoteInstrument::Swap:
          EXPECT_EQ(instrument.kind(), CalibrationInstrumentKind::Swap);
          break;
        case QuoteInstrument::BasisSwap:
          EXPECT_EQ(instrument.kind(), CalibrationInstrumentKind::BasisSwap);
          break;
        case QuoteInstrument::FxForward:
          EXPECT_EQ(instrument.kind(), CalibrationInstrumentKind::FxForward);
          break;
        // A quote kind newly added to the example file fails here until it is given a case above,
        // so it cannot go through unchecked.
        default:
          ADD_FAILURE() << "unexpected quote kind in the example market";
      }
      // Every curve instrument lies after the snapshot it was built at.
      EXPECT_GT(instrument.pillar_date(), reference);
    }
  }
}

// Three months from 31 January 2024 would be 31 April, which does not exist, so the maturity falls
// back to 30 April. The deposit starts on the reference date itself with no spot lag, and its
// pillar is its maturity.
TEST(CalibrationInstrument, DepositRunsOneTenorFromTheReferenceDateWithMonthEndClamped) {
  const Quote quote = mid_quote("FixedRateDeposit_EUR_EURIBOR3m_3M", 0.035);
  const auto instrument = build_instrument(quote, Date(2024, 1, 31), Level::Mid);
  ASSERT_EQ(instrument.kind(), CalibrationInstrumentKind::FixedRateDeposit);
  const auto& deposit = std::get<FixedRateDeposit<double>>(instrument.variant());
  EXPECT_EQ(deposit.start_date(), Date(2024, 1, 31));
  EXPECT_EQ(deposit.maturity_date(), Date(2024, 4, 30));
  EXPECT_EQ(deposit.identifier(), "FixedRateDeposit_EUR_EURIBOR3m_3M");
  EXPECT_EQ(deposit.discount_index(), std::optional<MarketIndex>(MarketIndex(MarketIndexKind::EURIBOR3m)));
  EXPECT_EQ(deposit.currency(), Currency::EUR);
  EXPECT_EQ(instrument.pillar_date(), Date(2024, 4, 30));
}

// A contract code is a month letter, in either case, and one year digit, so the decade has to come
// from the reference date. The period starts on the third Wednesday of the contract month and ends
// on the third Wednesday of the next March, June, September or December: H4 seen from January 2024
// runs from 20 March to 19 June 2024.
TEST(CalibrationInstrument, FuturesTakeTheirPeriodFromTheContractCode) {
  struct Case {
    std::string identifier;
    Date reference;
    Date start;
    Date end;
  };
  // The second case shows which date decides the decade. On 1 April 2024 the period from 20 March
  // to 19 June is still running, yet h4 already means 2034, so a contract counts as expired by its
  // start date and not by its end.
  const std::vector<Case> cases = {
      {"Future_USD_SOFR_H4", Date(2024, 1, 31), Date(2024, 3, 20), Date(2024, 6, 19)},
      // The March 2024 contract has expired: the code names the next decade's.
      {"Future_USD_SOFR_h4", Date(2024, 4, 1), Date(2034, 3, 15), Date(2034, 6, 21)},
      // A serial month still ends on the next quarterly date.
      {"Future_USD_SOFR_F4", Date(2023, 12, 1), Date(2024, 1, 17), Date(2024, 3, 20)},
      {"Future_USD_SOFR_Z5", Date(2025, 1, 15), Date(2025, 12, 17), Date(2026, 3, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const auto instrument = build_instrument(mid_quote(c.identifier, 95.5), c.reference, Level::Mid);
    ASSERT_EQ(instrument.kind(), CalibrationInstrumentKind::RateFutures);
    const auto& futures = std::get<RateFutures>(instrument.variant());
    EXPECT_EQ(futures.start_date(), c.start);
    EXPECT_EQ(futures.end_date(), c.end);
    // The level is kept as a price: 95.5 stays 95.5 and is not turned into a rate of 4.5 percent
    // at this stage.
    EXPECT_EQ(futures.futures_price(), 95.5);
    EXPECT_EQ(instrument.pillar_date(), c.end);
  }
}

TEST(CalibrationInstrument, SwapQuoteBuildsAUnitSwapWithTheQuotedFixedRate) {
  const auto instrument = build_instrument(mid_quote("Swap_EUR_EURIBOR6m_10Y_Annual_Semiannual", 0.027),
                                           Date(2024, 3, 15), Level::Mid);
  ASSERT_EQ(instrument.kind(), CalibrationInstrumentKind::Swap);
  const auto& swap = std::get<Swap<double>>(instrument.variant());
  ASSERT_EQ(swap.legs().size(), 2u);
  // The two legs pay at different frequencies and may end on different dates, so the pillar is the
  // later of the two. A pillar on the earlier one would leave the last flow of the other leg
  // beyond it.
  EXPECT_EQ(instrument.pillar_date(), std::max(swap.legs()[0].last_date(), swap.legs()[1].last_date()));
  // Ten years from the reference date is a lower bound and not an exact date, which leaves room
  // for a later start or a payment date rolled forward.
  EXPECT_GE(instrument.pillar_date(), Date(2034, 3, 15));
}

// The strategy is read from the end of the identifier and is AnchorYield when none is written
// there. The 0.045 in the identifier is the coupon while the level is 98.5, so the two numbers
// must not be taken for one another.
TEST(CalibrationInstrument, BondQuoteKeepsItsStrategyAndPaysItsOwnCoupon) {
  struct Case {
    std::string identifier;
    BondCalibrationStrategy strategy;
  };
  const std::vector<Case> cases = {
      {"FixedRateBond_USD_SOFR_10Y_0.045", BondCalibrationStrategy::AnchorYield},
      {"FixedRateBond_USD_SOFR_10Y_Annual_0.045_AnchorPrice", BondCalibrationStrategy::AnchorPrice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const auto instrument = build_instrument(mid_quote(c.identifier, 98.5), Date(2024, 3, 15), Level::Mid);
    ASSERT_EQ(instrument.kind(), CalibrationInstrumentKind::FixedRateBond);
    const auto& calibration = std::get<BondCalibration>(instrument.variant());
    EXPECT_EQ(calibration.strategy, c.strategy);
    // The pillar is the last date of the bond's own leg, whatever the strategy.
    EXPECT_EQ(calibration.bond.leg().last_date(), instrument.pillar_date());
    EXPECT_GE(instrument.pillar_date(), Date(2034, 3, 15));
  }
  // An identifier without a coupon still parses, so the gap shows up only when the instrument is
  // built. The level is present, which leaves the coupon as the one thing to complain of, and 98.5
  // must not be used in its place.
  QuoteDetails without_coupon = QuoteDetails::parse("FixedRateBond_USD_SOFR_10Y");
  expect_cv_error(
      [&] { (void)build_instrument(Quote{without_coupon, QuoteLevels{98.5, {}, {}}}, Date(2024, 3, 15), Level::Mid); },
      CvErrorKind::ValueNotSet, "Value not set error: Coupon rate on fixed-rate bond quote");
}

// One number can mean two things, and the strategy in the identifier decides which field it fills.
// The other field must stay empty, so that a reader of the forward can tell 0.0042 of points from
// an outright price of 1.0875.
TEST(CalibrationInstrument, FxForwardQuoteIsPointsOrOutrightByItsStrategy) {
  const Date reference(2025, 1, 15);
  const auto points = build_instrument(mid_quote("FxForward_EURUSD_3M_AnchorForwardPoints", 0.0042), reference,
                                       Level::Mid);
  const auto& p = std::get<FxForwardCalibration>(points.variant());
  EXPECT_EQ(p.strategy, FxForwardCalibrationStrategy::AnchorForwardPoints);
  EXPECT_EQ(p.forward.forward_points(), std::optional<double>(0.0042));
  EXPECT_FALSE(p.forward.forward_price().has_value());
  // Three calendar months from the reference date of 15 January, with no spot lag added.
  EXPECT_EQ(points.pillar_date(), Date(2025, 4, 15));

  const auto outright = build_instrument(mid_quote("FxForward_EURUSD_3M_AnchorOutrightPrice", 1.0875), reference,
                                         Level::Mid);
  const auto& o = std::get<FxForwardCalibration>(outright.variant());
  EXPECT_EQ(o.strategy, FxForwardCalibrationStrategy::AnchorOutrightPrice);
  EXPECT_EQ(o.forward.forward_price(), std::optional<double>(1.0875));
  EXPECT_FALSE(o.forward.forward_points().has_value());
}

TEST(CalibrationInstrument, BasisSwapPaysTheQuotedSpreadOnTheFirstIndex) {
  const auto instrument = build_instrument(mid_quote("BasisSwap_USD_SOFR_TermSOFR3m_5Y", 0.0012), Date(2025, 1, 15),
                                           Level::Mid);
  ASSERT_EQ(instrument.kind(), CalibrationInstrumentKind::BasisSwap);
  const auto& swap = std::get<BasisSwap<double>>(instrument.variant());
  ASSERT_EQ(swap.legs().size(), 2u);
  // The spread sits on the leg of the index named first in the identifier, here SOFR. Putting it
  // on the other leg would change the sign of the basis being quoted.
  EXPECT_EQ(swap.legs()[0].spread(), std::optional<double>(0.0012));
  EXPECT_EQ(instrument.pillar_date(), std::max(swap.legs()[0].last_date(), swap.legs()[1].last_date()));
}

// Finds the earliest accrual start on each leg, so the lag is checked on the fixed and the
// floating side alike. From Wednesday 15 January 2025, two business days lead to Friday 17
// January.
TEST(CalibrationInstrument, OisQuoteStartsAfterItsIndexSpotLag) {
  struct Case {
    std::string identifier;
    Date first_accrual;
  };
  // 2025-01-15 is a Wednesday: SOFR and ESTR start two business days later, SONIA at once.
  const std::vector<Case> cases = {
      {"OIS_USD_SOFR_1Y", Date(2025, 1, 17)},
      {"OIS_EUR_ESTR_1Y", Date(2025, 1, 17)},
      {"OIS_GBP_SONIA_1Y", Date(2025, 1, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const auto instrument = build_instrument(mid_quote(c.identifier, 0.04), Date(2025, 1, 15), Level::Mid);
    const auto& ois = std::get<OvernightIndexSwap>(instrument.variant());
    for (const Leg<double>& leg : ois.legs()) {
      // Stays empty until a coupon is seen, so a leg without coupons fails the comparison below
      // instead of passing on a made-up date. Date::max() stands in for the empty value, which
      // lets the first coupon found win the minimum.
      std::optional<Date> first;
      for (const CashflowType<double>& flow : leg.cashflows()) {
        // Only coupons carry an accrual period; flows of other types are passed over.
        if (const auto* fixed = std::get_if<FixedRateCoupon<double>>(&flow.variant())) {
          first = std::min(first.value_or(Date::max()), fixed->accrual_start_date());
        } else if (const auto* floating = std::get_if<FloatingRateCoupon<double>>(&flow.variant())) {
          first = std::min(first.value_or(Date::max()), floating->accrual_start_date());
        }
      }
      EXPECT_EQ(first, std::optional<Date>(c.first_accrual));
    }
  }
}

// Covers option and cross-currency kinds, checking the kind and the pillar. The exact pillars are
// option expiries: 15 September 2024 is a Sunday and 15 March 2025 a Saturday, and both stand
// unmoved. The swaption's pillar is therefore its expiry after one year, not the end of the
// five-year swap beneath it.
TEST(CalibrationInstrument, EveryBuildableKindGivesItsInstrumentAndPillar) {
  struct Case {
    std::string identifier;
    CalibrationInstrumentKind kind;
    Date pillar;  // the null date: only checked to lie after the swap tenor
  };
  // Reference 2024-03-15: options expire one tenor later, calendar-free.
  const std::vector<Case> cases = {
      {"EquityCall_USD_XYZ_6M_Absolute_100", CalibrationInstrumentKind::EquityCall, Date(2024, 9, 15)},
      {"EquityPut_USD_XYZ_6M_Absolute_100", CalibrationInstrumentKind::EquityPut, Date(2024, 9, 15)},
      {"FxCall_EURUSD_6M_Absolute_1.1", CalibrationInstrumentKind::FxCall, Date(2024, 9, 15)},
      {"FxPut_EURUSD_1Y_ATM_", CalibrationInstrumentKind::FxPut, Date(2025, 3, 15)},
      {"Swaption_USD_SOFR_1Y_5Y_Annual_Annual_ATM_Normal", CalibrationInstrumentKind::EuropeanSwaption,
       Date(2025, 3, 15)},
      {"CapletFloorlet_USD_TermSOFR3m_6M_1Y_ATM_Straddle_Normal", CalibrationInstrumentKind::CapletFloorlet,
       Date(2025, 3, 15)},
      {"CapFloor_USD_TermSOFR3m_5Y_Quarterly_Absolute_0.04_Normal", CalibrationInstrumentKind::CapFloor, Date()},
      {"FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUR_5Y", CalibrationInstrumentKind::FixFloatCrossCurrencySwap, Date()},
      {"FloatFloatCrossCurrencySwap_USD_SOFR_EURIBOR3m_EUR_5Y_Quarterly_Quarterly",
       CalibrationInstrumentKind::FloatFloatCrossCurrencySwap, Date()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const auto instrument = build_instrument(mid_quote(c.identifier, 0.2), Date(2024, 3, 15), Level::Mid);
    EXPECT_EQ(instrument.kind(), c.kind);
    // The bound is set for the cap, the earliest of these three. Five years from 15 March 2024 end
    // in March 2029, so the last quarterly caplet fixes around 15 December 2028, just after the 1
    // December used here.
    if (c.pillar.is_null()) {
      // Caps fix their last caplet one period before the end; swaps end at or after five years.
      EXPECT_GT(instrument.pillar_date(), Date(2028, 12, 1));
    } else {
      EXPECT_EQ(instrument.pillar_date(), c.pillar);
    }
  }
}

// The 1Y in the identifier is the time to fixing and the 6M the length of the accrual, so the
// caplet runs from 15 March to 15 September 2025. That length follows the 6M even though the index
// is TermSOFR3m.
TEST(CalibrationInstrument, CapletFixesOneExpiryAfterTheReferenceAndAccruesOneIndexTenor) {
  const auto instrument = build_instrument(
      mid_quote("CapletFloorlet_USD_TermSOFR3m_6M_1Y_Absolute_0.04_Straddle_Normal", 0.2), Date(2024, 3, 15), Level::Mid);
  const auto& caplet = std::get<CapletFloorlet>(instrument.variant());
  // Fixing falls on the accrual start with no lag, and on a Saturday, so no calendar is applied
  // here either.
  EXPECT_EQ(caplet.fixing_date(), Date(2025, 3, 15));
  EXPECT_EQ(caplet.start_accrual_date(), Date(2025, 3, 15));
  EXPECT_EQ(caplet.end_accrual_date(), Date(2025, 9, 15));
  // Payment falls on the day the accrual ends, with no delay.
  EXPECT_EQ(caplet.payment_date(), Date(2025, 9, 15));
  EXPECT_EQ(caplet.strike(), Strike::absolute(0.04));
}

// No forward rate is passed to the builder, so a strike set against the forward has nothing to be
// measured from. The offset is then taken as the strike itself: a relative 0.01 gives 0.01 and at
// the money gives 0. A quote with no strike takes its own level, 0.0375, and an absolute strike is
// used as written.
TEST(CalibrationInstrument, CapAndSwaptionStrikesFallBackWithoutAForward) {
  struct Case {
    std::string label;
    std::string identifier;
    bool drop_strike;
    double strike;
  };
  const std::vector<Case> cases = {
      {"relative cap", "CapFloor_USD_TermSOFR3m_5Y_Relative_0.01_Normal", false, 0.01},
      {"atm cap", "CapFloor_USD_TermSOFR3m_5Y_ATM_Normal", false, 0.0},
      {"cap without strike", "CapFloor_USD_TermSOFR3m_5Y_ATM_Normal", true, 0.0375},
      {"swaption without strike", "Swaption_USD_SOFR_1Y_5Y_ATM_Normal", true, 0.0375},
      {"absolute swaption", "Swaption_USD_SOFR_1Y_5Y_Absolute_0.03_Normal", false, 0.03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QuoteDetails details = QuoteDetails::parse(c.identifier);
    // The identifiers of these cases parse with an at-the-money strike, so it is removed
    // afterwards to tell a missing strike, which gives 0.0375, from an at-the-money one, which
    // gives 0.
    if (c.drop_strike) details.strike.reset();
    const auto instrument =
        build_instrument(Quote{details, QuoteLevels{0.0375, {}, {}}}, Date(2024, 3, 15), Level::Mid);
    // The two kinds hold their strikes differently: a cap has a Strike on its caplets, of which
    // the first is checked, while a swaption has a plain number.
    if (const auto* cap = std::get_if<CapFloor>(&instrument.variant())) {
      ASSERT_FALSE(cap->caplets().empty());
      EXPECT_EQ(cap->caplets().front().strike(), Strike::absolute(c.strike));
    } else {
      EXPECT_EQ(std::get<EuropeanSwaption>(instrument.variant()).strike(), c.strike);
    }
  }
}

// With a spot of 1.085 the domestic leg redeems 1.085, the worth of one unit of foreign currency.
// Without a spot it redeems 1, so the swap can still be built when no FX rate is at hand.
TEST(CalibrationInstrument, CrossCurrencySwapExchangesTheSpotOrUnitDomesticNotional) {
  const Quote quote = mid_quote("FixFloatCrossCurrencySwap_USD_EURIBOR3m_EUR_5Y", 0.041);
  for (const std::optional<double> spot : {std::optional<double>(), std::optional<double>(1.085)}) {
    SCOPED_TRACE(spot.value_or(-1.0));
    const auto instrument = build_instrument(quote, Date(2024, 3, 15), Level::Mid, spot);
    const auto& swap = std::get<FixFloatCrossCurrencySwap<double>>(instrument.variant());
    // Left at zero if the leg has no redemption, which matches neither expected amount and so
    // fails the test.
    double redeemed = 0.0;
    for (const CashflowType<double>& flow : swap.legs()[0].cashflows()) {
      // The sign is dropped because it tells the direction of the exchange, and the test is about
      // size. If the leg has several redemptions, the last one is kept.
      if (const auto* redemption = std::get_if<Redemption>(&flow.variant())) redeemed = std::abs(redemption->amount());
    }
    EXPECT_DOUBLE_EQ(redeemed, spot.value_or(1.0));
  }
}

// Pins both the error kind and the wording for quotes that cannot be built. Most cases have a
// single defect, so the message shows which check caught it.
TEST(CalibrationInstrument, BadQuotesFailWithTheirOwnMessage) {
  struct Case {
    std::string label;
    Quote quote;
    CvErrorKind kind;
    std::string text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The fields are cleared after parsing because the identifier supplies them; this is how the
  // builder's own check for an absent field is reached.
  QuoteDetails swap_without_tenor = QuoteDetails::parse("Swap_USD_SOFR_5Y");
  swap_without_tenor.tenor.reset();
  QuoteDetails deposit_without_index = QuoteDetails::parse("FixedRateDeposit_USD_SOFR_3M");
  deposit_without_index.market_index.reset();
  QuoteDetails future_without_code = QuoteDetails::parse("Future_USD_SOFR_H5");
  future_without_code.contract_code.reset();
  QuoteDetails ois_without_currency = QuoteDetails::parse("OIS_USD_SOFR_1Y");
  ois_without_currency.currency.reset();
  // The identifier grammar already refuses "EUREUR"; details put together in code are not parsed.
  QuoteDetails fx_option_on_one_currency = QuoteDetails::parse("FxPut_EURUSD_1Y_Absolute_1");
  fx_option_on_one_currency.second_currency = Currency::EUR;
  // A finite level, so the cases using it get past the level checks and fail on the field they are
  // about.
  const QuoteLevels mid{0.04, std::nullopt, std::nullopt};

  // The cases also fix the order of the checks: a CDS quote with no level reports the missing
  // level, and the same kind with a level of 0.01 reports that it is not built here. Of the two
  // bad contract codes, A5 fails on its month letter, while H alone is too short to be a code.
  const std::vector<Case> cases = {
      {"fx option on one currency", Quote{fx_option_on_one_currency, mid}, CvErrorKind::InvalidValue,
       "Invalid value error: FxPair: base and quote must differ, got EUR/EUR"},
      {"missing level", Quote{QuoteDetails::parse("FixedRateDeposit_USD_SOFR_3M"), QuoteLevels{}},
       CvErrorKind::NotFound, "Not found error: No mid quote available"},
      {"missing level before a refused kind", Quote{QuoteDetails::parse("Cds_XYZ_USD_5Y"), QuoteLevels{}},
       CvErrorKind::NotFound, "Not found error: No mid quote available"},
      {"cds", mid_quote("Cds_XYZ_USD_5Y", 0.01), CvErrorKind::NotImplemented,
       "Not implemented: CDS quotes are consumed by the credit curve bootstrapper, not the calibration-instrument "
       "builder"},
      {"convexity adjustment", mid_quote("ConvexityAdjustment_USD_SOFR_H5", 0.0001), CvErrorKind::NotImplemented,
       "Not implemented: Cannot build instrument for ConvexityAdjustment \u2014 it is a vol / auxiliary quote type"},
      {"ois index in another currency", mid_quote("OIS_EUR_SOFR_1Y", 0.04), CvErrorKind::InvalidValue,
       "Invalid value error: OIS quote OIS_EUR_SOFR_1Y index SOFR is a USD rate, but the quote's currency is EUR, "
       "and corvane makes no quanto adjustment to set EUR flows on a USD rate; write the quote on a EUR index (ESTR, "
       "the EUR overnight rate, or another), or in USD"},
      {"swap index in another currency", mid_quote("Swap_EUR_SOFR_5Y", 0.04), CvErrorKind::InvalidValue,
       "Invalid value error: Swap quote Swap_EUR_SOFR_5Y index SOFR is a USD rate, but the quote's currency is EUR, "
       "and corvane makes no quanto adjustment to set EUR flows on a USD rate; write the quote on a EUR index (ESTR, "
       "the EUR overnight rate, or another), or in USD"},
      {"not a rate index", mid_quote("FixedRateDeposit_USD_XYZ_3M", 0.04), CvErrorKind::InvalidValue,
       "Invalid value error: Index is not rate index"},
      {"bad contract code", mid_quote("Future_USD_SOFR_A5", 95.0), CvErrorKind::InvalidValue,
       "Invalid value error: Invalid IMM month letter"},
      {"short contract code", mid_quote("Future_USD_SOFR_H", 95.0), CvErrorKind::InvalidValue,
       "Invalid value error: Invalid IMM code: H"},
      {"swap without tenor", Quote{swap_without_tenor, mid}, CvErrorKind::ValueNotSet,
       "Value not set error: Tenor on swap quote"},
      {"deposit without index", Quote{deposit_without_index, mid}, CvErrorKind::ValueNotSet,
       "Value not set error: Market index on deposit quote"},
      {"future without code", Quote{future_without_code, mid}, CvErrorKind::ValueNotSet,
       "Value not set error: Contract code on futures quote"},
      {"ois without currency", Quote{ois_without_currency, mid}, CvErrorKind::ValueNotSet,
       "Value not set error: Currency on OIS quote"},
      {"nan level", mid_quote("OIS_USD_SOFR_1Y", nan), CvErrorKind::InvalidValue,
       "Invalid value error: Quote level Mid of OIS_USD_SOFR_1Y is not finite"},
      {"infinite level", mid_quote("FixedRateDeposit_USD_SOFR_3M", std::numeric_limits<double>::infinity()),
       CvErrorKind::InvalidValue, "Invalid value error: Quote level Mid of FixedRateDeposit_USD_SOFR_3M is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_cv_error([&] { (void)build_instrument(c.quote, Date(2025, 1, 15), Level::Mid); }, c.kind, c.text);
  }
}

// The prefix is the name of the variant type, CalibrationInstrumentType, and not that of the enum
// CalibrationInstrumentKind passed in.
TEST(CalibrationInstrument, DebugNamesAreQualifiedVariantNames) {
  EXPECT_EQ(debug_name(CalibrationInstrumentKind::FixedRateDeposit), "CalibrationInstrumentType::FixedRateDeposit");
  EXPECT_EQ(debug_name(CalibrationInstrumentKind::OIS), "CalibrationInstrumentType::OIS");
  EXPECT_EQ(debug_name(CalibrationInstrumentKind::EuropeanSwaption), "CalibrationInstrumentType::EuropeanSwaption");
}

}  // namespace
}  // namespace corvane
