/*
 * Checks that an index, trade date, tenor and fixed rate turn into the right overnight index swap,
 * by comparing dates worked out by hand with those on the built legs. Setters collect terms and
 * conventions, and build() derives the effective date, accrual periods and payment dates from
 * them. Bad terms are reported by build(), so the refusal cases can hold ready-made builders. The
 * last test skips the builder and hands legs straight to the swap's constructor.
 */
#include "instruments/rates/make_overnight_index_swap.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "instruments/rates/leg_flows_testing.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// Takes the date of each flow in leg order, without filtering by kind. Comparing the result with a
// list of ten payments therefore also shows that the leg holds no separate principal flows.
std::vector<Date> payment_dates(const Leg<double>& leg) {
  std::vector<Date> out;
  for (const Flow& f : flows(leg)) out.push_back(f.date);
  return out;
}

TEST(MakeOvernightIndexSwap, TenYearSofrSwapRollsAroundUsHolidaysWithItsPaymentLag) {
  // Traded Friday 12 January 2024: Martin Luther King day (15 January) pushes the spot
  // date to Wednesday 17 January; period ends roll Modified Following and every payment is
  // two SOFR business days after its period end.
  const OvernightIndexSwap ois =
      MakeOvernightIndexSwap(MarketIndexKind::SOFR, Date(2024, 1, 12), Period(10, TimeUnit::Years), 0.0385)
          .with_identifier("OIS_USD_SOFR_10Y")
          .with_notional(1e7)
          .build();
  // The nominal end is 17 January. In 2026 that is a Saturday and the Monday after is Martin
  // Luther King day, so the end moves to Tuesday the 20th; in 2028 the 17th is itself the holiday
  // and the end moves to the 18th. Shifts do not carry over: the next year counts from the 17th
  // again.
  const std::vector<Date> period_ends = {Date(2025, 1, 17), Date(2026, 1, 20), Date(2027, 1, 19), Date(2028, 1, 18),
                                         Date(2029, 1, 17), Date(2030, 1, 17), Date(2031, 1, 17), Date(2032, 1, 20),
                                         Date(2033, 1, 18), Date(2034, 1, 17)};
  // The lag counts business days from the rolled end. From Friday 17 January 2025 the weekend and
  // the holiday on Monday the 20th are skipped, so the two days are the 21st and the 22nd.
  const std::vector<Date> payments = {Date(2025, 1, 22), Date(2026, 1, 22), Date(2027, 1, 21), Date(2028, 1, 20),
                                      Date(2029, 1, 19), Date(2030, 1, 22), Date(2031, 1, 22), Date(2032, 1, 22),
                                      Date(2033, 1, 20), Date(2034, 1, 19)};
  ASSERT_EQ(ois.legs().size(), 2u);
  for (const Leg<double>& leg : ois.legs()) {
    SCOPED_TRACE(leg.leg_id());
    const auto periods = accrual_periods(leg);
    ASSERT_EQ(periods.size(), 10u);
    EXPECT_EQ(periods.front().first, Date(2024, 1, 17));
    for (std::size_t i = 0; i < periods.size(); ++i) {
      EXPECT_EQ(periods[i].second, period_ends[i]) << i;
      if (i > 0) {
        // Periods share their boundaries: a start is the previous rolled end, so no day is accrued
        // twice or missed.
        EXPECT_EQ(periods[i].first, period_ends[i - 1]) << i;
      }
    }
    EXPECT_EQ(payment_dates(leg), payments);
    EXPECT_EQ(leg.currency(), Currency::USD);
    EXPECT_EQ(leg.discount_index(), MarketIndex(MarketIndexKind::SOFR));
    // Both ends of the leg's date range are payment dates, so first_date() is 22 January 2025 and
    // not the effective date of 17 January 2024.
    EXPECT_EQ(leg.first_date(), payments.front());
    EXPECT_EQ(leg.last_date(), payments.back());
    for (const Flow& f : flows(leg)) EXPECT_EQ(f.amount_or_notional, 1e7);
  }
  const Leg<double>& fixed = ois.legs()[0];
  const Leg<double>& overnight = ois.legs()[1];
  EXPECT_EQ(fixed.side(), Side::LongReceive);
  EXPECT_EQ(overnight.side(), Side::PayShort);
  EXPECT_EQ(fixed.rate()->rate(), 0.0385);
  EXPECT_EQ(fixed.rate()->rate_definition().day_counter(), DayCounter(DayCounter::Actual360));
  EXPECT_EQ(overnight.spread(), 0.0);
  EXPECT_EQ(overnight.forward_index(), MarketIndex(MarketIndexKind::SOFR));
  for (const auto& c : overnight.cashflows()) {
    const auto* coupon = c.get_if<FloatingRateCoupon<double>>();
    // get_if yields null for another kind of cashflow, so this both proves that the leg holds
    // nothing but floating coupons and guards the dereference.
    ASSERT_NE(coupon, nullptr);
    EXPECT_TRUE(coupon->overnight_conventions()->is_standard());
  }
}

