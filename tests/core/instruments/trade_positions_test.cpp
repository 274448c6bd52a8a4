/*
 * Checks the step from stored terms to a trade: contract terms and position terms go into
 * build_trade or build_trade_dual, which return a trade holding the built instrument, over double
 * or Dual. The position supplies trade date and side, and may replace the contract's notional. The
 * tests change fields of these records, build, and read the outcome from the legs through small
 * helpers that walk the cashflows.
 */
#include <gtest/gtest.h>

#include <string>

#include "instruments/cashflows/cashflow_type.hpp"
#include "instruments/trade_positions.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The terms the Python Swap class stores for these arguments: its own defaults filled in,
// the floating leg Semiannual like the fixed one.
SwapTerms five_year_swap() {
  // The spread stays unset, which the zero-spread test relies on. Both leg frequencies are given,
  // so the builder's own frequency defaults play no part unless a test resets one.
  SwapTerms terms;
  terms.identifier = "S1";
  terms.start_date = Date(2025, 1, 15);
  terms.maturity_date = Date(2030, 1, 15);
  terms.notional = 1e6;
  terms.fixed_rate = 0.03;
  terms.currency = Currency::USD;
  terms.market_index = MarketIndex(MarketIndexKind::SOFR);
  terms.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual);
  terms.fixed_leg_frequency = Frequency::Semiannual;
  terms.floating_leg_frequency = Frequency::Semiannual;
  return terms;
}

// Leaves the notionals unset, so the trade takes the contract's. The trade date is two days before
// the contracts' start.
TradePositionTerms position(Side side = Side::LongReceive) {
  TradePositionTerms terms;
  terms.trade_date = Date(2025, 1, 13);
  terms.side = side;
  return terms;
}

// Returns null if the leg has no fixed coupon, which tells a floating leg from a fixed one. The
// pointer leads into the leg, so the trade that owns it must stay alive while it is used.
template <class T>
const FixedRateCoupon<T>* first_fixed_coupon(const Leg<T>& leg) {
  for (const auto& flow : leg.cashflows()) {
    // The template keyword is needed because the type of flow depends on T.
    if (const auto* coupon = flow.template get_if<FixedRateCoupon<T>>()) return coupon;
  }
  return nullptr;
}

template <class T>
int coupon_count(const Leg<T>& leg) {
  int count = 0;
  // Principal flows are passed over, so the count is years times payments per year.
  for (const auto& flow : leg.cashflows()) count += flow.is_coupon() ? 1 : 0;
  return count;
}

// Tries the fixed and then the floating coupon type, so it works on either leg. Without such a
// coupon it returns 0, which fails against the positive notionals expected by the callers.
template <class T>
double first_coupon_notional(const Leg<T>& leg) {
  for (const auto& flow : leg.cashflows()) {
    if (const auto* fixed = flow.template get_if<FixedRateCoupon<T>>()) return fixed->notional();
    if (const auto* floating = flow.template get_if<FloatingRateCoupon<T>>()) return floating->notional();
  }
  return 0.0;
}

TEST(TradePositions, TheSwapClassTermsGiveSemiannualLegsOnBothSides) {
  const SwapTrade<double> trade = build_trade(five_year_swap(), position());
  const auto& legs = trade.instrument().legs();
  ASSERT_EQ(legs.size(), 2u);
  EXPECT_EQ(coupon_count(legs[0]), 10);
  EXPECT_EQ(coupon_count(legs[1]), 10);
  const auto* fixed = first_fixed_coupon(legs[0]);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->rate().rate_definition(),
            RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual));
  EXPECT_EQ(trade.trade_date(), Date(2025, 1, 13));
  // Left unset, the floating leg takes the builder's own Quarterly.
  SwapTerms unset = five_year_swap();
  unset.floating_leg_frequency.reset();
  EXPECT_EQ(coupon_count(build_trade(unset, position()).instrument().legs()[1]), 20);
}

TEST(TradePositions, ThePositionNotionalReplacesTheContractsOnEveryLeg) {
  // The contract says 1e6 and the position 5e6; the coupons themselves must carry 5e6, not just
  // the trade's own figure. The last check shows the fallback to the contract when the position
  // has none.
  TradePositionTerms held = position();
  held.notional = 5e6;
  const SwapTrade<Dual> trade = build_trade_dual(five_year_swap(), held);
  EXPECT_EQ(trade.notional(), 5e6);
  for (const auto& leg : trade.instrument().legs()) EXPECT_EQ(first_coupon_notional(leg), 5e6);
  EXPECT_EQ(build_trade(five_year_swap(), position()).notional(), 1e6);
}

