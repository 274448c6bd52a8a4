import re
import struct
import weakref

import pytest

import corvane
from conftest import raises_exactly
from hash_reference import printed_by_fresh_interpreters, siphash13_zero_key

# Every enumeration class with its variants in their fixed order (the order gives int()).
VARIANTS = {
    "Level": ["Mid", "Bid", "Ask"],
    "Side": ["LongReceive", "PayShort"],
    "Compounding": ["Simple", "Compounded", "Continuous", "SimpleThenCompounded", "CompoundedThenSimple"],
    "Frequency": ["NoFrequency", "Once", "Annual", "Semiannual", "EveryFourthMonth", "Quarterly",
                  "Bimonthly", "Monthly", "EveryFourthWeek", "Biweekly", "Weekly", "Daily", "OtherFrequency"],
    "DayCounter": ["Actual360", "Actual365", "Thirty360", "Thirty360US", "ActualActual", "Business252"],
    "TimeUnit": ["Days", "Weeks", "Months", "Years"],
    "BusinessDayConvention": ["Following", "ModifiedFollowing", "HalfMonthModifiedFollowing", "Preceding",
                              "ModifiedPreceding", "Unadjusted", "Nearest"],
    "DateGenerationRule": ["Backward", "Forward", "Zero", "ThirdWednesday", "ThirdWednesdayInclusive",
                           "Twentieth", "TwentiethIMM", "OldCDS", "CDS", "CDS2015"],
    "Request": ["Value", "YieldToMaturity", "ModifiedDuration", "Sensitivities", "ZSpread", "OAS",
                "Cashflows", "FairRate"],
    "VolatilityType": ["Black", "Normal"],
    "SmileType": ["Strike", "Delta", "LogMoneyness"],
    "ScenarioType": ["Absolute", "Relative"],
    "OptionType": ["Call", "Put"],
    "CapFloorType": ["Cap", "Floor"],
    "CapletFloorletType": ["Caplet", "Floorlet"],
    "PaymentStructure": ["Bullet", "EqualPayments", "EqualRedemptions", "Zero", "Other"],
    "SwaptionType": ["Payer", "Receiver"],
}

MEMBERS = [(cls, name, position) for cls, names in VARIANTS.items() for position, name in enumerate(names)]


@pytest.mark.parametrize("cls,name,position", MEMBERS, ids=[f"{c}.{n}" for c, n, _ in MEMBERS])
def test_each_variant_prints_counts_and_parses_back_to_the_same_object(cls, name, position):
    klass = getattr(corvane, cls)
    member = getattr(klass, name)
    assert type(member) is klass
    assert (str(member), repr(member), int(member)) == (name, f"{cls}.{name}", position)
    for spelling in (name, name.upper(), name.lower(), name.swapcase()):
        assert klass.parse(spelling) is member
    assert klass.parse(s=name) is member


@pytest.mark.parametrize("cls", VARIANTS, ids=list(VARIANTS))
def test_class_attributes_are_exactly_the_variants_in_order(cls):
    klass = getattr(corvane, cls)
    attributes = [k for k, v in vars(klass).items() if isinstance(v, klass)]
    assert attributes == VARIANTS[cls]


def test_hash_is_siphash13_under_zero_keys_of_the_position_and_the_same_in_every_process():
    references = siphash13_zero_key([struct.pack("<Q", p) for p in range(13)])
    for cls, name, position in MEMBERS:
        assert hash(getattr(getattr(corvane, cls), name)) == references[position], (cls, name)
    code = "import corvane; print(hash(corvane.Frequency.Quarterly), hash(corvane.Side.PayShort))"
    assert printed_by_fresh_interpreters(code) == {f"{references[5]} {references[1]}\n"}


def test_equality_holds_within_one_class_only():
    assert corvane.Side.LongReceive == corvane.Side.parse("receive")
    assert corvane.Side.LongReceive != corvane.Side.PayShort
    assert hash(corvane.Side.LongReceive) == hash(corvane.Level.Mid)
    assert corvane.Side.LongReceive != corvane.Level.Mid
    assert not corvane.Side.LongReceive == 0 and int(corvane.Side.LongReceive) == 0
    assert corvane.Side.LongReceive != "LongReceive"
    table = {corvane.Side.LongReceive: "a", corvane.Level.Mid: "b", corvane.Frequency.Annual: "c"}
    assert table[corvane.Side.parse("LONG")] == "a" and len(table) == 3
    assert len({corvane.Frequency.parse(n) for n in VARIANTS["Frequency"] * 2}) == 13


