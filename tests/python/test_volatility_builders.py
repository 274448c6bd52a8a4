"""What initialize() reports when a volatility surface or cube cannot be built from its quotes."""
import json
import math

import pytest

import corvane
from conftest import EXAMPLES, example_volatility_market, raises_exactly

SURFACES = "initializing volatility surfaces: "
CUBES = "initializing volatility cubes: "
EURUSD = {"FxPair": {"base": "EUR", "quote": "USD"}}


def surface(quotes, index=EURUSD, **fields):
    return corvane.VolatilitySurfaceConfiguration.from_dict(dict(market_index=index, quotes=quotes, **fields))


def cube(quotes, **fields):
    """A SOFR cube; normal, as the example swaption quotes are."""
    return corvane.VolatilityCubeConfiguration.from_dict(
        dict(dict(market_index="SOFR", volatility_type="Normal", quotes=quotes), **fields))


def quote(identifier, mid=0.09, **levels):
    return dict(identifier=identifier, mid=mid, **levels) if mid is not None else dict(identifier=identifier, **levels)


FX = "FxCall_EURUSD_1Y_Absolute_1.03"
SW = "Swaption_USD_SOFR_1Y_5Y_ATM_Normal"

CASES = [
    ("empty-quote-list", [], [surface([])],
     SURFACES + "building volatility surface FX:EURUSD: Invalid value error: "
                "Volatility surface for FX:EURUSD requires at least one quote"),
    ("missing-quote", [], [surface([FX, "FxCall_EURUSD_7M_Absolute_1.03"])],
     SURFACES + "building volatility surface FX:EURUSD: Not found error: Quote not found: FxCall_EURUSD_7M_Absolute_1.03"),
    ("missing-mid", [quote("FxCall_EURUSD_7M_Absolute_1.03", None, bid=0.08, ask=0.09)],
     [surface(["FxCall_EURUSD_7M_Absolute_1.03"])],
     SURFACES + "building volatility surface FX:EURUSD: reading Mid volatility quote 'FxCall_EURUSD_7M_Absolute_1.03': "
                "Not found error: No mid quote available"),
    ("quote-of-another-index", [quote("FxCall_GBPUSD_1Y_Absolute_1.2")], [surface([FX, "FxCall_GBPUSD_1Y_Absolute_1.2"])],
     SURFACES + "building volatility surface FX:EURUSD: Invalid value error: Quote FxCall_GBPUSD_1Y_Absolute_1.2 is a "
                "quote on FX:GBPUSD, not on FX:EURUSD, the index of this volatility surface: list it in the surface "
                "configuration of FX:GBPUSD, or leave it out of this one"),
    # A surface serves its pair either way round, but is configured on the pair its quotes name.
    ("quote-of-the-inverse-pair", [], [surface([FX], index={"FxPair": {"base": "USD", "quote": "EUR"}})],
     SURFACES + "building volatility surface FX:USDEUR: Invalid value error: Quote " + FX + " is a quote on "
                "FX:EURUSD, not on FX:USDEUR, the index of this volatility surface: list it in the surface "
                "configuration of FX:EURUSD, or leave it out of this one"),
    ("negative-volatility", [quote("FxCall_EURUSD_7M_Absolute_1.03", -0.01)], [surface(["FxCall_EURUSD_7M_Absolute_1.03"])],
     SURFACES + "building volatility surface FX:EURUSD: Invalid value error: Invalid volatility surface node "
                "FxCall_EURUSD_7M_Absolute_1.03: require positive periods, a finite key, and finite non-negative "
                "volatility"),
    ("duplicate-coordinates", [quote("FxCall_EURUSD_12M_Absolute_1.03")], [surface([FX, "FxCall_EURUSD_12M_Absolute_1.03"])],
     SURFACES + "building volatility surface FX:EURUSD: Invalid value error: Duplicate volatility surface coordinates "
                "for quote FxCall_EURUSD_12M_Absolute_1.03"),
    ("duplicate-cube-coordinates", [quote("Swaption_USD_SOFR_12M_5Y_ATM_Normal", 0.01)],
     [cube([SW, "Swaption_USD_SOFR_12M_5Y_ATM_Normal"])],
     CUBES + "building volatility cube SOFR: Invalid value error: Duplicate volatility cube coordinates for quote "
             "Swaption_USD_SOFR_12M_5Y_ATM_Normal"),
    # A quote that names its volatility type is read as that type or not at all.
    ("normal-quotes-on-a-cube-left-black", [],
     [corvane.VolatilityCubeConfiguration.from_dict(dict(market_index="SOFR", quotes=[SW]))],
     CUBES + "building volatility cube SOFR: Invalid value error: Volatility cube for SOFR is configured as Black, "
             "but quote Swaption_USD_SOFR_1Y_5Y_ATM_Normal is a Normal volatility"),
    ("black-caplets-on-a-normal-surface", [],
     [surface(["CapletFloorlet_USD_TermSOFR3m_3M_6M_Absolute_0.04_Straddle_Black"], index="TermSOFR3m",
              volatility_type="Normal")],
     SURFACES + "building volatility surface TermSOFR3m: Invalid value error: Volatility surface for TermSOFR3m is "
                "configured as Normal, but quote CapletFloorlet_USD_TermSOFR3m_3M_6M_Absolute_0.04_Straddle_Black is "
                "a Black volatility"),
    # Nothing turns a strike into a delta or a log-moneyness: such a smile axis is refused,
    # not built on the strikes (the record itself still reads and writes).
    ("delta-smile-on-strikes", [], [surface([FX], smile_type="Delta")],
     SURFACES + "building volatility surface FX:EURUSD: Invalid value error: Volatility surface for FX:EURUSD is "
                "configured with smile_type Delta, which corvane cannot honour: its quotes are keyed by strike (quote "
                "FxCall_EURUSD_1Y_Absolute_1.03 first), and a smile is read where its quotes' strikes put it; "
                "configure smile_type Strike"),
    ("log-moneyness-cube-on-offsets", [], [cube([SW], smile_type="LogMoneyness")],
     CUBES + "building volatility cube SOFR: Invalid value error: Volatility cube for SOFR is configured with "
             "smile_type LogMoneyness, which corvane cannot honour: its quotes are keyed by offset from the forward "
             "(quote Swaption_USD_SOFR_1Y_5Y_ATM_Normal first), and a smile is read where its quotes' strikes put it; "
             "configure smile_type Strike"),
    ("two-configurations-for-one-index", [], [surface([FX]), surface(["FxCall_EURUSD_2Y_Absolute_1.03"])],
     SURFACES + "Invalid value error: duplicate VolatilitySurfaceConfiguration for 'FX:EURUSD', differing in "
                "`quotes`; give each surface one configuration"),
    ("two-cubes-for-one-index", [], [cube([SW]), cube(["Swaption_USD_SOFR_2Y_5Y_ATM_Normal"])],
     CUBES + "Invalid value error: duplicate VolatilityCubeConfiguration for 'SOFR', differing in `quotes`; give "
             "each cube one configuration"),
]


