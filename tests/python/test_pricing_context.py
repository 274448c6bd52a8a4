"""PricingContext: construction from market objects, the lifecycle, and reading inputs back."""
import json
import re
import pytest

import corvane
from conftest import EXAMPLES, example_curves, example_market, example_volatility_market, raises_exactly, raises_noted
from thread_probe import assert_refused_on_another_thread, raised_on_another_thread, wrong_thread_message

NOT_INITIALIZED = "PricingContext is not initialized; use it inside a `with` block or call initialize() first"
PERCENT_QUOTE_REFUSED = ("bootstrapping discount curves: solving curve SOFR: Solver error: Vector Newton step failed "
                         "to improve residual; OIS_USD_SOFR_15Y is quoted at 4.1, beyond any plausible rate: rates "
                         "are decimals, so 4.1 % is 0.041; where the solve stopped, the curve reached prices "
                         "OIS_USD_SOFR_15Y at 0.08514, the furthest of any quote from repricing")


def test_a_new_context_builds_nothing_and_reads_its_defaults(quotes):
    ctx = corvane.PricingContext(quotes, [])
    assert ctx.quote_level is corvane.Level.Mid
    assert ctx.base_currency is corvane.Currency.USD
    assert str(ctx.base_index) == "SOFR"
    policy = ctx.csa_policy
    assert (str(policy.collateral_index), str(policy.collateral_currency)) == ("SOFR", "USD")
    assert ctx.reference_date == quotes.reference_date == ctx.evaluation_date
    for name in ["curve_configurations", "credit_curve_configurations", "volatility_surface_configurations",
                 "volatility_cube_configurations", "simulation_configurations", "pricer_configurations"]:
        assert getattr(ctx, name) == [], name


def test_the_csa_policy_sets_the_base_currency_and_index(quotes):
    csa = corvane.SingleCurveCSADiscountPolicy(collateral_currency="EUR", collateral_index="ESTR")
    ctx = corvane.PricingContext(quotes, (), csa_policy=csa)
    assert ctx.base_currency is corvane.Currency.EUR and str(ctx.base_index) == "ESTR"


@pytest.mark.parametrize("level", ["ask", corvane.Level.Ask], ids=["name", "member"])
def test_quote_level_takes_a_member_or_a_name(quotes, level):
    assert corvane.PricingContext(quotes, [], quote_level=level).quote_level is corvane.Level.Ask


@pytest.mark.parametrize(
    "level, message",
    [("Offer", "invalid Level 'Offer' (expected one of: Mid, Bid, Ask)"),
     (2, "invalid quote level: expected a quote level enum or string, got int")],
    ids=["unknown-name", "int"],
)
def test_a_bad_quote_level_creates_nothing(quotes, level, message):
    with pytest.raises(corvane.CorvaneError, match=re.escape(message)):
        corvane.PricingContext(quotes, [], quote_level=level)


@pytest.mark.parametrize(
    "arguments, parameter",
    [
        (lambda q: ({}, []), "quotes"),
        (lambda q: (q, "SOFR"), "curves"),
        (lambda q: (q, 3), "curves"),
        (lambda q: (q, [q]), "curves"),
        (lambda q: (q, [], q), "fixings"),
        (lambda q: (q, [], None, None, None, None, "PricerConfiguration"), "pricer_configurations"),
        (lambda q: (q, [], None, None, [q]), "volatility_surfaces"),
    ],
    ids=["quotes-dict", "curves-str", "curves-int", "curves-element", "fixings", "pricer-configurations-str",
         "surfaces-element"],
)
def test_arguments_of_the_wrong_kind_are_type_errors_naming_the_parameter(quotes, arguments, parameter):
    with pytest.raises(TypeError, match=re.escape(f"argument '{parameter}'")):
        corvane.PricingContext(*arguments(quotes))


def test_inputs_are_copied_in_and_handed_out_as_new_objects(quotes):
    fixings = corvane.FixingStore()
    ctx = corvane.PricingContext(quotes, [], fixings=fixings)
    fixings.add("SOFR", "2025-01-14", 0.043)
    with pytest.raises(corvane.CorvaneError):
        ctx.fixings.fixing("SOFR", "2025-01-14")
    first, second = ctx.quotes, ctx.quotes
    assert first is not second
    assert first.to_dataframe().equals(second.to_dataframe())
    with pytest.raises(AttributeError):
        ctx.quotes = quotes
    ctx.desk = "rates"  # a plain attribute lands in the instance dictionary
    assert ctx.desk == "rates"


