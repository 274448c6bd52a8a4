import math
import re

import pytest

from corvane import (Compounding, CorvaneError, Date, DayCounter, Frequency, Period,
                     TenorBasedZeroRateTermStructure, ZeroRateTermStructure)
from conftest import raises_exactly


REF = Date(2025, 1, 1)
# Actual365: pillars at exactly t = 1 and t = 2.
DATES = ["2026-01-01", "2027-01-01"]


def curve(**kwargs):
    return ZeroRateTermStructure(REF, DATES, [0.02, 0.03], **kwargs)


def test_constructor_defaults():
    c = ZeroRateTermStructure("2025-01-01", ["2025-01-01", "2026-01-01"], [0.02, 0.03])
    assert c.day_counter == DayCounter.Actual365
    assert c.compounding == Compounding.Continuous
    assert c.frequency == Frequency.Annual
    assert c.interpolator == "Linear"
    assert c.enable_extrapolation is False
    assert c.reference_date == REF
    assert c.dates == [Date(2025, 1, 1), Date(2026, 1, 1)]
    assert c.rates == [0.02, 0.03]
    assert repr(ZeroRateTermStructure(Date(2024, 1, 2), ["2024-02-01", "2024-03-01", "2024-04-01"],
                                      [0.01, 0.02, 0.03])) == "ZeroRateTermStructure(reference_date=2024-01-02, pillars=3)"


def test_queries_answer_the_hand_values():
    c = curve(enable_extrapolation=True)
    assert c.zero_rate_from_time(1.5) == pytest.approx(0.025, abs=1e-15)
    assert c.zero_rate("2026-07-02") == pytest.approx(0.02 + 0.01 * 182 / 365, abs=1e-15)
    assert c.zero_rate_from_time(2.5) == pytest.approx(0.035, abs=1e-15)
    assert c.discount_factor("2027-01-01") == pytest.approx(math.exp(-0.06), abs=1e-15)
    assert c.discount_factor_from_time(0.5) == pytest.approx(math.exp(-0.015 * 0.5), abs=1e-15)
    # exp(-0.06) / exp(-0.02): the continuous forward over [1, 2] is 4%, the simple one e^0.04 - 1.
    assert c.forward_rate("2026-01-01", "2027-01-01") == pytest.approx(0.04, abs=1e-14)
    assert c.forward_rate("2026-01-01", "2027-01-01", Compounding.Simple) == pytest.approx(math.exp(0.04) - 1, abs=1e-14)
    assert c.forward_rate_from_time(1.0, 2.0) == pytest.approx(math.exp(0.04) - 1, abs=1e-14)
    p, p_end = c.discount_factor_from_time(1.0), c.discount_factor_from_time(1.0 + 1e-8)
    assert c.forward_rate_from_time(1.0, 1.0) == (p / p_end - 1) / ((1.0 + 1e-8) - 1.0)


def test_query_failures():
    c = curve()
    assert c.discount_factor(REF) == 1.0
    with raises_exactly("Interpolation error: Zero curve extrapolation is disabled"):
        c.zero_rate(REF)
    with raises_exactly("Interpolation error: Zero curve extrapolation is disabled"):
        c.discount_factor("2028-01-01")
    with raises_exactly("Invalid value error: Zero curve time must be finite and non-negative"):
        c.discount_factor("2024-12-31")
    with raises_exactly("Invalid value error: Forward end date must follow its start"):
        c.forward_rate("2026-01-01", "2026-01-01")
    with raises_exactly("Invalid value error: Forward end time must not precede its start"):
        c.forward_rate_from_time(2.0, 1.0)


@pytest.mark.parametrize("dates,rates,kwargs,text", [
    (["2026-01-01"], [0.01, 0.02], {}, "Invalid value error: Zero curve needs matching non-empty dates and rates"),
    ([], [], {}, "Invalid value error: Zero curve needs matching non-empty dates and rates"),
    (["2026-01-01", "2026-01-01"], [0.01, 0.02], {},
     "Invalid value error: Zero curve dates must increase strictly from the reference date"),
    (["2024-12-31", "2026-01-01"], [0.01, 0.02], {},
     "Invalid value error: Zero curve dates must increase strictly from the reference date"),
    (["2026-01-01", "2027-01-01"], [0.01, float("nan")], {}, "Invalid value error: Zero curve rates must be finite"),
    (["2025-03-30", "2025-03-31"], [0.01, 0.02], {"day_counter": DayCounter.Thirty360},
     "Invalid value error: Zero curve pillar times must increase strictly"),
    (["2026-01-01"], [0.01], {"compounding": "Compounded", "frequency": "Once"},
     "Invalid value error: Compounding Compounded requires a frequency with periods in a year, got Once"),
], ids=["lengths", "empty", "repeated", "before-reference", "nan", "same-time", "compounded-once"])
def test_constructor_failures(dates, rates, kwargs, text):
    reference = "2025-01-30" if kwargs.get("day_counter") == DayCounter.Thirty360 else REF
    with raises_exactly(text):
        ZeroRateTermStructure(reference, dates, rates, **kwargs)


