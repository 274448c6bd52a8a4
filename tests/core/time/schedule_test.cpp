/*
 * Builds schedules through the MakeSchedule builder and compares the dates and the per-period
 * regular flags with lists worked out by hand, one test per rule or setting. Most tests start from
 * quarterly(), add with_ settings, call build() and hand the result to expect_schedule(). The
 * with_ calls work on a const builder, so one builder can serve several rules in a test without
 * one case leaking into the next. Wrong settings are expected to surface in build(), with an
 * unusable frequency refused earlier, in its setter.
 */
#include "time/schedule.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

using BDC = BusinessDayConvention;
using Rule = DateGenerationRule;

constexpr Period k1D(1, TimeUnit::Days);
constexpr Period k1M(1, TimeUnit::Months);
constexpr Period k3M(3, TimeUnit::Months);

// A schedule of n dates has n - 1 flags, one for each period between neighbours, so a single date
// goes with an empty flag list. A flag is false for a stub. The trace puts the whole generated
// list in readable form beside a failed comparison.
void expect_schedule(const Schedule& s, const std::vector<Date>& dates, const std::vector<bool>& regular) {
  std::string got;
  for (Date d : s.dates()) got += d.to_string() + " ";
  SCOPED_TRACE("generated: " + got);
  EXPECT_EQ(s.dates(), dates);
  EXPECT_EQ(s.is_regular(), regular);
}

// Neither rule nor calendar is set here. Tests that add no rule get Backward generation, and
// without a calendar dates stay where they fall, even on a weekend such as Saturday 15 June 2024.
MakeSchedule quarterly(Date effective, Date termination) {
  return MakeSchedule(effective, termination).with_tenor(k3M);
}

TEST(Schedule, RegularQuarterlyScheduleHasNoStub) {
  // Four steps of three months lead exactly from one end to the other, so both directions must
  // land on the same dates and leave no remainder to flag as a stub.
  for (Rule rule : {Rule::Backward, Rule::Forward}) {
    SCOPED_TRACE(std::string(name(rule)));
    expect_schedule(quarterly(Date(2024, 1, 15), Date(2025, 1, 15)).with_rule(rule).build(),
                    {Date(2024, 1, 15), Date(2024, 4, 15), Date(2024, 7, 15), Date(2024, 10, 15), Date(2025, 1, 15)},
                    {true, true, true, true});
  }
}

TEST(Schedule, BackwardGenerationPutsTheStubFirstAndForwardPutsItLast) {
  const MakeSchedule b = quarterly(Date(2024, 1, 15), Date(2025, 3, 15));
  // Counting back from 15 March 2025 reaches 15 March 2024; one more step would be 15 December
  // 2023, before the start. The effective date is put in front instead, and the two months up to
  // 15 March are the irregular period.
  expect_schedule(b.with_rule(Rule::Backward).build(),
                  {Date(2024, 1, 15), Date(2024, 3, 15), Date(2024, 6, 15), Date(2024, 9, 15), Date(2024, 12, 15), Date(2025, 3, 15)},
                  {false, true, true, true, true});
  // The same builder counted from the start reaches 15 January 2025; the next step, 15 April,
  // passes the end, so the two months left over come last.
  expect_schedule(b.with_rule(Rule::Forward).build(),
                  {Date(2024, 1, 15), Date(2024, 4, 15), Date(2024, 7, 15), Date(2024, 10, 15), Date(2025, 1, 15), Date(2025, 3, 15)},
                  {true, true, true, true, false});
}

