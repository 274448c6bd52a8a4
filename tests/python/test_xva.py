"""The XVA classes and PricingContext.run_xva over the example market: configuration readers,
netting-set checks, argument checks before anything is built, and the result's tables."""
import json
import math
import pathlib
import types

import pytest

import corvane
from conftest import CSA_ROADS, EXAMPLES, csa_terms_made_by, example_market, raises_exactly, raises_noted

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
    with raises_exactly("cannot create 'corvane.XvaConfig' instances by calling the class: make one from a dict "
                        "with XvaConfig.from_dict(obj) or from a JSON file with XvaConfig.from_json(path)", TypeError):
        corvane.XvaConfig()


def test_netting_set_checks_its_arguments_and_trades():
    assert len(corvane.NettingSet("", [], csa())) == 0
    ns = corvane.NettingSet("A", (t for t in [swap_trade(), swap_trade(), swap_trade()]), csa())
    assert (len(ns), ns.name) == (3, "A")
    # What it holds, as the records show themselves: its name, its trades' count and its CSA.
    assert repr(ns) == ("NettingSet(name='A', trades=3, csa=CsaTerms(collateral_index=SOFR, collateral_currency=USD, "
                        "credit_spread=0.012, recovery=0.4, funding_spread=0.005))")
    with pytest.raises(TypeError):
        corvane.NettingSet(1, [swap_trade()], csa())
    with pytest.raises(TypeError):
        corvane.NettingSet("A", [], "not a csa")
    with raises_exactly("NettingSet requires Trade objects, not bare instruments", TypeError):
        corvane.NettingSet("A", [corvane.Swap(**SWAP)], csa())


# A book kept by identifier was refused one key at a time ("... trade of class 'str'"): the
# refusal says a mapping was given, and its values, as it asks, make the set.
@pytest.mark.parametrize("book", [dict, types.MappingProxyType],
                         ids=["dict", "another mapping"])
def test_a_mapping_of_trades_is_refused_saying_to_pass_its_values(context, book):
    trades = book({"S": swap_trade(), "T": swap_trade()})
    given = type(trades).__name__
    with raises_noted(f"NettingSet(): argument 'trades' must be an iterable of Trade objects, not {given}: a mapping "
                      "gives its keys when iterated, so pass its values, as in list(trades.values())", [], TypeError):
        corvane.NettingSet("A", trades, csa())
    netted = corvane.NettingSet("A", list(trades.values()), csa())
    assert len(netted) == 2
    config = corvane.XvaConfig.from_dict(CONFIG)
    by_values = context.run_xva(config, [netted]).xva_values
    by_list = context.run_xva(config, [corvane.NettingSet("A", [swap_trade(), swap_trade()], csa())]).xva_values
    assert list(by_values["value"]) == list(by_list["value"])


NETTING_SET_PRODUCTS = ("Swap, CrossCurrencySwap, BasisSwap, FixFloatCrossCurrencySwap, FixedRateBond, "
                        "FloatingRateNote, FixedRateDeposit")


@pytest.mark.parametrize("instrument, text", [
    (corvane.FxForward("F1", "2025-07-15", "EUR", "USD", forward_price=1.04),
     "unsupported instrument type in netting set: FxForward 'F1' is none of the products a netting set takes ("
     + NETTING_SET_PRODUCTS + "); write an FX forward as two FixedRateDeposit trades at rate 0.0 to its delivery "
     "date, one receiving the bought currency's amount and one (side='PayShort') paying the sold currency's, as "
     "docs/xva.md shows under \"Which factor each curve moves with, and the FX forward the paths carry\""),
    (corvane.CapFloor("CAP-5Y", "2025-04-15", "2030-04-15", 0.04, 1e7, "USD", "SOFR", "Cap"),
     "unsupported instrument type in netting set: CapFloor 'CAP-5Y' is none of the products a netting set takes ("
     + NETTING_SET_PRODUCTS + ")"),
], ids=["an FX forward", "a cap"])
def test_a_netting_set_refuses_a_product_naming_it_and_what_a_set_takes(instrument, text):
    with raises_noted(text, [f"while building netting set 'A', trade '{instrument.identifier}'"]):
        corvane.NettingSet("A", [swap_trade(), corvane.Trade(instrument, "2025-01-15")], csa())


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
    # Each set's own inputs by set name, in the order of its measures; then the market's inputs,
    # summed over the sets, in label order.
    own = [f"{name}.{label}" for name in "ab" for label in ("CVA.credit_spread", "CVA.recovery", "FVA.funding_spread")]
    parameters = list(sens["parameter"])
    assert parameters[:len(own)] == own
    market = parameters[len(own):]
    assert market and market == sorted(market, key=lambda s: s.encode())
    assert all(label.startswith("OIS_USD_SOFR_") for label in market)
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


# A seven-year receiver under an LGM rate component recalibrated whenever the market moves,
# to the ATM 1Y, 2Y and 5Y expiries into 5Y, against the same with a fixed sigma: every
# reported quote's sensitivity against re-running on the same paths with that quote moved.
# A path whose exposure crosses zero within the step makes the difference jump, which the
# fixed sigma shows as much (some 3e-5 of the largest on these paths, both ways): the
# calibration's own share, left out, was over 1e-3. The 5Yx5Y swaption reads the curve to
# ten years: past the swap, the 8Y to 10Y pillars move the XVA through the calibration alone.
RECEIVER_7Y = corvane.Swap("R7", "2025-01-15", "2032-01-15", 1e7, 0.037, "USD", "SOFR")
ATM_SWAPTIONS = {"source": {"Cube": {"market_index": "SOFR"}},
                 "calibration_basket": {"expiries": ["1Y", "2Y", "5Y"], "tenors": ["5Y"], "strike": "Atm"}}


def receiver_xva(parameter_source, scenarios=(), moved=None, step=0.0):
    """(CVA + FVA, sensitivities by label) of the receiver, 2,000 paths of seed 7, quarterly."""
    from conftest import example_volatility_market, example_volatility_quotes_with
    config = corvane.XvaConfig.from_dict({
        "model_configs": [{"market_index": "SOFR", "lambda": 0.03, "parameter_source": parameter_source}],
        "n_paths": 2000, "seed": 7, "frequency": "Quarterly"})
    market = example_volatility_market(scenarios=list(scenarios))
    if moved is not None:
        market["quotes"] = example_volatility_quotes_with(moved, step)
    with corvane.PricingContext(**market) as ctx:
        result = ctx.run_xva(config, [corvane.NettingSet("A", [corvane.Trade(RECEIVER_7Y, "2025-01-15")], csa())])
    return result.xva_values["value"].sum(), dict(zip(result.sensitivities["parameter"], result.sensitivities["value"]))


def worst_difference_from_rerunning(parameter_source):
    """The largest gap between a quote's reported sensitivity and re-running with it moved, as a
    fraction of the largest sensitivity; and the sensitivities."""
    _, reported = receiver_xva(parameter_source)
    quotes = [label for label in reported if label.startswith(("OIS_", "Swaption_"))]
    largest = max(abs(reported[label]) for label in quotes)
    step = 1e-5
    worst = 0.0
    for label in quotes:
        if label.startswith("Swaption_"):
            up, _ = receiver_xva(parameter_source, moved=label, step=step)
            down, _ = receiver_xva(parameter_source, moved=label, step=-step)
        else:
            up, _ = receiver_xva(parameter_source, [corvane.Scenario(label, step)])
            down, _ = receiver_xva(parameter_source, [corvane.Scenario(label, -step)])
        worst = max(worst, abs(reported[label] - (up - down) / (2 * step)) / largest)
    return worst, reported


def test_a_calibrated_models_sensitivities_are_the_derivatives_with_the_model_recalibrated():
    fixed, fixed_reported = worst_difference_from_rerunning({"Fixed": {"sigma": 0.01}})
    calibrated, reported = worst_difference_from_rerunning({"Calibrated": ATM_SWAPTIONS})
    assert fixed < 1e-4 and calibrated < 1e-4, (fixed, calibrated)
    assert {label for label in reported if label.startswith("Swaption_") and reported[label] != 0.0} == {
        "Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_2Y_5Y_ATM_Normal", "Swaption_USD_SOFR_5Y_5Y_ATM_Normal"}
    largest = max(abs(value) for value in reported.values())
    for pillar in ("OIS_USD_SOFR_8Y", "OIS_USD_SOFR_9Y", "OIS_USD_SOFR_10Y"):
        assert fixed_reported[pillar] == 0.0
        assert abs(reported[pillar]) > 1e-4 * largest, pillar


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


# A process forked after a run (the default start of multiprocessing on Linux) inherits none
# of the run's worker threads; its own runs still end, with the same bits.
def test_a_process_forked_after_a_run_gives_the_same_bits():
    import multiprocessing
    mine = run_fingerprint()
    fork = multiprocessing.get_context("fork")
    receiving, sending = fork.Pipe(duplex=False)

    def child():
        try:
            sending.send(run_fingerprint())
        except Exception as error:  # noqa: BLE001 - the parent reports whatever failed
            sending.send(f"failed: {error!r}")

    process = fork.Process(target=child)
    process.start()
    try:
        assert receiving.poll(60), "the forked process gave no answer in 60 s"
        assert receiving.recv() == mine
    finally:
        if process.is_alive():
            process.kill()
        process.join()


# The exposure grid opens on the evaluation date itself. No time has passed there, so every
# path's rate factors are still 0 and its FX rates today's: each path holds today's curves,
# and the expected exposure on that date is what the trade is worth today. The trades start
# at spot, after that date: a flow paid on an exposure date is settled there, not exposed.
SPOT = "2025-01-17"
TWO_INDEX_CONFIG = {"model_configs": [{"market_index": "SOFR", "lambda": 0.03,
                                       "parameter_source": {"Fixed": {"sigma": 0.01}}},
                                      {"market_index": "TermSOFR3m", "driver": "SOFR"}],
                    "n_paths": 2, "seed": 42, "frequency": "Quarterly"}


def basis_swap():
    return corvane.BasisSwap("B1", SPOT, "2030-01-17", 1e7, "USD", "SOFR", "TermSOFR3m", receive_spread=0.001)


