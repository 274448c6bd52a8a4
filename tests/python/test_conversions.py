import datetime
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
