"""Built volatility surfaces and cubes of the example market, read through their views."""
import datetime

import pytest

import corvane
from conftest import example_volatility_market, raises_exactly, volatility_quote_records
from thread_probe import assert_refused_on_another_thread

MID = {q["identifier"]: q["mid"] for q in volatility_quote_records()}


def swaption(expiry, tenor, strike):
    return MID[f"Swaption_USD_SOFR_{expiry}_{tenor}_{strike}_Normal"]


def fx(expiry, strike):
    return MID[f"FxCall_EURUSD_{expiry}_Absolute_{strike}"]


def caplet(expiry, strike):
    return MID[f"CapletFloorlet_USD_TermSOFR3m_3M_{expiry}_Absolute_{strike}_Straddle_Black"]


EURUSD = {"FxPair": {"base": "EUR", "quote": "USD"}}


def blend(a, b, w):
    return a + w * (b - a)


@pytest.fixture(scope="module")
def built():
    ctx = corvane.PricingContext(**example_volatility_market())
    ctx.initialize()
    return ctx


@pytest.fixture
def cube(built):
    return built.volatility_cube("SOFR")


@pytest.fixture
def fx_surface(built):
    return built.volatility_surface(EURUSD)


def test_views_are_listed_in_byte_order_and_report_what_was_built(built):
    assert [repr(s) for s in built.volatility_surfaces()] == [
        "VolatilitySurface(market_index='FX:EURUSD')", "VolatilitySurface(market_index='TermSOFR3m')"]
    [cube] = built.volatility_cubes()
    assert repr(cube) == "VolatilityCube(market_index='SOFR')"
    assert cube.volatility_type is corvane.VolatilityType.Normal and cube.smile_type is corvane.SmileType.Strike
    assert str(cube.market_index) == "SOFR" and cube.reference_date == corvane.Date(2025, 1, 15)
    caplets = built.volatility_surface("TermSOFR3m")
    assert caplets.volatility_type is corvane.VolatilityType.Black
    assert str(caplets.reference_date) == "2025-01-15"


# The cube keys each quote by its offset from the forward: ATM at 0, Relative x at x.
@pytest.mark.parametrize("expiry, tenor, strike, key", [
    ("1Y", "1Y", "ATM", 0.0), ("2Y", "5Y", "Relative_-0.01", -0.01), ("10Y", "10Y", "Relative_0.01", 0.01),
    ("5Y", "2Y", "ATM", -0.0)])
def test_the_cube_answers_a_node_with_its_quote(cube, expiry, tenor, strike, key):
    assert cube.volatility(expiry, tenor, key) == swaption(expiry, tenor, strike)


def test_the_cube_blends_key_then_tenor_then_expiry_between_nodes(cube):
    # 18M lies halfway between the 1Y and 2Y expiries, 3Y a third of the way from 2Y to 5Y,
    # 0.005 halfway between the ATM key and the one 1 % above the money.
    def at_expiry(e):
        by_tenor = [blend(swaption(e, t, "ATM"), swaption(e, t, "Relative_0.01"), 0.5) for t in ("2Y", "5Y")]
        return blend(*by_tenor, 1 / 3)
    expected = blend(at_expiry("1Y"), at_expiry("2Y"), 0.5)
    assert cube.volatility("18M", "3Y", 0.005) == pytest.approx(expected, rel=1e-13)
    # Between keys only, on the tenor and expiry of a node.
    assert cube.volatility("5Y", "10Y", -0.004) == pytest.approx(
        blend(swaption("5Y", "10Y", "Relative_-0.01"), swaption("5Y", "10Y", "ATM"), 0.6), rel=1e-13)


@pytest.mark.parametrize("expiry, tenor, key, node", [
    ("15Y", "5Y", 0.0, ("10Y", "5Y", "ATM")),      # after the last expiry
    ("6M", "2Y", -0.01, ("1Y", "2Y", "Relative_-0.01")),  # before the first expiry
    ("2Y", "30Y", 0.01, ("2Y", "10Y", "Relative_0.01")),  # after the last tenor
    ("5Y", "5Y", 0.05, ("5Y", "5Y", "Relative_0.01")),    # above the largest key
    ("5Y", "5Y", -0.02, ("5Y", "5Y", "Relative_-0.01")),  # below the smallest key
])
def test_the_flat_cube_takes_the_edge_node_beyond_its_nodes(cube, expiry, tenor, key, node):
    assert cube.volatility(expiry, tenor, key) == swaption(*node)


