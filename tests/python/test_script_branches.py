"""Scripted notes that count, flag and cap, each written as a user writes it: against the same note
on an independent Monte Carlo of the same LGM that decides crisply (lgm_reference); a note
redeems once on every path; a count kept in a loop is the count kept in an `if`; digitals keep
their closed form; with a fixed seed a note's value moves smoothly with the market; and a script
that splits at every if stays bounded in time and memory and says where its paths drew ways at
random past the branches a path keeps apart.

Any other RuntimeWarning fails the tests here: a note whose paths draw is noisier than it need be."""
import datetime
import functools
import json
import math
import pathlib
import re
import statistics
import subprocess
import sys
import time
import warnings

import pytest

numpy = pytest.importorskip("numpy")

import corvane
import lgm_reference as lgm
from conftest import EXAMPLES, example_market

pytestmark = pytest.mark.filterwarnings("error::RuntimeWarning")

NOTIONAL = 10_000_000
PERIODS = lgm.quarters("2025-04-15", 12)


def redeem(end):
    """What a note does where it redeems: pays its notional, dies, and counts the redemption."""
    return f'v = v + pays {NOTIONAL} on "{end}"; alive = 0; red = red + 1;'


def quarterly_note(initial, period_code, guard="alive == 1", periods=PERIODS):
    """A note on SOFR over `periods` paying into v: `initial` on the evaluation date (alive, v and
    the redemption count red set before it), at each period's start L and tau of the period and
    `period_code(end)`, and at the last end the note redeemed at par if `guard` says it lives.
    dev, (red - 1)^2 at the end, has mean 0 only where the note redeemed once on every path."""
    return lgm.quarterly_script("alive = 1; v = 0; red = 0; " + initial, period_code, periods,
                                lambda end: f" if {guard} {{ {redeem(end)} }} dev = (red - 1) * (red - 1);")


def autocall(guard, nested=False):
    """Redeemed at par on the first fixing at or below 3.5 %, the note's life read by `guard`."""
    if nested:
        return quarterly_note("", lambda end: f"if {guard} {{ if L <= 0.035 {{ {redeem(end)} }} }}", guard)
    return quarterly_note("", lambda end: f"if {guard} and L <= 0.035 {{ {redeem(end)} }}", guard)


def memory_autocall():
    """The autocall with a coupon of 1.25 % a quarter paid on a fixing at or below 4 %, with the
    coupons missed before: m counts the coupons due."""
    return quarterly_note("m = 0;", lambda end: (
        f'if alive == 1 {{ m = m + 1; if L <= 0.04 {{ v = v + pays {NOTIONAL} * 0.0125 * m on "{end}"; m = 0; }} '
        f"if L <= 0.035 {{ {redeem(end)} }} }}"))


# The TARN's coupon, its last one capped at the target less what was paid, then the target
# checked before the update or after it, written in the two ways of adding.
TARN_COUPON = "c = tau * max(0.08 - L, 0); a = min(c, 0.05 - acc); "
TARN_FORMS = {
    "compared before the update": lambda end: (
        TARN_COUPON + f'if alive == 1 {{ v = v + pays {NOTIONAL} * a on "{end}"; '
                      f"if acc + a >= 0.05 {{ {redeem(end)} }} acc = acc + a; }}"),
    "acc = acc + a": lambda end: (
        TARN_COUPON + f'if alive == 1 {{ v = v + pays {NOTIONAL} * a on "{end}"; acc = acc + a; '
                      f"if acc >= 0.05 {{ {redeem(end)} }} }}"),
    "acc += a": lambda end: (
        TARN_COUPON + f'if alive == 1 {{ v = v + pays {NOTIONAL} * a on "{end}"; acc += a; '
                      f"if acc >= 0.05 {{ {redeem(end)} }} }}"),
}


def tarn(form="acc = acc + a", periods=PERIODS):
    return quarterly_note("acc = 0;", TARN_FORMS[form], periods=periods)


SNOWBALL_COUPON = 'if alive == 1 {{ c = max(c + 0.04 - L, 0); v = v + pays {notional} * c * tau on "{end}"; }}'


