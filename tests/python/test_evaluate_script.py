"""PricingContext.evaluate_script: its checks in order, where its rate models come from, and
values that the example curve fixes."""
import datetime
import math

import pytest

import corvane
from conftest import EXAMPLES, example_market, raises_exactly, raises_noted


def lgm(index="SOFR", sigma=0.01, reversion=0.03, kind="Lgm"):
    key = "alpha" if kind == "HullWhite" else "lambda"
    return {"market_index": index, "model": {kind: {key: reversion, "parameter_source": {"Fixed": {"sigma": sigma}}}}}


DIGITAL = [{"date": "2025-01-15", "code": "payout = 0;"},
           {"date": "2026-01-15",
            "code": 'f = RateIndex("SOFR", "2026-01-15", "2026-04-15");'
                    'if f > 0.04 { payout = pays 1000000 on "2026-04-15"; }'}]


def script(**fields):
    return {"events": DIGITAL, "currency": "USD", "result_variable": "payout", "models": [lgm()]} | fields


def swap_pricer(*models):
    return {"instrument_type": "Swap", "pricer": "DiscountedCashflow", "models": list(models)}


def deposit_pricer(*models):
    return {"instrument_type": "FixedRateDeposit", "pricer": "DiscountedCashflow", "models": list(models)}


@pytest.mark.parametrize("n_paths", [0, -5])
def test_not_initialised_comes_before_the_path_count(n_paths):
    context = corvane.PricingContext(**example_market())
    with raises_exactly("PricingContext is not initialized; use it inside a `with` block or call initialize() first"):
        context.evaluate_script(script(), n_paths=n_paths)


# A negative path count is refused as no paths are, not as a failed unsigned conversion.
@pytest.mark.parametrize("arguments, kind, message", [
    (dict(n_paths=0), ValueError, "n_paths must be positive"),
    (dict(n_paths=-5), ValueError, "n_paths must be positive"),
    (dict(n_paths=-2 ** 70), ValueError, "n_paths must be positive"),
    (dict(n_paths=2 ** 64), ValueError, "n_paths must be below 2**64"),
    (dict(seed=-1), ValueError, "seed must not be negative"),
    (dict(seed=2 ** 64), ValueError, "seed must be below 2**64"),
    (dict(n_paths=1.5), TypeError, "argument 'n_paths' must be an integer, not float"),
    (dict(seed="1"), TypeError, "argument 'seed' must be an integer, not str"),
    # Python indexes a bool as 0 or 1; a record refuses True paths, and so does the call.
    (dict(n_paths=True), TypeError, "argument 'n_paths' must be an integer, not bool"),
    (dict(seed=False), TypeError, "argument 'seed' must be an integer, not bool"),
], ids=["zero paths", "negative paths", "very negative paths", "huge paths", "negative seed", "huge seed",
        "float paths", "text seed", "bool paths", "bool seed"])
def test_path_count_and_seed_are_unsigned_integers(example_context, arguments, kind, message):
    with raises_exactly(message, kind):
        example_context.evaluate_script(script(), **arguments)


def test_any_integer_python_indexes_with_counts_paths_and_seeds(example_context):
    numpy = pytest.importorskip("numpy")
    expected = example_context.evaluate_script(script(), n_paths=64, seed=7)
    assert example_context.evaluate_script(script(), n_paths=numpy.int64(64), seed=numpy.uint32(7)) == expected
    # numpy's truth value is indexed as 0 or 1 too, and refused as Python's is.
    with raises_exactly(f"argument 'n_paths' must be an integer, not numpy.{type(numpy.bool_(True)).__name__}",
                        TypeError):
        example_context.evaluate_script(script(), n_paths=numpy.bool_(True))


def test_an_event_date_may_be_a_datetime_date_as_a_trade_date_may(example_context):
    as_dates = [dict(event, date=datetime.date.fromisoformat(event["date"])) for event in DIGITAL]
    expected = example_context.evaluate_script(script(), n_paths=64)
    assert example_context.evaluate_script(script(events=as_dates), n_paths=64) == expected
    assert corvane.ScriptedProduct.from_dict(script(events=as_dates)).to_dict() == \
        corvane.ScriptedProduct.from_dict(script()).to_dict()


@pytest.mark.parametrize("obj, kind, message", [
    (script(extra=1), corvane.CorvaneError,
     "invalid scripted product: unknown field `extra`, expected one of `identifier`, `name`, `events`, `currency`, "
     "`discount_index`, `result_variable`, `models`"),
    (script(models=[lgm(), lgm()]), ValueError, "duplicate script model for 'SOFR'"),
    (script(currency="EUR"), corvane.CorvaneError,
     "scripts outside the context base currency require an explicit discount_index"),
    (script(models=[]), corvane.CorvaneError,
     "no rate model configured for script discount index 'SOFR'; supply script.models or context model configurations"),
    (script(models=[lgm(), lgm("ESTR")]), corvane.CorvaneError, "no bootstrapped curve for script model 'ESTR'"),
    (script(models=[{"market_index": "SOFR", "model": {"BrownianMotion": {
        "parameter_source": {"Fixed": {"volatility": 0.2}}, "dividend_rate": None}}}]), corvane.CorvaneError,
     "script rate model 'SOFR' must be Lgm or HullWhite"),
    (script(models=[lgm(reversion=-0.01, kind="HullWhite")]), corvane.CorvaneError,
     "rate model mean reversion of 'SOFR' must be finite and non-negative, got -0.01"),
    (script(events=[{"date": "2025-01-14", "code": "payout = 1;"}]), corvane.CorvaneError,
     "Invalid value error: scripted event dates cannot precede the reference date"),
    (script(result_variable="npv"), corvane.CorvaneError,
     "Not found error: result variable 'npv' is not defined by the script"),
    (script(events=DIGITAL + [{"date": "2026-01-15", "code": "payout = [payout];"}]), corvane.CorvaneError,
     "Evaluation error: result variable 'payout' ends as an array on path 0: the result variable holds the "
     "product's value, a number on every path"),
    (script(events=[{"date": "2025-01-15", "code": "paid = pays 1 on \"2026-01-15\"; payout = true;"}]),
     corvane.CorvaneError,
     "Evaluation error: result variable 'payout' ends as a truth value on path 0: the result variable holds the "
     "product's value, a number on every path"),
], ids=["unknown key", "repeated model", "foreign currency", "no model", "model without curve", "brownian motion",
        "negative alpha", "event before today", "unknown result", "array result", "truth value result"])
