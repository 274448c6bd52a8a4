"""Scripted notes observed often, clamped at both ends, or split at many ifs, each written as a user
writes it, against the same note on the independent LGM Monte Carlo of lgm_reference, which
decides crisply: a snowball whose coupon is collared and called at its cap, a TARN that adds up
the coupons it kept in an array, a coupon collared and compared at both bounds, range accruals
knocked out by a daily or a weekly fixing, a weekly autocall and a weekly callable, a digital on
a count of daily fixings, and an autocall whose coupon and call read one comparison in two ifs.
A note redeems once on every path, the two ifs are the one, and a comparison met again on a branch
takes the decision that branch took.

The scripts run 16 seeds of 10,000 paths, fewer or more where a note's length or precision asks
for it. The daily notes are checked over their first quarter, 64 weekday fixings, where the
branches and ramps of a daily barrier are what they are over a year at a quarter of the cost, and
the weekly autocall over three years rather than five; a year of daily fixings is priced on the
paths a desk runs, and the longer notes' figures against the crisp Monte Carlo are those of
bench/scripting/observed_often_bench.py."""
import functools
import warnings

import pytest

import lgm_reference as lgm
from test_script_branches import (NOTIONAL, TARN_COUPON, Runs, assert_within_three_errors, quarterly_note,
                                  redeem, weekly_splits)

SEEDS = range(1, 17)
N_PATHS = 10_000
EVALUATION = lgm.EVALUATION.isoformat()
PERIODS = lgm.quarters("2025-04-15", 12)
SNOWBALL_PERIODS = lgm.quarters("2025-04-15", 20)


def collared_snowball():
    """Coupons c = min(max(c + 4.5 % - L, 0), 6 %) a year over twenty quarters, called at par
    at the end of the quarter whose coupon reaches its cap of 6 %."""
    return quarterly_note("c = 0;", lambda end: (
        f'if alive == 1 {{ c = min(max(c + 0.045 - L, 0), 0.06); v = v + pays {NOTIONAL} * c * tau on "{end}"; }} '
        f"if alive == 1 and c >= 0.06 {{ {redeem(end)} }}"), periods=SNOWBALL_PERIODS)


def tarn_kept_in_an_array():
    """The TARN of test_script_branches, its paid coupons kept in an array and added up again
    before each check of the target."""
    return quarterly_note("acc = 0; paid = [];", lambda end: (
        TARN_COUPON + f'if alive == 1 {{ v = v + pays {NOTIONAL} * a on "{end}"; paid.append(a); '
                      f"acc = 0; for x in paid {{ acc = acc + x; }} if acc >= 0.05 {{ {redeem(end)} }} }}"))


# Centred on the forwards, some 4 %: the coupon sits on its cap where L is at or below 3 % and on
# its floor where L is at or above 5 %, over the twelve quarters on 21 % and 17 % of the periods
# (from 1 % and 4 % of the first quarter to 30 % and 26 % of the last). Written at 4.5 %, the
# floor held on 9 % only, on 0.3 % of the first quarter.
COLLAR_STRIKE = 0.04


def collared_coupon():
    """Coupons min(max(3 (4 % - L) + 3 %, 0), 6 %) a year, and 1 % of the notional more for each
    coupon at its cap and for each at its floor, compared at both bounds."""
    return quarterly_note("", lambda end: (
        f"cpn = min(max(3 * ({COLLAR_STRIKE} - L) + 0.03, 0), 0.06); "
        f'v = v + pays {NOTIONAL} * cpn * tau on "{end}"; '
        f'if cpn >= 0.06 {{ v = v + pays {NOTIONAL} * 0.01 on "{end}"; }} '
        f'if cpn <= 0 {{ v = v + pays {NOTIONAL} * 0.01 on "{end}"; }}'))


DAILY_FIXINGS = lgm.weekdays("2025-01-16", "2026-01-15")
FIRST_QUARTER_DAILY = lgm.weekdays("2025-01-16", "2025-04-15")
WEEKLY_FIXINGS = lgm.weeks("2025-01-16", 53)
PAYMENT_DATES = ["2025-04-15", "2025-07-15", "2025-10-15", "2026-01-15"]
RANGE_LOW, RANGE_HIGH = 0.0325, 0.0475


def observed(initial, fixings, fixing_code, payments):
    """A script on SOFR: `initial` on the evaluation date, at each of the (start, end) `fixings`
    L = RateIndex("SOFR", start, end) and `fixing_code`, and on each date of the dict `payments`
    its code, after that day's fixing where there is one. The result is v."""
    events = {EVALUATION: initial}
    for start, end in fixings:
        events[start] = f'L = RateIndex("SOFR", "{start}", "{end}"); {fixing_code}'
    for date, code in payments.items():
        events[date] = f"{events[date]} {code}" if date in events else code
    # ISO dates order as texts: the events in the order of their dates.
    return lgm.product(sorted(events.items()), result_variable="v")


