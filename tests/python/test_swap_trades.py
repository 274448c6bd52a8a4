import datetime
import json
import re
import pytest

import corvane
from corvane import CorvaneError, Currency, Date, Frequency, Instrument, MarketIndex, Swap
from conftest import EXAMPLES, example_market, raises_exactly
from thread_probe import assert_refused_on_another_thread

SWAP_FIELDS = {
    "identifier": "S1",
    "start_date": "2025-01-15",
    "maturity_date": "2030-01-15",
    "notional": 1e6,
    "fixed_rate": 0.03,
    "currency": "USD",
    "market_index": "SOFR",
}
SWAP_REPR = "Swap(identifier='S1', start_date='2025-01-15', maturity_date='2030-01-15', notional=1000000, fixed_rate=0.03)"


def write_json(tmp_path, value, name="trade.json"):
    path = tmp_path / name
    path.write_text(value if isinstance(value, str) else json.dumps(value))
    return str(path)


def swap_from_file(tmp_path):
    return Swap.from_json(write_json(tmp_path, dict(SWAP_FIELDS, notional=1000000)))


@pytest.mark.parametrize("make", [
    lambda tmp: Swap(*SWAP_FIELDS.values()),
    lambda tmp: Swap(**SWAP_FIELDS),
    lambda tmp: Swap(**SWAP_FIELDS, spread=None, day_counter=None, compounding=None, rate_frequency=None,
                     fixed_leg_frequency=None, floating_leg_frequency=None),
    lambda tmp: Swap("S1", Date(2025, 1, 15), datetime.date(2030, 1, 15), 1000000, 0.03, Currency.USD,
                     MarketIndex.SOFR, 0.0, "Actual365", "Compounded", Frequency.Annual, "Annual", "Quarterly"),
    lambda tmp: Swap.from_dict(SWAP_FIELDS),
    swap_from_file,
], ids=["positional", "keywords", "explicit None", "objects and every option", "from_dict", "from_json"])
def test_swap_reads_its_terms_from_arguments_dicts_and_files_alike(make, tmp_path):
    swap = make(tmp_path)
    assert repr(swap) == SWAP_REPR
    assert swap.identifier == "S1"
    assert swap.start_date == Date(2025, 1, 15) and swap.maturity_date == Date(2030, 1, 15)
    assert swap.notional == 1e6 and isinstance(swap.notional, float)
    assert swap.fixed_rate == 0.03
    assert swap.currency is Currency.USD
    assert swap.market_index == MarketIndex.SOFR


@pytest.mark.parametrize("value,shown", [
    (1e6, "1000000"), (0.035, "0.035"), (1e-7, "0.0000001"), (-2.5, "-2.5"), (1e22, "10000000000000000000000"),
    (float("nan"), "NaN"), (float("inf"), "inf"),
], ids=["whole", "decimal", "small", "negative", "huge", "nan", "infinity"])
def test_repr_writes_numbers_in_their_shortest_plain_form(value, shown):
    swap = Swap(**dict(SWAP_FIELDS, notional=value))
    assert repr(swap) == SWAP_REPR.replace("notional=1000000", "notional=" + shown)


