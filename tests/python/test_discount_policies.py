import pytest

from corvane import CorvaneError, Currency, FixedIncomeDiscountPolicy, MarketIndex, SingleCurveCSADiscountPolicy
from conftest import raises_exactly


@pytest.mark.parametrize("currency,index,shown,exported", [
    ("USD", "SOFR", "USD, collateral_index=SOFR", {"collateral_currency": "USD", "collateral_index": "SOFR"}),
    (Currency.EUR, MarketIndex.ESTR, "EUR, collateral_index=ESTR",
     {"collateral_currency": "EUR", "collateral_index": "ESTR"}),
    ("EUR", {"Collateral": ["EUR", "USD"]}, "EUR, collateral_index=COLL:EUR/USD",
     {"collateral_currency": "EUR", "collateral_index": {"Collateral": ["EUR", "USD"]}}),
    ("GBP", MarketIndex.other("GBP-OIS"), "GBP, collateral_index=GBP-OIS",
     {"collateral_currency": "GBP", "collateral_index": {"Other": "GBP-OIS"}}),
], ids=["strings", "objects", "collateral index", "other index"])
def test_csa_policy_holds_prints_and_exports_its_two_settings(currency, index, shown, exported):
    policy = SingleCurveCSADiscountPolicy(currency, index)
    assert repr(policy) == "SingleCurveCSADiscountPolicy(collateral_currency=" + shown + ")"
    as_dict = policy.to_dict()
    assert as_dict == exported and list(as_dict) == ["collateral_currency", "collateral_index"]
    again = SingleCurveCSADiscountPolicy.from_dict(as_dict)
    assert repr(again) == repr(policy)
    assert again.collateral_currency is policy.collateral_currency
    assert again.collateral_index == policy.collateral_index


def test_csa_policy_by_name_and_from_objects_in_a_dict():
    policy = SingleCurveCSADiscountPolicy(collateral_index="SOFR", collateral_currency="USD")
    assert policy.collateral_currency is Currency.USD
    assert policy.collateral_index == MarketIndex.SOFR
    read = SingleCurveCSADiscountPolicy.from_dict({"collateral_index": MarketIndex.SOFR,
                                                   "collateral_currency": Currency.USD})
    assert repr(read) == repr(policy)


@pytest.mark.parametrize("obj,message", [
    ({"collateral_currency": "USD", "collateral_index": "SOFR", "currency": "USD"},
     "unknown field `currency`, expected `collateral_currency` or `collateral_index`"),
    ({"collateral_index": "SOFR"}, "missing field `collateral_currency`"),
    ({}, "missing field `collateral_currency`"),
    ({"collateral_currency": "USD"}, "missing field `collateral_index`"),
    ({"collateral_currency": "usd", "collateral_index": "SOFR"},
     "unknown variant `usd`, expected one of `USD`, `EUR`, `JPY`, `ZAR`, `CLP`, `CLF`, `CHF`, `BRL`, `COP`, `MXN`, "
     "`AUD`, `CAD`, `CNY`, `GBP`, `NZD`, `NOK`, `SEK`, `PEN`, `CNH`, `INR`, `TWD`, `HKD`, `KRW`, `DKK`, `IDR`"),
    ({"collateral_currency": "USD", "collateral_index": {"Equity": 5}}, None),
    ({1: "USD"}, "dict keys must have type str"),
], ids=["unknown key", "only index", "empty", "only currency", "bad currency", "bad equity name", "non-text key"])
def test_csa_policy_from_dict_errors(obj, message):
    with pytest.raises(CorvaneError) as error:
        SingleCurveCSADiscountPolicy.from_dict(obj)
    assert str(error.value).startswith("invalid CSA policy: ")
    if message is not None:
        assert str(error.value) == "invalid CSA policy: " + message


def test_csa_policy_from_dict_takes_a_mapping_only():
    with raises_exactly("invalid CSA policy: SingleCurveCSADiscountPolicy.from_dict(): argument 'obj' must be a dict, "
                        "not list"):
        SingleCurveCSADiscountPolicy.from_dict([{"collateral_currency": "USD", "collateral_index": "SOFR"}])


def test_csa_policy_constructor_converts_currency_first():
    with raises_exactly("invalid currency: expected a currency enum or string, got int"):
        SingleCurveCSADiscountPolicy(5, 7)
    with pytest.raises(CorvaneError, match="^invalid market index"):
        SingleCurveCSADiscountPolicy("USD", 7)
    with pytest.raises(TypeError):
        SingleCurveCSADiscountPolicy("USD")


def test_csa_policy_refuses_a_collateral_index_of_another_currency():
    # It used to be taken, and the context then failed to bootstrap without naming the policy.
    text = ("Invalid value error: SingleCurveCSADiscountPolicy collateral_index ESTR is a EUR rate, but "
            "collateral_currency is USD, whose collateral it would remunerate and whose flows it would discount; "
            "write collateral_index SOFR, the USD overnight rate, or collateral_currency EUR")
    with raises_exactly(text):
        SingleCurveCSADiscountPolicy("USD", "ESTR")
    with raises_exactly(text):
        SingleCurveCSADiscountPolicy.from_dict({"collateral_currency": "USD", "collateral_index": "ESTR"})
    assert repr(SingleCurveCSADiscountPolicy("USD", "SOFR")).endswith("collateral_index=SOFR)")
    assert repr(SingleCurveCSADiscountPolicy("EUR", "ESTR")).endswith("collateral_index=ESTR)")


def test_fixed_income_policy_reads_a_dict_in_its_order():
    assert isinstance(FixedIncomeDiscountPolicy({}), FixedIncomeDiscountPolicy)
    FixedIncomeDiscountPolicy({"USD": "SOFR", Currency.USD: MarketIndex.TermSOFR3m, "EUR": {"Other": "BUND"}},
                              prefer_instrument_index=False)

    class Ordered(dict):
        pass

    FixedIncomeDiscountPolicy(Ordered(USD="SOFR"))


@pytest.mark.parametrize("args,kwargs,error", [
    (([("USD", "SOFR")],), {}, TypeError),
    (({"USD": "SOFR"},), {"prefer_instrument_index": 1}, TypeError),
    (({"USD": "SOFR"},), {"prefer_instrument_index": None}, TypeError),
    (({"USD": "SOFR", 7: "ESTR"},), {}, CorvaneError),
    (({"USD": "SOFR", "EUR": 7},), {}, CorvaneError),
], ids=["list of pairs", "flag as int", "flag as None", "bad second key", "bad second value"])
def test_fixed_income_policy_rejects_bad_arguments(args, kwargs, error):
    with pytest.raises(error):
        FixedIncomeDiscountPolicy(*args, **kwargs)


def test_fixed_income_policy_names_the_failing_item():
    with raises_exactly("invalid currency: expected a currency enum or string, got int"):
        FixedIncomeDiscountPolicy({"USD": "SOFR", 7: "ESTR"})
    with raises_exactly("invalid market index: expected a MarketIndex, string, or native tagged dict, got int"):
        FixedIncomeDiscountPolicy({"USD": "SOFR", "EUR": 7})