def test_the_shocked_quotes_are_the_ones_in_use_after_initialisation(quotes):
    identifier = quotes.to_dataframe()["identifier"][0]
    ctx = corvane.PricingContext(quotes, [], scenarios=[corvane.Scenario(identifier, 0.01)])
    before = ctx.quotes.to_dataframe().set_index("identifier")["mid"][identifier]
    with ctx:
        pass
    after = ctx.quotes.to_dataframe().set_index("identifier")["mid"][identifier]
    assert after == pytest.approx(before + 0.01)


def test_market_access_needs_an_initialised_context(quotes):
    ctx = corvane.PricingContext(quotes, [])
    for call in [lambda: ctx.curve("SOFR"), lambda: ctx.curve(42), ctx.curves, lambda: ctx.evaluate(object())]:
        with pytest.raises(corvane.CorvaneError, match=re.escape(NOT_INITIALIZED)):
            call()
    ctx.initialize()
    assert ctx.curves() == []
    assert ctx.__exit__() is False
    with pytest.raises(corvane.CorvaneError, match=re.escape(NOT_INITIALIZED)):
        ctx.curves()


def test_a_request_string_is_refused_even_before_the_initialised_check(quotes):
    ctx = corvane.PricingContext(quotes, [])
    with raises_exactly("PricingContext.evaluate(): argument 'requests' must be a list of Request values or their "
                        "names, not str", TypeError):
        ctx.evaluate(object(), "Value")


class Counting:
    def __init__(self):
        self.calls = 0

    def evaluate(self, trade, requests, context):
        self.calls += 1
        return corvane.EvaluationResults(context.evaluation_date, "counted")


def never_initialised(ctx):
    pass


def after_the_with_block(ctx):
    with ctx:
        assert ctx.evaluate(object()).identifier == "counted"


def after_initialize_and_exit(ctx):
    ctx.initialize()
    ctx.__exit__(None, None, None)


@pytest.mark.parametrize("stage", [never_initialised, after_the_with_block, after_initialize_and_exit],
                         ids=["never initialised", "after the with block", "after initialize and exit"])
