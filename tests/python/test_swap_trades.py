import datetime
import json
import re
import threading

import pytest

import corvane
from corvane import CorvaneError, Currency, Date, Frequency, Instrument, MarketIndex, Swap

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


def raises_exactly(kind, text):
    return pytest.raises(kind, match="^" + re.escape(text) + "$")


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
    ({"identifier": 1}, TypeError, "argument 'identifier': 'int' object cannot be converted to 'PyString'"),
    ({"notional": "1e6"}, TypeError, "argument 'notional': must be real number, not str"),
    ({"fixed_rate": None}, TypeError, "argument 'fixed_rate': must be real number, not NoneType"),
    ({"spread": "1bp"}, TypeError, "argument 'spread': must be real number, not str"),
    ({"start_date": 20250115}, CorvaneError,
     "invalid date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got int"),
    ({"maturity_date": "2030-13-01"}, CorvaneError, "Date parsing error: input is out of range"),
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
    with raises_exactly(kind, text):
        Swap(**dict(SWAP_FIELDS, **changes))


def test_arguments_are_read_plain_values_first_then_conversions_in_parameter_order():
    # A bad date and a bad notional: the float is extracted before any conversion runs.
    with pytest.raises(TypeError, match="notional"):
        Swap(**dict(SWAP_FIELDS, start_date=1, notional="x"))
    with raises_exactly(CorvaneError, "invalid currency: expected a currency enum or string, got int"):
        Swap(**dict(SWAP_FIELDS, currency=1, market_index=1))


@pytest.mark.parametrize("call,text", [
    (lambda: Swap("S1", "2025-01-15"), "Swap() missing required argument 'maturity_date' (pos 3)"),
    (lambda: Swap(*SWAP_FIELDS.values(), *[None] * 7), "Swap() takes at most 13 arguments (14 given)"),
    (lambda: Swap("S1", identifier="S2"), "Swap() got multiple values for argument 'identifier'"),
], ids=["missing", "too many", "twice"])
def test_call_shape_errors_are_type_errors_naming_the_parameter(call, text):
    with raises_exactly(TypeError, text):
        call()


def test_a_contract_the_core_would_refuse_still_constructs():
    swap = Swap(**dict(SWAP_FIELDS, maturity_date="2020-01-15", notional=-5.0, fixed_rate=float("nan")))
    assert swap.notional == -5.0


def test_from_dict_needs_a_dict_and_takes_exactly_the_constructor_keywords():
    with raises_exactly(TypeError, "argument 'obj': 'list' object cannot be converted to 'PyDict'"):
        Swap.from_dict(list(SWAP_FIELDS.items()))
    with raises_exactly(TypeError, "Swap() got an unexpected keyword argument 'Notional'"):
        Swap.from_dict(dict(SWAP_FIELDS, Notional=1.0))

    class Fields(dict):
        pass

    assert repr(Swap.from_dict(Fields(SWAP_FIELDS))) == SWAP_REPR


def test_from_json_reports_the_file_and_what_it_expected(tmp_path):
    missing = str(tmp_path / "absent.json")
    with raises_exactly(CorvaneError, f"cannot read product file '{missing}': No such file or directory (os error 2)"):
        Swap.from_json(missing)
    broken = write_json(tmp_path, '{"identifier": "S1",', "broken.json")
    with pytest.raises(CorvaneError, match="^" + re.escape(f"invalid product in '{broken}': ")):
        Swap.from_json(broken)
    array = write_json(tmp_path, [list(SWAP_FIELDS.values())], "array.json")
    with raises_exactly(TypeError, "'list' object cannot be converted to 'PyDict'"):
        Swap.from_json(array)
    with raises_exactly(TypeError, "argument 'path': 'PosixPath' object cannot be converted to 'PyString'"):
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
    caught = []

    def read():
        try:
            swap.notional
        except BaseException as e:  # the panic exception is not an Exception
            caught.append(e)

    worker = threading.Thread(target=read)
    worker.start()
    worker.join()
    assert len(caught) == 1 and not isinstance(caught[0], Exception)
    assert "bound to the thread that created it" in str(caught[0])
    assert swap.notional == 1e6


def test_the_class_declares_its_signature_docstring_and_class_methods():
    assert Swap.__module__ == "corvane" and Swap.__bases__ == (Instrument,)
    assert Swap.__text_signature__ == (
        "(identifier, start_date, maturity_date, notional, fixed_rate, currency, market_index, spread=None, "
        "day_counter=None, compounding=None, rate_frequency=None, fixed_leg_frequency=None, "
        "floating_leg_frequency=None)")
    assert Swap.__doc__ == "A vanilla fixed-vs-floating interest rate swap."
    assert Swap.from_dict.__text_signature__ == "($cls, obj)"
    assert Swap.from_dict.__doc__ == "Builds a product using the same fields and defaults as its constructor."
    assert Swap.from_json.__text_signature__ == "($cls, path)"
    assert Swap.from_json.__doc__ == "Loads constructor fields from a JSON file."
    assert "Swap" in corvane.__all__
