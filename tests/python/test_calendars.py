import datetime
import inspect
import pydoc
import time

import pytest

import corvane
from corvane import BusinessDayConvention, Calendar, CorvaneError, Date, Period
from conftest import raises_exactly


def dates(year, *month_days):
    return [Date(year, int(md[:2]), int(md[3:])) for md in month_days]


# Monday-to-Friday holidays worked out by hand from each market's published rules.
WEEKDAY_HOLIDAYS = {
    ("TARGET", 2024): dates(2024, "01-01", "03-29", "04-01", "05-01", "12-25", "12-26"),
    ("TARGET", 2025): dates(2025, "01-01", "04-18", "04-21", "05-01", "12-25", "12-26"),
    ("TARGET", 2001): dates(2001, "01-01", "04-13", "04-16", "05-01", "12-25", "12-26", "12-31"),
    ("UnitedKingdom(Settlement)", 2024): dates(2024, "01-01", "03-29", "04-01", "05-06", "05-27", "08-26",
                                               "12-25", "12-26"),
    ("UnitedKingdom(Settlement)", 2022): dates(2022, "01-03", "04-15", "04-18", "05-02", "06-02", "06-03",
                                               "08-29", "09-19", "12-26", "12-27"),
    ("UnitedKingdom(Settlement)", 2020): dates(2020, "01-01", "04-10", "04-13", "05-08", "05-25", "08-31",
                                               "12-25", "12-28"),
    ("UnitedStates(Sofr)", 2024): dates(2024, "01-01", "01-15", "02-19", "03-29", "05-27", "06-19", "07-04",
                                        "09-02", "10-14", "11-11", "11-28", "12-25"),
    ("UnitedStates(Sofr)", 2023): dates(2023, "01-02", "01-16", "02-20", "04-07", "05-29", "06-19", "07-04",
                                        "09-04", "10-09", "11-23", "12-25"),
    ("UnitedStates(Settlement)", 2024): dates(2024, "01-01", "01-15", "02-19", "05-27", "06-19", "07-04", "09-02",
                                              "10-14", "11-11", "11-28", "12-25"),
    # New Year's Day 2022 falls on a Saturday: the federal rule closes on Friday 31 December.
    ("UnitedStates(LiborImpact)", 2021): dates(2021, "01-01", "01-18", "02-15", "05-31", "07-05", "09-06", "10-11",
                                               "11-11", "11-25", "12-24", "12-31"),
    ("UnitedStates(Nyse)", 2021): dates(2021, "01-01", "01-18", "02-15", "04-02", "05-31", "07-05", "09-06",
                                        "11-25", "12-24"),
    # Good Friday 2023 brought the employment report: the bond market traded until noon.
    ("UnitedStates(GovernmentBond)", 2023): dates(2023, "01-02", "01-16", "02-20", "05-29", "06-19", "07-04",
                                                  "09-04", "10-09", "11-23", "12-25"),
    ("UnitedStates(Nerc)", 2022): dates(2022, "05-30", "07-04", "09-05", "11-24", "12-26"),
    ("UnitedStates(FederalReserve)", 2021): dates(2021, "01-01", "01-18", "02-15", "05-31", "07-05", "09-06",
                                                  "10-11", "11-11", "11-25"),
    ("Brazil(Settlement)", 2024): dates(2024, "01-01", "02-12", "02-13", "03-29", "05-01", "05-30", "11-15",
                                        "12-25"),
    ("Brazil(Exchange)", 2024): dates(2024, "01-01", "01-25", "02-12", "02-13", "03-29", "05-01", "05-30",
                                      "07-09", "11-15", "11-20", "12-24", "12-25", "12-31"),
    ("Chile(SSE)", 2024): dates(2024, "01-01", "03-29", "05-01", "05-21", "06-21", "07-16", "08-15", "09-18",
                                "09-19", "09-20", "10-31", "11-01", "12-25", "12-31"),
    ("Japan", 2024): dates(2024, "01-01", "01-02", "01-03", "01-08", "02-12", "02-23", "03-20", "04-29", "05-03",
                           "05-06", "07-15", "08-12", "09-16", "09-23", "10-14", "11-04", "12-31"),
    ("Japan", 2019): dates(2019, "01-01", "01-02", "01-03", "01-14", "02-11", "03-21", "04-29", "04-30", "05-01",
                           "05-02", "05-03", "05-06", "07-15", "08-12", "09-16", "09-23", "10-14", "10-22",
                           "11-04", "12-31"),
    ("NullCalendar", 2024): [],
    ("WeekendsOnly", 2024): [],
    ("JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))", 2024):
        dates(2024, "01-01", "03-29", "04-01", "05-01", "05-06", "05-27", "08-26", "12-25", "12-26"),
    ("JointCalendar(JoinBusinessDays,TARGET,UnitedKingdom(Settlement))", 2024):
        dates(2024, "01-01", "03-29", "04-01", "12-25", "12-26"),
    ("JointCalendar(JoinHolidays,UnitedStates(Nyse),UnitedStates(FederalReserve))", 2021):
        dates(2021, "01-01", "01-18", "02-15", "04-02", "05-31", "07-05", "09-06", "10-11", "11-11", "11-25",
              "12-24"),
    ("JointCalendar(JoinHolidays,TARGET,JointCalendar(JoinBusinessDays,Japan,UnitedStates(Sofr)))", 2024):
        dates(2024, "01-01", "03-29", "04-01", "05-01", "10-14", "12-25", "12-26"),
}


