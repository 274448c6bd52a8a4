"""Records that skip unknown keys say so: one UserWarning per skipped key, naming the record,
the key and, for a near miss, the accepted key it misspells; the same from a dict, a JSON file
or a dict handed to a constructor. Records that refuse unknown keys still refuse them."""
import json
import re
import warnings

import pytest

import corvane
from conftest import raises_exactly

SOFR_HULL_WHITE = {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}
ZERO_CURVE = {"reference_date": "2025-01-15", "dates": ["2026-01-15", "2027-01-15"], "rates": [0.01, 0.012],
              "rate_definition": {"day_counter": "Actual365", "compounding": "Continuous", "frequency": "Annual"},
              "interpolator": "Linear", "enable_extrapolation": True}


def cashflows(rows):
    return corvane.EvaluationResults("2025-01-15", "X", cashflows=rows)


# Each record that skips unknown keys, read from a valid dict by the call users make: (the
# call, the dict, what the warnings call the input, the record's name).
LENIENT = {
    "csa terms": (corvane.CsaTerms.from_dict,
                  {"collateral_index": "SOFR", "collateral_currency": "USD", "credit_spread": 0.01, "recovery": 0.4},
                  "csa terms", "struct CsaTerms"),
    "simulation configuration": (corvane.SimulationConfiguration.from_dict,
                                 {"market_index": "SOFR", "model": SOFR_HULL_WHITE, "horizon": "1Y"},
                                 "simulation configuration", "struct SimulationConfiguration"),
    "credit curve configuration": (corvane.CreditCurveConfiguration.from_dict,
                                   {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR",
                                    "recovery": 0.4},
                                   "credit curve configuration", "struct CreditCurveConfiguration"),
    "quote store": (corvane.QuoteStore.from_dict, {"reference_date": "2025-01-15", "quotes": []},
                    "quotes", "struct QuoteStoreRecords"),
    "quote": (lambda quote: corvane.QuoteStore.from_dict({"reference_date": "2025-01-15", "quotes": [quote]}),
              {"identifier": "FixedRateDeposit_USD_SOFR_1M", "mid": 0.04}, "quotes", "struct QuoteRecord"),
    "fx rate": (lambda rate: corvane.FxStore.from_dict([rate]), {"base": "EUR", "quote": "USD", "rate": 1.08},
                "fx rates", "struct FxRateRecord"),
    "fixings": (corvane.FixingStore.from_dict, {"values": {"SOFR": {"2025-01-14": 0.043}}},
                "fixings", "struct FixingStore"),
    "scenario": (corvane.Scenario.from_dict, {"target": "SOFR", "shock": 0.0001, "scenario_type": "Absolute"},
                 "scenario", "struct Scenario"),
    "zero-rate curve": (corvane.ZeroRateTermStructure.from_dict, ZERO_CURVE, "zero-rate curve",
                        "struct ZeroRateCurveData"),
    "rate definition": (lambda definition: corvane.ZeroRateTermStructure.from_dict(
                            dict(ZERO_CURVE, rate_definition=definition)),
                        ZERO_CURVE["rate_definition"], "zero-rate curve", "struct RateDefinition"),
    "fx pair": (lambda pair: corvane.CsaTerms({"FxPair": pair}, "USD", 0.01, 0.4), {"base": "EUR", "quote": "USD"},
                "market index", "struct FxPair"),
    "cash flow": (lambda row: cashflows([row]),
                  {"payment_date": "2025-07-15", "type": "Fixed", "amount": 1.0, "currency": "USD"},
                  "cashflows", "struct CashflowInput"),
}

