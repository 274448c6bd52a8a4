"""The example market's curves and the demo swap against the stored snapshot.

Texts and dates must match exactly. Numbers may move only by rounding: discount factors,
cash-flow amounts and the fair rate by 1e-12 relative, the value by 1e-12 of the notional
(it is a difference of legs), sensitivities by 1e-9 of the largest one. Anything more is a
change of results, and the stored file is regenerated only for a deliberate one.
"""
import json
import math
import pathlib

from example_snapshot import snapshot

STORED = pathlib.Path(__file__).resolve().parent / "data" / "example_snapshot.json"
NOTIONAL = 10_000_000


def number(text):
    return float.fromhex(text) if text.startswith(("0x", "-0x")) else float(text)


def same_number(a, b, rel=0.0, abs_=0.0):
    x, y = number(a), number(b)
    if math.isnan(x) or math.isnan(y):
        return math.isnan(x) and math.isnan(y)
    return math.isclose(x, y, rel_tol=rel, abs_tol=abs_)


def is_number_text(text):
    try:
        number(text)
        return text not in ("None",)
    except ValueError:
        return False


def assert_rows_close(current, stored, key, rel=0.0, abs_=0.0):
    assert len(current) == len(stored), key
    for i, (row, stored_row) in enumerate(zip(current, stored)):
        assert len(row) == len(stored_row), (key, i)
        for a, b in zip(row, stored_row):
            if is_number_text(b) and b.startswith(("0x", "-0x", "nan")):
                assert same_number(a, b, rel, abs_), (key, i, a, b)
            else:
                assert a == b, (key, i, a, b)


def test_curves_and_the_demo_swap_reproduce_the_stored_snapshot():
    stored = json.loads(STORED.read_text())
    current = json.loads(json.dumps(snapshot()))
    assert sorted(current) == sorted(stored)
    assert sorted(current["curves"]) == sorted(stored["curves"])
    for name in sorted(stored["curves"]):
        for part in ("nodes", "grid"):
            assert_rows_close(current["curves"][name][part], stored["curves"][name][part], f"{name} {part}", rel=1e-12)
    assert current["cashflow_columns"] == stored["cashflow_columns"]
    assert_rows_close(current["cashflows"], stored["cashflows"], "cashflows", rel=1e-12)
    assert same_number(current["fair_rate"], stored["fair_rate"], rel=1e-12)
    assert same_number(current["value"], stored["value"], abs_=1e-12 * NOTIONAL)
    largest = max(abs(number(v)) for _, v in stored["sensitivities"])
    assert_rows_close(current["sensitivities"], stored["sensitivities"], "sensitivities", abs_=1e-9 * largest)