// A stub date is a fixed point of the schedule: regular rolling runs on one side of it and a
// single period spans the other. The flag of that period depends on its length, not on the stub
// date being set: 15 July to 15 October 2024 equals the tenor and is regular, while 15 January to
// 15 July 2024 is twice the tenor and is not.
TEST(Schedule, StubDatesMakeShortAndLongStubsAtEitherEnd) {
  const Date eff(2024, 1, 15);
  // Long first stub (five months), set by a first date under Backward generation.
  expect_schedule(quarterly(eff, Date(2025, 9, 15)).with_first_date(Date(2024, 6, 15)).build(),
                  {eff, Date(2024, 6, 15), Date(2024, 9, 15), Date(2024, 12, 15), Date(2025, 3, 15), Date(2025, 6, 15), Date(2025, 9, 15)},
                  {false, true, true, true, true, true});
  // Short first stub (one month) under Forward generation.
  expect_schedule(quarterly(eff, Date(2025, 2, 15)).with_rule(Rule::Forward).with_first_date(Date(2024, 2, 15)).build(),
                  {eff, Date(2024, 2, 15), Date(2024, 5, 15), Date(2024, 8, 15), Date(2024, 11, 15), Date(2025, 2, 15)},
                  {false, true, true, true, true});
  // Long last stub (five months) from a next-to-last date under Forward generation.
  expect_schedule(quarterly(eff, Date(2025, 3, 15)).with_rule(Rule::Forward).with_next_to_last_date(Date(2024, 10, 15)).build(),
                  {eff, Date(2024, 4, 15), Date(2024, 7, 15), Date(2024, 10, 15), Date(2025, 3, 15)},
                  {true, true, true, false});
  // Short last stub (two months) from a next-to-last date under Backward generation.
  expect_schedule(quarterly(eff, Date(2025, 3, 15)).with_next_to_last_date(Date(2025, 1, 15)).build(),
                  {eff, Date(2024, 4, 15), Date(2024, 7, 15), Date(2024, 10, 15), Date(2025, 1, 15), Date(2025, 3, 15)},
                  {true, true, true, true, false});
  // A next-to-last date one tenor before the end is a regular period.
  expect_schedule(quarterly(eff, Date(2024, 10, 15)).with_next_to_last_date(Date(2024, 7, 15)).build(),
                  {eff, Date(2024, 4, 15), Date(2024, 7, 15), Date(2024, 10, 15)}, {true, true, true});
  // A first date on the termination date is accepted under Forward generation.
  expect_schedule(quarterly(eff, Date(2024, 7, 15)).with_rule(Rule::Forward).with_first_date(Date(2024, 7, 15)).build(),
                  {eff, Date(2024, 7, 15)}, {false});
}

// Each date is the seed plus n tenors: 31 January plus two months is 31 March. Adding one month to
// the previous result would carry the cut to 29 February onward and give 29 March and 29 April.
TEST(Schedule, RollsAreTakenFromTheSeedNotChained) {
  expect_schedule(MakeSchedule(Date(2024, 1, 31), Date(2024, 4, 30)).with_tenor(k1M).with_rule(Rule::Forward).build(),
                  {Date(2024, 1, 31), Date(2024, 2, 29), Date(2024, 3, 31), Date(2024, 4, 30)}, {true, true, true});
}

TEST(Schedule, EndOfMonthRollingKeepsInteriorDatesOnMonthEnds) {
  const MakeSchedule b = quarterly(Date(2024, 4, 30), Date(2025, 4, 30));
  // Without the flag the day of the seed, 30 April 2025, is kept in every quarter, so July,
  // October and January stop on the 30th although they have 31 days.
  expect_schedule(b.build(), {Date(2024, 4, 30), Date(2024, 7, 30), Date(2024, 10, 30), Date(2025, 1, 30), Date(2025, 4, 30)},
                  {true, true, true, true});
  // With the flag the same candidates are pushed to the 31st. The two ends do not move, as 30
  // April is already a month end.
  expect_schedule(b.with_end_of_month(true).build(),
                  {Date(2024, 4, 30), Date(2024, 7, 31), Date(2024, 10, 31), Date(2025, 1, 31), Date(2025, 4, 30)},
                  {true, true, true, true});

  // On a business-day calendar a month end on a weekend moves back, never into the next month.
  const MakeSchedule feb = quarterly(Date(2024, 2, 29), Date(2025, 2, 28))
                               .with_calendar(Calendar::weekends_only())
                               .with_convention(BDC::ModifiedFollowing)
                               .with_termination_date_convention(BDC::ModifiedFollowing);
  // 31 August and 30 November 2024 are both Saturdays and go back to Friday 30 August and Friday
  // 29 November. The first period is regular because the roll back to February 2024 is also taken
  // to the month end, the 29th, which is the effective date.
  expect_schedule(feb.with_end_of_month(true).build(),
                  {Date(2024, 2, 29), Date(2024, 5, 31), Date(2024, 8, 30), Date(2024, 11, 29), Date(2025, 2, 28)},
                  {true, true, true, true});
  // Without the flag the rolls keep the 28th, and the last step back gives 28 February 2024, one
  // day before the effective date. The start therefore does not fall on a roll, and the first
  // period counts as irregular.
  expect_schedule(feb.build(),
                  {Date(2024, 2, 29), Date(2024, 5, 28), Date(2024, 8, 28), Date(2024, 11, 28), Date(2025, 2, 28)},
                  {false, true, true, true});

  // Forward from a month end, unadjusted: every date is the last day of its month.
  const Schedule monthly = MakeSchedule(Date(2024, 2, 29), Date(2025, 2, 28))
                               .with_tenor(k1M).with_rule(Rule::Forward).with_end_of_month(true).build();
  // Stops the test on a wrong count, since the loop below would pass without checking anything if
  // the schedule were empty. Twelve monthly periods need thirteen dates.
  ASSERT_EQ(monthly.dates().size(), 13U);
  for (Date d : monthly.dates()) EXPECT_EQ(d, d.end_of_month()) << d.to_string();
}