def snowball(redeemed_when="n >= 3", initial=""):
    """Coupons that snowball, c = max(c + 4 % - L, 0), redeemed at par once `redeemed_when` holds
    of n, the fixings below 3.5 % counted in an `if` as they come."""
    return quarterly_note("n = 0; c = 0; " + initial, lambda end: (
        "if L < 0.035 { n = n + 1; } " + SNOWBALL_COUPON.format(notional=NOTIONAL, end=end)
        + f" if alive == 1 and {redeemed_when} {{ {redeem(end)} }}"))


def snowball_counted_in_a_loop():
    """The snowball with its fixings kept in an array and recounted by a loop at each event."""
    return quarterly_note("n = 0; c = 0;", lambda end: (
        "fixings.append(L); n = 0; for f in fixings { if f < 0.035 { n = n + 1; } } "
        + SNOWBALL_COUPON.format(notional=NOTIONAL, end=end)
        + f" if alive == 1 and n >= 3 {{ {redeem(end)} }}"))


def callable_on_a_run():
    """A fixed coupon of 4 % a year, called at par on the second fixing below 3.5 % in a row: the
    run counted over the fixings kept so far."""
    return quarterly_note("", lambda end: (
        "fixings.append(L); run = 0; for f in fixings { if f < 0.035 { run = run + 1; } else { run = 0; } } "
        f'if alive == 1 {{ v = v + pays {NOTIONAL} * 0.04 * tau on "{end}"; if run >= 2 {{ {redeem(end)} }} }}'))


def floored_coupons(floor_code):
    """Coupons max(6 % - L, f) a year, the floor f set on the evaluation date by `floor_code`, and
    1 % of the notional more for each coupon at its floor."""
    return quarterly_note(f"f = {floor_code};", lambda end: (
        f'cpn = max(0.06 - L, f); v = v + pays {NOTIONAL} * cpn * tau on "{end}"; '
        f'if cpn <= f {{ v = v + pays {NOTIONAL} * 0.01 on "{end}"; }}'))


# The range digital: its whole coupon, 5 % a year of the notional for the quarter to 2026-04-15,
# paid when at least 9 of 13 weekly fixings of one-week SOFR lie in [3.5 %, 4.5 %].
WEEKS = [(datetime.date(2026, 1, 15) + datetime.timedelta(weeks=k),
          datetime.date(2026, 1, 22) + datetime.timedelta(weeks=k)) for k in range(13)]
WEEKLY_FIXINGS = [(start.isoformat(), end.isoformat()) for start, end in WEEKS]
RANGE_PAID_ON = "2026-04-15"


def range_digital():
    events = [("2025-01-15", "v = 0;")]
    for start, end in WEEKLY_FIXINGS:
        events.append((start, f'fixings.append(RateIndex("SOFR", "{start}", "{end}"));'))
    events[-1] = (events[-1][0], events[-1][1] + (
        " k = 0; for r in fixings { if r >= 0.035 and r <= 0.045 { k = k + 1; } } "
        f'if k >= 9 {{ v = v + pays {NOTIONAL} * 0.05 * cvg("2026-01-15", "{RANGE_PAID_ON}", "Actual360") '
        f'on "{RANGE_PAID_ON}"; }}'))
    return lgm.product(events, result_variable="v") | {"name": "range digital"}


def range_digital_reference(paths, fixings, notional):
    return lgm.range_digital(paths, fixings, RANGE_PAID_ON, notional * 0.05 * 90 / 360, 0.035, 0.045, 9)


class Runs:
    """evaluate_script over seeds, and the reference Monte Carlo of a note, each run kept: the
    tests that read other variables of the same runs (the redemption counts), or check other
    forms of one note against its reference, run nothing again."""

    def __init__(self, context):
        self.context, self.done, self.references = context, {}, {}

    def run(self, script, seed, n_paths):
        key = (json.dumps(script, sort_keys=True), seed, n_paths)
        if key not in self.done:
            self.done[key] = self.context.evaluate_script(script, n_paths=n_paths, seed=seed)
        return self.done[key]

    def estimate(self, script, seeds, n_paths, variable="v"):
        """The mean over `seeds` and its standard error: the spread of the seeds' values, as one
        run's own spread is no measure of the error of antithetic Sobol paths."""
        values = [self.run(script, seed, n_paths)[variable] for seed in seeds]
        return statistics.fmean(values), statistics.stdev(values) / math.sqrt(len(values))

    def reference(self, name, note, periods=PERIODS, n_paths=1_000_000):
        """The crisp value of the note `name`, note(paths, periods, notional), and its standard
        error, on paths under the zero bond to the last period's end."""
        key = (name, tuple(periods), n_paths)
        if key not in self.references:
            self.references[key] = lgm.monte_carlo(
                self.context.curve("SOFR"), [start for start, _ in periods],
                lambda paths: note(paths, periods, NOTIONAL), n_paths, seed=20250115, measure=periods[-1][1])
        return self.references[key]