def test_evaluate_outside_an_initialised_context_fails_on_both_roads(quotes, stage):
    ctx = corvane.PricingContext(quotes, [])
    pricer = Counting()
    ctx.register_pricer(object, pricer)
    stage(ctx)
    calls = pricer.calls
    swap = corvane.Swap("S1", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR")
    for trade in [object(), corvane.Trade(swap, "2025-01-15")]:
        with pytest.raises(corvane.CorvaneError, match="^" + re.escape(NOT_INITIALIZED) + "$"):
            ctx.evaluate(trade)
    ctx.unregister_pricer(object)
    with pytest.raises(corvane.CorvaneError, match="^" + re.escape(NOT_INITIALIZED) + "$"):
        ctx.evaluate(corvane.Trade(swap, "2025-01-15"))
    assert pricer.calls == calls


REQUESTS_REFUSED = ("PricingContext.evaluate(): argument 'requests' must be a list of Request values or their names, "
                    "not ")


@pytest.mark.parametrize(
    "requests, kind, message",
    [
        (5, TypeError, REQUESTS_REFUSED + "int"),
        ({"Value": 1}, TypeError, REQUESTS_REFUSED + "dict"),
        (iter(["Value"]), TypeError, REQUESTS_REFUSED + "list_iterator"),
        ([corvane.Request.Value, 5], corvane.CorvaneError, "invalid request: expected a Request enum or string, got int"),
        (["Value", None], corvane.CorvaneError, "invalid request: expected a Request enum or string, got NoneType"),
        (("Value", "Price"), corvane.CorvaneError, "invalid Request 'Price' (expected one of: Value, YieldToMaturity, "
         "ModifiedDuration, Sensitivities, ZSpread, OAS, Cashflows, FairRate)"),
    ],
    ids=["int", "dict", "iterator", "int element", "None element", "unknown name"],
)
def test_unreadable_requests_are_refused_before_any_pricer_runs(quotes, requests, kind, message):
    pricer = Counting()
    with corvane.PricingContext(quotes, []) as ctx:
        ctx.register_pricer(object, pricer)
        with pytest.raises(kind, match="^" + re.escape(message) + "$"):
            ctx.evaluate(object(), requests)
        assert ctx.evaluate(object(), ("value", "SENSITIVITIES")).identifier == "counted"  # any case, any sequence
    assert pricer.calls == 1


def test_the_with_block_returns_the_context_and_lets_exceptions_through(quotes):
    ctx = corvane.PricingContext(quotes, [])
    with pytest.raises(KeyError):
        with ctx as entered:
            assert entered is ctx
            assert ctx.curves() == []
            raise KeyError("inside")
    with pytest.raises(corvane.CorvaneError, match=re.escape(NOT_INITIALIZED)):
        ctx.curves()
    with ctx:  # usable again after leaving
        assert ctx.curves() == []


def test_every_entry_bootstraps_again_what_a_new_context_bootstraps():
    # Entering again reuses the resolved calibration instruments but builds new curves: the
    # value and every sensitivity of a trade over the term SOFR curves (solved over SOFR) are
    # those of a new context, to the last digit, and a view from an earlier block keeps its curve.
    trade = corvane.Trade(corvane.Swap("SOFR-10Y", "2025-01-17", "2035-01-17", 1e7, 0.04, "USD", "TermSOFR3m"),
                          "2025-01-15")
    requests = [corvane.Request.Value, corvane.Request.Sensitivities]

    def priced(ctx):
        results = ctx.evaluate(trade, requests)
        return results.price, results.sensitivities.to_dict("list")

    with corvane.PricingContext(**example_market()) as fresh:
        expected = priced(fresh)
    ctx = corvane.PricingContext(**example_market())
    with ctx:
        first = priced(ctx)
        view = ctx.curve("SOFR")
    with ctx:
        second = priced(ctx)
        assert ctx.curve("SOFR").discount_factor("2030-01-15") == view.discount_factor("2030-01-15")
    assert first == expected and second == expected


# A rate written as a percent, 4.1 for 4.1 %, leaves no SOFR curve that reprices the 15Y OIS:
# the refusal names the quote, says that rates are decimals and where the solve stopped; with
# the rate written as a decimal the context builds.
def test_a_curve_that_cannot_be_solved_names_the_quotes_that_stand_out():
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())

    def context_quoting_15y_at(mid):
        quotes = [dict(q, mid=mid) if q["identifier"] == "OIS_USD_SOFR_15Y" else q for q in records["quotes"]]
        return corvane.PricingContext(**example_market() | {"quotes": corvane.QuoteStore.from_dict(
            dict(records, quotes=quotes))})

    with raises_exactly(PERCENT_QUOTE_REFUSED):
        context_quoting_15y_at(4.1).initialize()
    with context_quoting_15y_at(0.041) as ctx:
        assert 0.0 < ctx.curve("SOFR").discount_factor("2040-01-15") < 1.0


SEVEN_YEARS = corvane.Swap("S", "2025-01-17", "2032-01-17", 10_000_000, 0.04, "USD", "SOFR")


def sofr_configurations():
    """The SOFR curve as shipped, and on Linear without its 5Y and 7Y quotes."""
    [shipped] = [c for c in json.loads((EXAMPLES / "config" / "curves.json").read_text()) if c["market_index"] == "SOFR"]
    linear = dict(shipped, interpolator="Linear",
                  quotes=[q for q in shipped["quotes"] if q not in ("OIS_USD_SOFR_5Y", "OIS_USD_SOFR_7Y")])
    return corvane.CurveConfiguration.from_dict(shipped), corvane.CurveConfiguration.from_dict(linear)


def seven_year_swap_on(curves):
    with corvane.PricingContext(**example_market() | {"curves": curves}) as ctx:
        return ctx.evaluate(corvane.Trade(SEVEN_YEARS, "2025-01-15")).price


# Listed twice, the later configuration was built without a word, and the swap was worth
# 17,313.28 or 12,304.75 by the order of the list: two configurations of one curve are
# refused, naming the curve and what differs, whichever comes first.
@pytest.mark.parametrize("order", ["shipped first", "linear first"])
def test_two_configurations_of_one_curve_are_refused_naming_it_and_what_differs(order):
    shipped, linear = sofr_configurations()
    curves = [shipped, linear] if order == "shipped first" else [linear, shipped]
    with raises_exactly("bootstrapping discount curves: Invalid value error: duplicate CurveConfiguration for 'SOFR', "
                        "differing in `interpolator` and `quotes`; give each curve one configuration"):
        seven_year_swap_on(curves + example_curves()[1:])
    # Each one alone, as the message asks, builds its own curve.
    assert seven_year_swap_on([shipped]) == pytest.approx(12_304.75, abs=0.005)
    assert seven_year_swap_on([linear]) == pytest.approx(17_313.28, abs=0.005)


