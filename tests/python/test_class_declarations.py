import inspect
import json
import pydoc
import re
import weakref

import pytest

import corvane
from conftest import example_volatility_market
from thread_probe import raised_on_another_thread

# The market-data, configuration, curve and discount-policy classes: text signature (None
# for a class made only by its loaders) and the start of the docstring.
DECLARATIONS = [
    ("QuoteStore", None, "Market quotes with a reference date.\n\nCreated from `{\"reference_date\": \"YYYY-MM-DD\", "
                         "\"quotes\": [{\"identifier\": ..., \"mid\": ...}]}`."),
    ("FixingStore", "()", "Historical index fixings."),
    ("FxStore", "()", "FX spot rates. Records are `{\"base\": \"CLP\", \"quote\": \"USD\", \"rate\": 0.00111}`,\n"
                      "meaning 1 base = rate quote."),
    ("CurveConfiguration", None, "A yield curve for a `PricingContext` to bootstrap"),
    ("CreditCurveConfiguration", None, "A credit curve for a `PricingContext` to strip from CDS quotes"),
    ("VolatilitySurfaceConfiguration", None, "A volatility surface for a `PricingContext` to build"),
    ("VolatilityCubeConfiguration", None, "A swaption volatility cube for a `PricingContext` to build"),
    ("PricerConfiguration", None, "For one instrument type, the pricer a `PricingContext` values it with"),
    ("SimulationConfiguration", None, "A Monte Carlo simulation for a `PricingContext` to run"),
    ("Scenario", "(target, shock, scenario_type=None)",
     "A shock applied to one or more quotes before bootstrapping.\n\n"),
    ("ZeroRateTermStructure", "(reference_date, dates, rates, *, day_counter=None, compounding=None, frequency=None, "
                              "interpolator=\"Linear\", enable_extrapolation=False)",
     "A zero-rate curve with dated pillars."),
    ("TenorBasedZeroRateTermStructure", "(reference_date, tenors, rates, *, day_counter=None, compounding=None, "
                                        "frequency=None, interpolator=\"Linear\", enable_extrapolation=False)",
     "A zero-rate curve with tenor pillars."),
    ("SingleCurveCSADiscountPolicy", "(collateral_currency, collateral_index)",
     "Collateral currency and remuneration curve used by the single-curve CSA policy."),
    ("FixedIncomeDiscountPolicy", "(risk_free_indices, prefer_instrument_index=True)",
     "Per-currency bond discount curves, optionally overridden by the instrument's index."),
]

# One instance of each class that has a constructor, for the instance flags.
SAMPLES = {
    "FixingStore": lambda: corvane.FixingStore(),
    "FxStore": lambda: corvane.FxStore(),
    "Scenario": lambda: corvane.Scenario("SOFR", 0.0001),
    "ZeroRateTermStructure": lambda: corvane.ZeroRateTermStructure("2025-01-15", ["2026-01-15", "2030-01-15"],
                                                                   [0.03, 0.035]),
    "TenorBasedZeroRateTermStructure": lambda: corvane.TenorBasedZeroRateTermStructure("2025-01-15", ["1Y", "5Y"],
                                                                                       [0.03, 0.035]),
    "SingleCurveCSADiscountPolicy": lambda: corvane.SingleCurveCSADiscountPolicy("USD", "SOFR"),
    "FixedIncomeDiscountPolicy": lambda: corvane.FixedIncomeDiscountPolicy({"USD": "SOFR"}),
}


@pytest.mark.parametrize("name,signature,doc", DECLARATIONS, ids=[d[0] for d in DECLARATIONS])
def test_market_data_classes_are_declared_final_without_dict_or_weak_references(name, signature, doc):
    if not hasattr(corvane, name):
        pytest.skip(f"{name} is not part of the module yet")
    cls = getattr(corvane, name)
    assert cls.__qualname__ == name and cls.__module__ == "corvane"
    assert cls.__text_signature__ == signature
    assert cls.__doc__.startswith(doc)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})
    if signature is None:
        with pytest.raises(TypeError, match=f"^cannot create 'corvane.{name}' instances"):
            cls()
        return
    instance = SAMPLES[name]()
    with pytest.raises(AttributeError):
        instance.note = "no instance dictionary"
    with pytest.raises(TypeError):
        weakref.ref(instance)
    # Not bound to a thread: any thread holding the interpreter lock may read it.
    assert raised_on_another_thread(lambda: repr(instance)) is None


