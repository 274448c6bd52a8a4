/*
 * Checks how swap conventions are formed in two layers: defaults chosen by index, then text fields
 * that override them by position. The fields come either from a full quote identifier split on
 * underscores or from a list with one position filled in. Later tests fix the accepted number
 * ranges and the errors raised for bad text.
 */
#include "instruments/rates/ois_conventions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indices/market_index.hpp"
#include "quotes/quote_details.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

OisConventions conventions_of(const std::string& identifier) {
  return QuoteDetails::parse(identifier).ois_conventions();
}

// The field texts at their positions, every other position empty.
OisConventions with_field(std::size_t position, std::string_view text) {
  // Just long enough to reach the position, so lists shorter than the full set must be accepted.
  // ESTR is the base, with a spot lag of 2 and a payment lag of 0.
  std::vector<std::string_view> fields(position + 1);
  fields[position] = text;
  return OisConventions::for_index(MarketIndexKind::ESTR).with_quote_fields(fields);
}

TEST(OisConventions, LagsDefaultByOvernightIndex) {
  // A term index such as EURIBOR3m gets lags here without complaint; MakeOvernightIndexSwap is
  // what refuses it.
  const struct {
    MarketIndexKind index;
    int spot_lag;
    int payment_lag;
  } cases[] = {{MarketIndexKind::SOFR, 2, 2}, {MarketIndexKind::SOFRCompounded, 2, 2}, {MarketIndexKind::SONIA, 0, 0},
               {MarketIndexKind::CORRA, 1, 0}, {MarketIndexKind::ESTR, 2, 0}, {MarketIndexKind::EURIBOR3m, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(kind_name(c.index));
    const auto conventions = OisConventions::for_index(c.index);
    EXPECT_EQ(conventions.spot_lag, c.spot_lag);
    EXPECT_EQ(conventions.payment_lag, c.payment_lag);
    EXPECT_EQ(conventions.fixed_frequency, Frequency::Annual);
    EXPECT_EQ(conventions.pillar, OisPillar::last_relevant_date());
    EXPECT_TRUE(conventions.overnight.is_standard());
  }
}

TEST(OisConventions, PositionalFieldsOverrideTheDefaults) {
  const auto worked = conventions_of("OIS_USD_SOFR_2Y_Annual_Annual_2_2__UnitedStates(Sofr)");
  EXPECT_EQ(worked.spot_lag, 2);
  EXPECT_EQ(worked.payment_lag, 2);
  // The double underscore leaves position 4 blank, so no day counter is set and the calendar lands
  // at position 5.
  EXPECT_FALSE(worked.day_counter);
  ASSERT_TRUE(worked.spot_calendar);
  EXPECT_EQ(worked.spot_calendar->name(), "UnitedStates(Sofr)");

  // Twenty-three separators put the text at position 22, the last one, because the first separator
  // precedes position 0. With no override at position 2, the spot lag stays at SONIA's 0.
  const auto maturity = conventions_of("OIS_GBP_SONIA_1Y" + std::string(23, '_') + "MaturityDate");
  EXPECT_EQ(maturity.pillar, OisPillar::maturity_date());
  EXPECT_EQ(maturity.spot_lag, 0);

  // Fills all 23 positions. The two lags (1 and 3), the three roll conventions and the last two
  // flags (true and false) differ from their neighbours, so reading them one position off shows up
  // as a failure.
  const auto all = conventions_of(
      "OIS_EUR_ESTR_10Y_Quarterly_Semiannual_1_3_Actual365_TARGET_TARGET_TARGET_TARGET_Following_Preceding_"
      "ModifiedFollowing_Forward_true_1M_2025-03-17_2034-03-15_Simple_+5_7_true_false_CustomDate(2035-03-30)");
  EXPECT_EQ(all.fixed_frequency, Frequency::Quarterly);
  EXPECT_EQ(all.floating_frequency, Frequency::Semiannual);
  EXPECT_EQ(all.spot_lag, 1);
  EXPECT_EQ(all.payment_lag, 3);
  EXPECT_EQ(all.day_counter, DayCounter(DayCounter::Actual365));
  EXPECT_EQ(all.payment_calendar->name(), "TARGET");
  EXPECT_EQ(all.business_day_convention, BusinessDayConvention::Following);
  EXPECT_EQ(all.termination_business_day_convention, BusinessDayConvention::Preceding);
  EXPECT_EQ(all.payment_business_day_convention, BusinessDayConvention::ModifiedFollowing);
  EXPECT_EQ(all.date_generation_rule, DateGenerationRule::Forward);
  EXPECT_EQ(all.end_of_month, true);
  EXPECT_EQ(all.forward_start, Period(1, TimeUnit::Months));
  EXPECT_EQ(all.first_date, Date(2025, 3, 17));
  EXPECT_EQ(all.next_to_last_date, Date(2034, 3, 15));
  EXPECT_EQ(all.overnight.averaging, OvernightAveraging::Simple);
  EXPECT_EQ(all.overnight.lookback_days, 5);
  EXPECT_EQ(all.overnight.lockout_days, 7u);
  EXPECT_TRUE(all.overnight.observation_shift);
  EXPECT_FALSE(all.overnight.include_spread);
  EXPECT_EQ(all.pillar, OisPillar::custom_date(Date(2035, 3, 30)));
}

TEST(OisConventions, IntegerFieldsAcceptSignsButNoNegativeOrOversizedValue) {
  EXPECT_EQ(with_field(2, "+2").spot_lag, 2);
  EXPECT_EQ(with_field(2, "-0").spot_lag, 0);
  EXPECT_EQ(with_field(19, "+5").overnight.lockout_days, 5u);
  // The lockout is read as an unsigned 64-bit number: 2^64 - 1 is its largest value, and one more
  // is refused below.
  EXPECT_EQ(with_field(19, "18446744073709551615").overnight.lockout_days, 18446744073709551615ull);
  // The rows cover the edges of the number types, such as 2147483648, one above the 32-bit
  // maximum, along with wrong case and unfinished text. A forward start of 40000 days, about 109
  // years, is refused like one of 101 years.
  const struct {
    std::size_t position;
    const char* text;
  } bad[] = {{2, "-1"},  {2, "2.0"}, {2, "two"}, {2, "+"}, {2, "2147483648"}, {2, "99999999999999999999999"},
             // Lags are walked one business day at a time: a lag beyond any market's is refused.
             {2, "101"}, {3, "2147483647"}, {18, "1001"}, {19, "-5"}, {19, "18446744073709551616"},
             {13, "True"}, {17, "simple"}, {22, "CustomDate("}, {22, "CustomDate 2026-03-31"}, {22, "Maturity"},
             {14, "101Y"}, {14, "40000D"}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    // Positions count from 0 but the message counts from 1, so position 2 is reported as field 3.
    expect_cv_error([&] { (void)with_field(c.position, c.text); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Invalid OIS optional field " + std::to_string(c.position + 1) + ": " + c.text);
  }
}

TEST(OisConventions, OtherFieldsFailWithTheirOwnReadersErrors) {
  EXPECT_EQ(with_field(22, "CustomDate(2026-03-31)").pillar, OisPillar::custom_date(Date(2026, 3, 31)));
  // The wrapper is well formed, so the date reader runs and its own error comes through; a missing
  // parenthesis gives the optional-field error instead.
  expect_cv_error([] { (void)with_field(22, "CustomDate(2026-02-30)"); }, CvErrorKind::DateParsing,
                  "Date parsing error: input is out of range");
  expect_cv_error([] { (void)with_field(15, "2026/01/01"); }, CvErrorKind::DateParsing,
                  "Date parsing error: input contains invalid characters");
  expect_cv_error([] { (void)with_field(4, "ACT365"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid day counter: ACT365");
  expect_cv_error([] { (void)with_field(9, "Modified"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid business day convention: Modified");
  expect_cv_error([] { (void)with_field(14, "1X"); }, CvErrorKind::PeriodOperation,
                  "Period operation error: Invalid time unit (X)");
  // The limit is on the number of fields: 23 are accepted, and one more is refused even if blank.
  EXPECT_EQ(OisConventions::for_index(MarketIndexKind::SOFR).with_quote_fields(std::vector<std::string_view>(23)).spot_lag,
            2);
  expect_cv_error([] { (void)OisConventions::for_index(MarketIndexKind::SOFR).with_quote_fields(std::vector<std::string_view>(24)); },
                  CvErrorKind::InvalidValue, "Invalid value error: OIS identifier has more than 23 optional fields");
}

}  // namespace
}  // namespace corvane