@pytest.fixture(scope="module")
def runs(example_context):
    return Runs(example_context)


REFERENCE_NOTES = {"autocall": lgm.autocall, "memory autocall": lgm.memory_autocall, "tarn": lgm.tarn,
                   "snowball": functools.partial(lgm.snowball, low_fixings=3),
                   "callable on a run": lgm.callable_on_a_run}


def assert_within_three_errors(value, error, expected, expected_error, precision):
    combined = math.hypot(error, expected_error)
    # The test shows a bias as small as `precision` only if three combined errors are no wider.
    assert 3 * combined <= precision, (combined, precision)
    assert abs(value - expected) < 3 * combined, (value, expected, error, expected_error)


SEEDS = range(1, 17)
N_PATHS = 10_000
GUARDS = [("alive == 1", False), ("alive > 0.5", False), ("alive >= 1", False), ("alive != 0", False),
          ("alive == 1", True)]
GUARD_IDS = ["== 1", "> 0.5", ">= 1", "!= 0", "nested"]

NOTES = [*((autocall(guard, nested), "autocall") for guard, nested in GUARDS),
         (memory_autocall(), "memory autocall"),
         *((tarn(form), "tarn") for form in TARN_FORMS),
         (snowball(), "snowball"),
         (snowball_counted_in_a_loop(), "snowball"),
         (callable_on_a_run(), "callable on a run")]
NOTE_IDS = [*(f"autocall {name}" for name in GUARD_IDS), "memory autocall",
            *(f"tarn {form}" for form in TARN_FORMS), "snowball counted in an if",
            "snowball counted in a loop", "callable on a run"]


@pytest.mark.parametrize("script, name", NOTES, ids=NOTE_IDS)
def test_a_note_that_counts_and_flags_is_its_crisp_monte_carlo(runs, script, name):
    value, error = runs.estimate(script, SEEDS, N_PATHS)
    expected, expected_error = runs.reference(name, REFERENCE_NOTES[name])
    assert_within_three_errors(value, error, expected, expected_error, 0.0005 * NOTIONAL)


# What evaluate_script says when paths held all the branches a path keeps apart and drew further
# ways at random: the script, how many of its paths, and the event each of them first drew at, the
# first five events named.
DRAW_WARNING = re.compile(
    r"script '(?P<name>.*)': (?P<paths>\d+) of (?P<n_paths>\d+) paths held the 256 branches a path keeps apart "
    r"and drew the way of each further uncertain comparison at random, with its probability, from the event dated "
    r"(?P<events>.+?)(?: and (?P<later>\d+) later events)? on: " + re.escape(
        "their values are right on average but noisier, and do not move continuously with the market; to keep every "
        "way, let fewer of the note's comparisons of market numbers decide its flags and counts, or write them with "
        "fif (see \"How a smoothed if goes on\" in docs/scripting.md)"))
DRAW_EVENT = re.compile(r"(\d{4}-\d{2}-\d{2}) \((\d+) paths?\)")


def draws_read(caught, name, n_paths):
    """From the warnings `caught` of one call of evaluate_script on `n_paths` paths of the script
    `name`, each the documented one: the paths that drew, the paths named by the date of the event
    they first drew at, and how many later events went unnamed."""
    assert len(caught) == 1, [str(w.message) for w in caught]
    assert caught[0].category is RuntimeWarning
    match = DRAW_WARNING.fullmatch(str(caught[0].message))
    assert match and match["name"] == name and int(match["n_paths"]) == n_paths, str(caught[0].message)
    by_event = {date: int(paths) for date, paths in DRAW_EVENT.findall(match["events"])}
    assert ", ".join(f"{date} ({paths} path{'s' * (paths > 1)})" for date, paths in by_event.items()) == match["events"]
    later = int(match["later"] or 0)
    paths = int(match["paths"])
    # Each path first draws at one event: the events named hold every path unless later ones go unnamed.
    named = sum(by_event.values())
    assert named == paths if later == 0 else named < paths, str(caught[0].message)
    return paths, by_event, later


