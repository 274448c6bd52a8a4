"""A callable SteppedCouponBond valued natively on the backward Fourier evolution engine."""
import pytest

import corvane
from conftest import EXAMPLES, example_market

HULL_WHITE = {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}


def configuration(pricer):
    return corvane.PricerConfiguration.from_dict({
        "instrument_type": "SteppedCouponBond", "pricer": pricer,
        "models": [{"market_index": "SOFR", "model": HULL_WHITE}]})


@pytest.fixture(scope="module")
def contexts():
    example = corvane.PricerConfiguration.from_json(str(EXAMPLES / "config" / "pricer_configurations_fourier.json"))
    with corvane.PricingContext(**example_market(pricer_configurations=example)) as fourier, \
            corvane.PricingContext(**example_market(pricer_configurations=[configuration({"TreeBased": {}})])) as tree:
        yield fourier, tree


def example_bond():
    return corvane.SteppedCouponBond.from_json(str(EXAMPLES / "trades" / "callable_bond.json"))


def trade_of(anchor, side="LongReceive"):
    return corvane.Trade(example_bond(), "2025-01-15", pricing_anchor=anchor, side=side)


def test_the_fourier_engine_agrees_with_the_tree(contexts):
    fourier, tree = contexts
    anchor = corvane.BondPricingAnchor.OAS(0.002)
    on_fourier = fourier.evaluate(trade_of(anchor), ["Value"]).price
    assert on_fourier == pytest.approx(tree.evaluate(trade_of(anchor), ["Value"]).price, rel=1e-4)


def test_a_solved_oas_gives_back_the_quoted_price_and_short_negates_the_sensitivities(contexts):
    fourier, _ = contexts
    from_price = fourier.evaluate(trade_of(corvane.BondPricingAnchor.clean_price(97.5)),
                                  ["Value", "OAS", "Sensitivities"])
    assert from_price.price == pytest.approx(975_000.0, rel=1e-9)
    anchor = corvane.BondPricingAnchor.OAS(from_price.oas)
    long = fourier.evaluate(trade_of(anchor), ["Value", "Sensitivities"])
    short = fourier.evaluate(trade_of(anchor, "PayShort"), ["Value", "Sensitivities"])
    assert long.price == pytest.approx(from_price.price, rel=1e-9)
    assert short.price == -long.price
    assert [(label, -value) for label, value in long.raw_sensitivities] == short.raw_sensitivities
    assert "CALL-2035.OAS" in dict(long.raw_sensitivities)
