/*
 * Checks the two cross-currency swap builders: the legs they produce, the defaults they fill in,
 * and the settings they insist on. Each helper returns a complete builder, and a test overrides
 * single settings before calling build. The legs are then read back through flows and
 * accrual_periods, which flatten the cashflows into values that can be compared directly.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "instruments/rates/leg_flows_testing.hpp"
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"
#include "instruments/rates/make_float_float_cross_currency_swap.hpp"
#include "instruments/required_settings_testing.hpp"
#include "support/rate_definitions.hpp"

namespace corvane {
namespace {

// Sets neither a side nor a payment frequency, so the tests below also pin what the builder
// chooses for them.
MakeFixFloatCrossCurrencySwap<double> eur_fixed_usd_sofr() {
  return MakeFixFloatCrossCurrencySwap<double>()
      .with_identifier("EURUSD-XCCY-5Y")
      .with_start_date(Date(2024, 1, 17))
      .with_maturity_date(Date(2029, 1, 17))
      .with_domestic_notional(1e7)
      .with_foreign_notional(1.09e7)
      .with_fixed_rate(0.03)
      .with_rate_definition(kThirty360Annual)
      .with_domestic_currency(Currency::EUR)
      .with_foreign_currency(Currency::USD)
      .with_floating_index(MarketIndexKind::SOFR);
}

TEST(MakeFixFloatCrossCurrencySwap, ExchangesEachNotionalInItsOwnCurrencyAtStartAndMaturity) {
  const FixFloatCrossCurrencySwap<double> swap = eur_fixed_usd_sofr().build();
  // The domestic leg comes first and the foreign leg second. The domestic leg takes the swap's
  // side and the foreign leg the opposite one.
  const Leg<double>& eur = swap.legs()[0];
  const Leg<double>& usd = swap.legs()[1];
  EXPECT_EQ(eur.currency(), Currency::EUR);
  EXPECT_EQ(usd.currency(), Currency::USD);
  EXPECT_EQ(eur.side(), Side::LongReceive);
  EXPECT_EQ(usd.side(), Side::PayShort);
  EXPECT_EQ(eur.asset_class(), AssetClass::Fx);
  EXPECT_EQ(usd.asset_class(), AssetClass::Fx);
  // The two principal flows come before the coupons in the leg, even though the redemption pays
  // last. Amounts are positive on both legs, because the direction is carried by the leg's side
  // and not by a sign.
  EXPECT_EQ(flows(eur)[0], (Flow{CashflowKind::Disbursement, Date(2024, 1, 17), 1e7}));
  EXPECT_EQ(flows(eur)[1], (Flow{CashflowKind::Redemption, Date(2029, 1, 17), 1e7}));
  EXPECT_EQ(flows(usd)[0], (Flow{CashflowKind::Disbursement, Date(2024, 1, 17), 1.09e7}));
  EXPECT_EQ(flows(usd)[1], (Flow{CashflowKind::Redemption, Date(2029, 1, 17), 1.09e7}));
  // Over five years, 10 periods mean a semiannual fixed leg and 20 mean a quarterly floating leg.
  EXPECT_EQ(accrual_periods(eur).size(), 10u);
  EXPECT_EQ(accrual_periods(usd).size(), 20u);
  EXPECT_EQ(swap.floating_index(), MarketIndex(MarketIndexKind::SOFR));

  // Choosing a side flips both legs together, so they stay opposite.
  const FixFloatCrossCurrencySwap<double> paying = eur_fixed_usd_sofr().with_side(Side::PayShort).build();
  EXPECT_EQ(paying.legs()[0].side(), Side::PayShort);
  EXPECT_EQ(paying.legs()[1].side(), Side::LongReceive);

  // The trade is given its own notional for each currency, separate from those in the swap, and so
  // checks them itself.
  const FixFloatCrossCurrencySwapTrade<double> trade(swap, 1e7, 1.09e7, Date(2024, 1, 12), Side::LongReceive);
  EXPECT_EQ(trade.foreign_notional(), 1.09e7);
  // If nothing is thrown, the explicit failure inside the block reports it; otherwise the test
  // would pass silently.
  try {
    (void)FixFloatCrossCurrencySwapTrade<double>(swap, 1e7, 0.0, Date(2024, 1, 12), Side::LongReceive);
    ADD_FAILURE() << "a zero foreign notional was accepted";
  } catch (const CvError& e) {
    EXPECT_EQ(e.text(), "Invalid value error: Foreign notional must be finite and positive, got 0.0");
  }
}

TEST(MakeFixFloatCrossCurrencySwap, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeFixFloatCrossCurrencySwap<double>;
  // The rows follow the order in which the builder asks for its settings, so reordering its checks
  // breaks this test. The floating index is reported as "Foreign market index", not under its
  // setter's name.
  expect_required_in_order<B>(
      B(), {{"Start date", [](const B& b) { return b.with_start_date(Date(2024, 1, 17)); }},
            {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2029, 1, 17)); }},
            {"Domestic notional", [](const B& b) { return b.with_domestic_notional(1e7); }},
            {"Foreign notional", [](const B& b) { return b.with_foreign_notional(1.09e7); }},
            {"Fixed rate", [](const B& b) { return b.with_fixed_rate(0.03); }},
            {"Rate definition", [](const B& b) { return b.with_rate_definition(kThirty360Annual); }},
            {"Domestic currency", [](const B& b) { return b.with_domestic_currency(Currency::EUR); }},
            {"Foreign currency", [](const B& b) { return b.with_foreign_currency(Currency::USD); }},
            {"Foreign market index", [](const B& b) { return b.with_floating_index(MarketIndexKind::SOFR); }},
            {"Identifier", [](const B& b) { return b.with_identifier("x"); }}});
}

// Leaves both spreads and the side unset, which lets the next test check their defaults.
MakeFloatFloatCrossCurrencySwap<double> estr_vs_sofr() {
  return MakeFloatFloatCrossCurrencySwap<double>()
      .with_identifier("EURUSD-BASIS-5Y")
      .with_start_date(Date(2024, 1, 17))
      .with_maturity_date(Date(2029, 1, 17))
      .with_domestic_notional(1e7)
      .with_foreign_notional(1.09e7)
      .with_domestic_currency(Currency::EUR)
      .with_foreign_currency(Currency::USD)
      .with_domestic_market_index(MarketIndexKind::ESTR)
      .with_foreign_market_index(MarketIndexKind::SOFR);
}

TEST(MakeFloatFloatCrossCurrencySwap, KeepsASpreadOnEachLeg) {
  // The spreads differ in sign and size, so a builder that swapped them or used one for both legs
  // would be caught. A negative spread, here minus 15 basis points, is valid.
  const FloatFloatCrossCurrencySwap<double> swap =
      estr_vs_sofr().with_domestic_spread(-0.0015).with_foreign_spread(0.0005).with_side(Side::PayShort).build();
  const Leg<double>& eur = swap.legs()[0];
  const Leg<double>& usd = swap.legs()[1];
  EXPECT_EQ(eur.spread(), -0.0015);
  EXPECT_EQ(usd.spread(), 0.0005);
  EXPECT_EQ(eur.side(), Side::PayShort);
  EXPECT_EQ(usd.side(), Side::LongReceive);
  EXPECT_EQ(eur.forward_index(), MarketIndex(MarketIndexKind::ESTR));
  EXPECT_EQ(usd.forward_index(), MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(flows(usd)[1], (Flow{CashflowKind::Redemption, Date(2029, 1, 17), 1.09e7}));
  // Both legs float, so the domestic one is quarterly too: 20 periods in five years, against 10
  // for the fixed leg above.
  EXPECT_EQ(accrual_periods(eur).size(), 20u);

  // Without the setters, the spread is zero and the domestic leg receives.
  const FloatFloatCrossCurrencySwap<double> plain = estr_vs_sofr().build();
  EXPECT_EQ(plain.legs()[0].spread(), 0.0);
  EXPECT_EQ(plain.legs()[0].side(), Side::LongReceive);
  // The name reads like a rate, but the swap does not accept this parsed index as a rate index and
  // refuses it.
  expect_cv_error([] { (void)estr_vs_sofr().with_foreign_market_index(MarketIndex::parse("USD-LIBOR-3M")).build(); },
                  CvErrorKind::InvalidValue, "Invalid value error: Index is not rate index");
  // Spreads may have either sign, so the check is for a finite value and not for a range.
  expect_cv_error([] { (void)estr_vs_sofr().with_foreign_spread(std::numeric_limits<double>::infinity()).build(); },
                  CvErrorKind::InvalidValue, "Invalid value error: Foreign spread must be finite, got inf");
}

TEST(MakeFloatFloatCrossCurrencySwap, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeFloatFloatCrossCurrencySwap<double>;
  // Spreads and side are absent from the rows because the builder has defaults for them.
  expect_required_in_order<B>(
      B(), {{"Start date", [](const B& b) { return b.with_start_date(Date(2024, 1, 17)); }},
            {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2029, 1, 17)); }},
            {"Domestic notional", [](const B& b) { return b.with_domestic_notional(1e7); }},
            {"Foreign notional", [](const B& b) { return b.with_foreign_notional(1.09e7); }},
            {"Domestic currency", [](const B& b) { return b.with_domestic_currency(Currency::EUR); }},
            {"Foreign currency", [](const B& b) { return b.with_foreign_currency(Currency::USD); }},
            {"Domestic market index", [](const B& b) { return b.with_domestic_market_index(MarketIndexKind::ESTR); }},
            {"Foreign market index", [](const B& b) { return b.with_foreign_market_index(MarketIndexKind::SOFR); }},
            {"Identifier", [](const B& b) { return b.with_identifier("x"); }}});
}

}  // namespace
}  // namespace corvane
