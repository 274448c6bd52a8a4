"""Caps, floors, caplets and floorlets valued natively on a SOFR caplet surface quoted in
Black volatilities and on one quoted in normal volatilities: the side of the position, the
evaluation date as the start of every option's clock, and the normal model on a normal
surface, checked against the formula written here and against revalued markets."""
import datetime
import json
import math

import pytest

import corvane
from black_formula import black, normal_cdf
from conftest import EXAMPLES, example_market, example_volatility_market, raises_exactly

EVALUATION_DATE = datetime.date(2025, 1, 15)
NOTIONAL = 1e7

# A SOFR caplet surface in normal volatilities near 100bp: a smile rising away from 3% and
# a term structure falling, so that each node moves a caplet between them by its own amount.
NORMAL_NODES = {
    f"CapletFloorlet_USD_SOFR_3M_{expiry}_Absolute_{strike}_Straddle_Normal": level + skew
    for expiry, level in [("1Y", 0.0108), ("2Y", 0.0101), ("5Y", 0.0093)]
    for strike, skew in [("0.01", 0.0009), ("0.03", 0.0), ("0.05", 0.0004)]
}


def sofr_curve():
    [sofr] = [c for c in json.loads((EXAMPLES / "config" / "curves.json").read_text()) if c["market_index"] == "SOFR"]
    return [corvane.CurveConfiguration.from_dict(sofr)]


def normal_market(scenarios=()):
    """The example SOFR curve and the normal SOFR caplet surface, open."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += [dict(identifier=label, mid=vol, bid=vol, ask=vol) for label, vol in NORMAL_NODES.items()]
    surface = corvane.VolatilitySurfaceConfiguration.from_dict(dict(
        market_index="SOFR", volatility_type="Normal", smile_type="Strike", quotes=list(NORMAL_NODES),
        extrapolation_policy="Flat"))
    context = corvane.PricingContext(**example_market(volatility_surfaces=[surface], scenarios=list(scenarios) or None)
                                     | {"curves": sofr_curve(), "quotes": corvane.QuoteStore.from_dict(records)})
    context.initialize()
    return context


def caplet_market(fixings=None):
    """The arguments of a context on the example SOFR curve and the example SOFR caplet surface in
    Black volatilities, with the example fixings or `fixings`."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += json.loads((EXAMPLES / "market" / "quotes_vol.json").read_text())["quotes"]
    surfaces = corvane.VolatilitySurfaceConfiguration.from_json(
        str(EXAMPLES / "config" / "caplet_volatility_surfaces.json"))
    market = example_market(volatility_surfaces=surfaces) | {"curves": sofr_curve(),
                                                             "quotes": corvane.QuoteStore.from_dict(records)}
    return market | ({"fixings": fixings} if fixings is not None else {})


def black_market():
    """caplet_market, open."""
    context = corvane.PricingContext(**caplet_market())
    context.initialize()
    return context


@pytest.fixture(scope="module")
def markets():
    return {"black": black_market(), "normal": normal_market()}


def cap(kind="Cap", strike=0.04, start="2025-04-15", maturity="2028-04-17"):
    return corvane.CapFloor(f"SOFR-{kind}", start, maturity, strike, NOTIONAL, "USD", "SOFR", kind, "Quarterly")


def caplet(kind="Caplet", strike=0.04, start="2026-04-15", end="2026-07-15"):
    return corvane.CapletFloorlet(f"SOFR-{kind}", start, start, end, end, strike, "USD", "SOFR", kind)


def evaluate(context, instrument, requests=("Value",), trade_date=EVALUATION_DATE.isoformat(), **position):
    return context.evaluate(corvane.Trade(instrument, trade_date, notional=NOTIONAL, **position), list(requests))


def bachelier(forward, strike, volatility, time, call):
    total = volatility * math.sqrt(time)
    d = (forward - strike) / total
    density = math.exp(-0.5 * d * d) / math.sqrt(2.0 * math.pi)
    if call:
        return (forward - strike) * normal_cdf(d) + total * density
    return (strike - forward) * normal_cdf(-d) + total * density


