"""A call the binding refuses for its arguments says which argument and what it takes, for
every class, rather than listing the function's signature and the values given."""
import re

import pytest

import corvane
from conftest import EXAMPLES, example_curves, example_market, example_quotes, raises_exactly

CSA = corvane.CsaTerms("SOFR", "USD", 0.01, 0.4)
SWAP_ARGUMENTS = ("S", "2025-01-17", "2030-01-17", 1e7, 0.04, "USD", "SOFR")
SWAP_FIELDS = dict(zip(("identifier", "start_date", "maturity_date", "notional", "fixed_rate", "currency",
                        "market_index"), SWAP_ARGUMENTS))
BOND_ARGUMENTS = ("B", "2025-01-15", "2030-01-15", 1e6, 0.04, "USD")
STEPPED_ARGUMENTS = ("C", "2025-01-15", "2035-01-15", 1e6, "USD")
# pybind11's and the interpreter's own words for a conversion they refuse, which no refusal
# of the module's shows.
INTERPRETER_WORDS = re.compile(r"PyString|PySequence|PyDict|PyFloat|PyBool|PyType|'Sequence'|cannot be converted|"
                               r"must be real number|incompatible function arguments|Unable to cast")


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
    # count: whatever it refuses, it names, and pybind11's list of signatures, or its words for a
    # conversion, never show.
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
                        if INTERPRETER_WORDS.search(str(error)):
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


def swap(**changes):
    return corvane.Swap(**dict(SWAP_FIELDS, **changes))


def stepped_bond(**changes):
    return corvane.SteppedCouponBond(*STEPPED_ARGUMENTS, **dict(dict(coupons=[corvane.Coupon.fixed(0.04)],
                                                                     notional_percentages=[1.0]), **changes))


def initialised_context():
    context = corvane.PricingContext(**example_market())
    context.initialize()
    return context


def xva_config():
    return corvane.XvaConfig.from_json(str(EXAMPLES / "xva" / "xva_config.json"))


