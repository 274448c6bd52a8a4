"""The trade classes of the swap family priced natively against the example market: what the
position changes (amounts, side) and what it must not, contracts the core refuses, and extreme terms
that price to a finite number or are refused, never reported as infinite or NaN."""
import math
import re

import pytest

import corvane
from corvane import (BasisSwap, CorvaneError, CrossCurrencySwap, FixedRateDeposit, FixFloatCrossCurrencySwap,
                     FloatingRateNote, Swap, Trade)
from conftest import raises_exactly

START = "2025-01-15"


@pytest.fixture(scope="module")
def value(example_context):
    """The price of a position in `instrument` with the given position fields."""
    return lambda instrument, **position: example_context.evaluate(Trade(instrument, START, **position)).price


SINGLE_CURRENCY = {
    "swap": lambda: Swap("S1", START, "2030-01-15", 1e6, 0.03, "USD", "SOFR"),
    "basis swap": lambda: BasisSwap("B1", START, "2030-01-15", 1e6, "USD", "SOFR", "TermSOFR3m", receive_spread=0.001),
    "deposit": lambda: FixedRateDeposit("D1", START, "2025-07-15", 1e6, 0.05, "USD"),
    "note": lambda: FloatingRateNote("N1", START, "2028-01-15", 1e6, 0.002, "USD", "TermSOFR3m"),
}


@pytest.mark.parametrize("make", SINGLE_CURRENCY.values(), ids=SINGLE_CURRENCY.keys())
def test_a_position_notional_replaces_the_contract_notional(value, make):
    instrument = make()
    base = value(instrument)
    assert base != 0.0
    assert value(instrument, notional=5e6) == pytest.approx(5 * base, rel=1e-12)
    assert value(instrument, notional=None) == base
    assert "notional=1000000" in repr(instrument)  # the contract keeps its own amount


@pytest.mark.parametrize("make", SINGLE_CURRENCY.values(), ids=SINGLE_CURRENCY.keys())
def test_the_side_turns_every_leg(value, make):
    instrument = make()
    assert value(instrument, side="PayShort") == -value(instrument, side="LongReceive")


def test_leaving_options_out_or_passing_none_or_their_defaults_prices_alike(value):
    fields = dict(identifier="S1", start_date=START, maturity_date="2030-01-15", notional=1e6, fixed_rate=0.03,
                  currency="USD", market_index="SOFR")
    options = ["spread", "day_counter", "compounding", "rate_frequency", "fixed_leg_frequency",
               "floating_leg_frequency"]
    defaults = dict(spread=0.0, day_counter="Actual360", compounding="Simple", rate_frequency="Semiannual",
                    fixed_leg_frequency="Semiannual", floating_leg_frequency="Semiannual")
    plain = value(Swap(**fields))
    assert value(Swap(**fields, **dict.fromkeys(options))) == plain
    assert value(Swap(**fields, **defaults)) == plain
    assert value(Swap(**fields, floating_leg_frequency="Quarterly")) != plain


def test_cross_currency_positions_read_their_leg_amounts_and_not_the_notional(value):
    swap = FixFloatCrossCurrencySwap("X1", START, "2028-01-15", 1e6, 1.1e6, 0.03, "USD", "USD", "TermSOFR3m")
    base = value(swap)
    assert value(swap, notional=5e6) == base
    assert value(swap, domestic_notional=2e6, foreign_notional=2.2e6) == pytest.approx(2 * base, rel=1e-12)
    assert value(swap, domestic_notional=2e6) != base
    assert value(swap, side="PayShort") == -base
    float_float = CrossCurrencySwap("X2", START, "2028-01-15", 1e6, 1.1e6, "USD", "USD", "SOFR", "TermSOFR3m")
    assert value(float_float, foreign_notional=2.2e6) == pytest.approx(2 * value(float_float), rel=1e-12)