TEST(TradePositions, TheSideTurnsTheSwapAndBasisSwapLegs) {
  // For the plain swap the position's side is the fixed leg's side, so the two columns agree.
  const struct {
    Side side;
    Side fixed_leg;
  } cases[] = {{Side::LongReceive, Side::LongReceive}, {Side::PayShort, Side::PayShort}};
  // Neither frequencies nor spreads are set, leaving both to the basis swap builder.
  BasisSwapTerms basis;
  basis.identifier = "B1";
  basis.start_date = Date(2025, 1, 15);
  basis.maturity_date = Date(2027, 1, 15);
  basis.notional = 1e6;
  basis.currency = Currency::USD;
  basis.pay_market_index = MarketIndex(MarketIndexKind::SOFR);
  basis.receive_market_index = MarketIndex(MarketIndexKind::TermSOFR3m);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.side)));
    const auto swap = build_trade(five_year_swap(), position(c.side));
    EXPECT_EQ(swap.side(), c.side);
    EXPECT_EQ(swap.instrument().legs()[0].side(), c.fixed_leg);
    EXPECT_NE(swap.instrument().legs()[1].side(), c.fixed_leg);
    // A long basis swap pays its first index, a short one receives it.
    const auto basis_trade = build_trade(basis, position(c.side));
    EXPECT_EQ(basis_trade.side(), c.side);
    // The first leg faces opposite to the holder, the reverse of the plain swap above: LongReceive
    // pays SOFR and receives TermSOFR3m. Two years of quarterly coupons make 8.
    EXPECT_EQ(basis_trade.instrument().legs()[0].side(), other_side(c.side));
    EXPECT_EQ(basis_trade.instrument().legs()[1].side(), c.side);
    EXPECT_EQ(coupon_count(basis_trade.instrument().legs()[0]), 8);  // Quarterly by default
  }
}

TEST(TradePositions, AnAbsentSpreadAndAZeroSpreadBuildTheSameFloatingLeg) {
  SwapTerms with_zero = five_year_swap();
  with_zero.spread = 0.0;
  const auto absent = build_trade(five_year_swap(), position());
  const auto zero = build_trade(with_zero, position());
  const auto& a = absent.instrument().legs()[1];
  const auto& b = zero.instrument().legs()[1];
  // The sizes must agree before one index is used on both legs.
  ASSERT_EQ(a.cashflows().size(), b.cashflows().size());
  for (std::size_t i = 0; i < a.cashflows().size(); ++i) {
    const auto* x = a.cashflows()[i].get_if<FloatingRateCoupon<double>>();
    const auto* y = b.cashflows()[i].get_if<FloatingRateCoupon<double>>();
    // Principal flows give null on both sides; a null on one side alone means the legs are laid
    // out differently. Once this holds, checking x alone is enough before dereferencing both.
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (x != nullptr) {
      EXPECT_EQ(x->spread(), y->spread());
    }
  }
}

TEST(TradePositions, CrossCurrencyPositionsReadOnlyTheirLegAmounts) {
  // As the Python CrossCurrencySwap class stores them: no spreads, both legs Semiannual.
  FloatFloatCrossCurrencySwapTerms terms;
  terms.identifier = "X1";
  terms.start_date = Date(2025, 1, 15);
  terms.maturity_date = Date(2028, 1, 15);
  terms.domestic_notional = 1e7;
  terms.foreign_notional = 1.1e7;
  terms.domestic_currency = Currency::EUR;
  terms.foreign_currency = Currency::USD;
  terms.domestic_market_index = MarketIndex(MarketIndexKind::ESTR);
  terms.foreign_market_index = MarketIndex(MarketIndexKind::SOFR);
  terms.domestic_spread = 0.0;
  terms.foreign_spread = 0.0;
  terms.domestic_leg_frequency = Frequency::Semiannual;
  terms.foreign_leg_frequency = Frequency::Semiannual;
  TradePositionTerms held = position(Side::PayShort);
  held.notional = 3e6;  // means nothing to a two-notional contract
  // Only the domestic amount is replaced: 2e7 for the contract's 1e7. The foreign one stays at
  // 1.1e7, with no rescaling to keep the ratio between them.
  held.domestic_notional = 2e7;
  const auto trade = build_trade_dual(terms, held);
  EXPECT_EQ(trade.domestic_notional(), 2e7);
  EXPECT_EQ(trade.foreign_notional(), 1.1e7);
  const auto& legs = trade.instrument().legs();
  EXPECT_EQ(first_coupon_notional(legs[0]), 2e7);
  EXPECT_EQ(first_coupon_notional(legs[1]), 1.1e7);
  // The side applies to the domestic leg and the foreign leg takes the opposite.
  EXPECT_EQ(legs[0].side(), Side::PayShort);
  EXPECT_EQ(legs[1].side(), Side::LongReceive);
  EXPECT_EQ(coupon_count(legs[1]), 6);  // Semiannual, the class's default
}