def module_classes():
    return [name for name in corvane.__all__
            if isinstance(getattr(corvane, name), type) and not issubclass(getattr(corvane, name), BaseException)]


CONSTRUCTED = [name for name in module_classes() if getattr(corvane, name).__text_signature__ is not None]


@pytest.mark.parametrize("name", CONSTRUCTED)
def test_help_and_inspect_show_the_constructor_arguments_the_class_declares(name):
    cls = getattr(corvane, name)
    signature = inspect.signature(cls)
    declared = {}
    exec(f"def declared{cls.__text_signature__}: pass", declared)  # the docstring's own, as Python reads it
    assert signature == inspect.signature(declared["declared"])
    if signature.parameters:  # help() shows no line for a class called with nothing
        assert f"{name}{signature}" in pydoc.render_doc(cls, renderer=pydoc.plaintext)
    # The signature is the constructor's own: with nothing given, the first required
    # parameter it shows is the one the call misses.
    required = [p.name for p in signature.parameters.values()
                if p.default is inspect.Parameter.empty and p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD)]
    if required:
        with pytest.raises(TypeError, match=re.escape(f"missing required argument '{required[0]}'")):
            cls()


# The configuration classes are made from records; the others without a constructor by the
# module alone.
RECORD_CLASSES = ["CurveConfiguration", "CreditCurveConfiguration", "VolatilitySurfaceConfiguration",
                  "VolatilityCubeConfiguration", "PricerConfiguration", "SimulationConfiguration"]


# Made from a dict or a JSON file, one record each.
LOADED = {
    "QuoteStore": {"reference_date": "2025-01-15", "quotes": [{"identifier": "OIS_USD_SOFR_1Y", "mid": 0.04}]},
    "XvaConfig": {"model_configs": [{"market_index": "SOFR", "lambda": 0.03,
                                     "parameter_source": {"Fixed": {"sigma": 0.01}}}],
                  "n_paths": 8, "seed": 1, "frequency": "Quarterly"},
    "ScriptedProduct": {"events": [{"date": "2026-01-15", "code": "pays 1;"}], "currency": "USD"},
}


@pytest.mark.parametrize("name", [name for name in module_classes() if name not in CONSTRUCTED + RECORD_CLASSES
                                  and name not in LOADED])
def test_a_class_without_a_signature_has_no_constructor(name):
    with pytest.raises(TypeError, match=f"^cannot create 'corvane.{name}' instances$"):
        getattr(corvane, name)()


