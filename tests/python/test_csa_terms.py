import json
import math
import re
import warnings

import pytest

import corvane
from conftest import CSA_ROADS, EXAMPLES, csa_refusal_on, csa_terms_made_by, example_market, raises_exactly

SOFR_TERMS = ("SOFR", "USD", 0.01, 0.4)

SPREAD_CURVE = {
    "reference_date": "2025-01-15",
    "dates": ["2026-01-15", "2027-01-15", "2028-01-15", "2029-01-15", "2030-01-15"],
    "rates": [0.002, 0.0025, 0.003, 0.0035, 0.004],
    "rate_definition": {"day_counter": "Actual365", "compounding": "Continuous", "frequency": "Annual"},
    "interpolator": "Linear",
    "enable_extrapolation": True,
}


def threshold_error(field):
    return raises_exactly(f"Invalid value error: CSA {field} must be finite and non-negative")


def test_required_arguments_give_the_defaults():
    csa = corvane.CsaTerms(*SOFR_TERMS)
    assert str(csa.collateral_index) == "SOFR"
    assert csa.collateral_currency is corvane.Currency.USD
    assert (csa.credit_spread, csa.recovery, csa.funding_spread) == (0.01, 0.4, 0.0)
    assert csa.credit_index is None and csa.funding_spread_curve is None and csa.funding_index is None
    assert csa.variation_margin is False
    assert (csa.counterparty_threshold, csa.own_threshold, csa.minimum_transfer_amount) == (0.0, 0.0, 0.0)
    assert repr(csa) == "CsaTerms(collateral_index=SOFR, collateral_currency=USD, credit_spread=0.01, " \
                       "recovery=0.4, funding_spread=0)"


def test_none_stands_for_an_absent_optional_input():
    csa = corvane.CsaTerms(*SOFR_TERMS, credit_index=None, funding_spread_curve=None, funding_index=None)
    assert csa.credit_index is None and csa.funding_spread_curve is None and csa.funding_index is None
    with pytest.raises(TypeError):
        corvane.CsaTerms(*SOFR_TERMS, funding_spread=None)
    with pytest.raises(TypeError):
        corvane.CsaTerms(*SOFR_TERMS, variation_margin=1)
    with pytest.raises(TypeError):
        corvane.CsaTerms("SOFR", "USD", "0.01", 0.4)


@pytest.mark.parametrize("kwargs,field", [
    ({"own_threshold": -1.0}, "own_threshold"),
    ({"counterparty_threshold": math.nan, "own_threshold": -1.0}, "counterparty_threshold"),
    ({"minimum_transfer_amount": math.inf}, "minimum_transfer_amount"),
], ids=["negative own", "NaN before negative", "infinite transfer"])
def test_margin_amounts_are_validated_in_order(kwargs, field):
    with threshold_error(field):
        corvane.CsaTerms(*SOFR_TERMS, **kwargs)


def test_credit_inputs_out_of_range_still_construct():
    csa = corvane.CsaTerms("SOFR", "USD", -0.01, 1.5, own_threshold=-0.0)
    assert csa.recovery == 1.5 and csa.credit_spread == -0.01


def test_curve_is_converted_before_the_indices():
    with pytest.raises(corvane.CorvaneError, match="invalid zero-rate curve"):
        corvane.CsaTerms(42, "USD", 0.01, 0.4, funding_spread_curve={"reference_date": "2025-01-15"})


def test_repr_shows_every_funding_input_the_run_adds():
    curve = corvane.ZeroRateTermStructure.from_dict(SPREAD_CURVE)
    every = corvane.CsaTerms(*SOFR_TERMS, 0.005, funding_spread_curve=curve, funding_index="TermSOFR3m")
    assert repr(every).endswith(", funding_spread=0.005, funding_spread_curve=[5 pillars], funding_index=TermSOFR3m)")
    curve_only = corvane.CsaTerms(*SOFR_TERMS, funding_spread_curve=SPREAD_CURVE)
    assert repr(curve_only).endswith(", funding_spread=0, funding_spread_curve=[5 pillars])")
    first, second = curve_only.funding_spread_curve, curve_only.funding_spread_curve
    assert first is not second
    assert first.to_dict() == second.to_dict() == curve.to_dict()