@pytest.mark.parametrize("name,year", list(WEEKDAY_HOLIDAYS), ids=[f"{n}-{y}" for n, y in WEEKDAY_HOLIDAYS])
def test_holiday_lists(name, year):
    cal = Calendar(name)
    assert cal.name() == name
    first, last = Date(year, 1, 1), Date(year, 12, 31)
    holidays = cal.holiday_list(first, last)
    assert holidays == WEEKDAY_HOLIDAYS[(name, year)]
    with_weekends = cal.holiday_list(first, last, include_weekends=True)
    weekends = [d for d in (first + i for i in range(last - first + 1)) if d.weekday() in ("Saturday", "Sunday")]
    if name == "NullCalendar":
        assert with_weekends == []
    else:
        assert with_weekends == sorted(set(holidays) | set(weekends))


@pytest.mark.parametrize("name", ["NullCalendar", "WeekendsOnly", "TARGET", "UnitedStates(Settlement)",
                                  "UnitedStates(LiborImpact)", "UnitedStates(Nyse)", "UnitedStates(GovernmentBond)",
                                  "UnitedStates(Nerc)", "UnitedStates(FederalReserve)", "UnitedStates(Sofr)",
                                  "Brazil(Settlement)", "Brazil(Exchange)", "Chile(SSE)",
                                  "UnitedKingdom(Settlement)", "Japan"])
def test_every_answer_of_a_calendar_agrees_with_is_business_day(name):
    cal = Calendar(name)
    start, end = Date(2023, 12, 1), Date(2025, 1, 31)
    days = [start + i for i in range(end - start + 1)]
    business = [d for d in days if cal.is_business_day(d)]
    assert all(cal.is_holiday(d) != cal.is_business_day(d) for d in days)
    assert cal.business_day_list(start, end) == business
    assert cal.holiday_list(start, end, True) == [d for d in days if d not in set(business)]
    assert cal.business_days_between(start, end, True, True) == len(business)
    assert cal.business_days_between(end, start, True, True) == -len(business)
    for d in days[:60]:
        following = cal.adjust(d)
        assert following >= d and cal.is_business_day(following)
        assert all(not cal.is_business_day(x) for x in (d + i for i in range(following - d)))
    assert name == "NullCalendar" or not cal.is_business_day(Date(2024, 6, 15))  # a Saturday


def test_business_days_of_a_week():
    monday, sunday = Date(2024, 6, 10), Date(2024, 6, 16)
    assert len(Calendar("NullCalendar").business_day_list(monday, sunday)) == 7
    assert len(Calendar("WeekendsOnly").business_day_list(monday, sunday)) == 5
    assert Calendar("TARGET").business_day_list(sunday, monday) == []
    assert Calendar("TARGET").holiday_list(sunday, monday, True) == []


