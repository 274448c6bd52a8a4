/*
 * Checks that product builders and constructors refuse a market index whose currency differs from
 * that of the flows it forecasts or discounts, and that bond builders refuse a first coupon date
 * outside the bond's life. The helpers at the top return terms that are complete except for the
 * arguments under test, so a test can spoil one input and know that the refusal comes from it.
 * Table-driven tests pair a build that must succeed with one that must fail, and compare the whole
 * error text, so rewording a message means changing this file too.
 */
#include "instruments/product_checks.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "instruments/cashflows/cashflow_type.hpp"
#include "instruments/credit/credit_default_swap.hpp"
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"
#include "instruments/fixedincome/make_floating_rate_note.hpp"
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "instruments/rates/make_basis_swap.hpp"
#include "instruments/rates/make_cap_floor.hpp"
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"
#include "instruments/rates/make_float_float_cross_currency_swap.hpp"
#include "instruments/rates/make_swap.hpp"
#include "instruments/rates/make_swaption.hpp"
#include "support/currency_refusals.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace product_checks_test {

// SOFR and TermSOFR3m are USD rates and ESTR is a EUR rate. Two USD indices are needed so that a
// basis swap can have different indices on its legs and still be of one currency.
const MarketIndex kSofr(MarketIndexKind::SOFR);
const MarketIndex kEstr(MarketIndexKind::ESTR);
const MarketIndex kTermSofr(MarketIndexKind::TermSOFR3m);
const Date kStart(2025, 1, 17);
const Date kMaturity(2030, 1, 17);
// Shared by every helper whose terms carry a rate definition, so that no case differs from another
// in its day count or compounding.
const RateDefinition kAct360(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);

using testing::forward_slip;

// The currency and the index are both arguments, since the pair decides the outcome: USD with SOFR
// or EUR with ESTR builds, EUR with SOFR is refused.
SwapTerms swap_terms(Currency currency, MarketIndex index) {
  SwapTerms terms;
  terms.identifier = "S";
  terms.notional = 1e7;
  terms.fixed_rate = 0.04;
  terms.rate_definition = kAct360;
  terms.currency = currency;
  terms.market_index = std::move(index);
  terms.start_date = kStart;
  terms.maturity_date = kMaturity;
  return terms;
}

// Both legs share the one currency, so either index can be wrong on its own. The refusal then has
// to name pay_market_index or receive_market_index, which shows that each leg is checked under its
// own field.
BasisSwapTerms basis_swap_terms(Currency currency, MarketIndex pay, MarketIndex receive) {
  BasisSwapTerms terms;
  terms.identifier = "B";
  terms.notional = 1e7;
  terms.currency = currency;
  terms.pay_market_index = std::move(pay);
  terms.receive_market_index = std::move(receive);
  terms.start_date = kStart;
  terms.maturity_date = kMaturity;
  return terms;
}

// The currencies are fixed at USD domestic and EUR foreign, and only the indices vary. SOFR with
// ESTR fits, ESTR with ESTR breaks the domestic leg, and SOFR with SOFR breaks the foreign leg.
FloatFloatCrossCurrencySwapTerms cross_currency_terms(MarketIndex domestic, MarketIndex foreign) {
  FloatFloatCrossCurrencySwapTerms terms;
  terms.identifier = "X";
  terms.domestic_notional = 1.1e7;
  terms.foreign_notional = 1e7;
  terms.domestic_currency = Currency::USD;
  terms.foreign_currency = Currency::EUR;
  terms.domestic_market_index = std::move(domestic);
  terms.foreign_market_index = std::move(foreign);
  terms.start_date = kStart;
  terms.maturity_date = kMaturity;
  return terms;
}