@pytest.mark.parametrize("instrument,position,text", [
    (Swap("S1", START, "2020-01-15", 1e6, 0.03, "USD", "SOFR"), {},
     "Invalid value error: Swap 'S1': maturity date 2020-01-15 must be after its start date 2025-01-15"),
    (Swap("S1", START, "2030-01-15", 1e6, 0.03, "USD", "VIX"), {}, "Invalid value error: Index is not rate index"),
    (Swap("S1", START, "2030-01-15", 1e6, 0.03, "USD", "SOFR"), {"notional": 0.0},
     "Invalid value error: Notional must be finite and positive, got 0.0"),
    (Swap("S1", START, "2030-01-15", 1e6, float("nan"), "USD", "SOFR"), {},
     "Invalid value error: Fixed rate must be finite, got NaN"),
], ids=["maturity before start", "not a rate index", "zero position notional", "NaN fixed rate"])
def test_a_contract_the_core_refuses_constructs_and_fails_when_priced(value, instrument, position, text):
    with pytest.raises(CorvaneError, match="^" + re.escape(text) + "$"):
        value(instrument, **position)


DAY = "2025-01-17"
# Each product with a schedule from its start to its maturity, both on one day (a
# EuropeanSwaption refuses such terms when it is made).
MATURING_AS_IT_STARTS = {
    "Swap": lambda: Swap("S", DAY, DAY, 1e7, 0.04, "USD", "SOFR"),
    "BasisSwap": lambda: BasisSwap("B", DAY, DAY, 1e7, "USD", "SOFR", "TermSOFR3m"),
    "FloatingRateNote": lambda: FloatingRateNote("N", DAY, DAY, 1e7, 0.0, "USD", "SOFR"),
    "FixedRateDeposit": lambda: FixedRateDeposit("D", DAY, DAY, 1e7, 0.04, "USD"),
    "FixedRateBond": lambda: corvane.FixedRateBond("BD", DAY, DAY, 1e7, 0.04, "USD"),
    "SteppedCouponBond": lambda: corvane.SteppedCouponBond("SB", DAY, DAY, 1e7, "USD", [corvane.Coupon.fixed(0.04)],
                                                           [1.0]),
    "CrossCurrencySwap": lambda: CrossCurrencySwap("X", DAY, DAY, 1e7, 9e6, "USD", "EUR", "SOFR", "ESTR"),
    "FixFloatCrossCurrencySwap": lambda: FixFloatCrossCurrencySwap("F", DAY, DAY, 1e7, 9e6, 0.04, "USD", "EUR", "ESTR"),
    "CapFloor": lambda: corvane.CapFloor("C", DAY, DAY, 0.04, 1e7, "USD", "TermSOFR3m", "Cap"),
    "CreditDefaultSwap": lambda: corvane.CreditDefaultSwap("CDS", DAY, DAY, 0.01, "USD", {"Credit": "ACME"}, "SOFR"),
}
NETTED = ["Swap", "BasisSwap", "FloatingRateNote", "FixedRateDeposit", "FixedRateBond", "CrossCurrencySwap",
          "FixFloatCrossCurrencySwap"]


def position(instrument):
    anchor = {"CleanPrice": 100.0} if isinstance(instrument, corvane.FixedRateBond) else None
    return Trade(instrument, START, pricing_anchor=anchor)


@pytest.mark.parametrize("name", MATURING_AS_IT_STARTS, ids=MATURING_AS_IT_STARTS)
def test_a_product_maturing_as_it_starts_is_refused_naming_it_and_both_dates(example_context, name):
    # Said when the product is built, of the product, rather than of the schedule it would
    # have: "Dates must have at least two elements".
    identifier = MATURING_AS_IT_STARTS[name]().identifier
    text = (f"Invalid value error: {name} '{identifier}': maturity date {DAY} must be after its start date {DAY}")
    with raises_exactly(text):
        example_context.evaluate(position(MATURING_AS_IT_STARTS[name]()))
    if name in NETTED:
        with raises_exactly(text):
            corvane.NettingSet("A", [position(MATURING_AS_IT_STARTS[name]())],
                               corvane.CsaTerms("SOFR", "USD", 0.01, 0.4))


def test_the_swap_maturing_after_its_start_is_valued(example_context):
    swap = Swap("S", DAY, "2030-01-17", 1e7, 0.04, "USD", "SOFR")
    assert math.isfinite(example_context.evaluate(Trade(swap, START)).price)
    assert len(corvane.NettingSet("A", [Trade(swap, START)], corvane.CsaTerms("SOFR", "USD", 0.01, 0.4))) == 1