def test_calendars_work_beyond_the_easter_table():
    target = Calendar("TARGET")
    # Easter 2250 is 21 April: Good Friday 19 April and Easter Monday 22 April.
    assert target.holiday_list("2250-04-15", "2250-04-25") == [Date(2250, 4, 19), Date(2250, 4, 22)]
    assert not Calendar("UnitedStates(Sofr)").is_business_day("2250-04-19")
    # Easter 1850 is 31 March; TARGET has no Easter holidays before 2000, the UK always has.
    assert target.is_business_day("1850-04-01")
    assert not Calendar("UnitedKingdom(Settlement)").is_business_day("1850-04-01")


# ---- conventions -------------------------------------------------------------------------

ADJUSTMENTS = [
    # WeekendsOnly: Saturday 15 June 2024 sits at the half month.
    ("WeekendsOnly", "2024-06-15", {"Following": "2024-06-17", "ModifiedFollowing": "2024-06-17",
                                    "HalfMonthModifiedFollowing": "2024-06-14", "Preceding": "2024-06-14",
                                    "ModifiedPreceding": "2024-06-14", "Unadjusted": "2024-06-15",
                                    "Nearest": "2024-06-14"}),
    ("WeekendsOnly", "2024-06-22", {"Following": "2024-06-24", "ModifiedFollowing": "2024-06-24",
                                    "HalfMonthModifiedFollowing": "2024-06-24", "Preceding": "2024-06-21",
                                    "ModifiedPreceding": "2024-06-21", "Unadjusted": "2024-06-22",
                                    "Nearest": "2024-06-21"}),
    ("WeekendsOnly", "2024-06-16", {"Following": "2024-06-17", "ModifiedFollowing": "2024-06-17",
                                    "HalfMonthModifiedFollowing": "2024-06-17", "Preceding": "2024-06-14",
                                    "ModifiedPreceding": "2024-06-14", "Unadjusted": "2024-06-16",
                                    "Nearest": "2024-06-17"}),
    ("WeekendsOnly", "2024-08-31", {"Following": "2024-09-02", "ModifiedFollowing": "2024-08-30",
                                    "HalfMonthModifiedFollowing": "2024-08-30", "Preceding": "2024-08-30",
                                    "ModifiedPreceding": "2024-08-30", "Unadjusted": "2024-08-31",
                                    "Nearest": "2024-08-30"}),
    ("WeekendsOnly", "2024-09-01", {"Following": "2024-09-02", "ModifiedFollowing": "2024-09-02",
                                    "HalfMonthModifiedFollowing": "2024-09-02", "Preceding": "2024-08-30",
                                    "ModifiedPreceding": "2024-09-02", "Unadjusted": "2024-09-01",
                                    "Nearest": "2024-09-02"}),
    # TARGET over Easter 2024: Good Friday 29 March and Easter Monday 1 April.
    ("TARGET", "2024-03-30", {"Following": "2024-04-02", "ModifiedFollowing": "2024-03-28",
                              "HalfMonthModifiedFollowing": "2024-03-28", "Preceding": "2024-03-28",
                              "ModifiedPreceding": "2024-03-28", "Unadjusted": "2024-03-30",
                              "Nearest": "2024-03-28"}),
    ("TARGET", "2024-03-31", {"Following": "2024-04-02", "ModifiedFollowing": "2024-03-28",
                              "HalfMonthModifiedFollowing": "2024-03-28", "Preceding": "2024-03-28",
                              "ModifiedPreceding": "2024-03-28", "Unadjusted": "2024-03-31",
                              "Nearest": "2024-04-02"}),
    ("TARGET", "2024-04-03", {c: "2024-04-03" for c in ["Following", "ModifiedFollowing",
                                                        "HalfMonthModifiedFollowing", "Preceding",
                                                        "ModifiedPreceding", "Unadjusted", "Nearest"]}),
]
ADJUST_CASES = [(cal, day, conv, expected) for cal, day, table in ADJUSTMENTS for conv, expected in table.items()]