PRODUCTS = {
    "cap": cap("Cap"),
    "floor": cap("Floor"),
    "caplet": caplet("Caplet"),
    "floorlet": caplet("Floorlet"),
}


@pytest.mark.parametrize("surface", ["black", "normal"])
@pytest.mark.parametrize("product", PRODUCTS)
def test_a_short_position_is_worth_minus_the_long_one_in_value_and_every_sensitivity(markets, product, surface):
    requests = ["Value", "Sensitivities"]
    long_one = evaluate(markets[surface], PRODUCTS[product], requests, side="LongReceive")
    short_one = evaluate(markets[surface], PRODUCTS[product], requests, side="PayShort")
    assert long_one.price > 0.0
    assert short_one.price == pytest.approx(-long_one.price, abs=1e-10)
    long_sensitivities = long_one.raw_sensitivities
    assert any(label.startswith("CapletFloorlet") and sensitivity != 0.0 for label, sensitivity in long_sensitivities)
    assert [label for label, _ in short_one.raw_sensitivities] == [label for label, _ in long_sensitivities]
    for (label, short_sensitivity), (_, long_sensitivity) in zip(short_one.raw_sensitivities, long_sensitivities):
        assert short_sensitivity == pytest.approx(-long_sensitivity, abs=1e-10), label


@pytest.mark.parametrize("surface", ["black", "normal"])
def test_the_value_does_not_depend_on_the_trade_date(markets, surface):
    # A 2-year 4% cap: its caplets' clocks start on the evaluation date, whenever it was traded.
    two_year = cap("Cap", 0.04, "2025-04-15", "2027-04-15")
    requests = ["Value", "Sensitivities"]
    today = evaluate(markets[surface], two_year, requests)
    for trade_date in ["2020-03-02", "2024-07-15", "2025-01-14", "2025-03-03"]:
        other = evaluate(markets[surface], two_year, requests, trade_date=trade_date)
        assert other.price == pytest.approx(today.price, abs=1e-12), trade_date
        assert other.raw_sensitivities == today.raw_sensitivities, trade_date


@pytest.mark.parametrize("kind, strike", [
    ("Caplet", 0.035), ("Floorlet", 0.035), ("Caplet", 0.0), ("Floorlet", -0.005), ("Caplet", -0.01),
    ("Floorlet", "ATM")],
    ids=["caplet", "floorlet", "caplet struck at zero", "floorlet struck below zero", "caplet struck below zero",
         "atm floorlet"])
def test_a_caplet_on_a_normal_surface_is_worth_bacheliers_formula(markets, kind, strike):
    context = markets["normal"]
    start, end = datetime.date(2026, 4, 15), datetime.date(2026, 7, 15)
    curve = context.curve("SOFR")
    accrual = (end - start).days / 360.0  # SOFR accrues Actual/360
    forward = (curve.discount_factor(start) / curve.discount_factor(end) - 1.0) / accrual
    level = forward if strike == "ATM" else strike
    volatility = context.volatility_surface("SOFR").volatility(start, level)
    time = (start - EVALUATION_DATE).days / 360.0
    expected = NOTIONAL * accrual * curve.discount_factor(end) * bachelier(forward, level, volatility, time,
                                                                           kind == "Caplet")
    value = evaluate(context, caplet(kind, strike, start.isoformat(), end.isoformat())).price
    assert value == pytest.approx(expected, rel=1e-10)


@pytest.mark.parametrize("strike, shown", [("ATM", "'ATM'"), ({"Relative": 0.1}, "{'Relative': 0.1}"),
                                           (0.035, "0.035")], ids=["atm", "relative", "absolute"])
