"""The XVA classes and PricingContext.run_xva over the example market: configuration readers,
netting-set checks, argument checks before anything is built, and the result's tables."""
import json
import pathlib

import pytest

import corvane
from conftest import EXAMPLES, example_market, raises_exactly

SWAP = dict(identifier="S1", start_date="2025-01-15", maturity_date="2027-01-15", notional=1e6,
            fixed_rate=0.03, currency="USD", market_index="SOFR")
CONFIG = {"model_configs": [{"market_index": "SOFR", "lambda": 0.03,
                             "parameter_source": {"Fixed": {"sigma": 0.01}}}],
          "n_paths": 64, "seed": 42, "frequency": "Quarterly"}


def csa(**extra):
    return corvane.CsaTerms("SOFR", "USD", 0.012, 0.4, 0.005, **extra)


def swap_trade():
    return corvane.Trade(corvane.Swap(**SWAP), "2025-01-15")


def test_xva_config_is_read_from_dict_and_json_and_has_no_constructor(tmp_path):
    two = dict(CONFIG, model_configs=CONFIG["model_configs"] * 2,
               fx_configs=[{"foreign_currency": "EUR", "fx_vol": 0.1}])
    assert repr(corvane.XvaConfig.from_dict(two)) == "XvaConfig(n_paths=64, seed=42, models=2)"
    assert repr(corvane.XvaConfig.from_json(str(EXAMPLES / "xva" / "xva_config.json"))).startswith("XvaConfig(")
    with pytest.raises(corvane.CorvaneError, match="^invalid xva config: "):
        corvane.XvaConfig.from_dict(dict(CONFIG, extra=1))
    bad = tmp_path / "bad.json"
    bad.write_text("{")
    with pytest.raises(corvane.CorvaneError, match=f"^invalid xva config in '{bad}': "):
        corvane.XvaConfig.from_json(str(bad))
    with raises_exactly("cannot create 'corvane.XvaConfig' instances", TypeError):
        corvane.XvaConfig()


def test_netting_set_checks_its_arguments_and_trades():
    assert len(corvane.NettingSet("", [], csa())) == 0
    ns = corvane.NettingSet("A", (t for t in [swap_trade(), swap_trade(), swap_trade()]), csa())
    assert (len(ns), ns.name, repr(ns)) == (3, "A", "NettingSet(name='A', trades=3)")
    with pytest.raises(TypeError):
        corvane.NettingSet(1, [swap_trade()], csa())
    with pytest.raises(TypeError):
        corvane.NettingSet("A", [], "not a csa")
    with raises_exactly("NettingSet requires Trade objects, not bare instruments", TypeError):
        corvane.NettingSet("A", [corvane.Swap(**SWAP)], csa())
    forward = corvane.FxForward("F1", "2025-07-15", "EUR", "USD", forward_price=1.04)
    with raises_exactly("unsupported instrument type in netting set"):
        corvane.NettingSet("A", [corvane.Trade(forward, "2025-01-15")], csa())


def test_run_xva_checks_arguments_before_initialisation():
    ctx = corvane.PricingContext(**example_market())
    config = corvane.XvaConfig.from_dict(CONFIG)
    sets = [corvane.NettingSet("A", [swap_trade()], csa())]
    with pytest.raises(TypeError):
        ctx.run_xva(config, "A")
    with pytest.raises(TypeError):
        ctx.run_xva(config, sets[0])
    with pytest.raises(TypeError):
        ctx.run_xva(CONFIG, sets)
    with raises_exactly("PricingContext is not initialized; use it inside a `with` block or call initialize() "
                        "first"):
        ctx.run_xva(config, sets)


@pytest.fixture(scope="module")
def context():
    with corvane.PricingContext(**example_market()) as ctx:
        yield ctx


def test_duplicate_names_fail_before_the_second_set_is_built(context):
    config = corvane.XvaConfig.from_dict(CONFIG)
    first = corvane.NettingSet("A", [swap_trade()], csa())
    second = corvane.NettingSet("A", [swap_trade()], csa())
    with raises_exactly("duplicate netting set name 'A'"):
        context.run_xva(config, [first, second])


def test_engine_errors_come_back_as_corvane_errors(context):
    config = corvane.XvaConfig.from_dict(CONFIG)
    with raises_exactly("Invalid value error: CSA recovery must be finite and in [0, 1), got 1"):
        context.run_xva(config, [corvane.NettingSet("A", [swap_trade()], corvane.CsaTerms("SOFR", "USD", 0.01, 1.0))])