@pytest.mark.parametrize("calendar,day,convention,expected", ADJUST_CASES,
                         ids=[f"{c}-{d}-{v}" for c, d, v, _ in ADJUST_CASES])
def test_adjust_under_every_convention(calendar, day, convention, expected):
    cal = Calendar(calendar)
    assert cal.adjust(day, convention) == Date.parse(expected)
    assert cal.adjust(Date.parse(day), getattr(BusinessDayConvention, convention)) == Date.parse(expected)
    assert cal.adjust(date=datetime.date.fromisoformat(day), convention=convention.upper()) == Date.parse(expected)


def test_adjust_defaults_to_following():
    target = Calendar("TARGET")
    assert target.adjust("2024-03-30") == target.adjust("2024-03-30", None) == Date(2024, 4, 2)


@pytest.mark.parametrize("start,period,convention,eom,expected", [
    ("2024-03-28", "1D", None, False, "2024-04-02"),
    ("2024-04-02", Period(-1, "Days"), None, False, "2024-03-28"),
    ("2024-03-29", "0D", None, False, "2024-03-29"),
    ("2024-03-28", "3D", "Preceding", False, "2024-04-04"),
    ("2024-03-22", "1W", None, False, "2024-04-02"),
    ("2024-03-22", "1W", "Preceding", False, "2024-03-28"),
    ("2024-02-29", "1M", None, False, "2024-04-02"),
    ("2024-02-29", "1M", "ModifiedFollowing", False, "2024-03-28"),
    ("2024-02-29", "1M", "Unadjusted", False, "2024-03-29"),
    ("2024-02-29", "1M", None, True, "2024-03-28"),
    ("2024-02-29", "3M", "ModifiedFollowing", True, "2024-05-31"),
    ("2024-01-31", "1M", "ModifiedFollowing", False, "2024-02-29"),
    ("2024-02-28", "1M", None, True, "2024-03-28"),
    ("2023-12-29", "1Y", "Following", True, "2024-12-31"),
    ("2024-03-28", Period(-1, "Years"), "Following", False, "2023-03-28"),
], ids=["one-day-over-easter", "one-day-back", "zero-days-on-a-holiday", "days-ignore-convention", "week",
        "week-preceding", "month-following", "month-modified", "month-unadjusted", "month-end-of-month",
        "quarter-end-of-month", "clamped-month", "not-end-of-month", "year-end-of-month", "negative-year"])
def test_advance(start, period, convention, eom, expected):
    assert Calendar("TARGET").advance(start, period, convention, eom) == Date.parse(expected)


@pytest.mark.parametrize("first,last,include_first,include_last,expected", [
    ("2024-03-25", "2024-04-05", True, False, 7),
    ("2024-03-25", "2024-04-05", True, True, 8),
    ("2024-03-25", "2024-04-05", False, False, 6),
    ("2024-04-05", "2024-03-25", False, True, -7),
    ("2024-04-05", "2024-03-25", True, True, -8),
    ("2024-03-25", "2024-03-25", True, False, 0),
    ("2024-03-25", "2024-03-25", True, True, 1),
    ("2024-03-29", "2024-03-29", True, True, 0),
], ids=["default-flags", "both-ends", "neither-end", "swapped", "swapped-both", "same-day", "same-day-both",
        "same-holiday"])
def test_business_days_between(first, last, include_first, include_last, expected):
    target = Calendar("TARGET")
    assert target.business_days_between(first, last, include_first, include_last) == expected
    assert target.business_days_between(**{"from": first, "to": last, "include_first": include_first,
                                           "include_last": include_last}) == expected


