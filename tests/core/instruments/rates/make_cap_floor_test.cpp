/*
 * Checks the cap/floor builder and the rate futures builder. For caps it follows one year of
 * quarterly caplets from the builder's terms to their dates, strikes and identifiers, then the
 * terms that must be refused. For futures it checks which values are taken from the index or from
 * defaults, and which dates are refused. Each test starts from a complete builder and overrides
 * the one setting it is about.
 */
#include "instruments/rates/make_cap_floor.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "indices/rate_index_details.hpp"
#include "instruments/rates/make_rate_futures.hpp"
#include "instruments/required_settings_testing.hpp"

namespace corvane {
namespace {

// No frequency and no discount index are set, so the first test also pins the builder's choices
// for those.
MakeCapFloor usd_cap_1y() {
  return MakeCapFloor()
      .with_identifier("USD-CAP-1Y")
      .with_notional(1e7)
      .with_strike(0.05)
      .with_start_date(Date(2024, 1, 15))
      .with_maturity_date(Date(2025, 1, 15))
      .with_currency(Currency::USD)
      .with_market_index(MarketIndexKind::TermSOFR3m)
      .with_cap_floor_type(CapFloorType::Cap);
}

TEST(MakeCapFloor, OneCapletPerQuarterFixingAtItsStartAndPayingAtItsEnd) {
  const CapFloor cap = usd_cap_1y().build();
  // Five dates bound four periods: caplet i runs from dates[i] to dates[i + 1], so the last one
  // ends on dates[4], the maturity.
  const Date dates[] = {Date(2024, 1, 15), Date(2024, 4, 15), Date(2024, 7, 15), Date(2024, 10, 15), Date(2025, 1, 15)};
  // An ASSERT and not an EXPECT, because the loop below indexes four caplets and must not run if
  // there are fewer.
  ASSERT_EQ(cap.caplets().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CapletFloorlet& c = cap.caplets()[i];
    EXPECT_EQ(c.fixing_date(), dates[i]);
    EXPECT_EQ(c.start_accrual_date(), dates[i]);
    EXPECT_EQ(c.end_accrual_date(), dates[i + 1]);
    EXPECT_EQ(c.payment_date(), dates[i + 1]);
    EXPECT_EQ(c.strike(), Strike::absolute(0.05));
    EXPECT_EQ(c.payoff_type(), CapletFloorletType::Caplet);
    EXPECT_EQ(c.market_index(), MarketIndex(MarketIndexKind::TermSOFR3m));
    // The caplets carry no discount index of their own, while the cap reports its market index as
    // the discount index when none was set.
    EXPECT_EQ(c.discount_index(), std::nullopt);
  }
  // The cap's identifier is extended with the accrual dates, which keeps the identifiers of its
  // caplets distinct.
  EXPECT_EQ(cap.caplets()[0].identifier(), "USD-CAP-1Y:2024-01-15-2024-04-15");
  EXPECT_EQ(cap.start_date(), dates[0]);
  EXPECT_EQ(cap.end_date(), dates[4]);
  EXPECT_EQ(cap.discount_index(), MarketIndex(MarketIndexKind::TermSOFR3m));
  EXPECT_EQ(cap.asset_class(), AssetClass::InterestRate);

  // A floor makes floorlets; a negative strike is a legitimate floor on negative rates.
  const CapFloor floor = usd_cap_1y().with_cap_floor_type(CapFloorType::Floor).with_strike(-0.005).build();
  // Looks at the last of the four, to show that the type and strike reach beyond the first period.
  EXPECT_EQ(floor.caplets()[3].payoff_type(), CapletFloorletType::Floorlet);
  EXPECT_EQ(floor.caplets()[3].strike(), Strike::absolute(-0.005));

  const CapFloorTrade trade(cap, 1e7, Date(2024, 1, 11), Side::LongReceive);
  EXPECT_EQ(trade.instrument().caplets().size(), 4u);
}

TEST(MakeCapFloor, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeCapFloor;
  // Frequency is not among the rows, since the builder goes quarterly without it.
  expect_required_in_order<B>(
      B(), {{"Notional", [](const B& b) { return b.with_notional(1e7); }},
            {"Start date", [](const B& b) { return b.with_start_date(Date(2024, 1, 15)); }},
            {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2025, 1, 15)); }},
            {"Strike", [](const B& b) { return b.with_strike(0.05); }},
            {"Currency", [](const B& b) { return b.with_currency(Currency::USD); }},
            {"Market index", [](const B& b) { return b.with_market_index(MarketIndexKind::TermSOFR3m); }},
            {"Identifier", [](const B& b) { return b.with_identifier("x"); }},
            {"CapFloorType", [](const B& b) { return b.with_cap_floor_type(CapFloorType::Cap); }}});
}