def test_a_configuration_listed_again_unchanged_is_taken_once():
    shipped, _ = sofr_configurations()
    once = seven_year_swap_on([shipped])
    assert seven_year_swap_on([shipped, corvane.CurveConfiguration.from_dict(shipped.to_dict()), shipped]) == once
    everything = example_curves()
    assert seven_year_swap_on(everything + everything) == seven_year_swap_on(everything)


def test_a_failed_initialisation_leaves_the_context_uninitialised_and_retryable(quotes):
    swap = corvane.PricerConfiguration.from_dict({"instrument_type": "Swap", "pricer": "DiscountedCashflow"})
    ctx = corvane.PricingContext(quotes, [], pricer_configurations=[swap, swap])
    for _ in range(2):
        with pytest.raises(corvane.CorvaneError, match="Duplicate pricer configuration for instrument type Swap"):
            with ctx:
                pytest.fail("the block must not run")
        with pytest.raises(corvane.CorvaneError, match=re.escape(NOT_INITIALIZED)):
            ctx.curves()


def test_a_subclass_is_constructed_as_itself(quotes):
    class Desk(corvane.PricingContext):
        def __init__(self, quotes, curves, **kwargs):
            self.label = "desk"

    ctx = Desk(quotes, [], quote_level="Bid")
    assert type(ctx) is Desk and ctx.label == "desk" and ctx.quote_level is corvane.Level.Bid


def test_a_context_is_bound_to_its_thread(quotes, capfd):
    ctx = corvane.PricingContext(quotes, [])
    assert_refused_on_another_thread(lambda: ctx.base_currency, "PricingContext")
    assert_refused_on_another_thread(lambda: ctx.initialize(), "PricingContext")
    # The refusal is an ordinary error the other thread can catch and go on from.
    caught = []

    def use_and_recover():
        try:
            ctx.evaluate(None)
        except RuntimeError as error:
            caught.append(str(error))

    assert raised_on_another_thread(use_and_recover) is None
    assert caught == [wrong_thread_message("PricingContext")]
    assert ctx.base_currency == corvane.Currency.USD  # the creating thread still uses it
    assert capfd.readouterr().err == ""  # a caller's mistake, not reported as a fault of the library


@pytest.mark.parametrize("method, arguments", [("evaluate", (None,)), ("run_xva", (None, [])), ("__enter__", ())],
                         ids=["evaluate", "run_xva", "enter"])
def test_the_methods_taking_the_context_object_itself_refuse_another_self(method, arguments):
    with raises_exactly(f"{method}(): 'self' must be a PricingContext, got str", TypeError):
        getattr(corvane.PricingContext, method)("not a context", *arguments)


def test_native_road_needs_a_trade_position(quotes):
    with corvane.PricingContext(quotes, []) as ctx:
        with pytest.raises(TypeError, match=re.escape(
                "native pricing requires Trade(instrument, trade_date, side), not a bare instrument")):
            ctx.evaluate(corvane.Instrument("X"))


# A list or tuple of trades is not a bare instrument: the message says evaluate takes one.
@pytest.mark.parametrize("book, kind", [(list, "list"), (tuple, "tuple")])
def test_a_book_of_trades_is_refused_saying_evaluate_takes_one(quotes, book, kind):
    swap = corvane.Swap("S", "2025-01-17", "2030-01-17", 1e6, 0.04, "USD", "SOFR")
    trades = book([corvane.Trade(swap, "2025-01-15")] * 2)
    with corvane.PricingContext(quotes, []) as ctx:
        with raises_noted(f"evaluate takes one Trade, got a {kind}; evaluate its trades one at a time",
                          [f"while evaluating trade of class '{kind}'"], TypeError):
            ctx.evaluate(trades)