# The digital's thirteen fixings are counted in one loop at its last event, each split where it
# falls within a barrier's ramp: 2 % of the larger side times the ramp scale of a script read weekly,
# sqrt(7 / 89), so 1 bp either side of 3.5 %. A path with nine such fixings needs 2^9 branches, more
# than the 256 a path keeps apart, and draws there; weekly fixings move some 14 bp a week, so that
# is rare: the test allows 2 paths in 10,000.
def test_a_range_digital_counted_in_a_loop_is_its_crisp_monte_carlo(runs):
    drawn = 0
    for seed in SEEDS:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            runs.run(range_digital(), seed, N_PATHS)
        if caught:
            paths, by_event, _ = draws_read(caught, "range digital", N_PATHS)
            assert list(by_event) == [WEEKLY_FIXINGS[-1][0]]
            drawn += paths
    assert drawn <= 2 * len(SEEDS), drawn
    value, error = runs.estimate(range_digital(), SEEDS, N_PATHS)
    expected, expected_error = runs.reference("range digital", range_digital_reference, WEEKLY_FIXINGS)
    assert_within_three_errors(value, error, expected, expected_error, 0.0005 * NOTIONAL)


# A count compared with a number read from today's curve: 3 Df to 2025-03-01 is 2.984 on every
# path, so `n >= 3 * d` is the third low fixing.
def test_a_count_compared_with_a_number_from_todays_curve_is_its_crisp_monte_carlo(example_context, runs):
    assert 3 * example_context.curve("SOFR").discount_factor("2025-03-01") == pytest.approx(2.984, abs=5e-4)
    script = snowball("n >= 3 * d", initial='d = Df("2025-03-01");')
    value, error = runs.estimate(script, SEEDS, N_PATHS)
    expected, expected_error = runs.reference("snowball", REFERENCE_NOTES["snowball"])
    assert_within_three_errors(value, error, expected, expected_error, 0.0005 * NOTIONAL)


# A coupon compared at its floor, the floor a constant or a number read from today's curve (about
# 2.1 %): the bonus is paid where 6 % - L is at or below the floor, and nowhere above it.
@pytest.mark.parametrize("floor_code", ["0.02", '1 - Df("2025-07-15")'], ids=["constant", "from today's curve"])
def test_a_coupon_compared_at_its_floor_is_its_crisp_monte_carlo(example_context, runs, floor_code):
    floor = 0.02 if floor_code == "0.02" else 1 - example_context.curve("SOFR").discount_factor("2025-07-15")
    value, error = runs.estimate(floored_coupons(floor_code), SEEDS, N_PATHS)
    note = functools.partial(lgm.floored_coupons, floor=floor)
    expected, expected_error = runs.reference(f"floored at {floor}", note)
    assert_within_three_errors(value, error, expected, expected_error, 0.0005 * NOTIONAL)


# Six quarters still make a TARN, at less than half the cost of twelve: the target of 5 % is
# reached before the last quarter on 54 % of the paths (the fourth or fifth), in it on 29 %.
TARN_PERIODS = lgm.quarters("2025-04-15", 6)


def test_a_tarn_is_its_crisp_monte_carlo_to_half_a_basis_point_of_its_notional(runs):
    value, error = runs.estimate(tarn(periods=TARN_PERIODS), SEEDS, 25_000)
    expected, expected_error = runs.reference("tarn", lgm.tarn, periods=TARN_PERIODS, n_paths=4_000_000)
    assert_within_three_errors(value, error, expected, expected_error, 0.00005 * NOTIONAL)


# A note redeemed once, on every path: red counts the redemptions, dev = (red - 1)^2 at the end.
@pytest.mark.parametrize("script", [script for script, _ in NOTES], ids=NOTE_IDS)
def test_a_note_redeems_once_on_every_path(runs, script):
    for seed in SEEDS:
        result = runs.run(script, seed, N_PATHS)
        assert result["red"] == pytest.approx(1, abs=1e-12), seed
        assert result["dev"] == pytest.approx(0, abs=1e-12), seed


