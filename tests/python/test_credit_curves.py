"""Credit curves built by the pricing context from CDS quotes: the credit stage of initialize()."""
import datetime
import json
import math
import re

import pytest

import corvane
from conftest import EXAMPLES, example_curves, raises_exactly
from test_trade_currency import ACME_EUR, ACME_EUR_QUOTES, eur_credit_market


@pytest.fixture(scope="module")
def market():
    """The example USD quotes with the example CDS quotes added, and the example configurations."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += json.loads((EXAMPLES / "market" / "quotes_cds.json").read_text())["quotes"]
    return {
        "quotes": corvane.QuoteStore.from_dict(records),
        "curves": example_curves(),
        "fx": corvane.FxStore.from_json(str(EXAMPLES / "market" / "fx_rates.json")),
        "credit": corvane.CreditCurveConfiguration.from_json(str(EXAMPLES / "config" / "credit_curves.json")),
    }


def context(market, credit, curves=None):
    return corvane.PricingContext(market["quotes"], market["curves"] if curves is None else curves, fx=market["fx"],
                                  credit_curves=credit)


def test_the_example_credit_curves_strip_on_the_bootstrapped_sofr_curve(market):
    ctx = context(market, market["credit"])
    ctx.initialize()
    assert [c.to_dict()["market_index"] for c in ctx.credit_curve_configurations] == [
        {"Credit": "ACME"}, {"Credit": "NORTHWIND"}]


def with_changes(configuration, **changes):
    return corvane.CreditCurveConfiguration.from_dict(dict(configuration.to_dict(), **changes))


@pytest.mark.parametrize("build, message", [
    (lambda m: context(m, m["credit"], curves=[]),
     "Not found error: Discount curve SOFR required by credit curve CREDIT:ACME"),
    (lambda m: context(m, [with_changes(m["credit"][0], premium_frequency="Once")]),
     "Invalid value error: Credit curve CREDIT:ACME needs a periodic premium frequency, got Once"),
    (lambda m: context(m, [with_changes(m["credit"][0], quotes=["Cds_ACME_USD_5Y", "Cds_ACME_USD_60M"])]),
     "Not found error: CDS quote Cds_ACME_USD_60M"),
], ids=["no-discount-curve", "premium-once", "missing-quote"])
def test_a_failing_credit_curve_is_reported_under_the_credit_stage(market, build, message):
    ctx = build(market)
    with pytest.raises(corvane.CorvaneError, match=re.escape("bootstrapping credit curves: " + message) + "$"):
        ctx.initialize()


def quotes_with(moved, mid):
    """The example USD and CDS quotes with the mid of `moved` replaced (and its bid and ask)."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    for quote in json.loads((EXAMPLES / "market" / "quotes_cds.json").read_text())["quotes"]:
        records["quotes"].append(dict(quote, mid=mid, bid=mid, ask=mid) if quote["identifier"] == moved else quote)
    return corvane.QuoteStore.from_dict(records)


# A CDS quote of 90 meant as basis points cannot be stripped: no default rate prices it. The
# failure names the curve, the quote, its value and the units the library reads, and the quote
# written as it says strips.
def test_a_spread_written_in_basis_points_is_named_with_the_decimal_it_stands_for(market):
    moved = dict(market, quotes=quotes_with("Cds_ACME_USD_5Y", 90.0))
    with raises_exactly("bootstrapping credit curves: stripping credit curve CREDIT:ACME: Solver error: Credit strip "
                        "failed at pillar 3 (2030-01-15): no hazard rate up to 20 a year prices Cds_ACME_USD_5Y at its "
                        "quote of 90, beyond any plausible spread: spreads are decimals, so 90 bp is 0.009"):
        context(moved, market["credit"]).initialize()
    context(dict(market, quotes=quotes_with("Cds_ACME_USD_5Y", 0.009)), market["credit"]).initialize()


# A recovery is a fraction of the notional in [0, 1): one outside is refused when the record is
# read, a percentage named with the fraction it stands for; that fraction strips.
@pytest.mark.parametrize("recovery, message", [
    (40, "recovery must be in [0, 1), got 40: a recovery is a fraction of the notional, so 40 % is 0.4"),
    (1.0, "recovery must be in [0, 1), got 1"),
    (-0.1, "recovery must be in [0, 1), got -0.1"),
], ids=["in percent", "full recovery", "negative"])
def test_a_recovery_outside_the_unit_interval_is_refused_when_read(market, recovery, message):
    record = market["credit"][0].to_dict() | {"recovery": recovery}
    with raises_exactly("invalid credit curve configuration: Invalid value error: CreditCurveConfiguration "
                        "CREDIT:ACME " + message):
        corvane.CreditCurveConfiguration.from_dict(record)
    context(market, [corvane.CreditCurveConfiguration.from_dict(record | {"recovery": 0.4})]).initialize()


