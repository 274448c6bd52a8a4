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