def knock_out_range_accrual(fixings, days_per_fixing, payment_dates=PAYMENT_DATES):
    """A coupon of 6 % a year on `days_per_fixing` days for each fixing up to the first outside
    [3.25 %, 4.75 %], which knocks the note out, paid on `payment_dates`: the coupon leg."""
    return observed("alive = 1; acc = 0; v = 0;", fixings,
                    f"if alive == 1 and (L < {RANGE_LOW} or L > {RANGE_HIGH}) {{ alive = 0; }} acc = acc + alive;",
                    {date: f'v = v + pays {NOTIONAL} * 0.06 * {days_per_fixing} * acc / 360 on "{date}"; acc = 0;'
                     for date in payment_dates})


def knock_out_range_accrual_reference(days_per_fixing, payment_dates=PAYMENT_DATES):
    return lambda paths, fixings, notional: lgm.knock_out_range_accrual(
        paths, fixings, payment_dates, notional, 0.06 * days_per_fixing / 360, RANGE_LOW, RANGE_HIGH)


# A year of daily fixings pays when a rate lies in [3.5 %, 4.5 %] on 160 or more of them, on 45 % of
# the paths (under the measure of the bond to the payment date); the first quarter's 64 when on 58
# or more, on 47 %.
DIGITAL_PAID_ON = "2026-01-15"


def daily_range_digital(fixings=DAILY_FIXINGS, count=160, paid_on=DIGITAL_PAID_ON):
    """5 % of the notional paid on `paid_on` if at least `count` of the daily fixings are in
    [3.5 %, 4.5 %]."""
    last = fixings[-1][0]
    return observed("k = 0; v = 0;", fixings, "if L >= 0.035 and L <= 0.045 { k = k + 1; }",
                    {last: f'if k >= {count} {{ v = v + pays {NOTIONAL} * 0.05 on "{paid_on}"; }}'})


def daily_range_digital_reference(count, paid_on):
    return lambda paths, fixings, notional: lgm.range_digital(paths, fixings, paid_on, notional * 0.05, 0.035,
                                                              0.045, count)


AUTOCALL_WEEKS = lgm.weeks("2025-01-22", 260)
CALLABLE_WEEKS = lgm.weeks("2025-01-22", 156)


def weekly_autocall(weeks=AUTOCALL_WEEKS):
    """Redeemed at par a week after the first weekly fixing at or below 3.5 %, over five years (or
    the `weeks` given)."""
    return quarterly_note("", lambda end: f"if alive == 1 and L <= 0.035 {{ {redeem(end)} }}", periods=weeks)


def weekly_callable():
    """A coupon of 4 % a year paid weekly, called at par on the second weekly fixing in a row below
    3.5 %, over three years."""
    return quarterly_note("run = 0;", lambda end: (
        "if alive == 1 { if L < 0.035 { run = run + 1; } else { run = 0; } "
        f'v = v + pays {NOTIONAL} * 0.04 * 7 / 360 on "{end}"; if run >= 2 {{ {redeem(end)} }} }}'),
        periods=CALLABLE_WEEKS)


def splitting_weekly(curve, weeks=52):
    """A note built to split at every weekly fixing, for a comparison with a larger budget of
    branches: n counts the fixings above their forward (both sides plus 1, a ramp some 2 % wide
    that the fixings fall in for months), and x the weeks at whose fixing n is more than half the
    weeks so far. The result is x."""
    events = weekly_splits(curve, weeks, lambda week: f"if n > {week // 2} {{ x = x + 1; }}")
    return lgm.product(events, result_variable="x") | {"name": "split at every weekly fixing"}


def autocall_with_coupon(two_ifs):
    """Called at par and 1 % of the notional at the end of the first quarter whose fixing is above
    3.5 %: the coupon set by an if of its own and paid while the note lives, the call in a
    second if on the same comparison; or both in one if."""
    if two_ifs:
        return quarterly_note("", lambda end: (
            "if L > 0.035 { cpn = 0.01; } else { cpn = 0.0; } "
            f'if alive == 1 {{ v = v + pays {NOTIONAL} * cpn on "{end}"; }} '
            f"if alive == 1 and L > 0.035 {{ {redeem(end)} }}"))
    return quarterly_note("", lambda end: (
        f'if alive == 1 and L > 0.035 {{ v = v + pays {NOTIONAL} * 0.01 on "{end}"; {redeem(end)} }}'))


