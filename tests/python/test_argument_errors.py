"""A call the binding refuses for its arguments says which argument and what it takes, for
every class, rather than listing the function's signature and the values given."""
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
