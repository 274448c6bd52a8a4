"""Credit curves built by the pricing context from CDS quotes: the credit stage of initialize()."""
import json
import re

import pytest

import corvane
from conftest import EXAMPLES, example_curves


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
    (lambda m: context(m, [with_changes(m["credit"][0], recovery=1.0)]),
     "Solver error: Credit strip failed at pillar 0 (2026-01-15): "
     "Solver error: Bisection requires a sign change over the bracket."),
], ids=["no-discount-curve", "premium-once", "missing-quote", "full-recovery"])
def test_a_failing_credit_curve_is_reported_under_the_credit_stage(market, build, message):
    ctx = build(market)
    with pytest.raises(corvane.CorvaneError, match=re.escape("bootstrapping credit curves: " + message) + "$"):
        ctx.initialize()