def of_notional(share):
    return lambda expected: share * NOTIONAL


def of_value(share):
    return lambda expected: share * expected


class Note:
    """A script, its crisp reference note(paths, fixings, notional) on `fixings`, whose starts are
    the reference's dates, and the bias the test shows, precision(reference value), on 16 seeds
    of `n_paths`."""

    def __init__(self, script, reference, fixings, precision, n_paths=N_PATHS, reference_paths=1_000_000,
                 redeems=True):
        self.script, self.reference, self.fixings = script, reference, fixings
        self.precision, self.n_paths, self.reference_paths, self.redeems = precision, n_paths, reference_paths, redeems


# The precision is 0.05 % of the notional for the notes that redeem it, 0.5 % of the value of the
# daily coupon leg, 1 % of the weekly one's and 1.5 % of the daily digital's, which pays 500,000 on
# some 45 % of the paths, a spread of 240,000 a path against the coupon legs' 140,000 to 200,000 on
# values of 200,000 to 300,000. A knock-out's barrier takes what the Sobol points gain: over 16
# seeds of 10,000 paths the coupon legs' errors came out at 0.16 % of their value, the notes' at
# 0.001 % to 0.01 % of the notional. So the daily coupon leg runs 30,000 paths and 2 million
# reference paths, for three combined errors to stay within some two thirds of its precision, as the
# error itself is estimated from 16 seeds, to some 18 %.
FIRST_PAYMENT = PAYMENT_DATES[:1]
NOTES = {
    "collared snowball": Note(collared_snowball(), lgm.collared_snowball, SNOWBALL_PERIODS, of_notional(0.0005)),
    "tarn kept in an array": Note(tarn_kept_in_an_array(), lgm.tarn, PERIODS, of_notional(0.0005)),
    "collared coupon": Note(collared_coupon(), functools.partial(lgm.collared_coupons, strike=COLLAR_STRIKE),
                            PERIODS, of_notional(0.0005), redeems=False),
    "daily knock-out range accrual": Note(knock_out_range_accrual(FIRST_QUARTER_DAILY, 1, FIRST_PAYMENT),
                                          knock_out_range_accrual_reference(1, FIRST_PAYMENT), FIRST_QUARTER_DAILY,
                                          of_value(0.005), n_paths=30_000, reference_paths=2_000_000, redeems=False),
    "weekly knock-out range accrual": Note(knock_out_range_accrual(WEEKLY_FIXINGS, 7),
                                           knock_out_range_accrual_reference(7), WEEKLY_FIXINGS, of_value(0.01),
                                           redeems=False),
    "weekly autocall": Note(weekly_autocall(CALLABLE_WEEKS), lgm.autocall, CALLABLE_WEEKS, of_notional(0.0005)),
    "weekly callable": Note(weekly_callable(), lgm.callable_on_a_run, CALLABLE_WEEKS, of_notional(0.0005),
                            reference_paths=250_000),
    "daily range digital": Note(daily_range_digital(FIRST_QUARTER_DAILY, 58, "2025-04-15"),
                                daily_range_digital_reference(58, "2025-04-15"), FIRST_QUARTER_DAILY, of_value(0.015),
                                redeems=False),
    "autocall with its coupon in two ifs": Note(autocall_with_coupon(two_ifs=True), lgm.autocall_with_coupon,
                                                PERIODS, of_notional(0.0005)),
}


# The daily notes over a year and the weekly autocall over five, as the bench times them against
# their crisp Monte Carlo; the tests take the first quarter of the daily ones and three years of the
# autocall's, at less cost.
YEAR_NOTES = {
    "weekly autocall": Note(weekly_autocall(), lgm.autocall, AUTOCALL_WEEKS, of_notional(0.0005)),
    "daily knock-out range accrual": Note(knock_out_range_accrual(DAILY_FIXINGS, 1),
                                          knock_out_range_accrual_reference(1), DAILY_FIXINGS, of_value(0.005),
                                          n_paths=30_000, reference_paths=2_000_000, redeems=False),
    "daily range digital": Note(daily_range_digital(), daily_range_digital_reference(160, DIGITAL_PAID_ON),
                                DAILY_FIXINGS, of_value(0.01), n_paths=20_000, redeems=False),
}


@pytest.fixture(scope="module")
def runs(example_context):
    return Runs(example_context)


