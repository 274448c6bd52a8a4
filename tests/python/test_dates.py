import datetime
import random
import re
import struct

import pytest

import corvane
from corvane import Calendar, CorvaneError, Date, Frequency, Period, TimeUnit
from conftest import raises_exactly
from hash_reference import printed_by_fresh_interpreters, siphash13_zero_key


# ---- construction -------------------------------------------------------------------------

@pytest.mark.parametrize("fields,text", [
    ((2024, 2, 29), "2024-02-29"),
    ((5, 1, 2), "0005-01-02"),
    ((0, 1, 1), "0000-01-01"),
    ((9999, 12, 31), "9999-12-31"),
    ((-5, 3, 1), "-0005-03-01"),
], ids=["leap-day", "year-5", "year-0", "last-four-digit-year", "negative-year"])
def test_dates_are_built_from_their_fields_and_printed_zero_filled(fields, text):
    d = Date(*fields)
    assert (str(d), repr(d)) == (text, f"Date('{text}')")
    assert (d.year, d.month, d.day) == fields
    assert Date(year=fields[0], month=fields[1], day=fields[2]) == d


@pytest.mark.parametrize("fields,message", [
    ((2023, 2, 29), "invalid date: 2023-2-29"),
    ((2024, 13, 1), "invalid date: 2024-13-1"),
    ((2024, 0, 1), "invalid date: 2024-0-1"),
    ((2024, 4, 31), "invalid date: 2024-4-31"),
    ((10000, 1, 1), "invalid date: 10000-1-1"),
    ((2024, 1, 4294967295), "invalid date: 2024-1-4294967295"),
], ids=["not-leap", "month-13", "month-0", "april-31", "five-digit-year", "huge-day"])
def test_impossible_dates_are_refused(fields, message):
    with raises_exactly(message):
        Date(*fields)


@pytest.mark.parametrize("fields,error", [
    ((2**31, 1, 1), OverflowError),
    ((-2**31 - 1, 1, 1), OverflowError),
    ((2024, -1, 1), OverflowError),
    ((2024, 1, 2**32), OverflowError),
    ((2024.0, 1, 1), TypeError),
    (("2024", 1, 1), TypeError),
    ((2024, None, 1), TypeError),
], ids=["year-too-big", "year-too-small", "negative-month", "day-too-big", "float-year", "str-year", "none-month"])
def test_date_fields_of_the_wrong_kind_or_size_are_refused_by_argument(fields, error):
    with pytest.raises(error):
        Date(*fields)


