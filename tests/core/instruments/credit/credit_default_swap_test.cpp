/*
 * Checks that a credit default swap keeps the terms it is built with and refuses inconsistent ones
 * in its constructor. The helper acme fixes the identifier, discount index, currency, premium
 * frequency and day counter, so a test varies just the credit index, dates, spread and recovery.
 * The terms are read back directly, through the Discountable base and through a trade, and are
 * also fed to the schedule builder to confirm that they produce the expected premium dates.
 */
#include "instruments/credit/credit_default_swap.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/expect_cv_error.hpp"
#include "time/schedule.hpp"

namespace corvane {
namespace {

CreditDefaultSwap acme(MarketIndex credit, Date start, Date maturity, double spread, double recovery) {
  return CreditDefaultSwap("ACME-5Y", std::move(credit), MarketIndexKind::SOFR, Currency::USD, start, maturity, spread,
                           recovery, Frequency::Quarterly, DayCounter::Actual360);
}

TEST(CreditDefaultSwap, CarriesThePremiumTermsACdsPricerReads) {
  const CreditDefaultSwap cds = acme(MarketIndex::credit("ACME"), Date(2024, 3, 20), Date(2029, 3, 20), 0.01, 0.4);
  EXPECT_EQ(cds.identifier(), "ACME-5Y");
  EXPECT_EQ(cds.credit_index(), MarketIndex::credit("ACME"));
  EXPECT_EQ(cds.spread(), 0.01);
  EXPECT_EQ(cds.recovery(), 0.4);
  EXPECT_EQ(cds.premium_frequency(), Frequency::Quarterly);
  EXPECT_EQ(cds.day_counter(), DayCounter(DayCounter::Actual360));
  // Read through the base, the swap reports SOFR for discounting, separate from the ACME index
  // that identifies the credit.
  const Discountable& d = cds;
  EXPECT_EQ(d.asset_class(), AssetClass::Credit);
  EXPECT_EQ(d.discount_index(), MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(d.currency(), Currency::USD);

  // The premium legs the pricer rolls from these terms: twenty quarterly periods on the
  // standard CDS roll dates.
  const Schedule premiums = MakeSchedule(cds.start_date(), cds.maturity_date()).with_frequency(cds.premium_frequency()).build();
  // Five years of quarterly periods make 20, plus the start date itself: 21 dates. Index 0 is
  // therefore the start, 20 March 2024, and index 20 the maturity.
  ASSERT_EQ(premiums.dates().size(), 21u);
  EXPECT_EQ(premiums.dates()[1], Date(2024, 6, 20));
  EXPECT_EQ(premiums.dates()[20], Date(2029, 3, 20));

  // The trade date may come before the swap's start: here 18 March against 20 March.
  const CdsTrade trade(cds, 1e7, Date(2024, 3, 18), Side::LongReceive);
  EXPECT_EQ(trade.instrument().recovery(), 0.4);
}

TEST(CreditDefaultSwap, ChecksIndexDatesRecoveryAndSpreadInOrder) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const Date start(2024, 3, 20);
  const Date maturity(2029, 3, 20);
  const MarketIndex acme_index = MarketIndex::credit("ACME");
  // The first row is wrong in all four fields, with a rate index, a maturity on the start date and
  // NaN for spread and recovery, yet reports just the index, which shows that the index is checked
  // first. The other rows break one term each, so their message cannot come from another check.
  // Maturity must be strictly later than start, and NaN recovery fails the range check instead of
  // passing through it.
  const struct {
    std::string name;
    MarketIndex credit;
    Date maturity;
    double spread;
    double recovery;
    std::string text;
  } cases[] = {
      {"rate index", MarketIndexKind::SOFR, start, nan, nan, "CDS credit index must be MarketIndex::Credit, got SOFR"},
      {"maturity on start", acme_index, start, 0.01, 0.4,
       "CreditDefaultSwap 'ACME-5Y': maturity date 2024-03-20 must be after its start date 2024-03-20"},
      {"maturity before start", acme_index, start - 1, 0.01, 0.4,
       "CreditDefaultSwap 'ACME-5Y': maturity date 2024-03-19 must be after its start date 2024-03-20"},
      {"recovery one", acme_index, maturity, 0.01, 1.0, "CDS recovery must be in [0, 1), got 1.0"},
      {"recovery negative", acme_index, maturity, 0.01, -0.1, "CDS recovery must be in [0, 1), got -0.1"},
      {"recovery NaN", acme_index, maturity, 0.01, nan, "CDS recovery must be in [0, 1), got NaN"},
      {"spread NaN", acme_index, maturity, nan, 0.4, "CDS spread must be finite, got NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Construction alone must throw; there is no separate validation call to remember.
    expect_cv_error([&] { (void)acme(c.credit, start, c.maturity, c.spread, c.recovery); }, CvErrorKind::InvalidValue,
                    "Invalid value error: " + c.text);
  }
}

// Zero is the closed end of the recovery range [0, 1), where 1 is refused. The spread needs to be
// finite but not positive, so -0.001 is kept as given.
TEST(CreditDefaultSwap, AcceptsZeroRecoveryAndANegativeSpread) {
  const CreditDefaultSwap cds = acme(MarketIndex::credit("ACME"), Date(2024, 3, 20), Date(2029, 3, 20), -0.001, 0.0);
  EXPECT_EQ(cds.recovery(), 0.0);
  EXPECT_EQ(cds.spread(), -0.001);
}

}  // namespace
}  // namespace corvane
