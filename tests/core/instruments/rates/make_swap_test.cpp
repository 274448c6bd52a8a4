/*
 * Checks two builders of swaps with explicit dates: fixed against floating, and floating against
 * floating. Fixture functions return complete builders; a test overrides a setting or two, calls
 * build(), and reads sides, rates, spreads and periods back from the legs. Setters accept bad
 * values, while defaults, missing settings and bad terms are dealt with in build(). The
 * fixed-floating terms are also built over Dual, the number type used with the tape.
 */
#include "instruments/rates/make_swap.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "ad/tape.hpp"
#include "instruments/rates/leg_flows_testing.hpp"
#include "instruments/rates/make_basis_swap.hpp"
#include "instruments/required_settings_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "support/rate_definitions.hpp"

namespace corvane {
namespace {

// Templated on the number type so that the double and Dual tests start from identical terms. Side,
// spread and leg frequencies are left unset, which makes the result the reference for build()'s
// defaults. A later setter call replaces the earlier value, so a test can spoil one term and keep
// the rest.
template <Scalar T = double>
MakeSwap<T> usd_5y() {
  return MakeSwap<T>()
      .with_identifier("USD-5Y")
      .with_notional(1e7)
      .with_start_date(Date(2024, 1, 17))
      .with_maturity_date(Date(2029, 1, 17))
      .with_fixed_rate(0.04)
      .with_rate_definition(kThirty360Annual)
      .with_currency(Currency::USD)
      .with_market_index(MarketIndexKind::SOFR);
}

TEST(MakeSwap, BuildsAReceiverFixedLegAgainstAPayerFloatingLeg) {
  const Swap<double> swap = usd_5y().build();
  ASSERT_EQ(swap.legs().size(), 2u);
  const Leg<double>& fixed = swap.legs()[0];
  const Leg<double>& floating = swap.legs()[1];
  EXPECT_EQ(swap.identifier(), "USD-5Y");
  EXPECT_EQ(swap.market_index(), MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(fixed.leg_id(), 0u);
  EXPECT_EQ(floating.leg_id(), 1u);
  EXPECT_EQ(fixed.side(), Side::LongReceive);
  EXPECT_EQ(floating.side(), Side::PayShort);
  for (const Leg<double>* leg : {&fixed, &floating}) {
    EXPECT_EQ(leg->asset_class(), AssetClass::InterestRate);
    // No discount index is filled in from the market index, whereas the overnight index swap
    // builder does set one.
    EXPECT_FALSE(leg->discount_index().has_value());
    EXPECT_EQ(leg->currency(), Currency::USD);
  }
  // Semiannual fixed coupons and quarterly floating ones, each leg with the principal
  // flows of a bullet leg.
  EXPECT_EQ(accrual_periods(fixed).size(), 10u);
  EXPECT_EQ(accrual_periods(floating).size(), 20u);
  // The principal flows sit ahead of the coupons, so index 1 is already the 2029 redemption: flows
  // are not in date order.
  EXPECT_EQ(flows(fixed)[0], (Flow{CashflowKind::Disbursement, Date(2024, 1, 17), 1e7}));
  EXPECT_EQ(flows(fixed)[1], (Flow{CashflowKind::Redemption, Date(2029, 1, 17), 1e7}));
  EXPECT_EQ(fixed.rate()->rate(), 0.04);
  EXPECT_EQ(floating.spread(), 0.0);
  EXPECT_EQ(floating.forward_index(), MarketIndex(MarketIndexKind::SOFR));

  // The side names the fixed leg's direction and the floating leg takes the opposite one. The
  // spread goes to the floating leg.
  const Swap<double> payer = usd_5y().with_side(Side::PayShort).with_spread(0.001).build();
  EXPECT_EQ(payer.legs()[0].side(), Side::PayShort);
  EXPECT_EQ(payer.legs()[1].side(), Side::LongReceive);
  EXPECT_EQ(payer.legs()[1].spread(), 0.001);
  EXPECT_EQ(usd_5y().with_side(Side::LongReceive).build().legs()[0].side(), Side::LongReceive);
}

TEST(MakeSwap, ItsTermsRecordRebuildsTheSameSwapOverEitherNumberType) {
  const SwapTerms terms = usd_5y().with_side(Side::PayShort).terms();
  EXPECT_EQ(terms.notional, 1e7);
  EXPECT_EQ(terms.side, Side::PayShort);
  EXPECT_FALSE(terms.spread.has_value());  // left for build() to default
  const Swap<double> direct = usd_5y().with_side(Side::PayShort).build();
  // The record is not templated, so one copy of the terms serves both number types.
  const Swap<double> rebuilt = MakeSwap<double>(terms).build();
  const Swap<Dual> over_dual = MakeSwap<Dual>(terms).build();
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(flows(rebuilt.legs()[i]), flows(direct.legs()[i]));
    EXPECT_EQ(accrual_periods(over_dual.legs()[i]), accrual_periods(direct.legs()[i]));
    EXPECT_EQ(over_dual.legs()[i].side(), direct.legs()[i].side());
  }
  EXPECT_EQ(over_dual.legs()[0].rate()->rate().value(), 0.04);
}

TEST(MakeSwap, TheAdFixedRateIsATapeLeaf) {
  // Recording is on before the builder exists, so whichever step turns the rate into a Dual runs
  // on a live tape.
  Tape::start_recording();
  const Swap<Dual> swap = usd_5y<Dual>().build();
  EXPECT_TRUE(swap.legs()[0].rate()->rate().has_node());
  // Recording is switched through static calls and outlives the test unless ended here.
  // EXPECT_TRUE above does not return on failure; an ASSERT would leave the tape recording for
  // later tests in the process.
  Tape::stop_recording();
}

TEST(MakeSwap, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeSwap<double>;
  // Starts with the optional spread and side set, showing that they do not stand in for a required
  // term. The list fixes the order of the checks in build(): with nothing required set it names
  // the notional, and the identifier comes up last. Reordering those checks breaks this test.
  expect_required_in_order<B>(
      B().with_spread(0.001).with_side(Side::PayShort),
      {{"Notional", [](const B& b) { return b.with_notional(1e7); }},
       {"Start date", [](const B& b) { return b.with_start_date(Date(2024, 1, 17)); }},
       {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2029, 1, 17)); }},
       {"Fixed rate", [](const B& b) { return b.with_fixed_rate(0.04); }},
       {"Rate definition", [](const B& b) { return b.with_rate_definition(kThirty360Annual); }},
       {"Currency", [](const B& b) { return b.with_currency(Currency::USD); }},
       {"Market index", [](const B& b) { return b.with_market_index(MarketIndexKind::SOFR); }},
       {"Identifier", [](const B& b) { return b.with_identifier("USD-5Y"); }}});
}