def test_a_cap_takes_every_strike_rule_each_caplet_struck_at_its_own_forward(markets, strike, shown):
    # Relative(x) strikes each caplet at F (1 + x); the cap is its caplets, valued one by one.
    context = markets["normal"]
    floor = cap("Floor", strike, "2025-04-15", "2027-04-15")
    assert repr(floor) == (f"CapFloor(identifier='SOFR-Floor', start_date='2025-04-15', maturity_date='2027-04-15', "
                           f"strike={shown}, notional=10000000)")
    curve, surface = context.curve("SOFR"), context.volatility_surface("SOFR")
    starts = [datetime.date(2025, 4, 15), datetime.date(2025, 7, 15), datetime.date(2025, 10, 15),
              datetime.date(2026, 1, 15), datetime.date(2026, 4, 15), datetime.date(2026, 7, 15),
              datetime.date(2026, 10, 15), datetime.date(2027, 1, 15), datetime.date(2027, 4, 15)]
    expected = 0.0
    for start, end in zip(starts, starts[1:]):
        accrual = (end - start).days / 360.0
        forward = (curve.discount_factor(start) / curve.discount_factor(end) - 1.0) / accrual
        level = forward if strike == "ATM" else forward * 1.1 if isinstance(strike, dict) else strike
        volatility = surface.volatility(start, level)
        time = (start - EVALUATION_DATE).days / 360.0
        expected += NOTIONAL * accrual * curve.discount_factor(end) * bachelier(forward, level, volatility, time, False)
    assert evaluate(context, floor).price == pytest.approx(expected, rel=1e-10)


def test_a_negative_strike_is_refused_only_by_the_lognormal_model(markets):
    floorlet = caplet("Floorlet", -0.005)
    assert evaluate(markets["normal"], floorlet).price > 0.0
    with raises_exactly("Invalid value error: strike must be positive"):
        evaluate(markets["black"], floorlet)


def test_sensitivities_on_a_normal_surface_match_bump_and_revalue(markets):
    # Maturity within the surface's 1Y to 5Y expiries; struck between the 1% and 3% nodes.
    floor = cap("Floor", 0.025, "2025-04-15", "2027-04-15")
    reported = dict(evaluate(markets["normal"], floor, ["Value", "Sensitivities"], side="PayShort").raw_sensitivities)
    assert set(NORMAL_NODES) <= set(reported) and "OIS_USD_SOFR_2Y" in reported
    assert sum(1 for label in NORMAL_NODES if reported[label] != 0.0) >= 4

    def central_difference(label, step):
        up, down = (evaluate(normal_market([corvane.Scenario(label, shock)]), floor, side="PayShort").price
                    for shock in (step, -step))
        return (up - down) / (2 * step)

    for label, sensitivity in reported.items():
        # Extrapolated from two steps (Richardson): an option's curvature in the rates would
        # leave a plain central difference some 1e-5 off; the floor of the tolerance is the
        # bootstrap's own noise, which stops within 1e-12 of its quotes.
        revalued = (4 * central_difference(label, 5e-6) - central_difference(label, 1e-5)) / 3
        assert sensitivity == pytest.approx(revalued, rel=1e-6, abs=1e-3), label


def sofr_growth(start, until):
    """The growth of one unit on the SOFR fixings published from `start` to the day before
    `until`, each earned to the next one (the last to `until`), on Actual/360."""
    published = json.loads((EXAMPLES / "market" / "fixings.json").read_text())["values"]["SOFR"]
    days = sorted(datetime.date.fromisoformat(d) for d in published
                  if start <= datetime.date.fromisoformat(d) < until)
    growth = 1.0
    for day, next_day in zip(days, days[1:] + [until]):
        growth *= 1.0 + published[day.isoformat()] * (next_day - day).days / 360.0
    return growth


# SOFR caplets struck at 4 % on the evaluation date, 2025-01-15, whose rate compounds the
# SOFR fixings of their period: (start, end, payment).
SEASONED_CAPLETS = {
    "accruing from the evaluation date": ("2025-01-15", "2025-04-15", "2025-04-15"),
    "accruing since 2 January": ("2025-01-02", "2025-04-02", "2025-04-02"),
    "accrued and paid on the evaluation date": ("2025-01-02", "2025-01-15", "2025-01-15"),
    "paid the day before": ("2025-01-02", "2025-01-14", "2025-01-14"),
}


