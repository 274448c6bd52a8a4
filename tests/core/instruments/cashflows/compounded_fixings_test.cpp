/*
 * Tests how an overnight rate is compounded over a period from its daily fixings.
 * compounding_fixing_dates() lists the days whose fixings count, and compounded_fixings() gets
 * each fixing from a lookup function and multiplies up the growth factor, refusing one that is
 * missing or NaN. The last test ties the two together by filling a store with just the listed
 * days. The expected dates depend on the calendar of the index.
 */
#include "instruments/cashflows/compounded_fixings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {

const DayCounter kAct360(DayCounter::Actual360);

TEST(CompoundedFixings, ListsTheIndexBusinessDaysFromTheStartToBeforeTheEnd) {
  const struct {
    std::string name;
    Date start;
    // Exclusive: a fixing on this day would earn interest only after the period, so with 3 January
    // here the list stops at 2 January.
    Date until;
    std::vector<Date> dates;
  } cases[] = {
      {"over New Year's Day", Date(2024, 12, 30), Date(2025, 1, 3), {Date(2024, 12, 30), Date(2024, 12, 31), Date(2025, 1, 2)}},
      {"a start on a holiday takes the business day before", Date(2025, 1, 1), Date(2025, 1, 3),
       {Date(2024, 12, 31), Date(2025, 1, 2)}},
      {"the day of mourning of 9 January 2025, an early close, published a rate", Date(2025, 1, 8),
       Date(2025, 1, 13), {Date(2025, 1, 8), Date(2025, 1, 9), Date(2025, 1, 10)}},
      {"the day of mourning of 5 December 2018 published none", Date(2018, 12, 4), Date(2018, 12, 7),
       {Date(2018, 12, 4), Date(2018, 12, 6)}},
      {"nothing before the start", Date(2025, 1, 8), Date(2025, 1, 8), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compounding_fixing_dates(kSofr, c.start, c.until), c.dates);
  }
  // A period this long is refused as a whole; no partial list comes back.
  expect_cv_error([] { (void)compounding_fixing_dates(kSofr, Date(1900, 1, 2), Date(2025, 1, 2)); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Compounding period of SOFR from 1900-01-02 to 2025-01-02 is too long");
}

TEST(CompoundedFixings, EachDayEarnsItsFixingUpToTheNextAndAMissingOneIsRefused) {
  // Friday 10 January 2025 runs over the weekend to Monday 13; Monday's rate to the end.
  const auto lookup = [](Date date) -> std::optional<double> {
    if (date == Date(2025, 1, 10)) return 0.0430;
    if (date == Date(2025, 1, 13)) return 0.0429;
    return std::nullopt;
  };
  // Friday's 0.0430 counts for 3 days and Monday's 0.0429 for one, about 1.0004775 in all. The
  // tolerance is smaller than the spacing of doubles just above 1, so in effect the result must
  // match exactly.
  EXPECT_NEAR(compounded_fixings(kSofr, kAct360, Date(2025, 1, 10), Date(2025, 1, 14), lookup, "Coupon"),
              (1.0 + 0.0430 * 3.0 / 360.0) * (1.0 + 0.0429 / 360.0), 1e-16);
  // Both 8 and 9 January are absent. The error names the first of them, then the whole range to
  // add, which ends on the 13th because the 14th is exclusive.
  expect_cv_error(
      [&] { (void)compounded_fixings(kSofr, kAct360, Date(2025, 1, 8), Date(2025, 1, 14), lookup, "Coupon"); },
      CvErrorKind::NotFound,
      "Not found error: Coupon has accrued SOFR since 2025-01-08, and the fixing store holds no SOFR fixing for "
      "2025-01-08: add the SOFR fixing of each business day from 2025-01-08 to 2025-01-13 to the fixing store");
  // A fixing that is present but NaN is InvalidValue and not NotFound. Left unchecked, it would
  // turn the whole product into NaN.
  const auto not_a_number = [](Date) -> std::optional<double> { return std::numeric_limits<double>::quiet_NaN(); };
  expect_cv_error(
      [&] { (void)compounded_fixings(kSofr, kAct360, Date(2025, 1, 10), Date(2025, 1, 13), not_a_number, "Coupon"); },
      CvErrorKind::InvalidValue, "Invalid value error: Overnight fixing of SOFR for 2025-01-10 must be finite, got nan");
}

// A period from Sunday 15 December 2024 earns Friday the 13th's fixing over the weekend: the
// remedy names that day too, and the fixings it names are all the compounding reads.
TEST(CompoundedFixings, TheRemedyForAMissingFixingNamesEveryDayRead) {
  const Date start(2024, 12, 15);
  const Date until(2025, 1, 15);
  std::map<Date, double> store;
  for (Date day = start; day < until; day = day + 1) store[day] = 0.045;  // every day of the period itself
  // Captures the store by reference, so the same lookup sees the new contents after the store is
  // cleared and refilled.
  const auto lookup = [&](Date date) -> std::optional<double> {
    const auto found = store.find(date);
    if (found == store.end()) return std::nullopt;
    return found->second;
  };
  expect_cv_error(
      [&] { (void)compounded_fixings(kSofr, kAct360, start, until, lookup, "Coupon"); }, CvErrorKind::NotFound,
      "Not found error: Coupon has accrued SOFR since 2024-12-15, and the fixing store holds no SOFR fixing for "
      "2024-12-13: add the SOFR fixing of each business day from 2024-12-13 to 2025-01-14 to the fixing store (a "
      "period starting on 2024-12-15, a day without a fixing, earns the one of 2024-12-13 before it)");
  store.clear();
  // Only the listed days go in, so the calculation below succeeds only if it reads no others; a
  // further date would bring back the NotFound error.
  for (const Date day : compounding_fixing_dates(kSofr, start, until)) store[day] = 0.045;
  EXPECT_EQ(store.begin()->first, Date(2024, 12, 13));
  EXPECT_EQ(store.rbegin()->first, Date(2025, 1, 14));
  // At one rate throughout, 31 days of it compounded now and then: between simple and continuous.
  const double growth = compounded_fixings(kSofr, kAct360, start, until, lookup, "Coupon");
  // 31 days at 0.045 give 1.003875 without compounding and about 1.0038825 with continuous
  // compounding. Business-day compounding must land strictly between the two.
  EXPECT_GT(growth, 1.0 + 0.045 * 31.0 / 360.0);
  EXPECT_LT(growth, std::exp(0.045 * 31.0 / 360.0));
}

}  // namespace
}  // namespace corvane