@pytest.mark.parametrize("extra_quotes, configurations, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_initialize_reports_the_stage_then_the_builder_error(extra_quotes, configurations, message):
    kind = "volatility_cubes" if isinstance(configurations[0], corvane.VolatilityCubeConfiguration) \
        else "volatility_surfaces"
    ctx = corvane.PricingContext(**example_volatility_market(extra_quotes, **{kind: configurations}))
    with raises_exactly(message):
        ctx.initialize()
    # Nothing is reachable after a failure, and the next attempt runs again.
    with raises_exactly("PricingContext is not initialized; use it inside a `with` block or call initialize() first"):
        ctx.volatility_surfaces()
    with raises_exactly(message):
        ctx.initialize()


def test_one_quote_twice_and_seven_days_against_one_week():
    seven_days = [quote("FxCall_EURUSD_7D_Absolute_1.03", 0.07), quote("FxCall_EURUSD_1W_Absolute_1.03", 0.071)]
    ctx = corvane.PricingContext(**example_volatility_market(seven_days, volatility_surfaces=[
        surface(["FxCall_EURUSD_7D_Absolute_1.03", "FxCall_EURUSD_1W_Absolute_1.03"])]))
    ctx.initialize()  # 7/365 and 1/52 are distinct expiries
    assert ctx.volatility_surface(EURUSD).volatility("1W", 1.03) == 0.071
    twice = corvane.PricingContext(**example_volatility_market(volatility_surfaces=[surface([FX, FX])]))
    with raises_exactly(SURFACES + "building volatility surface FX:EURUSD: Invalid value error: Duplicate volatility "
                                   "surface coordinates for quote " + FX):
        twice.initialize()


def test_the_surface_stage_fails_before_the_cubes_are_built():
    ctx = corvane.PricingContext(**example_volatility_market(
        volatility_surfaces=[surface([])], volatility_cubes=[cube(["Swaption_USD_SOFR_7Y_5Y_ATM_Normal"])]))
    with pytest.raises(corvane.CorvaneError, match="^" + SURFACES):
        ctx.initialize()


def test_a_nan_volatility_never_reaches_the_builder_and_an_infinite_one_stops_it():
    with raises_exactly("invalid quotes: field `quotes[0].mid`: invalid value: floating point `NaN`, "
                        "expected a finite number"):
        corvane.QuoteStore.from_dict({"reference_date": "2025-01-15",
                                      "quotes": [quote("Swaption_USD_SOFR_7Y_5Y_ATM_Normal", math.nan)]})
    # A scenario can still scale a finite quote past the largest float.
    huge = quote("Swaption_USD_SOFR_7Y_5Y_ATM_Normal", 1e300)
    ctx = corvane.PricingContext(**example_volatility_market(
        [huge], volatility_cubes=[cube([SW, huge["identifier"]])],
        scenarios=[corvane.Scenario("Swaption_USD_SOFR_7Y", 1e300, "Relative")]))
    with raises_exactly(CUBES + "building volatility cube SOFR: Invalid value error: Invalid volatility cube node "
                                "Swaption_USD_SOFR_7Y_5Y_ATM_Normal: require positive periods, a finite key, and "
                                "finite non-negative volatility"):
        ctx.initialize()


def example_configurations(name):
    return json.loads((EXAMPLES / "config" / name).read_text())


def fx_call_and_swaption(surfaces, cubes):
    """A 6-month EUR/USD call on the surfaces and a 2Yx5Y payer swaption under a Hull-White model
    calibrated to the cubes, on the example volatility market."""
    calibrated = corvane.PricerConfiguration.from_dict({
        "instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
        "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Calibrated": {
            "source": {"Cube": {"market_index": "SOFR"}},
            "calibration_basket": {"expiries": ["2Y"], "tenors": ["5Y"], "strike": "Atm"}}}}}}]})
    with corvane.PricingContext(**example_volatility_market(volatility_surfaces=surfaces, volatility_cubes=cubes,
                                                            pricer_configurations=[calibrated])) as ctx:
        call = corvane.FxOption("C", "2025-07-15", 1.05, "Call", "EUR", "USD")
        swaption = corvane.EuropeanSwaption("S", "2027-01-15", "2032-01-15", 0.04, 10_000_000, "USD", "SOFR")
        return (ctx.evaluate(corvane.Trade(call, "2025-01-15", notional=1e6)).price,
                ctx.evaluate(corvane.Trade(swaption, "2025-01-15")).price)


