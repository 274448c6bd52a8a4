"""A call the binding refuses for its arguments says which argument and what it takes, for
every class, rather than listing the function's signature and the values given."""
import re

import pytest

import corvane
from conftest import raises_exactly

CSA = corvane.CsaTerms("SOFR", "USD", 0.01, 0.4)


@pytest.mark.parametrize("call, message", [
    (lambda: corvane.NettingSet(123, [], CSA), "NettingSet(): argument 'name' must be a str, not int"),
    (lambda: corvane.NettingSet("A", [], {"collateral_index": "SOFR"}),
     "NettingSet(): argument 'csa' must be a CsaTerms object, not dict"),
    (lambda: corvane.NettingSet("A", [], CSA, 5), "NettingSet() takes at most 3 positional arguments (4 given)"),
    (lambda: corvane.Scenario("SOFR", "1bp"), "Scenario(): argument 'shock' must be a number, not str"),
    (lambda: corvane.Scenario(1, 0.0001), "Scenario(): argument 'target' must be a str, not int"),
    (lambda: corvane.CsaTerms("SOFR", "USD", 0.01), "CsaTerms() missing required argument 'recovery' (pos 4)"),
    (lambda: corvane.CsaTerms("SOFR", "USD", 0.01, 0.4, variation_margin=1),
     "CsaTerms(): argument 'variation_margin' must be True or False, not int"),
    (lambda: corvane.CsaTerms("SOFR", "USD", 0.01, 0.4, margin=True),
     "CsaTerms() got an unexpected keyword argument 'margin'"),
    (lambda: corvane.CsaTerms("SOFR", "USD", 0.01, 0.4, recovery=0.3),
     "CsaTerms() got multiple values for argument 'recovery'"),
    (lambda: corvane.FixedIncomeDiscountPolicy([("USD", "SOFR")]),
     "FixedIncomeDiscountPolicy(): argument 'risk_free_indices' must be a dict, not list"),
    (lambda: corvane.ZeroRateTermStructure("2025-01-15", ["2026-01-15", "2027-01-15"], [0.04, "4.1%"]),
     "ZeroRateTermStructure(): argument 'rates' must be a list of numbers, not list (item 1 is str)"),
    (lambda: corvane.FxStore().add("EUR", "USD", "1.08"), "FxStore.add(): argument 'rate' must be a number, not str"),
    (lambda: corvane.QuoteStore.from_json(42), "QuoteStore.from_json(): argument 'path' must be a str, not int"),
    (lambda: corvane.Calendar("TARGET").advance("2025-01-15", "1M", end_of_month=1),
     "Calendar.advance(): argument 'end_of_month' must be True or False, not int"),
    (lambda: corvane.Side.sign(), "Side.sign() missing required argument 'self'"),
], ids=["netting set name", "netting set csa", "netting set count", "scenario shock", "scenario target",
        "csa missing", "csa flag", "csa unknown keyword", "csa twice", "policy dict", "curve rates item",
        "fx rate", "quote file path", "calendar flag", "method on its class"])
def test_a_refused_argument_is_named_with_what_it_takes(call, message):
    with raises_exactly(message, TypeError):
        call()


def test_no_function_of_any_class_answers_with_its_signature_list():
    # Every method, static method and constructor, called with arguments of every wrong kind and
    # count: whatever it refuses, it names, and pybind11's list of signatures never shows.
    listed = []
    for name in corvane.__all__:
        cls = getattr(corvane, name)
        functions = [(name, cls)] + [(f"{name}.{attribute}", getattr(cls, attribute)) for attribute in vars(cls)
                                     if not attribute.startswith("__") and callable(getattr(cls, attribute, None))]
        for label, function in functions:
            for count in range(6):
                for value in (object(), 5, "x", None, 1.5, {}, []):
                    try:
                        function(*[value] * count)
                    except TypeError as error:
                        if "incompatible" in str(error):
                            listed.append((label, count, type(value).__name__, str(error)))
                    except Exception:
                        pass
    assert listed == []


def trade_classes():
    return [cls for cls in map(lambda name: getattr(corvane, name), corvane.__all__)
            if isinstance(cls, type) and issubclass(cls, corvane.Instrument) and cls is not corvane.Instrument]


PHRASES = {"CsaTerms": "csa terms", "XvaConfig": "xva config", "QuoteStore": "quotes", "FixingStore": "fixings",
           "Scenario": "scenario", "ZeroRateTermStructure": "zero-rate curve",
           "SingleCurveCSADiscountPolicy": "CSA policy", "CallScheduleEntry": "call schedule entry",
           "BondPricingAnchor": "bond pricing anchor", "ScriptedProduct": "scripted product",
           "CurveConfiguration": "curve configuration", "CreditCurveConfiguration": "credit curve configuration",
           "VolatilitySurfaceConfiguration": "volatility surface configuration",
           "VolatilityCubeConfiguration": "volatility cube configuration",
           "PricerConfiguration": "pricer configuration", "SimulationConfiguration": "simulation configuration"}
