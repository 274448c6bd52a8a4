"""A record given as a dict means what its JSON text means: a flag takes a bool only, an
integer field names itself and its range when refused, and the values a dict may hold beyond
JSON's (another library's numbers, a datetime.date) read as their plain forms."""
import datetime
import decimal
import fractions
import json

import pytest

import corvane
from conftest import raises_exactly

CSA = {"collateral_index": "SOFR", "collateral_currency": "USD", "credit_spread": 0.01, "recovery": 0.4}
CURVE = {"market_index": "SOFR"}
CREDIT_CURVE = {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR", "recovery": 0.4}
ZERO_CURVE = {"reference_date": "2025-01-15", "dates": ["2025-01-15", "2026-01-15"], "rates": [0.04, 0.041],
              "rate_definition": {"day_counter": "Actual365", "compounding": "Continuous", "frequency": "Annual"},
              "interpolator": "Linear"}
XVA_CONFIG = {"model_configs": [], "n_paths": 1000, "seed": 42, "frequency": "Monthly"}


def first(made):
    """A configuration file reads as a list; the other records as one object."""
    return made[0] if isinstance(made, list) else made


# (class, record without the flag, flag key, phrase, the flag as the read record holds it)
FLAGS = [
    (corvane.CsaTerms, CSA, "variation_margin", "csa terms", lambda r: r.variation_margin),
    (corvane.CurveConfiguration, CURVE, "enable_extrapolation", "curve configuration",
     lambda r: r.to_dict()["enable_extrapolation"]),
    (corvane.CreditCurveConfiguration, CREDIT_CURVE, "enable_extrapolation", "credit curve configuration",
     lambda r: r.to_dict()["enable_extrapolation"]),
    (corvane.ZeroRateTermStructure, ZERO_CURVE, "enable_extrapolation", "zero-rate curve",
     lambda r: r.enable_extrapolation),
]
FLAG_IDS = [row[0].__name__ for row in FLAGS]


@pytest.mark.parametrize("cls, record, key, phrase, flag_of", FLAGS, ids=FLAG_IDS)
@pytest.mark.parametrize("value", [True, False])
def test_a_flag_reads_alike_from_a_dict_and_its_json_file(cls, record, key, phrase, flag_of, value, tmp_path):
    path = tmp_path / "record.json"
    path.write_text(json.dumps(dict(record, **{key: value})))
    assert flag_of(cls.from_dict(dict(record, **{key: value}))) is value
    assert flag_of(first(cls.from_json(str(path)))) is value


@pytest.mark.parametrize("cls, record, key, phrase, flag_of", FLAGS, ids=FLAG_IDS)
@pytest.mark.parametrize("value", ["false", "yes", 0, 1, 0.5, None, []],
                         ids=["text false", "text yes", "zero", "one", "half", "None", "empty list"])
def test_a_flag_of_another_kind_is_refused_from_a_dict_as_from_its_json_file(cls, record, key, phrase, flag_of,
                                                                            value, tmp_path):
    # Python's truth value would read "false" as set and 0 as unset, where the file refuses both.
    with raises_exactly(f"invalid {phrase}: field `{key}`: unexpected type: '{type(value).__name__}' object cannot be "
                        "converted to 'bool'"):
        cls.from_dict(dict(record, **{key: value}))
    path = tmp_path / "record.json"
    path.write_text(json.dumps(dict(record, **{key: value})))
    # A configuration file is read as a list of JSON values, whose messages carry no position.
    with pytest.raises(corvane.CorvaneError, match=f"^invalid {phrase}( in '.*')?: field `{key}`: invalid type: .*, "
                                                   "expected a boolean"):
        cls.from_json(str(path))


def test_a_count_or_seed_is_not_a_bool_in_a_dict_as_in_a_file():
    with raises_exactly("invalid xva config: field `n_paths`: unexpected type: 'bool' object cannot be converted to "
                        "'int'"):
        corvane.XvaConfig.from_dict(dict(XVA_CONFIG, n_paths=True))


@pytest.mark.parametrize("key, value, expected", [
    ("n_paths", -5, "integer `-5`"),
    ("seed", -1, "integer `-1`"),
], ids=["negative paths", "negative seed"])
def test_a_count_or_seed_below_zero_names_its_field_and_what_it_takes(key, value, expected, tmp_path):
    with raises_exactly(f"invalid xva config: field `{key}`: invalid value: {expected}, expected a non-negative "
                        "integer"):
        corvane.XvaConfig.from_dict(dict(XVA_CONFIG, **{key: value}))
    path = tmp_path / "xva.json"
    path.write_text(json.dumps(dict(XVA_CONFIG, **{key: value})))
    with pytest.raises(corvane.CorvaneError, match=f"^invalid xva config in '.*': field `{key}`: invalid value: "
                                                   f"{expected}, expected a non-negative integer at line 1 column"):
        corvane.XvaConfig.from_json(str(path))


def test_numbers_of_another_library_read_as_pythons_own():
    numpy = pytest.importorskip("numpy")
    config = corvane.XvaConfig.from_dict(dict(XVA_CONFIG, n_paths=numpy.int64(500), seed=numpy.uint64(7)))
    assert repr(config) == "XvaConfig(n_paths=500, seed=7, models=0)"
    terms = corvane.CsaTerms.from_dict(dict(CSA, credit_spread=numpy.float32(0.25), recovery=numpy.float64(0.4)))
    assert (terms.credit_spread, terms.recovery) == (0.25, 0.4)
    # Still an integer field: a float of another library is refused as a Python float is.
    with raises_exactly("invalid xva config: field `n_paths`: unexpected type: 'float' object cannot be converted to "
                        "'int'"):
        corvane.XvaConfig.from_dict(dict(XVA_CONFIG, n_paths=numpy.float32(500)))
    # numpy's bool is no Python bool, and a flag takes nothing else: the message says what to write.
    name = type(numpy.bool_(True)).__name__  # bool_, or bool from numpy 2 on
    with raises_exactly(f"invalid csa terms: field `variation_margin`: unsupported type {name}: write True or False"):
        corvane.CsaTerms.from_dict(dict(CSA, variation_margin=numpy.bool_(True)))
    assert corvane.CsaTerms.from_dict(dict(CSA, variation_margin=bool(numpy.bool_(True)))).variation_margin is True


def test_a_decimal_reads_as_float_reads_it_as_a_trade_argument_does():
    terms = corvane.CsaTerms.from_dict(dict(CSA, recovery=decimal.Decimal("0.4"), credit_spread=fractions.Fraction(1, 8)))
    assert (terms.recovery, terms.credit_spread) == (0.4, 0.125)
    swap = corvane.Swap("S", "2025-01-15", "2030-01-15", decimal.Decimal("1000000"), 0.04, "USD", "SOFR")
    assert swap.notional == 1_000_000
    # Not finite once read as a float: refused naming the field, as a float NaN is.
    with raises_exactly("invalid csa terms: field `recovery`: invalid value: floating point `NaN`, expected a finite "
                        "number"):
        corvane.CsaTerms.from_dict(dict(CSA, recovery=decimal.Decimal("NaN")))


MODEL = {"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}


# A value of the wrong kind anywhere in a record is named by its key path: a dict's message
# has no line and column to find it by.
@pytest.mark.parametrize("read, record, message", [
    (corvane.XvaConfig.from_dict, dict(XVA_CONFIG, model_configs=[dict(MODEL, **{"lambda": "0.03"})]),
     "invalid xva config: field `model_configs[0].lambda`: unexpected type: 'str' object cannot be converted to "
     "'float'"),
    (corvane.CsaTerms.from_dict, dict(CSA, counterparty_threshold="250k"),
     "invalid csa terms: field `counterparty_threshold`: unexpected type: 'str' object cannot be converted to 'float'"),
    (corvane.XvaConfig.from_dict, dict(XVA_CONFIG, fx_configs=None),
     "invalid xva config: field `fx_configs`: unexpected type: 'NoneType' object cannot be converted to 'Sequence'"),
    (corvane.CsaTerms.from_dict, dict(CSA, recovery=2j),
     "invalid csa terms: field `recovery`: unsupported type complex"),
    (corvane.XvaConfig.from_dict, dict(XVA_CONFIG, model_configs=[dict(MODEL, parameter_source={"Fixed": 0.01})]),
     "invalid xva config: field `model_configs[0].parameter_source.Fixed`: invalid type: floating point `0.01`, "
     "expected a map with the key `sigma`"),
    (corvane.XvaConfig.from_dict, dict(XVA_CONFIG, seed=2 ** 64),
     "invalid xva config: field `seed`: invalid value: integer `18446744073709551616`, expected a non-negative "
     "integer below 2**64"),
    (corvane.SimulationConfiguration.from_dict,
     {"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}},
      "horizon": "5Y", "n_paths": -(2 ** 70)},
     "invalid simulation configuration: field `n_paths`: invalid value: integer `-1180591620717411303424`, expected "
     "a non-negative integer below 2**64"),
], ids=["text lambda", "text threshold", "None list", "complex recovery", "bare fixed sigma", "seed beyond 64 bits",
        "path count beyond 64 bits"])
def test_a_value_of_the_wrong_kind_names_its_field(read, record, message):
    with raises_exactly(message):
        read(record)


def test_a_datetime_date_in_a_record_reads_as_its_text():
    quotes = corvane.QuoteStore.from_dict({"reference_date": datetime.date(2025, 1, 15),
                                           "quotes": [{"identifier": "OIS_USD_SOFR_1Y", "mid": 0.04}]})
    assert quotes.reference_date == corvane.Date(2025, 1, 15)
    fixings = corvane.FixingStore.from_dict({"values": {"SOFR": {datetime.datetime(2025, 1, 14, 17, 0): 0.0431}}})
    assert fixings.fixing("SOFR", "2025-01-14") == 0.0431
