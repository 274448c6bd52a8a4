/*
 * Checks the market conventions tied to each rate index against a table written out by hand, so a
 * changed calendar, day counter, lag or arrears flag fails here. The details are reached through
 * MarketIndex::rate_index_details(), which gives them for the kinds in the table and throws for
 * the other indices tried. The last test goes the opposite way, from a currency through
 * overnight_index() to an index, or to nullopt. The tests share no state and can run in any order.
 */
#include "indices/rate_index_details.hpp"

#include <gtest/gtest.h>

#include <optional>

#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// Rows stand in enumerator order, because the loop ties each row's position to the numeric value
// of its kind. A new rate index therefore needs its row at the position equal to that value.
TEST(RateIndexDetails, EveryRateIndexHasItsMarketConventions) {
  const struct {
    MarketIndexKind index;
    std::string name;
    Currency currency;
    std::string calendar;
    DayCounter day_counter;
    Frequency frequency;
    std::int32_t fixing_lag;
    bool in_arrears;
  } table[] = {
      {MarketIndexKind::SOFR, "SOFR", Currency::USD, "UnitedStates(Sofr)", DayCounter::Actual360, Frequency::Annual, 1, true},
      {MarketIndexKind::SOFRCompounded, "SOFRCompounded", Currency::USD, "UnitedStates(Sofr)", DayCounter::Actual360, Frequency::Annual, 1, true},
      {MarketIndexKind::TermSOFR1m, "TermSOFR1m", Currency::USD, "UnitedStates(Sofr)", DayCounter::Actual360, Frequency::Annual, 1, false},
      {MarketIndexKind::TermSOFR3m, "TermSOFR3m", Currency::USD, "UnitedStates(Sofr)", DayCounter::Actual360, Frequency::Annual, 1, false},
      {MarketIndexKind::TermSOFR6m, "TermSOFR6m", Currency::USD, "UnitedStates(Sofr)", DayCounter::Actual360, Frequency::Annual, 1, false},
      {MarketIndexKind::TermSOFR12m, "TermSOFR12m", Currency::USD, "UnitedStates(Sofr)", DayCounter::Actual360, Frequency::Annual, 1, false},
      {MarketIndexKind::ESTR, "ESTR", Currency::EUR, "TARGET", DayCounter::Actual360, Frequency::Annual, 1, true},
      {MarketIndexKind::EURIBOR1m, "EURIBOR1m", Currency::EUR, "TARGET", DayCounter::Actual360, Frequency::Annual, 2, false},
      {MarketIndexKind::EURIBOR3m, "EURIBOR3m", Currency::EUR, "TARGET", DayCounter::Actual360, Frequency::Annual, 2, false},
      {MarketIndexKind::EURIBOR6m, "EURIBOR6m", Currency::EUR, "TARGET", DayCounter::Actual360, Frequency::Annual, 2, false},
      {MarketIndexKind::EURIBOR12m, "EURIBOR12m", Currency::EUR, "TARGET", DayCounter::Actual360, Frequency::Annual, 2, false},
      {MarketIndexKind::SONIA, "SONIA", Currency::GBP, "UnitedKingdom(Settlement)", DayCounter::Actual365, Frequency::Annual, 0, true},
      {MarketIndexKind::TONAR, "TONAR", Currency::JPY, "Japan", DayCounter::Actual365, Frequency::Annual, 1, true},
      {MarketIndexKind::TIBOR3m, "TIBOR3m", Currency::JPY, "WeekendsOnly", DayCounter::Actual365, Frequency::Semiannual, 2, false},
      {MarketIndexKind::TIBOR6m, "TIBOR6m", Currency::JPY, "WeekendsOnly", DayCounter::Actual365, Frequency::Semiannual, 2, false},
      {MarketIndexKind::SARON, "SARON", Currency::CHF, "WeekendsOnly", DayCounter::Actual360, Frequency::Annual, 0, true},
      {MarketIndexKind::CORRA, "CORRA", Currency::CAD, "WeekendsOnly", DayCounter::Actual365, Frequency::Annual, 0, true},
      {MarketIndexKind::AONIA, "AONIA", Currency::AUD, "WeekendsOnly", DayCounter::Actual365, Frequency::Annual, 0, true},
      {MarketIndexKind::NZONIA, "NZONIA", Currency::NZD, "WeekendsOnly", DayCounter::Actual365, Frequency::Annual, 0, true},
      {MarketIndexKind::NOWA, "NOWA", Currency::NOK, "WeekendsOnly", DayCounter::Actual360, Frequency::Annual, 1, true},
      {MarketIndexKind::SWESTR, "SWESTR", Currency::SEK, "WeekendsOnly", DayCounter::Actual360, Frequency::Annual, 1, true},
      {MarketIndexKind::ICP, "ICP", Currency::CLP, "NullCalendar", DayCounter::Actual360, Frequency::Annual, 1, true},
  };
  // ASSERT rather than EXPECT: the loop below runs up to kRateIndexCount, so a shorter table would
  // be read past its end. It also catches an index that was added to the count without a row here.
  ASSERT_EQ(std::size(table), kRateIndexCount);
  for (std::size_t i = 0; i < kRateIndexCount; ++i) {
    const auto& row = table[i];
    SCOPED_TRACE(row.name);
    // Pins the rate kinds to the values from 0 to kRateIndexCount - 1 without gaps: SOFR is 0, and
    // ESTR, the seventh row, is 6. Reordering the enumerators fails here even if no convention
    // changed.
    EXPECT_EQ(static_cast<std::size_t>(row.index), i);
    const auto details = MarketIndex(row.index).rate_index_details();
    EXPECT_EQ(details->name(), row.name);
    EXPECT_EQ(details->quote_type(), QuoteType::RateIndex);
    // Pins the numeric tag too, so moving RateIndex within QuoteType fails although the comparison
    // above would still hold.
    EXPECT_EQ(static_cast<int>(details->quote_type()), 2);
    EXPECT_EQ(details->currency(), row.currency);
    const Calendar calendar = details->calendar();
    EXPECT_EQ(calendar.name(), row.calendar);
    // The name alone need not show a holiday added or removed by hand, so both lists are checked
    // to be empty.
    EXPECT_TRUE(calendar.added_holidays().empty());
    EXPECT_TRUE(calendar.removed_holidays().empty());
    // Compounding has no column because Simple is expected for every row; only the day counter and
    // the frequency vary.
    EXPECT_EQ(details->rate_definition(), RateDefinition(row.day_counter, Compounding::Simple, row.frequency));
    EXPECT_EQ(details->fixing_lag(), row.fixing_lag);
    // Catches one index handing out another's details. The EURIBOR tenors, for instance, have rows
    // that differ only in kind and name.
    EXPECT_EQ(details->market_index(), MarketIndex(row.index));
    EXPECT_EQ(details->is_in_arrears(), row.in_arrears);
  }
}