// Monday's own candidate lands on 17 June as well, so three candidates leave one date. The merge
// must not cost the period its flag: 14 to 17 June is still regular, though it spans three
// calendar days.
TEST(Schedule, CandidatesAdjustingToTheSameBusinessDayKeepTheOneNearerTheSeed) {
  // Daily from Friday 14 June 2024: Saturday and Sunday both roll to Monday 17 June.
  expect_schedule(MakeSchedule(Date(2024, 6, 14), Date(2024, 6, 19))
                      .with_tenor(k1D).with_rule(Rule::Forward)
                      .with_calendar(Calendar::weekends_only()).with_convention(BDC::Following).build(),
                  {Date(2024, 6, 14), Date(2024, 6, 17), Date(2024, 6, 18), Date(2024, 6, 19)}, {true, true, true});
}

// With nothing to roll by, the five years become one period flagged regular, not a stub.
TEST(Schedule, ZeroTenorGivesOnePeriodWhateverTheRule) {
  for (Frequency f : {Frequency::Once, Frequency::NoFrequency}) {
    const Schedule s = MakeSchedule(Date(2024, 1, 15), Date(2029, 1, 15)).with_frequency(f).with_rule(Rule::Forward).build();
    expect_schedule(s, {Date(2024, 1, 15), Date(2029, 1, 15)}, {true});
    // The builder was given Rule::Forward, yet the finished schedule reports Zero: a zero tenor
    // overrides the rule, and both frequencies end up as the same period of 0 years.
    EXPECT_EQ(s.tenor(), Period(0, TimeUnit::Years));
    EXPECT_EQ(s.rule(), Rule::Zero);
  }
  // The override works the other way too: Rule::Zero ignores the three-month tenor. End-of-month
  // rolling is accepted with it, unlike with ThirdWednesday, which is rejected further down.
  expect_schedule(quarterly(Date(2024, 1, 15), Date(2029, 1, 15)).with_rule(Rule::Zero).with_end_of_month(true).build(),
                  {Date(2024, 1, 15), Date(2029, 1, 15)}, {true});
}

TEST(Schedule, ThirdWednesdayRulesMoveDatesToIMMDates) {
  const MakeSchedule b = quarterly(Date(2024, 1, 10), Date(2024, 12, 10));
  // Rolls run forward from 10 January to 10 April, 10 July and 10 October, and each is then moved
  // to the third Wednesday of its month. Both ends stay on the 10th, and the last period is a stub
  // because the next roll would be in January 2025.
  expect_schedule(b.with_rule(Rule::ThirdWednesday).build(),
                  {Date(2024, 1, 10), Date(2024, 4, 17), Date(2024, 7, 17), Date(2024, 10, 16), Date(2024, 12, 10)},
                  {true, true, true, false});
  // The inclusive rule moves the ends as well: 10 January becomes the 17th and 10 December the
  // 18th. The flags match the case above, so moving the ends does not turn the last period into a
  // regular one.
  expect_schedule(b.with_rule(Rule::ThirdWednesdayInclusive).build(),
                  {Date(2024, 1, 17), Date(2024, 4, 17), Date(2024, 7, 17), Date(2024, 10, 16), Date(2024, 12, 18)},
                  {true, true, true, false});
  // A third Wednesday beyond the termination date is merged into it by the clean-up.
  expect_schedule(quarterly(Date(2024, 1, 10), Date(2024, 4, 12)).with_rule(Rule::ThirdWednesday).build(),
                  {Date(2024, 1, 10), Date(2024, 4, 12)}, {false});
}

