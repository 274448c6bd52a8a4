import json
import math

import numpy as np
import pandas as pd
import pytest

import corvane
from conftest import example_market, example_volatility_market, raises_exactly
from thread_probe import assert_refused_on_another_thread

HULL_WHITE = {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}
CAPLETS = {"source": {"Surface": {"market_index": "TermSOFR3m"}},
           "calibration_basket": {"expiries": None, "tenors": None, "strike": {"Absolute": 0.04}}}
RECORD = {"market_index": "SOFR", "model": HULL_WHITE, "n_paths": 200, "seed": 7, "horizon": "1Y",
          "frequency": "Monthly", "day_counter": "Actual365"}


def simulation(**changes):
    return corvane.SimulationConfiguration.from_dict(RECORD | changes)


def test_configuration_reads_from_a_dict_a_list_and_a_file_and_writes_back(tmp_path):
    config = corvane.SimulationConfiguration.from_dict(RECORD)
    assert config.to_dict() == RECORD
    assert list(config.to_dict()) == list(RECORD)
    assert repr(config) == f"SimulationConfiguration({json.dumps(RECORD, separators=(',', ':'))})"
    # Only three keys are required; the rest take their defaults.
    short = {"market_index": "SOFR", "model": HULL_WHITE, "horizon": "2Y"}
    assert corvane.SimulationConfiguration.from_dict(short).to_dict() == short | {
        "n_paths": 1000, "seed": 42, "frequency": "Monthly", "day_counter": "Actual365"}
    listed = corvane.SimulationConfiguration.from_dict_list([RECORD, short])
    assert [c.to_dict()["horizon"] for c in listed] == ["1Y", "2Y"]
    path = tmp_path / "simulations.json"
    # A file may give a record as the array of its values, the last two optional.
    path.write_text(json.dumps({"simulations": [RECORD, ["SOFR", HULL_WHITE, 5, 1, "6M"]]}))
    read = corvane.SimulationConfiguration.from_json(str(path))
    assert read[0].to_dict() == RECORD
    assert read[1].to_dict() == {"market_index": "SOFR", "model": HULL_WHITE, "n_paths": 5, "seed": 1,
                                 "horizon": "6M", "frequency": "Monthly", "day_counter": "Actual365"}


def test_configuration_errors_name_the_missing_key():
    with raises_exactly("invalid simulation configuration: missing field `horizon`"):
        corvane.SimulationConfiguration.from_dict({"market_index": "SOFR", "model": HULL_WHITE})
    with raises_exactly("invalid simulation configuration: missing field `market_index`"):
        corvane.SimulationConfiguration.from_dict({"horizon": "1Y"})
    with pytest.raises(TypeError):
        corvane.SimulationConfiguration()


def test_context_takes_simulation_configurations_and_hands_back_copies():
    ctx = corvane.PricingContext(**example_market(simulations=[simulation(), simulation(market_index="ESTR")]))
    first, second = ctx.simulation_configurations
    assert first.to_dict() == RECORD
    assert second.to_dict()["market_index"] == "ESTR"
    assert ctx.simulation_configurations[0] is not first
    with pytest.raises(TypeError):
        corvane.PricingContext(**example_market(simulations=[RECORD]))


def test_view_shows_dates_paths_and_step():
    with corvane.PricingContext(**example_market(simulations=[simulation()])) as ctx:
        view = ctx.simulation("SOFR")
        assert [repr(v) for v in ctx.simulations()] == [repr(view)]
    # The view keeps its simulation after the context is left.
    dates = view.dates()
    assert len(dates) == 12
    assert all(isinstance(d, corvane.Date) for d in dates)
    assert str(dates[0]) == "2025-02-15" and str(dates[-1]) == "2026-01-15"
    paths = view.paths()
    assert paths.shape == (200, 12)
    assert list(paths.columns) == [str(d) for d in dates]
    assert all(math.isfinite(x) for x in paths.to_numpy().ravel())
    assert view.n_paths == 200
    assert view.dt == pytest.approx(1.0 / 12.0)
    assert str(view.market_index) == "SOFR"
    assert view.calibration_diagnostics() is None
    assert repr(view) == "Simulation(market_index='SOFR', n_paths=200)"
    assert_refused_on_another_thread(lambda: view.paths(), "Simulation")
    with pytest.raises(TypeError):
        corvane.Simulation()