// Only the foreign leg floats, so there is a single index and it has to be a EUR rate to match
// foreign_currency. The domestic leg pays the fixed rate and has no index to check.
FixFloatCrossCurrencySwapTerms fix_float_terms(MarketIndex foreign) {
  FixFloatCrossCurrencySwapTerms terms;
  terms.identifier = "FF";
  terms.domestic_notional = 1.1e7;
  terms.foreign_notional = 1e7;
  terms.fixed_rate = 0.04;
  terms.rate_definition = kAct360;
  terms.domestic_currency = Currency::USD;
  terms.foreign_currency = Currency::EUR;
  terms.floating_index = std::move(foreign);
  terms.start_date = kStart;
  terms.maturity_date = kMaturity;
  return terms;
}

// A note has two indices that can each be in the wrong currency. Passing nullopt for the discount
// index leaves the forward index as the only one to refuse.
FloatingRateNoteTerms note_terms(MarketIndex forward, std::optional<MarketIndex> discount) {
  FloatingRateNoteTerms terms;
  terms.identifier = "N";
  terms.notional = 1e7;
  terms.currency = Currency::EUR;
  terms.forward_index = std::move(forward);
  terms.discount_index = std::move(discount);
  terms.start_date = kStart;
  terms.maturity_date = kMaturity;
  return terms;
}

// A deposit forecasts no rate, so the discount index is the only one its EUR flows can clash with.
FixedRateDepositTerms deposit_terms(std::optional<MarketIndex> discount) {
  FixedRateDepositTerms terms;
  terms.identifier = "D";
  terms.rate = 0.03;
  terms.notional = 1e6;
  terms.rate_definition = kAct360;
  terms.currency = Currency::EUR;
  terms.discount_index = std::move(discount);
  terms.start_date = kStart;
  terms.maturity_date = Date(2026, 1, 17);
  return terms;
}

// The first-coupon test also starts from these terms and sets first_coupon_date on its own copy,
// so a change here reaches both tests.
FixedRateBondTerms bond_terms(std::optional<MarketIndex> discount) {
  FixedRateBondTerms terms;
  terms.identifier = "BD";
  terms.rate = 0.04;
  terms.notional = 1e6;
  terms.rate_definition = kAct360;
  terms.currency = Currency::EUR;
  terms.discount_index = std::move(discount);
  terms.start_date = kStart;
  terms.maturity_date = kMaturity;
  return terms;
}

// The index stays at TermSOFR3m and the currency is what varies, so USD gives the valid cap and
// EUR the refused one.
CapFloorTerms cap_terms(Currency currency) {
  CapFloorTerms terms;
  terms.identifier = "C";
  terms.strike = Strike::absolute(0.04);
  terms.notional = 1e7;
  terms.market_index = kTermSofr;
  terms.currency = currency;
  terms.start_date = Date(2025, 4, 15);
  terms.maturity_date = Date(2030, 4, 15);
  terms.cap_floor_type = CapFloorType::Cap;
  return terms;
}

// Works like the cap terms: the index is fixed to SOFR, and EUR as the currency makes the
// mismatch.
SwaptionTerms swaption_terms(Currency currency) {
  SwaptionTerms terms;
  terms.identifier = "W";
  terms.strike = 0.04;
  terms.notional = 1.0;
  terms.market_index = kSofr;
  terms.currency = currency;
  terms.expiry_date = Date(2027, 1, 15);
  terms.swap_tenor_date = Date(2032, 1, 15);
  terms.rate_definition = kAct360;
  return terms;
}

// Calls the constructor directly, with no builder in between, so the currency check has to hold
// for a caplet made by hand as well. The four dates are fixing, accrual start, accrual end and
// payment, in that order.
CapletFloorlet caplet(Currency currency) {
  return CapletFloorlet(Strike::absolute(0.04), "L", kTermSofr, Date(2025, 4, 15), Date(2025, 4, 15),
                        Date(2025, 7, 15), Date(2025, 7, 15), CapletFloorletType::Caplet, currency);
}

// Also a direct constructor call. The credit index names the reference entity and stays fixed;
// only the discount index is matched against the EUR flows in these cases.
CreditDefaultSwap credit_default_swap(MarketIndex discount) {
  return CreditDefaultSwap("CDS", MarketIndex::credit("ACME"), std::move(discount), Currency::EUR, kStart, kMaturity,
                           0.01, 0.4, Frequency::Quarterly, DayCounter::Actual360);
}

