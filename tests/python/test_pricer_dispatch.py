"""Python pricers: registration and selection, the call protocol, the Evaluator, and user
products and pricers round-tripping through PricingContext.evaluate."""
import abc
import re
import pytest

import corvane
from thread_probe import assert_refused_on_another_thread


@pytest.fixture
def context(quotes):
    ctx = corvane.PricingContext(quotes, [])
    ctx.initialize()
    return ctx


class Bespoke(corvane.Instrument):
    def __init__(self, identifier, notional):
        super().__init__(identifier)
        self.notional = notional


class RecordingPricer(corvane.Pricer):
    """Keeps what it was called with and prices at notional times its spread."""

    def __new__(cls, spread):
        return super().__new__(cls)

    def __init__(self, spread):
        self.spread = spread
        self.calls = []

    def evaluate(self, trade, requests, context):
        self.calls.append((trade, requests, context))
        return corvane.EvaluationResults(context.evaluation_date, trade.identifier, price=trade.notional * self.spread)


class Named:
    def __init__(self, name):
        self.name = name

    def evaluate(self, trade, requests, context):
        return corvane.EvaluationResults("2025-01-02", self.name)


def test_user_product_and_pricer_round_trip_through_evaluate(context):
    product = Bespoke("BESPOKE-1", 2e6)
    product.desk = "exotics"
    pricer = RecordingPricer(0.01)
    context.register_pricer(Bespoke, pricer)

    results = context.evaluate(product, ["Value", corvane.Request.Sensitivities])

    assert (results.identifier, results.price) == ("BESPOKE-1", 20000.0)
    [(trade, requests, ctx)] = pricer.calls
    assert trade is product and trade.desk == "exotics"
    assert ctx is context
    assert requests == [corvane.Request.Value, corvane.Request.Sensitivities]
    assert requests[0] is corvane.Request.Value  # the shared member, not a copy
    assert context.pricer_for(product) is pricer


def test_evaluate_defaults_to_a_value_request_and_keeps_an_empty_list(context):
    pricer = RecordingPricer(1.0)
    context.register_pricer(Bespoke, pricer)
    context.evaluate(Bespoke("A", 1.0))
    context.evaluate(Bespoke("A", 1.0), [])
    assert [call[1] for call in pricer.calls] == [[corvane.Request.Value], []]


def test_registry_prefers_the_nearest_class_then_the_newest_claim():
    class Base:
        pass

    class Child(Base):
        pass

    class Claims(abc.ABC):
        pass

    class Outsider:
        pass

    Claims.register(Outsider)
    evaluator = corvane.Evaluator()
    child_pricer, base_pricer, any_pricer, claim_pricer = Named("child"), Named("base"), Named("any"), Named("claim")
    evaluator.register(Child, child_pricer)
    evaluator.register(Base, base_pricer)
    evaluator.register(object, any_pricer)
    assert evaluator.pricer_for(Child()) is child_pricer
    assert evaluator.pricer_for(Base()) is base_pricer
    assert evaluator.pricer_for(Outsider()) is any_pricer  # object is in every MRO
    evaluator.unregister(object)
    assert evaluator.pricer_for(Outsider()) is None
    evaluator.register(Claims, claim_pricer)
    assert evaluator.pricer_for(Outsider()) is claim_pricer  # only the instance test finds it


def test_registering_a_class_again_replaces_its_pricer_in_place():
    class Base:
        pass

    evaluator = corvane.Evaluator()
    first, second = Named("first"), Named("second")
    evaluator.register(Base, first)
    evaluator.register(Base, second)
    assert len(evaluator) == 1 and repr(evaluator) == "Evaluator(registrations=1)"
    assert evaluator.pricer_for(Base()) is second
    assert evaluator.unregister(Base) is True
    assert evaluator.unregister(Base) is False
    assert repr(evaluator) == "Evaluator(registrations=0)"