BAD_SWAP_ARGUMENTS = [
    ({"identifier": 1}, TypeError, "Swap(): argument 'identifier' must be a str, not int"),
    ({"notional": "1e6"}, TypeError, "Swap(): argument 'notional' must be a number, not str"),
    ({"fixed_rate": None}, TypeError, "Swap(): argument 'fixed_rate' must be a number, not NoneType"),
    ({"spread": "1bp"}, TypeError, "Swap(): argument 'spread' must be a number or None, not str"),
    ({"start_date": 20250115}, CorvaneError,
     "invalid start_date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got int"),
    ({"maturity_date": "2030-13-01"}, CorvaneError,
     "invalid maturity_date '2030-13-01': Date parsing error: input is out of range"),
    ({"currency": 840}, CorvaneError, "invalid currency: expected a currency enum or string, got int"),
    ({"market_index": 3}, CorvaneError,
     "invalid market index: expected a MarketIndex, string, or native tagged dict, got int"),
    ({"day_counter": 360}, CorvaneError, "invalid day counter: expected a day counter enum or string, got int"),
    ({"compounding": 1.0}, CorvaneError, "invalid compounding: expected a compounding enum or string, got float"),
    ({"rate_frequency": "Fortnightly"}, CorvaneError,
     "invalid Frequency 'Fortnightly' (expected one of: NoFrequency, Once, Annual, Semiannual, EveryFourthMonth, "
     "Quarterly, Bimonthly, Monthly, EveryFourthWeek, Biweekly, Weekly, Daily, OtherFrequency)"),
    ({"fixed_leg_frequency": Frequency.OtherFrequency}, ValueError,
     "fixed_leg_frequency cannot be OtherFrequency: it has no schedule period"),
    ({"floating_leg_frequency": "otherfrequency"}, ValueError,
     "floating_leg_frequency cannot be OtherFrequency: it has no schedule period"),
    ({"rate_frequency": "OtherFrequency"}, ValueError,
     "rate_frequency cannot be OtherFrequency: it has no schedule period"),
    ({"tenor": "5Y"}, TypeError, "Swap() got an unexpected keyword argument 'tenor'"),
    ({"market_index": None}, CorvaneError,
     "invalid market index: expected a MarketIndex, string, or native tagged dict, got NoneType"),
]


@pytest.mark.parametrize("changes,kind,text", BAD_SWAP_ARGUMENTS,
                         ids=[f"{next(iter(c))}={next(iter(c.values()))!r}" for c, _, _ in BAD_SWAP_ARGUMENTS])
def test_a_bad_argument_is_refused_with_a_message_naming_it(changes, kind, text):
    with raises_exactly(text, kind):
        Swap(**dict(SWAP_FIELDS, **changes))


def test_arguments_are_read_plain_values_first_then_conversions_in_parameter_order():
    # A bad date and a bad notional: the float is extracted before any conversion runs.
    with pytest.raises(TypeError, match="notional"):
        Swap(**dict(SWAP_FIELDS, start_date=1, notional="x"))
    with raises_exactly("invalid currency: expected a currency enum or string, got int"):
        Swap(**dict(SWAP_FIELDS, currency=1, market_index=1))


@pytest.mark.parametrize("call,text", [
    (lambda: Swap("S1", "2025-01-15"), "Swap() missing required argument 'maturity_date' (pos 3)"),
    (lambda: Swap(*SWAP_FIELDS.values(), *[None] * 7), "Swap() takes at most 13 arguments (14 given)"),
    (lambda: Swap("S1", identifier="S2"), "Swap() got multiple values for argument 'identifier'"),
], ids=["missing", "too many", "twice"])
def test_call_shape_errors_are_type_errors_naming_the_parameter(call, text):
    with raises_exactly(text, TypeError):
        call()


def test_a_contract_the_core_would_refuse_still_constructs():
    swap = Swap(**dict(SWAP_FIELDS, maturity_date="2020-01-15", notional=-5.0, fixed_rate=float("nan")))
    assert swap.notional == -5.0


def test_from_dict_needs_a_dict_and_takes_exactly_the_constructor_keywords():
    with raises_exactly("Swap.from_dict(): argument 'obj' must be a dict of the constructor's arguments, not list",
                        TypeError):
        Swap.from_dict(list(SWAP_FIELDS.items()))
    with raises_exactly("Swap() got an unexpected keyword argument 'Notional'", TypeError):
        Swap.from_dict(dict(SWAP_FIELDS, Notional=1.0))

    class Fields(dict):
        pass

    assert repr(Swap.from_dict(Fields(SWAP_FIELDS))) == SWAP_REPR


@pytest.mark.parametrize("fields,text", [
    ({k: v for k, v in SWAP_FIELDS.items() if k != "maturity_date"},
     "Swap() missing required argument 'maturity_date' (pos 3)"),
    ({k: v for k, v in SWAP_FIELDS.items() if k not in ("currency", "market_index")},
     "Swap() missing required argument 'currency' (pos 6)"),
    (dict(SWAP_FIELDS, tenor="5Y"), "Swap() got an unexpected keyword argument 'tenor'"),
], ids=["missing key", "first of two missing keys", "unknown key"])
def test_a_dict_or_file_with_a_missing_or_unknown_key_fails_as_the_constructor_call_does(fields, text, tmp_path):
    with raises_exactly(text, TypeError):
        Swap.from_dict(fields)
    with raises_exactly(text, TypeError):
        Swap.from_json(write_json(tmp_path, fields))