@pytest.mark.parametrize("op", ["<", "<=", ">", ">="])
def test_ordering_is_declined(op):
    with pytest.raises(TypeError):
        eval(f"a {op} b", {"a": corvane.Side.LongReceive, "b": corvane.Side.PayShort})


def test_int_is_the_position_and_there_is_no_index_conversion():
    assert int(corvane.Frequency.Annual) == 2
    assert int(corvane.Side.PayShort) == 1
    with pytest.raises(TypeError):
        [10, 20][corvane.Side.PayShort]


@pytest.mark.parametrize("cls,text,expected", [
    ("Side", "Receive", "LongReceive"),
    ("Side", "LONGRECEIVE", "LongReceive"),
    ("Side", "long", "LongReceive"),
    ("Side", "Pay", "PayShort"),
    ("Side", "SHORT", "PayShort"),
    ("Side", "payshort", "PayShort"),
    ("Request", "npv", "Value"),
    ("Request", "ytm", "YieldToMaturity"),
    ("Request", "modified_duration", "ModifiedDuration"),
    ("Request", "z_spread", "ZSpread"),
    ("Request", "fair_rate", "FairRate"),
    ("Request", "Oas", "OAS"),
    ("Request", "sensitivities", "Sensitivities"),
], ids=lambda v: v if isinstance(v, str) else None)
def test_parse_takes_the_aliases(cls, text, expected):
    klass = getattr(corvane, cls)
    assert klass.parse(text) is getattr(klass, expected)


FREQUENCY_NAMES = ", ".join(VARIANTS["Frequency"])
REQUEST_NAMES = ", ".join(VARIANTS["Request"])


@pytest.mark.parametrize("cls,text,message", [
    ("Frequency", "quarterly ", f"invalid Frequency 'quarterly ' (expected one of: {FREQUENCY_NAMES})"),
    ("TimeUnit", "day", "invalid TimeUnit 'day' (expected one of: Days, Weeks, Months, Years)"),
    ("TimeUnit", "", "invalid TimeUnit '' (expected one of: Days, Weeks, Months, Years)"),
    ("Level", "Mid\0", "invalid Level 'Mid\0' (expected one of: Mid, Bid, Ask)"),
    ("Level", "M\u0130d", "invalid Level 'M\u0130d' (expected one of: Mid, Bid, Ask)"),
    ("Side", "", "invalid Side '' (expected 'LongReceive' or 'PayShort')"),
    ("Side", "buy", "invalid Side 'buy' (expected 'LongReceive' or 'PayShort')"),
    ("Request", "NPV", f"invalid Request 'NPV' (expected one of: {REQUEST_NAMES})"),
    ("Request", "Z_SPREAD", f"invalid Request 'Z_SPREAD' (expected one of: {REQUEST_NAMES})"),
    ("SwaptionType", "\ud800", "invalid SwaptionType '\\ud800' (expected one of: Payer, Receiver)"),
], ids=["trailing-blank", "abbreviation", "empty", "embedded-nul", "non-ascii-letter", "side-empty",
        "side-unknown", "alias-wrong-case", "alias-upper", "lone-surrogate"])
def test_parse_refuses_other_texts_naming_the_accepted_names(cls, text, message):
    with pytest.raises(corvane.CorvaneError, match=re.escape(message) + "$"):
        getattr(corvane, cls).parse(text)


@pytest.mark.parametrize("call", [
    lambda: corvane.Side(),
    lambda: corvane.Frequency(2),
    lambda: corvane.Side.parse(1),
    lambda: corvane.Side.parse(b"long"),
    lambda: corvane.Side.parse(),
], ids=["construct", "construct-with-value", "parse-int", "parse-bytes", "parse-missing"])
def test_wrong_calls_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_classes_cannot_be_subclassed_or_given_attributes_or_weak_references():
    with pytest.raises(TypeError):
        type("MySide", (corvane.Side,), {})
    with pytest.raises(AttributeError):
        corvane.Side.LongReceive.extra = 1
    with pytest.raises(TypeError):
        weakref.ref(corvane.Frequency.Annual)


def test_side_sign_is_a_float():
    assert corvane.Side.LongReceive.sign() == 1.0 and isinstance(corvane.Side.LongReceive.sign(), float)
    assert corvane.Side.PayShort.sign() == -1.0