// A coupon definition's dates and notional are the bond's, given per period.
const Date kUnused(1970, 1, 1);

// The first coupon is fixed and carries no index, while the second floats on SOFR. With EUR as the
// currency the refusal must therefore point at coupons[1], counting from zero.
SteppedCouponBond stepped_bond(Currency currency) {
  return MakeSteppedCouponBond()
      .with_identifier("SB")
      .with_start_date(Date(2025, 1, 15))
      .with_maturity_date(kMaturity)
      .with_notional(1e6)
      .with_currency(currency)
      .with_coupons({fixed_cashflow<Dual>(InterestRate<Dual>(Dual(0.04), kAct360), kUnused, kUnused, kUnused, 1.0),
                     CashflowType<Dual>::floating(kSofr, Dual(0.01), std::nullopt, std::nullopt)})
      .with_notional_percentages({1.0})
      .build();
}

// Every builder reads its indices through the checks above, under the names its terms give
// the fields: a contract of one currency builds, the same with an index of another is refused.
TEST(ProductChecks, EveryProductIsRefusedAnIndexOfAnotherCurrencyThanItsFlows) {
  // The arguments give the field at fault, its index and that index's currency, then the currency
  // field, its value and the index to suggest instead. The swap rows and the swaption row share
  // this text.
  const std::string eur_on_sofr = forward_slip("market_index", "SOFR", "USD", "currency", "EUR", "ESTR");
  // Discounting has its own wording, because a EUR flow may be discounted on an overnight curve or
  // on a collateral curve, and the message offers both. The note, deposit, bond and credit default
  // swap rows all expect exactly this text.
  const std::string sofr_discounting_eur =
      "Invalid value error: discount_index SOFR is a USD rate, but currency is EUR, and corvane makes no quanto "
      "adjustment to discount EUR flows on a curve of USD flows; write a discount_index of a EUR curve (ESTR, the "
      "EUR overnight rate, or COLL:EUR/USD, EUR flows under USD collateral), or currency USD";
  // A collateral curve counts by the currency of its flows, not of its collateral. This one
  // discounts EUR flows under USD collateral, so EUR products must accept it although USD is part
  // of its name.
  const MarketIndex eur_collateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
  // Each row holds a build that must pass and the same build with one input of the wrong currency.
  // The passing one matters: without it, a refusal could come from some other bad term in the
  // helper.
  const struct {
    const char* name;
    // The builders return different types, so each row wraps its build in a callable that drops
    // the result. The lambdas capture locals of this test by reference and must not outlive it.
    std::function<void()> own;
    std::function<void()> slip;
    std::string refusal;
  } cases[] = {
      {"swap", [&] { (void)MakeSwap<double>(swap_terms(Currency::USD, kSofr)).build(); },
       [&] { (void)MakeSwap<double>(swap_terms(Currency::EUR, kSofr)).build(); }, eur_on_sofr},
      {"swap over Dual", [&] { (void)MakeSwap<Dual>(swap_terms(Currency::EUR, kEstr)).build(); },
       [&] { (void)MakeSwap<Dual>(swap_terms(Currency::EUR, kSofr)).build(); }, eur_on_sofr},
      {"basis swap, pay index",
       [&] { (void)MakeBasisSwap<double>(basis_swap_terms(Currency::USD, kSofr, kTermSofr)).build(); },
       [&] { (void)MakeBasisSwap<double>(basis_swap_terms(Currency::USD, kEstr, kTermSofr)).build(); },
       forward_slip("pay_market_index", "ESTR", "EUR", "currency", "USD", "SOFR")},
      {"basis swap, receive index",
       [&] { (void)MakeBasisSwap<double>(basis_swap_terms(Currency::USD, kSofr, kTermSofr)).build(); },
       [&] { (void)MakeBasisSwap<double>(basis_swap_terms(Currency::USD, kSofr, kEstr)).build(); },
       forward_slip("receive_market_index", "ESTR", "EUR", "currency", "USD", "SOFR")},
      {"cross-currency swap, domestic leg",
       [&] { (void)MakeFloatFloatCrossCurrencySwap<double>(cross_currency_terms(kSofr, kEstr)).build(); },
       [&] { (void)MakeFloatFloatCrossCurrencySwap<double>(cross_currency_terms(kEstr, kEstr)).build(); },
       forward_slip("domestic_market_index", "ESTR", "EUR", "domestic_currency", "USD", "SOFR")},
      {"cross-currency swap, foreign leg",
       [&] { (void)MakeFloatFloatCrossCurrencySwap<double>(cross_currency_terms(kSofr, kEstr)).build(); },
       [&] { (void)MakeFloatFloatCrossCurrencySwap<double>(cross_currency_terms(kSofr, kSofr)).build(); },
       forward_slip("foreign_market_index", "SOFR", "USD", "foreign_currency", "EUR", "ESTR")},
      {"fixed-float cross-currency swap",
       [&] { (void)MakeFixFloatCrossCurrencySwap<double>(fix_float_terms(kEstr)).build(); },
       [&] { (void)MakeFixFloatCrossCurrencySwap<double>(fix_float_terms(kSofr)).build(); },
       forward_slip("floating_index", "SOFR", "USD", "foreign_currency", "EUR", "ESTR")},
      {"note, forward index", [&] { (void)MakeFloatingRateNote<double>(note_terms(kEstr, std::nullopt)).build(); },
       [&] { (void)MakeFloatingRateNote<double>(note_terms(kSofr, std::nullopt)).build(); },
       forward_slip("forward_index", "SOFR", "USD", "currency", "EUR", "ESTR")},
      {"note, discount index", [&] { (void)MakeFloatingRateNote<double>(note_terms(kEstr, eur_collateral)).build(); },
       [&] { (void)MakeFloatingRateNote<double>(note_terms(kEstr, kSofr)).build(); }, sofr_discounting_eur},
      {"deposit", [&] { (void)MakeFixedRateDeposit<double>(deposit_terms(eur_collateral)).build(); },
       [&] { (void)MakeFixedRateDeposit<double>(deposit_terms(kSofr)).build(); }, sofr_discounting_eur},
      {"bond", [&] { (void)MakeFixedRateBond<Dual>(bond_terms(kEstr)).build(); },
       [&] { (void)MakeFixedRateBond<Dual>(bond_terms(kSofr)).build(); }, sofr_discounting_eur},
      {"credit default swap", [&] { (void)credit_default_swap(eur_collateral); },
       [&] { (void)credit_default_swap(kSofr); }, sofr_discounting_eur},
      {"cap", [&] { (void)MakeCapFloor(cap_terms(Currency::USD)).build(); },
       [&] { (void)MakeCapFloor(cap_terms(Currency::EUR)).build(); },
       forward_slip("market_index", "TermSOFR3m", "USD", "currency", "EUR", "ESTR")},
      {"caplet", [&] { (void)caplet(Currency::USD); }, [&] { (void)caplet(Currency::EUR); },
       forward_slip("market_index", "TermSOFR3m", "USD", "currency", "EUR", "ESTR")},
      {"swaption", [&] { (void)MakeSwaption(swaption_terms(Currency::USD)).build(); },
       [&] { (void)MakeSwaption(swaption_terms(Currency::EUR)).build(); }, eur_on_sofr},
      {"stepped-coupon bond's floating coupon", [&] { (void)stepped_bond(Currency::USD); },
       [&] { (void)stepped_bond(Currency::EUR); },
       forward_slip("coupons[1] index", "SOFR", "USD", "currency", "EUR", "ESTR")},
  };
  for (const auto& c : cases) {
    // Names the row in any failure, since all rows share the same assertions below.
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(c.own());
    expect_cv_error(c.slip, CvErrorKind::InvalidValue, c.refusal);
  }
}

