import weakref

import pytest

import corvane
from thread_probe import raised_on_another_thread

# The market-data, configuration, curve and discount-policy classes: text signature (None
# for a class made only by its loaders) and the start of the docstring.
DECLARATIONS = [
    ("QuoteStore", None, "Market quotes with a reference date.\n\nCreated from `{\"reference_date\": \"YYYY-MM-DD\", "
                         "\"quotes\": [{\"identifier\": ..., \"mid\": ...}]}`."),
    ("FixingStore", "()", "Historical index fixings."),
    ("FxStore", "()", "FX spot rates. Records are `{\"base\": \"CLP\", \"quote\": \"USD\", \"rate\": 0.00111}`,\n"
                      "meaning 1 base = rate quote."),
    ("CurveConfiguration", None, "Wrapper around the library's `CvCurveConfiguration`."),
    ("CreditCurveConfiguration", None, "Wrapper around the library's `CvCreditCurveConfiguration`."),
    ("VolatilitySurfaceConfiguration", None, "Wrapper around the library's `CvVolatilitySurfaceConfiguration`."),
    ("VolatilityCubeConfiguration", None, "Wrapper around the library's `CvVolatilityCubeConfiguration`."),
    ("PricerConfiguration", None, "Wrapper around the library's `CvPricerConfiguration`."),
    ("SimulationConfiguration", None, "Wrapper around the library's `CvSimulationConfiguration`."),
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
        with pytest.raises(TypeError, match=f"^cannot create 'corvane.{name}' instances$"):
            cls()
        return
    instance = SAMPLES[name]()
    with pytest.raises(AttributeError):
        instance.note = "no instance dictionary"
    with pytest.raises(TypeError):
        weakref.ref(instance)
    # Not bound to a thread: any thread holding the interpreter lock may read it.
    assert raised_on_another_thread(lambda: repr(instance)) is None