def test_the_class_docstring_example_runs_as_written(tmp_path, monkeypatch):
    code = re.search(r"```python\n(.*?)```", corvane.PricingContext.__doc__, re.S).group(1)
    # The example's two files, taken from the example market: its quotes, and its SOFR curve
    # (the other example curves also need FX rates, which the example does not load).
    (tmp_path / "quotes.json").write_text((EXAMPLES / "market" / "quotes_usd.json").read_text())
    curves = json.loads((EXAMPLES / "config" / "curves.json").read_text())
    (tmp_path / "curve_specs.json").write_text(json.dumps([s for s in curves if s["market_index"] == "SOFR"]))
    monkeypatch.chdir(tmp_path)
    swap = corvane.Swap("SOFR-5Y", "2025-01-17", "2030-01-17", 1e6, 0.04, "USD", "SOFR")
    scope = {"cv": corvane, "swap": swap}
    exec(compile(code, "PricingContext.__doc__", "exec"), scope)
    results = scope["results"]
    assert results.identifier == "SOFR-5Y" and results.price is not None
    assert "OIS_USD_SOFR_5Y" in set(results.sensitivities["pillar"])


# Failures of evaluate name the trade in a note; their class and text stay the core's.
EXPIRED_OPTION = corvane.FxOption("FXO-EXPIRED", "2025-01-15", 1.05, "Call", "EUR", "USD")
BAD_DATES = corvane.Swap("SWP-BAD", "2025-01-15", "2020-01-15", 1e6, 0.03, "USD", "SOFR")
NO_CURVE = corvane.Swap("SWP-T12M", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "TermSOFR12m")


@pytest.fixture(scope="module")
def volatility_context():
    with corvane.PricingContext(**example_volatility_market()) as ctx:
        yield ctx


@pytest.mark.parametrize("instrument, text", [
    (EXPIRED_OPTION, "Invalid value error: time to expiry must be positive"),
    (BAD_DATES, "Invalid value error: Swap 'SWP-BAD': maturity date 2020-01-15 must be after its start date "
                "2025-01-15"),
    (NO_CURVE, "Not found error: Discount curve not found for index TermSOFR12m"),
], ids=["expired option", "bad date", "missing curve"])
def test_a_failing_evaluation_notes_the_trade_and_keeps_its_text(volatility_context, instrument, text):
    with raises_noted(text, [f"while evaluating trade '{instrument.identifier}'"]):
        volatility_context.evaluate(corvane.Trade(instrument, "2025-01-15"))


class Priced(corvane.Instrument):
    """A user product whose pricer runs `price(context)`."""

    def __init__(self, identifier, price):
        super().__init__(identifier)
        self.price = price


class CallingPricer:
    def evaluate(self, trade, requests, context):
        return trade.price(context)


def refuse(context):
    raise ValueError("no quote for the product")


@pytest.mark.parametrize("trade, kind, text, notes", [
    (Priced("PY-1", refuse), ValueError, "no quote for the product", ["while evaluating trade 'PY-1'"]),
    (Priced("PY-2", lambda context: None), corvane.CorvaneError,
     "CallingPricer.evaluate must return EvaluationResults, got NoneType", ["while evaluating trade 'PY-2'"]),
    # The pricer's own evaluation of a native trade fails first: the notes read from the inside out.
    (Priced("PY-3", lambda context: context.evaluate(corvane.Trade(BAD_DATES, "2025-01-15"))), corvane.CorvaneError,
     "Invalid value error: Swap 'SWP-BAD': maturity date 2020-01-15 must be after its start date 2025-01-15",
     ["while evaluating trade 'SWP-BAD'", "while evaluating trade 'PY-3'"]),
    (42, TypeError, "native pricing requires Trade(instrument, trade_date, side), not a bare instrument",
     ["while evaluating trade of class 'int'"]),
], ids=["pricer raises", "pricer returns nothing", "pricer evaluates a failing trade", "object without identifier"])
def test_a_python_pricers_failures_carry_the_note_too(quotes, trade, kind, text, notes):
    ctx = corvane.PricingContext(quotes, [])
    ctx.register_pricer(Priced, CallingPricer())
    with ctx:
        with raises_noted(text, notes, kind):
            ctx.evaluate(trade)


def test_a_context_that_is_not_initialised_says_so_for_the_trade(quotes):
    with raises_noted(NOT_INITIALIZED, ["while evaluating trade 'SWP-BAD'"]):
        corvane.PricingContext(quotes, []).evaluate(corvane.Trade(BAD_DATES, "2025-01-15"))