def test_failures_name_their_cause(example_context, obj, kind, message):
    with raises_exactly(message, kind):
        example_context.evaluate_script(obj, n_paths=10)


# The second event's code, three lines long; an error names the event by its date, and its
# line and column within that event's code (characters, counting from 1).
MULTI_LINE = ['f = RateIndex("SOFR", "2026-01-15", "2026-04-15");',
              'note = "coût €";',
              'if f > 0.04 { payout = pays 1000000 on "2026-04-15"; }']


@pytest.mark.parametrize("line, replacement, message", [
    (0, 'f = RateIndex("SOFR", "2026-01-15" "2026-04-15");',
     'Error at line 1, column 36: Expected token Comma, found String("2026-04-15")'),
    (1, 'note = "coût €" x;', 'Error at line 2, column 17: Expected token Semicolon, found Identifier("x")'),
    (2, 'if f > 0.04 { payout = pays 1000000 on "2026-04-15"; } else if f < 0 { }',
     "Error at line 3, column 61: `else if` is not a form of the script language, whose else takes a block: did you "
     "mean `else { if f < 0 { } }`?"),
    (2, 'if f > 0.04 { payout = pays 1000000 on "2026-04-15";',
     "Error at line 3, column 53: Unexpected end of input in if body"),
], ids=["first line", "middle line after multi-byte characters", "last line", "end of input"])
def test_a_parse_error_names_its_event_and_its_line_and_column_in_that_event(example_context, line, replacement,
                                                                             message):
    lines = list(MULTI_LINE)
    lines[line] = replacement
    obj = script(events=[DIGITAL[0], {"date": "2026-01-15", "code": "\n".join(lines) + "\n"}])
    expected = "parsing script event dated 2026-01-15: Parsing error: " + message
    with raises_exactly(expected):
        corvane.ScriptedProduct.from_dict(obj)
    with raises_exactly(expected):
        example_context.evaluate_script(obj, n_paths=10)


ONLY_RATES = " has no simulated value: evaluate_script simulates rates only (Df, RateIndex and payments in USD)"


# Nothing but rates is simulated: a spot or an exchange rate is refused before any path,
# naming the read and its event, rather than failing on a missing answer or reading 1.
@pytest.mark.parametrize("code, message", [
    ('x = Spot("SPX");', 'Spot("SPX") in the script event dated 2026-01-15' + ONLY_RATES),
    ('x = Spot("EUR");', 'Spot("EUR", "USD") in the script event dated 2026-01-15' + ONLY_RATES),
    ('x = pays 100 in "EUR";', "a payment in EUR in the script event dated 2026-01-15" + ONLY_RATES),
], ids=["equity spot", "EUR spot", "EUR payment"])
def test_a_read_of_anything_but_rates_is_refused_naming_it_and_its_event(example_context, code, message):
    with raises_noted(message, ["while evaluating script 'script'"]):
        example_context.evaluate_script(script(events=[{"date": "2026-01-15", "code": code}], result_variable=None))


# Each event reads the path on its own date, so a payment or a discount factor dated before
# it, or a rate period running backwards, is refused naming the dates rather than valued as
# if on the event's date.
@pytest.mark.parametrize("date, code, message", [
    ("2026-01-15", 'v = pays 100 on "2025-06-15";',
     "payment on 2025-06-15 precedes its event dated 2026-01-15: a payment is made on or after the date of the event "
     "that makes it"),
    ("2025-01-15", 'v = pays 100 on "2024-06-15";',
     "payment on 2024-06-15 in the event dated 2025-01-15 precedes the evaluation date 2025-01-15: a payment made "
     "before the valuation starts has no value to simulate"),
    ("2026-01-15", 'd = Df("2025-06-15");',
     "Df to 2025-06-15 precedes its event dated 2026-01-15: a discount factor runs from the event's date to a date on "
     "or after it"),
    ("2026-01-15", 'f = RateIndex("SOFR", "2026-04-15", "2026-01-15");',
     'RateIndex("SOFR", "2026-04-15", "2026-01-15") ends on 2026-01-15, before it starts on 2026-04-15'),
    ("2026-01-15", 'f = RateIndex("SOFR", "2024-10-15", "2026-04-15");',
     'RateIndex("SOFR", "2024-10-15", "2026-04-15") starts before the evaluation date 2025-01-15, where the simulated '
     "curves begin"),
    ("2026-01-15", 'f = RateIndex("SOFR", "2025-06-16", "2025-09-15");',
     'RateIndex("SOFR", "2025-06-16", "2025-09-15") ends on 2025-09-15, before its event dated 2026-01-15: a rate is '
     "read on the path's curve on the event's date, over a period that ends on or after it; read it in an event dated "
     "on or before 2025-09-15 and keep it in a variable"),
], ids=["payment before its event", "payment before the evaluation date", "Df before its event",
        "period ending before it starts", "period starting before the evaluation date", "period ended before its event"])
def test_a_date_its_event_cannot_see_is_refused_naming_both(example_context, date, code, message):
    events = [{"date": "2025-01-15", "code": "x = 0;"}, {"date": date, "code": code}]
    with raises_exactly(f"indexing script event dated {date}: Invalid value error: {message}"):
        example_context.evaluate_script(script(events=events, result_variable=None), n_paths=10)


def test_a_rate_read_where_its_period_ends_and_kept_serves_a_later_event(example_context):
    # What the refusal of a period ended before its event says to write: read where the period
    # ends (on its start for the rate that fixed then) and keep it.
    kept = example_context.evaluate_script(script(events=[
        {"date": "2025-01-15", "code": "x = 0;"},
        {"date": "2025-06-16", "code": 'fixed = RateIndex("SOFR", "2025-06-16", "2025-09-15");'},
        {"date": "2025-09-15", "code": 'at_end = RateIndex("SOFR", "2025-06-16", "2025-09-15");'},
        {"date": "2026-01-15", "code": "later = at_end - fixed;"}], result_variable=None), n_paths=64)
    assert 0.0 < kept["fixed"] < 0.1 and 0.0 < kept["at_end"] < 0.1 and abs(kept["later"]) < 0.01


