import json

import pytest

from corvane import PricerConfiguration
from conftest import raises_exactly


HULL_WHITE = {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}
DEFAULT_TIME_GRID = {"steps_per_year": 48, "max_steps": 2048, "day_counter": "Actual365"}

# (given, as written back)
RECORDS = [
    ({"instrument_type": "Swap", "pricer": "DiscountedCashflow"},
     {"instrument_type": "Swap", "pricer": "DiscountedCashflow", "models": []}),
    ({"pricer": {"TreeBased": {"time_grid": {"steps_per_year": 12}}}, "instrument_type": "SteppedCouponBond"},
     {"instrument_type": "SteppedCouponBond",
      "pricer": {"TreeBased": {"time_grid": {"steps_per_year": 12, "max_steps": 2048, "day_counter": "Actual365"}}},
      "models": []}),
    ({"instrument_type": "SteppedCouponBond", "pricer": {"BackwardFourierEvolution": {}},
      "models": [{"market_index": {"Equity": "ACME"}, "model": HULL_WHITE}]},
     {"instrument_type": "SteppedCouponBond",
      "pricer": {"BackwardFourierEvolution": {"time_grid": DEFAULT_TIME_GRID,
                                              "fourier_grid": {"points": 1024, "standard_deviations": 10.0}}},
      "models": [{"market_index": {"Equity": "ACME"}, "model": HULL_WHITE}]}),
]
IDS = ["unit pricer", "tree with partial grid", "fourier with a model"]


@pytest.mark.parametrize("given,written", RECORDS, ids=IDS)
def test_dict_and_json_file_read_alike_and_write_every_field(given, written, tmp_path):
    from_dict = PricerConfiguration.from_dict(given)
    assert from_dict.to_dict() == written
    assert json.dumps(from_dict.to_dict()) == json.dumps(written)  # keys in field order
    path = tmp_path / "pricers.json"
    path.write_text(json.dumps({"pricer_configurations": [given, given]}))
    from_file = PricerConfiguration.from_json(str(path))
    assert [c.to_dict() for c in from_file] == [written, written]
    assert PricerConfiguration.from_dict(from_dict.to_dict()).to_dict() == written
    assert repr(from_dict) == f"PricerConfiguration({json.dumps(written, separators=(',', ':'))})"


@pytest.mark.parametrize("record,message", [
    ({"instrument_type": "Swap", "pricer": "DiscountedCashflow", "extra": 1},
     "unknown field `extra`, expected one of `instrument_type`, `pricer`, `models`"),
    ({}, "missing field `instrument_type`"),
    ({"instrument_type": "swap", "pricer": "DiscountedCashflow"},
     "unknown variant `swap`, expected one of `FixedRateBond`, `SteppedCouponBond`, `FloatingRateNote`, "
     "`FixedRateDeposit`, `Swap`, `OIS`, `BasisSwap`, `FloatFloatCrossCurrencySwap`, `FixFloatCrossCurrencySwap`, "
     "`FxForward`, `FxEuropeanOption`, `EquityEuropeanOption`, `CreditDefaultSwap`, `CapFloor`, `CapletFloorlet`, "
     "`EuropeanSwaption`, `RateFutures`"),
    ({"instrument_type": "SteppedCouponBond", "pricer": "TreeBased"},
     "invalid type: unit variant, expected struct variant"),
    ({"instrument_type": "SteppedCouponBond", "pricer": {"TreeBased": {"time_grid": {"steps_per_year": None}}}},
     "field `pricer.TreeBased.time_grid.steps_per_year`: unexpected type: 'NoneType' object cannot be converted to "
     "'int'"),
    ({"instrument_type": "Swap", "pricer": {"Bond": None, "Swap": None}},
     "field `pricer`: expected tagged enum dict to have exactly 1 key"),
    ({"instrument_type": "Swap", "pricer": "DiscountedCashflow", "models": [{"market_index": "SOFR"}]},
     "missing field `model`"),
], ids=["unknown key", "nothing", "lower-case type", "bare struct variant", "null size", "two-key enum",
        "model missing"])
def test_from_dict_reports_the_reader_message(record, message):
    with raises_exactly("invalid pricer configuration: " + message):
        PricerConfiguration.from_dict(record)


def test_dict_and_json_forms_read_a_tagged_unit_variant_alike():
    unit_with_value = {"instrument_type": "FixedRateBond", "pricer": {"Bond": 1}}
    with raises_exactly("invalid pricer configuration: invalid type: integer `1`, expected unit"):
        PricerConfiguration.from_dict(unit_with_value)
    with raises_exactly("invalid pricer configuration: invalid type: integer `1`, expected unit"):
        PricerConfiguration.from_dict_list(unit_with_value)
    with raises_exactly("invalid pricer configuration: field `pricer`: invalid value: map, expected map with a single "
                        "key"):
        PricerConfiguration.from_dict_list({"instrument_type": "Swap", "pricer": {"Bond": None, "Swap": None}})


def test_reading_does_not_validate():
    # Validation belongs to the pricing context, which reports it with the instrument type.
    odd = PricerConfiguration.from_dict({"instrument_type": "Swap", "pricer": "Bond",
                                         "models": [{"market_index": "SOFR", "model": HULL_WHITE}] * 2})
    assert odd.to_dict()["pricer"] == "Bond"