@pytest.mark.parametrize("surface", ["black", "normal"])
@pytest.mark.parametrize("kind", ["Caplet", "Floorlet"])
@pytest.mark.parametrize("period", SEASONED_CAPLETS)
def test_a_caplet_whose_period_has_begun_pays_the_rate_it_compounds_and_one_paid_is_gone(markets, surface, kind,
                                                                                         period):
    # Its option is spent (its clock runs to the accrual start): it pays the excess of the
    # fixings compounded so far and the curve's forward over the rest, whatever the surface.
    start, end, paid = (datetime.date.fromisoformat(d) for d in SEASONED_CAPLETS[period])
    context = markets[surface]
    curve = context.curve("SOFR")
    accrual = (end - start).days / 360.0
    until = min(end, EVALUATION_DATE)
    projected = curve.discount_factor(EVALUATION_DATE) / curve.discount_factor(end) if end > EVALUATION_DATE else 1.0
    rate = (sofr_growth(start, until) * projected - 1.0) / accrual
    excess = max(rate - 0.04, 0.0) if kind == "Caplet" else max(0.04 - rate, 0.0)
    expected = 0.0 if paid < EVALUATION_DATE else NOTIONAL * accrual * curve.discount_factor(paid) * excess
    instrument = corvane.CapletFloorlet(f"SOFR-{kind}", start, start, end, paid, 0.04, "USD", "SOFR", kind)
    value = evaluate(context, instrument, trade_date="2024-07-15").price
    assert value == pytest.approx(expected, rel=1e-12, abs=1e-9)


@pytest.mark.parametrize("start, second", [("2025-01-15", "2025-04-15"), ("2025-01-02", "2025-04-02")],
                         ids=["first caplet fixing today", "seasoned"])
def test_a_cap_begun_by_today_is_its_first_caplets_excess_and_the_cap_after_it(markets, start, second):
    # The example caps.py leaves a caplet fixing today out; kept in, it is worth its excess at
    # the forward. One begun on 2 January has compounded the SOFR fixings since.
    context = markets["black"]
    curve = context.curve("SOFR")
    start, second = datetime.date.fromisoformat(start), datetime.date.fromisoformat(second)
    accrual = (second - start).days / 360.0
    rate = (sofr_growth(start, EVALUATION_DATE) * curve.discount_factor(EVALUATION_DATE) /
            curve.discount_factor(second) - 1.0) / accrual
    first = NOTIONAL * accrual * curve.discount_factor(second) * max(rate - 0.04, 0.0)
    maturity = second.replace(year=2028).isoformat()
    begun = evaluate(context, cap("Cap", 0.04, start.isoformat(), maturity), trade_date="2024-12-30").price
    assert rate > 0.04
    assert begun == pytest.approx(first + evaluate(context, cap("Cap", 0.04, second.isoformat(), maturity)).price,
                                  rel=1e-12)