def test_from_json_reports_the_file_and_what_it_expected(tmp_path):
    missing = str(tmp_path / "absent.json")
    with raises_exactly(f"cannot read product file '{missing}': No such file or directory (os error 2)"):
        Swap.from_json(missing)
    broken = write_json(tmp_path, '{"identifier": "S1",', "broken.json")
    with pytest.raises(CorvaneError, match="^" + re.escape(f"invalid product in '{broken}': ")):
        Swap.from_json(broken)
    array = write_json(tmp_path, [list(SWAP_FIELDS.values())], "array.json")
    with raises_exactly(f"Swap.from_json(): the file '{array}' must hold an object of the constructor's arguments, "
                        "not an array", TypeError):
        Swap.from_json(array)
    with raises_exactly("Swap.from_json(): argument 'path' must be a str, not PosixPath", TypeError):
        Swap.from_json(tmp_path / "trade.json")
    null_spread = write_json(tmp_path, dict(SWAP_FIELDS, spread=None), "null.json")
    assert repr(Swap.from_json(null_spread)) == SWAP_REPR


def test_a_deep_or_self_containing_index_argument_fails_cleanly():
    deep = "SOFR"
    for _ in range(10000):
        deep = {"Other": deep}
    with pytest.raises(CorvaneError, match="recursion limit exceeded"):
        Swap(**dict(SWAP_FIELDS, market_index=deep))
    looped = {}
    looped["Other"] = looped
    with pytest.raises(CorvaneError, match="recursion limit exceeded"):
        Swap(**dict(SWAP_FIELDS, market_index=looped))


class TaggedSwap(Swap):
    def __init__(self, *args, desk="rates", **kwargs):
        super().__init__(*args, **kwargs)
        self.desk = desk


def test_python_subclasses_keep_their_class_their_attributes_and_the_native_repr():
    swap = TaggedSwap.from_dict(SWAP_FIELDS)
    assert type(swap) is TaggedSwap and isinstance(swap, Instrument)
    assert swap.desk == "rates" and swap.__dict__ == {"desk": "rates"}
    assert repr(swap) == SWAP_REPR
    assert Instrument.identifier.__get__(swap) == "S1"


def test_terms_are_read_only_but_new_attributes_land_in_the_instance_dictionary():
    swap = Swap(**SWAP_FIELDS)
    with pytest.raises(AttributeError):
        swap.notional = 2e6
    swap.book = "XVA"
    assert swap.__dict__ == {"book": "XVA"}
    assert swap.notional == 1e6


def test_a_swap_is_bound_to_the_thread_that_created_it():
    swap = Swap(**SWAP_FIELDS)
    assert_refused_on_another_thread(lambda: swap.notional, "Swap")
    assert swap.notional == 1e6


def test_the_class_declares_its_signature_docstring_and_class_methods():
    assert Swap.__module__ == "corvane" and Swap.__bases__ == (Instrument,)
    assert Swap.__text_signature__ == (
        "(identifier, start_date, maturity_date, notional, fixed_rate, currency, market_index, spread=None, "
        "day_counter=None, compounding=None, rate_frequency=None, fixed_leg_frequency=None, "
        "floating_leg_frequency=None)")
    assert Swap.__doc__ == "A vanilla fixed-vs-floating interest rate swap."
    assert Swap.from_dict.__text_signature__ == "(cls, obj)"
    assert Swap.from_dict.__doc__ == "Builds a product using the same fields and defaults as its constructor."
    assert Swap.from_json.__text_signature__ == "(cls, path)"
    assert Swap.from_json.__doc__ == "Loads constructor fields from a JSON file."
    assert "Swap" in corvane.__all__


BASIS_FIELDS = {"identifier": "B1", "start_date": "2025-01-15", "maturity_date": "2030-01-15", "notional": 2.5e7,
                "currency": "USD", "pay_market_index": "SOFR", "receive_market_index": "TermSOFR3m"}