def test_a_count_kept_in_a_loop_is_the_count_kept_in_an_if(runs):
    for seed in SEEDS:
        in_an_if = runs.run(snowball(), seed, N_PATHS)
        in_a_loop = runs.run(snowball_counted_in_a_loop(), seed, N_PATHS)
        for variable in ("v", "n"):
            assert in_a_loop[variable] == pytest.approx(in_an_if[variable], rel=1e-9), (seed, variable)


# Digitals on SOFR and a range accrual compare rates: `>` and `>=` are one comparison, and each is
# worth its closed form, a normal probability of ln(1 + tau F) under the payment date's measure.
DIGITAL_PERIOD = ("2026-01-15", "2026-04-15")


def digital(comparison):
    start, end = DIGITAL_PERIOD
    return lgm.product([("2025-01-15", "payout = 0;"),
                        (start, f'f = RateIndex("SOFR", "{start}", "{end}"); '
                                f'if f {comparison} 0.04 {{ payout = pays 1000000 on "{end}"; }}')],
                       result_variable="payout")


def digital_closed_form(curve, above):
    start, end = DIGITAL_PERIOD
    probability = lgm.probability_above(curve, start, end, end, 0.04)
    return 1e6 * curve.discount_factor(end) * (probability if above else 1 - probability)


MONTHLY_FIXINGS = [(f"{2025 + m // 12}-{m % 12 + 1:02d}-15", f"{2025 + (m + 3) // 12}-{(m + 3) % 12 + 1:02d}-15")
                   for m in range(1, 13)]
ACCRUAL_PAID_ON = "2026-05-15"


def range_accrual(low, high):
    """50,000 a year, paid on 2026-05-15 for each of twelve monthly fixings of 3M SOFR in the range."""
    events = [("2025-01-15", "inside = 0;")]
    for start, end in MONTHLY_FIXINGS:
        events.append((start, f'r = RateIndex("SOFR", "{start}", "{end}"); '
                              f"if r {low} 0.038 and r {high} 0.043 {{ inside = inside + 1; }}"))
    events.append(("2026-02-16", f'npv = pays 50000 * inside / 12 on "{ACCRUAL_PAID_ON}";'))
    return lgm.product(events, result_variable="npv")


def range_accrual_closed_form(curve):
    inside = sum(lgm.probability_above(curve, start, end, ACCRUAL_PAID_ON, 0.038)
                 - lgm.probability_above(curve, start, end, ACCRUAL_PAID_ON, 0.043) for start, end in MONTHLY_FIXINGS)
    return 50000 / 12 * inside * curve.discount_factor(ACCRUAL_PAID_ON)


def test_the_closed_forms_are_the_reference_monte_carlo(example_context):
    curve = example_context.curve("SOFR")
    start, end = DIGITAL_PERIOD
    for measure in (None, end, "2028-04-15"):
        value, error = lgm.monte_carlo(curve, [start], lambda paths: numpy.where(
            paths.rate(start, end) > 0.04, 1e6 * paths.deflated(start, end), 0.0), 2_000_000, 7, measure)
        assert abs(value - digital_closed_form(curve, True)) < 3 * error, measure

    def accrual(paths):
        inside = sum(((paths.rate(s, e) > 0.038) & (paths.rate(s, e) < 0.043)).astype(float)
                     for s, e in MONTHLY_FIXINGS)
        return 50000 / 12 * inside * paths.deflated(MONTHLY_FIXINGS[-1][0], ACCRUAL_PAID_ON)
    value, error = lgm.monte_carlo(curve, [s for s, _ in MONTHLY_FIXINGS], accrual, 1_000_000, 7)
    assert abs(value - range_accrual_closed_form(curve)) < 3 * error


DIGITAL_SEEDS = range(1, 17)
DIGITAL_PATHS = 4000