def swap_of(years):
    return corvane.Swap(f"S{years}", SPOT, f"{2025 + years}-01-17", 1e7, 0.04, "USD", "SOFR")


USD_TRADES = {
    "receiver swap 2Y": (swap_of(2), "LongReceive", {}),
    "payer swap 2Y": (swap_of(2), "PayShort", {}),
    "receiver swap 5Y": (swap_of(5), "LongReceive", {}),
    "payer swap 5Y": (swap_of(5), "PayShort", {}),
    "receiver swap 10Y": (swap_of(10), "LongReceive", {}),
    "payer swap 10Y": (swap_of(10), "PayShort", {}),
    "basis swap long": (basis_swap(), "LongReceive", {}),
    "basis swap short": (basis_swap(), "PayShort", {}),
    "note on term SOFR": (corvane.FloatingRateNote("N1", SPOT, "2028-01-17", 1e7, 0.002, "USD", "TermSOFR3m"),
                          "LongReceive", {}),
    "note on SOFR held short": (corvane.FloatingRateNote("N2", SPOT, "2028-01-17", 1e7, 0.002, "USD", "SOFR"),
                                "PayShort", {}),
    "bond": (corvane.FixedRateBond("UST-10Y", "2025-01-15", "2035-01-15", 1e7, 0.0425, "USD"), "LongReceive",
             {"pricing_anchor": corvane.BondPricingAnchor.z_spread(0.0)}),
    # Its last coupon and principal are paid on Monday 2027-04-05, after a Saturday maturity.
    "bond maturing on a Saturday": (
        corvane.FixedRateBond("B", "2024-10-03", "2027-04-03", 1e7, 0.04, "USD", day_counter="Thirty360",
                              calendar="UnitedStates(GovernmentBond)", business_day_convention="Following"),
        "LongReceive", {"pricing_anchor": corvane.BondPricingAnchor.z_spread(0.0)}),
    "deposit": (corvane.FixedRateDeposit("D1", SPOT, "2025-07-17", 1e7, 0.05, "USD"), "LongReceive", {}),
    # Struck on 3 January: the principal is paid, and the running coupons have earned the
    # SOFR fixings since.
    "seasoned payer swap": (corvane.Swap("S5", "2025-01-03", "2030-01-03", 1e7, 0.04, "USD", "SOFR"), "PayShort", {}),
    "seasoned note on SOFR": (corvane.FloatingRateNote("N3", "2025-01-03", "2028-01-03", 1e7, 0.002, "USD", "SOFR"),
                              "LongReceive", {}),
}


def first_date_exposure(context, config, trade):
    result = context.run_xva(corvane.XvaConfig.from_dict(config), [corvane.NettingSet("A", [trade], csa())])
    profile = result.exposures[0].to_dataframe()
    assert profile["date"].iloc[0] == str(context.evaluation_date)
    return profile["ee"].iloc[0]


@pytest.mark.parametrize("name", USD_TRADES)
def test_the_expected_exposure_on_the_first_date_is_the_value(context, name):
    instrument, side, position = USD_TRADES[name]
    trade = corvane.Trade(instrument, "2025-01-15", side=side, **position)
    value = context.evaluate(trade).price
    assert first_date_exposure(context, TWO_INDEX_CONFIG, trade) == pytest.approx(value, rel=1e-8)


# A lambda of 1.5 (150 % a year, where 1.5 % was meant) grows the factor's variance like
# exp(3 t): six years out the term H x that the paths' discount factors and numeraire carry
# passes what a double holds on the widest paths (and the sensitivities came out as NaN). The
# run is refused before any path, naming the model, the date and the fix; with the lambda
# written as a rate it runs.
def test_a_numeraire_beyond_double_precision_is_refused_before_any_path_naming_its_model(context):
    swap = corvane.Trade(corvane.Swap("SOFR-10Y", "2025-01-17", "2035-01-17", 1e7, 0.04, "USD", "SOFR"), "2025-01-15")

    def run(reversion):
        model = {"market_index": "SOFR", "lambda": reversion, "parameter_source": {"Fixed": {"sigma": 0.01}}}
        config = corvane.XvaConfig.from_dict(dict(CONFIG, model_configs=[model], frequency="Monthly"))
        return context.run_xva(config, [corvane.NettingSet("A", [swap], csa())])

    with raises_exactly("Invalid value error: XVA paths on 2031-01-15 are beyond what a double carries: under the "
                        "model of SOFR (lambda 1.5 and sigma 0.01) the factor term H(t) x(t), which the paths' "
                        "discount factors and numeraire carry, has a variance of 981 there; give the model of SOFR a "
                        "smaller lambda or sigma (lambda is a rate per year: 1.5 is 150 %, and 1.5 % is 0.015), or "
                        "simulate a book whose last payment falls on or before 2031-01-12"):
        run(1.5)
    assert run(0.015).xva_values["value"].notna().all()


def test_a_seasoned_swap_missing_a_fixing_is_refused_as_evaluate_refuses_it(context):
    trade = corvane.Trade(corvane.Swap("S7", "2024-07-17", "2030-01-17", 1e7, 0.04, "USD", "SOFR"), "2024-07-15")
    text = ("Not found error: Floating coupon on SOFR from 2024-07-17 to 2025-01-17 has accrued SOFR since "
            "2024-07-17, and the fixing store holds no SOFR fixing for 2024-07-17: add the SOFR fixing of each "
            "business day from 2024-07-17 to 2025-01-14 to the fixing store")
    with raises_exactly(text):
        context.evaluate(trade)
    with raises_exactly(text):
        first_date_exposure(context, TWO_INDEX_CONFIG, trade)


# A coupon on a term index fixed once, at its accrual start: one that fixed before the
# evaluation date needs that fixing, and is refused as a SOFR coupon is, naming the coupon, the
# date and what to add, alike by its value, its fair rate and a book's run. Added, all three run.
def test_a_seasoned_term_swap_missing_its_fixing_is_refused_naming_it_and_runs_once_it_is_added():
    trade = corvane.Trade(corvane.Swap("T7", "2024-07-17", "2030-01-17", 1e7, 0.04, "USD", "TermSOFR3m"),
                          "2024-07-15")
    config = corvane.XvaConfig.from_dict(dict(CONFIG, model_configs=CONFIG["model_configs"] + [
        {"market_index": "TermSOFR3m", "driver": "SOFR"}]))
    text = ("Not found error: Floating coupon on TermSOFR3m from 2024-07-17 to 2025-01-17 fixed on 2024-07-17, "
            "before the evaluation date 2025-01-15, and the fixing store holds no TermSOFR3m fixing for that date: "
            "add it to the fixing store")

    def runs(fixings):
        with corvane.PricingContext(**example_market() | {"fixings": fixings}) as ctx:
            results = ctx.evaluate(trade, ["Value", "FairRate"])
            xva = ctx.run_xva(config, [corvane.NettingSet("A", [trade], csa())])
            return results.price, results.fair_rate, xva.xva_values["value"].tolist()

    fixings = corvane.FixingStore.from_json(str(EXAMPLES / "market" / "fixings.json"))
    with corvane.PricingContext(**example_market() | {"fixings": fixings}) as ctx:
        for refused in (lambda: ctx.evaluate(trade), lambda: ctx.evaluate(trade, ["FairRate"]),
                        lambda: ctx.run_xva(config, [corvane.NettingSet("A", [trade], csa())])):
            with raises_exactly(text):
                refused()
    fixings.add("TermSOFR3m", "2024-07-17", 0.0452)
    price, fair_rate, xva = runs(fixings)
    assert all(math.isfinite(x) for x in [price, fair_rate, *xva])


def test_a_bond_without_its_pricing_anchor_is_refused_by_a_netting_set_as_evaluate_refuses_it(context):
    bond = corvane.FixedRateBond("UST-10Y", "2025-01-15", "2035-01-15", 1e7, 0.0425, "USD")
    trade = corvane.Trade(bond, "2025-01-15")
    with raises_exactly("bond Trade requires pricing_anchor", ValueError):
        context.evaluate(trade)
    with raises_noted("bond Trade requires pricing_anchor", ["while building netting set 'A', trade 'UST-10Y'"],
                      ValueError):
        corvane.NettingSet("A", [trade], csa())
    # With the anchor it asks for, the position is taken by both.
    anchored = trade.with_pricing_anchor(corvane.BondPricingAnchor.z_spread(0.0))
    assert first_date_exposure(context, TWO_INDEX_CONFIG, anchored) == pytest.approx(
        context.evaluate(anchored).price, rel=1e-8)


@pytest.mark.parametrize("interpolator", ["Linear", "CubicSpline", "LogLinear"])
def test_the_first_date_exposure_is_the_value_on_curves_of_each_interpolation(interpolator):
    # The simulated curves are the context's own: between their nodes they read as the
    # configuration says, not log-linear whatever it says.
    records = json.loads((EXAMPLES / "config" / "curves.json").read_text())
    curves = [corvane.CurveConfiguration.from_dict(dict(c, interpolator=interpolator)) for c in records]
    with corvane.PricingContext(**example_market() | {"curves": curves}) as ctx:
        for instrument in (swap_of(10), basis_swap()):
            trade = corvane.Trade(instrument, "2025-01-15")
            value = ctx.evaluate(trade).price
            assert first_date_exposure(ctx, TWO_INDEX_CONFIG, trade) == pytest.approx(value, rel=1e-8)