def test_binding_argument_kinds():
    with pytest.raises(CorvaneError, match="^" + re.escape("invalid interpolator 'linear': ")):
        curve(interpolator="linear")
    with pytest.raises(TypeError):
        curve(interpolator=None)
    with pytest.raises(TypeError):
        curve(enable_extrapolation=None)
    with pytest.raises(TypeError):
        ZeroRateTermStructure(REF, "2026-01-01", [0.01])
    with pytest.raises(TypeError):
        ZeroRateTermStructure(REF, DATES, [0.01, 0.02], DayCounter.Actual360)  # keyword-only
    # None selects the default, for the curve and for the forward's conventions.
    assert curve(day_counter=None, compounding=None, frequency=None).day_counter == DayCounter.Actual365


RECORD = {"reference_date": "2025-01-01", "dates": DATES, "rates": [0.02, 0.03],
          "rate_definition": {"day_counter": "Actual365", "compounding": "Continuous", "frequency": "Annual"},
          "interpolator": "Linear", "enable_extrapolation": False}


def test_records_round_trip_through_dicts_and_files(tmp_path):
    assert curve().to_dict() == RECORD
    labelled = dict(RECORD, pillar_labels=["1Y", "2Y"])
    assert ZeroRateTermStructure.from_dict(labelled).to_dict() == labelled
    path = tmp_path / "zero.json"
    path.write_text(__import__("json").dumps(labelled))
    assert ZeroRateTermStructure.from_json(str(path)).to_dict() == labelled
    with raises_exactly("invalid zero-rate curve: missing field `rates`"):
        ZeroRateTermStructure.from_dict({k: v for k, v in RECORD.items() if k != "rates"})
    with raises_exactly("invalid zero-rate curve: Invalid value error: Zero curve needs one label per pillar"):
        ZeroRateTermStructure.from_dict(dict(RECORD, pillar_labels=["a", "b", "c"]))
    with pytest.raises(CorvaneError, match="^" + re.escape(f"cannot read zero-rate curve file '{tmp_path}/none.json': ")):
        ZeroRateTermStructure.from_json(str(tmp_path / "none.json"))


def test_tenor_curve_pillars_and_its_dated_equivalent():
    c = TenorBasedZeroRateTermStructure("2025-01-31", ["1M", Period.parse("2M")], [0.02, 0.03])
    assert c.tenors == [Period.parse("1M"), Period.parse("2M")]
    assert c.dates == [Date(2025, 2, 28), Date(2025, 3, 31)]
    assert repr(c) == "TenorBasedZeroRateTermStructure(reference_date=2025-01-31, pillars=2)"
    dated = ZeroRateTermStructure.from_dict(c.to_dict())
    assert dated.to_dict() == c.to_dict()
    assert dated.zero_rate("2025-03-15") == c.zero_rate("2025-03-15")
    assert TenorBasedZeroRateTermStructure(REF, ["0D", "1Y"], [0.01, 0.02]).dates[0] == REF
    with raises_exactly("Invalid value error: Zero curve dates must increase strictly from the reference date"):
        TenorBasedZeroRateTermStructure(REF, ["1Y", "6M"], [0.01, 0.02])


def test_a_curve_object_stands_for_its_record():
    tenor = TenorBasedZeroRateTermStructure(REF, ["1Y", "2Y"], [0.02, 0.03])
    assert ZeroRateTermStructure.from_dict(tenor).to_dict() == tenor.to_dict()
    assert ZeroRateTermStructure.from_dict(curve()).to_dict() == RECORD
    with raises_exactly("invalid zero-rate curve: missing field `reference_date`"):
        ZeroRateTermStructure.from_dict({})
