"""Every program under examples/ runs from the repository root on the built module, as a user runs
it, and prints numbers that agree with an independent computation where one is cheap: a bond's
price-yield equation, cap-floor and put-call parity, a credit-triangle annuity, the Hull-White
short rate's moments, a Gaussian digital. Numbers that pricing fixes may still move are checked
through such identities only, never against a stored value."""
import math
import os
import pathlib
import re
import subprocess

import pytest

import corvane
from conftest import EXAMPLES

ROOT = EXAMPLES.parent
PROGRAMS = sorted(path.name for path in EXAMPLES.glob("*.py") if path.name != "example_market.py")
_runs = {}


def run(name):
    """The finished run of examples/`name` (once per test session), on the module under test."""
    if name not in _runs:
        module_dir = str(pathlib.Path(corvane.__file__).resolve().parent)
        path = os.pathsep.join([module_dir] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])
        _runs[name] = subprocess.run(["/usr/bin/python3", f"examples/{name}"], cwd=ROOT,
                                     env=dict(os.environ, PYTHONPATH=path), capture_output=True, text=True,
                                     timeout=600)
    return _runs[name]


def output(name):
    done = run(name)
    assert done.returncode == 0, done.stderr
    return done.stdout


def number(text):
    return float(text.replace(",", ""))


def numbers_after(out, label):
    """The numbers on the line that starts with `label`, after it (a % sign divides by 100)."""
    lines = [line for line in out.splitlines() if line.startswith(label)]
    assert len(lines) == 1, f"one line starting {label!r} in:\n{out}"
    found = re.findall(r"(-?[\d,]*\.?\d+)(%?)", lines[0][len(label):])
    return [number(value) / (100.0 if percent else 1.0) for value, percent in found]


def first_after(out, label):
    return numbers_after(out, label)[0]


@pytest.mark.parametrize("name", PROGRAMS)
def test_each_example_runs_cleanly_and_prints_its_results(name):
    done = run(name)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""  # no warning either
    assert len(done.stdout.splitlines()) >= 5


def test_the_readme_lists_every_example():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    assert [name for name in PROGRAMS if f"`{name}`" not in readme] == []


def test_the_bond_yield_and_duration_solve_its_own_price_yield_equation():
    out = output("bonds.py")
    assert "Thirty360" in first_line(out, "conventions") and "Compounded Semiannual" in first_line(out, "conventions")

    # 98.50 for 20 semiannual coupons of 2.125 and 100 at the end, discounted at y/2 a period.
    def price(y):
        return sum(2.125 / (1 + y / 2) ** k for k in range(1, 21)) + 100 / (1 + y / 2) ** 20

    low, high = 0.0, 0.2
    for _ in range(200):
        middle = (low + high) / 2
        low, high = (middle, high) if price(middle) > 98.5 else (low, middle)
    y = (low + high) / 2
    slope = sum(-k / 2 * 2.125 / (1 + y / 2) ** (k + 1) for k in range(1, 21)) - 10 * 100 / (1 + y / 2) ** 21
    assert first_after(out, "yield to maturity") == pytest.approx(y, abs=0.51e-6)  # printed to 4 places in %
    assert first_after(out, "modified duration") == pytest.approx(-slope / price(y), abs=0.51e-3)


def first_line(out, label):
    return next(line for line in out.splitlines() if line.startswith(label))


def test_both_callable_engines_find_the_same_oas_below_the_straight_bonds_spread():
    out = output("bonds.py")
    tree, fourier = first_after(out, "OAS (tree)"), first_after(out, "OAS (Fourier)")
    assert tree == pytest.approx(fourier, abs=1.0)  # bp
    # The holder is short the issuer's call, so the callable pays less spread net of the option.
    assert first_after(out, "without the call   Z-spread") > tree


def test_a_cap_is_its_caplets_and_cap_minus_floor_is_the_swap_the_curve_values():
    out = output("caps.py")
    cap = first_after(out, "5Y cap at 4.00%")
    assert first_after(out, "sum of the cap's 20 caplets") == pytest.approx(cap, abs=0.011)
    assert cap - first_after(out, "5Y floor at 4.00%") == pytest.approx(first_after(out, "cap - floor"), abs=0.011)
    assert first_after(out, "cap - floor") == pytest.approx(first_after(out, "the swap it replicates"), abs=0.011)


def test_the_calibrated_swaption_prices_back_the_cube_volatility_it_was_calibrated_to():
    out = output("swaption.py")
    # To the printed digits: the model reprices its calibration instrument to far less than a cent.
    assert first_after(out, "model's normal vol") == first_after(out, "cube's ATM normal vol")
    assert first_after(out, "ATM payer swaption") == pytest.approx(first_after(out, "Bachelier at that vol"), abs=0.011)


def test_fx_outright_and_put_call_parity():
    out = output("fx.py")
    assert first_after(out, "6M outright (fair rate)") == first_after(out, "spot x DF(EUR) / DF(USD)")
    # The points are printed in the units forward_points takes, and so given they make the forward
    # at the fair rate.
    points = first_after(out, "forward points")
    assert points == pytest.approx(first_after(out, "6M outright (fair rate)") - first_after(out, "EUR/USD spot"),
                                   abs=2e-5)
    assert first_after(out, "forward at those points") == pytest.approx(0.0, abs=0.005)
    call, put = first_after(out, "6M 1.05 EUR call"), first_after(out, "6M 1.05 EUR put")
    assert call > 0 and put > 0
    assert call - put == pytest.approx(first_after(out, "DF(USD) x (outright - strike)"), abs=0.011)


