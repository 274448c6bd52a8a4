/*
 * Checks what past fixings settle in a floating claim: a known rate, an accrued part with the
 * start moved to the evaluation date, or a refusal when a needed fixing is missing. Tests build a
 * FixingPreprocessor from fixings() and an evaluation date, then call compound_daily_fixings on a
 * date range or let process change a claim in place. The January 2024 rates in fixings(), with
 * their missing Thursday, decide the expected numbers, so a change there moves several tests.
 */
#include "xva/visitors/fixing_preprocessor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "support/expect_cv_error.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

const MarketIndex kSofrIndex(MarketIndexKind::SOFR);
const MarketIndex kEuribor3mIndex(MarketIndexKind::EURIBOR3m);
const DayCounter kAct360(DayCounter::Actual360);

// Fixes at the accrual start and, unless payment is given, pays at the accrual end. The payment
// date matters, as process leaves claims paid before the evaluation date alone.
ContingentClaim floating_claim(const MarketIndex& index, Date start, Date end, DayCounter day_counter = kAct360,
                               std::optional<Date> payment = std::nullopt) {
  return MakeContingentClaim()
      .with_trade_id("F")
      .with_leg_id(0)
      .with_payment_date(payment.value_or(end))
      .with_currency(Currency::USD)
      .with_notional(1e6)
      .with_side(Side::LongReceive)
      .with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, day_counter})
      .with_market_index(index)
      .with_fixing_date(start)
      .with_accrual_start(start)
      .with_accrual_end(end)
      .build();
}

// SOFR fixed from Monday 8 to Wednesday 10 January 2024 and on Friday 12, not on Thursday
// 11 (missing); Monday 15 is Martin Luther King Day. EURIBOR on 5 January.
FixingStore fixings() {
  FixingStore store;
  store.add_fixing(kSofrIndex, Date(2024, 1, 8), 0.0530);
  store.add_fixing(kSofrIndex, Date(2024, 1, 9), 0.0535);
  // Covers Wednesday to Thursday. A range ending on the 11th needs no fixing for that day, as its
  // end is exclusive; one that goes on past it is refused.
  store.add_fixing(kSofrIndex, Date(2024, 1, 10), 0.0540);
  store.add_fixing(kSofrIndex, Date(2024, 1, 12), 0.0550);
  store.add_fixing(kEuribor3mIndex, Date(2024, 1, 5), 0.0390);
  return store;
}

// Monday to Thursday: each day's rate for one day.
const double kMondayToThursday =
    (1.0 + 0.0530 / 360.0) * (1.0 + 0.0535 / 360.0) * (1.0 + 0.0540 / 360.0);

TEST(FixingPreprocessor, CompoundsEachBusinessDaysFixingUpToTheNextBusinessDay) {
  const FixingPreprocessor p(fixings(), Date(2024, 2, 1));
  // A fixing earns simple interest for the calendar days up to the next business day. Friday the
  // 12th covers four days to Tuesday the 16th, 1 + 0.0550 * 4 / 360 = 1.000611; a start on
  // Saturday leaves three of them, an end on Sunday two. The empty range gives 1 although the
  // store has no rate near it.
  const struct {
    std::string name;
    Date from;
    Date to;
    double growth;
  } cases[] = {
      {"three weekdays", Date(2024, 1, 8), Date(2024, 1, 11), kMondayToThursday},
      {"Friday over the weekend and the holiday", Date(2024, 1, 12), Date(2024, 1, 16), 1.0 + 0.0550 * 4.0 / 360.0},
      {"a start on Saturday earns Friday's rate from Saturday", Date(2024, 1, 13), Date(2024, 1, 16),
       1.0 + 0.0550 * 3.0 / 360.0},
      {"a range cut inside a period", Date(2024, 1, 12), Date(2024, 1, 14), 1.0 + 0.0550 * 2.0 / 360.0},
      {"an empty range", Date(2024, 1, 20), Date(2024, 1, 20), 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(p.compound_daily_fixings(kSofrIndex, c.from, c.to, kAct360, "Coupon"), c.growth, 1e-15);
  }
  // A business day without a fixing is not skipped: its rate is unknown, not the day before's.
  expect_cv_error(
      [&] { (void)p.compound_daily_fixings(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 13), kAct360, "Coupon"); },
      CvErrorKind::NotFound,
      "Not found error: Coupon has accrued SOFR since 2024-01-08, and the fixing store holds no SOFR fixing for "
      "2024-01-11: add the SOFR fixing of each business day from 2024-01-08 to 2024-01-12 to the fixing store");
  // The text names the first missing day and the whole span of business days needed, which stops
  // at the 10th because the end date, 11 January, earns nothing.
  expect_cv_error(
      [&] {
        (void)p.compound_daily_fixings(MarketIndex(MarketIndexKind::ESTR), Date(2024, 1, 8), Date(2024, 1, 11),
                                       kAct360, "Coupon");
      },
      CvErrorKind::NotFound,
      "Not found error: Coupon has accrued ESTR since 2024-01-08, and the fixing store holds no ESTR fixing for "
      "2024-01-08: add the ESTR fixing of each business day from 2024-01-08 to 2024-01-10 to the fixing store");
}