def test_repr_shows_the_margin_where_it_is_on_and_a_credit_curve():
    margined = corvane.CsaTerms(*SOFR_TERMS, variation_margin=True, counterparty_threshold=250_000,
                                own_threshold=150_000, minimum_transfer_amount=50_000, credit_index={"Credit": "ACME"})
    assert repr(margined) == ("CsaTerms(collateral_index=SOFR, collateral_currency=USD, variation_margin=True, "
                              "counterparty_threshold=250000, own_threshold=150000, minimum_transfer_amount=50000, "
                              "credit_spread=0.01, credit_index=Credit(\"ACME\"), recovery=0.4, funding_spread=0)")


def test_three_roads_read_the_same_terms(tmp_path):
    record = {"collateral_index": "ESTR", "collateral_currency": "EUR", "credit_spread": 0.02, "recovery": 0.35,
              "variation_margin": True, "counterparty_threshold": 10, "own_threshold": 5,
              "minimum_transfer_amount": 1, "funding_spread_curve": SPREAD_CURVE, "foo": "ignored"}
    built = corvane.CsaTerms("ESTR", "EUR", 0.02, 0.35, funding_spread_curve=SPREAD_CURVE, variation_margin=True,
                             counterparty_threshold=10, own_threshold=5, minimum_transfer_amount=1)
    path = tmp_path / "csa.json"
    path.write_text(json.dumps(record))
    # The stray key is skipped on both roads, and said so.
    skipped = "^csa terms: unknown key 'foo' in struct CsaTerms is ignored$"
    with pytest.warns(UserWarning, match=skipped):
        from_dict = corvane.CsaTerms.from_dict(record)
    with pytest.warns(UserWarning, match=skipped):
        from_json = corvane.CsaTerms.from_json(str(path))
    for csa in (from_dict, from_json):
        assert repr(csa) == repr(built)
        assert (csa.variation_margin, csa.counterparty_threshold, csa.own_threshold,
                csa.minimum_transfer_amount) == (True, 10.0, 5.0, 1.0)
        assert csa.funding_spread_curve.to_dict() == built.funding_spread_curve.to_dict()


def test_reader_failures_name_the_record(tmp_path):
    with raises_exactly("invalid csa terms: missing field `recovery`"):
        corvane.CsaTerms.from_dict({"collateral_index": "SOFR", "collateral_currency": "USD", "credit_spread": 0.01})
    with threshold_error("own_threshold"):
        corvane.CsaTerms.from_dict({"collateral_index": "SOFR", "collateral_currency": "USD",
                                    "credit_spread": 0.01, "recovery": 0.4, "own_threshold": -1})
    missing = tmp_path / "missing.json"
    with pytest.raises(corvane.CorvaneError, match=f"^cannot read csa terms file '{missing}': "):
        corvane.CsaTerms.from_json(str(missing))
    with pytest.raises(TypeError):
        type("Derived", (corvane.CsaTerms,), {})
    with pytest.raises(AttributeError):
        corvane.CsaTerms(*SOFR_TERMS).recovery = 0.5


OTHER_CURRENCY = ("CSA collateral_index ESTR is a EUR rate, but collateral_currency is USD, whose collateral it would "
                  "remunerate and whose flows it would discount; write collateral_index SOFR, the USD overnight rate, "
                  "or collateral_currency EUR")


@pytest.mark.parametrize("road", CSA_ROADS)
def test_a_collateral_index_of_another_currency_is_refused_on_every_road(tmp_path, road):
    # A USD swap under these terms would discount, and its collateral earn, at the EUR rate.
    def make(index, currency):
        record = {"collateral_index": index, "collateral_currency": currency, "credit_spread": 0.01, "recovery": 0.4}
        return csa_terms_made_by(road, record, tmp_path)()

    with csa_refusal_on(road, tmp_path, OTHER_CURRENCY):
        make("ESTR", "USD")
    # Either remedy, as written, makes terms.
    assert str(make("SOFR", "USD").collateral_index) == "SOFR"
    assert make("ESTR", "EUR").collateral_currency is corvane.Currency.EUR


UNAPPLIED = ("csa terms: counterparty_threshold=250000, own_threshold=250000 and minimum_transfer_amount=50000 are "
             "not applied: variation_margin is false, so no collateral is called; set variation_margin to true to "
             "apply them")