@pytest.fixture(scope="module")
def usd_eur_context():
    """The example USD and EUR curves, with the EUR-in-USD collateral curve of the EUR file."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += json.loads((EXAMPLES / "market" / "quotes_eur.json").read_text())["quotes"]
    usd = [c for c in json.loads((EXAMPLES / "config" / "curves.json").read_text()) if c["market_index"] == "SOFR"]
    curves = usd + json.loads((EXAMPLES / "config" / "curves_eur.json").read_text())
    market = example_market() | {
        "quotes": corvane.QuoteStore.from_dict(records),
        "curves": [corvane.CurveConfiguration.from_dict(c) for c in curves]}
    with corvane.PricingContext(**market) as ctx:
        yield ctx


def usd_eur_config():
    """The example two-currency model, with the collateral curve that discounts EUR flows under a
    USD CSA moving with the ESTR factor."""
    config = json.loads((EXAMPLES / "xva" / "xva_config_usd_eur.json").read_text())
    config["model_configs"].append({"market_index": {"Collateral": ["EUR", "USD"]}, "driver": "ESTR"})
    return dict(config, n_paths=2, frequency="Quarterly")


CROSS_CURRENCY_TRADES = {
    "float-float held long": (corvane.CrossCurrencySwap("X1", SPOT, "2028-01-17", 1e7, 1.09e7, "EUR", "USD", "ESTR",
                                                        "SOFR"), "LongReceive"),
    "float-float held short": (corvane.CrossCurrencySwap("X1", SPOT, "2028-01-17", 1e7, 1.09e7, "EUR", "USD", "ESTR",
                                                         "SOFR"), "PayShort"),
    "fixed EUR against SOFR": (corvane.FixFloatCrossCurrencySwap("X2", SPOT, "2028-01-17", 1e7, 1.09e7, 0.025, "EUR",
                                                                 "USD", "SOFR"), "LongReceive"),
    "fixed USD against ESTR": (corvane.FixFloatCrossCurrencySwap("X3", SPOT, "2028-01-17", 1.09e7, 1e7, 0.04, "USD",
                                                                 "EUR", "ESTR"), "PayShort"),
    "EUR swap": (corvane.Swap("E5", SPOT, "2030-01-17", 1e7, 0.025, "EUR", "ESTR"), "LongReceive"),
}


@pytest.mark.parametrize("name", CROSS_CURRENCY_TRADES)
def test_the_expected_exposure_on_the_first_date_converts_at_todays_fx_rate(usd_eur_context, name):
    instrument, side = CROSS_CURRENCY_TRADES[name]
    trade = corvane.Trade(instrument, "2025-01-15", side=side)
    value = usd_eur_context.evaluate(trade).price
    assert first_date_exposure(usd_eur_context, usd_eur_config(), trade) == pytest.approx(value, rel=1e-8)


def test_a_short_basis_swap_is_exposed_to_what_the_long_one_owes():
    # Under one seed both sides see the same paths, and every claim of the short side is the
    # long side's with the other sign: each side's positive exposure is the other's negative
    # one. Paying SOFR against term SOFR plus a spread is worth something on every path here,
    # so only the long side carries a CVA.
    config = corvane.XvaConfig.from_dict(dict(TWO_INDEX_CONFIG, n_paths=64))
    with corvane.PricingContext(**example_market()) as ctx:
        runs = {side: ctx.run_xva(config, [corvane.NettingSet("A", [corvane.Trade(basis_swap(), "2025-01-15",
                                                                                  side=side)], csa())])
                for side in ("LongReceive", "PayShort")}
    long_profile = runs["LongReceive"].exposures[0].to_dataframe()
    short_profile = runs["PayShort"].exposures[0].to_dataframe()
    assert list(short_profile["epe"]) == pytest.approx(list(-long_profile["ene"]), rel=1e-12, abs=1e-9)
    assert list(short_profile["ene"]) == pytest.approx(list(-long_profile["epe"]), rel=1e-12, abs=1e-9)
    assert list(short_profile["ee"]) == pytest.approx(list(-long_profile["ee"]), rel=1e-12, abs=1e-9)
    values = {side: run.xva_values.set_index("measure")["value"] for side, run in runs.items()}
    assert values["LongReceive"]["CVA"] > 0.0
    assert values["PayShort"]["CVA"] == 0.0
    # Funding is charged on the expected exposure, so it turns with the side.
    assert values["PayShort"]["FVA"] == pytest.approx(-values["LongReceive"]["FVA"], rel=1e-12)
    assert values["LongReceive"]["FVA"] != 0.0


def model_config(**fixed):
    parameters = {"lambda": 0.03, "sigma": 0.01} | fixed
    return dict(CONFIG, model_configs=[{"market_index": "SOFR", "lambda": parameters["lambda"],
                                        "parameter_source": {"Fixed": {"sigma": parameters["sigma"]}}}])


def two_year_swap(fixed_rate=0.03):
    return corvane.Trade(corvane.Swap(**dict(SWAP, fixed_rate=fixed_rate)), "2025-01-15")


@pytest.mark.parametrize("config, trade, terms, kind, text", [
    (dict(CONFIG, n_paths=0), two_year_swap(), {}, ValueError, "n_paths must be positive"),
    (model_config(**{"lambda": 50.0}), two_year_swap(), {}, corvane.CorvaneError,
     "Invalid value error: XVA paths on 2025-07-15 are beyond what a double carries: under the model of SOFR "
     "(lambda 50 and sigma 0.01) the factor term H(t) x(t), which the paths' discount factors and numeraire carry, "
     "has a variance of 1.38e+12 there; give the model of SOFR a smaller lambda or sigma (lambda is a rate per year: "
     "50 is 5000 %, and 50 % is 0.5), or simulate a book whose last payment falls on or before 2025-04-29"),
    (model_config(sigma=50.0), two_year_swap(), {}, corvane.CorvaneError,
     "Invalid value error: XVA paths on 2025-10-15 are beyond what a double carries: under the model of SOFR "
     "(lambda 0.03 and sigma 50) the factor term H(t) x(t), which the paths' discount factors and numeraire carry, "
     "has a variance of 1046 there; give the model of SOFR a smaller lambda or sigma, or simulate a book whose last "
     "payment falls on or before 2025-10-07"),
    (CONFIG, two_year_swap(1e308), {}, corvane.CorvaneError,
     "Invalid value error: CVA of netting set 'A' is not finite: inf"),
    (CONFIG, two_year_swap(), {"funding_spread": 1e308}, corvane.CorvaneError,
     "Invalid value error: FVA of netting set 'A' is not finite: nan"),
    (dict(CONFIG, frequency="Monthly"), corvane.Trade(corvane.Swap(**dict(SWAP, maturity_date="9999-12-31")),
                                                      "2025-01-15"), {}, corvane.CorvaneError,
     "Invalid value error: XVA run over 95701 exposure dates (2025-01-15 to 9999-12-31) and 64 paths asks for "
     "1526606401 dated answers of 31901 requests and 0 margin accounts, more than the limit of 2000000; shorten "
     "the book's last payment, coarsen the exposure frequency or run fewer netting sets at once"),
    (dict(CONFIG, n_paths=2 ** 62), two_year_swap(), {}, corvane.CorvaneError,
     "Invalid value error: XVA work over all paths exceeds the limit of 1000000000000 answers: each of "
     "4611686018427387904 paths asks for 49 answers over 9 exposure dates; run fewer paths, or shorten the "
     "book's last payment, coarsen the exposure frequency or run fewer netting sets at once"),
    (dict(CONFIG, n_paths=10 ** 12), two_year_swap(), {}, corvane.CorvaneError,
     "Invalid value error: XVA work over all paths exceeds the limit of 1000000000000 answers: each of "
     "1000000000000 paths asks for 49 answers over 9 exposure dates; run fewer paths, or shorten the book's last "
     "payment, coarsen the exposure frequency or run fewer netting sets at once"),
], ids=["no paths", "mean reversion beyond double precision", "volatility beyond double precision",
        "swap rate near the largest double", "funding spread near the largest double",
        "a swap paying until 9999 on a monthly grid", "2**62 paths", "10**12 paths"])
def test_a_run_that_cannot_measure_is_refused(context, config, trade, terms, kind, text):
    netting_set = corvane.NettingSet("A", [trade], corvane.CsaTerms("SOFR", "USD", 0.012, 0.4,
                                                                    terms.get("funding_spread", 0.005)))
    with raises_exactly(text, kind):
        context.run_xva(corvane.XvaConfig.from_dict(config), [netting_set])


# A margined set asks for its answers on its own dates: 400 margined clients without trades on
# a daily calendar, a year of dates each, beside a deposit of 5,000 days ask for some 300,000
# answers a path, not two on each of the deposit's dates for each client, and run.
def test_margined_sets_ask_for_answers_on_their_own_dates(context):
    config = corvane.XvaConfig.from_dict(dict(CONFIG, n_paths=2, frequency="Daily"))
    margined = csa(variation_margin=True)
    deposit = corvane.Trade(corvane.FixedRateDeposit("DEP", "2025-01-15", "2038-09-24", 1e6, 0.04, "USD"),
                            "2025-01-15")
    sets = [corvane.NettingSet(f"M{k:03d}", [], margined) for k in range(400)]
    run = context.run_xva(config, sets + [corvane.NettingSet("DEPOSIT", [deposit], csa())])
    dates = {profile.netting_set: len(profile.to_dataframe()) for profile in run.exposures}
    assert (len(dates), dates["M000"], dates["DEPOSIT"]) == (401, 366, 5001)


# Failures of a book name the netting set and the trade in a note; their class and text stay.
def seasoned_swap():
    """Started before the evaluation date, on a SOFR fixing the example store does not hold."""
    return corvane.Trade(corvane.Swap("SWP-SEASONED", "2024-07-17", "2030-01-17", 1e7, 0.04, "USD", "SOFR"),
                         "2024-07-15")


def term_swap():
    return corvane.Trade(corvane.Swap(**dict(SWAP, identifier="SWP-TERM", market_index="TermSOFR3m")), "2025-01-15")


@pytest.mark.parametrize("trades, terms, text, note", [
    ([swap_trade(), seasoned_swap()], csa(),
     "Not found error: Floating coupon on SOFR from 2024-07-17 to 2025-01-17 has accrued SOFR since 2024-07-17, and "
     "the fixing store holds no SOFR fixing for 2024-07-17: add the SOFR fixing of each business day from 2024-07-17 "
     "to 2025-01-14 to the fixing store",
     "while running XVA on netting set 'BOOK-1', trade 'SWP-SEASONED'"),
    ([swap_trade(), term_swap()], csa(),
     "Not found error: Forward index TermSOFR3m of a claim is not simulated in the XVA engine; add an "
     "LgmModelConfig for TermSOFR3m with `driver` SOFR, the USD rate factor",
     "while running XVA on netting set 'BOOK-1', trade 'SWP-TERM'"),
    ([swap_trade()], corvane.CsaTerms("SOFR", "USD", 0.01, 1.0),
     "Invalid value error: CSA recovery must be finite and in [0, 1), got 1",
     "while running XVA on netting set 'BOOK-1'"),
    # A negative spread is a negative default probability: a CVA that would be a gain.
    ([swap_trade()], corvane.CsaTerms("SOFR", "USD", -0.01, 0.4),
     "Invalid value error: CSA credit_spread must be finite and non-negative, got -0.01",
     "while running XVA on netting set 'BOOK-1'"),
    ([swap_trade()], corvane.CsaTerms("SOFR", "USD", float("nan"), 0.4),
     "Invalid value error: CSA credit_spread must be finite and non-negative, got NaN",
     "while running XVA on netting set 'BOOK-1'"),
], ids=["a fixing before today missing", "missing curve", "the set's own terms", "a negative credit spread",
        "a credit spread not a number"])
def test_a_failing_run_notes_the_netting_set_and_the_trade(context, trades, terms, text, note):
    # A is run first (sets go by name) and passes.
    sets = [corvane.NettingSet("BOOK-1", trades, terms), corvane.NettingSet("A", [swap_trade()], csa())]
    with raises_noted(text, [note]):
        context.run_xva(corvane.XvaConfig.from_dict(CONFIG), sets)


@pytest.mark.parametrize("trade, kind, text", [
    (corvane.Trade(corvane.Swap(**dict(SWAP, identifier="SWP-BAD", maturity_date="2020-01-15")), "2025-01-15"),
     corvane.CorvaneError,
     "Invalid value error: Swap 'SWP-BAD': maturity date 2020-01-15 must be after its start date 2025-01-15"),
    (corvane.Trade(corvane.FxOption("FXO-EXPIRED", "2025-01-15", 1.05, "Call", "EUR", "USD"), "2025-01-15"),
     corvane.CorvaneError, "unsupported instrument type in netting set: FxOption 'FXO-EXPIRED' is none of the "
     "products a netting set takes (" + NETTING_SET_PRODUCTS + ")"),
    (corvane.Swap(**dict(SWAP, identifier="SWP-BARE")), TypeError,
     "NettingSet requires Trade objects, not bare instruments"),
], ids=["bad date", "an option", "a bare instrument"])
def test_a_netting_set_that_cannot_take_a_trade_names_it(trade, kind, text):
    # A trade is turned into claims as the set is made: that is where a book's bad trade fails.
    with raises_noted(text, [f"while building netting set 'BOOK-1', trade '{trade_identifier(trade)}'"], kind):
        corvane.NettingSet("BOOK-1", [swap_trade(), trade], csa())


def trade_identifier(trade):
    return (trade.instrument if isinstance(trade, corvane.Trade) else trade).identifier


# The paths are the model's on any grid: a deposit's value divided by the numeraire is a
# martingale, so its expected exposure, reported in money of its date on that date's forward
# measure, is its forward value P(0, T) / P(0, t) whatever the spacing of the exposure dates.
# Means over 8 seeds of 256 paths, each seed's run one draw: antithetic Sobol points make one
# run's spread no measure of its error.
FX_VOL = 0.09


def expected_exposures(ctx, config, trade, terms, rows):
    """The mean and standard error over the seeds of each row's expected exposure, with its date."""
    runs = [ctx.run_xva(corvane.XvaConfig.from_dict(dict(config, seed=seed, n_paths=256)),
                        [corvane.NettingSet("D", [trade], terms)]).exposures[0].to_dataframe() for seed in range(1, 9)]
    for row in rows:
        values = [run["ee"].iloc[row] for run in runs]
        mean = sum(values) / len(values)
        error = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1) / len(values))
        yield str(runs[0]["date"].iloc[row])[:10], mean, error