// The first roll is the next twentieth after the start: 20 April for Twentieth, which takes any
// month, and 20 June for TwentiethIMM, which takes only March, June, September and December. In
// the first case the last flag is expected to be true although 20 July to 20 September is two
// months. In the OldCDS case 20 June is only twelve days after 8 June, so the first roll is 20
// September.
TEST(Schedule, TwentiethRulesRollOnTheTwentieth) {
  expect_schedule(quarterly(Date(2024, 3, 21), Date(2024, 9, 20)).with_rule(Rule::Twentieth).build(),
                  {Date(2024, 3, 21), Date(2024, 4, 20), Date(2024, 7, 20), Date(2024, 9, 20)}, {false, true, true});
  expect_schedule(quarterly(Date(2024, 3, 21), Date(2024, 9, 20)).with_rule(Rule::TwentiethIMM).build(),
                  {Date(2024, 3, 21), Date(2024, 6, 20), Date(2024, 9, 20)}, {false, true});
  // Old CDS: a first twentieth less than 30 days away is skipped; the start stays unadjusted.
  expect_schedule(quarterly(Date(2024, 6, 8), Date(2025, 3, 20))
                      .with_rule(Rule::OldCDS).with_calendar(Calendar::weekends_only())
                      .with_convention(BDC::Following).with_termination_date_convention(BDC::Following).build(),
                  {Date(2024, 6, 8), Date(2024, 9, 20), Date(2024, 12, 20), Date(2025, 3, 20)}, {false, true, true});
}

TEST(Schedule, CdsRulesStartOnThePreviousQuarterlyTwentieth) {
  // The effective date lies inside a quarter, so generation reaches back to 20 September 2024 and
  // the first period is a full one. The termination convention is set to Following on purpose, to
  // show that it does not move the last date.
  const MakeSchedule b = MakeSchedule(Date(2024, 10, 10), Date(2025, 12, 20))
                             .with_tenor(k3M).with_calendar(Calendar::weekends_only())
                             .with_convention(BDC::Following).with_termination_date_convention(BDC::Following);
  // Both rules must give the same dates for this start. Saturday 20 September 2025 is an interior
  // date and does roll, to Monday the 22nd.
  for (Rule rule : {Rule::CDS, Rule::CDS2015}) {
    SCOPED_TRACE(std::string(name(rule)));
    // The last date, a Saturday, stays unadjusted under the CDS rules.
    expect_schedule(b.with_rule(rule).build(),
                    {Date(2024, 9, 20), Date(2024, 12, 20), Date(2025, 3, 20), Date(2025, 6, 20), Date(2025, 9, 22), Date(2025, 12, 20)},
                    {true, true, true, true, true});
  }
  // A start twentieth that adjusts past the effective date opens one more period before it.
  expect_schedule(MakeSchedule(Date(2025, 9, 20), Date(2026, 3, 20))
                      .with_tenor(k3M).with_rule(Rule::CDS).with_calendar(Calendar::weekends_only())
                      .with_convention(BDC::Following).build(),
                  {Date(2025, 6, 20), Date(2025, 9, 22), Date(2025, 12, 22), Date(2026, 3, 20)}, {true, true, true});
  // Without a calendar no adjustment interferes: 10 May 2024 goes straight back to 20 March.
  EXPECT_EQ(quarterly(Date(2024, 5, 10), Date(2025, 6, 20)).with_rule(Rule::CDS).build().dates().front(),
            Date(2024, 3, 20));
}