def test_same_seed_gives_the_same_paths_and_the_first_paths_keep_with_more():
    def paths(**changes):
        with corvane.PricingContext(**example_market(simulations=[simulation(**changes)])) as ctx:
            return ctx.simulation("SOFR").paths()
    few, many = paths(n_paths=3), paths(n_paths=50)
    assert few.equals(many.iloc[:3])
    assert not few.equals(paths(n_paths=3, seed=8))


def test_paths_are_a_float_frame_of_its_own_with_a_range_index():
    with corvane.PricingContext(**example_market(simulations=[simulation(n_paths=3)])) as ctx:
        view = ctx.simulation("SOFR")
    paths = view.paths()
    assert paths.shape == (3, 12)
    assert isinstance(paths.index, pd.RangeIndex) and list(paths.index) == list(range(3))
    assert paths.columns.dtype == object
    assert all(dtype == np.float64 for dtype in paths.dtypes)
    # A frame of its own: writing into it leaves the simulation, and the next frame, as they were.
    first = paths.iloc[0, 0]
    paths.iloc[0, 0] = 99.0
    assert view.paths().iloc[0, 0] == first


def test_calibrated_hull_white_shows_its_calibration():
    model = {"HullWhite": {"alpha": 0.03, "parameter_source": {"Calibrated": CAPLETS}}}
    with corvane.PricingContext(**example_volatility_market(simulations=[simulation(model=model)])) as ctx:
        diagnostics = ctx.simulation("SOFR").calibration_diagnostics()
    assert list(diagnostics.columns) == ["identifier", "expiry", "t", "big_t", "market_vol", "market_price",
                                         "model_price", "calibrated_sigma", "forward_rate", "effective_strike",
                                         "price_error"]
    assert len(diagnostics) > 0
    assert (diagnostics["price_error"] == diagnostics["model_price"] - diagnostics["market_price"]).all()
    assert (diagnostics["market_price"] > 0).all()


def test_not_initialised_and_not_found_errors():
    ctx = corvane.PricingContext(**example_market(simulations=[simulation()]))
    with raises_exactly("PricingContext is not initialized; use it inside a `with` block or call initialize() first"):
        ctx.simulation("SOFR")
    with ctx:
        with raises_exactly("no simulation for index 'ESTR'"):
            ctx.simulation("ESTR")


@pytest.mark.parametrize("changes, text", [
    ({"horizon": "0D"}, "Simulation for SOFR has an empty date grid"),
    # As a script or an XVA run of no paths is refused.
    ({"n_paths": 0}, "Simulation for SOFR has no paths: n_paths must be positive (1000 when it is left out)"),
], ids=["empty grid", "no paths"])
def test_a_failing_simulation_fails_initialisation_with_the_stage_text(changes, text):
    ctx = corvane.PricingContext(**example_market(simulations=[simulation(**changes)]))
    with raises_exactly("building Monte Carlo simulations: Invalid value error: " + text):
        ctx.initialize()


def test_a_simulation_given_no_n_paths_runs_a_thousand():
    record = {key: value for key, value in RECORD.items() if key != "n_paths"}
    with corvane.PricingContext(**example_market(simulations=[corvane.SimulationConfiguration.from_dict(record)])) \
            as ctx:
        assert ctx.simulation("SOFR").n_paths == 1000


def paths_of(simulations):
    with corvane.PricingContext(**example_market(simulations=simulations)) as ctx:
        return ctx.simulation("SOFR").paths()


# Listed twice, the later simulation of SOFR was built without a word: a sigma of 1 % or 2 % by
# the order of the list. Two configurations of one simulation are refused, naming the index and
# what differs; listed again unchanged, one is taken once and gives the same paths.
def test_two_configurations_of_one_simulation_are_refused_and_an_exact_repeat_taken_once():
    two_percent = simulation(model={"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.02}}}})
    for pair in ([simulation(), two_percent], [two_percent, simulation()]):
        with raises_exactly("building Monte Carlo simulations: Invalid value error: duplicate SimulationConfiguration "
                            "for 'SOFR', differing in `model`; give each simulation one configuration"):
            paths_of(pair)
    # Each one alone, as the message asks, runs: the same draws, so the Gaussian part of the rate
    # doubles with its sigma.
    one, two = paths_of([simulation()]).iloc[:, -1], paths_of([two_percent]).iloc[:, -1]
    assert two.std() == pytest.approx(2 * one.std(), rel=1e-9)
    assert paths_of([simulation(), simulation(market_index="TermSOFR3m"), simulation()]).equals(paths_of([simulation()]))