XCCY_FIELDS = {"identifier": "X1", "start_date": "2025-01-15", "maturity_date": "2028-01-15",
               "domestic_notional": 1e7, "foreign_notional": 1.09e7, "domestic_currency": "EUR",
               "foreign_currency": "USD", "domestic_market_index": "ESTR", "foreign_market_index": "SOFR"}
FIX_FLOAT_FIELDS = {"identifier": "X2", "start_date": "2025-01-15", "maturity_date": "2028-01-15",
                    "domestic_notional": 1e7, "foreign_notional": 1.09e7, "fixed_rate": 0.025,
                    "domestic_currency": "EUR", "foreign_currency": "USD", "floating_index": "SOFR"}
NOTE_FIELDS = {"identifier": "N1", "start_date": "2025-01-15", "maturity_date": "2028-01-15", "notional": 5e6,
               "spread": 0.0045, "currency": "EUR", "forward_index": "EURIBOR3m"}
DEPOSIT_FIELDS = {"identifier": "D1", "start_date": "2025-01-15", "maturity_date": "2025-07-15", "notional": 1e6,
                  "rate": 0.053, "currency": "USD"}

# Each class with its required fields, every optional field set to a valid value, its repr
# and its declaration.
FAMILY = {
    "Swap": (SWAP_FIELDS, {"spread": 0.001, "day_counter": "Actual365", "compounding": "Compounded",
                           "rate_frequency": "Annual", "fixed_leg_frequency": "Annual",
                           "floating_leg_frequency": "Quarterly"},
             SWAP_REPR, "A vanilla fixed-vs-floating interest rate swap.",
             "(identifier, start_date, maturity_date, notional, fixed_rate, currency, market_index, spread=None, "
             "day_counter=None, compounding=None, rate_frequency=None, fixed_leg_frequency=None, "
             "floating_leg_frequency=None)"),
    "BasisSwap": (BASIS_FIELDS, {"pay_spread": 0.0, "receive_spread": -0.0005, "pay_leg_frequency": "Monthly",
                                 "receive_leg_frequency": "Quarterly"},
                  "BasisSwap(identifier='B1', start_date='2025-01-15', maturity_date='2030-01-15', notional=25000000)",
                  "A float-vs-float single-currency basis swap.",
                  "(identifier, start_date, maturity_date, notional, currency, pay_market_index, receive_market_index, "
                  "pay_spread=None, receive_spread=None, pay_leg_frequency=None, receive_leg_frequency=None)"),
    "CrossCurrencySwap": (XCCY_FIELDS, {"domestic_spread": -0.0015, "foreign_spread": 0.0,
                                        "domestic_leg_frequency": "Quarterly", "foreign_leg_frequency": "Quarterly"},
                          "CrossCurrencySwap(identifier='X1', start_date='2025-01-15', maturity_date='2028-01-15')",
                          "A float-vs-float cross-currency swap.",
                          "(identifier, start_date, maturity_date, domestic_notional, foreign_notional, "
                          "domestic_currency, foreign_currency, domestic_market_index, foreign_market_index, "
                          "domestic_spread=0.0, foreign_spread=0.0, domestic_leg_frequency=None, "
                          "foreign_leg_frequency=None)"),
    "FixFloatCrossCurrencySwap": (FIX_FLOAT_FIELDS, {"spread": 0.001, "day_counter": "Thirty360",
                                                     "compounding": "Simple", "rate_frequency": "Annual",
                                                     "domestic_leg_frequency": "Annual",
                                                     "foreign_leg_frequency": "Quarterly"},
                                  "FixFloatCrossCurrencySwap(identifier='X2', start_date='2025-01-15', "
                                  "maturity_date='2028-01-15')",
                                  "A fixed-vs-float cross-currency swap.",
                                  "(identifier, start_date, maturity_date, domestic_notional, foreign_notional, "
                                  "fixed_rate, domestic_currency, foreign_currency, floating_index, spread=None, "
                                  "day_counter=None, compounding=None, rate_frequency=None, "
                                  "domestic_leg_frequency=None, foreign_leg_frequency=None)"),
    "FloatingRateNote": (NOTE_FIELDS, {"payment_frequency": "Semiannual", "payment_structure": "EqualRedemptions"},
                         "FloatingRateNote(identifier='N1', start_date='2025-01-15', maturity_date='2028-01-15', "
                         "notional=5000000)",
                         "A floating-rate note.",
                         "(identifier, start_date, maturity_date, notional, spread, currency, forward_index, "
                         "payment_frequency=None, payment_structure=None)"),
    "FixedRateDeposit": (DEPOSIT_FIELDS, {"discount_index": {"Other": "USD-CSA"}, "day_counter": "Actual365",
                                          "compounding": "Continuous", "rate_frequency": "Semiannual"},
                         "FixedRateDeposit(identifier='D1', start_date='2025-01-15', maturity_date='2025-07-15', "
                         "notional=1000000, rate=0.053)",
                         "A fixed-rate deposit.",
                         "(identifier, start_date, maturity_date, notional, rate, currency, discount_index=None, "
                         "day_counter=None, compounding=None, rate_frequency=None)"),
}


