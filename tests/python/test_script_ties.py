"""Smoothed comparisons of numbers that sit exactly on their thresholds (counts, constants set in
a branch, capped values, a target reached): the tie decided as written; notes that count and cap
against an independent Monte Carlo of the same LGM with crisp decisions; and comparisons of rates,
which sit on no point, exactly as they were."""
import datetime
import math

import pytest

numpy = pytest.importorskip("numpy")

import lgm_reference as lgm
from lgm_reference import product

READ = 'L = RateIndex("SOFR", "2026-01-15", "2026-04-15"); '


# On every path L is far above 0, so n is 1, a is 0.05 or 0.02, and n is 2 or 3: each comparison
# sits on its threshold, or next to it, on every path, where the centred ramp gave 0.5 (0.667 for
# n > 2.99), and decides as written.
@pytest.mark.parametrize("code, expected", [
    ("n = 0; if L > 0 { n = n + 1; } if n >= 1 { x = 1; }", 1),
    ("n = 0; if L > 0 { n = n + 1; } if n > 1 { x = 1; }", 0),
    ("n = 0; if L > 0 { n = n + 1; } if n == 1 { x = 1; }", 1),
    ("n = 0; if L > 0 { n = n + 1; } if n != 1 { x = 1; }", 0),
    ("a = min(L + 1, 0.05); if a >= 0.05 { x = 1; }", 1),
    ("a = max(L - 1, 0.02); if a <= 0.02 { x = 1; }", 1),
    ("a = max(L - 1, 0.02); if a < 0.02 { x = 1; }", 0),
    ("if L > 0 { n = 2; } if n <= 2 { x = 1; }", 1),
    ("if L > 0 { n = 2; } if n < 2 { x = 1; }", 0),
    ("if L > 0 { n = 3; } if n > 2.99 { x = 1; }", 1),
], ids=["count >=", "count >", "count ==", "count !=", "cap >=", "floor <=", "floor <", "branch <=", "branch <",
        "branch > 2.99"])
def test_a_comparison_on_its_threshold_decides_as_written(example_context, code, expected):
    result = example_context.evaluate_script(product([("2025-01-15", "x = 0;"), ("2026-01-15", READ + code)]),
                                             n_paths=200)
    # The mean of 200 ones carries the rounding of the average, and nothing else.
    assert result["x"] == pytest.approx(expected, abs=1e-12)


# The digitals on SOFR and a range accrual compare rates, which sit on no point: their values are
# those main def1034 gave, to the bit, on the same paths.
def digital(comparison):
    return product([("2025-01-15", "payout = 0;"),
                    ("2026-01-15", 'f = RateIndex("SOFR", "2026-01-15", "2026-04-15");'
                                   f'if f {comparison} 0.04 {{ payout = pays 1000000 on "2026-04-15"; }}')],
                   result_variable="payout")


def range_accrual():
    events = [("2025-01-15", "k = 0; inside = 0;")]
    for month in range(2, 14):
        start = datetime.date(2025 + (month - 1) // 12, (month - 1) % 12 + 1, 15)
        end = datetime.date(start.year + (start.month + 2) // 12, (start.month + 2) % 12 + 1, 15)
        events.append((start.isoformat(), f'k = k + 1; r = RateIndex("SOFR", "{start}", "{end}"); '
                                          "if r > 0.038 and r < 0.043 { inside = inside + 1; }"))
    events.append(("2026-02-16", 'npv = pays 50000 * inside / 12 on "2026-05-15";'))
    return product(events, result_variable="npv")


@pytest.mark.parametrize("script, variable, before", [
    (digital(">"), "payout", 450050.37751041836),
    (digital(">="), "payout", 450050.37751041836),
    (digital("<"), "payout", 500202.0637928748),
    (digital("<="), "payout", 500202.0637928748),
    (range_accrual(), "npv", 14647.785842960344),
    (range_accrual(), "inside", 3.7115941180028056),
], ids=["f > K", "f >= K", "f < K", "f <= K", "range accrual", "fixings inside"])
def test_comparisons_of_rates_keep_their_values_to_the_bit(example_context, script, variable, before):
    assert example_context.evaluate_script(script, n_paths=1000)[variable] == before


# The notes against lgm_reference's independent Monte Carlo of the script's model, decisions crisp.
PERIODS = lgm.quarters("2025-04-15", 12)
NOTIONAL = 1_000_000


def reference(example_context, note, n_paths=400_000):
    """The note's value and its standard error under crisp decisions, on plain pseudo-random paths."""
    paths = lgm.LgmPaths(example_context.curve("SOFR"), [start for start, _ in PERIODS], n_paths, seed=20250115)
    values = note(paths)
    return values.mean(), values.std(ddof=1) / math.sqrt(n_paths)


def scripted(example_context, script, seeds=range(1, 17), n_paths=2000):
    """The script's value over independent seeds of antithetic Sobol paths, and its standard error:
    the spread of the seeds' values, as one run's own spread is no measure of its error."""
    values = [example_context.evaluate_script(script, n_paths=n_paths, seed=seed)["v"] for seed in seeds]
    mean = sum(values) / len(values)
    return mean, math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1) / len(values))