TEST(Schedule, NextTwentieth) {
  // A date already on an accepted twentieth is its own answer, while one day later the search
  // moves on. 21 March gives 20 April under Twentieth, but 20 June under CDS, where April and May
  // are skipped. 21 December shows the step into the next year.
  const struct { Date d; Rule rule; Date expected; } cases[] = {
      {Date(2024, 3, 20), Rule::CDS, Date(2024, 3, 20)},
      {Date(2024, 3, 21), Rule::CDS, Date(2024, 6, 20)},
      {Date(2024, 3, 21), Rule::Twentieth, Date(2024, 4, 20)},
      {Date(2024, 1, 10), Rule::TwentiethIMM, Date(2024, 3, 20)},
      {Date(2024, 12, 21), Rule::OldCDS, Date(2025, 3, 20)},
      {Date(2024, 8, 1), Rule::CDS2015, Date(2024, 9, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d.to_string());
    EXPECT_EQ(next_twentieth(c.d, c.rule), c.expected);
  }
}

// Reversed dates are not an error: only the termination date remains, with no period and so no
// flag.
TEST(Schedule, EffectiveDateAfterTerminationLeavesOneDate) {
  expect_schedule(quarterly(Date(2025, 1, 15), Date(2024, 1, 15)).build(), {Date(2024, 1, 15)}, {});
}

TEST(Schedule, InvalidSettingsAreRejected) {
  const Date eff(2024, 1, 15), term(2025, 1, 15);
  const std::string p = "MakeSchedule error: ";
  // Each case holds a finished builder beside its message, so the setters must accept these values
  // without throwing; the failure is due in build(). The range checks exclude the ends: a first
  // date equal to the effective date is refused, as is a next-to-last date equal to the
  // termination date. 13 March 2024 is a Wednesday, but the second of its month. Daily steps from
  // year 1 to 9999 would need over 3.6 million dates, well above the limit.
  const struct { std::string error; MakeSchedule builder; } cases[] = {
      {p + "non positive tenor (-3)", MakeSchedule(eff, term).with_tenor(Period(-3, TimeUnit::Months))},
      {p + "first date incompatible with date generation rule",
       MakeSchedule(eff, term).with_frequency(Frequency::Once).with_first_date(Date(2024, 3, 1))},
      {p + "first date incompatible with date generation rule",
       quarterly(eff, term).with_rule(Rule::CDS).with_first_date(Date(2024, 3, 1))},
      {p + "first date out of effective-termination date range", quarterly(eff, term).with_first_date(eff)},
      {p + "first date out of effective-termination date range", quarterly(eff, term).with_first_date(Date(2025, 2, 1))},
      {p + "first date is not an IMM date",
       quarterly(eff, term).with_rule(Rule::ThirdWednesday).with_first_date(Date(2024, 3, 13))},
      {p + "next to last date incompatible with date generation rule",
       quarterly(eff, term).with_rule(Rule::Twentieth).with_next_to_last_date(Date(2024, 9, 1))},
      {p + "next to last date out of effective-termination date range",
       quarterly(eff, term).with_rule(Rule::Forward).with_next_to_last_date(term)},
      {p + "next to last date is not an IMM date",
       quarterly(eff, term).with_rule(Rule::ThirdWednesday).with_next_to_last_date(Date(2024, 9, 1))},
      {p + "endOfMonth convention incompatible with date generation rule",
       quarterly(eff, term).with_rule(Rule::ThirdWednesday).with_end_of_month(true)},
      {p + "schedule would hold more than 1000000 dates",
       MakeSchedule(Date(1, 1, 1), Date(9999, 12, 31)).with_tenor(k1D)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    expect_cv_error([&] { (void)c.builder.build(); }, CvErrorKind::MakeSchedule, c.error);
  }
  // No build() call here: the setter itself must throw, because this frequency cannot be turned
  // into a tenor to store.
  expect_cv_error([&] { (void)MakeSchedule(eff, term).with_frequency(Frequency::OtherFrequency); },
                  CvErrorKind::MakeSchedule, p + "Invalid frequency");
}

// One step of this tenor leaves the range of dates that can be represented. That must end the
// rolling quietly and not raise an error, leaving the two given dates with one irregular period
// between them.
TEST(Schedule, HugeTenorsStopAtTheEndOfTheDateRange) {
  for (Rule rule : {Rule::Backward, Rule::Forward}) {
    expect_schedule(MakeSchedule(Date(2024, 1, 15), Date(2025, 1, 15))
                        .with_tenor(Period(INT32_MAX, TimeUnit::Years)).with_rule(rule).build(),
                    {Date(2024, 1, 15), Date(2025, 1, 15)}, {false});
  }
}

TEST(Schedule, KeepsTheSettingsItWasBuiltWith) {
  const Schedule s = quarterly(Date(2024, 1, 15), Date(2025, 1, 15))
                         .with_calendar(Calendar::target()).with_convention(BDC::ModifiedFollowing)
                         .with_termination_date_convention(BDC::Preceding).with_rule(Rule::Forward).build();
  EXPECT_EQ(s.calendar().name(), "TARGET");
  EXPECT_EQ(s.tenor(), k3M);
  // No first date was given to the builder, and the schedule reports that as a null date.
  EXPECT_TRUE(s.first_date().is_null());
  EXPECT_EQ(s.convention(), BDC::ModifiedFollowing);
  EXPECT_EQ(s.termination_date_convention(), BDC::Preceding);
  EXPECT_EQ(s.rule(), Rule::Forward);
}

}  // namespace
}  // namespace corvane
