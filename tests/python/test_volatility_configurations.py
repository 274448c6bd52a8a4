"""VolatilitySurfaceConfiguration and VolatilityCubeConfiguration: reading, writing back, refusing."""
import json

import pytest

import corvane
from conftest import EXAMPLES, example_volatility_market, raises_exactly
from corvane import VolatilityCubeConfiguration, VolatilitySurfaceConfiguration

FX = {"market_index": {"FxPair": {"base": "EUR", "quote": "USD"}}, "volatility_type": "Black", "smile_type": "Delta",
      "quotes": ["FxCall_EURUSD_1Y_Absolute_1.03", "FxCall_EURUSD_6M_Absolute_1.03"], "extrapolation_policy": "Flat"}
CUBE = {"market_index": "SOFR", "volatility_type": "Normal", "smile_type": "Strike",
        "quotes": ["Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_1Y_5Y_ATM_Normal"],
        "extrapolation_policy": "Reject"}
CLASSES = [(VolatilitySurfaceConfiguration, FX, "volatility surface configuration", "VolatilitySurfaceConfiguration"),
           (VolatilityCubeConfiguration, CUBE, "volatility cube configuration", "VolatilityCubeConfiguration")]
IDS = ["surface", "cube"]
KEYS = "`market_index`, `volatility_type`, `smile_type`, `quotes`, `extrapolation_policy`"


@pytest.mark.parametrize("cls, record, phrase, struct", CLASSES, ids=IDS)
def test_a_record_comes_back_unchanged_from_a_dict_a_list_and_a_file(cls, record, phrase, struct, tmp_path):
    config = cls.from_dict(record)
    assert config.to_dict() == record and list(config.to_dict()) == list(record)
    assert repr(config) == f"{struct}({json.dumps(record, separators=(',', ':'))})"
    assert [c.to_dict() for c in cls.from_dict_list([record, record])] == [record, record]
    assert [c.to_dict() for c in cls.from_dict_list({"surfaces": [record]})] == [record]
    path = tmp_path / "configs.json"
    for content in [[record], record, {"configurations": [record]}]:
        path.write_text(json.dumps(content))
        assert [c.to_dict() for c in cls.from_json(str(path))] == [record]
    # The positional form: the five fields in declared order.
    path.write_text(json.dumps([list(record.values())]))
    assert [c.to_dict() for c in cls.from_json(str(path))] == [record]
    # A dataclass-like tuple of quotes reads as a list.
    assert cls.from_dict(dict(record, quotes=tuple(record["quotes"]))).to_dict() == record


@pytest.mark.parametrize("cls, record, phrase, struct", CLASSES, ids=IDS)
def test_left_out_fields_take_black_strike_and_reject(cls, record, phrase, struct, tmp_path):
    short = {"market_index": record["market_index"], "quotes": []}
    assert cls.from_dict(short).to_dict() == dict(short, volatility_type="Black", smile_type="Strike", quotes=[],
                                                  extrapolation_policy="Reject")
    path = tmp_path / "four.json"
    path.write_text(json.dumps([list(record.values())[:4]]))
    assert cls.from_json(str(path))[0].to_dict()["extrapolation_policy"] == "Reject"


REJECTED = [
    ({"quotes": []}, "missing field `market_index`"),
    ({}, "missing field `market_index`"),
    ({"market_index": "SOFR"}, "missing field `quotes`"),
    ({"market_index": "SOFR", "quotes": [], "name": "x"}, f"unknown field `name`, expected one of {KEYS}"),
    ({"market_index": "SOFR", "quotes": [], "volatility_type": "black"},
     "unknown variant `black`, expected `Black` or `Normal`"),
    ({"market_index": "SOFR", "quotes": [], "volatility_type": " Normal"},
     "unknown variant ` Normal`, expected `Black` or `Normal`"),
    ({"market_index": "SOFR", "quotes": [], "volatility_type": None},
     "field `volatility_type`: expected either a str or dict for enum"),
    ({"market_index": "SOFR", "quotes": [], "volatility_type": 3},
     "field `volatility_type`: expected either a str or dict for enum"),
    ({"market_index": "SOFR", "quotes": [], "volatility_type": {"Black": None, "Normal": None}},
     "field `volatility_type`: expected tagged enum dict to have exactly 1 key"),
    ({"market_index": "SOFR", "quotes": [], "smile_type": "Moneyness"},
     "unknown variant `Moneyness`, expected one of `Strike`, `Delta`, `LogMoneyness`"),
    ({"market_index": "SOFR", "quotes": [], "extrapolation_policy": "Linear"},
     "unknown variant `Linear`, expected `Reject` or `Flat`"),
    ({"market_index": "SOFR", "quotes": "Swaption_USD_SOFR_1Y_5Y_ATM_Normal"},
     "field `quotes`: unexpected type: 'str' object cannot be converted to 'Sequence'"),
    ({"market_index": "SOFR", "quotes": [1]}, "field `quotes[0]`: unexpected type: 'int' object cannot be converted to 'str'"),
]