@pytest.mark.parametrize("name", FAMILY)
def test_every_class_reads_the_same_terms_from_a_call_a_dict_and_a_file(name, tmp_path):
    cls = getattr(corvane, name)
    required, optional, shown, _, _ = FAMILY[name]
    every = dict(required, **optional)
    path = write_json(tmp_path, every)
    for trade in [cls(**required), cls(*required.values()), cls(**every), cls.from_dict(every), cls.from_json(path),
                  cls(**required, **{key: None for key in optional if "spread" not in key or name != "CrossCurrencySwap"})]:
        assert type(trade) is cls and isinstance(trade, Instrument)
        assert repr(trade) == shown
        assert trade.identifier == required["identifier"]


@pytest.mark.parametrize("name", FAMILY)
def test_every_class_declares_its_signature_docstring_and_flags(name):
    cls = getattr(corvane, name)
    _, _, _, doc, signature = FAMILY[name]
    assert cls.__qualname__ == name and cls.__module__ == "corvane" and cls.__bases__ == (Instrument,)
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == doc
    assert cls.from_dict.__text_signature__ == "(cls, obj)" and cls.from_json.__text_signature__ == "(cls, path)"
    required = FAMILY[name][0]
    trade = cls(**required)
    trade.note = "kept"
    assert trade.__dict__ == {"note": "kept"}

    class Derived(cls):
        pass

    assert type(Derived.from_dict(required)) is Derived


@pytest.mark.parametrize("name,field", [
    ("BasisSwap", "pay_leg_frequency"), ("BasisSwap", "receive_leg_frequency"),
    ("CrossCurrencySwap", "domestic_leg_frequency"), ("CrossCurrencySwap", "foreign_leg_frequency"),
    ("FixFloatCrossCurrencySwap", "rate_frequency"), ("FixFloatCrossCurrencySwap", "foreign_leg_frequency"),
    ("FloatingRateNote", "payment_frequency"), ("FixedRateDeposit", "rate_frequency"),
])
def test_other_frequency_is_refused_where_it_is_read(name, field):
    required = FAMILY[name][0]
    with raises_exactly(f"{field} cannot be OtherFrequency: it has no schedule period", ValueError):
        getattr(corvane, name)(**dict(required, **{field: "OtherFrequency"}))


def test_cross_currency_spreads_are_numbers_that_default_to_zero_and_refuse_none():
    with raises_exactly("CrossCurrencySwap(): argument 'domestic_spread' must be a number, not NoneType", TypeError):
        corvane.CrossCurrencySwap(**dict(XCCY_FIELDS, domestic_spread=None))
    with raises_exactly("CrossCurrencySwap(): argument 'foreign_spread' must be a number, not NoneType", TypeError):
        corvane.CrossCurrencySwap.from_dict(dict(XCCY_FIELDS, foreign_spread=None))