# A period from Sunday 15 December 2024 earns Friday the 13th's fixing over the weekend, so its
# compounding reads the fixings from that Friday on. Whatever product compounds it (a cap's
# first caplet, a caplet, a swap's or a note's floating coupon), a store without them is told
# every fixing to add, Friday included; given them, each prices, and the caplet pays on
# Friday's rate for one day (from the Sunday) and each later day's to the next.
WEEKEND_START = {
    "cap": (corvane.CapFloor("SOFR-CAP", "2024-12-15", "2026-12-15", 0.04, NOTIONAL, "USD", "SOFR", "Cap", "Quarterly"),
            "The caplet of Cap SOFR-CAP from 2024-12-15 to 2025-03-15"),
    "caplet": (corvane.CapletFloorlet("CPL", "2024-12-15", "2024-12-15", "2025-03-15", "2025-03-17", 0.04, "USD", "SOFR",
                                      "Caplet"), "Caplet CPL from 2024-12-15 to 2025-03-15"),
    "swap": (corvane.Swap("SOFR-SW", "2024-12-15", "2026-12-15", NOTIONAL, 0.04, "USD", "SOFR"),
             "Floating coupon on SOFR from 2024-12-15 to 2025-06-15"),
    "note": (corvane.FloatingRateNote("FRN", "2024-12-15", "2026-12-15", NOTIONAL, 0.002, "USD", "SOFR"),
             "Floating coupon on SOFR from 2024-12-15 to 2025-03-15"),
}
# The SOFR business days the store lacks from that Friday to the day before the evaluation date
# (Christmas and New Year's Day publish none); the example store holds them from 2 January.
HOLIDAYS = {datetime.date(2024, 12, 25), datetime.date(2025, 1, 1)}
MISSING_DAYS = [datetime.date(2024, 12, 13) + datetime.timedelta(n) for n in range(20)]
MISSING_DAYS = [d for d in MISSING_DAYS if d.weekday() < 5 and d not in HOLIDAYS]


@pytest.mark.parametrize("name", WEEKEND_START)
def test_a_period_begun_on_a_weekend_names_every_fixing_it_reads_and_prices_once_they_are_given(name):
    instrument, subject = WEEKEND_START[name]
    position = corvane.Trade(instrument, "2024-12-10", notional=NOTIONAL,
                             **({"pricing_anchor": {"ZSpread": 0.0}} if name == "note" else {}))
    market = example_market()
    with corvane.PricingContext(**caplet_market(market["fixings"])) as context:
        with raises_exactly(f"Not found error: {subject} has accrued SOFR since 2024-12-15, and the fixing store holds "
                            "no SOFR fixing for 2024-12-13: add the SOFR fixing of each business day from 2024-12-13 "
                            "to 2025-01-14 to the fixing store (a period starting on 2024-12-15, a day without a "
                            "fixing, earns the one of 2024-12-13 before it)"):
            context.evaluate(position)
    fixings = {day: 0.09 if day == MISSING_DAYS[0] else 0.045 for day in MISSING_DAYS}
    for day, rate in fixings.items():
        market["fixings"].add("SOFR", day.isoformat(), rate)
    with corvane.PricingContext(**caplet_market(market["fixings"])) as context:
        value = context.evaluate(position).price
        if name == "caplet":
            curve = context.curve("SOFR")
            start, end = datetime.date(2024, 12, 15), datetime.date(2025, 3, 15)
            # Friday's rate from the Sunday to Monday, then each day's to the next business day.
            growth = (1.0 + 0.09 / 360.0) * sofr_growth(datetime.date(2025, 1, 2), EVALUATION_DATE)
            days = MISSING_DAYS[1:] + [datetime.date(2025, 1, 2)]
            for day, next_day in zip(days, days[1:]):
                growth *= 1.0 + 0.045 * (next_day - day).days / 360.0
            accrual = (end - start).days / 360.0
            rate = (growth * curve.discount_factor(EVALUATION_DATE) / curve.discount_factor(end) - 1.0) / accrual
            expected = NOTIONAL * accrual * curve.discount_factor("2025-03-17") * max(rate - 0.04, 0.0)
            assert rate > 0.04
            assert value == pytest.approx(expected, rel=1e-12)
    assert math.isfinite(value)