@pytest.mark.parametrize("frequency, rows", [("Annual", [1, 5, 9]), ("Monthly", [12, 60])])
def test_a_deposits_expected_exposure_is_its_forward_value_on_any_grid(context, frequency, rows):
    deposit = corvane.Trade(corvane.FixedRateDeposit("DEP", "2025-01-15", "2035-01-15", 1.0, 0.0, "USD"), "2025-01-15")
    sofr = context.curve("SOFR")
    config = dict(CONFIG, frequency=frequency)
    for date, mean, error in expected_exposures(context, config, deposit, csa(), rows):
        exact = sofr.discount_factor("2035-01-15") / sofr.discount_factor(date)
        assert abs(mean - exact) < 3 * error, (date, mean, exact, error)


@pytest.mark.parametrize("frequency, rows", [("Annual", [1, 3]), ("Monthly", [12, 36])])
@pytest.mark.parametrize("rho", [-0.5, 0.0, 0.5])
def test_a_foreign_flow_keeps_its_value_today_on_the_fx_forward_the_context_prices(usd_eur_context, rho, frequency,
                                                                                   rows):
    # The paths' spot grows on the curve the context discounts a EUR flow on under USD
    # collateral, the EUR/USD collateral curve the FX forward quotes build: X(t) P_C(t, T) /
    # N_d(t) is a martingale whatever rho, so such a flow's expected exposure in USD is X(0)
    # P_C(0, T) / P_d(0, t). A EUR flow under EUR collateral, on ESTR, is converted at that
    # spot too: its expected exposure carries the forward's basis to t, P_C(0, t) / P_E(0, t).
    config = dict(usd_eur_config(), frequency=frequency,
                  fx_configs=[{"foreign_currency": "EUR", "fx_vol": FX_VOL, "rho": rho}])
    sofr, estr = usd_eur_context.curve("SOFR"), usd_eur_context.curve("ESTR")
    collateral = usd_eur_context.curve({"Collateral": ["EUR", "USD"]})
    spot = usd_eur_context.fx.rate("EUR", "USD")
    deposit = corvane.Trade(corvane.FixedRateDeposit("EDEP", "2025-01-15", "2030-01-15", 1.0, 0.0, "EUR",
                                                     discount_index="ESTR"), "2025-01-15")
    for date, mean, error in expected_exposures(usd_eur_context, config, deposit, csa(), rows):
        exact = spot * collateral.discount_factor("2030-01-15") / sofr.discount_factor(date)
        assert abs(mean - exact) < 3 * error, (date, mean, exact, error)
    for date, mean, error in expected_exposures(usd_eur_context, config, deposit,
                                                corvane.CsaTerms("ESTR", "EUR", 0.015, 0.4), rows):
        basis = collateral.discount_factor(date) / estr.discount_factor(date)
        exact = spot * estr.discount_factor("2030-01-15") * basis / sofr.discount_factor(date)
        assert abs(mean - exact) < 3 * error, (date, mean, exact, error)


# Term SOFR has no factor of its own: it moves with SOFR's, by SOFR's law, as a fixed spread to
# it. A receiver on it keeps the value of its flows left, E[V(t) / N(t)] = the value today of
# the flows after t, with `driver` as with SOFR's own parameters.
@pytest.mark.parametrize("term_model", [{"driver": "SOFR"},
                                        {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}],
                         ids=["driver", "SOFR's own parameters"])
def test_a_swap_on_a_curve_without_a_factor_keeps_the_value_of_its_flows_left(context, term_model):
    swap = corvane.Trade(corvane.Swap("T5", "2025-01-15", "2030-01-15", 1e7, 0.04, "USD", "TermSOFR3m",
                                      fixed_leg_frequency="Quarterly", floating_leg_frequency="Quarterly"), "2025-01-15")
    config = dict(CONFIG, frequency="Annual",
                  model_configs=CONFIG["model_configs"] + [dict({"market_index": "TermSOFR3m"}, **term_model)])
    sofr = context.curve("SOFR")
    flows = context.evaluate(swap, ["Cashflows"]).cashflows
    # The coupons: the fixed ones received, the term SOFR ones paid (the legs' principals cancel).
    coupons = flows[flows["type"].isin(["FixedRateCoupon", "FloatingRateCoupon"])]
    for date, mean, error in expected_exposures(context, config, swap, csa(), [1, 3]):
        left = coupons[coupons["payment_date"].astype(str) > date]
        value_left = sum((1 if leg == 0 else -1) * a * sofr.discount_factor(d)
                         for a, d, leg in zip(left["amount"], left["payment_date"], left["leg_index"]))
        assert abs(mean * sofr.discount_factor(date) - value_left) < 3 * error * sofr.discount_factor(date), \
            (date, mean * sofr.discount_factor(date), value_left, error)


@pytest.mark.parametrize("model, text", [
    ({"market_index": "TermSOFR3m", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.02}}},
     "Invalid value error: LgmModelConfig for TermSOFR3m gives it lambda 0.03 and sigma 0.02, but a run simulates one "
     "rate factor per currency and TermSOFR3m moves with SOFR's, by its law (lambda 0.03 and sigma 0.01), as a fixed "
     "spread to SOFR; give it `driver` SOFR instead of its own `lambda` and `parameter_source`"),
    ({"market_index": {"Collateral": ["EUR", "USD"]}, "driver": "SOFR"},
     "Invalid value error: LgmModelConfig for COLL:EUR/USD: the run simulates no EUR rate factor for this EUR curve to "
     "move with, which only an FxModelConfig for EUR brings; add one, or leave COLL:EUR/USD out of model_configs"),
    (None,
     "Not found error: FxModelConfig for GBP needs a rate model of GBP for its spot to move with: bootstrap the curve "
     "of a GBP rate index in the context and add an LgmModelConfig for it with its own `lambda` and `parameter_source`"),
], ids=["term SOFR with a sigma of its own", "a EUR curve driven by SOFR", "an FX model without a rate model"])
def test_a_curve_that_cannot_move_with_a_factor_of_its_currency_is_refused_before_any_path(context, model, text):
    config = dict(CONFIG, model_configs=CONFIG["model_configs"] + [model]) if model else \
        dict(CONFIG, fx_configs=[{"foreign_currency": "GBP", "fx_vol": 0.1}])
    with raises_exactly(text):
        context.run_xva(corvane.XvaConfig.from_dict(config), [corvane.NettingSet("A", [swap_trade()], csa())])