@pytest.mark.parametrize("code, message", [
    ("x = a[-1];", "Array index -1 is out of bounds for 3 elements"),
    ("x = a[-2.6];", "Array index -3 is out of bounds for 3 elements"),
    ("z = 0; x = a[z / z];", "Array index NaN is out of bounds for 3 elements"),
    ("x = a[1 / 0];", "Array index inf is out of bounds for 3 elements"),
    ("n = 0; x = range(0, n / n);", "Range bound NaN is out of bounds for a finite range counting from 0"),
    ("x = range(-1, 2);", "Range bound -1 is out of bounds for a finite range counting from 0"),
], ids=["negative index", "negative fraction", "NaN index", "infinite index", "NaN range bound", "negative range bound"])
def test_an_index_or_range_bound_naming_no_position_is_out_of_bounds(example_context, code, message):
    events = [{"date": "2026-01-15", "code": "a = [10, 20, 30]; " + code}]
    with raises_exactly("evaluating script event 0 dated 2026-01-15: Evaluation error: " + message):
        example_context.evaluate_script(script(events=events, result_variable=None), n_paths=1)


def test_an_in_range_fractional_index_still_rounds_half_away_from_zero(example_context):
    events = [{"date": "2026-01-15", "code": "a = [10, 20, 30]; x = a[1.5] + a[-0.4];"}]
    assert example_context.evaluate_script(script(events=events, result_variable="x"), n_paths=1)["x"] == 30 + 10


def test_a_loop_the_default_paths_cannot_afford_is_refused_before_it_runs(example_context):
    # Each path: the block, x = 0 (2 steps), the loop, its range and bounds (4), 999,999 rounds
    # of the round and x = x + i (5 each) and the range's 999,999 elements.
    steps = 1 + 2 + 4 + 999_999 * 5 + 999_999
    events = [{"date": "2026-01-15", "code": "x = 0; for i in range(1, 999999) { x = x + i; }"}]
    with raises_exactly("Evaluation error: script work over all paths exceeds the limit of 1000000000 steps (nodes "
                        "evaluated, loop rounds run and array elements built or copied): each of 1000 paths takes at "
                        f"least {steps}"):
        example_context.evaluate_script(script(events=events, result_variable="x"))


def test_a_hull_white_assignment_is_the_lgm_with_alpha_as_lambda(example_context):
    as_lgm = example_context.evaluate_script(script(models=[lgm(reversion=0.03)]), n_paths=200)
    as_hw = example_context.evaluate_script(script(models=[lgm(reversion=0.03, kind="HullWhite")]), n_paths=200)
    assert as_hw == as_lgm


def test_the_script_model_beats_the_pricer_configurations_and_the_last_of_those_wins():
    def value(models, pricers, simulations=()):
        extra = {"simulations": [corvane.SimulationConfiguration.from_dict(s) for s in simulations]} if simulations else {}
        context = corvane.PricingContext(**example_market(pricer_configurations=[
            corvane.PricerConfiguration.from_dict(p) for p in pricers], **extra))
        with context:
            return context.evaluate_script(script(models=models), n_paths=200, seed=7)["payout"]

    low, high = value([lgm(sigma=0.005)], []), value([lgm(sigma=0.02)], [])
    assert low != high
    assert value([], [swap_pricer(lgm(sigma=0.005)), deposit_pricer(lgm(sigma=0.02))]) == high
    assert value([], [deposit_pricer(lgm(sigma=0.02)), swap_pricer(lgm(sigma=0.005))]) == low
    assert value([lgm(sigma=0.02)], [swap_pricer(lgm(sigma=0.005))]) == high
    # A simulation configuration beats the pricer configurations, the script beats both.
    simulation = lgm(sigma=0.02) | {"horizon": "2Y"}
    assert value([], [swap_pricer(lgm(sigma=0.005))], [simulation]) == high
    assert value([lgm(sigma=0.005)], [], [simulation]) == low
    # A spot model in a pricer configuration is passed over.
    with raises_exactly("no rate model configured for script discount index 'SOFR'; supply script.models or context "
                        "model configurations"):
        value([], [swap_pricer({"market_index": "SOFR", "model": {"BrownianMotion": {
            "parameter_source": {"Fixed": {"volatility": 0.2}}, "dividend_rate": None}}})])