# help() and inspect showed "(...)" for the three methods whose first date is named `from`,
# which Python reserves: they show it as `from_`, positional only, and a call as shown runs,
# as does the keyword dictionary naming it "from".
@pytest.mark.parametrize("method, signature, arguments", [
    ("business_days_between", "(from_, /, to, include_first=True, include_last=False)", {"include_first": False}),
    ("holiday_list", "(from_, /, to, include_weekends=False)", {"include_weekends": True}),
    ("business_day_list", "(from_, /, to)", {}),
], ids=["business_days_between", "holiday_list", "business_day_list"])
def test_the_methods_taking_from_show_their_arguments(method, signature, arguments):
    target = Calendar("TARGET")
    assert str(inspect.signature(getattr(target, method))) == signature
    assert f"{method}{signature}" in pydoc.render_doc(Calendar, renderer=pydoc.plaintext).replace("self, ", "")
    shown = getattr(target, method)("2024-03-25", to="2024-04-05", **arguments)
    assert shown == getattr(target, method)(**{"from": "2024-03-25", "to": "2024-04-05", **arguments})
    assert shown == getattr(target, method)("2024-03-25", "2024-04-05", *arguments.values())


def test_lists_are_new_objects_of_dates():
    target = Calendar("TARGET")
    a = target.business_day_list("2024-03-27", "2024-04-03")
    assert a == dates(2024, "03-27", "03-28", "04-02", "04-03") and all(type(d) is Date for d in a)
    a.append(1)
    assert target.business_day_list("2024-03-27", "2024-04-03") == dates(2024, "03-27", "03-28", "04-02", "04-03")


# ---- names and errors --------------------------------------------------------------------

def test_calendar_text_forms():
    joint = Calendar("JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))")
    assert joint.name() == "JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))"
    assert str(Calendar("TARGET")) == repr(Calendar("TARGET")) == "Calendar('TARGET')"
    assert Calendar("UnitedStates(Sofr)").name() == "UnitedStates(Sofr)"
    assert Calendar("TARGET") != Calendar("TARGET")
    cal = Calendar("TARGET")
    assert cal == cal and {cal: 1}[cal] == 1


@pytest.mark.parametrize("name,message", [
    ("UnitedStates", "Invalid value error: Invalid calendar: UnitedStates"),
    ("target", "Invalid value error: Invalid calendar: target"),
    (" TARGET", "Invalid value error: Invalid calendar:  TARGET"),
    ("", "Invalid value error: Invalid calendar: "),
    ("JointCalendar(JoinHolidays,TARGET)", "Invalid value error: JointCalendar requires at least two calendars"),
    ("JointCalendar(JoinAll,TARGET,Japan)", "Invalid value error: Invalid joint calendar: JointCalendar(JoinAll,TARGET,Japan)"),
    ("JointCalendar(JoinHolidays,TARGET,Japan", "Invalid value error: Invalid joint calendar: JointCalendar(JoinHolidays,TARGET,Japan"),
    ("JointCalendar(JoinHolidays,TARGET,Mars)", "Invalid value error: Invalid calendar: Mars"),
    ("TARGET\0", "Invalid value error: Invalid calendar: TARGET\0"),
], ids=["country-without-market", "lower-case", "leading-blank", "empty", "one-member", "unknown-rule",
        "unclosed", "unknown-member", "embedded-nul"])
def test_unknown_calendar_names_are_refused(name, message):
    with raises_exactly(message) as refused:
        Calendar(name)
    assert refused.value.__notes__ == [ACCEPTED_NAMES_NOTE]


NOTE_LEAD = "Calendar names are read exactly as written, capitals and blanks included: "
ACCEPTED_NAMES_NOTE = (
    NOTE_LEAD + "NullCalendar, WeekendsOnly, TARGET, UnitedStates(Settlement), UnitedStates(LiborImpact), "
    "UnitedStates(Nyse), UnitedStates(GovernmentBond), UnitedStates(Nerc), UnitedStates(FederalReserve), "
    "UnitedStates(Sofr), Brazil(Settlement), Brazil(Exchange), Chile(SSE), UnitedKingdom(Settlement), Japan; "
    "or JointCalendar(JoinHolidays,A,B,...) or JointCalendar(JoinBusinessDays,A,B,...) over two or more of these.")


