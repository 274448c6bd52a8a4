"""Smoothed comparisons of numbers that sit exactly on their thresholds (counts, constants set in
a branch, capped values, a target reached): the tie decided as written; notes that count and cap
against an independent Monte Carlo of the same LGM with crisp decisions; and comparisons of rates,
which sit on no point, exactly as they were."""
import datetime
import math

import pytest

numpy = pytest.importorskip("numpy")

SOFR_MODEL = {"market_index": "SOFR",
              "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}
READ = 'L = RateIndex("SOFR", "2026-01-15", "2026-04-15"); '


def product(events, result_variable=None):
    return {"events": [{"date": date, "code": code} for date, code in events], "currency": "USD",
            "models": [SOFR_MODEL], "result_variable": result_variable}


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


# An independent Monte Carlo of the script's model: the LGM with lambda 3 % and sigma 1 % on the
# SOFR curve, on its Actual/360 clock, under its own numeraire N(t) = exp(H(t) x + H(t)^2 zeta(t)
# / 2) / P(0, t), the factor x stepped exactly from date to date; decisions crisp, as written.
LAMBDA, SIGMA = 0.03, 0.01


def years(date):
    return (datetime.date.fromisoformat(date) - datetime.date(2025, 1, 15)).days / 360.0


def lgm_h(t):
    return -math.expm1(-LAMBDA * t) / LAMBDA


def lgm_zeta(t):
    return SIGMA ** 2 * math.expm1(2 * LAMBDA * t) / (2 * LAMBDA)


class LgmPaths:
    """Paths of the factor on `dates`, and what a script reads on them."""

    def __init__(self, curve, dates, n_paths, seed):
        self.curve, self.dates = curve, list(dates)
        zetas = numpy.array([lgm_zeta(years(d)) for d in self.dates])
        steps = numpy.sqrt(numpy.diff(numpy.concatenate([[0.0], zetas])))
        draws = numpy.random.default_rng(seed).standard_normal((n_paths, len(self.dates)))
        self.x = numpy.cumsum(draws * steps, axis=1)

    def bond(self, on, maturity):
        """P(t, T) on each path, t = `on`, one of the dates."""
        t, big_t = years(on), years(maturity)
        h, big_h, zeta = lgm_h(t), lgm_h(big_t), lgm_zeta(t)
        ratio = self.curve.discount_factor(maturity) / self.curve.discount_factor(on)
        return ratio * numpy.exp(-(big_h - h) * self.x[:, self.dates.index(on)] - 0.5 * (big_h ** 2 - h ** 2) * zeta)

    def deflated(self, on, paid):
        """A unit paid on `paid`, valued on `on` over the numeraire there: its value today on each path."""
        h, zeta = lgm_h(years(on)), lgm_zeta(years(on))
        numeraire = numpy.exp(h * self.x[:, self.dates.index(on)] + 0.5 * h * h * zeta) / self.curve.discount_factor(on)
        return self.bond(on, paid) / numeraire

    def rate(self, start, end):
        """The simple Actual/360 forward over start to end, read on `start`."""
        tau = (datetime.date.fromisoformat(end) - datetime.date.fromisoformat(start)).days / 360.0
        return (1.0 / self.bond(start, end) - 1.0) / tau


def quarters(first, count):
    dates, day = [], datetime.date.fromisoformat(first)
    for _ in range(count + 1):
        dates.append(day.isoformat())
        day = datetime.date(day.year + (day.month + 2) // 12, (day.month + 2) % 12 + 1, day.day)
    return list(zip(dates[:-1], dates[1:]))


PERIODS = quarters("2025-04-15", 12)
NOTIONAL = 1_000_000


def reference(example_context, note, n_paths=400_000):
    """The note's value and its standard error under crisp decisions, on plain pseudo-random paths."""
    paths = LgmPaths(example_context.curve("SOFR"), [start for start, _ in PERIODS], n_paths, seed=20250115)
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
    events = [("2025-01-15", initial)]
    for start, end in PERIODS:
        code = (f'L = RateIndex("SOFR", "{start}", "{end}"); tau = cvg("{start}", "{end}", "Actual360"); '
                + period_code(end))
        if end == PERIODS[-1][1]:
            code += f' if alive > 0.5 {{ v pays {NOTIONAL} on "{end}"; alive = 0; }}'
        events.append((start, code))
    return product(events, result_variable="v")


def snowball_script(redeem):
    """Quarterly coupons that snowball, c = max(c + 4 % - L, 0), redeemed at par once `redeem`
    holds of the count n of fixings below 3.5 %, else at the end."""
    return quarterly_note("n = 0; alive = 1; c = 0; v = 0;", lambda end: (
        "if alive > 0.5 { if L < 0.035 { n = n + 1; } c = max(c + 0.04 - L, 0); "
        f'v pays {NOTIONAL} * c * tau on "{end}"; }} '
        f'if alive > 0.5 and {redeem} {{ v pays {NOTIONAL} on "{end}"; alive = 0; }}'))


def snowball_reference(paths, low_fixings=3):
    n_paths = paths.x.shape[0]
    count, coupon, value = numpy.zeros(n_paths), numpy.zeros(n_paths), numpy.zeros(n_paths)
    alive = numpy.ones(n_paths, dtype=bool)
    for start, end in PERIODS:
        rate = paths.rate(start, end)
        tau = (datetime.date.fromisoformat(end) - datetime.date.fromisoformat(start)).days / 360.0
        unit = paths.deflated(start, end)
        count = numpy.where(alive & (rate < 0.035), count + 1, count)
        coupon = numpy.where(alive, numpy.maximum(coupon + 0.04 - rate, 0.0), coupon)
        value += numpy.where(alive, NOTIONAL * coupon * tau * unit, 0.0)
        redeemed = alive & ((count >= low_fixings) | (end == PERIODS[-1][1]))
        value += numpy.where(redeemed, NOTIONAL * unit, 0.0)
        alive &= ~redeemed
    return value


def tarn_script():
    """Quarterly coupons tau max(8 % - L, 0) until they add up to the target of 5 %: the last one
    capped at the target less what was paid, and the note redeemed at par as it reaches it."""
    return quarterly_note("acc = 0; alive = 1; v = 0;", lambda end: (
        "c = tau * max(0.08 - L, 0); a = min(c, 0.05 - acc); "
        f'if alive > 0.5 {{ v pays {NOTIONAL} * a on "{end}"; '
        f'if acc + a >= 0.05 {{ v pays {NOTIONAL} on "{end}"; alive = 0; }} acc = acc + a; }}'))


def tarn_reference(paths):
    n_paths = paths.x.shape[0]
    accrued, value = numpy.zeros(n_paths), numpy.zeros(n_paths)
    alive = numpy.ones(n_paths, dtype=bool)
    for start, end in PERIODS:
        rate = paths.rate(start, end)
        tau = (datetime.date.fromisoformat(end) - datetime.date.fromisoformat(start)).days / 360.0
        unit = paths.deflated(start, end)
        coupon = tau * numpy.maximum(0.08 - rate, 0.0)
        # The target is reached when the coupon covers what is left of it, a tie written out of
        # reach of rounding.
        reached = coupon >= 0.05 - accrued
        paid = numpy.where(reached, 0.05 - accrued, coupon)
        value += numpy.where(alive, NOTIONAL * paid * unit, 0.0)
        redeemed = alive & (reached | (end == PERIODS[-1][1]))
        value += numpy.where(redeemed, NOTIONAL * unit, 0.0)
        accrued = numpy.where(alive, accrued + paid, accrued)
        alive &= ~redeemed
    return value


@pytest.mark.parametrize("script, note", [
    (snowball_script("n >= 3"), snowball_reference),
    (snowball_script("n >= 1"), lambda paths: snowball_reference(paths, low_fixings=1)),
    (tarn_script(), tarn_reference),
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