MAX = 1.7976931348623157e308
TINY = 5e-324


def extreme_swap(notional=1e6, fixed_rate=0.03, spread=None):
    return Swap("S", START, "2030-01-15", notional, fixed_rate, "USD", "SOFR", spread=spread)


@pytest.fixture(scope="module")
def plain_swap_measures(example_context):
    results = example_context.evaluate(Trade(extreme_swap(), START), ["Value", "FairRate"])
    return results.price, results.fair_rate


def scaled_value(notional):
    return lambda results, plain: results.price / notional == pytest.approx(plain[0] / 1e6, rel=1e-12)


def plain_fair_rate(results, plain):
    return results.fair_rate == pytest.approx(plain[1], rel=1e-14)


def all_finite_and_below(bound):
    def check(results, plain):
        numbers = [results.price] if results.price is not None else []
        if results.raw_sensitivities is not None:
            numbers += [sensitivity for _, sensitivity in results.raw_sensitivities]
        if results.cashflows is not None:
            numbers += list(results.cashflows["amount"])
        return numbers and all(math.isfinite(x) and abs(x) <= bound for x in numbers)
    return check


def not_finite(what, number):
    return f"Invalid value error: {what} of trade S is not finite: {number}"


@pytest.mark.parametrize("swap,requests,expected", [
    (extreme_swap(spread=MAX), ["Value"], not_finite("Value", "-inf")),
    (extreme_swap(spread=MAX), ["FairRate"], not_finite("Floating value of the fair rate", "inf")),
    (extreme_swap(spread=-MAX), ["Sensitivities"], not_finite("Sensitivity to OIS_USD_SOFR_10M", "nan")),
    (extreme_swap(spread=MAX), ["Cashflows"], not_finite("Cash flow amount in row 14", "inf")),
    (extreme_swap(notional=MAX), ["Value"], scaled_value(MAX)),
    (extreme_swap(notional=MAX), ["FairRate"], not_finite("Annuity of the fair rate", "inf")),
    (extreme_swap(notional=MAX), ["Sensitivities"], not_finite("Sensitivity to OIS_USD_SOFR_10M", "nan")),
    (extreme_swap(notional=1e300), ["Value", "FairRate"], plain_fair_rate),
    (extreme_swap(fixed_rate=MAX), ["Value"], not_finite("Value", "inf")),
    (extreme_swap(fixed_rate=MAX), ["FairRate"], plain_fair_rate),
    (extreme_swap(fixed_rate=MAX), ["Cashflows"], not_finite("Cash flow amount in row 2", "inf")),
    # Every number is a few units of the notional: a handful of the smallest doubles at most.
    (extreme_swap(notional=TINY), ["Value", "Sensitivities", "Cashflows"], all_finite_and_below(100 * TINY)),
    (extreme_swap(notional=TINY), ["FairRate"],
     "Invalid value error: Cannot compute par rate: annuity is zero (no fixed coupons found)"),
    # One refused measure refuses the whole evaluation: nothing partial is returned.
    (extreme_swap(notional=MAX), ["Value", "Cashflows", "Sensitivities"],
     not_finite("Sensitivity to OIS_USD_SOFR_10M", "nan")),
], ids=["huge spread value", "huge spread fair rate", "huge negative spread sensitivities", "huge spread cash flows",
        "huge notional value", "huge notional fair rate", "huge notional sensitivities", "large notional fair rate",
        "huge fixed rate value", "huge fixed rate fair rate", "huge fixed rate cash flows", "tiny notional",
        "tiny notional fair rate", "one refusal refuses all"])
def test_extreme_terms_give_the_right_finite_number_or_the_not_finite_error(example_context, plain_swap_measures,
                                                                             swap, requests, expected):
    trade = Trade(swap, START)
    if callable(expected):
        assert expected(example_context.evaluate(trade, requests), plain_swap_measures)
    else:
        with raises_exactly(expected):
            example_context.evaluate(trade, requests)