@pytest.mark.parametrize("cls, record, phrase, struct", CLASSES, ids=IDS)
@pytest.mark.parametrize("document, message", REJECTED, ids=[str(i) for i in range(len(REJECTED))])
def test_rejected_dicts_fail_naming_the_fault(cls, record, phrase, struct, document, message):
    with raises_exactly(f"invalid {phrase}: {message}"):
        cls.from_dict(document)
    # A list is read in its JSON form, so only the start of the message is shared; one bad
    # element fails the whole list.
    with pytest.raises(corvane.CorvaneError, match=f"^invalid {phrase}: "):
        cls.from_dict_list([record, document])


REJECTED_JSON = [
    ('[["SOFR", "Normal", "Strike"]]', "invalid length 3, expected struct {} with 5 elements"),
    ('[["SOFR"]]', "invalid length 3, expected struct {} with 5 elements"),
    ("[[]]", "invalid length 0, expected struct {} with 5 elements"),
    ('[["SOFR", "Normal", "Strike", [], "Flat", 1]]', "invalid length 6, expected fewer elements in array"),
    ("[3]", "invalid type: integer `3`, expected struct {}"),
    ('[{"market_index": "SOFR", "quotes": [], "volatility_type": null}]',
     "field `volatility_type`: invalid type: null, expected string or map"),
    ('[{"market_index": "SOFR", "quotes": [], "volatility_type": {"Normal": 1}}]',
     "invalid type: integer `1`, expected unit"),
    ('[{"market_index": "SOFR", "quotes": [], "volatility_type": ["Normal"]}]',
     "field `volatility_type`: invalid type: sequence, expected string or map"),
    ('{"market_index": "SOFR", "quotes": [], "Quotes": []}', f"unknown field `Quotes`, expected one of {KEYS}"),
]


@pytest.mark.parametrize("cls, record, phrase, struct", CLASSES, ids=IDS)
@pytest.mark.parametrize("content, message", REJECTED_JSON, ids=[str(i) for i in range(len(REJECTED_JSON))])
def test_rejected_files_fail_naming_the_fault(cls, record, phrase, struct, content, message, tmp_path):
    path = tmp_path / "configs.json"
    path.write_text(content)
    with raises_exactly(f"invalid {phrase}: {message.format(struct)}"):
        cls.from_json(str(path))


def test_a_unit_variant_tagged_with_a_value_is_refused_from_a_dict_as_from_json(tmp_path):
    document = {"market_index": "SOFR", "quotes": [], "volatility_type": {"Normal": 5}}
    path = tmp_path / "tagged.json"
    path.write_text(json.dumps([document]))
    with raises_exactly("invalid volatility cube configuration: invalid type: integer `5`, expected unit"):
        VolatilityCubeConfiguration.from_dict(document)
    with raises_exactly("invalid volatility cube configuration: invalid type: integer `5`, expected unit"):
        VolatilityCubeConfiguration.from_json(str(path))
    # With None (null in the file) the tag reads alike from either.
    path.write_text(json.dumps([dict(document, volatility_type={"Normal": None})]))
    assert VolatilityCubeConfiguration.from_json(str(path))[0].to_dict()["volatility_type"] == "Normal"
    assert VolatilityCubeConfiguration.from_dict(dict(document, volatility_type={"Normal": None})).to_dict()[
        "volatility_type"] == "Normal"


def test_the_example_configurations_reach_the_context_and_come_back_as_copies():
    market = example_volatility_market()
    surfaces, cubes = market["volatility_surfaces"], market["volatility_cubes"]
    assert [s.to_dict()["market_index"] for s in surfaces] == [
        "TermSOFR3m", {"FxPair": {"base": "EUR", "quote": "USD"}}]
    ctx = corvane.PricingContext(**dict(market, volatility_surfaces=tuple(surfaces)))
    assert [c.to_dict() for c in ctx.volatility_surface_configurations] == [s.to_dict() for s in surfaces]
    assert [c.to_dict() for c in ctx.volatility_cube_configurations] == [c.to_dict() for c in cubes]
    assert ctx.volatility_cube_configurations[0] is not ctx.volatility_cube_configurations[0]
    assert json.loads((EXAMPLES / "config" / "volatility_cubes.json").read_text()) == [cubes[0].to_dict()]


SURFACES = "PricingContext(): argument 'volatility_surfaces' must be a list of VolatilitySurfaceConfiguration objects"
CUBES = "PricingContext(): argument 'volatility_cubes' must be a list of VolatilityCubeConfiguration objects"


@pytest.mark.parametrize("argument, wrong, message", [
    ("volatility_surfaces", lambda m: m["volatility_cubes"], f"{SURFACES} or None, not list (item 0 is "
     "VolatilityCubeConfiguration)"),
    ("volatility_cubes", lambda m: m["volatility_surfaces"], f"{CUBES} or None, not list (item 0 is "
     "VolatilitySurfaceConfiguration)"),
    ("volatility_cubes", lambda m: "SOFR", f"{CUBES} or None, not str"),
    ("volatility_surfaces", lambda m: m["volatility_surfaces"][0],
     f"{SURFACES} or None, not VolatilitySurfaceConfiguration"),
], ids=["cube-as-surface", "surface-as-cube", "str", "bare-configuration"])
def test_a_configuration_argument_of_the_wrong_kind_is_a_type_error(argument, wrong, message):
    market = example_volatility_market()
    market[argument] = wrong(market)
    with raises_exactly(message, TypeError):
        corvane.PricingContext(**market)
