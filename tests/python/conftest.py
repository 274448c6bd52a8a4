"""What the Python tests share: exact error matching and the example market under examples/.

The plain functions are imported (`from conftest import raises_exactly`) where a module needs
them at import time or in a helper; the fixtures serve the tests that take them as arguments.
"""
import pathlib
import re

import pytest

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def raises_exactly(text, kind=corvane.CorvaneError):
    """pytest.raises for an error of `kind` whose message is `text` and nothing more."""
    return pytest.raises(kind, match="^" + re.escape(text) + "$")


def example_quotes():
    return corvane.QuoteStore.from_json(str(EXAMPLES / "market" / "quotes_usd.json"))


def example_curves():
    return corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json"))


def example_market(**extra):
    """The PricingContext arguments of the example market: quotes, curves, fixings and FX rates,
    new objects on each call, with `extra` keyword arguments added."""
    market = EXAMPLES / "market"
    return dict(quotes=example_quotes(), curves=example_curves(),
                fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                fx=corvane.FxStore.from_json(str(market / "fx_rates.json")), **extra)


@pytest.fixture
def quotes():
    """A new store of the example USD quotes."""
    return example_quotes()


@pytest.fixture(scope="module")
def example_context():
    """The example market bootstrapped once per test module, open for the whole module."""
    with corvane.PricingContext(**example_market()) as ctx:
        yield ctx
