import importlib.util
import types

import pytest

import corvane

# The module's classes in their fixed registration order; __all__ lists those built so far
# in this order, then the exception class.
CLASS_ORDER = [
    "Level", "Currency", "MarketIndex", "Side", "Compounding", "Frequency", "DayCounter",
    "TimeUnit", "BusinessDayConvention", "DateGenerationRule", "Request", "VolatilityType",
    "SmileType", "ScenarioType", "OptionType", "CapFloorType", "CapletFloorletType",
    "PaymentStructure", "Date", "Period", "Calendar", "QuoteStore", "FixingStore", "FxStore",
    "CurveConfiguration", "CreditCurveConfiguration", "VolatilitySurfaceConfiguration",
    "VolatilityCubeConfiguration", "PricerConfiguration", "SimulationConfiguration", "Scenario",
    "ZeroRateTermStructure", "TenorBasedZeroRateTermStructure", "DiscountCurve",
    "VolatilitySurface", "VolatilityCube", "Simulation", "SingleCurveCSADiscountPolicy",
    "FixedIncomeDiscountPolicy", "BondPricingAnchor", "PricingContext", "Instrument",
    "Trade", "Pricer", "MarketDataProvider", "Evaluator", "SwaptionType", "EquityForward",
    "EuropeanSwaption", "Swap", "CrossCurrencySwap", "BasisSwap", "FixFloatCrossCurrencySwap",
    "FixedRateBond", "Coupon", "CallScheduleEntry", "SteppedCouponBond", "FloatingRateNote",
    "FixedRateDeposit", "FxForward", "FxOption", "EquityOption", "CreditDefaultSwap", "CapFloor",
    "CapletFloorlet", "RateFutures", "ScriptedProduct", "EvaluationResults", "XvaConfig",
    "CsaTerms", "NettingSet", "XvaResult", "ExposureProfile",
]

STANDARD_MODULE_ATTRIBUTES = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"}


def test_all_lists_the_built_classes_in_registration_order_then_the_exception():
    *classes, last = corvane.__all__
    assert last == "CorvaneError"
    assert classes == [name for name in CLASS_ORDER if name in classes]
    assert len(set(classes)) == len(classes)
    for name in classes:
        cls = getattr(corvane, name)
        assert isinstance(cls, type), name
        assert (cls.__module__, cls.__name__) == ("corvane", name)


def test_module_has_an_empty_docstring_and_no_functions():
    assert corvane.__doc__ == ""
    assert set(dir(corvane)) == set(corvane.__all__) | {"__all__"} | STANDARD_MODULE_ATTRIBUTES
    assert not [name for name in dir(corvane) if isinstance(getattr(corvane, name), types.BuiltinFunctionType)]


def test_corvane_error_is_a_plain_exception_class_of_the_module():
    err = corvane.CorvaneError
    assert err.__mro__ == (err, Exception, BaseException, object)
    assert (err.__module__, err.__name__, err.__qualname__) == ("corvane", "CorvaneError", "CorvaneError")
    assert err.__doc__ == "Raised when a corvane operation fails."
    with pytest.raises(Exception) as caught:
        raise err("Invalid value error: Notional must be positive")
    assert caught.value.args == ("Invalid value error: Notional must be positive",)


def test_executing_the_module_again_gives_the_same_classes_and_exception():
    found = importlib.util.find_spec("corvane")
    again = importlib.util.module_from_spec(found)
    found.loader.exec_module(again)
    assert again is not corvane
    assert again.__doc__ == ""
    assert again.__all__ == corvane.__all__
    for name in corvane.__all__:
        assert getattr(again, name) is getattr(corvane, name), name
