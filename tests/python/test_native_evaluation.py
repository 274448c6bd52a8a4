"""PricingContext.evaluate on its native road: Trade positions of the built-in classes, how
Python registrations take precedence, and the swap priced against the example market."""
import pathlib
import re

import pytest

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
SWAP_FIELDS = dict(identifier="S1", start_date="2025-01-15", maturity_date="2030-01-15", notional=1e6,
                   fixed_rate=0.03, currency="USD", market_index="SOFR")


@pytest.fixture
def bare_context():
    """A context over the example quotes with no curves: the native road reaches the core pricer,
    which then misses its curve."""
    quotes = corvane.QuoteStore.from_json(str(EXAMPLES / "market" / "quotes_usd.json"))
    with corvane.PricingContext(quotes, []) as ctx:
        yield ctx


class Echo:
    def evaluate(self, trade, requests, context):
        return corvane.EvaluationResults(context.evaluation_date, "echo")


def test_a_swap_subclass_inside_a_trade_takes_the_native_swap_road(bare_context):
    class DeskSwap(corvane.Swap):
        pass

    for swap in [corvane.Swap(**SWAP_FIELDS), DeskSwap(**SWAP_FIELDS)]:
        with pytest.raises(corvane.CorvaneError, match=re.escape("Discount curve not found for index SOFR")):
            bare_context.evaluate(corvane.Trade(swap, "2025-01-15"))


def test_an_instrument_of_no_built_in_class_names_its_class(bare_context):
    class Exotic(corvane.Instrument):
        pass

    with pytest.raises(corvane.CorvaneError, match=re.escape(
            "no native pricer for instrument type 'Exotic'; call context.register_pricer(TradeType, pricer)")):
        bare_context.evaluate(corvane.Trade(Exotic("X"), "2025-01-15"))


def test_registrations_are_looked_up_with_the_class_of_the_object_passed(bare_context):
    swap = corvane.Swap(**SWAP_FIELDS)
    bare_context.register_pricer(corvane.Swap, Echo())
    assert bare_context.evaluate(swap).identifier == "echo"  # a bare swap reaches the Python pricer
    with pytest.raises(corvane.CorvaneError, match="Discount curve not found"):
        bare_context.evaluate(corvane.Trade(swap, "2025-01-15"))  # a Trade is looked up as Trade
    bare_context.register_pricer(corvane.Trade, Echo())
    assert bare_context.evaluate(corvane.Trade(swap, "2025-01-15")).identifier == "echo"


def test_unregistering_is_by_exact_class(bare_context):
    class DeskSwap(corvane.Swap):
        pass

    assert bare_context.unregister_pricer(corvane.Swap) is False
    bare_context.register_pricer(DeskSwap, Echo())
    bare_context.register_pricer(corvane.Swap, Echo())
    assert bare_context.unregister_pricer(corvane.Swap) is True
    assert bare_context.unregister_pricer(corvane.Swap) is False
    assert bare_context.pricer_for(DeskSwap(**SWAP_FIELDS)) is not None


def test_a_bare_instrument_without_a_registration_is_a_type_error(bare_context):
    with pytest.raises(TypeError, match=re.escape(
            "native pricing requires Trade(instrument, trade_date, side), not a bare instrument")):
        bare_context.evaluate(corvane.Swap(**SWAP_FIELDS))


def test_a_bad_request_name_fails_before_any_pricer_is_asked(bare_context):
    bare_context.register_pricer(corvane.Swap, Echo())
    with pytest.raises(corvane.CorvaneError, match="Request"):
        bare_context.evaluate(corvane.Swap(**SWAP_FIELDS), ["Value", "Nonsense"])