def test_docstrings_and_text_signatures():
    assert corvane.Frequency.__doc__ == "Payment / coupon frequency."
    assert corvane.Frequency.parse.__text_signature__ == "(s)"
    assert corvane.Frequency.parse.__doc__ == "Parses a frequency from its name."
    assert corvane.Side.sign.__text_signature__ == "(self)"
    assert corvane.Side.sign.__doc__ == "Cashflow sign: +1 for `LongReceive`, -1 for `PayShort`."


# ---- DayCounter --------------------------------------------------------------------------

# (counter, start, end, day count, year fraction), worked out by hand from each convention.
# Thirty360US moves a last-of-February start to 30 only after judging a 31st end, so
# 29 February to 31 March counts 31; Business252 counts both ends.
DAY_COUNTS = [
    ("Actual360", "2024-01-01", "2024-07-01", 182, 182 / 360),
    ("Actual365", "2024-01-01", "2024-07-01", 182, 182 / 365),
    ("Actual365", "2024-07-01", "2024-01-01", -182, -182 / 365),
    ("Thirty360", "2024-01-31", "2024-03-31", 60, 60 / 360),
    ("Thirty360", "2024-01-30", "2024-03-31", 60, 60 / 360),
    ("Thirty360", "2024-01-29", "2024-03-31", 62, 62 / 360),
    ("Thirty360", "2024-02-29", "2024-03-31", 32, 32 / 360),
    ("Thirty360US", "2024-02-29", "2024-03-31", 31, 31 / 360),
    ("Thirty360US", "2024-01-31", "2024-02-29", 30, 30 / 360),
    ("Thirty360US", "2023-02-28", "2024-02-29", 360, 1.0),
    ("Thirty360US", "2024-01-15", "2024-07-15", 180, 0.5),
    ("ActualActual", "2024-02-29", "2025-02-28", 365, 307 / 366 + 58 / 365),
    ("ActualActual", "2023-12-15", "2024-03-15", 91, 17 / 365 + 74 / 366),
    ("ActualActual", "2024-01-01", "2025-01-01", 366, 1.0),
    ("Business252", "2024-02-09", "2024-02-16", 4, 4 / 252),
    ("Business252", "2024-02-16", "2024-02-09", -4, -4 / 252),
    ("Business252", "2024-02-12", "2024-02-12", 0, 0.0),
    ("Business252", "2024-02-14", "2024-02-14", 1, 1 / 252),
    ("Business252", "2024-01-01", "2024-07-01", 125, 125 / 252),
]


@pytest.mark.parametrize("counter,start,end,days,fraction", DAY_COUNTS,
                         ids=[f"{c}-{s}-{e}" for c, s, e, _, _ in DAY_COUNTS])
def test_day_count_and_year_fraction_under_every_day_counter(counter, start, end, days, fraction):
    dc = getattr(corvane.DayCounter, counter)
    assert dc.day_count(start, end) == days and isinstance(dc.day_count(start, end), int)
    assert dc.year_fraction(corvane.Date.parse(start), end) == pytest.approx(fraction, abs=1e-15)
    assert dc.year_fraction(start=start, end=end) == pytest.approx(fraction, abs=1e-15)


def test_business252_counts_the_brazilian_settlement_business_days():
    brazil = corvane.Calendar("Brazil(Settlement)")
    start = corvane.Date(2023, 12, 20)
    for n in range(1, 400, 7):
        end = start + n
        assert corvane.DayCounter.Business252.day_count(start, end) == len(brazil.business_day_list(start, end))
        assert corvane.DayCounter.Business252.day_count(end, start) == -len(brazil.business_day_list(start, end))


def test_day_counters_read_dates_like_every_other_argument():
    import datetime
    dc = corvane.DayCounter.Actual365
    assert dc.day_count(datetime.date(2024, 1, 1), datetime.datetime(2024, 1, 31, 17, 30)) == 30
    with raises_exactly("invalid start '2024-02-30': Date parsing error: input is out of range"):
        dc.day_count("2024-02-30", None)
    with pytest.raises(corvane.CorvaneError, match=re.escape(
            "invalid end: expected a Date, 'YYYY-MM-DD' string or datetime.date, got int")):
        dc.year_fraction("2024-01-01", 20240101)
    with pytest.raises(TypeError):
        dc.day_count("2024-01-01")
    assert dc.day_count.__text_signature__ == "(self, start, end)"
