"""Instrument, Pricer and MarketDataProvider: subclassable bases that only store, return or refuse."""
import re
import weakref

import pytest

import corvane
from thread_probe import assert_refused_on_another_thread


class Bespoke(corvane.Instrument):
    def __init__(self, identifier, notional, *, tag=None):
        super().__init__(identifier)
        self.notional = notional
        self.tag = tag


class SpreadPricer(corvane.Pricer):
    def __new__(cls, spread):
        return super().__new__(cls)

    def __init__(self, spread):
        self.spread = spread


def test_instrument_subclass_keeps_identifier_and_its_own_attributes():
    product = Bespoke("BESPOKE-1", 5e6, tag="desk")
    assert product.identifier == "BESPOKE-1"
    assert (product.notional, product.tag) == (5e6, "desk")
    assert repr(product) == "Instrument(identifier='BESPOKE-1')"
    assert isinstance(product, corvane.Instrument)


def test_instrument_subclass_that_skips_the_base_initialiser_keeps_the_allocated_identifier():
    class Lazy(corvane.Instrument):
        def __init__(self, identifier, extra):
            self.extra = extra

    product = Lazy("LAZY", extra=3)
    assert (product.identifier, product.extra) == ("LAZY", 3)


def test_instrument_identifier_must_be_a_string():
    with pytest.raises(TypeError, match="identifier"):
        Bespoke(42, 1.0)
    with pytest.raises(TypeError, match="identifier"):
        corvane.Instrument(None)


# Python hands a constructor's arguments to __new__ too: a subclass whose __init__ takes some,
# without a __new__ of its own, is told what to add rather than shown a binding signature.
@pytest.mark.parametrize("base", [corvane.Pricer, corvane.MarketDataProvider], ids=["pricer", "provider"])
def test_a_subclass_with_parameters_is_told_to_add_its_own_new(base):
    class Plain(base):
        def __init__(self, spread, *, desk=None):
            self.spread = spread

    name = base.__name__
    needs_new = (f"Plain(...) passes its arguments to corvane.{name}.__new__, which takes none: give Plain a "
                 "__new__ that leaves them out, def __new__(cls, *args, **kwargs): return super().__new__(cls)")
    for call in (lambda: Plain(0.01), lambda: Plain(spread=0.01), lambda: Plain(0.01, desk="rates")):
        with pytest.raises(TypeError, match="^" + re.escape(needs_new) + "$"):
            call()
    with pytest.raises(TypeError, match="^" + re.escape(f"{name}() takes no arguments") + "$"):
        base(1)

    class WithNew(Plain):
        def __new__(cls, *args, **kwargs):
            return super().__new__(cls)

    assert WithNew(0.01, desk="rates").spread == 0.01


def test_pricer_subclass_with_its_own_new_takes_parameters():
    pricer = SpreadPricer(0.01)
    assert pricer.spread == 0.01 and pricer.discount_policy is None


def test_base_hooks_refuse_until_overridden():
    with pytest.raises(NotImplementedError, match=re.escape("Pricer.evaluate(trade, requests, context) must be implemented")):
        corvane.Pricer().evaluate(None, [], None)
    with pytest.raises(NotImplementedError, match=re.escape("MarketDataProvider.evaluation_date must be implemented")):
        corvane.MarketDataProvider().evaluation_date

    class Fixed(corvane.MarketDataProvider):
        evaluation_date = "2025-01-02"

    assert Fixed().evaluation_date == "2025-01-02"


def test_pricer_keeps_the_identical_discount_policy_object():
    pricer = corvane.Pricer()
    policy = object()
    pricer.set_discount_policy(policy)
    assert pricer.discount_policy is policy
    pricer.set_discount_policy(None)
    assert pricer.discount_policy is None
    assert pricer.market_data_request(object()) is None


@pytest.mark.parametrize(
    "make, use, class_name",
    [
        (lambda: Bespoke("X", 1.0), lambda made: made.identifier, "Instrument"),
        (corvane.Pricer, lambda made: made.market_data_request(None), "Pricer"),
        (corvane.MarketDataProvider, lambda made: made.evaluation_date, "MarketDataProvider"),
    ],
    ids=["instrument", "pricer", "provider"],
)
def test_extension_objects_refuse_use_from_another_thread(make, use, class_name):
    made = make()
    assert_refused_on_another_thread(lambda: use(made), class_name)


@pytest.mark.parametrize(
    "make",
    [lambda: corvane.Instrument("X"), corvane.Pricer, corvane.MarketDataProvider, corvane.Evaluator,
     lambda: corvane.EvaluationResults("2025-01-02", "X")],
    ids=["instrument", "pricer", "provider", "evaluator", "results"],
)
def test_library_objects_take_no_weak_references(make):
    with pytest.raises(TypeError):
        weakref.ref(make())