TEST(MakeCapFloor, RefusesTermsThatGiveNoCaplets) {
  const struct {
    std::string name;
    // The table holds builders that have not been built. A setter must therefore accept a bad
    // value and leave the refusal to build, as a throw here would escape the try block below.
    MakeCapFloor builder;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"NaN strike", usd_cap_1y().with_strike(std::numeric_limits<double>::quiet_NaN()), CvErrorKind::InvalidValue,
       "Invalid value error: Strike must be finite, got NaN"},
      {"maturity before start", usd_cap_1y().with_maturity_date(Date(2023, 1, 15)), CvErrorKind::InvalidValue,
       "Invalid value error: CapFloor 'USD-CAP-1Y': maturity date 2023-01-15 must be after its start date "
       "2024-01-15"},
      {"maturity on start", usd_cap_1y().with_maturity_date(Date(2024, 1, 15)), CvErrorKind::InvalidValue,
       "Invalid value error: CapFloor 'USD-CAP-1Y': maturity date 2024-01-15 must be after its start date "
       "2024-01-15"},
      {"equity index", usd_cap_1y().with_market_index(MarketIndex::equity("ACME")), CvErrorKind::InvalidValue,
       "Invalid value error: Index is not rate index"},
      {"no tenor", usd_cap_1y().with_frequency(Frequency::OtherFrequency), CvErrorKind::MakeSchedule,
       "Schedule error: Invalid frequency"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)c.builder.build();
      // Reached only when build returned without throwing.
      ADD_FAILURE() << "built";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      // The full text is compared for InvalidValue; the schedule row is held to its error kind.
      if (c.kind == CvErrorKind::InvalidValue) {
        EXPECT_EQ(e.text(), c.text);
      }
    }
  }
}

// Gives no contract size and no rate definition, so both must come from the builder.
MakeRateFutures sofr_h4() {
  return MakeRateFutures()
      .with_identifier("SR3H4")
      .with_market_index(MarketIndexKind::SOFR)
      .with_start_date(Date(2024, 3, 20))
      .with_end_date(Date(2024, 6, 19))
      .with_futures_price(94.75);
}

TEST(MakeRateFutures, TakesTheIndexConventionAndTheStandardContractSize) {
  const RateFutures f = sofr_h4().build();
  EXPECT_EQ(f.contract_size(), 2500.0);
  // The rate definition is taken from the details of the index, so the expected value is read from
  // there and not repeated here.
  EXPECT_EQ(f.rate_definition(), MarketIndex(MarketIndexKind::SOFR).rate_index_details()->rate_definition());
  EXPECT_EQ(f.futures_price(), 94.75);
  const RateDefinition act365(DayCounter::Actual365, Compounding::Simple, Frequency::Annual);
  // An equity index has no rate convention to offer, but an explicit rate definition makes up for
  // it and the contract builds.
  EXPECT_EQ(sofr_h4().with_market_index(MarketIndex::equity("X")).with_rate_definition(act365).build().rate_definition(),
            act365);
  // The same index without a rate definition leaves the builder nothing to use, and it is refused.
  expect_cv_error([] { (void)sofr_h4().with_market_index(MarketIndex::equity("X")).build(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Index is not rate index");
  expect_cv_error([] { (void)sofr_h4().with_futures_price(std::numeric_limits<double>::infinity()).build(); },
                  CvErrorKind::InvalidValue, "Invalid value error: Futures price must be finite, got inf");
  // The trade counts contracts, a quantity separate from the size of one contract.
  const RateFuturesTrade trade(f, 10.0, Date(2024, 1, 11), Side::PayShort);
  EXPECT_EQ(trade.contracts(), 10.0);
}

// The contract settles on the rate over its period, so an end on or before the start is
// refused naming both dates, rather than as a year fraction the pricer cannot use.
TEST(MakeRateFutures, RefusesAnEndDateNotAfterItsStart) {
  expect_cv_error([] { (void)sofr_h4().with_end_date(Date(2024, 3, 1)).build(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: RateFutures 'SR3H4': end date 2024-03-01 must be after its start date "
                  "2024-03-20");
  // An end equal to the start is refused as well, as the period would have no length.
  expect_cv_error([] { (void)sofr_h4().with_end_date(Date(2024, 3, 20)).build(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: RateFutures 'SR3H4': end date 2024-03-20 must be after its start date "
                  "2024-03-20");
  // One day after the start is the shortest period, and it is accepted.
  EXPECT_NO_THROW((void)sofr_h4().with_end_date(Date(2024, 3, 21)).build());
}

TEST(MakeRateFutures, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeRateFutures;
  // Rate definition and contract size are missing from the rows because the builder can supply
  // them.
  expect_required_in_order<B>(
      B(), {{"Identifier", [](const B& b) { return b.with_identifier("SR3H4"); }},
            {"Market index", [](const B& b) { return b.with_market_index(MarketIndexKind::SOFR); }},
            {"Start date", [](const B& b) { return b.with_start_date(Date(2024, 3, 20)); }},
            {"End date", [](const B& b) { return b.with_end_date(Date(2024, 6, 19)); }},
            {"Futures price", [](const B& b) { return b.with_futures_price(94.75); }}});
}

}  // namespace
}  // namespace corvane