def test_equity_put_call_parity():
    out = output("equity_options.py")
    call, put = first_after(out, "6,000 call on 100 units"), first_after(out, "6,000 put on 100 units")
    assert call > 0 and put > 0
    assert call - put == pytest.approx(first_after(out, "units x (spot - strike x DF)"), abs=0.011)
    assert call - put == pytest.approx(first_after(out, "forward bought at 6,000"), abs=0.011)


def test_the_credit_curve_reprices_its_quotes_and_the_annuity_matches_the_credit_triangle():
    out = output("cds.py")
    rows = [line.split() for line in out.splitlines() if re.match(r"^\s+\d+Y\s", line)]
    assert [row[0] for row in rows] == ["1Y", "2Y", "3Y", "5Y", "7Y", "10Y"]
    assert all(row[1] == row[3] for row in rows), rows  # quoted == fair, in bp to one place
    fair = first_after(out, "fair spread")
    value = first_after(out, "5Y protection bought at 100 bp")
    rpv01 = first_after(out, "risky annuity (RPV01)")
    assert value == pytest.approx((fair - 100.0) * rpv01, abs=0.5)
    # A flat hazard rate of spread / (1 - recovery) and a 4 % continuous rate: the premium leg
    # pays 1 bp on 10 million, Actual/360, while the name survives.
    decay = 0.009 / 0.6 + 0.04
    assert rpv01 == pytest.approx(1e3 * (1 - math.exp(-5 * decay)) / decay * 365 / 360, rel=0.02)


def test_simulated_short_rates_have_the_hull_white_mean_and_spread():
    out = output("simulation.py")
    assert first_line(out, "paths").split()[1:5] == ["2000", "paths", "x", "60"]
    rows = [numbers_after(out, line[:10]) for line in out.splitlines() if re.match(r"^\d{4}-\d\d-\d\d  ", line)]
    assert len(rows) == 3
    for mean, expected_mean, std, model_std in rows:
        assert abs(mean - expected_mean) < 4 * model_std / math.sqrt(2000)
        assert std == pytest.approx(model_std, rel=0.08)


def test_the_digital_is_worth_its_gaussian_probability_of_paying():
    out = output("script.py")
    value, bound = first_after(out, "digital   "), numbers_after(out, "digital bounds")[1]
    forward = first_after(out, "3M SOFR forward")
    # Under the model the 3-month forward fixing in a year is close to Gaussian: the short-rate
    # factor's spread, times the forward's loading on it.
    alpha, sigma, years, tenor = 0.03, 0.01, 1.0, 0.25
    factor = sigma * math.sqrt((1 - math.exp(-2 * alpha * years)) / (2 * alpha))
    spread = factor * (1 - math.exp(-alpha * tenor)) / (alpha * tenor) * (1 + tenor * forward)
    probability = 0.5 * math.erfc(-(forward - 0.04) / spread / math.sqrt(2))
    error = bound * math.sqrt(0.25 / 4000)
    assert 0 < value < bound
    assert value == pytest.approx(bound * probability, abs=4 * error)
    assert first_after(out, "embedded options") == pytest.approx(
        first_after(out, "structured coupon") - first_after(out, "plain coupons"), abs=0.011)


def test_xva_reports_a_credit_cost_and_exposures_of_the_right_sign():
    out = output("xva.py")
    assert first_after(out, "CVA   ") > 0
    assert numbers_after(out, "book       value")[0] == pytest.approx(
        sum(numbers_after(out, f"{name:<10} value")[0] for name in ("REC-5Y", "PAY-10Y", "REC-2Y")), abs=0.02)
    profile = [line.split() for line in out.splitlines() if re.match(r"^\d{4}-\d\d-\d\d ", line)]
    assert len(profile) == 4
    for _, epe, ene, ee in profile:
        assert number(epe) >= 0 >= number(ene)
        assert number(ee) == pytest.approx(number(epe) + number(ene), abs=0.011)
    # The first row is the evaluation date, where every path holds today's market.
    assert profile[0][0] == "2025-01-15"
    assert number(profile[0][3]) == pytest.approx(numbers_after(out, "book       value")[0], abs=0.011)
    assert "CVA  fully margined" in out and "FVA  fully margined" in out


def test_the_xva_curve_sensitivities_are_those_of_re_running_the_book():
    """The largest sensitivity the example prints, a SOFR quote's across the minimum transfer,
    against running the example's book again with the quote moved a basis point either way
    on the same paths."""
    from conftest import example_market
    out = output("xva.py")
    label, printed = next((line.split()[0], number(line.split()[1])) for line in out.splitlines()
                          if line.strip().startswith("OIS_USD_SOFR_"))
    today = "2025-01-15"
    book = [corvane.Swap("REC-5Y", today, "2030-01-15", 10_000_000, 0.04, "USD", "SOFR"),
            corvane.Swap("PAY-10Y", today, "2035-01-15", 5_000_000, 0.0405, "USD", "SOFR"),
            corvane.Swap("REC-2Y", today, "2027-01-15", 20_000_000, 0.0410, "USD", "SOFR")]
    trades = [corvane.Trade(swap, today, side) for swap, side in zip(book, ["LongReceive", "PayShort", "LongReceive"])]
    csa = corvane.CsaTerms.from_json(str(EXAMPLES / "xva" / "csa_terms.json"))
    config = corvane.XvaConfig.from_json(str(EXAMPLES / "xva" / "xva_config.json"))

    def total(step):
        with corvane.PricingContext(**example_market(scenarios=[corvane.Scenario(label, step)])) as context:
            return context.run_xva(config, [corvane.NettingSet("client", trades, csa)]).xva_values["value"].sum()

    rerun = (total(1e-4) - total(-1e-4)) / 2e-4
    assert printed == pytest.approx(rerun, rel=0.05)
