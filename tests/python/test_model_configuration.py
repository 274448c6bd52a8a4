import dataclasses

import pytest

from corvane import PricerConfiguration
from conftest import raises_exactly


FIXED = {"Fixed": {"sigma": 0.01}}
CALIBRATED = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}},
                             "calibration_basket": {"expiries": ["1Y", "2Y"], "tenors": None,
                                                    "strike": {"Absolute": 0.03}}}}


@dataclasses.dataclass
class Sigma:
    sigma: float


def swaption_with(model):
    return {"instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
            "models": [{"market_index": "SOFR", "model": model}]}


def written_model(model):
    return PricerConfiguration.from_dict(swaption_with(model)).to_dict()["models"][0]["model"]


@pytest.mark.parametrize("given,written", [
    ({"HullWhite": {"parameter_source": CALIBRATED, "alpha": 0}},
     {"HullWhite": {"alpha": 0.0, "parameter_source": CALIBRATED}}),
    ({"Lgm": {"lambda": True, "parameter_source": {"Fixed": Sigma(0.02)}}},
     {"Lgm": {"lambda": 1.0, "parameter_source": {"Fixed": {"sigma": 0.02}}}}),
    ({"BrownianMotion": {"parameter_source": {"Calibrated": {"source": {"Surface": {"market_index": "SOFR"}}}}}},
     {"BrownianMotion": {"parameter_source": {"Calibrated": {
         "source": {"Surface": {"market_index": "SOFR"}},
         "calibration_basket": {"expiries": None, "tenors": None, "strike": None}}},
      "dividend_rate": None}}),
    # A basket's plain-number strike is an absolute strike, as a trade's strike argument reads it.
    ({"HullWhite": {"alpha": 0.03, "parameter_source": {"Calibrated": dict(
        CALIBRATED["Calibrated"], calibration_basket={"expiries": ["1Y", "2Y"], "tenors": None, "strike": 0.03})}}},
     {"HullWhite": {"alpha": 0.03, "parameter_source": CALIBRATED}}),
], ids=["calibrated hull-white, int alpha", "lgm from a dataclass", "brownian motion without dividend",
        "plain-number basket strike"])
def test_models_are_written_with_every_key_and_read_back_equal(given, written):
    assert written_model(given) == written
    assert written_model(written) == written
    assert type(next(iter(written_model(given).values()))["parameter_source"]) is dict


@pytest.mark.parametrize("model,message", [
    ("HullWhite", "invalid type: unit variant, expected struct variant"),
    ({"hullwhite": {}}, "unknown variant `hullwhite`, expected one of `HullWhite`, `BrownianMotion`, `Lgm`"),
    ({"HullWhite": {"parameter_source": FIXED}}, "missing field `alpha`"),
    ({"HullWhite": {"alpha": 0.03, "parameter_source": "Fixed"}},
     "invalid type: unit variant, expected newtype variant"),
    ({"HullWhite": {"alpha": "0.03", "parameter_source": FIXED}},
     "field `models[0].model.HullWhite.alpha`: unexpected type: 'str' object cannot be converted to 'float'"),
    ({"Lgm": {"lambda": 0.1, "parameter_source": FIXED, "mean_reversion": 0.1}},
     "unknown field `mean_reversion`, expected `lambda` or `parameter_source`"),
    ({"HullWhite": {"alpha": 0.03, "parameter_source": {"Calibrated": {
        "source": {"Cube": {"market_index": "SOFR"}}, "calibration_basket": None}}}},
     "field `models[0].model.HullWhite.parameter_source.Calibrated.calibration_basket`: invalid type: null, expected a "
     "map with the keys `expiries`, `tenors` and `strike`"),
], ids=["bare variant", "wrong case", "alpha missing", "bare source", "number as text", "unknown key",
        "null basket"])
def test_rejected_models_report_the_reader_message(model, message):
    with raises_exactly("invalid pricer configuration: " + message):
        PricerConfiguration.from_dict(swaption_with(model))