# ACME's curve and its CDS, independently: a hazard rate per Actual/360 year, flat between the
# quotes' maturities and beyond the last, each solved so that its quote's CDS (quarterly from
# today, premium on the mid-point survival, protection paid at each period's end) is at par on
# the discount curve the curve is stripped on.
TODAY = datetime.date(2025, 1, 15)


def quarterly(years):
    return [datetime.date(2025 + months // 12, 1 + months % 12, 15) for months in range(0, 12 * years + 1, 3)]


def strip_survival(discount, quotes, recovery):
    """The survival function stripped from {years: spread} on `discount` (a date's factor)."""
    times, hazards = [], []

    def survival(date):
        t = (date - TODAY).days / 360.0
        cumulative, before = 0.0, 0.0
        for end, h in zip(times, hazards):
            cumulative += h * min(max(t - before, 0.0), end - before)
            before = end
        return math.exp(-cumulative - (hazards[-1] * max(t - before, 0.0) if hazards else 0.0))

    for years, spread in sorted(quotes.items()):
        times.append((quarterly(years)[-1] - TODAY).days / 360.0)
        hazards.append(0.0)
        low, high = 0.0, 1.0
        for _ in range(100):
            hazards[-1] = (low + high) / 2
            annuity, protection = legs(discount, survival, years, recovery)
            low, high = (hazards[-1], high) if protection < spread * annuity else (low, hazards[-1])
    return survival


def legs(discount, survival, years, recovery):
    """The risky annuity and the protection of a CDS from today over `years`, per unit."""
    annuity = protection = 0.0
    dates = quarterly(years)
    for start, end in zip(dates, dates[1:]):
        annuity += discount(end) * (survival(start) + survival(end)) / 2 * (end - start).days / 360
        protection += (1 - recovery) * discount(end) * (survival(start) - survival(end))
    return annuity, protection


def factors(context, index):
    curve = context.curve(index)
    return lambda date: curve.discount_factor(date)


# A CDS is discounted on its own discount_index: SOFR, TermSOFR3m and TermSOFR6m once gave
# -44,403.975 and 90.000 bp to the bit, whatever the curve named. Each is now its legs on its
# own curve, over the one survival curve stripped on SOFR; on SOFR, its quote's fair spread.
def test_a_cds_is_discounted_on_the_curve_its_discount_index_names(market):
    acme = market["credit"][0].to_dict()
    spreads = {int(q.split("_")[-1][:-1]): market["quotes"].value(q) for q in acme["quotes"]}
    with corvane.PricingContext(market["quotes"], market["curves"], fx=market["fx"],
                                credit_curves=market["credit"]) as ctx:
        survival = strip_survival(factors(ctx, "SOFR"), spreads, 0.4)
        values = {}
        for index in ("SOFR", "TermSOFR3m", "TermSOFR6m"):
            cds = corvane.CreditDefaultSwap("CDS", "2025-01-15", "2030-01-15", 0.01, "USD", {"Credit": "ACME"}, index)
            priced = ctx.evaluate(corvane.Trade(cds, "2025-01-15", notional=1e7), ["Value", "FairRate"])
            annuity, protection = legs(factors(ctx, index), survival, 5, 0.4)
            assert priced.price == pytest.approx(1e7 * (protection - 0.01 * annuity), abs=1e-4)
            assert priced.fair_rate == pytest.approx(protection / annuity, abs=1e-13)
            values[index] = priced.price
    assert values["SOFR"] == pytest.approx(-44403.975, abs=1e-3)
    assert abs(values["TermSOFR3m"] - values["SOFR"]) > 1.0 and abs(values["TermSOFR6m"] - values["TermSOFR3m"]) > 1.0


# Under the USD CSA EUR flows are discounted on COLL:EUR/USD. A EUR CDS names the curve it is
# discounted on, and its credit curve names the one it was stripped on: where they are the same,
# the CDS at the curve's 80 bp quote is at par; where they differ, the hazard rates solved on one
# meet the other's discount factors, and the CDS is worth what they make of its legs.
@pytest.mark.parametrize("stripped_on", ["ESTR", {"Collateral": ["EUR", "USD"]}], ids=["on ESTR", "on COLL:EUR/USD"])
def test_a_cds_at_its_curves_quote_is_at_par_on_the_curve_the_curve_was_stripped_on(stripped_on):
    configuration = ACME_EUR | {"discount_index": stripped_on}
    spreads = {int(q.split("_")[-1][:-1]): mid for q, mid in ACME_EUR_QUOTES.items()}
    with corvane.PricingContext(**eur_credit_market(configuration)) as ctx:
        survival = strip_survival(factors(ctx, stripped_on), spreads, 0.4)
        for discounting in ("ESTR", {"Collateral": ["EUR", "USD"]}):
            cds = corvane.CreditDefaultSwap("CDS", "2025-01-15", "2030-01-15", 0.008, "EUR", {"Credit": "ACME-EUR"},
                                            discounting)
            fair = ctx.evaluate(corvane.Trade(cds, "2025-01-15"), ["FairRate"]).fair_rate
            annuity, protection = legs(factors(ctx, discounting), survival, 5, 0.4)
            assert fair == pytest.approx(protection / annuity, abs=1e-13)
            if discounting == stripped_on:
                assert fair == pytest.approx(0.008, abs=1e-12)
            else:
                # docs/results.md: 80.0085 bp on COLL:EUR/USD for the curve stripped on ESTR,
                # 79.9915 bp on ESTR for the one stripped on COLL:EUR/USD.
                assert fair * 1e4 == pytest.approx(80.0085 if discounting != "ESTR" else 79.9915, abs=1e-4)


def acme_cds_value(market, credit):
    with context(market, credit) as ctx:
        cds = corvane.CreditDefaultSwap("CDS", "2025-01-15", "2030-01-15", 0.01, "USD", {"Credit": "ACME"}, "SOFR")
        return ctx.evaluate(corvane.Trade(cds, "2025-01-15", notional=1e7)).price


def acme_cds_stripped_here(market, recovery):
    """The same CDS, of its own recovery of 0.4, on a strip of ACME's quotes at the curve's
    `recovery` written in this file."""
    spreads = {int(q.split("_")[-1][:-1]): market["quotes"].value(q) for q in market["credit"][0].to_dict()["quotes"]}
    with context(market, []) as ctx:
        survival = strip_survival(factors(ctx, "SOFR"), spreads, recovery)
        annuity, protection = legs(factors(ctx, "SOFR"), survival, 5, 0.4)
    return 1e7 * (protection - 0.01 * annuity)


# Listed twice, the later configuration of ACME was stripped without a word: the 5-year CDS was
# worth -125,070.14 or -44,403.97 by the order of the list. Two configurations of one credit curve
# are refused, naming the curve and what differs, whichever comes first.
@pytest.mark.parametrize("order", ["shipped first", "lower recovery first"])
def test_two_configurations_of_one_credit_curve_are_refused_naming_it_and_what_differs(market, order):
    acme, northwind = market["credit"]
    low_recovery = with_changes(acme, recovery=0.25)
    pair = [acme, low_recovery] if order == "shipped first" else [low_recovery, acme]
    with raises_exactly("bootstrapping credit curves: Invalid value error: duplicate CreditCurveConfiguration for "
                        "'CREDIT:ACME', differing in `recovery`; give each curve one configuration"):
        acme_cds_value(market, pair + [northwind])
    # Each one alone, as the message asks, strips its own curve: -44,403.975 and -125,070.141.
    assert acme_cds_value(market, [acme, northwind]) == pytest.approx(acme_cds_stripped_here(market, 0.4), abs=1e-4)
    assert acme_cds_value(market, [low_recovery, northwind]) == pytest.approx(
        acme_cds_stripped_here(market, 0.25), abs=1e-4)


def test_a_credit_curve_configuration_listed_again_unchanged_is_taken_once(market):
    acme, northwind = market["credit"]
    once = acme_cds_value(market, [acme, northwind])
    copy = corvane.CreditCurveConfiguration.from_dict(acme.to_dict())
    assert acme_cds_value(market, [acme, northwind, copy, acme]) == once
    assert acme_cds_value(market, market["credit"] + market["credit"]) == once