def test_a_rejecting_cube_names_the_point_it_cannot_serve():
    [config] = example_volatility_market()["volatility_cubes"]
    rejecting = corvane.VolatilityCubeConfiguration.from_dict(dict(config.to_dict(), extrapolation_policy="Reject"))
    ctx = corvane.PricingContext(**example_volatility_market(volatility_cubes=[rejecting]))
    ctx.initialize()
    cube = ctx.volatility_cube("SOFR")
    assert cube.volatility("2Y", "5Y", 0.01) == swaption("2Y", "5Y", "Relative_0.01")
    with raises_exactly("Interpolation error: Volatility cube for SOFR has no volatility for expiry 2040-01-15 (15Y, "
                        "year fraction 15) and tenor 5Y: it lies after the last node, 10Y (year fraction 10), and "
                        "extrapolation_policy Reject reads nothing outside the nodes; extrapolation_policy Flat would "
                        "read it at the 10Y nodes"):
        cube.volatility("15Y", "5Y", 0.0)
    # The cube's smiles are keyed by offset from the forward, quoted 1 % either side.
    with raises_exactly("Interpolation error: Volatility cube for SOFR has no volatility for offset from the forward "
                        "0.02 at expiry 2027-01-15 (2Y, year fraction 2) and tenor 5Y: the smile at 2Y x 5Y is quoted "
                        "from -0.01 to 0.01, and extrapolation_policy Reject reads nothing outside it; "
                        "extrapolation_policy Flat would read it at its nearest quoted offset from the forward, 0.01"):
        cube.volatility("2Y", "5Y", 0.02)


def test_the_flat_caplet_surface_blends_inside_and_clamps_outside(built):
    caplets = built.volatility_surface("TermSOFR3m")
    assert caplets.volatility("3Y", 0.04) == caplet("3Y", "0.04")
    # 30M: halfway between 2Y and 3Y; key 0.045 halfway between 0.04 and 0.05.
    expected = blend(blend(caplet("2Y", "0.04"), caplet("2Y", "0.05"), 0.5),
                     blend(caplet("3Y", "0.04"), caplet("3Y", "0.05"), 0.5), 0.5)
    assert caplets.volatility("30M", 0.045) == pytest.approx(expected, rel=1e-13)
    assert caplets.volatility("10Y", 0.02) == caplet("5Y", "0.03")
    assert caplets.volatility("1M", 0.06) == caplet("6M", "0.05")


def test_the_rejecting_fx_surface_refuses_points_beyond_its_nodes(fx_surface):
    assert fx_surface.volatility("6M", 1.08) == fx("6M", "1.08")
    assert fx_surface.volatility("9M", 1.03) == pytest.approx(blend(fx("6M", "1.03"), fx("1Y", "1.03"), 0.5), rel=1e-13)
    for key, nearest in ((1.2, 1.08), (0.9, 0.98)):
        with raises_exactly(f"Interpolation error: Volatility surface for FX:EURUSD has no volatility for strike {key} "
                            "at expiry 2026-01-15 (1Y, year fraction 1): the smile at 1Y (year fraction 1) is quoted "
                            "from 0.98 to 1.08, and extrapolation_policy Reject reads nothing outside it; "
                            f"extrapolation_policy Flat would read it at its nearest quoted strike, {nearest}"):
            fx_surface.volatility("1Y", key)
    # An expiry outside the nodes names its date and year fraction, the edge node's and the
    # policy that would read it; the reference date is expiry zero, below the first node.
    rejected = "and extrapolation_policy Reject reads nothing outside the nodes; extrapolation_policy Flat would read it"
    before_first = f"it lies before the first node, 1M (year fraction 0.08333333333333333), {rejected} at the 1M nodes"
    for expiry, shown in [("3Y", "2028-01-15 (3Y, year fraction 3): it lies after the last node, 2Y (year fraction "
                                 f"2), {rejected} at the 2Y nodes"),
                          ("1W", f"2025-01-22 (1W, year fraction 0.019230769230769232): {before_first}"),
                          ("2025-01-15", f"2025-01-15 (0D, year fraction 0): {before_first}")]:
        with raises_exactly(f"Interpolation error: Volatility surface for FX:EURUSD has no volatility for expiry {shown}"):
            fx_surface.volatility(expiry, 1.03)


def test_an_expiry_is_read_as_a_date_or_else_as_a_period(fx_surface, cube):
    # 2026-01-15 is 365 days on: year fraction 1, the 1Y node itself.
    node = fx("1Y", "1.03")
    for expiry in ["2026-01-15", corvane.Date(2026, 1, 15), datetime.date(2026, 1, 15), "1Y", corvane.Period.parse("1Y"),
                   "12M", "365D"]:
        assert fx_surface.volatility(expiry, 1.03) == node, expiry
    # 2025-10-15 is 273 days on: between the 6M and 1Y nodes by days / 365.
    assert fx_surface.volatility("2025-10-15", 1.03) == pytest.approx(
        blend(fx("6M", "1.03"), fx("1Y", "1.03"), (273 / 365 - 0.5) / 0.5), rel=1e-13)
    assert cube.volatility("2027-01-15", "5Y", 0.0) == cube.volatility("730D", corvane.Period.parse("5Y"), 0)