// A first coupon date ends the first period, so it falls after the start and no later than
// the maturity; outside, each bond is refused naming itself and both dates, where the schedule
// generator said only "first date out of effective-termination date range".
TEST(ProductChecks, EveryBondIsRefusedAFirstCouponDateOutsideItsLife) {
  // Uses ESTR for a EUR bond so that the currency check passes and the first coupon date is the
  // only thing left to refuse.
  const auto fixed = [](Date first) {
    FixedRateBondTerms terms = bond_terms(kEstr);
    terms.first_coupon_date = first;
    (void)MakeFixedRateBond<double>(terms).build();
  };
  // Built over Dual where the fixed-rate bond is built over double, so the date rule is exercised
  // for both number types.
  const auto note = [](Date first) {
    FloatingRateNoteTerms terms = note_terms(kEstr, std::nullopt);
    terms.first_coupon_date = first;
    (void)MakeFloatingRateNote<Dual>(terms).build();
  };
  // Spelled out here because stepped_bond takes no first coupon date and starts on 15 January.
  // Starting on kStart lets all three bonds share the dates in the expected messages.
  const auto stepped = [](Date first) {
    (void)MakeSteppedCouponBond()
        .with_identifier("SB")
        .with_start_date(kStart)
        .with_maturity_date(kMaturity)
        .with_notional(1e6)
        .with_currency(Currency::USD)
        .with_coupons({fixed_cashflow<Dual>(InterestRate<Dual>(Dual(0.04), kAct360), kUnused, kUnused, kUnused, 1.0)})
        .with_notional_percentages({1.0})
        .with_first_coupon_date(first)
        .build();
  };
  // The product string is the part of the message that differs between bonds: the type name
  // followed by the identifier its terms were given.
  const struct {
    const char* name;
    std::function<void(Date)> build;
    std::string product;
  } bonds[] = {{"fixed-rate bond", fixed, "FixedRateBond 'BD'"},
               {"floating-rate note", note, "FloatingRateNote 'N'"},
               {"stepped-coupon bond", stepped, "SteppedCouponBond 'SB'"}};
  for (const auto& bond : bonds) {
    SCOPED_TRACE(bond.name);
    // Three months after the start, an ordinary first period well inside the five-year life.
    EXPECT_NO_THROW(bond.build(Date(2025, 4, 17)));
    EXPECT_NO_THROW(bond.build(kMaturity));  // a single period ending at maturity
    // One year past maturity. The message reads "on or before", in line with the build just above
    // that puts the first coupon on the maturity date itself.
    expect_cv_error([&] { bond.build(Date(2031, 1, 17)); }, CvErrorKind::InvalidValue,
                    "Invalid value error: " + bond.product +
                        ": first coupon date 2031-01-17 must be on or before its maturity date 2030-01-17");
    // The start is an exclusive bound, since a coupon there would close a period of zero length.
    // The message therefore shows the same date twice.
    expect_cv_error([&] { bond.build(kStart); }, CvErrorKind::InvalidValue,
                    "Invalid value error: " + bond.product +
                        ": first coupon date 2025-01-17 must be after its start date 2025-01-17");
  }
}

// A cross-currency swap of one currency on both legs is a sound contract.
TEST(ProductChecks, ACrossCurrencySwapOfOneCurrencyBuilds) {
  // Both indices are USD rates, but the helper sets EUR as the foreign currency, so the terms
  // would be refused until the next line changes it.
  FloatFloatCrossCurrencySwapTerms terms = cross_currency_terms(kSofr, kTermSofr);
  terms.foreign_currency = Currency::USD;
  EXPECT_NO_THROW((void)MakeFloatFloatCrossCurrencySwap<double>(terms).build());
  // These terms unchanged are the refused fixed-float case of the first test. Moving the foreign
  // currency to USD makes the same SOFR index fit.
  FixFloatCrossCurrencySwapTerms fixed_float = fix_float_terms(kSofr);
  fixed_float.foreign_currency = Currency::USD;
  EXPECT_NO_THROW((void)MakeFixFloatCrossCurrencySwap<double>(fixed_float).build());
}

}  // namespace product_checks_test
}  // namespace corvane