TEST(FixingPreprocessor, FillsWhatIsKnownAtTheEvaluationDate) {
  const Date later(2024, 2, 5);
  // The evaluation dates sit on boundaries. A term fixing on the evaluation date stays open even
  // though the store holds it, while an overnight period that ends and pays on that date is
  // filled. A claim paid earlier is left alone, so its missing fixing raises no error. A period of
  // no length gets no rate, as its growth would be divided by a zero year fraction.
  const struct {
    std::string name;
    Date evaluation_date;
    ContingentClaim claim;
    // For a finished overnight period this is the simple rate that gives the compounded growth: 8
    // to 11 January grows by about 0.00044590, which over 3 / 360 is about 0.053508.
    std::optional<double> fixing;
    // Set when an overnight period has partly accrued: it keeps the original start, 8 January,
    // while accrual_start moves to the evaluation date, 10 January.
    std::optional<Date> observed_start;
    std::optional<Date> accrual_start;
  } cases[] = {
      {"term fixing before the evaluation date", Date(2024, 1, 20),
       floating_claim(kEuribor3mIndex, Date(2024, 1, 5), Date(2024, 4, 5)), 0.0390, std::nullopt, Date(2024, 1, 5)},
      {"term fixing on the evaluation date is simulated", Date(2024, 1, 5),
       floating_claim(kEuribor3mIndex, Date(2024, 1, 5), Date(2024, 4, 5)), std::nullopt, std::nullopt,
       Date(2024, 1, 5)},
      {"overnight period over, paid later", Date(2024, 2, 1),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 11), kAct360, later),
       (kMondayToThursday - 1.0) / (3.0 / 360.0), std::nullopt, Date(2024, 1, 8)},
      {"overnight period ending on the evaluation date", Date(2024, 1, 11),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 11)), (kMondayToThursday - 1.0) / (3.0 / 360.0),
       std::nullopt, Date(2024, 1, 8)},
      {"overnight period of no length", Date(2024, 2, 1),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 8), kAct360, later), std::nullopt, std::nullopt,
       Date(2024, 1, 8)},
      {"overnight period straddling", Date(2024, 1, 10),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 2, 8)), std::nullopt, Date(2024, 1, 8),
       Date(2024, 1, 10)},
      {"overnight period paid before the evaluation date", Date(2024, 2, 1),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 11)), std::nullopt, std::nullopt,
       Date(2024, 1, 8)},
      {"term period paid before the evaluation date, its fixing missing", Date(2024, 6, 1),
       floating_claim(kEuribor3mIndex, Date(2024, 1, 8), Date(2024, 4, 8)), std::nullopt, std::nullopt,
       Date(2024, 1, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // process writes into the claim and the table is const, so each case works on a copy.
    ContingentClaim claim = c.claim;
    FixingPreprocessor(fixings(), c.evaluation_date).process(claim);
    ASSERT_EQ(claim.fixing().has_value(), c.fixing.has_value());
    if (c.fixing) {
      EXPECT_NEAR(*claim.fixing(), *c.fixing, 1e-15);
    }
    EXPECT_EQ(claim.observed_start(), c.observed_start);
    EXPECT_EQ(claim.accrual_start(), c.accrual_start);
  }
  // The accrued growth is checked apart from the table. Monday's and Tuesday's rates count and
  // Wednesday's, the evaluation date's, does not although the store holds it, giving about
  // 1.00029586.
  ContingentClaim straddling = floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 2, 8));
  FixingPreprocessor(fixings(), Date(2024, 1, 10)).process(straddling);
  // Doubles just above 1 are about 2.2e-16 apart, so this tolerance accepts no neighbouring
  // double: the product has to round the same way.
  EXPECT_NEAR(straddling.accrued_factor(), (1.0 + 0.0530 / 360.0) * (1.0 + 0.0535 / 360.0), 1e-16);
}