def test_a_term_caplet_fixed_before_today_asks_for_its_fixing_and_is_that_fixings_amount_once_given():
    # TermSOFR3m fixes once per period: a caplet fixed on 2024-12-16 pays on that fixing.
    floorlet = corvane.CapletFloorlet("T3M-FLT", "2024-12-16", "2024-12-16", "2025-03-17", "2025-03-17", 0.045, "USD",
                                      "TermSOFR3m", "Floorlet")
    position = corvane.Trade(floorlet, "2024-12-10", notional=NOTIONAL)
    with corvane.PricingContext(**example_volatility_market()) as context:
        with raises_exactly("Not found error: Floorlet T3M-FLT from 2024-12-16 to 2025-03-17 fixed on 2024-12-16, "
                            "before the evaluation date 2025-01-15, and the fixing store holds no TermSOFR3m fixing "
                            "for that date: add it to the fixing store"):
            context.evaluate(position)
    market = example_volatility_market()
    market["fixings"].add("TermSOFR3m", "2024-12-16", 0.0431)
    with corvane.PricingContext(**market) as context:
        value = context.evaluate(position).price
        discount = context.curve("SOFR").discount_factor("2025-03-17")
    assert value == pytest.approx(NOTIONAL * 91 / 360.0 * discount * (0.045 - 0.0431), rel=1e-12)


def test_a_caplet_on_sofr_begun_before_the_fixings_names_the_first_one_missing(markets):
    with raises_exactly("Not found error: Caplet SOFR-Caplet from 2024-12-16 to 2025-03-17 has accrued SOFR since "
                        "2024-12-16, and the fixing store holds no SOFR fixing for 2024-12-16: add the SOFR fixing "
                        "of each business day from 2024-12-16 to 2025-01-14 to the fixing store"):
        evaluate(markets["black"], caplet("Caplet", 0.04, "2024-12-16", "2025-03-17"), trade_date="2024-07-15")


# A EUR market under the context's USD collateral: the example SOFR, ESTR and EUR/USD collateral
# curves, and an ESTR caplet surface in Black volatilities struck around the ESTR forwards.
ESTR_NODES = {
    f"CapletFloorlet_EUR_ESTR_3M_{expiry}_Absolute_{strike}_Straddle_Black": level + skew
    for expiry, level in [("1Y", 0.40), ("2Y", 0.36), ("5Y", 0.31)]
    for strike, skew in [("0.02", 0.03), ("0.025", 0.0), ("0.03", 0.02)]
}
EUR_COLLATERAL = {"Collateral": ["EUR", "USD"]}