TEST(MakeSwap, RefusesBadTermsWithoutBuilding) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // A row changes one term of a complete builder, so the error can be traced to that term. The
  // unknown index gets through parse() and is refused in build().
  const struct {
    std::string name;
    MakeSwap<double> builder;
    std::string text;
  } cases[] = {
      {"NaN rate", usd_5y().with_fixed_rate(nan), "Fixed rate must be finite, got NaN"},
      {"infinite spread", usd_5y().with_spread(-std::numeric_limits<double>::infinity()), "Spread must be finite, got -inf"},
      {"NaN notional", usd_5y().with_notional(nan), "Notional must be finite, got NaN"},
      {"maturity before start", usd_5y().with_maturity_date(Date(2023, 1, 17)),
       "Swap 'USD-5Y': maturity date 2023-01-17 must be after its start date 2024-01-17"},
      // The schedule would hold the one date, and the leg would say only that it is short.
      {"maturity on start", usd_5y().with_maturity_date(Date(2024, 1, 17)),
       "Swap 'USD-5Y': maturity date 2024-01-17 must be after its start date 2024-01-17"},
      {"unknown index", usd_5y().with_market_index(MarketIndex::parse("LIBOR-XYZ")), "Index is not rate index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)c.builder.build(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

// Pay and receive are named from the long holder's view: the pay index goes on the first leg, the
// receive index on the second. The pay spread is left unset and builds as zero, while the receive
// spread is 26 basis points.
MakeBasisSwap<double> sofr_vs_term() {
  return MakeBasisSwap<double>()
      .with_identifier("SOFR-TSOFR3M-3Y")
      .with_notional(5e6)
      .with_start_date(Date(2024, 1, 17))
      .with_maturity_date(Date(2027, 1, 17))
      .with_currency(Currency::USD)
      .with_pay_market_index(MarketIndexKind::SOFR)
      .with_receive_market_index(MarketIndexKind::TermSOFR3m)
      .with_receive_spread(0.0026);
}

TEST(MakeBasisSwap, ALongHolderPaysTheFirstIndexAndAShortOneReceivesIt) {
  // An unset side must act like LongReceive. Flipping the side turns the directions and leaves the
  // legs in place, so leg 0 is SOFR in all three rows.
  const struct {
    std::optional<Side> side;
    Side first_leg;
  } cases[] = {{std::nullopt, Side::PayShort}, {Side::LongReceive, Side::PayShort}, {Side::PayShort, Side::LongReceive}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side ? std::string(name(*c.side)) : "unset");
    const MakeBasisSwap<double> builder = c.side ? sofr_vs_term().with_side(*c.side) : sofr_vs_term();
    const BasisSwap<double> swap = builder.build();
    EXPECT_EQ(swap.legs()[0].side(), c.first_leg);
    EXPECT_EQ(swap.legs()[1].side(), other_side(c.first_leg));
    // The legs keep their indices, spreads and ids whichever way they face.
    EXPECT_EQ(swap.legs()[0].leg_id(), 0u);
    EXPECT_EQ(swap.legs()[0].forward_index(), MarketIndex(MarketIndexKind::SOFR));
    EXPECT_EQ(swap.legs()[1].forward_index(), MarketIndex(MarketIndexKind::TermSOFR3m));
    EXPECT_EQ(swap.legs()[0].spread(), 0.0);
    EXPECT_EQ(swap.legs()[1].spread(), 0.0026);
    EXPECT_EQ(accrual_periods(swap.legs()[0]).size(), 12u);
  }
}

TEST(MakeBasisSwap, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeBasisSwap<double>;
  // Neither spread is in the list, as both may stay unset.
  expect_required_in_order<B>(
      B(), {{"Notional", [](const B& b) { return b.with_notional(5e6); }},
            {"Start date", [](const B& b) { return b.with_start_date(Date(2024, 1, 17)); }},
            {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2027, 1, 17)); }},
            {"Currency", [](const B& b) { return b.with_currency(Currency::USD); }},
            {"Pay market index", [](const B& b) { return b.with_pay_market_index(MarketIndexKind::SOFR); }},
            {"Receive market index", [](const B& b) { return b.with_receive_market_index(MarketIndexKind::TermSOFR3m); }},
            {"Identifier", [](const B& b) { return b.with_identifier("x"); }}});
  // Being optional does not exempt a spread from the finite check once it is given.
  expect_cv_error([&] { (void)sofr_vs_term().with_pay_spread(std::numeric_limits<double>::quiet_NaN()).build(); },
                  CvErrorKind::InvalidValue, "Invalid value error: Pay spread must be finite, got NaN");
}

}  // namespace
}  // namespace corvane