def test_pillars_follow_period_order_with_the_quotes_as_labels(built, cube, fx_surface):
    caplets = built.volatility_surface("TermSOFR3m").pillars()
    assert list(caplets.columns) == ["label", "value"]
    expiries = [label.split("_")[4] for label in caplets["label"]]
    assert expiries == ["1Y"] * 3 + ["2Y"] * 3 + ["3Y"] * 3 + ["5Y"] * 3 + ["6M"] * 3  # 1Y before 6M
    assert list(caplets["value"]) == [MID[label] for label in caplets["label"]]
    fx_labels = list(fx_surface.pillars()["label"])
    assert [label.split("_")[2] for label in fx_labels[::3]] == ["1M", "1Y", "2Y", "3M", "6M"]
    cube_pillars = cube.pillars()
    assert len(cube_pillars) == 48
    assert list(cube_pillars["label"][:3]) == ["Swaption_USD_SOFR_1Y_1Y_Relative_-0.01_Normal",
                                               "Swaption_USD_SOFR_1Y_1Y_ATM_Normal",
                                               "Swaption_USD_SOFR_1Y_1Y_Relative_0.01_Normal"]
    assert list(cube_pillars["value"]) == [MID[label] for label in cube_pillars["label"]]


def test_a_scenario_on_the_swaptions_moves_every_cube_node_and_nothing_else(cube):
    shocked = corvane.PricingContext(**example_volatility_market(
        scenarios=[corvane.Scenario("Swaption_USD", 0.1, "Relative")]))
    with shocked:
        moved = shocked.volatility_cube("SOFR")
        pillars = moved.pillars()
        assert list(pillars["value"]) == pytest.approx([MID[label] * 1.1 for label in pillars["label"]], rel=1e-14)
        assert moved.volatility("18M", "3Y", 0.04) == pytest.approx(1.1 * cube.volatility("18M", "3Y", 0.04), rel=1e-13)
        fx_pillars = shocked.volatility_surface(EURUSD).pillars()
        assert list(fx_pillars["value"]) == [MID[label] for label in fx_pillars["label"]]


def test_arguments_are_converted_key_first_and_expiry_as_a_period_last(fx_surface, cube):
    with raises_exactly("VolatilitySurface.volatility(): argument 'key' must be a number, not str", TypeError):
        fx_surface.volatility("1Y", "ATM")
    with raises_exactly("VolatilityCube.volatility(): argument 'key' must be a number, not str", TypeError):
        cube.volatility(object(), corvane.Date(2026, 1, 15), "ATM")
    with raises_exactly("invalid period 'soon': Period operation error: Invalid period length ()"):
        fx_surface.volatility("soon", 1.03)
    with raises_exactly("invalid period: expected a Period or string like '5Y', got Date"):
        cube.volatility("1Y", corvane.Date(2030, 1, 15), 0.0)
    with raises_exactly("invalid period: expected a Period or string like '5Y', got float"):
        cube.volatility(1.5, "5Y", 0.0)
    assert cube.volatility("1Y", "1Y", 0) == swaption("1Y", "1Y", "ATM")  # an int is a key


def test_views_outlive_their_context_and_stay_on_their_thread():
    ctx = corvane.PricingContext(**example_volatility_market())
    with ctx:
        cube = ctx.volatility_cube("SOFR")
        inside = cube.volatility("18M", "3Y", 0.04)
        again = ctx.volatility_cube(corvane.MarketIndex.SOFR)
        assert again is not cube and again.volatility("18M", "3Y", 0.04) == inside
    assert cube.volatility("18M", "3Y", 0.04) == inside
    with raises_exactly("PricingContext is not initialized; use it inside a `with` block or call initialize() first"):
        ctx.volatility_cubes()
    assert_refused_on_another_thread(lambda: cube.volatility("1Y", "1Y", 0.0), "VolatilityCube")
    for name in ["VolatilitySurface", "VolatilityCube"]:
        with raises_exactly(f"cannot create 'corvane.{name}' instances", TypeError):
            getattr(corvane, name)()
        with pytest.raises(TypeError):
            type("Derived", (getattr(corvane, name),), {})
    with pytest.raises(AttributeError):
        cube.note = "no instance dictionary"


def test_a_missing_element_names_its_index(built):
    with raises_exactly("no volatility cube for index 'ESTR'"):
        built.volatility_cube("ESTR")
    with raises_exactly("no volatility surface for index 'SOFR'"):
        built.volatility_surface("SOFR")


@pytest.mark.parametrize("key, shown", [(float("nan"), "nan"), (float("inf"), "inf")], ids=["nan", "inf"])
def test_a_key_that_is_not_finite_fails_even_on_a_flat_cube(cube, key, shown):
    with raises_exactly("Interpolation error: Could not trilinearly interpolate volatility for expiry 1Y, "
                        f"maturity 1Y and key {shown} on SOFR"):
        cube.volatility("1Y", "1Y", key)