def eur_deposit():
    return corvane.Trade(corvane.FixedRateDeposit("DEP-EUR", "2025-01-15", "2026-01-15", 1e6, 0.0, "EUR"),
                         "2025-01-15")


def term_swap_trade():
    return corvane.Trade(corvane.Swap(**dict(SWAP, market_index="TermSOFR3m")), "2025-01-15")


def models_plus(config, *models):
    return dict(config, model_configs=config["model_configs"] + list(models))


EUR_MODELS = json.loads((EXAMPLES / "xva" / "xva_config_usd_eur.json").read_text())
COLLATERAL_FOLLOWS_ESTR = {"market_index": {"Collateral": ["EUR", "USD"]}, "driver": "ESTR"}


# A run lacking a curve its claims read, or a driver, says what to add; what it says runs.
# A curve moves with its currency's rate factor, so what it needs is that factor as `driver`:
# its own `lambda` and sigma would be refused unless they are the factor's.
@pytest.mark.parametrize("market, config, trade, text, mended", [
    ("usd_eur_context", dict(EUR_MODELS, n_paths=4), eur_deposit(),
     "Not found error: Discount curve COLL:EUR/USD resolved by a CSA discount policy is not configured in the XVA "
     "engine; add an LgmModelConfig for COLL:EUR/USD with `driver` ESTR, the EUR rate factor",
     models_plus(dict(EUR_MODELS, n_paths=4), COLLATERAL_FOLLOWS_ESTR)),
    ("usd_eur_context", CONFIG, eur_deposit(),
     "Not found error: Discount curve COLL:EUR/USD resolved by a CSA discount policy is not configured in the XVA "
     "engine; the run simulates no EUR rate factor for COLL:EUR/USD to move with, which only an FxModelConfig for EUR "
     "brings; add one, with an LgmModelConfig of `lambda` and `parameter_source` for a EUR curve as its factor, and "
     "add an LgmModelConfig for COLL:EUR/USD with that factor as `driver`, unless COLL:EUR/USD is the factor",
     models_plus(dict(EUR_MODELS, n_paths=4), COLLATERAL_FOLLOWS_ESTR)),
    ("context", CONFIG, term_swap_trade(),
     "Not found error: Forward index TermSOFR3m of a claim is not simulated in the XVA engine; add an LgmModelConfig "
     "for TermSOFR3m with `driver` SOFR, the USD rate factor",
     models_plus(CONFIG, {"market_index": "TermSOFR3m", "driver": "SOFR"})),
    ("context", models_plus(CONFIG, {"market_index": "TermSOFR3m", "driver": "TermSOFR6m"}), term_swap_trade(),
     "Not found error: Driver model TermSOFR6m for TermSOFR3m must be configured as a non-derived LgmModelConfig; the "
     "run's rate factors, which a driver names, are SOFR for USD: give TermSOFR3m `driver` SOFR",
     models_plus(CONFIG, {"market_index": "TermSOFR3m", "driver": "SOFR"})),
    ("usd_eur_context", models_plus(dict(EUR_MODELS, n_paths=4), dict(COLLATERAL_FOLLOWS_ESTR, driver="EURIBOR3m")),
     eur_deposit(),
     "Not found error: Driver model EURIBOR3m for COLL:EUR/USD must be configured as a non-derived LgmModelConfig; "
     "the run's rate factors, which a driver names, are SOFR for USD and ESTR for EUR: give COLL:EUR/USD `driver` ESTR",
     models_plus(dict(EUR_MODELS, n_paths=4), COLLATERAL_FOLLOWS_ESTR)),
    ("context", {**CONFIG, "model_configs": [{"market_index": "TermSOFR3m", "driver": "TermSOFR6m"}]},
     term_swap_trade(),
     "Not found error: Driver model TermSOFR6m for TermSOFR3m must be configured as a non-derived LgmModelConfig; add "
     "an LgmModelConfig for SOFR with `lambda` and `parameter_source`, the USD rate factor, and give TermSOFR3m "
     "`driver` SOFR",
     models_plus(CONFIG, {"market_index": "TermSOFR3m", "driver": "SOFR"})),
], ids=["a EUR flow without its collateral curve", "a EUR flow without a EUR factor", "a term index",
        "a driver not configured", "a driver of the other currency's curves", "a driver without the factor"])
def test_a_run_lacking_a_curve_says_what_to_add_and_that_runs(request, market, config, trade, text, mended):
    context = request.getfixturevalue(market)
    with raises_exactly(text):
        context.run_xva(corvane.XvaConfig.from_dict(config), [corvane.NettingSet("A", [trade], csa())])
    context.run_xva(corvane.XvaConfig.from_dict(mended), [corvane.NettingSet("A", [trade], csa())])


@pytest.mark.parametrize("fx_configs, text", [
    ([{"foreign_currency": "EUR", "fx_vol": 0.09, "rho": 1.5}],
     "Invalid value error: FxModelConfig for EUR: rho must be finite and within [-1, 1], got 1.5"),
    # Read from a dict or JSON, a NaN never reaches the engine: the reader refuses it.
    ([{"foreign_currency": "EUR", "fx_vol": 0.09, "rho": float("nan")}],
     "invalid xva config: field `fx_configs[0].rho`: invalid value: floating point `NaN`, expected a finite number"),
    ([{"foreign_currency": "EUR", "fx_vol": 0.09, "rho": 0.8}, {"foreign_currency": "GBP", "fx_vol": 0.1, "rho": -0.7}],
     "Invalid value error: FxModelConfig for EUR and GBP: the correlations rho = 0.8 and -0.7 with the domestic rate "
     "factor make a correlation matrix that is not positive definite; their squares must sum to less than 1"),
], ids=["rho 1.5", "rho NaN", "two rhos that are no correlation"])
def test_an_fx_correlation_that_is_no_correlation_is_refused_before_any_path(usd_eur_context, fx_configs, text):
    config = json.loads((EXAMPLES / "xva" / "xva_config_usd_eur.json").read_text())
    config = dict(config, n_paths=4, fx_configs=fx_configs)
    deposit = corvane.Trade(corvane.FixedRateDeposit("DEP", "2025-01-15", "2026-01-15", 1.0, 0.0, "USD"), "2025-01-15")
    with raises_exactly(text):
        usd_eur_context.run_xva(corvane.XvaConfig.from_dict(config), [corvane.NettingSet("D", [deposit], csa())])
    # and the context still runs.
    config["fx_configs"] = [dict(fx_configs[0], rho=0.3)]
    usd_eur_context.run_xva(corvane.XvaConfig.from_dict(config), [corvane.NettingSet("D", [deposit], csa())])


STEPS = ("use one of Daily, Weekly, Biweekly, EveryFourthWeek, Monthly, Bimonthly, Quarterly, EveryFourthMonth, "
         "Semiannual or Annual")