@pytest.mark.parametrize("strict, wide, above", [(">", ">=", True), ("<", "<=", False)], ids=["above", "below"])
def test_a_digital_is_one_comparison_and_its_closed_form(example_context, runs, strict, wide, above):
    for seed in DIGITAL_SEEDS:
        assert (runs.run(digital(strict), seed, DIGITAL_PATHS)["payout"]
                == runs.run(digital(wide), seed, DIGITAL_PATHS)["payout"]), seed
    value, error = runs.estimate(digital(strict), DIGITAL_SEEDS, DIGITAL_PATHS, "payout")
    assert 3 * error <= 0.0005 * 1e6, error
    assert abs(value - digital_closed_form(example_context.curve("SOFR"), above)) < 3 * error


def test_a_range_accrual_is_one_comparison_and_its_closed_form(example_context, runs):
    strict, wide = range_accrual(">", "<"), range_accrual(">=", "<=")
    for seed in DIGITAL_SEEDS:
        assert runs.run(strict, seed, DIGITAL_PATHS)["npv"] == runs.run(wide, seed, DIGITAL_PATHS)["npv"], seed
    value, error = runs.estimate(strict, DIGITAL_SEEDS, DIGITAL_PATHS, "npv")
    assert 3 * error <= 0.005 * 50000, error
    assert abs(value - range_accrual_closed_form(example_context.curve("SOFR"))) < 3 * error


# With a fixed seed a note's value moves smoothly with the market: over a parallel shift of the
# SOFR curve's quotes and over the model's sigma, no step is more than three times the median step,
# and the slope over +-1 bp is the slope over +-5 bp to 20 %.
SMOOTH_NOTES = [autocall("alive == 1"), tarn(), snowball()]
SMOOTH_IDS = ["autocall", "tarn", "snowball"]
SMOOTH_SEED, SMOOTH_PATHS = 1, 4000


def sofr_quotes_shifted(shift):
    curves = json.loads((EXAMPLES / "config" / "curves.json").read_text())
    sofr = next(record["quotes"] for record in curves if record["market_index"] == "SOFR")
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    for record in records["quotes"]:
        if record["identifier"] in sofr:
            for side in ("mid", "bid", "ask"):
                record[side] += shift
    return corvane.QuoteStore.from_dict(records)


@pytest.fixture(scope="module")
def shifted_values():
    """Each smooth note's value with the SOFR quotes shifted by -5 bp to +5 bp in steps of 0.5 bp."""
    values = {}
    for step in range(-10, 11):
        with corvane.PricingContext(**(example_market() | {"quotes": sofr_quotes_shifted(step * 0.00005)})) as context:
            for name, script in zip(SMOOTH_IDS, SMOOTH_NOTES):
                values.setdefault(name, []).append(
                    context.evaluate_script(script, n_paths=SMOOTH_PATHS, seed=SMOOTH_SEED)["v"])
    return values


def assert_steps_even(values):
    steps = [abs(b - a) for a, b in zip(values, values[1:])]
    assert max(steps) <= 3 * statistics.median(steps), steps


@pytest.mark.parametrize("name", SMOOTH_IDS)
def test_a_note_moves_smoothly_with_a_shift_of_the_sofr_quotes(shifted_values, name):
    values = shifted_values[name]
    assert_steps_even(values)
    slope_1bp = (values[12] - values[8]) / 2
    slope_5bp = (values[20] - values[0]) / 10
    assert abs(slope_1bp - slope_5bp) <= 0.2 * abs(slope_5bp), (slope_1bp, slope_5bp)


@pytest.mark.parametrize("script", SMOOTH_NOTES, ids=SMOOTH_IDS)
def test_a_note_moves_smoothly_with_the_models_sigma(example_context, script):
    values = [example_context.evaluate_script(script | {"models": [lgm.sofr_model(sigma / 10000)]},
                                              n_paths=SMOOTH_PATHS, seed=SMOOTH_SEED)["v"]
              for sigma in range(95, 106)]
    assert_steps_even(values)