# Arguments that a function reads itself, refused in the words of the arguments pybind11
# refuses: the function, the parameter, what it takes and what was given.
READ_ARGUMENTS = {
    "context curves None": (lambda: corvane.PricingContext(example_quotes(), None),
                            "PricingContext(): argument 'curves' must be a list of CurveConfiguration objects, "
                            "not NoneType"),
    "context curve item": (lambda: corvane.PricingContext(example_quotes(), [*example_curves()[:2], None]),
                           "PricingContext(): argument 'curves' must be a list of CurveConfiguration objects, "
                           "not list (item 2 is NoneType)"),
    "context quotes": (lambda: corvane.PricingContext(None, []),
                       "PricingContext(): argument 'quotes' must be a QuoteStore object, not NoneType"),
    "context fixings": (lambda: corvane.PricingContext(example_quotes(), [], fixings={}),
                        "PricingContext(): argument 'fixings' must be a FixingStore object or None, not dict"),
    "swap identifier": (lambda: corvane.Swap(None, *SWAP_ARGUMENTS[1:]),
                        "Swap(): argument 'identifier' must be a str, not NoneType"),
    "swap notional": (lambda: corvane.Swap("S", "2025-01-17", "2030-01-17", "x", 0.04, "USD", "SOFR"),
                      "Swap(): argument 'notional' must be a number, not str"),
    "swap spread": (lambda: swap(spread="1bp"), "Swap(): argument 'spread' must be a number or None, not str"),
    "swap from dict": (lambda: corvane.Swap.from_dict(dict(SWAP_FIELDS, notional="1e7")),
                       "Swap(): argument 'notional' must be a number, not str"),
    "swap from json": (lambda: corvane.Swap.from_json(5), "Swap.from_json(): argument 'path' must be a str, not int"),
    "bond flag": (lambda: corvane.FixedRateBond(*BOND_ARGUMENTS, end_of_month=1),
                  "FixedRateBond(): argument 'end_of_month' must be True or False, not int"),
    "bond calendar": (lambda: corvane.FixedRateBond(*BOND_ARGUMENTS, calendar=5),
                      "FixedRateBond(): argument 'calendar' must be a Calendar object or a calendar name, not int"),
    "stepped coupons": (lambda: stepped_bond(coupons=None),
                        "SteppedCouponBond(): argument 'coupons' must be a list of Coupon objects or coupon dicts, "
                        "not NoneType"),
    "stepped percentages": (lambda: stepped_bond(notional_percentages=(x for x in [1.0, "0.5"])),
                            "SteppedCouponBond(): argument 'notional_percentages' must be a list of numbers, "
                            "not generator (item 1 is str)"),
    "coupon rate": (lambda: corvane.Coupon.fixed(None),
                    "Coupon.fixed(): argument 'rate' must be a number, not NoneType"),
    "call strike": (lambda: corvane.CallScheduleEntry("2027-01-15", strike="par"),
                    "CallScheduleEntry(): argument 'strike' must be a number, not str"),
    "trade notional": (lambda: corvane.Trade(swap(), "2025-01-15", notional="1e6"),
                       "Trade(): argument 'notional' must be a number or None, not str"),
    "anchor": (lambda: corvane.BondPricingAnchor.OAS("75bp"),
               "BondPricingAnchor.OAS(): argument 'value' must be a number, not str"),
    "instrument": (lambda: corvane.Instrument(None), "Instrument(): argument 'identifier' must be a str, not NoneType"),
    "results price": (lambda: corvane.EvaluationResults("2025-01-15", "S", price="x"),
                      "EvaluationResults(): argument 'price' must be a number or None, not str"),
    "date year": (lambda: corvane.Date(None, 1, 15), "Date(): argument 'year' must be an integer, not NoneType"),
    "period length": (lambda: corvane.Period("1", corvane.TimeUnit.Years),
                      "Period(): argument 'length' must be an integer, not str"),
    "requests": (lambda: initialised_context().evaluate(corvane.Trade(swap(), "2025-01-15"), 5),
                 "PricingContext.evaluate(): argument 'requests' must be a list of Request values or their names, "
                 "not int"),
    "pricer class": (lambda: corvane.Evaluator().register(5, object()),
                     "Evaluator.register(): argument 'trade_type' must be a class, not int"),
    "xva config": (lambda: initialised_context().run_xva(None, []),
                   "PricingContext.run_xva(): argument 'config' must be an XvaConfig object, not NoneType"),
    "netting sets": (lambda: initialised_context().run_xva(xva_config(), [corvane.Trade(swap(), "2025-01-15")]),
                     "PricingContext.run_xva(): argument 'netting_sets' must be a list of NettingSet objects, "
                     "not list (item 0 is Trade)"),
}


@pytest.mark.parametrize("call, message", list(READ_ARGUMENTS.values()), ids=list(READ_ARGUMENTS))
def test_an_argument_a_function_reads_itself_is_refused_in_the_modules_words(call, message):
    with raises_exactly(message, TypeError):
        call()


def test_the_issues_arguments_of_the_right_kind_are_taken():
    context = corvane.PricingContext(example_quotes(), example_curves())
    assert len(context.curve_configurations) == len(example_curves())
    taken = corvane.Swap("S", "2025-01-17", "2030-01-17", 1e7, 0.04, "USD", "SOFR")
    assert (taken.identifier, taken.notional) == ("S", 1e7)
    assert stepped_bond(notional_percentages=(x for x in [1.0, 0.5])).to_dict()["notional_percentages"] == [1.0, 0.5]


def test_a_refusal_names_the_function_whose_argument_it_is_after_a_call_made_inside_it():
    # The sequence builds a trade of its own while the context reads it, and swallows that
    # refusal; the context's own refusal that follows is still the context's.
    class Curves:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i > 0:
                raise IndexError(i)
            with raises_exactly("Swap(): argument 'identifier' must be a str, not NoneType", TypeError):
                corvane.Swap(None, *SWAP_ARGUMENTS[1:])
            return "SOFR"

    with raises_exactly("PricingContext(): argument 'curves' must be a list of CurveConfiguration objects, "
                        "not Curves (item 0 is str)", TypeError):
        corvane.PricingContext(example_quotes(), Curves())