# The daily range digital holds its budget of branches on a path or two in 10,000 and draws
# there, as it is meant to; what it says is tested in test_script_branches.
@pytest.mark.filterwarnings("ignore:.*drew the way of each further uncertain comparison:RuntimeWarning")
@pytest.mark.parametrize("name", NOTES)
def test_a_note_observed_often_or_clamped_is_its_crisp_monte_carlo(runs, name):
    note = NOTES[name]
    value, error = runs.estimate(note.script, SEEDS, note.n_paths)
    expected, expected_error = runs.reference(name, note.reference, note.fixings, note.reference_paths)
    assert_within_three_errors(value, error, expected, expected_error, note.precision(expected))


REDEEMING = {name: note for name, note in NOTES.items() if note.redeems}
REDEEMING["autocall with its coupon in one if"] = Note(autocall_with_coupon(two_ifs=False), None, PERIODS, None)


# red counts the redemptions, dev = (red - 1)^2 at the end: their means are 1 and 0 only where
# the note redeemed once on every path.
@pytest.mark.parametrize("name", REDEEMING)
def test_a_note_redeems_once_on_every_path(runs, name):
    for seed in SEEDS:
        result = runs.run(REDEEMING[name].script, seed, REDEEMING[name].n_paths)
        assert result["red"] == pytest.approx(1, abs=1e-12), seed
        assert result["dev"] == pytest.approx(0, abs=1e-12), seed


def test_a_coupon_and_a_call_on_one_comparison_in_two_ifs_are_the_one_if(runs):
    for seed in SEEDS:
        two_ifs = runs.run(autocall_with_coupon(two_ifs=True), seed, N_PATHS)["v"]
        one_if = runs.run(autocall_with_coupon(two_ifs=False), seed, N_PATHS)["v"]
        assert two_ifs == pytest.approx(one_if, rel=1e-9), seed


# The same comparison in two ifs: where the first holds, so does the second, and the note that
# lives after the second never saw the first hold. bad is 0 on every branch of every path.
def test_a_comparison_met_again_takes_the_decision_the_branch_took(example_context):
    script = lgm.product([(EVALUATION, "x = 0; alive = 1; bad = 0;"), ("2026-01-15", (
        'L = RateIndex("SOFR", "2026-01-15", "2026-04-15"); '
        "if L > 0.035 { x = 1; } if L > 0.035 { alive = 0; } if alive == 1 { bad = x; }"))])
    for seed in range(1, 5):
        result = example_context.evaluate_script(script, n_paths=N_PATHS, seed=seed)
        assert 0.1 < result["x"] < 0.9, seed
        assert result["bad"] == pytest.approx(0, abs=1e-12), seed


# With a range nothing leaves, the coupon legs pay 6 % a year on every fixing's days, each quarter
# on its payment date: what the reference deflates, fixed at the last fixing before a payment,
# is worth the discount factor to the payment date.
@pytest.mark.parametrize("fixings, days_per_fixing", [(DAILY_FIXINGS, 1), (WEEKLY_FIXINGS, 7)],
                         ids=["daily", "weekly"])
def test_a_range_nothing_leaves_pays_every_fixings_coupon(example_context, fixings, days_per_fixing):
    curve = example_context.curve("SOFR")
    value, error = lgm.monte_carlo(curve, [start for start, _ in fixings], lambda paths: lgm.knock_out_range_accrual(
        paths, fixings, PAYMENT_DATES, NOTIONAL, 0.06 * days_per_fixing / 360, -1.0, 1.0), 20_000, 7,
        measure=fixings[-1][1])
    bounds = [EVALUATION, *PAYMENT_DATES]
    closed_form = sum(NOTIONAL * 0.06 * days_per_fixing / 360 * curve.discount_factor(paid_on)
                      * sum(1 for start, _ in fixings if previous < start <= paid_on)
                      for previous, paid_on in zip(bounds, bounds[1:]))
    assert 3 * error < 1e-4 * closed_form, error
    assert abs(value - closed_form) < 3 * error + 1e-9 * closed_form


# A year of daily fixings and three years of weekly ones, on the paths a desk runs: the work of their
# branches fits the limit, which grows with the paths, and draws stay rare.
@pytest.mark.parametrize("script", [YEAR_NOTES["daily range digital"].script, weekly_callable()],
                         ids=["daily range digital", "weekly callable"])
def test_a_note_read_daily_or_weekly_prices_on_the_paths_a_desk_runs(example_context, script):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = example_context.evaluate_script(script, n_paths=10_000, seed=1)
    assert 0 < result["v"] < NOTIONAL * 1.1
    drawn = [int(str(w.message).split(" of ")[0].split(": ")[-1]) for w in caught]
    assert sum(drawn) <= 100, [str(w.message) for w in caught]
