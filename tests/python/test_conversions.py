import datetime
import json
import math
import re

import pytest

import corvane
from corvane import CorvaneError, Date, Period


def test_a_core_failure_is_a_corvane_error_carrying_the_core_text_alone():
    with pytest.raises(Exception) as caught:
        Date(2024, 1, 31).add_period("5X")
    assert type(caught.value) is CorvaneError
    assert caught.value.args == ("invalid period '5X': Period operation error: Invalid time unit (X)",)


@pytest.mark.parametrize(
    "period, expected",
    [
        (Period(1, corvane.TimeUnit.Months), Date(2024, 2, 29)),
        ("1Y6M", Date(2025, 7, 31)),
        ("2W", Date(2024, 2, 14)),
    ],
    ids=["Period", "text sums its tokens", "weeks"],
)
def test_period_arguments_take_period_objects_and_text(period, expected):
    assert Date(2024, 1, 31).add_period(period) == expected


@pytest.mark.parametrize(
    "value, type_name",
    [(3, "int"), (None, "NoneType"), (["3M"], "list"), (3.0, "float")],
    ids=["int", "None", "list", "float"],
)
def test_period_arguments_of_another_kind_name_the_type_given(value, type_name):
    message = f"invalid period: expected a Period or string like '5Y', got {type_name}"
    with pytest.raises(CorvaneError, match=re.escape(message) + "$"):
        Date(2024, 1, 31).add_period(value)


class FieldsOnly:
    """Not a date, but it has the three integer fields a date argument reads."""

    def __init__(self, year, month, day):
        self.year, self.month, self.day = year, month, day


TARGET = corvane.Calendar("TARGET")


@pytest.mark.parametrize(
    "date",
    [
        Date(2024, 12, 25),
        "2024-12-25",
        datetime.date(2024, 12, 25),
        datetime.datetime(2024, 12, 25, 17, 30),
        FieldsOnly(2024, 12, 25),
    ],
    ids=["Date", "text", "datetime.date", "datetime.datetime", "any year-month-day object"],
)
def test_date_arguments_take_each_accepted_form(date):
    assert TARGET.adjust(date, "Following") == Date(2024, 12, 27)


def parse_error(text):
    with pytest.raises(CorvaneError) as caught:
        Date.parse(text, "%Y-%m-%d")
    return str(caught.value)


EXPECTED_A_DATE = "invalid date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got "


@pytest.mark.parametrize(
    "value, message",
    [
        (20241225, EXPECTED_A_DATE + "int"),
        (None, EXPECTED_A_DATE + "NoneType"),
        (FieldsOnly(2024, -1, 5), EXPECTED_A_DATE + "FieldsOnly"),
        (FieldsOnly(2024.0, 1, 5), EXPECTED_A_DATE + "FieldsOnly"),
        # A text is never read as an object, and impossible fields fail as their text would.
        ("2024-02-30", parse_error("2024-02-30")),
        (FieldsOnly(2023, 2, 29), parse_error("2023-02-29")),
    ],
    ids=["int", "None", "negative month", "float year", "impossible text", "impossible fields"],
)
def test_date_arguments_that_cannot_be_read_say_why(value, message):
    with pytest.raises(CorvaneError, match=re.escape(message) + "$"):
        TARGET.is_business_day(value)