SOFR_MODEL = {"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}


@pytest.mark.parametrize("change, text", [
    ({"frequency": "Once"}, "XVA exposure frequency Once has no date step; " + STEPS),
    ({"frequency": "NoFrequency"}, "XVA exposure frequency NoFrequency has no date step; " + STEPS),
    ({"frequency": "OtherFrequency"}, "XVA exposure frequency OtherFrequency has no date step; " + STEPS),
    ({"model_configs": [SOFR_MODEL, {"market_index": "ESTR", "lambda": 0.02,
                                     "parameter_source": {"Fixed": {"sigma": 0.008}}},
                        dict(SOFR_MODEL, parameter_source={"Fixed": {"sigma": 0.02}})]},
     "duplicate LgmModelConfig for 'SOFR'; give each curve one model"),
    ({"fx_configs": [{"foreign_currency": "EUR", "fx_vol": 0.09}, {"foreign_currency": "EUR", "fx_vol": 0.2}]},
     "duplicate FxModelConfig for 'EUR'; give each foreign currency one FX model"),
    ({"fx_configs": [{"foreign_currency": "EUR", "fx_vol": -0.09, "rho": 0.5}]},
     "FxModelConfig for EUR: fx_vol must be finite and non-negative, got -0.09"),
], ids=["once", "no frequency", "other frequency", "one curve twice", "one currency twice", "negative fx_vol"])
@pytest.mark.parametrize("road", ["dict", "json"])
def test_a_configuration_a_run_would_take_silently_is_refused(usd_eur_context, tmp_path, road, change, text):
    config = json.loads((EXAMPLES / "xva" / "xva_config_usd_eur.json").read_text()) | {"n_paths": 4} | change
    if road == "dict":
        xva_config = corvane.XvaConfig.from_dict(config)
    else:
        path = tmp_path / "config.json"
        path.write_text(json.dumps(config))
        xva_config = corvane.XvaConfig.from_json(str(path))
    with raises_exactly("Invalid value error: " + text):
        usd_eur_context.run_xva(xva_config, [corvane.NettingSet("A", [swap_trade()], csa())])


# Funded at a curve, a set pays that curve's forward rate beyond its collateral curve's over
# each period between the funding curve's nodes: the FVA is the profile funded at those
# spreads, sum over the dates after today of s_i tau_i EE(t_i) P(0, t_i), whatever the run's
# base curve. A EUR set funded at its own collateral rate pays nothing.
EUR_IN_USD = {"Collateral": ["EUR", "USD"]}
EUR_SWAP = corvane.Swap("EUR-6Y", "2025-02-14", "2031-02-14", 9e6, 0.0245, "EUR", "ESTR")


def fva_rebuilt_from_the_profile(ctx, profile, collateral_index, funding_index, funding_spread=0.0):
    """The FVA of the profile funded at the funding curve's forward spreads plus `funding_spread`."""
    collateral, funding, base = ctx.curve(collateral_index), ctx.curve(funding_index), ctx.curve("SOFR")
    years = funding.day_counter.year_fraction
    today = previous = str(ctx.evaluation_date)
    spreads = []
    for node in (str(d)[:10] for d in funding.nodes()["date"]):
        if node > previous:
            forward = (collateral.discount_factor(node) / collateral.discount_factor(previous)) / \
                      (funding.discount_factor(node) / funding.discount_factor(previous))
            spreads.append((years(today, node), math.log(forward) / years(previous, node)))
            previous = node

    def spread_at(t):
        for (t0, s0), (t1, s1) in zip(spreads, spreads[1:]):
            if t <= t1:
                return s0 + (s1 - s0) * (max(t, t0) - t0) / (t1 - t0)
        return spreads[-1][1]

    dates, ee = [str(d)[:10] for d in profile["date"]], list(profile["ee"])
    period = corvane.DayCounter.Actual365.year_fraction
    return sum((funding_spread + spread_at(years(today, d))) * period(before, d) * e * base.discount_factor(d)
               for before, d, e in zip(dates, dates[1:], ee[1:]))


USD_SWAP_5Y = corvane.Swap("SOFR-5Y", "2025-01-17", "2030-01-17", 1e7, 0.04, "USD", "SOFR")


@pytest.mark.parametrize("market, config, trade, collateral, funding_index", [
    ("usd_eur_context", "two currencies", EUR_SWAP, ("ESTR", "EUR"), "ESTR"),
    ("usd_eur_context", "two currencies", EUR_SWAP, ("ESTR", "EUR"), EUR_IN_USD),
    ("context", "SOFR", USD_SWAP_5Y, ("SOFR", "USD"), "TermSOFR3m"),
], ids=["EUR set funded at its collateral rate", "EUR set funded at the EUR/USD collateral curve",
        "USD set funded at term SOFR"])
def test_fva_at_a_funding_curve_is_the_profile_funded_over_the_sets_collateral_curve(request, market, config, trade,
                                                                                    collateral, funding_index):
    ctx = request.getfixturevalue(market)
    settings = dict(usd_eur_config(), n_paths=64) if config == "two currencies" else CONFIG
    terms = corvane.CsaTerms(*collateral, 0.0, 0.4, funding_index=funding_index)
    run = ctx.run_xva(corvane.XvaConfig.from_dict(settings), [corvane.NettingSet("A", [corvane.Trade(trade, "2025-01-15")],
                                                                                 terms)])
    fva = run.xva_values.set_index("measure").loc["FVA", "value"]
    if funding_index == collateral[0]:
        assert fva == 0.0
        return
    rebuilt = fva_rebuilt_from_the_profile(ctx, run.exposures[0].to_dataframe(), collateral[0], funding_index)
    assert rebuilt != 0.0
    assert fva == pytest.approx(rebuilt, rel=1e-9)


# Funded at term SOFR plus 50 bp, on whichever road the terms come: the set pays the curve's
# forward spreads and the flat spread on top, and the flat spread's row is the FVA per unit of it.
@pytest.mark.parametrize("road", CSA_ROADS)
def test_a_funding_spread_is_added_to_the_funding_curves_spread(context, tmp_path, road):
    config = corvane.XvaConfig.from_dict(CONFIG)

    def run_funded(**funding):
        record = {"collateral_index": "SOFR", "collateral_currency": "USD", "credit_spread": 0.012, "recovery": 0.4}
        terms = csa_terms_made_by(road, record | funding, tmp_path)()
        run = context.run_xva(config, [corvane.NettingSet("A", [corvane.Trade(USD_SWAP_5Y, "2025-01-15")], terms)])
        return run, run.xva_values.set_index("measure").loc["FVA", "value"]

    run, both = run_funded(funding_spread=0.005, funding_index="TermSOFR3m")
    _, curve_alone = run_funded(funding_index="TermSOFR3m")
    _, flat_alone = run_funded(funding_spread=0.005)
    rebuilt = fva_rebuilt_from_the_profile(context, run.exposures[0].to_dataframe(), "SOFR", "TermSOFR3m", 0.005)
    assert both == pytest.approx(rebuilt, rel=1e-9)
    assert both == pytest.approx(curve_alone + flat_alone, rel=1e-12)
    assert abs(flat_alone) > 2 * abs(curve_alone)
    rows = dict(zip(run.sensitivities["parameter"], run.sensitivities["value"]))
    assert rows["A.FVA.funding_spread"] == pytest.approx(flat_alone / 0.005, rel=1e-12)


# Every remedy a message of the set-up gives runs as written: each row is a run the set-up
# refuses, the refusal's text, the same run with the remedy applied as the text says, and
# what that run then does: succeed (None), or stop at the next correct message of a chain
# whose steps each run as written.
def usd_eur_market(fx=None, policy=None, usd_curves=("SOFR",)):
    """The example USD and EUR curves (of the USD ones, `usd_curves`); with `policy` a context
    holding that collateral, the EUR/USD collateral curve then read as the curve of USD flows
    under EUR collateral."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += json.loads((EXAMPLES / "market" / "quotes_eur.json").read_text())["quotes"]
    curves = [c for c in json.loads((EXAMPLES / "config" / "curves.json").read_text()) if c["market_index"] in usd_curves]
    curves += json.loads((EXAMPLES / "config" / "curves_eur.json").read_text())
    if policy is not None:
        for c in curves:
            if c["market_index"] == EUR_IN_USD:
                c["market_index"] = {"Collateral": ["USD", "EUR"]}
    market = example_market() | {"quotes": corvane.QuoteStore.from_dict(records),
                                  "curves": [corvane.CurveConfiguration.from_dict(c) for c in curves]}
    if fx is not None:
        market["fx"] = corvane.FxStore.from_dict(fx)
    if policy is not None:
        market["csa_policy"] = policy
    return market


def gbp_market():
    """The example market with a SONIA curve, and the GBP/USD collateral curve its OIS discount on
    under USD collateral, from outright forwards made here from the EUR/USD ones."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    scale = 1.2212 / 1.0305
    forwards = [dict(q, identifier=q["identifier"].replace("EURUSD", "GBPUSD"),
                     **{k: q[k] * scale for k in ("mid", "bid", "ask") if k in q})
                for q in json.loads((EXAMPLES / "market" / "quotes_eur.json").read_text())["quotes"]
                if q["identifier"].startswith("FxForward_EURUSD")]
    records["quotes"] += forwards
    sonia = [q["identifier"] for q in records["quotes"] if q["identifier"].startswith("OIS_GBP_SONIA")]
    shape = dict(day_counter="Actual365", interpolator="LogLinear", enable_extrapolation=True)
    curves = json.loads((EXAMPLES / "config" / "curves.json").read_text()) + [
        dict(shape, market_index="SONIA", quotes=sonia),
        dict(shape, market_index={"Collateral": ["GBP", "USD"]}, quotes=[q["identifier"] for q in forwards])]
    return example_market() | {"quotes": corvane.QuoteStore.from_dict(records),
                               "curves": [corvane.CurveConfiguration.from_dict(c) for c in curves]}


def sofr_on(day_counter):
    curves = json.loads((EXAMPLES / "config" / "curves.json").read_text())
    return example_market() | {"curves": [corvane.CurveConfiguration.from_dict(dict(c, day_counter=day_counter)
                                                                               if c["market_index"] == "SOFR" else c)
                                           for c in curves]}


def volatility_market(cubes=True):
    from conftest import example_volatility_market
    market = example_volatility_market()
    if not cubes:
        del market["volatility_cubes"]
    return market


FIXED_SOFR = {"Fixed": {"sigma": 0.01}}
ESTR_MODEL = EUR_MODELS["model_configs"][1]
EUR_FX = EUR_MODELS["fx_configs"]


def sofr_with(model=None, *more, fx=()):
    """CONFIG with SOFR's model replaced by `model` (when given) and the models `more` added."""
    first = CONFIG["model_configs"] if model is None else [dict({"market_index": "SOFR"}, **model)]
    return dict(CONFIG, n_paths=4, model_configs=first + list(more), fx_configs=list(fx))


def usd_swap_under(terms):
    return [corvane.NettingSet("A", [swap_trade()], terms)]


def usd_set(trade=None):
    return [corvane.NettingSet("A", [trade or swap_trade()], csa())]


PLAIN = example_market
NOT_A_FACTOR = "(or give it `driver` SOFR, the USD rate factor, without `lambda` and `parameter_source`)"
NO_GBP_FACTOR = ("Invalid value error: LgmModelConfig for SONIA: the run simulates no GBP rate factor for this GBP "
                 "curve to move with, which only an FxModelConfig for GBP brings; add one, or leave SONIA out of "
                 "model_configs")
SONIA_MODEL = {"market_index": "SONIA", "lambda": 0.02, "parameter_source": {"Fixed": {"sigma": 0.009}}}
GBP_FX = [{"foreign_currency": "GBP", "fx_vol": 0.1}]
EUR_SET = [corvane.NettingSet("A", [swap_trade()], corvane.CsaTerms("ESTR", "EUR", 0.012, 0.4))]
# A EUR flow alone under collateral on term SOFR: discounted on the EUR/USD collateral curve.
TERM_COLLATERAL_SET = [corvane.NettingSet("A", [eur_deposit()],
                                          corvane.CsaTerms("TermSOFR3m", "USD", 0.012, 0.4, funding_index="SOFR"))]
USD_FX = [{"foreign_currency": "USD", "fx_vol": 0.09}]
USD_UNDER_EUR = {"market_index": {"Collateral": ["USD", "EUR"]}, "driver": "SOFR"}
NO_USD_UNDER_EUR = ("Not found error: Discount curve COLL:USD/EUR resolved by a CSA discount policy is not configured "
                    "in the XVA engine; add an LgmModelConfig for COLL:USD/EUR with `driver` SOFR, the USD rate factor")


def eur_context():
    """The USD and EUR market of a context whose CSA policy holds collateral in EUR."""
    return usd_eur_market(policy=corvane.SingleCurveCSADiscountPolicy("EUR", "ESTR"))


def spread_curve_funded(dates, rates, **curve):
    """A set funded at a spread curve from the evaluation date, the Python constructor's
    defaults (extrapolation disabled) unless `curve` says otherwise."""
    spreads = corvane.ZeroRateTermStructure("2025-01-15", dates, rates, **curve)
    return [corvane.NettingSet("A", [swap_trade()], csa(funding_spread_curve=spreads))]


SPREADS_FROM_1Y = (["2026-01-15", "2030-01-15"], [0.004, 0.005])
SPREADS_SHORT = ("Invalid value error: Netting set 'A' is funded at its funding_spread_curve, which does not reach "
                 "2025-01-15, an exposure date of the run: its pillars run from 2026-01-15 to 2030-01-15 and its "
                 "extrapolation is disabled, while the run's exposure dates of the set run from 2025-01-15 to "
                 "2027-01-15; extend its pillars to cover 2025-01-15 to 2027-01-15, or enable its extrapolation "
                 "(enable_extrapolation=True)")
# ESTR's mean reversion written as a percent, and the EUR/USD collateral curve moving with it.
ESTR_AS_A_PERCENT = {"market_index": "ESTR", "lambda": 1.5, "parameter_source": {"Fixed": {"sigma": 0.01}}}
ESTR_AS_A_RATE = dict(ESTR_AS_A_PERCENT, **{"lambda": 0.015})


def usd_swap_to(maturity):
    swap = corvane.Swap("SWP-LONG", "2025-01-17", maturity, 1e7, 0.04, "USD", "SOFR")
    return [corvane.NettingSet("A", [corvane.Trade(swap, "2025-01-15")], csa())]


def estr_beyond_a_double(date, variance):
    return (f"Invalid value error: XVA paths on {date} are beyond what a double carries: under the model of ESTR "
            f"(lambda 1.5 and sigma 0.01) the factor term H(t) x(t), which the paths' discount factors and numeraire "
            f"carry, has a variance of {variance} there; give the model of ESTR a smaller lambda or sigma (lambda is "
            f"a rate per year: 1.5 is 150 %, and 1.5 % is 0.015), or simulate a book whose last payment falls on or "
            f"before 2031-01-12")


REMEDIES = {
    "a calibrated model without lambda": (
        volatility_market, sofr_with({"parameter_source": {"Calibrated": ATM_SWAPTIONS}}), usd_set(),
        "Invalid value error: LgmModelConfig for SOFR must set `lambda` to calibrate",
        volatility_market, sofr_with({"lambda": 0.03, "parameter_source": {"Calibrated": ATM_SWAPTIONS}}), usd_set(),
        None),
    "a calibrated model without its cube, the cube built": (
        lambda: volatility_market(cubes=False), sofr_with({"lambda": 0.03, "parameter_source": {"Calibrated": ATM_SWAPTIONS}}),
        usd_set(),
        "Not found error: LgmModelConfig for SOFR calibrates to the volatility cube of SOFR, which the context has not "
        "built; build it in the context (a VolatilityCubeConfiguration for SOFR), or give SOFR a `Fixed` "
        "parameter_source",
        volatility_market, sofr_with({"lambda": 0.03, "parameter_source": {"Calibrated": ATM_SWAPTIONS}}), usd_set(),
        None),
    "a calibrated model without its cube, fixed instead": (
        lambda: volatility_market(cubes=False), sofr_with({"lambda": 0.03, "parameter_source": {"Calibrated": ATM_SWAPTIONS}}),
        usd_set(), None,
        lambda: volatility_market(cubes=False), sofr_with({"lambda": 0.03, "parameter_source": FIXED_SOFR}), usd_set(),
        None),
    "the base curve without lambda": (
        PLAIN, sofr_with({"parameter_source": FIXED_SOFR}), usd_set(),
        "Invalid value error: LgmModelConfig for SOFR must set `lambda`",
        PLAIN, sofr_with({"lambda": 0.03, "parameter_source": FIXED_SOFR}), usd_set(), None),
    "a term curve without lambda, lambda set": (
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "parameter_source": FIXED_SOFR}), usd_set(term_swap_trade()),
        "Invalid value error: LgmModelConfig for TermSOFR3m must set `lambda` " + NOT_A_FACTOR,
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "lambda": 0.03, "parameter_source": FIXED_SOFR}),
        usd_set(term_swap_trade()), None),
    "a term curve without lambda, driver given": (
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "parameter_source": FIXED_SOFR}), usd_set(term_swap_trade()),
        None, PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "driver": "SOFR"}), usd_set(term_swap_trade()), None),
    "a term curve without a parameter source": (
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "lambda": 0.03}), usd_set(term_swap_trade()),
        "Invalid value error: LgmModelConfig for TermSOFR3m must set `parameter_source` " + NOT_A_FACTOR,
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "lambda": 0.03, "parameter_source": FIXED_SOFR}),
        usd_set(term_swap_trade()), None),
    "a curve on 30/360": (
        lambda: sofr_on("Thirty360"), sofr_with(), usd_set(),
        "Invalid value error: Curve SOFR counts time on Thirty360, which the XVA model's Actual365 times do not "
        "follow between its nodes; bootstrap it on Actual360 or Actual365 to simulate it",
        lambda: sofr_on("Actual365"), sofr_with(), usd_set(), None),
    "a curve the context lacks, left out": (
        PLAIN, sofr_with(None, SONIA_MODEL), usd_set(),
        "Not found error: LgmModelConfig for SONIA simulates the curve of SONIA, which the context has not "
        "bootstrapped; bootstrap SONIA in the context (a CurveConfiguration for SONIA), or leave SONIA out of "
        "model_configs",
        PLAIN, sofr_with(), usd_set(), None),
    "a curve the context lacks, bootstrapped": (
        PLAIN, sofr_with(None, SONIA_MODEL), usd_set(), None, gbp_market, sofr_with(None, SONIA_MODEL), usd_set(),
        NO_GBP_FACTOR),
    "a GBP curve without a GBP factor, one added": (
        gbp_market, sofr_with(None, SONIA_MODEL), usd_set(), NO_GBP_FACTOR,
        gbp_market, sofr_with(None, SONIA_MODEL, fx=GBP_FX), usd_set(), None),
    "an FX model of the base currency": (
        PLAIN, sofr_with(fx=[{"foreign_currency": "USD", "fx_vol": 0.1}]), usd_set(),
        "Invalid value error: FxModelConfig foreign currency USD is the base currency, whose flows need no FX model; "
        "leave it out of fx_configs",
        PLAIN, sofr_with(), usd_set(), None),
    "an FX spot the store lacks": (
        PLAIN, sofr_with(fx=[{"foreign_currency": "CHF", "fx_vol": 0.08}]), usd_set(),
        "Not found error: FX spot not found for CHF/USD; add a CHF/USD rate (or rates it derives from) to the "
        "context's FX store",
        lambda: example_market() | {"fx": corvane.FxStore.from_dict(
            json.loads((EXAMPLES / "market" / "fx_rates.json").read_text()) +
            [{"base": "CHF", "quote": "USD", "rate": 1.1}])},
        sofr_with(fx=[{"foreign_currency": "CHF", "fx_vol": 0.08}]), usd_set(),
        "Not found error: FxModelConfig for CHF needs a rate model of CHF for its spot to move with: bootstrap the "
        "curve of a CHF rate index in the context and add an LgmModelConfig for it with its own `lambda` and "
        "`parameter_source`"),
    "an FX model whose rate curve is given a driver": (
        usd_eur_market, sofr_with(None, {"market_index": "ESTR", "driver": "SOFR"}, fx=EUR_FX), usd_set(),
        "Not found error: FxModelConfig for EUR needs a rate model of EUR for its spot to move with: give the "
        "LgmModelConfig for ESTR with its own `lambda` and `parameter_source` in place of `driver`",
        usd_eur_market, sofr_with(None, ESTR_MODEL, fx=EUR_FX), usd_set(), None),
    "an FX model without a rate model of its currency": (
        usd_eur_market, sofr_with(fx=EUR_FX), usd_set(),
        "Not found error: FxModelConfig for EUR needs a rate model of EUR for its spot to move with: add an "
        "LgmModelConfig for ESTR with its own `lambda` and `parameter_source`",
        usd_eur_market, sofr_with(None, ESTR_MODEL, fx=EUR_FX), usd_set(), None),
    "an FX model without a curve of its currency": (
        PLAIN, sofr_with(fx=GBP_FX), usd_set(),
        "Not found error: FxModelConfig for GBP needs a rate model of GBP for its spot to move with: bootstrap the "
        "curve of a GBP rate index in the context and add an LgmModelConfig for it with its own `lambda` and "
        "`parameter_source`",
        gbp_market, sofr_with(None, SONIA_MODEL, fx=GBP_FX), usd_set(), None),
    "a EUR curve without a EUR factor, left out": (
        usd_eur_market, sofr_with(None, ESTR_MODEL), usd_set(),
        "Invalid value error: LgmModelConfig for ESTR: the run simulates no EUR rate factor for this EUR curve to "
        "move with, which only an FxModelConfig for EUR brings; add one, or leave ESTR out of model_configs",
        usd_eur_market, sofr_with(), usd_set(), None),
    "a term curve with a law of its own": (
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.02}}}),
        usd_set(term_swap_trade()),
        "Invalid value error: LgmModelConfig for TermSOFR3m gives it lambda 0.03 and sigma 0.02, but a run simulates "
        "one rate factor per currency and TermSOFR3m moves with SOFR's, by its law (lambda 0.03 and sigma 0.01), as a "
        "fixed spread to SOFR; give it `driver` SOFR instead of its own `lambda` and `parameter_source`",
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "driver": "SOFR"}), usd_set(term_swap_trade()), None),
    "a EUR curve driven by SOFR": (
        usd_eur_market, sofr_with(None, ESTR_MODEL, dict(COLLATERAL_FOLLOWS_ESTR, driver="SOFR"), fx=EUR_FX), usd_set(),
        "Invalid value error: LgmModelConfig for COLL:EUR/USD: a EUR curve cannot move with the factor of SOFR, a USD "
        "curve; give it `driver` ESTR, the EUR rate factor",
        usd_eur_market, sofr_with(None, ESTR_MODEL, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX), usd_set(), None),
    "the USD factor driven by ESTR": (
        usd_eur_market, sofr_with({"driver": "ESTR"}, ESTR_MODEL, fx=EUR_FX), usd_set(),
        "Invalid value error: LgmModelConfig for SOFR: SOFR is the USD rate factor, which moves by a law of its own, "
        "not with the factor of ESTR, a EUR curve; give it `lambda` and `parameter_source` instead of `driver`",
        usd_eur_market, sofr_with({"lambda": 0.03, "parameter_source": FIXED_SOFR}, ESTR_MODEL, fx=EUR_FX), usd_set(),
        None),
    "the USD factor driven by a curve not configured": (
        PLAIN, sofr_with({"driver": "TermSOFR6m"}), usd_set(),
        "Not found error: Driver model TermSOFR6m for SOFR must be configured as a non-derived LgmModelConfig; SOFR "
        "is the USD rate factor, which moves by a law of its own: give it `lambda` and `parameter_source` instead of "
        "`driver`",
        PLAIN, sofr_with({"lambda": 0.03, "parameter_source": FIXED_SOFR}), usd_set(), None),
    "a driver of a currency without a factor": (
        usd_eur_market, sofr_with(None, dict(COLLATERAL_FOLLOWS_ESTR, driver="EURIBOR3m")), usd_set(),
        "Not found error: Driver model EURIBOR3m for COLL:EUR/USD must be configured as a non-derived LgmModelConfig; "
        "the run simulates no EUR rate factor for COLL:EUR/USD to move with, which only an FxModelConfig for EUR "
        "brings; add one, with an LgmModelConfig of `lambda` and `parameter_source` for a EUR curve as its factor, and "
        "give COLL:EUR/USD that factor as `driver`",
        usd_eur_market, sofr_with(None, ESTR_MODEL, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX), usd_set(), None),
    "the base curve not simulated": (
        PLAIN, dict(CONFIG, n_paths=4, model_configs=[]), usd_set(),
        "Not found error: Discount curve SOFR resolved by a CSA discount policy is not configured in the XVA engine; "
        "add an LgmModelConfig for SOFR with `lambda` and `parameter_source`, the USD rate factor",
        PLAIN, sofr_with(), usd_set(), None),
    "a curve the context lacks, read by a claim": (
        usd_eur_market, sofr_with(), usd_set(term_swap_trade()),
        "Not found error: Forward index TermSOFR3m of a claim is not simulated in the XVA engine; bootstrap "
        "TermSOFR3m in the context and add an LgmModelConfig for TermSOFR3m with `driver` SOFR, the USD rate factor",
        PLAIN, sofr_with(None, {"market_index": "TermSOFR3m", "driver": "SOFR"}), usd_set(term_swap_trade()), None),
    "a USD flow under EUR collateral, held under USD": (
        usd_eur_market, sofr_with(None, ESTR_MODEL, fx=EUR_FX), EUR_SET,
        "Not found error: Discount curve COLL:USD/EUR resolved by a CSA discount policy is not configured in the XVA "
        "engine; the context, whose CSA policy holds collateral in USD, cannot bootstrap COLL:USD/EUR: only a context "
        "whose CSA policy holds collateral in EUR (SingleCurveCSADiscountPolicy(EUR, ESTR)) discounts USD flows under "
        "EUR collateral, and so builds their curve; hold the netting set's USD trades under USD collateral, or run the "
        "set in such a context",
        usd_eur_market, sofr_with(None, ESTR_MODEL, fx=EUR_FX), usd_set(), None),
    "a USD flow under EUR collateral, in a EUR context": (
        usd_eur_market, sofr_with(None, ESTR_MODEL, fx=EUR_FX), EUR_SET, None,
        eur_context, sofr_with(None, ESTR_MODEL, fx=EUR_FX), EUR_SET,
        "Invalid value error: FxModelConfig foreign currency EUR is the base currency, whose flows need no FX model; "
        "leave it out of fx_configs"),
    "a USD flow under EUR collateral, in a EUR context, the EUR FX model left out": (
        eur_context, sofr_with(None, ESTR_MODEL, fx=EUR_FX), EUR_SET, None,
        eur_context, sofr_with(None, ESTR_MODEL), EUR_SET,
        "Invalid value error: LgmModelConfig for SOFR: the run simulates no USD rate factor for this USD curve to "
        "move with, which only an FxModelConfig for USD brings; add one, or leave SOFR out of model_configs"),
    "a USD flow under EUR collateral, in a EUR context, a USD FX model added": (
        eur_context, sofr_with(None, ESTR_MODEL), EUR_SET, None,
        eur_context, sofr_with(None, ESTR_MODEL, fx=USD_FX), EUR_SET, NO_USD_UNDER_EUR),
    "a USD flow under EUR collateral, in a EUR context, SOFR left out": (
        eur_context, sofr_with(None, ESTR_MODEL), EUR_SET, None,
        eur_context, dict(CONFIG, n_paths=4, model_configs=[ESTR_MODEL]), EUR_SET,
        "Not found error: Discount curve COLL:USD/EUR resolved by a CSA discount policy is not configured in the XVA "
        "engine; the run simulates no USD rate factor for COLL:USD/EUR to move with, which only an FxModelConfig for "
        "USD brings; add one, with an LgmModelConfig of `lambda` and `parameter_source` for a USD curve as its "
        "factor, and add an LgmModelConfig for COLL:USD/EUR with that factor as `driver`, unless COLL:USD/EUR is the "
        "factor"),
    "a USD flow under EUR collateral, in a EUR context, SOFR left out, a USD factor added": (
        eur_context, dict(CONFIG, n_paths=4, model_configs=[ESTR_MODEL]), EUR_SET, None,
        eur_context, sofr_with(None, ESTR_MODEL, USD_UNDER_EUR, fx=USD_FX), EUR_SET, None),
    "a USD flow under EUR collateral, in a EUR context, its models set": (
        eur_context, sofr_with(None, ESTR_MODEL, fx=USD_FX), EUR_SET, NO_USD_UNDER_EUR,
        eur_context, sofr_with(None, ESTR_MODEL, USD_UNDER_EUR, fx=USD_FX), EUR_SET, None),
    # Funded at a curve, a set pays its spread over the set's collateral curve, which the
    # context must hold even where no flow of the set is discounted on it.
    "a funding spread over a collateral curve the context lacks, bootstrapped": (
        usd_eur_market, sofr_with(None, ESTR_MODEL, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX), TERM_COLLATERAL_SET,
        "Not found error: Netting set 'A' is funded at the spread of SOFR over its collateral curve TermSOFR3m, which "
        "was not bootstrapped in the pricing context; bootstrap TermSOFR3m in the context, or fund it at a "
        "`funding_spread` or `funding_spread_curve` instead of `funding_index`",
        lambda: usd_eur_market(usd_curves=("SOFR", "TermSOFR3m")),
        sofr_with(None, ESTR_MODEL, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX), TERM_COLLATERAL_SET, None),
    "a funding spread over a collateral curve the context lacks, given outright": (
        usd_eur_market, sofr_with(None, ESTR_MODEL, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX), TERM_COLLATERAL_SET, None,
        usd_eur_market, sofr_with(None, ESTR_MODEL, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX),
        [corvane.NettingSet("A", [eur_deposit()], corvane.CsaTerms("TermSOFR3m", "USD", 0.012, 0.4, 0.004))], None),
    # Read on every exposure date, a spread curve from 1Y (the constructor leaves extrapolation
    # off) reaches neither today nor, when short, the horizon.
    "a funding spread curve short of the run, extrapolated": (
        PLAIN, sofr_with(), spread_curve_funded(*SPREADS_FROM_1Y), SPREADS_SHORT,
        PLAIN, sofr_with(), spread_curve_funded(*SPREADS_FROM_1Y, enable_extrapolation=True), None),
    "a funding spread curve short of the run, extended": (
        PLAIN, sofr_with(), spread_curve_funded(*SPREADS_FROM_1Y), None,
        PLAIN, sofr_with(), spread_curve_funded(["2025-01-15", "2026-01-15", "2030-01-15"], [0.004, 0.004, 0.005]),
        None),
    # The refusal names the factor whose lambda and sigma were written, though the collateral
    # curve moving with it is checked first; the curve has no lambda of its own to change.
    "a factor's lambda written as a percent, given as a rate": (
        usd_eur_market, sofr_with(None, ESTR_AS_A_PERCENT, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX),
        usd_swap_to("2035-01-17"), estr_beyond_a_double("2031-01-15", 981),
        usd_eur_market, sofr_with(None, ESTR_AS_A_RATE, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX),
        usd_swap_to("2035-01-17"), None),
    "a factor's lambda written as a percent, the book ended on the last date named": (
        usd_eur_market, sofr_with(None, ESTR_AS_A_PERCENT, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX),
        usd_swap_to("2035-01-17"), None,
        usd_eur_market, sofr_with(None, ESTR_AS_A_PERCENT, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX),
        usd_swap_to("2031-01-12"), None),
    # A day further the book is refused, naming the same last date.
    "a factor's lambda written as a percent, the book ended a day after the last date named": (
        usd_eur_market, sofr_with(None, ESTR_AS_A_PERCENT, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX),
        usd_swap_to("2031-01-12"), None,
        usd_eur_market, sofr_with(None, ESTR_AS_A_PERCENT, COLLATERAL_FOLLOWS_ESTR, fx=EUR_FX),
        usd_swap_to("2031-01-13"), estr_beyond_a_double("2031-01-13", 965)),
}


def run_remedy_step(market, config, sets):
    with corvane.PricingContext(**market()) as ctx:
        ctx.run_xva(corvane.XvaConfig.from_dict(config), sets)


@pytest.mark.parametrize("name", REMEDIES)
def test_every_remedy_of_the_set_up_runs_as_written(name):
    market, config, sets, text, mended_market, mended_config, mended_sets, then = REMEDIES[name]
    if text is not None:  # a row without a text applies the other remedy of the row before
        with raises_exactly(text):
            run_remedy_step(market, config, sets)
    if then is None:
        run_remedy_step(mended_market, mended_config, mended_sets)
    else:
        with raises_exactly(then):
            run_remedy_step(mended_market, mended_config, mended_sets)
