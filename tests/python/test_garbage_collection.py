"""Objects of the module's subclassable classes, and of Python subclasses of them, that refer
to themselves through their attributes are freed by the collector."""
import gc
import weakref

import pytest

import corvane
from conftest import example_quotes

MAKERS = {
    "Instrument": lambda cls: cls("X"),
    "Pricer": lambda cls: cls(),
    "MarketDataProvider": lambda cls: cls(),
    "EvaluationResults": lambda cls: cls("2025-01-15", "X"),
    "PricingContext": lambda cls: cls(example_quotes(), []),
    "Trade": lambda cls: cls(object(), "2025-01-15"),
    "Swap": lambda cls: cls("S1", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR"),
    "FixedRateDeposit": lambda cls: cls("D1", "2025-01-15", "2025-07-15", 1e6, 0.05, "USD"),
}


class Marker:
    pass


@pytest.mark.parametrize("subclass", [False, True], ids=["native", "subclass"])
@pytest.mark.parametrize("name", MAKERS)
def test_an_object_that_refers_to_itself_is_collected(name, subclass):
    cls = getattr(corvane, name)
    if subclass:
        cls = type("Derived" + name, (cls,), {})
    obj = MAKERS[name](cls)
    obj.me = obj
    obj.marker = Marker()
    alive = weakref.ref(obj.marker)
    del obj
    gc.collect()
    assert alive() is None