def test_cross_currency_swap_exposes_its_dates_currencies_and_indices():
    swap = corvane.CrossCurrencySwap(**dict(XCCY_FIELDS, domestic_market_index={"Other": "EUR-OIS"}))
    assert swap.start_date == Date(2025, 1, 15) and swap.maturity_date == Date(2028, 1, 15)
    assert swap.domestic_currency is Currency.EUR and swap.foreign_currency is Currency.USD
    assert swap.domestic_market_index == MarketIndex.other("EUR-OIS")
    assert swap.foreign_market_index == MarketIndex.SOFR
    assert not hasattr(swap, "domestic_notional") and not hasattr(corvane.FixFloatCrossCurrencySwap, "fixed_rate")


def test_a_note_reports_its_index_before_its_currency():
    with raises_exactly("invalid market index: expected a MarketIndex, string, or native tagged dict, "
                                      "got int"):
        corvane.FloatingRateNote(**dict(NOTE_FIELDS, currency=1, forward_index=2))
    with pytest.raises(CorvaneError, match="^invalid payment structure: expected a payment structure enum or string, "
                                           "got float$"):
        corvane.FloatingRateNote(**dict(NOTE_FIELDS, payment_structure=1.0))


@pytest.fixture(scope="module")
def basis_swap_by_side(example_context):
    swap = corvane.BasisSwap("B1", "2025-01-17", "2030-01-17", 1e7, "USD", "SOFR", "TermSOFR3m", receive_spread=0.001)
    return {side: example_context.evaluate(corvane.Trade(swap, "2025-01-15", side=side),
                                           ["Value", "Cashflows", "Sensitivities"])
            for side in ("LongReceive", "PayShort")}


@pytest.mark.parametrize("side, sofr_leg", [("LongReceive", -1.0), ("PayShort", 1.0)], ids=["long", "short"])
def test_a_long_basis_swap_pays_its_first_index_and_a_short_one_receives_it(example_context, basis_swap_by_side,
                                                                             side, sofr_leg):
    # The table lists each leg's flows as the contract fixes them, whoever holds it; discounted
    # on the SOFR curve of the CSA, with the SOFR leg (leg 0) paid by a long holder and
    # received by a short one, they give the value. A disbursement goes out of its leg.
    results = basis_swap_by_side[side]
    curve = example_context.curve("SOFR")
    flows = results.cashflows
    expected = 0.0
    for paid, kind, amount, leg in zip(flows["payment_date"], flows["type"], flows["amount"], flows["leg_index"]):
        sign = sofr_leg if leg == 0 else -sofr_leg
        out = -1.0 if kind == "Disbursement" else 1.0
        expected += sign * out * amount * curve.discount_factor(datetime.date.fromisoformat(str(paid)[:10]))
    assert results.price == pytest.approx(expected, rel=1e-12)


def test_a_short_basis_swap_is_worth_minus_the_long_one_in_value_and_every_sensitivity(basis_swap_by_side):
    held_long, held_short = basis_swap_by_side["LongReceive"], basis_swap_by_side["PayShort"]
    # The flows are the contract's; the side says which of them are paid.
    assert held_short.cashflows.equals(held_long.cashflows)
    assert held_long.price != 0.0
    assert held_short.price == -held_long.price
    long_risk, short_risk = dict(held_long.raw_sensitivities), dict(held_short.raw_sensitivities)
    assert short_risk.keys() == long_risk.keys()
    assert any(abs(value) > 1.0 for value in long_risk.values())
    for label, value in long_risk.items():
        assert short_risk[label] == pytest.approx(-value, rel=1e-10, abs=1e-10), label


def seasoned_swap(fixed_rate=0.04, start="2025-01-03"):
    return corvane.Trade(corvane.Swap("S", start, "2030-01-03", 1e7, fixed_rate, "USD", "SOFR"), "2025-01-02")


# The seasoned swap's first floating period, 3 January to 3 July 2025, valued on 15 January:
# SOFR's business days from its start to the day before, listed by hand. 9 January, the
# Carter day of mourning, was an early close of the bond market, and SOFR was published.
SEASONED_TODAY = datetime.date(2025, 1, 15)
SEASONED_FIRST_PERIOD = (datetime.date(2025, 1, 3), datetime.date(2025, 7, 3))
SEASONED_SOFR_DAYS = [datetime.date(2025, 1, day) for day in (3, 6, 7, 8, 9, 10, 13, 14)]


