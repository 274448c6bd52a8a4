#include "xva/visitors/fixing_preprocessor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

const MarketIndex kSofrIndex(MarketIndexKind::SOFR);
const MarketIndex kEuribor3mIndex(MarketIndexKind::EURIBOR3m);
const DayCounter kAct360(DayCounter::Actual360);

ContingentClaim floating_claim(const MarketIndex& index, Date start, Date end, DayCounter day_counter = kAct360) {
  return MakeContingentClaim()
      .with_trade_id("F")
      .with_leg_id(0)
      .with_payment_date(end)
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

// SOFR fixed on Monday 8 and Wednesday 10 January 2024 only; EURIBOR on 5 January.
FixingStore fixings() {
  FixingStore store;
  store.add_fixing(kSofrIndex, Date(2024, 1, 8), 0.0530);
  store.add_fixing(kSofrIndex, Date(2024, 1, 10), 0.0540);
  store.add_fixing(kEuribor3mIndex, Date(2024, 1, 5), 0.0390);
  return store;
}

TEST(FixingPreprocessor, CompoundsDailyFixingsWithFusedFactors) {
  const FixingPreprocessor p(fixings(), Date(2024, 2, 1));
  // Monday's rate runs two days to Wednesday's fixing, Wednesday's one day to Thursday.
  const double expected = std::fma(0.0530, 2.0 / 360.0, 1.0) * std::fma(0.0540, 1.0 / 360.0, 1.0);
  EXPECT_EQ(p.compound_daily_fixings(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 11), kAct360), expected);
  // Days before the first fixing in the range do not accrue.
  EXPECT_EQ(p.compound_daily_fixings(kSofrIndex, Date(2024, 1, 9), Date(2024, 1, 11), kAct360),
            std::fma(0.0540, 1.0 / 360.0, 1.0));
  EXPECT_EQ(p.compound_daily_fixings(kSofrIndex, Date(2024, 1, 20), Date(2024, 1, 25), kAct360), 1.0);
  EXPECT_FALSE(
      p.compound_daily_fixings(MarketIndex(MarketIndexKind::ESTR), Date(2024, 1, 8), Date(2024, 1, 11), kAct360));
}

TEST(FixingPreprocessor, FillsWhatIsKnownAtTheEvaluationDate) {
  const double monday_to_thursday =
      std::fma(0.0530, 2.0 / 360.0, 1.0) * std::fma(0.0540, 1.0 / 360.0, 1.0);
  const struct {
    std::string name;
    Date evaluation_date;
    ContingentClaim claim;
    std::optional<double> fixing;
    std::optional<Date> observed_start;
    std::optional<Date> accrual_start;
  } cases[] = {
      {"term fixing before the evaluation date", Date(2024, 1, 20),
       floating_claim(kEuribor3mIndex, Date(2024, 1, 5), Date(2024, 4, 5)), 0.0390, std::nullopt, Date(2024, 1, 5)},
      {"term fixing on the evaluation date is simulated", Date(2024, 1, 5),
       floating_claim(kEuribor3mIndex, Date(2024, 1, 5), Date(2024, 4, 5)), std::nullopt, std::nullopt,
       Date(2024, 1, 5)},
      {"term fixing missing from the store", Date(2024, 1, 20),
       floating_claim(kEuribor3mIndex, Date(2024, 1, 8), Date(2024, 4, 8)), std::nullopt, std::nullopt,
       Date(2024, 1, 8)},
      {"overnight period over", Date(2024, 2, 1), floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 11)),
       (monday_to_thursday - 1.0) / (3.0 / 360.0), std::nullopt, Date(2024, 1, 8)},
      {"overnight period ending on the evaluation date", Date(2024, 1, 11),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 11)), (monday_to_thursday - 1.0) / (3.0 / 360.0),
       std::nullopt, Date(2024, 1, 8)},
      {"overnight period of no length", Date(2024, 2, 1),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 8)), std::nullopt, std::nullopt, Date(2024, 1, 8)},
      {"overnight period straddling", Date(2024, 1, 10),
       floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 2, 8)), std::nullopt, Date(2024, 1, 8),
       Date(2024, 1, 10)},
      {"overnight index missing from the store", Date(2024, 2, 1),
       floating_claim(MarketIndex(MarketIndexKind::ESTR), Date(2024, 1, 8), Date(2024, 1, 11)), std::nullopt,
       std::nullopt, Date(2024, 1, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContingentClaim claim = c.claim;
    FixingPreprocessor(fixings(), c.evaluation_date).process(claim);
    ASSERT_EQ(claim.fixing().has_value(), c.fixing.has_value());
    if (c.fixing) {
      EXPECT_NEAR(*claim.fixing(), *c.fixing, 1e-15);
    }
    EXPECT_EQ(claim.observed_start(), c.observed_start);
    EXPECT_EQ(claim.accrual_start(), c.accrual_start);
  }
  ContingentClaim straddling = floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 2, 8));
  FixingPreprocessor(fixings(), Date(2024, 1, 10)).process(straddling);
  EXPECT_EQ(straddling.accrued_factor(), std::fma(0.0530, 2.0 / 360.0, 1.0));
}

TEST(FixingPreprocessor, CompoundsOnTheDayCountTheClaimAccruesWith) {
  // The known rate times the claim's own accrual is the compounded growth, whatever the count.
  for (const DayCounter day_counter : {DayCounter(DayCounter::Actual360), DayCounter(DayCounter::Actual365)}) {
    SCOPED_TRACE(std::string(day_counter.name()));
    ContingentClaim claim = floating_claim(kSofrIndex, Date(2024, 1, 8), Date(2024, 1, 11), day_counter);
    FixingPreprocessor(fixings(), Date(2024, 2, 1)).process(claim);
    const double growth = 1.0 + 0.0530 * day_counter.year_fraction(Date(2024, 1, 8), Date(2024, 1, 10));
    const double expected = growth * (1.0 + 0.0540 * day_counter.year_fraction(Date(2024, 1, 10), Date(2024, 1, 11)));
    ASSERT_TRUE(claim.fixing().has_value());
    EXPECT_NEAR(*claim.fixing() * day_counter.year_fraction(Date(2024, 1, 8), Date(2024, 1, 11)), expected - 1.0,
                1e-17);
  }
}

TEST(FixingPreprocessor, LeavesKnownAmountsAlone) {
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