def weekly_splits(curve, weeks, after_each):
    """A script on one-week SOFR fixed weekly from 2025-01-22, each fixing compared with its forward
    plus 1000 (a ramp 2 % of the larger side wide times the weekly ramp scale, some 5.6 absolute,
    that every fixing falls in) and counted in n, then `after_each(week)`."""
    events = [("2025-01-15", "n = 0; x = 0;")]
    for week in range(1, weeks + 1):
        start = datetime.date(2025, 1, 15) + datetime.timedelta(weeks=week)
        end = start + datetime.timedelta(weeks=1)
        forward = curve.forward_rate(start.isoformat(), end.isoformat())
        events.append((start.isoformat(), f'L = RateIndex("SOFR", "{start}", "{end}"); '
                                          f"if L + 1000 > {1000 + forward:.12f} {{ n = n + 1; }} " + after_each(week)))
    return events


# A script built to split at every if on every path: 100 weekly fixings counted, the count
# compared every week. Every path holds the 256 branches a path keeps apart and draws the ways of
# the later weeks. A path's branches run one after another, each swept and rewound as it ends, so
# a path's tape holds one branch, and the call's memory is what the same script takes where every
# comparison decides at once (the ifs compare constants): each run in a process of its own, neither
# call raised the peak the context had reached, where keeping every branch of a path raised it by
# 15 MB. The bounds
# catch branches that go unbounded, 2^100 of them a path, or kept, with room for a loaded machine
# or a sanitizer build; bench/scripting/count_and_cap_bench.py times the script.
SPLIT_NAME, SPLIT_PATHS, SPLIT_WEEKS = "split at every if", 20, 100
SPLIT_SECONDS, SPLIT_MEGABYTES = 30, 6
PEAK_PROBE = """
import json, resource, sys, warnings
sys.path[:0] = sys.argv[3:]
import corvane
from conftest import example_market
script = json.loads(sys.argv[1])
with corvane.PricingContext(**example_market()) as context:
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        context.evaluate_script(script, n_paths=int(sys.argv[2]), seed=1)
    print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024)
"""


def peak_growth(script, n_paths):
    """How far one evaluate_script call raises the peak memory of a fresh process, in MB."""
    here = pathlib.Path(__file__).resolve().parent
    run = subprocess.run([sys.executable, "-c", PEAK_PROBE, json.dumps(script), str(n_paths), str(here), *sys.path],
                         capture_output=True, text=True, check=True)
    return float(run.stdout.strip().splitlines()[-1])


def test_a_script_that_splits_at_every_if_stays_bounded_in_time_and_memory_and_says_so(example_context):
    events = weekly_splits(example_context.curve("SOFR"), SPLIT_WEEKS,
                           lambda week: f"if n > {week // 2} {{ x = x + 1; }}")
    script = lgm.product(events, result_variable="x") | {"name": SPLIT_NAME}
    started = time.perf_counter()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = example_context.evaluate_script(script, n_paths=SPLIT_PATHS, seed=1)
    seconds = time.perf_counter() - started
    paths, by_event, _ = draws_read(caught, SPLIT_NAME, SPLIT_PATHS)
    assert paths == SPLIT_PATHS
    assert set(by_event) <= {date for date, _ in events[1:]}, by_event
    assert seconds < SPLIT_SECONDS, seconds
    # Drawn or not, a count of weeks is a number of weeks.
    for variable in ("n", "x"):
        assert math.isfinite(result[variable]) and 0 <= result[variable] <= SPLIT_WEEKS, (variable, result[variable])
    decided = lgm.product([(date, code.replace("if L + 1000", "if 1 + 1000")) for date, code in events],
                          result_variable="x")
    grown = peak_growth(script, SPLIT_PATHS) - peak_growth(decided, SPLIT_PATHS)
    assert grown < SPLIT_MEGABYTES, grown


# Nine weekly fixings that each split: every branch of the path holds half of what the part of the
# path from its split may hold, so each has split eight times when it meets the ninth week, where
# the 256 branches are spent and every branch draws. The warning names that week.
def test_a_path_that_draws_is_said_to_draw_from_the_first_event_any_of_its_branches_drew_at(example_context):
    weeks = 9
    events = weekly_splits(example_context.curve("SOFR"), weeks, lambda week: "")
    events.append(("2025-12-15", f"if n > {weeks // 2} {{ x = 1; }}"))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        example_context.evaluate_script(lgm.product(events, result_variable="x") | {"name": "nine splits"},
                                        n_paths=1, seed=1)
    _, by_event, _ = draws_read(caught, "nine splits", 1)
    assert by_event == {events[weeks][0]: 1}