# A surface or cube listed again was refused even unchanged ("Duplicate volatility surface
# configuration for index FX:EURUSD"). Listed again unchanged it is now taken once, and prices
# as listed once, to the bit; listed again changed, it is refused naming the index and what differs.
def test_a_surface_or_cube_listed_again_unchanged_is_taken_once_and_a_changed_one_refused():
    surfaces = [corvane.VolatilitySurfaceConfiguration.from_dict(r)
                for r in example_configurations("volatility_surfaces.json")]
    cubes = [corvane.VolatilityCubeConfiguration.from_dict(r) for r in example_configurations("volatility_cubes.json")]
    once = fx_call_and_swaption(surfaces, cubes)
    assert once[0] > 0.0 and once[1] > 0.0
    assert fx_call_and_swaption(surfaces + surfaces[::-1], cubes + cubes) == once

    fx_flat = corvane.VolatilitySurfaceConfiguration.from_dict(surfaces[1].to_dict() | {"extrapolation_policy": "Flat"})
    with raises_exactly(SURFACES + "Invalid value error: duplicate VolatilitySurfaceConfiguration for 'FX:EURUSD', "
                                   "differing in `extrapolation_policy`; give each surface one configuration"):
        fx_call_and_swaption(surfaces + [fx_flat], cubes)
    # The remedy, the one meant listed once, runs; inside the quoted expiries it prices alike.
    assert fx_call_and_swaption([surfaces[0], fx_flat], cubes) == once

    fewer = cubes[0].to_dict()
    fewer = corvane.VolatilityCubeConfiguration.from_dict(fewer | {"quotes": fewer["quotes"][:-1]})
    with raises_exactly(CUBES + "Invalid value error: duplicate VolatilityCubeConfiguration for 'SOFR', differing in "
                                "`quotes`; give each cube one configuration"):
        fx_call_and_swaption(surfaces, [fewer, cubes[0]])
    # The calibration to the 2Yx5Y quote reads nothing of the 10Yx10Y quote left out.
    assert fx_call_and_swaption(surfaces, [fewer]) == once
