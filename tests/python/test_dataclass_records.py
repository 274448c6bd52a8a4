"""Dataclass instances as records: read by their field names exactly as the dict form."""
import dataclasses
import re
from typing import Optional

import pytest

import corvane
from corvane import CorvaneError, CurveConfiguration, FxStore, Scenario


@dataclasses.dataclass
class CashflowRow:
    payment_date: str
    type: str
    amount: float
    currency: str
    accrual_period: float = 0.0


@dataclasses.dataclass
class CashflowRowWithoutCurrency:
    payment_date: str
    type: str
    amount: float


@dataclasses.dataclass
class CashflowRowWithDesk:
    payment_date: str
    type: str
    amount: float
    currency: str
    desk: str


@dataclasses.dataclass
class FxRate:
    base: str
    quote: str
    rate: float


@dataclasses.dataclass
class ScenarioRecord:
    target: str
    shock: float
    scenario_type: Optional[str]


@dataclasses.dataclass
class CurveRecord:
    market_index: str
    currency: str


def _as_dict(record):
    return {field.name: getattr(record, field.name) for field in dataclasses.fields(record)}


def _table(results):
    return results.cashflows.to_dict("list")


def test_cashflow_rows_read_from_dataclasses_as_from_dicts():
    rows = [CashflowRow("2025-07-02", "Fixed", 100, "USD"),
            CashflowRow("2026-01-02", "Floating", -5.5, corvane.Currency.EUR, accrual_period=0.5)]
    from_dataclasses = corvane.EvaluationResults("2025-01-02", "X", cashflows=rows)
    from_dicts = corvane.EvaluationResults("2025-01-02", "X", cashflows=[_as_dict(r) for r in rows])
    assert _table(from_dataclasses) == _table(from_dicts)
    assert _table(from_dataclasses)["currency"] == ["USD", "EUR"]
    assert _table(from_dataclasses)["accrual_period"] == [0.0, 0.5]


def test_dataclasses_nested_in_dicts_and_lists_are_read_too():
    store = FxStore.from_dict([FxRate("EUR", "USD", 1.0305), {"base": "GBP", "quote": "USD", "rate": 1.2212}])
    assert store.rate("EUR", "GBP") == 1.0305 / 1.2212
    scenario = Scenario.from_dict(ScenarioRecord("SOFR", 1, "Relative"))
    assert (scenario.target, scenario.shock, scenario.scenario_type) == ("SOFR", 1.0, corvane.ScenarioType.Relative)


def _message_of(read, record):
    with pytest.raises(CorvaneError) as error:
        read(record)
    return str(error.value)


CASES = [
    (lambda r: corvane.EvaluationResults("2025-01-02", "X", cashflows=[r]),
     CashflowRowWithoutCurrency("2025-07-02", "Fixed", 1.0), "invalid cashflows: missing field `currency`"),
    (FxStore.from_dict, [FxRate("EUR", "USD", "high")],
     "invalid fx rates: field `[0].rate`: unexpected type: 'str' object cannot be converted to 'float'"),
    (Scenario.from_dict, ScenarioRecord("SOFR", 1, None), "invalid scenario: field `scenario_type`: expected either a str or dict for enum"),
    (CurveConfiguration.from_dict, CurveRecord("SOFR", "USD"),
     "invalid curve configuration: unknown field `currency`, expected one of `market_index`, `day_counter`, "
     "`interpolator`, `enable_extrapolation`, `quotes`"),
]


@pytest.mark.parametrize("read, record, message", CASES,
                         ids=["missing-field", "wrong-type", "null-enum", "unknown-field-rejected"])
def test_a_faulty_dataclass_gives_the_message_of_the_same_dict(read, record, message):
    as_dict = [_as_dict(r) for r in record] if isinstance(record, list) else _as_dict(record)
    assert _message_of(read, record) == message
    assert _message_of(read, as_dict) == message


def test_an_extra_field_is_skipped_where_the_dict_form_skips_it():
    row = CashflowRowWithDesk("2025-07-02", "Fixed", 1.0, "USD", desk="rates")
    with pytest.warns(UserWarning, match="^cashflows: unknown key 'desk' in struct CashflowInput is ignored$"):
        results = corvane.EvaluationResults("2025-01-02", "X", cashflows=[row])
    assert _table(results)["amount"] == [1.0]


def test_a_dataclass_class_is_not_a_record():
    with pytest.raises(CorvaneError, match=re.escape("invalid fx rates: field `[0]`: unsupported type type")):
        FxStore.from_dict([FxRate])


def test_a_dataclass_holding_itself_ends_in_the_depth_limit():
    @dataclasses.dataclass
    class Looped:
        payment_date: str
        inner: object = None

    looped = Looped("2025-07-02")
    looped.inner = looped
    with pytest.raises(CorvaneError, match="recursion limit exceeded"):
        corvane.EvaluationResults("2025-01-02", "X", cashflows=[looped])