def test_date_properties():
    d = Date(2025, 11, 11)
    assert d.weekday() == "Tuesday"
    assert [Date(2025, 11, 10 + i).weekday() for i in range(7)] == [
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
    assert (Date(2024, 12, 31).day_of_year(), Date(2023, 3, 1).day_of_year()) == (366, 60)
    assert [Date(y, 2, 10).days_in_month() for y in (2023, 2024, 1900, 2000)] == [28, 29, 28, 29]
    assert [Date(y, 6, 1).is_leap_year() for y in (2000, 2100, 2024, 2023)] == [True, False, True, False]
    assert Date(1900, 2, 10).end_of_month() == Date(1900, 2, 28)
    assert Date(2000, 2, 10).end_of_month() == Date(2000, 2, 29)


def test_day_properties_agree_with_python_datetime_over_four_centuries():
    rng = random.Random(7)
    for _ in range(2000):
        ordinal = rng.randrange(datetime.date(1900, 1, 1).toordinal(), datetime.date(2300, 1, 1).toordinal())
        py = datetime.date.fromordinal(ordinal)
        d = Date(py.year, py.month, py.day)
        assert d.weekday() == py.strftime("%A")
        assert d.day_of_year() == py.timetuple().tm_yday
        assert d.to_datetime() == py
        assert Date.parse(py.isoformat()) == d


# ---- reading and writing text ------------------------------------------------------------

@pytest.mark.parametrize("text,fmt,expected", [
    ("2025-11-11", "%Y-%m-%d", Date(2025, 11, 11)),
    ("11/11/2025", "%m/%d/%Y", Date(2025, 11, 11)),
    ("Tuesday 11 November 2025", "%A %d %B %Y", Date(2025, 11, 11)),
    ("2025\x0011\x0011", "%Y\x00%m\x00%d", Date(2025, 11, 11)),
    ("-005-03-01", "%Y-%m-%d", Date(-5, 3, 1)),
], ids=["iso", "us", "names", "embedded-nul", "negative-year"])
def test_parse_reads_the_whole_text_with_the_format(text, fmt, expected):
    assert Date.parse(text, fmt) == expected
    assert Date.parse(s=text, fmt=fmt) == expected


@pytest.mark.parametrize("text,fmt,reason", [
    ("2025-11-11 ", "%Y-%m-%d", "trailing input"),
    ("2023-02-29", "%Y-%m-%d", "input is out of range"),
    ("2024-13-01", "%Y-%m-%d", "input is out of range"),
    ("", "%Y-%m-%d", "premature end of input"),
    ("x", "%Y-%m-%d", "input contains invalid characters"),
    ("2024", "%Y", "input is not enough for unique date and time"),
    ("Monday 2024-01-02", "%A %Y-%m-%d", "no possible date and time matching input"),
    ("2024-01-01", "%Y-%m-%", "bad or unsupported format string"),
    ("2024-01-01 10", "%Y-%m-%d %H", "bad or unsupported format string"),
], ids=["trailing-blank", "not-leap", "month-13", "empty", "letters", "year-only", "wrong-weekday",
        "dangling-percent", "time-directive"])
def test_parse_failures_carry_the_reason(text, fmt, reason):
    with raises_exactly("Date parsing error: " + reason):
        Date.parse(text, fmt)


@pytest.mark.parametrize("fmt", ["%Y-%m-%d", "%d/%m/%Y", "%A %d %B %Y", "%a %b %e %Y", "%j %Y", "%F", "%D",
                                 "%y%m%d", "%%%Y%%%m%%%d"])
def test_to_str_writes_as_python_strftime_and_parse_reads_it_back(fmt):
    rng = random.Random(fmt)
    for _ in range(300):
        py = datetime.date.fromordinal(rng.randrange(datetime.date(1970, 1, 1).toordinal(),
                                                     datetime.date(2069, 12, 31).toordinal()))
        d = Date(py.year, py.month, py.day)
        assert d.to_str(fmt) == py.strftime(fmt)
        if "%j" not in fmt:  # a day of year with a year fixes the date as well, but keep to plain fields
            assert Date.parse(d.to_str(fmt), fmt) == d


@pytest.mark.parametrize("fmt", ["%Q", "%", "%H:%M", "%Ez", "%-"])
def test_to_str_refuses_unknown_directives(fmt):
    with raises_exactly("Date parsing error: bad or unsupported format string"):
        Date(2024, 1, 1).to_str(fmt)


def test_to_str_defaults_to_iso_and_keeps_embedded_nul():
    assert Date(2024, 3, 5).to_str() == "2024-03-05"
    assert Date(2024, 3, 5).to_str("%Y\x00%m") == "2024\x0003"


# ---- arithmetic ---------------------------------------------------------------------------

@pytest.mark.parametrize("start,n,units,expected", [
    (Date(2024, 1, 31), 1, "Months", Date(2024, 2, 29)),
    (Date(2023, 1, 31), 1, TimeUnit.Months, Date(2023, 2, 28)),
    (Date(2024, 2, 29), 1, "years", Date(2025, 2, 28)),
    (Date(2024, 3, 31), -1, "Months", Date(2024, 2, 29)),
    (Date(2024, 3, 15), 2, "Weeks", Date(2024, 3, 29)),
    (Date(2024, 3, 15), -3, "Days", Date(2024, 3, 12)),
    (Date(2024, 3, 15), 0, "Years", Date(2024, 3, 15)),
], ids=["eom-leap", "eom", "leap-day-plus-year", "back-to-leap-day", "weeks", "days-back", "zero"])
def test_advance_moves_by_calendar_units_clamping_the_day(start, n, units, expected):
    assert start.advance(n, units) == expected
    assert start.add_period(Period(n, units)) == expected
    assert start + Period(n, units) == expected
    assert start - Period(-n, units) == expected


def test_dates_combine_with_days_periods_and_texts():
    d = Date(2024, 1, 31)
    assert d + 1 == Date(2024, 2, 1) and d + True == Date(2024, 2, 1)
    assert d - 31 == Date(2023, 12, 31)
    assert d + "3M" == d.add_period("3M") == Date(2024, 4, 30)
    assert d + "1Y6M" == Date(2025, 7, 31)
    assert d - Period(1, "Months") == d.advance(-1, "Months") == Date(2023, 12, 31)
    assert Date(2024, 3, 1) - Date(2024, 2, 1) == 29
    assert Date(2024, 2, 1) - Date(2024, 3, 1) == -29
    rng = random.Random(3)
    for _ in range(500):
        a = datetime.date.fromordinal(rng.randrange(1, 3_000_000))
        n = rng.randrange(-700_000, 700_000)
        da = Date(a.year, a.month, a.day)
        b = datetime.date.fromordinal(min(max(a.toordinal() + n, 1), 3_652_059))
        db = Date(b.year, b.month, b.day)
        assert da + (b - a).days == db
        assert db - da == (b - a).days


@pytest.mark.parametrize("operation,message", [
    (lambda d: d + 2**70, "Invalid value error: Date out of range: advancing 2024-01-31 by 1180591620717411303424D"),
    (lambda d: d - 2**70, "Invalid value error: Date out of range: advancing 2024-01-31 by -1180591620717411303424D"),
    (lambda d: d + (2**63 - 1), "Invalid value error: Date out of range: advancing 2024-01-31 by 9223372036854775807D"),
    (lambda d: d - (-2**63), "Invalid value error: Date out of range: advancing 2024-01-31 by 9223372036854775808D"),
    (lambda d: d + 10**12, "Invalid value error: Date out of range: advancing 2024-01-31 by 1000000000000D"),
    (lambda d: d.advance(2**31 - 1, "Years"), "Invalid value error: Date out of range: advancing 2024-01-31 by 2147483647Y"),
    (lambda d: d + Period(2**31 - 1, "Months"), "Invalid value error: Date out of range: advancing 2024-01-31 by 2147483647M"),
    (lambda d: d - Period(-2**31, "Weeks"), "Invalid value error: Date out of range: advancing 2024-01-31 by 2147483648W"),
    (lambda d: d + 1.5, "invalid period: expected a Period or string like '5Y', got float"),
    (lambda d: d + None, "invalid period: expected a Period or string like '5Y', got NoneType"),
    (lambda d: d - "2024-01-01", "invalid period '2024-01-01': Period operation error: Invalid time unit (-)"),
    (lambda d: d.add_period("5X"), "invalid period '5X': Period operation error: Invalid time unit (X)"),
    (lambda d: d.advance(1, "Fortnights"), "invalid TimeUnit 'Fortnights' (expected one of: Days, Weeks, Months, Years)"),
    (lambda d: d.advance(1, 2), "invalid time unit: expected a time unit enum or string, got int"),
], ids=["days-beyond-64-bits", "days-below-64-bits", "int64-max", "minus-int64-min", "days-beyond-range",
        "years", "months-period", "minus-most-negative-weeks", "float", "none", "date-text", "bad-period",
        "bad-unit-name", "unit-int"])
def test_arithmetic_out_of_range_or_with_unreadable_operands_is_an_error(operation, message):
    with raises_exactly(message):
        operation(Date(2024, 1, 31))


def test_range_ends_are_reachable_and_one_step_beyond_is_an_error():
    last = Date.parse("+262142-12-31")
    assert last - 1 == Date.parse("+262142-12-30")
    with pytest.raises(CorvaneError, match="Date out of range"):
        last + 1
    with pytest.raises(OverflowError):
        Date(2024, 1, 1).advance(2**31, "Days")
    first = Date(-262143, 1, 1)
    with raises_exactly("Invalid value error: Date out of range: advancing -262143-01-01 by -1M"):
        first.advance(-1, "Months")
    with raises_exactly("Invalid value error: Date out of range: 95026238 days from 1970-01-01"):
        Calendar("TARGET").advance(last, "1D")
    with raises_exactly("invalid date: -262144-12-31"):
        Date(-262144, 12, 31)


def test_reversed_operands_are_not_supported():
    with pytest.raises(TypeError):
        1 + Date(2024, 1, 1)
    with pytest.raises(TypeError):
        Period(1, "Days") + Date(2024, 1, 1)


# ---- comparison and hashing ----------------------------------------------------------------

def test_dates_compare_in_calendar_order_and_only_with_dates():
    dates = [Date(2024, 3, 1), Date(-1, 12, 31), Date(2024, 2, 29), Date(0, 1, 1)]
    assert sorted(dates) == [Date(-1, 12, 31), Date(0, 1, 1), Date(2024, 2, 29), Date(2024, 3, 1)]
    assert Date(2024, 1, 1) <= Date(2024, 1, 1) < Date(2024, 1, 2)
    assert Date(2024, 1, 1) != datetime.date(2024, 1, 1)
    assert Date(2024, 1, 1) != "2024-01-01"
    with pytest.raises(TypeError):
        Date(2024, 1, 1) < datetime.date(2024, 1, 2)


def test_date_hash_is_siphash13_of_the_day_count_and_the_same_in_every_process():
    assert hash(Date(2024, 1, 1)) == hash(Date.parse("01/01/2024", "%d/%m/%Y"))
    assert len({Date(2024, 1, 1), Date(2024, 1, 1) + 0, Date(2024, 1, 2)}) == 2
    # Over the four little-endian bytes of the days since 1970-01-01.
    dates = [Date(1970, 1, 1), Date(1969, 12, 31), Date(2024, 1, 1), Date(0, 1, 1)]
    assert [hash(d) for d in dates] == siphash13_zero_key([struct.pack("<i", n) for n in (0, -1, 19723, -719528)])
    code = "import corvane; print(hash(corvane.Date(2024, 1, 1)), hash(corvane.Date(1970, 1, 1)))"
    assert printed_by_fresh_interpreters(code) == {f"{hash(Date(2024, 1, 1))} {hash(Date(1970, 1, 1))}\n"}


def test_to_datetime_fails_outside_the_python_date_range():
    assert Date(2024, 2, 29).to_datetime() == datetime.date(2024, 2, 29)
    with pytest.raises(ValueError):
        Date(0, 1, 1).to_datetime()


def test_date_class_docstring_and_text_signature():
    assert Date.__text_signature__ == "(year, month, day)"
    assert Date.__doc__.startswith("A calendar date.")
    assert Date.parse.__text_signature__ == "(s, fmt='%Y-%m-%d')"
    assert Period.__text_signature__ == "(length, units)"
    assert Period.__doc__.startswith("A financial period such as `5Y`, `6M` or `1Y6M`.")


# ---- periods -----------------------------------------------------------------------------

@pytest.mark.parametrize("period,text", [
    (Period(5, "Years"), "5Y"),
    (Period(-3, TimeUnit.Months), "-3M"),
    (Period(0, "days"), "0D"),
    (Period(2, "WEEKS"), "2W"),
    (Period(-2**31, "Days"), "-2147483648D"),
], ids=["years", "negative", "zero", "weeks", "most-negative"])
def test_periods_print_their_length_and_unit_letter(period, text):
    assert (str(period), repr(period)) == (text, f"Period('{text}')")


@pytest.mark.parametrize("text,expected", [
    ("5Y", Period(5, "Years")),
    ("1Y6M", Period(18, "Months")),
    ("6M1Y", Period(18, "Months")),
    ("2W3D", Period(17, "Days")),
    ("0D3M", Period(3, "Months")),
    ("", Period(0, "Days")),
    ("7", Period(0, "Days")),
    ("2147483647D", Period(2**31 - 1, "Days")),
], ids=["plain", "years-and-months", "months-and-years", "weeks-and-days", "zero-left", "empty", "no-unit",
        "largest"])
def test_period_parse_sums_its_tokens(text, expected):
    p = Period.parse(text)
    assert p == expected and (p.length, p.units) == (expected.length, expected.units)
    assert p.units is getattr(TimeUnit, str(expected.units))


@pytest.mark.parametrize("text,reason", [
    ("5X", "Invalid time unit (X)"),
    ("1m", "Invalid time unit (m)"),
    ("-", "Invalid period length ()"),
    ("-1M", "Invalid period length ()"),
    (" 1M", "Invalid period length ()"),
    ("99999999999Y", "Invalid period length (99999999999)"),
    ("3000000000D", "Invalid period length (3000000000)"),
    ("1Y1D", "impossible addition between Period { length: 1, units: Years } and Period { length: 1, units: Days }"),
    ("3M0D", "impossible addition between Period { length: 3, units: Months } and Period { length: 0, units: Days }"),
    ("2147483647D1D", "overflowing addition between Period { length: 2147483647, units: Days } and "
                      "Period { length: 1, units: Days }"),
    ("178956971Y1M", "overflowing addition between Period { length: 178956971, units: Years } and "
                     "Period { length: 1, units: Months }"),
], ids=["bad-unit", "lower-case-unit", "lone-minus", "signed", "leading-blank", "overflowing-length",
        "beyond-32-bits", "days-and-years", "zero-days-after-months", "overflowing-sum", "overflowing-years"])
def test_period_parse_failures_name_the_text_and_the_reason(text, reason):
    with raises_exactly(f"invalid period '{text}': Period operation error: {reason}"):
        Period.parse(text)


def test_periods_compare_by_length_and_unit_and_are_unhashable():
    assert Period(12, "Months") != Period(1, "Years")
    assert Period(3, "Months") == Period.parse("3M")
    assert Period(3, "Months") != "3M"
    with pytest.raises(TypeError):
        hash(Period(1, "Days"))
    with pytest.raises(TypeError):
        Period(1, "Days") < Period(2, "Days")


@pytest.mark.parametrize("args,error,message", [
    ((2**31, "Days"), OverflowError, None),
    ((1.0, "Days"), TypeError, None),
    ((1, "Fortnights"), CorvaneError, "invalid TimeUnit 'Fortnights' (expected one of: Days, Weeks, Months, Years)"),
    ((1, None), CorvaneError, "invalid time unit: expected a time unit enum or string, got NoneType"),
], ids=["length-overflow", "float-length", "unknown-unit", "none-unit"])
def test_period_constructor_refuses_bad_arguments(args, error, message):
    with pytest.raises(error, match=None if message is None else "^" + re.escape(message) + "$"):
        Period(*args)


@pytest.mark.parametrize("period,frequency", [
    (Period(3, "Months"), "Quarterly"),
    (Period(-3, "Months"), "Quarterly"),
    (Period(4, "Months"), "EveryFourthMonth"),
    (Period(5, "Months"), "OtherFrequency"),
    (Period(24, "Months"), "OtherFrequency"),
    (Period(2, "Years"), "OtherFrequency"),
    (Period(0, "Years"), "Once"),
    (Period(0, "Days"), "NoFrequency"),
    (Period(0, "Weeks"), "NoFrequency"),
    (Period(1, "Days"), "Daily"),
    (Period(3, "Weeks"), "OtherFrequency"),
    (Period(-2**31, "Months"), "OtherFrequency"),
    (Period(-2**31, "Days"), "OtherFrequency"),
], ids=lambda v: str(v))
def test_period_frequency(period, frequency):
    assert period.frequency() is getattr(Frequency, frequency)


def test_from_frequency_is_the_inverse_of_frequency():
    for name in ["NoFrequency", "Once", "Annual", "Semiannual", "EveryFourthMonth", "Quarterly", "Bimonthly",
                 "Monthly", "EveryFourthWeek", "Biweekly", "Weekly", "Daily"]:
        member = getattr(Frequency, name)
        assert Period.from_frequency(member).frequency() is member, name
    assert str(Period.from_frequency(Frequency.Semiannual)) == "6M"
    assert str(Period.from_frequency(Frequency.EveryFourthWeek)) == "4W"
    with raises_exactly("frequency has no period equivalent"):
        Period.from_frequency(Frequency.OtherFrequency)
    with pytest.raises(TypeError):
        Period.from_frequency("Annual")


# ---- every text reader against random and mutated input ------------------------------------

ALPHABET = ("0123456789-+/%:() ,.YMWDymdbBaAjeFxXHSz" "JointCalendar" "TARGETSOFR"
            "\0\t\n\u00e9\u20ac\u0660\u00b2\u2163\U0001F600\ud800\udfff")
SEEDS = ["2024-02-29", "11/11/2025", "%Y-%m-%d", "%A %d %B %Y", "1Y6M", "2147483647D", "0D3M",
         "JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))",
         "JointCalendar(JoinBusinessDays,JointCalendar(JoinHolidays,Japan,Chile(SSE)),UnitedStates(Sofr))",
         "Brazil(Exchange)", "EURIBOR3m", "TermSOFR12m", "usd", "Quarterly", "payshort", "z_spread"]


def mutated_texts(seed, count):
    rng = random.Random(seed)
    for i in range(count):
        if i % 5 == 0:
            yield "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(0, 24)))
            continue
        text = rng.choice(SEEDS)
        for _ in range(rng.randrange(1, 4)):
            at = rng.randrange(0, len(text) + 1)
            choice = rng.randrange(4)
            if choice == 0:
                text = text[:at] + rng.choice(ALPHABET) + text[at:]
            elif choice == 1:
                text = text[:at] + text[at + 1:]
            elif choice == 2:
                text = text[:at] + text[at:at + rng.randrange(1, 8)] * rng.randrange(2, 40) + text[at:]
            else:
                text = text[at:] + text[:at]
        yield text


READERS = {
    "Date.parse": lambda s: Date.parse(s),
    "Date.parse-format": lambda s: Date.parse("2024-02-29 Thursday", s),
    "Date.parse-both": lambda s: Date.parse(s, s[::-1]),
    "Date.to_str": lambda s: Date(2024, 2, 29).to_str(s),
    "Date+text": lambda s: Date(2024, 2, 29) + s,
    "Period.parse": lambda s: Period.parse(s),
    "Calendar": lambda s: Calendar(s),
    "MarketIndex.parse": lambda s: corvane.MarketIndex.parse(s),
    "Currency.parse": lambda s: corvane.Currency.parse(s),
    "Frequency.parse": lambda s: Frequency.parse(s),
    "Side.parse": lambda s: corvane.Side.parse(s),
    "Request.parse": lambda s: corvane.Request.parse(s),
}


@pytest.mark.parametrize("reader", list(READERS))
def test_text_readers_answer_any_text_with_a_value_or_a_corvane_error(reader):
    read = READERS[reader]
    accepted = 0
    for text in mutated_texts(reader, 3000):
        try:
            value = read(text)
        except CorvaneError as error:
            assert str(error), text
            continue
        accepted += 1
        if isinstance(value, Period):  # the reader reads no sign, so its periods print back readably
            assert Period.parse(str(value)) == value
        if isinstance(value, Calendar):
            assert Calendar(value.name()).name() == value.name()
    assert accepted < 3000