def example_sofr_fixings():
    return json.loads((EXAMPLES / "market" / "fixings.json").read_text())["values"]["SOFR"]


def seasoned_first_fixing_by_hand(sofr, df):
    """The first coupon's rate: SOFR compounded over the days to today from `sofr` (date text
    to value), the curve `df` from today to the period's end."""
    growth = 1.0
    for day, following in zip(SEASONED_SOFR_DAYS, SEASONED_SOFR_DAYS[1:] + [SEASONED_TODAY]):
        growth *= 1.0 + sofr[str(day)] * (following - day).days / 360.0
    start, end = SEASONED_FIRST_PERIOD
    return (growth * df(SEASONED_TODAY) / df(end) - 1.0) / ((end - start).days / 360.0)


def first_coupon_fixing(flows):
    return flows[(flows["type"] == "FloatingRateCoupon") & (flows["payment_date"] == "2025-07-03")]["fixing"].iloc[0]


def test_a_seasoned_swap_earns_its_sofr_fixings_to_today_and_the_curve_after(example_context):
    # Struck on 3 January, valued on the 15th: its principal exchange is paid, and its first
    # floating coupon has earned SOFR compounded from the 3rd to today and projects the rest
    # from the curve.
    df = example_context.curve("SOFR").discount_factor
    dates = [datetime.date(2025 + m // 12, 1 + m % 12, 3) for m in range(0, 61, 6)]
    accrual = (dates[1] - dates[0]).days / 360.0
    first_fixing = seasoned_first_fixing_by_hand(example_sofr_fixings(), df)
    fixed = sum(0.04 * (end - start).days / 360.0 * df(end) for start, end in zip(dates, dates[1:]))
    floating = first_fixing * accrual * df(dates[1])
    floating += sum((df(start) / df(end) - 1.0) * df(end) for start, end in zip(dates[1:], dates[2:]))

    results = example_context.evaluate(seasoned_swap(), ["Value", "Cashflows", "FairRate"])
    assert results.price == pytest.approx(1e7 * (fixed - floating), rel=1e-10)
    flows = results.cashflows
    assert "Disbursement" not in set(flows["type"])
    assert first_coupon_fixing(flows) == pytest.approx(first_fixing, rel=1e-12)

    at_par = example_context.evaluate(seasoned_swap(results.fair_rate))
    assert at_par.price == pytest.approx(0.0, abs=1e-6)


def test_a_seasoned_sofr_coupon_compounds_the_fixing_of_9_january_2025():
    # The day is a SOFR business day: its own fixing is compounded for one day (a different
    # value moves the coupon by exactly that), and a store without it is refused.
    def evaluated_with(sofr):
        fixings = corvane.FixingStore.from_dict({"values": {"SOFR": sofr}})
        with corvane.PricingContext(**example_market() | {"fixings": fixings}) as ctx:
            return ctx.evaluate(seasoned_swap(), ["Cashflows"]).cashflows, ctx.curve("SOFR").discount_factor

    sofr = example_sofr_fixings() | {"2025-01-09": 0.0530}
    flows, df = evaluated_with(sofr)
    assert first_coupon_fixing(flows) == pytest.approx(seasoned_first_fixing_by_hand(sofr, df), rel=1e-12)
    without = {day: value for day, value in sofr.items() if day != "2025-01-09"}
    with raises_exactly("Not found error: Floating coupon on SOFR from 2025-01-03 to 2025-07-03 has accrued SOFR "
                        "since 2025-01-03, and the fixing store holds no SOFR fixing for 2025-01-09: add the SOFR "
                        "fixing of each business day from 2025-01-03 to 2025-01-14 to the fixing store"):
        evaluated_with(without)


def test_a_seasoned_swap_needs_every_fixing_since_its_start(example_context):
    with raises_exactly("Not found error: Floating coupon on SOFR from 2024-07-17 to 2025-01-17 has accrued SOFR "
                        "since 2024-07-17, and the fixing store holds no SOFR fixing for 2024-07-17: add the SOFR "
                        "fixing of each business day from 2024-07-17 to 2025-01-14 to the fixing store"):
        example_context.evaluate(seasoned_swap(start="2024-07-17"))
