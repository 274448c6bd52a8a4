"""EvaluationResults built by Python pricers: measures, sensitivities and cash flows."""
import datetime
import re

import pytest

import corvane


def test_a_result_with_only_its_date_and_identifier_has_every_measure_absent():
    results = corvane.EvaluationResults("2025-01-02", "X")
    assert results.identifier == "X" and str(results.evaluation_date) == "2025-01-02"
    for name in ["price", "yield_to_maturity", "ytm", "modified_duration", "z_spread", "oas", "fair_rate",
                 "sensitivities", "raw_sensitivities", "cashflows"]:
        assert getattr(results, name) is None, name


def test_sensitivity_pairs_keep_their_order_and_the_table_sums_repeated_pillars():
    results = corvane.EvaluationResults("2025-01-02", "X", sensitivities=[("B", 1.0), ("A", 2.0), ("B", 3.0)])
    assert results.raw_sensitivities == [("B", 1.0), ("A", 2.0), ("B", 3.0)]
    table = results.sensitivities
    assert list(table.columns) == ["pillar", "value"]
    assert list(zip(table["pillar"], table["value"])) == [("A", 2.0), ("B", 4.0)]


def test_sensitivities_sort_by_label_bytes_whatever_the_insertion_order():
    results = corvane.EvaluationResults("2025-01-02", "X", sensitivities={"a": 1.0, "B": 2.0, "2Y": 3.0, "10Y": 4.0})
    assert [label for label, _ in results.raw_sensitivities] == ["10Y", "2Y", "B", "a"]
    assert list(results.sensitivities["pillar"]) == ["10Y", "2Y", "B", "a"]


def test_empty_sensitivities_are_present_but_empty():
    results = corvane.EvaluationResults("2025-01-02", "X", sensitivities=[])
    assert results.raw_sensitivities == []
    assert list(results.sensitivities.columns) == ["pillar", "value"] and len(results.sensitivities) == 0


@pytest.mark.parametrize(
    "sensitivities",
    [[["A", 1.0]], "A", [("A", "one")], {1: 2.0}, 3.0],
    ids=["lists-not-tuples", "string", "bad-value", "non-str-label", "number"],
)
def test_unreadable_sensitivities_are_refused(sensitivities):
    with pytest.raises(corvane.CorvaneError,
                       match=re.escape("sensitivities must be a mapping or an iterable of (pillar, value) pairs")):
        corvane.EvaluationResults("not a date", "X", sensitivities=sensitivities)


def test_cashflow_records_fill_the_table_with_defaults():
    with pytest.warns(UserWarning, match="^cashflows: unknown key 'desk' in struct CashflowInput is ignored$"):
        results = corvane.EvaluationResults(
            datetime.date(2025, 1, 2), "X",
            cashflows=[
                {"payment_date": corvane.Date(2025, 7, 2), "cashflow_type": "Fixed", "amount": 100,
                 "currency": corvane.Currency.USD, "desk": "ignored"},
                {"payment_date": "2026-01-02", "type": "Floating", "amount": -5.5, "fixing": 0.04,
                 "accrual_period": 0.5, "currency": "EUR", "leg_index": 1},
            ])
    table = results.cashflows
    assert list(table.columns) == ["payment_date", "type", "amount", "fixing", "accrual_period", "currency",
                                   "caplet_strike", "floorlet_strike", "leg_index"]
    assert list(table["payment_date"]) == ["2025-07-02", "2026-01-02"]
    assert list(table["type"]) == ["Fixed", "Floating"]
    assert list(table["accrual_period"]) == [0.0, 0.5] and list(table["leg_index"]) == [0, 1]
    assert list(table["currency"]) == ["USD", "EUR"]


@pytest.mark.parametrize(
    "record, detail",
    [
        ({"payment_date": "2025-07-02", "type": "Fixed", "amount": 1.0}, "missing field `currency`"),
        ({"payment_date": "2025-07-02", "type": "Fixed", "cashflow_type": "Fixed", "amount": 1.0, "currency": "USD"},
         "duplicate field `type`"),
    ],
    ids=["missing-currency", "type-twice"],
)
def test_unreadable_cashflows_name_the_record_fault(record, detail):
    with pytest.raises(corvane.CorvaneError, match=re.escape("invalid cashflows: ") + ".*" + re.escape(detail)):
        corvane.EvaluationResults("2025-01-02", "X", cashflows=[record])


def test_deeply_nested_cashflows_end_in_the_depth_limit_not_a_crash():
    nested = []
    for _ in range(100_000):
        nested = [nested]
    with pytest.raises(corvane.CorvaneError, match="recursion limit exceeded"):
        corvane.EvaluationResults("2025-01-02", "X", cashflows=nested)
    looped = {"payment_date": "2025-07-02"}
    looped["self"] = looped
    with pytest.raises(corvane.CorvaneError, match="recursion limit exceeded"):
        corvane.EvaluationResults("2025-01-02", "X", cashflows=[looped])


def test_repr_shows_the_measures_in_their_fixed_form():
    results = corvane.EvaluationResults("2025-01-02", "SWAP-1", price=101.25, cashflows=[])
    assert repr(results) == ("EvaluationResults(identifier='SWAP-1', evaluation_date='2025-01-02', price=Some(101.25), "
                             "z_spread=None, OAS=None, fair_rate=None, sensitivities=false, cashflows=true)")


@pytest.mark.parametrize(
    "value, text",
    [(1.0, "1.0"), (0.035, "0.035"), (1e-5, "1e-5"), (2.5e-7, "2.5e-7"), (1e16, "1e16"), (-0.0001, "-0.0001"),
     (float("nan"), "NaN"), (float("-inf"), "-inf")],
    ids=["whole", "plain", "small", "small-fraction", "large", "threshold", "nan", "minus-inf"],
)
def test_repr_numbers(value, text):
    results = corvane.EvaluationResults("2025-01-02", "X", fair_rate=value)
    assert f"fair_rate=Some({text})" in repr(results)


def test_bad_sensitivities_are_reported_before_a_bad_date_and_kinds_are_type_errors():
    with pytest.raises(corvane.CorvaneError, match="sensitivities must be"):
        corvane.EvaluationResults(42, "X", sensitivities="A")
    with pytest.raises(corvane.CorvaneError, match="invalid evaluation_date"):
        corvane.EvaluationResults(42, "X")
    with pytest.raises(TypeError, match="identifier"):
        corvane.EvaluationResults("2025-01-02", 7)
    with pytest.raises(TypeError, match="price"):
        corvane.EvaluationResults("2025-01-02", "X", price="cheap")