TEST(TradePositions, FixFloatCrossCurrencySwapsFloatTheForeignLegSemiannually) {
  // As the Python FixFloatCrossCurrencySwap class stores them, with its Semiannual defaults.
  FixFloatCrossCurrencySwapTerms terms;
  terms.identifier = "X2";
  terms.start_date = Date(2025, 1, 15);
  terms.maturity_date = Date(2027, 1, 15);
  terms.domestic_notional = 1e7;
  terms.foreign_notional = 1.1e7;
  terms.fixed_rate = 0.025;
  terms.domestic_currency = Currency::EUR;
  terms.foreign_currency = Currency::USD;
  terms.floating_index = MarketIndex(MarketIndexKind::SOFR);
  terms.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual);
  terms.domestic_leg_frequency = Frequency::Semiannual;
  terms.foreign_leg_frequency = Frequency::Semiannual;
  const auto trade = build_trade(terms, position());
  const auto& legs = trade.instrument().legs();
  // The domestic leg is the fixed one, and the floating index goes to the foreign leg.
  EXPECT_NE(first_fixed_coupon(legs[0]), nullptr);
  EXPECT_EQ(coupon_count(legs[0]), 4);
  EXPECT_EQ(coupon_count(legs[1]), 4);
  EXPECT_EQ(legs[1].forward_index(), MarketIndex(MarketIndexKind::SOFR));
}

TEST(TradePositions, NotesPayQuarterlyAndDepositsKeepTheirDiscountIndex) {
  FloatingRateNoteTerms note;
  note.identifier = "N1";
  note.start_date = Date(2025, 1, 15);
  note.maturity_date = Date(2026, 1, 15);
  note.notional = 1e6;
  note.spread = 0.004;
  note.currency = Currency::EUR;
  note.forward_index = MarketIndex(MarketIndexKind::EURIBOR3m);
  note.payment_frequency = Frequency::Quarterly;
  note.payment_structure = PaymentStructure::Bullet;
  const auto note_trade = build_trade(note, position());
  // A one-year quarterly note pays 4 coupons; the redemption is not counted.
  EXPECT_EQ(coupon_count(note_trade.instrument().leg()), 4);
  EXPECT_EQ(note_trade.instrument().forward_index(), MarketIndex(MarketIndexKind::EURIBOR3m));

  FixedRateDepositTerms deposit;
  deposit.identifier = "D1";
  deposit.start_date = Date(2025, 1, 15);
  deposit.maturity_date = Date(2025, 7, 15);
  deposit.notional = 1e6;
  deposit.rate = 0.05;
  deposit.currency = Currency::USD;
  deposit.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);
  // Left unset, the discount index stays empty and is not inferred from the currency.
  EXPECT_FALSE(build_trade(deposit, position()).instrument().discount_index().has_value());
  deposit.discount_index = MarketIndex(MarketIndexKind::SOFR);
  TradePositionTerms held = position();
  held.notional = 2e6;
  const auto deposit_trade = build_trade_dual(deposit, held);
  EXPECT_EQ(deposit_trade.instrument().discount_index(), MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(deposit_trade.notional(), 2e6);
  // deposit_trade is a named variable, so the coupon pointer stays valid through the checks below.
  const auto* coupon = first_fixed_coupon(deposit_trade.instrument().leg());
  ASSERT_NE(coupon, nullptr);
  EXPECT_EQ(coupon->rate().rate_definition(),
            RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual));
}

TEST(TradePositions, ContractsTheCoreRefusesFailWhenBuiltWithTheCoreMessage) {
  SwapTerms backwards = five_year_swap();
  backwards.maturity_date = Date(2024, 1, 15);
  TradePositionTerms zero = position();
  // Zero is a set notional: it is refused and does not fall back to the contract's 1e6.
  zero.notional = 0.0;
  SwapTerms not_a_rate = five_year_swap();
  // The index itself can be created; the refusal comes when the swap is built.
  not_a_rate.market_index = MarketIndex(MarketIndexKind::VIX);
  const struct {
    const char* label;
    SwapTerms terms;
    TradePositionTerms held;
    const char* text;
  } cases[] = {
      {"zero position notional", five_year_swap(), zero, "Invalid value error: Notional must be finite and positive, got 0.0"},
      {"index without conventions", not_a_rate, position(), "Invalid value error: Index is not rate index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      (void)build_trade(c.terms, c.held);
      // Reached only if nothing was thrown; without it a contract that builds would pass
      // unnoticed.
      ADD_FAILURE() << "nothing thrown";
    } catch (const CvError& e) {
      EXPECT_EQ(e.text(), c.text);
    }
  }
  // The maturity is a year before the start. The error type is pinned here, not its text.
  EXPECT_THROW((void)build_trade_dual(backwards, position()), CvError);
}

}  // namespace
}  // namespace corvane