# A trade's calendar is read as Calendar(name) reads it, with the same note, from a call or a
# dict alike.
@pytest.mark.parametrize("make", [
    lambda calendar: corvane.FixedRateBond("B", "2025-03-01", "2035-03-01", 1e6, 0.04, "USD", calendar=calendar),
    lambda calendar: corvane.FixedRateBond.from_dict({
        "identifier": "B", "start_date": "2025-03-01", "maturity_date": "2035-03-01", "notional": 1e6, "rate": 0.04,
        "currency": "USD", "calendar": calendar}),
    lambda calendar: corvane.SteppedCouponBond("S", "2025-01-15", "2035-01-15", 1e6, "USD",
                                               [corvane.Coupon.fixed(0.04)], [1.0], calendar=calendar),
    lambda calendar: corvane.EuropeanSwaption("W", "2026-01-15", "2031-01-15", 0.04, 1e6, "USD", "SOFR",
                                              calendar=calendar),
], ids=["bond", "bond-from-dict", "stepped-coupon-bond", "swaption"])
def test_a_trades_unknown_calendar_carries_the_note_listing_the_names(make):
    with raises_exactly("Invalid value error: Invalid calendar: US") as refused:
        make("US")
    assert refused.value.__notes__ == [ACCEPTED_NAMES_NOTE]


def test_every_form_the_note_lists_makes_a_calendar_of_that_name():
    plain, joint = ACCEPTED_NAMES_NOTE.removeprefix(NOTE_LEAD).split("; or ")
    for name in plain.split(", "):
        assert Calendar(name).name() == name
    for form in joint.removesuffix(" over two or more of these.").split(" or "):
        name = form.replace("A,B,...", "TARGET,UnitedStates(Sofr),Japan")
        assert Calendar(name).name() == name


def test_deeply_nested_joint_calendars_are_refused_without_recursing_forever():
    depth = 5000
    name = "JointCalendar(JoinHolidays,TARGET," * depth + "Japan" + ")" * depth
    with pytest.raises(CorvaneError, match="^Parsing error: "):
        Calendar(name)


def joint_name(members, member="TARGET"):
    return "JointCalendar(JoinHolidays," + ",".join([member] * members) + ")"


def test_joint_calendars_take_at_most_64_members():
    at_limit = Calendar(joint_name(64, "Japan"))
    assert at_limit.name() == joint_name(64, "Japan")
    assert not at_limit.is_business_day("2024-01-08")  # Coming of Age Day
    assert at_limit.business_days_between("2400-01-01", "2400-12-31") == Calendar("Japan").business_days_between(
        "2400-01-01", "2400-12-31")
    for members in (65, 5000):
        started = time.monotonic()
        with raises_exactly(f"Invalid value error: JointCalendar takes at most 64 member calendars, got {members}"):
            Calendar(joint_name(members))
        assert time.monotonic() - started < 1


def test_joint_calendars_hold_at_most_256_plain_calendars_through_nesting():
    inner = joint_name(64)
    assert Calendar("JointCalendar(JoinBusinessDays," + ",".join([inner] * 4) + ")").is_holiday("2024-12-25")
    with raises_exactly("Invalid value error: JointCalendar holds at most 256 calendars counting nested members, "
                        "got 257"):
        Calendar("JointCalendar(JoinBusinessDays," + ",".join([inner] * 4) + ",Japan)")