def quarterly_note(initial, period_code):
    """A note on SOFR over PERIODS paying into v: `initial` on the evaluation date, then at each
    period's start L and tau of the period and `period_code(end)`, and at the last end the note
    redeemed at par if it still lives."""
    return lgm.quarterly_script(initial, period_code, PERIODS,
                                lambda end: f' if alive > 0.5 {{ v pays {NOTIONAL} on "{end}"; alive = 0; }}')


def snowball_script(redeem):
    """Quarterly coupons that snowball, c = max(c + 4 % - L, 0), redeemed at par once `redeem`
    holds of the count n of fixings below 3.5 %, else at the end."""
    return quarterly_note("n = 0; alive = 1; c = 0; v = 0;", lambda end: (
        "if alive > 0.5 { if L < 0.035 { n = n + 1; } c = max(c + 0.04 - L, 0); "
        f'v pays {NOTIONAL} * c * tau on "{end}"; }} '
        f'if alive > 0.5 and {redeem} {{ v pays {NOTIONAL} on "{end}"; alive = 0; }}'))


def tarn_script():
    """Quarterly coupons tau max(8 % - L, 0) until they add up to the target of 5 %: the last one
    capped at the target less what was paid, and the note redeemed at par as it reaches it."""
    return quarterly_note("acc = 0; alive = 1; v = 0;", lambda end: (
        "c = tau * max(0.08 - L, 0); a = min(c, 0.05 - acc); "
        f'if alive > 0.5 {{ v pays {NOTIONAL} * a on "{end}"; '
        f'if acc + a >= 0.05 {{ v pays {NOTIONAL} on "{end}"; alive = 0; }} acc = acc + a; }}'))


@pytest.mark.parametrize("script, note", [
    (snowball_script("n >= 3"), lambda paths: lgm.snowball(paths, PERIODS, NOTIONAL)),
    (snowball_script("n >= 1"), lambda paths: lgm.snowball(paths, PERIODS, NOTIONAL, low_fixings=1)),
    (tarn_script(), lambda paths: lgm.tarn(paths, PERIODS, NOTIONAL)),
], ids=["snowball", "redeemed on the first low fixing", "tarn"])
def test_notes_that_count_and_cap_are_their_independent_monte_carlo(example_context, script, note):
    value, error = scripted(example_context, script)
    expected, expected_error = reference(example_context, note)
    combined = math.sqrt(error ** 2 + expected_error ** 2)
    assert abs(value - expected) < 3 * combined, (value, expected, error, expected_error)


# The count sits on 3 on the paths it redeems on: written n >= 2.5, off the point, it ramps between
# the same counts, 2 and 3, and the note is worth the same.
def test_a_count_compared_on_its_point_or_between_points_gives_one_value(example_context):
    on_the_point, error = scripted(example_context, snowball_script("n >= 3"))
    between, _ = scripted(example_context, snowball_script("n >= 2.5"))
    assert abs(on_the_point - between) < error, (on_the_point, between, error)