TEST(RateIndexDetails, OtherIndicesHaveNoRateConventions) {
  // The last entry carries the text of a rate index but is built by other(), so it shows that the
  // kind decides and not the text.
  const MarketIndex others[] = {
      MarketIndexKind::VIX,
      MarketIndex::equity("ACME"),
      MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)),
      MarketIndex::collateral(Currency::USD, Currency::EUR),
      MarketIndex::credit("ACME"),
      MarketIndex::other("SOFR"),
  };
  for (const auto& index : others) {
    SCOPED_TRACE(index.debug_string());
    // The expected message is the same for each entry and does not name the index, so the trace is
    // what identifies a failing one.
    expect_cv_error([&] { (void)index.rate_index_details(); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Index is not rate index");
  }
}

// The rate collateral in a currency earns: the currency's index fixing in arrears, SOFR before
// SOFRCompounded; none where no rate index is of the currency.
TEST(RateIndexDetails, EachCurrencyOfAnOvernightIndexNamesIt) {
  // EUR shows the choice: of its five indices in the first table, ESTR is the one with in_arrears
  // set, so the four EURIBOR tenors are passed over. JPY likewise gives TONAR and not a TIBOR
  // tenor.
  const struct {
    Currency currency;
    std::optional<MarketIndex> expected;
  } cases[] = {
      {Currency::USD, MarketIndexKind::SOFR},   {Currency::EUR, MarketIndexKind::ESTR},
      {Currency::GBP, MarketIndexKind::SONIA},  {Currency::JPY, MarketIndexKind::TONAR},
      {Currency::CHF, MarketIndexKind::SARON},  {Currency::CAD, MarketIndexKind::CORRA},
      {Currency::AUD, MarketIndexKind::AONIA},  {Currency::NZD, MarketIndexKind::NZONIA},
      {Currency::NOK, MarketIndexKind::NOWA},   {Currency::SEK, MarketIndexKind::SWESTR},
      {Currency::CLP, MarketIndexKind::ICP},    {Currency::ZAR, std::nullopt},
      {Currency::BRL, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(as_str(c.currency));
    EXPECT_EQ(overnight_index(c.currency), c.expected);
  }
}

}  // namespace
}  // namespace corvane
