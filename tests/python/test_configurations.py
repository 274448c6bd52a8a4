import json
import re

import pytest

from corvane import CorvaneError, CreditCurveConfiguration, CurveConfiguration
from conftest import raises_exactly


SOFR = {"market_index": "SOFR", "day_counter": "Actual365", "interpolator": "Linear",
        "enable_extrapolation": False, "quotes": ["OIS_SOFR_2Y", "OIS_SOFR_1Y", "OIS_SOFR_2Y"]}
ACME = {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR", "recovery": 0.4,
        "day_counter": "Actual360", "premium_frequency": "Monthly", "interpolator": "LogLinear",
        "enable_extrapolation": True, "quotes": ["CDS_ACME_5Y"]}

CLASSES = [(CurveConfiguration, SOFR, "curve configuration"),
           (CreditCurveConfiguration, ACME, "credit curve configuration")]
IDS = ["curve", "credit"]


@pytest.mark.parametrize("cls,record,phrase", CLASSES, ids=IDS)
def test_records_come_back_unchanged_through_to_dict(cls, record, phrase):
    config = cls.from_dict(record)
    assert config.to_dict() == record
    assert list(config.to_dict()) == list(record)  # keys in field order
    assert cls.from_dict(config.to_dict()).to_dict() == record
    assert repr(config) == f"{cls.__name__}({json.dumps(record, separators=(',', ':'))})"


@pytest.mark.parametrize("cls,record,phrase", CLASSES, ids=IDS)
def test_lists_come_from_a_list_a_single_record_or_a_wrapped_list(cls, record, phrase, tmp_path):
    assert [c.to_dict() for c in cls.from_dict_list([record, record])] == [record, record]
    assert [c.to_dict() for c in cls.from_dict_list(record)] == [record]
    assert [c.to_dict() for c in cls.from_dict_list({"curve_specs": [record]})] == [record]
    for content, expected in [([record], [record]), (record, [record]), ({"anything": [record, record]}, [record] * 2),
                              ([], []), ({"wrapped": []}, [])]:
        path = tmp_path / "configs.json"
        path.write_text(json.dumps(content))
        assert [c.to_dict() for c in cls.from_json(str(path))] == expected


@pytest.mark.parametrize("cls,record,phrase", CLASSES, ids=IDS)
def test_a_bad_element_fails_the_whole_list_with_the_class_phrase(cls, record, phrase, tmp_path):
    with raises_exactly(f"invalid {phrase}: missing field `market_index`"):
        cls.from_dict_list([record, record, {"quotes": []}])
    # Two members are no wrapped list: the object is read as one record.
    with pytest.raises(CorvaneError, match="^" + re.escape(f"invalid {phrase}: ")):
        cls.from_dict_list({"a": [record], "b": [record]})
    with pytest.raises(CorvaneError, match="^" + re.escape(f"invalid {phrase}: ")):
        cls.from_dict([record])
    missing = tmp_path / "missing.json"
    with pytest.raises(CorvaneError, match="^" + re.escape(f"cannot read {phrase} file '{missing}': ")):
        cls.from_json(str(missing))
    broken = tmp_path / "broken.json"
    broken.write_text("[{")
    with pytest.raises(CorvaneError, match="^" + re.escape(f"invalid {phrase} in '{broken}': ")):
        cls.from_json(str(broken))
    with pytest.raises(TypeError):
        cls()


def test_curve_configuration_defaults_and_refuses_unknown_keys():
    assert CurveConfiguration.from_dict({"market_index": "SOFR"}).to_dict() == {
        "market_index": "SOFR", "day_counter": "Actual360", "interpolator": "LogLinear",
        "enable_extrapolation": True, "quotes": []}
    assert CurveConfiguration.from_dict({"market_index": "SOFR", "enable_extrapolation": False}).to_dict()[
        "enable_extrapolation"] is False
    with raises_exactly("invalid curve configuration: unknown field `currency`, expected one of `market_index`, "
                        "`day_counter`, `interpolator`, `enable_extrapolation`, `quotes`"):
        CurveConfiguration.from_dict({"market_index": "SOFR", "currency": "USD"})


def test_credit_curve_configuration_skips_unknown_keys_and_needs_four():
    with pytest.warns(UserWarning, match="^credit curve configuration: unknown key 'x' in struct "
                                        "CreditCurveConfiguration is ignored$"):
        config = CreditCurveConfiguration.from_dict(
            {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR", "recovery": 0, "x": 1})
    assert config.to_dict() == {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR",
                                "recovery": 0.0, "day_counter": "Actual360", "premium_frequency": "Quarterly",
                                "interpolator": "LogLinear", "enable_extrapolation": True, "quotes": []}
    with raises_exactly("invalid credit curve configuration: missing field `currency`"):
        CreditCurveConfiguration.from_dict({"market_index": "SOFR", "discount_index": "SOFR"})
    with raises_exactly("invalid credit curve configuration: field `recovery`: invalid value: floating point `NaN`, "
                        "expected a finite number"):
        CreditCurveConfiguration.from_dict(dict(ACME, recovery=float("nan")))