# help() opened with "Wrapper around the library's `CvCurveConfiguration`" and listed an
# __init__ "Initialize self" that no call reaches: it says what the class is and how one is
# made, and so do its __init__ and a call of the class. The ways it names make the record.
RECORDS = {
    "CurveConfiguration": {"market_index": "SOFR", "quotes": ["OIS_USD_SOFR_1Y"]},
    "CreditCurveConfiguration": {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR",
                                 "recovery": 0.4},
    "VolatilitySurfaceConfiguration": {"market_index": "SOFR", "quotes": ["CapletFloorlet_USD_SOFR_3M_1Y_ATM_"
                                                                         "Straddle_Normal"]},
    "VolatilityCubeConfiguration": {"market_index": "SOFR", "quotes": ["Swaption_USD_SOFR_1Y_5Y_ATM_Normal"]},
    "PricerConfiguration": {"instrument_type": "Swap", "pricer": "DiscountedCashflow"},
    "SimulationConfiguration": {"market_index": "SOFR", "horizon": "2Y",
                                "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}},
}


@pytest.mark.parametrize("name", RECORD_CLASSES)
def test_help_on_a_record_class_says_how_one_is_made_and_so_does_calling_it(name, tmp_path):
    cls = getattr(corvane, name)
    how = (f"make one from a dict with {name}.from_dict(obj), or a list from a JSON file with {name}.from_json(path) "
           f"or from a list of dicts with {name}.from_dict_list(obj)")
    assert f"Not made by calling the class: {how}. `to_dict()` gives the record back as a dict." in " ".join(
        cls.__doc__.split())
    # help() says the same of __init__, and shows the class called with no arguments it takes.
    text = " ".join(line.lstrip(" |") for line in pydoc.render_doc(cls, renderer=pydoc.plaintext).splitlines())
    summary = next(doc for declared, _, doc in DECLARATIONS if declared == name)
    assert f"class {name}(pybind11_builtins.pybind11_object) {summary}" in text  # no signature line between
    assert "Wrapper around" not in text and "Initialize self" not in text
    assert f"__init__(...) Not called: {how}." in text
    refusal = f"cannot create 'corvane.{name}' instances by calling the class: {how}"
    for call in (lambda: cls(), lambda: cls(RECORDS[name]), lambda: cls(**RECORDS[name])):
        with pytest.raises(TypeError, match="^" + re.escape(refusal) + "$"):
            call()
    one = cls.from_dict(RECORDS[name])
    path = tmp_path / "records.json"
    path.write_text(json.dumps([RECORDS[name]]))
    for made in (cls.from_json(str(path)), cls.from_dict_list([RECORDS[name]])):
        assert [m.to_dict() for m in made] == [one.to_dict()]


# help() showed these with no way to make one: they say theirs, as the configuration classes do,
# and the ways they name make the record.
@pytest.mark.parametrize("name", LOADED)
def test_help_on_a_class_made_from_a_dict_or_a_json_file_names_both_and_so_does_calling_it(name, tmp_path):
    cls = getattr(corvane, name)
    how = f"make one from a dict with {name}.from_dict(obj) or from a JSON file with {name}.from_json(path)"
    assert f"Not made by calling the class: {how}." in " ".join(cls.__doc__.split())
    assert ("`to_dict()` gives the record back as a dict." in cls.__doc__) == hasattr(cls, "to_dict")
    text = " ".join(line.lstrip(" |") for line in pydoc.render_doc(cls, renderer=pydoc.plaintext).splitlines())
    assert f"__init__(...) Not called: {how}." in text and "Initialize self" not in text
    # No signature, as a configuration class has none: help() would show the class called with arguments.
    assert cls.__text_signature__ is None
    for made_by_loaders in (cls, corvane.CurveConfiguration):
        with pytest.raises(ValueError, match="^no signature found"):
            inspect.signature(made_by_loaders)
    refusal = f"cannot create 'corvane.{name}' instances by calling the class: {how}"
    for call in (lambda: cls(), lambda: cls(LOADED[name]), lambda: cls(**LOADED[name])):
        with pytest.raises(TypeError, match="^" + re.escape(refusal) + "$"):
            call()
    path = tmp_path / "record.json"
    path.write_text(json.dumps(LOADED[name]))
    assert repr(cls.from_json(str(path))) == repr(cls.from_dict(LOADED[name]))


def test_the_record_classes_show_their_arguments_keyword_only_marked():
    csa = inspect.signature(corvane.CsaTerms).parameters
    assert len(csa) == 12
    assert [name for name, p in csa.items() if p.kind is p.KEYWORD_ONLY] == [
        "variation_margin", "counterparty_threshold", "own_threshold", "minimum_transfer_amount"]
    assert csa["funding_spread"].default == 0.0 and csa["variation_margin"].default is False
    assert str(inspect.signature(corvane.NettingSet)) == "(name, trades, csa)"
    assert str(inspect.signature(corvane.Scenario)) == "(target, shock, scenario_type=None)"
    assert str(inspect.signature(corvane.SingleCurveCSADiscountPolicy)) == "(collateral_currency, collateral_index)"
    assert inspect.signature(corvane.ZeroRateTermStructure).parameters["enable_extrapolation"].kind is \
        inspect.Parameter.KEYWORD_ONLY
    text = pydoc.render_doc(corvane.CsaTerms, renderer=pydoc.plaintext)
    assert "CsaTerms(collateral_index, collateral_currency, credit_spread, recovery, funding_spread=0.0" in text
    assert "__init__(self, collateral_index, collateral_currency" in text


def declared_methods(cls):
    """(name, raw attribute, function) of each method `cls` defines that help() lists with its
    arguments: the public ones, and the protocol methods (__enter__, __exit__) that declare
    theirs. __init__ shows as the class's own signature, checked above."""
    for name, raw in vars(cls).items():
        if type(raw).__name__ == "instancemethod" or isinstance(raw, (staticmethod, classmethod)):
            function = raw.__func__
            if not name.startswith("_") or (name not in ("__init__", "__new__") and function.__text_signature__):
                yield name, raw, function


@pytest.fixture(scope="module")
def one_of_each():
    """An object of each class with methods to read from an object, made as a user makes one;
    an enumeration's first member stands for its class."""
    simulation = corvane.SimulationConfiguration.from_dict(RECORDS["SimulationConfiguration"])
    context = corvane.PricingContext(**example_volatility_market(simulations=[simulation]))
    context.initialize()
    swap = corvane.Swap("S", "2025-01-15", "2027-01-15", 1e6, 0.03, "USD", "SOFR")
    trade = corvane.Trade(swap, "2025-01-15")
    xva_config = corvane.XvaConfig.from_dict({
        "model_configs": [{"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}],
        "n_paths": 8, "seed": 1, "frequency": "Quarterly"})
    xva = context.run_xva(xva_config, [corvane.NettingSet("N", [trade], corvane.CsaTerms("SOFR", "USD", 0.01, 0.4))])
    made = {name: factory() for name, factory in SAMPLES.items()} | {
        name: getattr(corvane, name).from_dict(record) for name, record in RECORDS.items()} | {
        "Date": corvane.Date(2025, 1, 15), "Period": corvane.Period(6, "Months"),
        "Calendar": corvane.Calendar("TARGET"),
        "QuoteStore": corvane.QuoteStore.from_dict({"reference_date": "2025-01-15", "quotes": []}),
        "DiscountCurve": context.curves()[0], "VolatilitySurface": context.volatility_surfaces()[0],
        "VolatilityCube": context.volatility_cubes()[0], "Simulation": context.simulations()[0],
        "BondPricingAnchor": corvane.BondPricingAnchor.clean_price(99.5), "PricingContext": context,
        "Swap": swap, "Trade": trade, "Pricer": corvane.Pricer(), "Evaluator": corvane.Evaluator(),
        "FixedRateBond": corvane.FixedRateBond("B", "2025-01-15", "2030-01-15", 1e6, 0.04, "USD"),
        "Coupon": corvane.Coupon.fixed(0.04), "CallScheduleEntry": corvane.CallScheduleEntry("2027-01-15"),
        "SteppedCouponBond": corvane.SteppedCouponBond("C", "2025-01-15", "2035-01-15", 1e6, "USD",
                                                       coupons=[corvane.Coupon.fixed(0.04)],
                                                       notional_percentages=[1.0]),
        "ScriptedProduct": corvane.ScriptedProduct.from_dict({"events": [{"date": "2026-01-15", "code": "pays 1;"}],
                                                              "currency": "USD"}),
        "ExposureProfile": xva.exposures[0]}
    for name in module_classes():
        cls = getattr(corvane, name)
        made.setdefault(name, next((member for member in vars(cls).values() if isinstance(member, cls)), None))
    return made


# A method's text signature names its object `self` (a class method's `cls`). One naming it
# `$self` lost it twice: inspect took the function, bound to pybind11's capsule, for bound
# already, so Date.advance showed (n, units) and a date's advance (units); a class method
# showed () and a context's __enter__ no signature at all.
@pytest.mark.parametrize("name", [name for name in corvane.__all__ if name != "CorvaneError"])
def test_help_and_inspect_show_every_argument_of_every_method_read_from_its_class_or_an_object(name, one_of_each):
    cls = getattr(corvane, name)
    if not isinstance(cls, type):  # a module function
        assert inspect.signature(cls)
        return
    shown = pydoc.render_doc(cls, renderer=pydoc.plaintext)
    instance = one_of_each[name]
    for method, raw, function in declared_methods(cls):
        declared = {}
        exec(f"def declared{function.__text_signature__}: pass", declared)  # the docstring's own, as Python reads it
        parameters = list(inspect.signature(declared["declared"]).parameters.values())
        if isinstance(raw, staticmethod):
            from_object = parameters
        else:
            assert parameters[0].name == ("cls" if isinstance(raw, classmethod) else "self"), method
            from_object = parameters[1:]
        from_class = from_object if isinstance(raw, classmethod) else parameters
        signature = inspect.signature(getattr(cls, method))
        assert list(signature.parameters.values()) == from_class, method
        assert f"{method}{signature}" in shown, method
        if instance is None:  # read through the class alone, as a static or class method is
            assert isinstance(raw, (staticmethod, classmethod)), f"make an object of {name} in one_of_each"
            continue
        assert list(inspect.signature(getattr(instance, method)).parameters.values()) == from_object, method