@pytest.mark.parametrize("call,message", [
    (lambda c: c.advance("2024-01-01", Period(2**31 - 1, "Days")),
     "Invalid value error: Cannot advance by 2147483647 business days: at most 1000000 either way"),
    (lambda c: c.advance("2024-01-01", Period(-2**31, "Days")),
     "Invalid value error: Cannot advance by -2147483648 business days: at most 1000000 either way"),
    (lambda c: c.advance("2024-01-01", Period(2**31 - 1, "Years")),
     "Invalid value error: Date out of range: advancing 2024-01-01 by 2147483647Y"),
    (lambda c: c.business_days_between("0001-01-01", "9999-12-31"),
     "Invalid value error: Calendar TARGET: the range from 0001-01-01 to 9999-12-31 spans more than 1000000 days"),
    (lambda c: c.holiday_list("0001-01-01", "9999-12-31"),
     "Invalid value error: Calendar TARGET: the range from 0001-01-01 to 9999-12-31 spans more than 200000 days"),
    (lambda c: c.business_day_list("1500-01-01", "2100-01-01"),
     "Invalid value error: Calendar TARGET: the range from 1500-01-01 to 2100-01-01 spans more than 200000 days"),
    (lambda c: c.adjust("2024-02-30"), "invalid date '2024-02-30': Date parsing error: input is out of range"),
    (lambda c: c.adjust("2024-01-01", "Following "),
     "invalid BusinessDayConvention 'Following ' (expected one of: Following, ModifiedFollowing, "
     "HalfMonthModifiedFollowing, Preceding, ModifiedPreceding, Unadjusted, Nearest)"),
    (lambda c: c.adjust(5, "Sideways"), "invalid BusinessDayConvention 'Sideways' (expected one of: Following, "
     "ModifiedFollowing, HalfMonthModifiedFollowing, Preceding, ModifiedPreceding, Unadjusted, Nearest)"),
    (lambda c: c.adjust("2024-01-01", 1),
     "invalid business day convention: expected a business day convention enum or string, got int"),
    (lambda c: c.advance(None, "1X", "Nowhere"), "invalid BusinessDayConvention 'Nowhere' (expected one of: "
     "Following, ModifiedFollowing, HalfMonthModifiedFollowing, Preceding, ModifiedPreceding, Unadjusted, Nearest)"),
    (lambda c: c.advance(None, "1X"),
     "invalid date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got NoneType"),
    (lambda c: c.advance("2024-01-01", "1X"), "invalid period '1X': Period operation error: Invalid time unit (X)"),
    (lambda c: c.advance("2024-01-01", 3), "invalid period: expected a Period or string like '5Y', got int"),
    (lambda c: c.business_days_between("x", None),
     "invalid from 'x': Date parsing error: input contains invalid characters"),
    (lambda c: c.holiday_list("2024-01-01", 1.5),
     "invalid to: expected a Date, 'YYYY-MM-DD' string or datetime.date, got float"),
], ids=["days-beyond-bound", "days-below-bound", "years-out-of-range", "count-too-wide", "list-too-wide",
        "business-day-list-too-wide",
        "impossible-date", "convention-blank", "convention-checked-before-date", "convention-int",
        "convention-before-date-and-period", "date-before-period", "bad-period", "period-int", "from-first",
        "to-float"])
def test_bad_arguments_and_absurd_requests_are_errors(call, message):
    started = time.monotonic()
    with raises_exactly(message):
        call(Calendar("TARGET"))
    assert time.monotonic() - started < 5


@pytest.mark.parametrize("call", [
    lambda c: c.advance("2024-01-01", "1D", end_of_month=1),
    lambda c: c.advance("x", "y", "z", end_of_month=None),
    lambda c: c.business_days_between("x", "y", include_first=0),
    lambda c: c.holiday_list("x", "y", include_weekends="yes"),
    lambda c: c.is_business_day(),
    lambda c: Calendar(5),
    lambda c: Calendar(b"TARGET"),
], ids=["int-flag-before-anything", "none-flag", "int-include-first", "str-include-weekends", "missing-date",
        "int-name", "bytes-name"])
def test_flags_must_be_bools_and_names_strs(call):
    with pytest.raises(TypeError):
        call(Calendar("TARGET"))


def test_docstrings_and_text_signatures():
    assert Calendar.__text_signature__ == "(name)"
    assert Calendar.__doc__.startswith("A business-day calendar.")
    assert Calendar.advance.__text_signature__ == "(self, date, period, convention=None, end_of_month=False)"
    assert Calendar.business_days_between.__text_signature__ == (
        "(self, from_, /, to, include_first=True, include_last=False)")
    # A method read from a calendar shows every argument it takes: a `$self` lost `date` too.
    assert str(inspect.signature(Calendar("TARGET").advance)) == "(date, period, convention=None, end_of_month=False)"
