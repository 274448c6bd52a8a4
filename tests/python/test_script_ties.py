"""Comparisons of numbers that sit exactly on their thresholds (counts, constants set in a branch,
capped values): the tie decided as written, on every path and whatever side of it the script names.
The notes that count and cap, against an independent Monte Carlo, are in test_script_branches.py."""
import pytest

import lgm_reference as lgm
from lgm_reference import product

READ = 'L = RateIndex("SOFR", "2026-01-15", "2026-04-15"); '


# On every path L is far above 0, so n is 1, a is 0.05 or 0.02, n is 2 or 3, and c sits on the cap
# or the floor of its min, max or if: each comparison sits on its threshold, or next to it, on every
# path, where the centred ramp gave 0.5 (0.667 for n > 2.99), and decides as written.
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
    ("c = min(L + 1, 0.06); if c >= 0.06 { x = 1; }", 1),
    ("c = min(max(L + 1, 0), 0.06); if c >= 0.06 { x = 1; }", 1),
    ("c = max(min(L + 1, 0.06), 0); if c >= 0.06 { x = 1; }", 1),
    ("c = L + 1; if c > 0.06 { c = 0.06; } if c >= 0.06 { x = 1; }", 1),
    ("c = min(max(L - 1, 0), 0.06); if c <= 0 { x = 1; }", 1),
    ("c = min(max(L - 1, 0), 0.06); if c < 0 { x = 1; }", 0),
    ("paid = [min(L + 1, 0.06)]; c = 0; for p in paid { c = c + p; } if c >= 0.06 { x = 1; }", 1),
    ("c = min(L + 1, 0.06); if c > 0.06 { x = 1; }", 0),
], ids=["count >=", "count >", "count ==", "count !=", "cap >=", "floor <=", "floor <", "branch <=", "branch <",
        "branch > 2.99", "cap", "collar", "collar the other way round", "cap by an if", "collar at its floor",
        "collar below its floor", "cap summed from an array", "above a cap"])
def test_a_comparison_on_its_threshold_decides_as_written(example_context, code, expected):
    result = example_context.evaluate_script(product([("2025-01-15", "x = 0;"), ("2026-01-15", READ + code)]),
                                             n_paths=200)
    # The mean of 200 ones carries the rounding of the average, and nothing else.
    assert result["x"] == pytest.approx(expected, abs=1e-12)


PERIODS = lgm.quarters("2025-04-15", 12)
NOTIONAL = 1_000_000


def scripted(example_context, script, seeds, n_paths=2000):
    """The script's value over the seeds given: the mean of their runs."""
    values = [example_context.evaluate_script(script, n_paths=n_paths, seed=seed)["v"] for seed in seeds]
    return sum(values) / len(values)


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


# The count is whole on every branch of every path: written n >= 2.5, off the point, the note is
# worth what it is written n >= 3, to the bit.
def test_a_count_compared_on_its_point_or_between_points_gives_one_value(example_context):
    on_the_point = scripted(example_context, snowball_script("n >= 3"), seeds=range(1, 3))
    between = scripted(example_context, snowball_script("n >= 2.5"), seeds=range(1, 3))
    assert on_the_point == between