# A calibrated rate model's sigmas are on Actual/365: the script runs on that clock and reads
# each curve on the days its times stand for, so a curve quoting on Actual/365 rather than
# Actual/360 gives the same paths.
def test_a_calibrated_script_model_does_not_depend_on_the_day_counter_of_its_curve():
    from conftest import example_curves_quoted_on, example_volatility_market
    basket = {"expiries": ["1Y", "2Y", "5Y"], "tenors": ["5Y"], "strike": "Atm"}
    source = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}}, "calibration_basket": basket}}
    model = {"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.03, "parameter_source": source}}}
    results = []
    for day_counter in ("Actual360", "Actual365"):
        market = example_volatility_market()
        market["curves"] = example_curves_quoted_on(day_counter)
        with corvane.PricingContext(**market) as context:
            results.append(context.evaluate_script(script(models=[model]), n_paths=500, seed=7))
    assert results[0]["payout"] > 0
    assert results[0] == pytest.approx(results[1], rel=1e-12)


def test_a_fixed_payment_is_worth_its_discounted_amount_and_results_follow_the_script(example_context):
    curve = example_context.curve("SOFR")
    product = corvane.ScriptedProduct.from_dict(script(
        events=[{"date": "2030-01-15", "code": 'label = "fixed"; npv = pays 250; flag = true;'}],
        result_variable="npv"))
    result = example_context.evaluate_script(product, n_paths=2000)
    assert list(result) == ["npv"]
    assert result["npv"] == pytest.approx(250 * curve.discount_factor("2030-01-15"), rel=0.02)
    # The same seed gives the same result; the dict keeps the order the script names them in.
    again = example_context.evaluate_script(script(
        events=[{"date": "2026-01-15", "code": "b = 2; a = 1;"}], result_variable=None), n_paths=10)
    assert list(again) == ["b", "a"]


# Numbers the same on every path (a loop counter, constants) are compared as written, so >
# and >= differ and a count comes out whole, on a handful of paths.
@pytest.mark.parametrize("code, variable, expected", [
    ("c = 0; for i in range(1, 10) { if i >= 5 { c = c + 1; } }", "c", 6),
    ("c = 0; for i in range(1, 10) { if i > 5 { c = c + 1; } }", "c", 5),
    ("c = 0; for i in range(1, 10) { if i <= 5 { c = c + 1; } }", "c", 5),
    ("n = 1000000; x = 0; if n > 995000 { x = 1; }", "x", 1),
    ("y = 0; if 1 > 0.999 { y = 1; }", "y", 1),
    ("z = 0; if 0.04 >= 0.0401 { z = 1; }", "z", 0),
], ids=["counter from five", "counter above five", "counter up to five", "large constants", "close constants",
        "close rates"])
def test_an_if_on_numbers_the_same_on_every_path_is_decided_exactly(example_context, code, variable, expected):
    events = [{"date": "2025-01-15", "code": code}]
    result = example_context.evaluate_script(script(events=events, result_variable=None), n_paths=4)
    assert result[variable] == expected


def range_accrual(guard):
    """Accrues 5 % on 1 million for each month-end fixing of 3M SOFR inside 3.8 % to 4.3 %,
    testing only the fixings that `guard` lets through; k numbers them from 1."""
    events = [{"date": "2025-01-15", "code": "k = 0; inside = 0;"}]
    for month in range(2, 14):
        start = datetime.date(2025 + (month - 1) // 12, (month - 1) % 12 + 1, 15)
        end = datetime.date(start.year + (start.month + 2) // 12, (start.month + 2) % 12 + 1, 15)
        events.append({"date": start.isoformat(), "code": (
            f'k = k + 1; r = RateIndex("SOFR", "{start}", "{end}"); '
            f"if {guard}r > 0.038 and r < 0.043 {{ inside = inside + 1; }}")})
    events.append({"date": "2026-02-16", "code": 'npv = pays 50000 * inside / 12 on "2026-05-15";'})
    return script(events=events, result_variable="npv")


# The count of fixings decides exactly which fixings count; each rate test is smoothed as it
# is without the count, to the bit. The numeraire is read from the script's dates, the same for
# every guard, so the two halves of the fixings add up on the same paths.
def test_an_exact_count_beside_smoothed_rates_leaves_their_smoothing_as_it_was(example_context):
    def value(guard):
        return example_context.evaluate_script(range_accrual(guard), n_paths=15)
    every = value("")
    assert value("k >= 1 and ") == every and value("k > 12 and ")["npv"] == 0
    from_third, first_two = value("k >= 3 and "), value("k < 3 and ")
    assert 0 < first_two["inside"] < from_third["inside"]
    for variable in ("inside", "npv"):
        assert from_third[variable] + first_two[variable] == pytest.approx(every[variable], rel=1e-14)


def test_repeated_calls_in_one_block_give_one_answer():
    with corvane.PricingContext(**example_market()) as context:
        product = corvane.ScriptedProduct.from_json(str(EXAMPLES / "scripts" / "digital.json"))
        first = context.evaluate_script(product, n_paths=64)
        for _ in range(50):
            assert context.evaluate_script(product, n_paths=64) == first
        # A valuation between them finds its own curves on the tape.
        assert context.curve("SOFR").discount_factor("2026-01-15") > 0
        assert context.evaluate_script(product, n_paths=64) == first


def test_a_context_whose_tape_another_context_rewound_still_evaluates():
    product = corvane.ScriptedProduct.from_json(str(EXAMPLES / "scripts" / "digital.json"))
    with corvane.PricingContext(**example_market()) as outer:
        with corvane.PricingContext(**example_market()) as inner:
            expected = inner.evaluate_script(product, n_paths=64)
            assert outer.evaluate_script(product, n_paths=64) == expected
        assert outer.evaluate_script(product, n_paths=64) == expected


# Failures of a script's valuation name the product in a note; their class and text stay.
@pytest.mark.parametrize("fields, text", [
    (dict(events=[{"date": "2025-01-14", "code": "payout = 1;"}]),
     "Invalid value error: scripted event dates cannot precede the reference date"),
    (dict(events=[DIGITAL[1], DIGITAL[0]]), "Invalid value error: scripted events must be ordered by date"),
    (dict(models=[lgm(), lgm("ESTR")]), "no bootstrapped curve for script model 'ESTR'"),
], ids=["expired", "bad date", "missing curve"])
@pytest.mark.parametrize("form", ["dict", "ScriptedProduct"])
def test_a_failing_valuation_notes_the_product_and_keeps_its_text(example_context, fields, text, form):
    product = script(name="DigitalCoupon", **fields)
    if form == "ScriptedProduct":
        product = corvane.ScriptedProduct.from_dict(product)
    with raises_noted(text, ["while evaluating script 'DigitalCoupon'"]):
        example_context.evaluate_script(product, n_paths=10)


def test_a_product_is_noted_by_its_name_once_it_is_known(example_context):
    expired = [{"date": "2025-01-14", "code": "payout = 1;"}]
    # An unnamed script is called "script"; "identifier" stands for "name".
    with raises_noted("Invalid value error: scripted event dates cannot precede the reference date",
                      ["while evaluating script 'script'"]):
        example_context.evaluate_script(script(events=expired), n_paths=10)
    with raises_noted("n_paths must be positive", ["while evaluating script 'CPN-1'"], ValueError):
        example_context.evaluate_script(corvane.ScriptedProduct.from_dict(script(identifier="CPN-1")), n_paths=0)
    # A dict that cannot be read names no product.
    with raises_noted("invalid scripted product: missing field `events`", []):
        example_context.evaluate_script({"name": "CPN-2", "currency": "USD"}, n_paths=10)


# The paths are the model's whatever dates a script stops on: a value does not move with the
# events it has, and closed forms of the LGM with lambda 3 % and sigma 1 % (a Hull-White model
# with the same parameters) hold with events only today and at expiry as with monthly ones.
# Means over 16 seeds of 512 paths, each seed's value one draw: antithetic Sobol points make
# one run's spread no measure of its error. Times count on the SOFR curve's Actual360.
def lgm_h(t):
    return -math.expm1(-0.03 * t) / 0.03


def lgm_zeta(t):
    return 1e-4 * math.expm1(0.06 * t) / 0.06


def years(date):
    return (datetime.date.fromisoformat(date) - datetime.date(2025, 1, 15)).days / 360.0


def bond_put(curve, expiry, maturity, strike):
    """The LGM put on the bond to `maturity` expiring at `expiry`."""
    p_expiry, p_maturity = curve.discount_factor(expiry), curve.discount_factor(maturity)
    deviation = (lgm_h(years(maturity)) - lgm_h(years(expiry))) * math.sqrt(lgm_zeta(years(expiry)))
    d1 = math.log(p_maturity / (strike * p_expiry)) / deviation + deviation / 2
    normal = lambda x: 0.5 * math.erfc(-x / math.sqrt(2))
    return strike * p_expiry * normal(deviation - d1) - p_maturity * normal(-d1)


def scripted_mean(context, events, variable="v"):
    product = {"events": events, "currency": "USD", "models": [lgm()]}
    values = [context.evaluate_script(product, n_paths=512, seed=seed)[variable] for seed in range(1, 17)]
    mean = sum(values) / len(values)
    return mean, math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1) / len(values))


def with_events(last, every_months, code):
    """Events today, every `every_months` months up to `last` with nothing to do, and `code` on `last`."""
    events, month = [{"date": "2025-01-15", "code": "v = 0;"}], every_months
    while (date := datetime.date(2025 + month // 12, 1 + month % 12, 15).isoformat()) < last:
        events.append({"date": date, "code": ""})
        month += every_months
    return events + [{"date": last, "code": code}]


@pytest.mark.parametrize("last, every_months", [("2027-01-15", 1), ("2035-01-15", 24), ("2035-01-15", 240)],
                         ids=["monthly events", "events two years apart", "events today and at the payment's event"])
def test_a_payment_valued_on_a_path_is_a_martingale_whatever_the_events(example_context, last, every_months):
    mean, error = scripted_mean(example_context, with_events(last, every_months, 'v = pays 1 on "2045-01-15";'))
    exact = example_context.curve("SOFR").discount_factor("2045-01-15")
    # Deflated by the bond to its own date, the payment may come back exact but for rounding.
    assert abs(mean - exact) < 3 * error + 1e-12 * exact


# Decades out the LGM's own numeraire spreads like exp(H(T)^2 zeta(t)): a bond to 2080 paid in
# 2060 came back at 1.54, 0.96, 1.60 and 0.97 times its value on seeds 1 to 4 (1.22 to 1.32 with
# control variates). Deflated by the bond to the last payment, it is its value on every seed.
@pytest.mark.parametrize("result_variable", [None, "v"], ids=["plain mean", "with a result variable"])
@pytest.mark.parametrize("event, code", [("2060-01-15", 'v = pays Df("2080-01-15") on "2060-01-15";'),
                                         ("2080-01-15", 'v = pays 1 on "2080-01-15";')],
                         ids=["a bond paid decades out", "its payment"])
def test_a_claim_decades_out_has_the_precision_of_its_paths(example_context, event, code, result_variable):
    product = {"events": [{"date": "2025-01-15", "code": "v = 0;"}, {"date": event, "code": code}],
               "currency": "USD", "models": [lgm()], "result_variable": result_variable}
    exact = example_context.curve("SOFR").discount_factor("2080-01-15")
    for seed in range(1, 5):
        value = example_context.evaluate_script(product, n_paths=20000, seed=seed)["v"]
        assert value == pytest.approx(exact, rel=1e-3), seed


# A strong mean reversion (lambda 3, 300 % a year) or a payment in 2150 puts the own numeraire's
# exp(H^2 zeta / 2) beyond any double, while the bond to the last payment, which such a script
# is deflated by, stays a number: the payment is worth its discount factor. Beyond that, where
# the factor's variance itself overflows, the script is refused before any path, naming the
# model and what to change; with lambda 3 % instead of 3 it prices.
@pytest.mark.parametrize("reversion, date", [(3.0, "2030-01-15"), (0.03, "2150-01-15")],
                         ids=["lambda 3", "a payment in 2150"])
def test_a_payment_whose_own_numeraire_overflows_is_worth_its_discount_factor(example_context, reversion, date):
    product = {"events": [{"date": "2025-01-15", "code": "v = 0;"}, {"date": date, "code": f'v = pays 1 on "{date}";'}],
               "currency": "USD", "models": [lgm(reversion=reversion)]}
    exact = example_context.curve("SOFR").discount_factor(date)
    assert example_context.evaluate_script(product, n_paths=1000)["v"] == pytest.approx(exact, rel=1e-12)


def test_a_numeraire_beyond_double_precision_is_refused_naming_its_model(example_context):
    def pays_in_2150(reversion):
        return {"events": [{"date": "2025-01-15", "code": "v = 0;"},
                           {"date": "2150-01-15", "code": 'v = pays 1 on "2150-01-15";'}],
                "currency": "USD", "models": [lgm(reversion=reversion)]}

    with raises_exactly("Invalid value error: Script numeraire on 2150-01-15 is beyond what a double carries on some "
                      "paths: under the model of SOFR (lambda 3 and sigma 0.01) its logarithm's variance overflows a "
                      "double there; give the model of SOFR a smaller lambda or sigma (lambda is a rate per year: 3 "
                      "is 300 %, and 3 % is 0.03), or simulate a script ending before 2150-01-15"):
        example_context.evaluate_script(pays_in_2150(3.0), n_paths=16)
    exact = example_context.curve("SOFR").discount_factor("2150-01-15")
    assert example_context.evaluate_script(pays_in_2150(0.03), n_paths=16)["v"] == pytest.approx(exact, rel=1e-12)


# A script that pays after today is deflated by the zero bond to its last payment, whatever the
# payoff and whatever the market, so no bump can switch its numeraire. Ten years out a caplet and
# a floorlet then spread alike over 16 seeds of 1,000 paths, some 0.3 % of their value; the own
# numeraire would damp the caplet to 0.08 % and swell the floorlet to 1 %.
@pytest.mark.parametrize("payoff", ["max(f - 0.04, 0)", "max(0.04 - f, 0)"], ids=["caplet", "floorlet"])
def test_a_script_paying_after_today_is_deflated_by_the_bond_to_its_last_payment(example_context, payoff):
    code = (f'f = RateIndex("SOFR", "2035-01-15", "2035-07-15"); '
            f'v = pays 1000000 * 0.5 * {payoff} on "2035-07-15";')
    product = {"events": [{"date": "2025-01-15", "code": "v = 0;"}, {"date": "2035-01-15", "code": code}],
               "currency": "USD", "models": [lgm()]}
    values = [example_context.evaluate_script(product, n_paths=1000, seed=seed)["v"] for seed in range(1, 17)]
    mean = sum(values) / len(values)
    deviation = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
    assert 1e-3 * mean < deviation < 5e-3 * mean, deviation / mean


# A caplet and a floorlet fixed 30 years out, on 3M SOFR at its forward: their closed forms
# over 16 seeds of 512 paths, each seed within a few parts in a thousand as at one year. With
# the LGM's own numeraire the floorlet's seeds spread by a fifth of its value.
@pytest.mark.parametrize("payoff", ["max(f - k, 0)", "max(k - f, 0)"], ids=["caplet", "floorlet"])
def test_a_caplet_or_floorlet_thirty_years_out_is_its_closed_form_as_precisely_as_a_short_one(example_context, payoff):
    curve = example_context.curve("SOFR")
    start, end, tau = "2055-01-15", "2055-04-15", 90 / 360
    k = curve.forward_rate(start, end)
    put = 1e6 * (1 + k * tau) * bond_put(curve, start, end, 1 / (1 + k * tau))
    # At the forward, the caplet is the put on the bond and the floorlet the call: the same value.
    exact = put
    code = (f'f = RateIndex("SOFR", "{start}", "{end}"); k = {k!r}; '
            f'v = pays 1000000 * {payoff} * cvg("{start}", "{end}", "Actual360") on "{end}";')
    mean, error = scripted_mean(example_context, [{"date": "2025-01-15", "code": "v = 0;"}, {"date": start, "code": code}])
    assert abs(mean - exact) < 3 * error, (mean, exact, error)
    assert error < 2e-3 * exact


CAPLET = ('f = RateIndex("SOFR", "2026-01-15", "2026-04-15"); '
          'v = pays 1000000 * max(f - 0.04, 0) * cvg("2026-01-15", "2026-04-15", "Actual360") on "2026-04-15";')


@pytest.mark.parametrize("every_months", [1, 12], ids=["monthly events", "events today and at expiry"])
def test_a_scripted_caplet_and_swaptions_are_their_closed_forms_whatever_the_events(example_context, every_months):
    curve = example_context.curve("SOFR")
    # The caplet on 3M SOFR fixed 2026-01-15 at 4 % on 1 million: (1 + K tau) puts on the bond to the payment.
    tau = 90 / 360
    caplet = 1e6 * (1 + 0.04 * tau) * bond_put(curve, "2026-01-15", "2026-04-15", 1 / (1 + 0.04 * tau))
    mean, error = scripted_mean(example_context, with_events("2026-01-15", every_months, CAPLET))
    assert abs(mean - caplet) < 3 * error, (mean, caplet, error)

    # 1Yx5Y payer and receiver at the forward swap rate, annual Actual360 fixed coupons,
    # against Jamshidian's sums of bond puts and calls at the critical factor.
    payments = [f"{year}-01-15" for year in range(2027, 2032)]
    accruals = [(datetime.date.fromisoformat(b) - datetime.date.fromisoformat(a)).days / 360
                for a, b in zip(["2026-01-15"] + payments, payments)]
    rate = (curve.discount_factor("2026-01-15") - curve.discount_factor(payments[-1])) / sum(
        a * curve.discount_factor(p) for a, p in zip(accruals, payments))
    coupons = [rate * a for a in accruals[:-1]] + [1 + rate * accruals[-1]]
    h_expiry, zeta_expiry = lgm_h(years("2026-01-15")), lgm_zeta(years("2026-01-15"))

    def bond(payment, x):
        h = lgm_h(years(payment))
        return (curve.discount_factor(payment) / curve.discount_factor("2026-01-15") *
                math.exp(-(h - h_expiry) * x - 0.5 * (h * h - h_expiry * h_expiry) * zeta_expiry))
    low, high = -1.0, 1.0
    for _ in range(200):
        middle = (low + high) / 2
        low, high = (middle, high) if sum(c * bond(p, middle) for c, p in zip(coupons, payments)) > 1 else (low, middle)
    strikes = [bond(p, (low + high) / 2) for p in payments]
    payer = 1e6 * sum(c * bond_put(curve, "2026-01-15", p, k) for c, p, k in zip(coupons, payments, strikes))
    receiver = payer + 1e6 * sum(c * curve.discount_factor(p) for c, p in zip(coupons, payments)) - \
        1e6 * curve.discount_factor("2026-01-15")
    annuity = " + ".join(f'{c!r} * Df("{p}")' for c, p in zip(coupons, payments))
    for sign, exact in [("1 - b", payer), ("b - 1", receiver)]:
        mean, error = scripted_mean(example_context,
                                    with_events("2026-01-15", every_months, f"b = {annuity}; v = pays 1000000 * max({sign}, 0);"))
        assert abs(mean - exact) < 3 * error, (sign, mean, exact, error)


TERM_CAPLET = ('f = RateIndex("TermSOFR3m", "2027-01-15", "2027-04-15"); tau = cvg("2027-01-15", "2027-04-15", '
               '"Actual360"); v = pays 1000000 * max(f - 0.04, 0) * tau on "2027-04-15"; '
               'w = pays 1000000 * (f - 0.04) * tau on "2027-04-15";')


# A curve of the script's currency without a model of its own moves with the discount index's
# factor, by its law, on its own curve today: term SOFR is SOFR's factor plus a fixed spread.
# Its forward then keeps its value today (the FRA), and its caplet is a put on the SOFR bond
# struck at the spread-adjusted ratio A / (1 + K tau), A = (P3(T1) / P3(T2)) / (P(T1) / P(T2)).
@pytest.mark.parametrize("every_months", [1, 24], ids=["monthly events", "events today and at the fixing"])
def test_a_curve_without_a_model_moves_with_the_discount_factor_as_a_fixed_spread(example_context, every_months):
    sofr, term = example_context.curve("SOFR"), example_context.curve("TermSOFR3m")
    tau = 90 / 360
    spread_ratio = (term.discount_factor("2027-01-15") / term.discount_factor("2027-04-15")) / (
        sofr.discount_factor("2027-01-15") / sofr.discount_factor("2027-04-15"))
    forward = (term.discount_factor("2027-01-15") / term.discount_factor("2027-04-15") - 1) / tau
    fra = 1e6 * tau * (forward - 0.04) * sofr.discount_factor("2027-04-15")
    caplet = 1e6 * (1 + 0.04 * tau) * bond_put(sofr, "2027-01-15", "2027-04-15", spread_ratio / (1 + 0.04 * tau))
    events = with_events("2027-01-15", every_months, TERM_CAPLET)
    for variable, exact in [("v", caplet), ("w", fra)]:
        mean, error = scripted_mean(example_context, events, variable)
        assert abs(mean - exact) < 3 * error, (variable, mean, exact, error)


def monthly_dates(first, last):
    dates, month = [], 1
    while (date := datetime.date(2025 + month // 12, 1 + month % 12, 15).isoformat()) <= last:
        if date >= first:
            dates.append(date)
        month += 1
    return dates


def discount_read(curve, maturity, dates):
    """Events paying, on each of `dates`, the discount factor to `maturity` read on `curve`."""
    return [{"date": "2025-01-15", "code": "v = 0;"}] + [
        {"date": date, "code": f'v = v + pays Df("{maturity}", "{curve}");'} for date in dates]


def discount_read_value(context, curve, maturity, dates):
    # Term SOFR read on t is SOFR's bond times a fixed spread: P3(t, T) = P(t, T) A, with
    # A = (P3(T) / P3(t)) / (P(T) / P(t)), so it is worth P3(T) P(t) / P3(t) today.
    sofr, read = context.curve("SOFR"), context.curve(curve)
    return sum(read.discount_factor(maturity) / read.discount_factor(t) * sofr.discount_factor(t) for t in dates)


# With a result variable, the discount factors and forwards a script reads are control
# variates, whose values today must be their means under the script's measure: a read of
# term SOFR is not worth term SOFR's discount factor today. The controls leave only a tiny
# spread over seeds, so a mean off by a fraction of a basis point shows.
@pytest.mark.parametrize("events, exact", [
    (discount_read("TermSOFR3m", "2032-01-15", ["2028-01-15"]),
     lambda c: discount_read_value(c, "TermSOFR3m", "2032-01-15", ["2028-01-15"])),
    (discount_read("SOFR", "2032-01-15", ["2028-01-15"]),
     lambda c: discount_read_value(c, "SOFR", "2032-01-15", ["2028-01-15"])),
    (discount_read("TermSOFR3m", "2030-01-15", monthly_dates("2025-02-15", "2027-12-15")),
     lambda c: discount_read_value(c, "TermSOFR3m", "2030-01-15", monthly_dates("2025-02-15", "2027-12-15"))),
    ([{"date": "2025-01-15", "code": "v = 0;"}, {"date": "2027-01-15", "code": TERM_CAPLET.replace("w =", "fra =")
                                                                              .replace("v =", "caplet =")
                                                 + " v = fra;"}],
     lambda c: 1e6 * 0.25 * (c.curve("TermSOFR3m").forward_rate("2027-01-15", "2027-04-15") - 0.04) *
     c.curve("SOFR").discount_factor("2027-04-15")),
], ids=["term sofr read once", "the discount index read once", "term sofr read monthly", "term sofr fra"])
def test_control_variates_keep_the_mean_of_a_read_of_any_curve_of_the_currency(example_context, events, exact):
    product = {"events": events, "currency": "USD", "models": [lgm()], "result_variable": "v"}
    values = [example_context.evaluate_script(product, n_paths=1000, seed=seed)["v"] for seed in range(1, 9)]
    mean = sum(values) / len(values)
    error = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1) / len(values))
    expected = exact(example_context)
    assert abs(mean - expected) < 4 * error + 1e-12 * abs(expected), (mean, expected, error)


@pytest.mark.parametrize("models, code, text", [
    ([lgm(), lgm("TermSOFR3m", sigma=0.02)], 'x = RateIndex("TermSOFR3m", "2027-01-15", "2027-04-15");',
     "script reads TermSOFR3m, whose model from the script's models has lambda 0.03 and sigma 0.02, but a script "
     "simulates one rate factor, that of its discount index SOFR, and every USD curve it reads moves with it by its law "
     "(lambda 0.03 and sigma 0.01), as a fixed spread to SOFR; leave TermSOFR3m out of the script's models, or give "
     "it SOFR's model"),
    ([lgm()], 'x = Df("2026-01-15", "Collateral(EUR/USD)");',
     "script reads COLL:EUR/USD, a EUR curve, but a script simulates one rate factor, that of its discount index SOFR, "
     "which moves USD curves only; a script reads curves of its own currency"),
], ids=["a law of its own", "a curve of another currency"])
def test_a_curve_that_cannot_move_with_the_scripts_factor_is_refused_before_any_path(example_context, models, code,
                                                                                    text):
    with raises_exactly(text):
        example_context.evaluate_script(script(events=[{"date": "2026-01-15", "code": code}], result_variable=None,
                                               models=models), n_paths=10)


def test_a_model_from_the_configurations_that_is_not_the_factors_law_says_where_to_mend_it():
    pricers = [corvane.PricerConfiguration.from_dict(swap_pricer(lgm(), lgm("TermSOFR3m", sigma=0.02)))]
    code = 'x = RateIndex("TermSOFR3m", "2027-01-15", "2027-04-15");'
    with corvane.PricingContext(**example_market(pricer_configurations=pricers)) as context:
        with raises_exactly("script reads TermSOFR3m, whose model from the context's configurations has lambda 0.03 and "
                            "sigma 0.02, but a script simulates one rate factor, that of its discount index SOFR, and "
                            "every USD curve it reads moves with it by its law (lambda 0.03 and sigma 0.01), as a fixed "
                            "spread to SOFR; give TermSOFR3m SOFR's model in the script's models, which come first"):
            context.evaluate_script(script(events=[{"date": "2026-01-15", "code": code}], result_variable=None,
                                           models=[]), n_paths=10)
        # Given the factor's model in the script, it follows.
        value = context.evaluate_script(script(events=[{"date": "2026-01-15", "code": code}], result_variable=None,
                                               models=[lgm(), lgm("TermSOFR3m")]), n_paths=10)
        assert value["x"] == pytest.approx(context.curve("TermSOFR3m").forward_rate("2027-01-15", "2027-04-15"), rel=0.05)


# Slips a new user makes, each refused when the script is read, at its line and column within
# its event, with what to write instead (the last text in backquotes); written that way, the
# script runs and means what was meant.
def payment_of_100(context):
    return 100 * context.curve("SOFR").discount_factor("2026-04-15")


@pytest.mark.parametrize("code, slip, message, expected", [
    ("L = 0.04;\nalive = 1; if L > 0 { alive == 0; } v = alive;", "alive == 0;",
     "Error at line 2, column 29: `alive == 0` compares and drops the result; did you mean `=`, as in `alive = 0;`?",
     0.0),
    ('v = pays on "2026-04-15";', 'pays on "2026-04-15"',
     'Error at line 1, column 10: a payment needs an amount; write it after pays, as in `pays 100 on "2026-04-15"`',
     payment_of_100),
    ("L = 0.04; v = 0;\nif 0.03 < L < 0.045 { v = 1; }", "0.03 < L < 0.045",
     "Error at line 2, column 13: comparisons do not chain; write `0.03 < L and L < 0.045`", 1.0),
    ("L = 0.05; v = 0;\nif 0.03 < L < 0.045 { v = 1; }", "0.03 < L < 0.045",
     "Error at line 2, column 13: comparisons do not chain; write `0.03 < L and L < 0.045`", 0.0),
    ("v = 0; if True { v = 1; }", "True",
     "Error at line 1, column 11: `True` is not a word of the script language, whose truth values are `true` and "
     "`false`: did you mean `true`?", 1.0),
    ('L = 0.03; called = L < 0.04;\nv = 0; if called == 1 { v = pays 100 on "2026-04-15"; }', "called = L < 0.04;",
     "Error at line 1, column 22: a comparison cannot be kept in a variable: write "
     "`called = 0; if L < 0.04 { called = 1; }`", payment_of_100),
    ("L = 0.05; v = 0; v += L < 0.04;", "v += L < 0.04;",
     "Error at line 1, column 25: a comparison cannot be added to a variable: write `if L < 0.04 { v += 1; }`", 0.0),
    ("L = 0.03; v = fif(L < 0.04, 1, 0, 0.0002);", "L < 0.04",
     "Error at line 1, column 21: a comparison cannot be an argument of fif: fif's first argument is the number whose "
     "sign decides, here `0.04 - L`", 1.0),
    ("n = 2 - 1; L = 0.03; v = 0;\nif n = 1 and L <= 0.035 { v = 1; }", "n = 1",
     "Error at line 2, column 6: `=` assigns, and a condition compares: did you mean `==`, as in `n == 1`?", 1.0),
    ("L = 0.035; v = 0;\nif L < 0.03 { v = 1; } elif L < 0.04 { v = 2; }", "elif L < 0.04 { v = 2; }",
     "Error at line 2, column 24: `elif` is not a word of the script language, whose else takes a block: did you "
     "mean `else { if L < 0.04 { v = 2; } }`?", 2.0),
], ids=["comparison as a statement", "payment without an amount", "chained comparison, inside the range",
        "chained comparison, outside the range", "True", "comparison kept in a variable", "comparison added",
        "comparison as fif's sign", "= in a condition", "elif"])
def test_a_slip_is_refused_when_read_with_a_rewrite_that_runs(example_context, code, slip, message, expected):
    obj = script(events=[{"date": "2026-01-15", "code": code}], result_variable="v")
    with raises_exactly("parsing script event dated 2026-01-15: Parsing error: " + message):
        corvane.ScriptedProduct.from_dict(obj)
    rewrite = message.split("`")[-2]
    remedied = script(events=[{"date": "2026-01-15", "code": code.replace(slip, rewrite)}], result_variable="v")
    value = example_context.evaluate_script(remedied, n_paths=16)["v"]
    assert value == pytest.approx(expected(example_context) if callable(expected) else expected, rel=1e-12)


# A ScriptedProduct has its own road, which evaluate names rather than a pricer to register.
def test_evaluate_given_a_scripted_product_names_evaluate_script(example_context):
    product = corvane.ScriptedProduct.from_dict(script(events=[
        {"date": "2026-01-15", "code": 'v = pays 100 on "2026-04-15";'}], result_variable="v"))
    road = ("a ScriptedProduct is valued by simulation: call PricingContext.evaluate_script(product, n_paths, seed) "
            "instead of evaluate")
    with raises_noted(road, ["while evaluating trade 'script'"], TypeError):
        example_context.evaluate(product)
    with raises_noted(road, ["while evaluating trade 'script'"]):
        example_context.evaluate(corvane.Trade(product, "2025-01-15"))
    value = example_context.evaluate_script(product, n_paths=16)["v"]
    assert value == pytest.approx(payment_of_100(example_context), rel=1e-12)


# A flag set to true or false, in any branch, is read by an if as a flag set to 1 or 0 is
# compared: the note is worth the same to the bit, and a script with no rate at all runs.
FLAG_FORMS = [
    ("alive = true;", 'if alive and L < 0.04 { v = v + pays 100 on "2026-04-15"; alive = false; }'),
    ("alive = 1;", 'if alive == 1 and L < 0.04 { v = v + pays 100 on "2026-04-15"; alive = 0; }'),
]


def test_a_flag_held_as_true_or_false_is_the_flag_held_as_one_or_zero(example_context):
    def note(initial, body):
        return {"events": [{"date": "2025-01-15", "code": initial + " v = 0;"},
                           {"date": "2026-01-15", "code": 'L = RateIndex("SOFR", "2026-01-15", "2026-04-15"); ' + body},
                           {"date": "2026-02-16", "code": 'L = RateIndex("SOFR", "2026-02-16", "2026-04-15"); ' + body}],
                "currency": "USD", "result_variable": "v", "models": [lgm()]}
    as_truth, as_number = (example_context.evaluate_script(note(*form), n_paths=2000, seed=3)["v"] for form in FLAG_FORMS)
    assert 0 < as_truth < 100 and as_truth == as_number
    flags = {"events": [{"date": "2025-01-15", "code": "x = 1; ok = true; if ok { x = 3; } "
                                                   "no = false; n = 2; if n > 1 { no = true; } y = 0; if no { y = 1; }"}],
             "currency": "USD", "models": [lgm()]}
    assert example_context.evaluate_script(flags, n_paths=4) == {"x": 3, "n": 2, "y": 1}