def test_run_xva_tables(context):
    config = corvane.XvaConfig.from_dict(CONFIG)
    result = context.run_xva(config, (corvane.NettingSet("b", [swap_trade()], csa()),
                                      corvane.NettingSet("a", [swap_trade()], csa())))
    assert repr(result) == "XvaResult(xva_values=4, exposures=2)"
    values = result.xva_values
    assert list(values.columns) == ["netting_set", "measure", "value"]
    assert list(values["netting_set"] + values["measure"]) == ["aCVA", "aFVA", "bCVA", "bFVA"]
    sens = result.sensitivities
    assert list(sens.columns) == ["parameter", "value"]
    assert list(sens["parameter"]) == sorted(sens["parameter"], key=lambda s: s.encode())
    assert "a.CVA.credit_spread" in set(sens["parameter"])
    exposures = result.exposures
    assert [e.netting_set for e in exposures] == ["a", "b"]
    assert exposures[0] is not result.exposures[0]
    frame = exposures[0].to_dataframe()
    assert list(frame.columns) == ["date", "epe", "ene", "ee"]
    assert repr(exposures[0]) == f"ExposureProfile(netting_set='a', dates={len(frame)})"
    assert frame["date"].iloc[0] == str(context.evaluation_date)
    assert (frame["epe"] >= 0).all() and (frame["ene"] <= 0).all()


def test_run_xva_leaves_the_callers_recording_intact(context):
    trade = swap_trade()
    before = context.evaluate(trade, ["Value", "Sensitivities"]).sensitivities
    context.run_xva(corvane.XvaConfig.from_dict(CONFIG), [corvane.NettingSet("A", [trade], csa())])
    after = context.evaluate(trade, ["Value", "Sensitivities"]).sensitivities
    assert before.equals(after)


def test_same_seed_same_numbers_in_a_fresh_run(context):
    config = corvane.XvaConfig.from_dict(CONFIG)
    runs = [context.run_xva(config, [corvane.NettingSet("A", [swap_trade()], csa())]) for _ in range(2)]
    assert runs[0].xva_values.equals(runs[1].xva_values)
    assert runs[0].sensitivities.equals(runs[1].sensitivities)


CAPLETS = {"source": {"Surface": {"market_index": "TermSOFR3m"}},
           "calibration_basket": {"expiries": None, "tenors": None, "strike": {"Absolute": 0.04}}}


def test_a_calibrated_model_reports_its_calibration_volatilities():
    from conftest import example_volatility_market, volatility_quote_records
    config = corvane.XvaConfig.from_dict(dict(CONFIG, model_configs=[
        {"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Calibrated": CAPLETS}}]))
    with corvane.PricingContext(**example_volatility_market()) as ctx:
        result = ctx.run_xva(config, [corvane.NettingSet("A", [swap_trade()], csa())])
    sens = dict(zip(result.sensitivities["parameter"], result.sensitivities["value"]))
    vol_ids = {q["identifier"] for q in volatility_quote_records()}
    labelled = {k: v for k, v in sens.items() if k in vol_ids}
    assert labelled, "no calibration volatility among the sensitivities"
    assert any(v != 0.0 for v in labelled.values())
    # The basket reads every pillar at 4 %: the sigmas move with the 4 % quotes alone.
    assert all("_Absolute_0.04_" in k for k in labelled), sorted(labelled)


def run_fingerprint():
    """Every number of one run_xva over the example market as exact hex floats: values,
    sensitivities and each netting set's profiles."""
    config = corvane.XvaConfig.from_dict(dict(CONFIG, n_paths=48))
    with corvane.PricingContext(**example_market()) as ctx:
        result = ctx.run_xva(config, [corvane.NettingSet("b", [swap_trade()], csa()),
                                      corvane.NettingSet("a", [swap_trade(), swap_trade()], csa())])
    lines = [f"{row.netting_set} {row.measure} {float(row.value).hex()}" for row in result.xva_values.itertuples()]
    lines += [f"{row.parameter} {float(row.value).hex()}" for row in result.sensitivities.itertuples()]
    for profile in result.exposures:
        for row in profile.to_dataframe().itertuples():
            lines.append(f"{profile.netting_set} {row.date} {row.epe.hex()} {row.ene.hex()} {row.ee.hex()}")
    return "\n".join(lines)


def test_a_fresh_process_gives_the_same_bits():
    import os
    import subprocess
    import sys
    here = str(pathlib.Path(__file__).resolve().parent)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here] + sys.path))
    fresh = subprocess.run(["/usr/bin/python3", "-c", "import test_xva; print(test_xva.run_fingerprint())"],
                           env=env, cwd=here, capture_output=True, text=True, timeout=120)
    assert fresh.returncode == 0, fresh.stderr
    mine = run_fingerprint()
    assert "CVA" in mine and len(mine.splitlines()) > 10
    assert fresh.stdout.rstrip("\n") == mine