CONFIGURATIONS = [name for name in PHRASES if name.endswith("Configuration")]

# Every reader of a record from Python data: what its `obj` takes, and how a refusal starts. A
# record that does not read is a CorvaneError whatever is wrong with it, so that a caller
# reading records from data catches them alike; a trade class's from_dict, and Coupon's, call
# a constructor with the dict's keys and refuse anything else as a TypeError, as it always did.
RECORD_READERS = (
    [(getattr(corvane, name).from_dict, f"{name}.from_dict()", "a dict", f"invalid {phrase}: ", corvane.CorvaneError)
     for name, phrase in PHRASES.items()]
    + [(getattr(corvane, name).from_dict_list, f"{name}.from_dict_list()", "a list of dicts or a dict",
        f"invalid {PHRASES[name]}: ", corvane.CorvaneError) for name in CONFIGURATIONS]
    + [(corvane.FxStore.from_dict, "FxStore.from_dict()", "a list of dicts", "invalid fx rates: ", corvane.CorvaneError),
       (corvane.Coupon.from_dict, "Coupon.from_dict()", "a dict", "", TypeError)]
    + [(cls.from_dict, f"{cls.__name__}.from_dict()", "a dict of the constructor's arguments", "", TypeError)
       for cls in trade_classes()]
)


def test_every_record_reader_is_in_the_table():
    readers = {f"{name}.{method}()" for name in corvane.__all__ for method in ("from_dict", "from_dict_list")
               if hasattr(getattr(corvane, name), method)}
    assert readers == {reader[1] for reader in RECORD_READERS}


@pytest.mark.parametrize("read, callee, wanted, prefix, kind", RECORD_READERS,
                         ids=[reader[1] for reader in RECORD_READERS])
def test_a_record_reader_given_no_record_names_its_argument_and_what_it_takes(read, callee, wanted, prefix, kind):
    # The argument itself, not a reader's account of its first field ("invalid type: null,
    # expected struct CsaTerms") nor the interpreter's ("cannot be converted to 'PyDict'").
    wrong = [None, 5, "SOFR"] + ([{"base": "EUR"}] if wanted == "a list of dicts" else [] if "list" in wanted else [[]])
    for value in wrong:
        with raises_exactly(f"{prefix}{callee}: argument 'obj' must be {wanted}, not {type(value).__name__}", kind):
            read(value)


def test_swap_from_dict_of_none_names_obj_and_a_dict_reads():
    fields = dict(identifier="S", start_date="2025-01-17", maturity_date="2030-01-17", notional=1e7, fixed_rate=0.04,
                  currency="USD", market_index="SOFR")
    with pytest.raises(TypeError, match=re.escape(
            "Swap.from_dict(): argument 'obj' must be a dict of the constructor's arguments, not NoneType")):
        corvane.Swap.from_dict(None)
    assert repr(corvane.Swap.from_dict(fields)) == repr(corvane.Swap(**fields))


def test_a_netting_set_without_a_trade_list_names_trades_and_a_list_makes_the_set():
    with pytest.raises(TypeError, match=re.escape(
            "NettingSet(): argument 'trades' must be an iterable of Trade objects (a list, for example), "
            "not NoneType")):
        corvane.NettingSet("A", None, CSA)
    swap = corvane.Swap("S", "2025-01-17", "2030-01-17", 1e7, 0.04, "USD", "SOFR")
    assert len(corvane.NettingSet("A", [], CSA)) == 0
    assert len(corvane.NettingSet("A", (trade for trade in [corvane.Trade(swap, "2025-01-15")]), CSA)) == 1


def test_an_iterable_whose_iteration_fails_raises_its_own_error():
    class Trades:
        def __iter__(self):
            raise TypeError("the book is locked")

    with raises_exactly("the book is locked", TypeError):
        corvane.NettingSet("A", Trades(), CSA)


def test_a_coupon_dict_of_the_wrong_shape_says_what_a_coupon_takes():
    with raises_exactly("coupon 'Fixed': its value must be a dict of the coupon's arguments ({\"rate\": 0.04}, "
                        "{\"index\": \"SOFR\", \"spread\": 0.01}), not float", TypeError):
        corvane.Coupon.from_dict({"Fixed": 0.04})
    with raises_exactly("a coupon must be a Coupon object or a coupon dict ({\"Fixed\": {\"rate\": 0.04}}), not float",
                        TypeError):
        corvane.SteppedCouponBond("C", "2025-01-15", "2035-01-15", 1e6, "USD", coupons=[0.04],
                                  notional_percentages=[1.0])
    assert repr(corvane.Coupon.from_dict({"Fixed": {"rate": 0.04}})) == repr(corvane.Coupon.fixed(0.04))