def test_a_pricer_for_a_base_class_prices_its_subclasses_unless_a_nearer_class_is_registered(context):
    class DeskProduct(Bespoke):
        pass

    bespoke_pricer = RecordingPricer(0.5)
    context.register_pricer(Bespoke, bespoke_pricer)
    # Newer registrations of farther bases do not take a subclass over.
    context.register_pricer(corvane.Instrument, Named("instrument"))
    context.register_pricer(object, Named("anything"))
    product = DeskProduct("DESK-1", 4.0)
    assert context.evaluate(product).price == 2.0
    assert bespoke_pricer.calls[0][0] is product
    assert context.evaluate(corvane.Swap("S1", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR")).identifier == \
        "instrument"
    assert context.evaluate(3).identifier == "anything"


def test_among_instance_claims_the_newest_registration_wins_and_a_replacement_keeps_its_place(context):
    class Claims(abc.ABC):
        pass

    class AlsoClaims(abc.ABC):
        pass

    class Outsider:
        pass

    Claims.register(Outsider)
    AlsoClaims.register(Outsider)
    context.register_pricer(Claims, Named("first"))
    context.register_pricer(AlsoClaims, Named("second"))
    assert context.evaluate(Outsider()).identifier == "second"
    context.register_pricer(Claims, Named("replaced"))  # replaced where it stood, still the older entry
    assert context.evaluate(Outsider()).identifier == "second"
    assert context.unregister_pricer(AlsoClaims) is True
    assert context.evaluate(Outsider()).identifier == "replaced"


@pytest.mark.parametrize(
    "pricer, message",
    [
        (object(), "pricer of type 'object' must define evaluate(trade, requests, context)"),
        (type("NumberPricer", (), {"evaluate": 3})(), "pricer.evaluate must be callable"),
    ],
    ids=["no-evaluate", "not-callable"],
)
def test_pricers_without_a_callable_evaluate_are_refused(pricer, message, context):
    with pytest.raises(corvane.CorvaneError, match=re.escape(message)):
        context.register_pricer(Bespoke, pricer)
    assert context.pricer_for(Bespoke("A", 1.0)) is None


def test_trade_type_must_be_a_class(context):
    with pytest.raises(TypeError, match="trade_type"):
        context.register_pricer("Bespoke", Named("x"))
    with pytest.raises(TypeError, match="trade_type"):
        corvane.Evaluator().unregister(Bespoke("A", 1.0))


def test_a_pricer_must_return_evaluation_results(context):
    class Lazy:
        def evaluate(self, trade, requests, context):
            return None

    context.register_pricer(Bespoke, Lazy())
    with pytest.raises(corvane.CorvaneError, match=re.escape("Lazy.evaluate must return EvaluationResults, got NoneType")):
        context.evaluate(Bespoke("A", 1.0))


@pytest.mark.parametrize(
    "results, message",
    [({"price": float("nan")}, "Value of trade A is not finite: nan"),
     ({"fair_rate": float("inf")}, "Fair rate of trade A is not finite: inf"),
     ({"sensitivities": {"SOFR_1Y": 1.0, "SOFR_2Y": float("-inf")}}, "Sensitivity to SOFR_2Y of trade A is not finite: -inf")],
    ids=["value", "fair-rate", "sensitivity"],
)
def test_a_pricer_returning_a_non_finite_number_is_refused_naming_it(context, results, message):
    class Overflowing:
        def evaluate(self, trade, requests, context):
            return corvane.EvaluationResults("2025-01-02", trade.identifier, **results)

    context.register_pricer(Bespoke, Overflowing())
    with pytest.raises(corvane.CorvaneError, match=re.escape("Invalid value error: " + message) + "$"):
        context.evaluate(Bespoke("A", 1.0))


def test_a_pricer_exception_passes_unchanged(context):
    class Failing:
        def evaluate(self, trade, requests, context):
            raise KeyError("no curve for the desk")

    context.register_pricer(Bespoke, Failing())
    with pytest.raises(KeyError, match="no curve for the desk"):
        context.evaluate(Bespoke("A", 1.0))


def test_a_subclass_of_evaluation_results_is_accepted_as_it_is(context):
    class Tagged(corvane.EvaluationResults):
        pass

    class Tagging:
        def evaluate(self, trade, requests, context):
            made = Tagged("2025-01-02", trade.identifier, price=1.0)
            made.note = "tagged"
            return made

    context.register_pricer(Bespoke, Tagging())
    results = context.evaluate(Bespoke("A", 1.0))
    assert type(results) is Tagged and results.note == "tagged"


def test_a_pricer_may_call_back_into_the_context_that_calls_it(context):
    class Reentrant:
        def evaluate(self, trade, requests, ctx):
            ctx.register_pricer(int, Named("ints"))
            inner = ctx.evaluate(7)
            return corvane.EvaluationResults(ctx.reference_date, trade.identifier + "+" + inner.identifier)

    context.register_pricer(Bespoke, Reentrant())
    assert context.evaluate(Bespoke("A", 1.0)).identifier == "A+ints"


def test_an_evaluator_refuses_changes_to_itself_while_its_pricer_runs():
    evaluator = corvane.Evaluator()

    class Meddler:
        def evaluate(self, trade, requests, context):
            assert evaluator.pricer_for(trade) is self and len(evaluator) == 1
            evaluator.register(int, Named("ints"))

    evaluator.register(Bespoke, Meddler())
    with pytest.raises(RuntimeError, match="Already borrowed"):
        evaluator.evaluate(Bespoke("A", 1.0), object())
    assert len(evaluator) == 1


def test_evaluator_takes_any_context_and_converts_requests():
    seen = []

    class Echo:
        def evaluate(self, trade, requests, context):
            seen.append((requests, context))
            return corvane.EvaluationResults("2025-01-02", "echo")

    class Provider(corvane.MarketDataProvider):
        evaluation_date = "2025-01-02"

    evaluator = corvane.Evaluator()
    evaluator.register(Bespoke, Echo())
    provider, plain = Provider(), object()
    evaluator.evaluate(Bespoke("A", 1.0), provider)
    evaluator.evaluate(Bespoke("A", 1.0), plain, ["fairrate", "Value"])
    assert seen == [([corvane.Request.Value], provider), ([corvane.Request.FairRate, corvane.Request.Value], plain)]
    with pytest.raises(TypeError, match=re.escape(
            "Evaluator.evaluate(): argument 'requests' must be a list of Request values or their names, not str")):
        evaluator.evaluate(Bespoke("A", 1.0), plain, "Value")
    with pytest.raises(corvane.CorvaneError, match=re.escape("no pricer registered for trade type 'int'")):
        evaluator.evaluate(3, plain)


def test_evaluator_checks_that_a_pricing_context_is_initialized(quotes):
    evaluator = corvane.Evaluator()
    evaluator.register(Bespoke, RecordingPricer(1.0))
    with pytest.raises(corvane.CorvaneError, match="PricingContext is not initialized"):
        evaluator.evaluate(Bespoke("A", 1.0), corvane.PricingContext(quotes, []))


def test_evaluator_is_bound_to_its_thread():
    evaluator = corvane.Evaluator()
    assert_refused_on_another_thread(lambda: len(evaluator), "Evaluator")