def unapplied_warnings(make):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        made = make()
    return made, [str(w.message) for w in caught if issubclass(w.category, UserWarning)]


@pytest.mark.parametrize("road", CSA_ROADS)
def test_margin_amounts_given_without_variation_margin_are_warned_of_on_every_road(tmp_path, road):
    example = json.loads((EXAMPLES / "xva" / "csa_terms.json").read_text())
    off = dict(example, variation_margin=False)
    csa, said = unapplied_warnings(csa_terms_made_by(road, off, tmp_path))
    assert said == [UNAPPLIED]
    assert csa.counterparty_threshold == 250000.0  # kept as given, only not applied
    # The remedy the warning names, and amounts of zero (what margin being off gives anyway).
    zeros = dict(off, counterparty_threshold=0, own_threshold=-0.0, minimum_transfer_amount=0.0)
    for quiet in (example, zeros, dict(zeros, variation_margin=True)):
        assert unapplied_warnings(csa_terms_made_by(road, quiet, tmp_path))[1] == []
    one = dict(zeros, minimum_transfer_amount=1e6)
    assert unapplied_warnings(csa_terms_made_by(road, one, tmp_path))[1] == [
        "csa terms: minimum_transfer_amount=1000000 is not applied: variation_margin is false, so no collateral is "
        "called; set variation_margin to true to apply it"]


def test_the_cva_of_unmargined_terms_is_the_same_with_or_without_their_amounts_and_margin_changes_it():
    settings = json.loads((EXAMPLES / "xva" / "xva_config.json").read_text())
    config = corvane.XvaConfig.from_dict(settings | {"n_paths": 200})
    swap = corvane.Trade(corvane.Swap("SOFR-5Y", "2025-01-17", "2030-01-17", 10_000_000, 0.04, "USD", "SOFR"),
                         "2025-01-15")
    amounts = dict(counterparty_threshold=250000.0, own_threshold=250000.0, minimum_transfer_amount=50000.0)

    def cva(**terms):
        csa = corvane.CsaTerms("SOFR", "USD", 0.012, 0.4, 0.005, **terms)
        values = context.run_xva(config, [corvane.NettingSet("A", [swap], csa)]).xva_values
        return values.loc[values["measure"] == "CVA", "value"].item()

    with corvane.PricingContext(**example_market()) as context:
        bare = cva()
        with pytest.warns(UserWarning, match="^" + re.escape(UNAPPLIED) + "$"):
            unapplied = cva(**amounts)
        margined = cva(variation_margin=True, **amounts)
    assert unapplied == bare
    assert 0.0 < margined < bare


# Funded at a curve, a set pays what that curve's forward rate earns beyond its collateral
# curve's: a EUR curve beyond SOFR is the gap between two currencies' rates, no funding cost.
FUNDING_IN_ANOTHER_CURRENCY = (
    "CSA funding_index {index} is {what}, but collateral_currency is USD, and the funding spread is the funding "
    "curve's forward rate beyond that of the collateral curve SOFR, so {what} beyond a USD rate is the gap between two "
    "currencies' rates, not a cost of funding; write a funding_index of a USD curve, or give the spread as "
    "funding_spread or funding_spread_curve")


@pytest.mark.parametrize("road", CSA_ROADS)
@pytest.mark.parametrize("index, what", [("ESTR", "a EUR rate"), ({"Collateral": ["EUR", "USD"]}, "a curve of EUR flows")],
                         ids=["EUR rate", "curve of EUR flows"])
def test_a_funding_index_of_another_currency_is_refused_on_every_road(tmp_path, road, index, what):
    def make(**terms):
        record = {"collateral_index": "SOFR", "collateral_currency": "USD", "credit_spread": 0.01, "recovery": 0.4}
        return csa_terms_made_by(road, record | terms, tmp_path)()

    shown = "COLL:EUR/USD" if isinstance(index, dict) else index
    with csa_refusal_on(road, tmp_path, FUNDING_IN_ANOTHER_CURRENCY.format(index=shown, what=what)):
        make(funding_index=index)
    # Either remedy, as written, makes terms.
    assert str(make(funding_index="TermSOFR3m").funding_index) == "TermSOFR3m"
    assert make(funding_spread=0.004).funding_spread == 0.004