# A misspelt key of each record and the key it stands for.
MISSPELT = {
    "csa terms": ("funding_sprd", "funding_spread"),
    "simulation configuration": ("n_path", "n_paths"),
    "credit curve configuration": ("premium_frequncy", "premium_frequency"),
    "quote store": ("reference_dates", "reference_date"),
    "quote": ("bidd", "bid"),
    "fx rate": ("Rate", "rate"),
    "fixings": ("value", "values"),
    "scenario": ("scenario_typ", "scenario_type"),
    "zero-rate curve": ("pillar_label", "pillar_labels"),
    "rate definition": ("frequncy", "frequency"),
    "fx pair": ("qoute", "quote"),
    "cash flow": ("leg_indx", "leg_index"),
}


def warnings_of(call, *arguments):
    """The texts of the UserWarnings the call gives, in order."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call(*arguments)
    return [str(w.message) for w in caught if issubclass(w.category, UserWarning)]


@pytest.mark.parametrize("record", LENIENT)
def test_a_record_read_with_known_keys_only_warns_nothing(record):
    call, valid, _, _ = LENIENT[record]
    assert warnings_of(call, valid) == []


@pytest.mark.parametrize("record", LENIENT)
def test_a_misspelt_key_warns_naming_the_record_the_key_and_the_near_miss(record):
    call, valid, what, name = LENIENT[record]
    key, meant = MISSPELT[record]
    assert warnings_of(call, dict(valid, **{key: 1})) == [
        f"{what}: unknown key '{key}' in {name} is ignored; did you mean '{meant}'?"]


@pytest.mark.parametrize("record", LENIENT)
def test_a_far_off_key_warns_without_a_suggestion(record):
    call, valid, what, name = LENIENT[record]
    assert warnings_of(call, dict(valid, desk_comment="x")) == [
        f"{what}: unknown key 'desk_comment' in {name} is ignored"]


def test_the_typo_the_warning_is_about_leaves_the_default_in_place():
    with pytest.warns(UserWarning, match=re.escape("did you mean 'funding_spread'?")) as caught:
        terms = corvane.CsaTerms.from_dict(dict(LENIENT["csa terms"][1], funding_sprd=0.01))
    assert terms.funding_spread == 0.0
    # The warning points at the line that read the record.
    assert caught[0].filename == __file__
    with pytest.warns(UserWarning, match=re.escape("did you mean 'n_paths'?")):
        config = corvane.SimulationConfiguration.from_dict(dict(LENIENT["simulation configuration"][1], n_path=50))
    assert config.to_dict()["n_paths"] == 1000


def test_warnings_come_in_the_order_of_the_keys_and_a_key_many_records_carry_warns_once():
    rows = [{"payment_date": "2025-07-15", "type": "Fixed", "amount": 1.0, "currency": "USD", "desk": "rates",
             "leg_indx": 1} for _ in range(3)]
    first = dict(rows[0])
    rows[0] = {"zz_key": 0} | first
    assert warnings_of(cashflows, rows) == [
        "cashflows: unknown key 'zz_key' in struct CashflowInput is ignored",
        "cashflows: unknown key 'desk' in struct CashflowInput is ignored (3 times)",
        "cashflows: unknown key 'leg_indx' in struct CashflowInput is ignored (3 times); did you mean 'leg_index'?"]
    # Nested records are read where they stand: the quote's key comes before the store's later one.
    store = {"quotes": [{"identifier": "FixedRateDeposit_USD_SOFR_1M", "Mid": 0.04}], "source": "desk",
             "reference_date": "2025-01-15"}
    assert warnings_of(corvane.QuoteStore.from_dict, store) == [
        "quotes: unknown key 'Mid' in struct QuoteRecord is ignored; did you mean 'mid'?",
        "quotes: unknown key 'source' in struct QuoteStoreRecords is ignored"]


@pytest.mark.parametrize("cls, record", [
    (corvane.CsaTerms, "csa terms"),
    (corvane.QuoteStore, "quote"),
    (corvane.FxStore, "fx rate"),
    (corvane.FixingStore, "fixings"),
    (corvane.ZeroRateTermStructure, "zero-rate curve"),
], ids=["csa terms", "quote store", "fx rates", "fixings", "zero-rate curve"])
def test_a_json_file_warns_as_its_dict_does(tmp_path, cls, record):
    call, valid, _, _ = LENIENT[record]
    key, _ = MISSPELT[record]
    misspelt = dict(valid, **{key: 1})
    as_file = {"quote": {"reference_date": "2025-01-15", "quotes": [misspelt]}, "fx rate": [misspelt]}.get(record,
                                                                                                           misspelt)
    path = tmp_path / "record.json"
    path.write_text(json.dumps(as_file))
    assert warnings_of(cls.from_json, str(path)) == warnings_of(call, misspelt)


@pytest.mark.parametrize("cls, record", [
    (corvane.SimulationConfiguration, "simulation configuration"),
    (corvane.CreditCurveConfiguration, "credit curve configuration"),
], ids=["simulation configuration", "credit curve configuration"])
def test_configuration_lists_warn_once_for_a_key_all_their_records_carry(tmp_path, cls, record):
    _, valid, what, name = LENIENT[record]
    key, meant = MISSPELT[record]
    records = [dict(valid, **{key: 1})] * 3
    expected = [f"{what}: unknown key '{key}' in {name} is ignored (3 times); did you mean '{meant}'?"]
    path = tmp_path / "configurations.json"
    path.write_text(json.dumps({"specs": records}))
    assert warnings_of(cls.from_json, str(path)) == expected
    assert warnings_of(cls.from_dict_list, records) == expected


def test_a_dict_handed_to_a_constructor_warns_as_from_dict_does():
    curve = dict(ZERO_CURVE, pillar_label=["1Y", "2Y"])
    expected = ["zero-rate curve: unknown key 'pillar_label' in struct ZeroRateCurveData is ignored; "
                "did you mean 'pillar_labels'?"]
    assert warnings_of(corvane.ZeroRateTermStructure.from_dict, curve) == expected
    assert warnings_of(lambda: corvane.CsaTerms("SOFR", "USD", 0.01, 0.4, funding_spread_curve=curve)) == expected


def test_a_warning_filter_that_raises_stops_the_read_and_leaves_nothing_behind():
    misspelt = dict(LENIENT["csa terms"][1], funding_sprd=0.01)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match=re.escape("csa terms: unknown key 'funding_sprd'")):
            corvane.CsaTerms.from_dict(misspelt)
        with pytest.raises(UserWarning, match=re.escape("unknown key 'n_path'")):
            corvane.SimulationConfiguration.from_dict_list([dict(LENIENT["simulation configuration"][1], n_path=5)])
        # Known keys read as ever under the same filter.
        assert corvane.CsaTerms.from_dict(LENIENT["csa terms"][1]).recovery == 0.4
    with pytest.warns(UserWarning):
        assert corvane.CsaTerms.from_dict(misspelt).funding_spread == 0.0


def test_a_record_that_fails_to_read_raises_its_error_and_warns_nothing():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with raises_exactly("invalid csa terms: missing field `recovery`"):
            corvane.CsaTerms.from_dict({"collateral_index": "SOFR", "collateral_currency": "USD",
                                        "credit_spread": 0.01, "recovry": 0.4})


def test_a_record_that_refuses_unknown_keys_still_refuses_them():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(corvane.CorvaneError, match="^invalid xva config: unknown field `n_path`"):
            corvane.XvaConfig.from_dict({"model_configs": [], "n_path": 5, "seed": 1, "frequency": "Monthly"})
        with pytest.raises(corvane.CorvaneError, match="^invalid curve configuration: unknown field `quote`"):
            corvane.CurveConfiguration.from_dict({"market_index": "SOFR", "quote": []})


def test_a_key_holding_a_nul_is_quoted_in_full():
    assert warnings_of(corvane.CsaTerms.from_dict, dict(LENIENT["csa terms"][1], **{"a\0b": 1})) == [
        "csa terms: unknown key 'a\\x00b' in struct CsaTerms is ignored"]