# A date argument that does not parse names the parameter and the text it was given, with the
# parser's reason at its end, whichever function took it.
SWAP_ARGUMENTS = ("S", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR")


@pytest.mark.parametrize("call, message", [
    (lambda: corvane.Swap("S", "2025-13-45", *SWAP_ARGUMENTS[2:]),
     "invalid start_date '2025-13-45': Date parsing error: input is out of range"),
    (lambda: corvane.Swap(*SWAP_ARGUMENTS[:2], "2030-02-30", *SWAP_ARGUMENTS[3:]),
     "invalid maturity_date '2030-02-30': Date parsing error: input is out of range"),
    (lambda: corvane.Trade(corvane.Swap(*SWAP_ARGUMENTS), "15/01/2025"),
     "invalid trade_date '15/01/2025': Date parsing error: input contains invalid characters"),
    (lambda: corvane.CallScheduleEntry(start_date="2028-01-15", end_date="2034-07-32"),
     "invalid end_date '2034-07-32': Date parsing error: input is out of range"),
    (lambda: TARGET.business_days_between("2025-01-15", FieldsOnly(2025, 2, 29)),
     "invalid to '2025-02-29': Date parsing error: input is out of range"),
    (lambda: corvane.ZeroRateTermStructure("2025-01-15", ["2026-01-15", "2027-01-32"], [0.03, 0.03]),
     "invalid dates '2027-01-32': Date parsing error: input is out of range"),
], ids=["swap start", "swap maturity", "trade date", "call window end", "calendar fields", "curve pillar"])
def test_a_date_that_does_not_parse_names_its_argument_and_text(call, message):
    with pytest.raises(CorvaneError, match="^" + re.escape(message) + "$"):
        call()


# A NaN or an infinity in a configuration is refused naming where it stands: the key path,
# which holds the model's tag where the number belongs to a model, before the reader's words.
# A JSON file written by Python's json module carries the same values and gets the same words.
HULL_WHITE = {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}
BROWNIAN = {"BrownianMotion": {"parameter_source": {"Fixed": {"volatility": 0.2}}, "dividend_rate": 0.01}}
PRICER = {"instrument_type": "SteppedCouponBond",
          "pricer": {"TreeBased": {"time_grid": {"steps_per_year": 48, "max_steps": 2048}}},
          "models": [{"market_index": "SOFR", "model": HULL_WHITE}]}
SIMULATION = {"market_index": "SOFR", "model": HULL_WHITE, "horizon": "1Y"}
XVA = {"model_configs": [{"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}],
       "fx_configs": [{"foreign_currency": "EUR", "fx_vol": 0.1, "rho": 0.2}], "n_paths": 64, "seed": 42,
       "frequency": "Quarterly"}
SCRIPT = {"identifier": "D", "currency": "USD", "result_variable": "x",
          "events": [{"date": "2026-01-15", "code": "x = 1;"}],
          "models": [{"market_index": "SOFR", "model": HULL_WHITE}]}

# (class, phrase, whether the file's message carries the file and position, record)
CONFIGURATIONS = {
    "pricer": (corvane.PricerConfiguration, "pricer configuration", False, PRICER),
    "simulation": (corvane.SimulationConfiguration, "simulation configuration", False, SIMULATION),
    "xva": (corvane.XvaConfig, "xva config", True, XVA),
    "script": (corvane.ScriptedProduct, "scripted product", True, SCRIPT),
}


def with_value(record, path, value):
    """A deep copy of `record` with `value` at the key path (list positions as ints)."""
    record = json.loads(json.dumps(record))
    *parents, last = path
    target = record
    for key in parents:
        target = target[key]
    target[last] = value
    return record


def brownian(**changes):
    return {"BrownianMotion": BROWNIAN["BrownianMotion"] | changes}


# (configuration, where the number goes, the number, the key path the message names)
NON_FINITE = [
    ("pricer", ["models", 0, "model", "HullWhite", "alpha"], math.nan, "models[0].model.HullWhite.alpha"),
    ("pricer", ["models", 0, "model", "HullWhite", "parameter_source", "Fixed", "sigma"], math.inf,
     "models[0].model.HullWhite.parameter_source.Fixed.sigma"),
    ("simulation", ["model", "HullWhite", "alpha"], -math.inf, "model.HullWhite.alpha"),
    ("simulation", ["model"], brownian(dividend_rate=math.nan), "model.BrownianMotion.dividend_rate"),
    ("simulation", ["model"], brownian(parameter_source={"Fixed": {"volatility": math.inf}}),
     "model.BrownianMotion.parameter_source.Fixed.volatility"),
    ("xva", ["model_configs", 0, "lambda"], math.nan, "model_configs[0].lambda"),
    ("xva", ["model_configs", 0, "parameter_source", "Fixed", "sigma"], -math.inf,
     "model_configs[0].parameter_source.Fixed.sigma"),
    ("xva", ["fx_configs", 0, "fx_vol"], math.inf, "fx_configs[0].fx_vol"),
    ("script", ["models", 0, "model", "HullWhite", "alpha"], math.nan, "models[0].model.HullWhite.alpha"),
    ("script", ["models", 0, "model", "HullWhite", "parameter_source", "Fixed", "sigma"], math.inf,
     "models[0].model.HullWhite.parameter_source.Fixed.sigma"),
]


def non_finite_text(record):
    """The text the reader prints for the one non-finite number in `record`."""
    found = []

    def walk(value):
        if isinstance(value, float) and not math.isfinite(value):
            found.append("NaN" if math.isnan(value) else "inf" if value > 0 else "-inf")
        for item in value.values() if isinstance(value, dict) else value if isinstance(value, list) else []:
            walk(item)

    walk(record)
    assert len(found) == 1
    return found[0]


@pytest.mark.parametrize("case, path, value, field", NON_FINITE, ids=[f"{c[0]}-{c[3]}" for c in NON_FINITE])
def test_a_non_finite_number_names_its_field_in_every_configuration(tmp_path, case, path, value, field):
    cls, phrase, file_named, record = CONFIGURATIONS[case]
    record = with_value(record, path, value)
    reason = f"invalid value: floating point `{non_finite_text(record)}`, expected a finite number"
    with pytest.raises(CorvaneError, match="^" + re.escape(f"invalid {phrase}: field `{field}`: {reason}") + "$"):
        cls.from_dict(record)
    text = json.dumps(record)  # NaN, Infinity and -Infinity, as Python writes them
    file = tmp_path / "config.json"
    file.write_text(text)
    literal = re.search(r"-?Infinity|NaN", text)
    expected = (f"invalid {phrase} in '{file}': field `{field}`: {reason} at line 1 column {literal.end()}"
                if file_named else f"invalid {phrase}: field `{field}`: {reason}")
    with pytest.raises(CorvaneError, match="^" + re.escape(expected) + "$"):
        cls.from_json(str(file))


def test_the_configurations_read_with_finite_numbers():
    # The records above are valid as they stand: each failure is the non-finite number's.
    for cls, _, _, record in CONFIGURATIONS.values():
        cls.from_dict(record)
    corvane.SimulationConfiguration.from_dict(dict(SIMULATION, model=brownian()))