// A claim still to be paid whose fixings the store lacks is refused, as its pricer refuses
// the coupon, rather than valued with a rate of nothing.
TEST(FixingPreprocessor, RefusesAClaimStillToBePaidWhoseFixingsAreMissing) {
  // For the overnight claims the days needed run from the accrual start to the last business day
  // before the evaluation date: Friday the 12th for 16 January, after a weekend and a holiday, and
  // the 9th for 10 January. The EURIBOR3m rate of 5 January does not stand in for the missing one
  // of the 8th.
  const struct {
    std::string name;
    Date evaluation_date;
    ContingentClaim claim;
    std::string text;
  } cases[] = {
      {"term fixing", Date(2024, 1, 20), floating_claim(kEuribor3mIndex, Date(2024, 1, 8), Date(2024, 4, 8)),
       "Not found error: Floating coupon on EURIBOR3m from 2024-01-08 to 2024-04-08 fixed on 2024-01-08, before the "
       "evaluation date 2024-01-20, and the fixing store holds no EURIBOR3m fixing for that date: add it to the "
       "fixing store"},
      {"a day of a straddling overnight period", Date(2024, 1, 16),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 2, 8)),
       "Not found error: Floating coupon on SOFR from 2024-01-08 to 2024-02-08 has accrued SOFR since 2024-01-08, "
       "and the fixing store holds no SOFR fixing for 2024-01-11: add the SOFR fixing of each business day from "
       "2024-01-08 to 2024-01-12 to the fixing store"},
      {"an overnight index without fixings", Date(2024, 1, 10),
       floating_claim(MarketIndex(MarketIndexKind::ESTR), Date(2024, 1, 8), Date(2024, 2, 8)),
       "Not found error: Floating coupon on ESTR from 2024-01-08 to 2024-02-08 has accrued ESTR since 2024-01-08, "
       "and the fixing store holds no ESTR fixing for 2024-01-08: add the ESTR fixing of each business day from "
       "2024-01-08 to 2024-01-09 to the fixing store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContingentClaim claim = c.claim;
    expect_cv_error([&] { FixingPreprocessor(fixings(), c.evaluation_date).process(claim); }, CvErrorKind::NotFound,
                    c.text);
  }
}

TEST(FixingPreprocessor, CompoundsOnTheDayCountTheClaimAccruesWith) {
  // The known rate times the claim's own accrual is the compounded growth, whatever the count.
  for (const DayCounter day_counter : {DayCounter(DayCounter::Actual360), DayCounter(DayCounter::Actual365)}) {
    SCOPED_TRACE(std::string(day_counter.name()));
    ContingentClaim claim =
        floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 10), day_counter, Date(2024, 2, 5));
    FixingPreprocessor(fixings(), Date(2024, 2, 1)).process(claim);
    // Year fraction of one day, 1/360 or 1/365. The claim runs for two days, so its rate times 2 *
    // day has to give back the growth from Monday's and Tuesday's fixings, less 1.
    const double day = day_counter.year_fraction(Date(2024, 1, 8), Date(2024, 1, 9));
    const double expected = (1.0 + 0.0530 * day) * (1.0 + 0.0535 * day);
    ASSERT_TRUE(claim.fixing().has_value());
    EXPECT_NEAR(*claim.fixing() * 2.0 * day, expected - 1.0, 1e-17);
  }
}

TEST(FixingPreprocessor, LeavesKnownAmountsAlone) {
  // Carries a SOFR index and a fixing date the store holds a rate for, and must still come back
  // without a fixing.
  ContingentClaim known = MakeContingentClaim()
                              .with_trade_id("K")
                              .with_leg_id(0)
                              .with_payment_date(Date(2024, 1, 11))
                              .with_currency(Currency::USD)
                              .with_notional(1.0)
                              .with_side(Side::LongReceive)
                              .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
                              .with_market_index(kSofrIndex)
                              .with_fixing_date(Date(2024, 1, 8))
                              .build();
  FixingPreprocessor(fixings(), Date(2024, 2, 1)).process(known);
  EXPECT_FALSE(known.fixing());
}

}  // namespace
}  // namespace corvane