TEST(MakeOvernightIndexSwap, QuoteFieldsOverrideTheIndexConventions) {
  // Position decides meaning: 0 and 1 are the two frequencies, 2 the spot lag, 3 the payment lag,
  // 4 the day counter.
  const std::vector<std::string_view> fields = {"Quarterly", "Quarterly", "", "0", "Actual365"};
  const OisConventions conventions = OisConventions::for_index(MarketIndexKind::SOFR).with_quote_fields(fields);
  const OvernightIndexSwap ois =
      MakeOvernightIndexSwap(MarketIndexKind::SOFR, Date(2024, 1, 12), Period(1, TimeUnit::Years), 0.05)
          .with_conventions(conventions)
          .build();
  const auto periods = accrual_periods(ois.legs()[0]);
  ASSERT_EQ(periods.size(), 4u);
  EXPECT_EQ(periods[0], std::make_pair(Date(2024, 1, 17), Date(2024, 4, 17)));
  // No payment lag: each coupon pays on its period end.
  EXPECT_EQ(payment_dates(ois.legs()[0])[0], Date(2024, 4, 17));
  EXPECT_EQ(ois.legs()[0].rate()->rate_definition().day_counter(), DayCounter(DayCounter::Actual365));
}

TEST(MakeOvernightIndexSwap, EndOfMonthStartRollsToMonthEnds) {
  // SONIA starts on the trade date; 29 February 2024 is the last business day of its month.
  const OvernightIndexSwap ois =
      MakeOvernightIndexSwap(MarketIndexKind::SONIA, Date(2024, 2, 29), Period(6, TimeUnit::Months), 0.05).build();
  // Counting six months from the 29th alone would give Thursday 29 August. The month-end rule aims
  // for the 31st instead, and rolling that Saturday forward would leave the month, so Modified
  // Following goes back to Friday the 30th.
  EXPECT_EQ(accrual_periods(ois.legs()[1]).back().second, Date(2024, 8, 30));  // 31 August is a Saturday
}

TEST(MakeOvernightIndexSwap, RefusesHostileTermsQuicklyAndWithoutBuilding) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Date trade(2024, 1, 12);
  const Period one_year(1, TimeUnit::Years);
  // Writes the lags straight into the conventions, past the limits applied to quote text, so
  // build() has to catch them itself.
  const auto with_lags = [](std::int32_t spot, std::int32_t payment) {
    OisConventions c = OisConventions::for_index(MarketIndexKind::SOFR);
    c.spot_lag = spot;
    c.payment_lag = payment;
    return c;
  };
  OisConventions far_forward = OisConventions::for_index(MarketIndexKind::SOFR);
  far_forward.forward_start = Period(std::numeric_limits<std::int32_t>::max(), TimeUnit::Days);
  // The builders are made while the table is filled, outside any expectation, so constructors and
  // setters must accept bad values without throwing. The end date case is one day short: the
  // effective date is 17 January and the end is the 16th.
  const struct {
    std::string name;
    MakeOvernightIndexSwap builder;
    std::string text;
  } cases[] = {
      {"zero notional", MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, one_year, 0.04).with_notional(0.0),
       "Invalid OIS notional, rate, or lag"},
      {"negative notional", MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, one_year, 0.04).with_notional(-1.0),
       "Invalid OIS notional, rate, or lag"},
      {"NaN rate", MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, one_year, nan), "Invalid OIS notional, rate, or lag"},
      {"negative payment lag",
       MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, one_year, 0.04).with_conventions(with_lags(2, -1)),
       "Invalid OIS notional, rate, or lag"},
      {"two-billion-day spot lag",
       MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, one_year, 0.04)
           .with_conventions(with_lags(std::numeric_limits<std::int32_t>::max(), 0)),
       "Invalid OIS notional, rate, or lag"},
      {"forward start past the date range",
       MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, one_year, 0.04).with_conventions(far_forward),
       "Invalid OIS notional, rate, or lag"},
      {"end date before effective date",
       MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, one_year, 0.04).with_end_date(Date(2024, 1, 16)),
       "OIS maturity must follow its effective date"},
      {"term index", MakeOvernightIndexSwap(MarketIndexKind::EURIBOR3m, trade, one_year, 0.04),
       "OIS requires a simple overnight rate index"},
      {"no rate index", MakeOvernightIndexSwap(MarketIndex::equity("ACME"), trade, one_year, 0.04),
       "Index is not rate index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)c.builder.build(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
  // A tenor of two billion years leaves the date range: refused, not wrapped around.
  try {
    (void)MakeOvernightIndexSwap(MarketIndexKind::SOFR, trade, Period(std::numeric_limits<std::int32_t>::max(), TimeUnit::Years),
                                 0.04)
        .build();
    ADD_FAILURE() << "built";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue) << e.text();
  }
}

TEST(OvernightIndexSwap, RefusesLegsInTheWrongPlace) {
  const OvernightIndexSwap ois =
      MakeOvernightIndexSwap(MarketIndexKind::SOFR, Date(2024, 1, 12), Period(2, TimeUnit::Years), 0.04).build();
  // Position is part of the contract: the fixed leg goes first and the overnight leg second.
  expect_cv_error(
      [&] { (void)OvernightIndexSwap("x", ois.legs()[1], ois.legs()[0], MarketIndexKind::SOFR, Currency::USD); },
      CvErrorKind::InvalidValue, "Invalid value error: OIS requires fixed and overnight coupon legs in its index currency");
  // Here the order is right, but the legs are in USD while the swap is declared in EUR.
  expect_cv_error(
      [&] { (void)OvernightIndexSwap("x", ois.legs()[0], ois.legs()[1], MarketIndexKind::SOFR, Currency::EUR); },
      CvErrorKind::InvalidValue, "Invalid value error: OIS requires fixed and overnight coupon legs in its index currency");
}

}  // namespace
}  // namespace corvane