def eur_market(with_surface=True):
    """The arguments of a context on the example EUR market, with the ESTR caplet surface or without."""
    records = json.loads((EXAMPLES / "market" / "quotes_eur.json").read_text())
    records["quotes"] += [dict(identifier=label, mid=vol) for label, vol in ESTR_NODES.items()]
    surface = corvane.VolatilitySurfaceConfiguration.from_dict(dict(
        market_index="ESTR", volatility_type="Black", smile_type="Strike", quotes=list(ESTR_NODES),
        extrapolation_policy="Flat"))
    return example_market(volatility_surfaces=[surface] if with_surface else None) | {
        "quotes": corvane.QuoteStore.from_dict(records),
        "curves": corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves_eur.json"))}


def test_a_eur_cap_under_usd_collateral_is_blacks_formula_discounted_on_the_eur_usd_collateral_curve():
    # The context's USD collateral discounts EUR flows on the EUR/USD collateral curve; the cap
    # pricer once asked only for the SOFR curve, so the cap failed with "Curve for index
    # COLL:EUR/USD" though the context builds that curve.
    starts = [datetime.date(2025 + m // 12, m % 12 + 1, 15) for m in range(3, 28, 3)]
    strike = 0.025
    with corvane.PricingContext(**eur_market()) as context:
        estr, collateral = context.curve("ESTR"), context.curve(EUR_COLLATERAL)
        surface = context.volatility_surface("ESTR")
        values = {kind: context.evaluate(corvane.Trade(corvane.CapFloor(
            f"ESTR-{kind}", "2025-04-15", "2027-04-15", strike, NOTIONAL, "EUR", "ESTR", kind, "Quarterly"),
            EVALUATION_DATE.isoformat())).price for kind in ("Cap", "Floor")}
        caplet_value = evaluate(context, corvane.CapletFloorlet("ESTR-CPL", "2026-04-15", "2026-04-15", "2026-07-15",
                                                                "2026-07-15", strike, "EUR", "ESTR", "Caplet")).price
    expected = {"Cap": 0.0, "Floor": 0.0}
    swap = 0.0
    caplets = {}
    for start, end in zip(starts, starts[1:]):
        accrual = (end - start).days / 360.0  # ESTR accrues Actual/360
        forward = (estr.discount_factor(start) / estr.discount_factor(end) - 1.0) / accrual
        volatility = surface.volatility(start, strike)
        time = (start - EVALUATION_DATE).days / 360.0
        discount = collateral.discount_factor(end)
        for kind in expected:
            term = NOTIONAL * accrual * discount * black(forward, strike, volatility, time, kind == "Cap")
            expected[kind] += term
            caplets[(start, kind)] = term
        swap += NOTIONAL * accrual * discount * (forward - strike)
    assert values["Cap"] == pytest.approx(expected["Cap"], rel=1e-10)
    assert values["Floor"] == pytest.approx(expected["Floor"], rel=1e-10)
    assert caplet_value == pytest.approx(caplets[(datetime.date(2026, 4, 15), "Cap")], rel=1e-10)
    # Cap less floor is the swap at the strike, whatever the volatility.
    assert values["Cap"] - values["Floor"] == pytest.approx(swap, rel=1e-9, abs=1e-6)
    # Discounted on ESTR instead, the cap would be worth visibly more or less.
    assert collateral.discount_factor("2027-04-15") != pytest.approx(estr.discount_factor("2027-04-15"), rel=1e-4)


def test_a_eur_cap_without_a_eur_caplet_surface_names_the_surface_it_lacks():
    cap_on_estr = corvane.CapFloor("ESTR-Cap", "2025-04-15", "2027-04-15", 0.025, NOTIONAL, "EUR", "ESTR", "Cap")
    with corvane.PricingContext(**eur_market(with_surface=False)) as context:
        with raises_exactly("Not found error: Volatility surface not found for index ESTR"):
            context.evaluate(corvane.Trade(cap_on_estr, EVALUATION_DATE.isoformat()))


# Dates the wrong way round once priced: a caplet fixed after it pays at 9,939.97, one paid
# before its accrual ends at 10,284.09. Each is refused naming the caplet and both dates, as is
# an accrual ending before it starts; the dates put in the order the message asks for price.
DATES_OUT_OF_ORDER = {
    "fixed after it pays": (("2026-06-15", "2026-01-15", "2026-04-15", "2026-04-15"),
                            "payment date 2026-04-15 must be on or after its fixing date 2026-06-15",
                            ("2026-01-15", "2026-01-15", "2026-04-15", "2026-04-15")),
    "paid before its accrual ends": (("2026-01-15", "2026-01-15", "2026-04-15", "2026-02-15"),
                                     "payment date 2026-02-15 must be on or after its end accrual date 2026-04-15",
                                     ("2026-01-15", "2026-01-15", "2026-04-15", "2026-04-15")),
    "accruing backwards": (("2026-04-15", "2026-04-15", "2026-01-15", "2026-04-15"),
                           "end accrual date 2026-01-15 must be after its start accrual date 2026-04-15",
                           ("2026-01-15", "2026-01-15", "2026-04-15", "2026-04-15")),
}


@pytest.mark.parametrize("case", DATES_OUT_OF_ORDER)
def test_a_caplet_whose_dates_run_the_wrong_way_is_refused_naming_them(markets, case):
    dates, text, in_order = DATES_OUT_OF_ORDER[case]
    with raises_exactly("Invalid value error: CapletFloorlet 'CL': " + text):
        evaluate(markets["black"], corvane.CapletFloorlet("CL", *dates, 0.04, "USD", "SOFR", "Caplet"))
    mended = evaluate(markets["black"], corvane.CapletFloorlet("CL", *in_order, 0.04, "USD", "SOFR", "Caplet")).price
    assert mended == evaluate(markets["black"], caplet(start="2026-01-15", end="2026-04-15")).price > 0.0
