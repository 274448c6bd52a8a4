"""An independent Monte Carlo of the model a script on SOFR runs in the tests: the LGM with lambda
3 % and sigma 1 % on the SOFR curve, on its Actual/360 clock from the evaluation date 2025-01-15,
the factor stepped exactly from date to date; and notes written on it in numpy with crisp
decisions, as their terms read, for the scripts of the same notes to be checked against.

Paths run under the model's own numeraire N(t) = exp(H(t) x + H(t)^2 zeta(t) / 2) / P(0, t), or
under the zero bond to a date T, P(t, T) / P(0, T): that numeraire is N(t) exp(c x - c^2 zeta(t)
/ 2) with c = -H(T), under whose measure the factor drifts by c zeta(t). A note redeemed at par
on T is then deflated by a number that does not move, which narrows the reference's spread.
"""
import datetime
import math

import numpy

EVALUATION = datetime.date(2025, 1, 15)
LAMBDA, SIGMA = 0.03, 0.01


def sofr_model(sigma=SIGMA):
    return {"market_index": "SOFR",
            "model": {"Lgm": {"lambda": LAMBDA, "parameter_source": {"Fixed": {"sigma": sigma}}}}}


SOFR_MODEL = sofr_model()


def product(events, result_variable=None):
    """A USD script on SOFR's model from (date, code) events."""
    return {"events": [{"date": date, "code": code} for date, code in events], "currency": "USD",
            "models": [SOFR_MODEL], "result_variable": result_variable}


def quarterly_script(initial, period_code, periods, at_the_end):
    """A script on SOFR over `periods` whose result is v: `initial` on the evaluation date, at each
    period's start L and tau of the period and `period_code(end)`, and on the last period's start
    `at_the_end(end)` after them."""
    events = [(EVALUATION.isoformat(), initial)]
    for start, end in periods:
        code = (f'L = RateIndex("SOFR", "{start}", "{end}"); tau = cvg("{start}", "{end}", "Actual360"); '
                + period_code(end))
        if end == periods[-1][1]:
            code += at_the_end(end)
        events.append((start, code))
    return product(events, result_variable="v")


def years(date):
    """Years of the script's clock, SOFR's Actual/360, from the evaluation date to `date`."""
    return (datetime.date.fromisoformat(date) - EVALUATION).days / 360.0


def fraction(start, end):
    """The Actual/360 year fraction of a period."""
    return (datetime.date.fromisoformat(end) - datetime.date.fromisoformat(start)).days / 360.0


def lgm_h(t):
    return -math.expm1(-LAMBDA * t) / LAMBDA


def lgm_zeta(t):
    return SIGMA ** 2 * math.expm1(2 * LAMBDA * t) / (2 * LAMBDA)


def quarters(first, count):
    """`count` consecutive quarterly periods from `first`, as (start, end) ISO dates."""
    dates, day = [], datetime.date.fromisoformat(first)
    for _ in range(count + 1):
        dates.append(day.isoformat())
        day = datetime.date(day.year + (day.month + 2) // 12, (day.month + 2) % 12 + 1, day.day)
    return list(zip(dates[:-1], dates[1:]))


def weeks(first, count):
    """`count` consecutive weeks from `first`, as (start, end) ISO dates."""
    day = datetime.date.fromisoformat(first)
    return [((day + datetime.timedelta(weeks=k)).isoformat(), (day + datetime.timedelta(weeks=k + 1)).isoformat())
            for k in range(count)]


def weekdays(first, last):
    """Every Monday to Friday from `first` to `last`, both ISO dates and both included, each with
    the next weekday after it: the (start, end) periods of an overnight rate fixed on every
    weekday, with no holidays."""
    def next_weekday(day):
        # From a Friday or a Saturday to the Monday after it.
        return day + datetime.timedelta(days={4: 3, 5: 2}.get(day.weekday(), 1))

    day, stop = datetime.date.fromisoformat(first), datetime.date.fromisoformat(last)
    if day.weekday() >= 5:
        day = next_weekday(day)
    periods = []
    while day <= stop:
        periods.append((day.isoformat(), next_weekday(day).isoformat()))
        day = next_weekday(day)
    return periods


class LgmPaths:
    """Paths of the factor on `dates`, and what a script reads on them. `measure` is None for the
    model's own numeraire, or the ISO date T of the zero bond that is the numeraire."""

    def __init__(self, curve, dates, n_paths, seed, measure=None):
        self.curve, self.dates = curve, list(dates)
        self.shift = 0.0 if measure is None else -lgm_h(years(measure))
        zetas = numpy.array([lgm_zeta(years(d)) for d in self.dates])
        steps = numpy.diff(numpy.concatenate([[0.0], zetas]))
        draws = numpy.random.default_rng(seed).standard_normal((n_paths, len(self.dates)))
        # Kept a date's column after another in memory: a note reads the paths one date at a
        # time, and over hundreds of dates a strided column costs more than the copy.
        self.x = numpy.asfortranarray(numpy.cumsum(draws * numpy.sqrt(steps) + self.shift * steps, axis=1))

    def factor(self, on):
        return self.x[:, self.dates.index(on)]

    def bond(self, on, maturity):
        """P(t, T) on each path, t = `on`, one of the dates."""
        h, big_h, zeta = lgm_h(years(on)), lgm_h(years(maturity)), lgm_zeta(years(on))
        ratio = self.curve.discount_factor(maturity) / self.curve.discount_factor(on)
        return ratio * numpy.exp(-(big_h - h) * self.factor(on) - 0.5 * (big_h ** 2 - h ** 2) * zeta)

    def numeraire(self, on):
        h, zeta, c = lgm_h(years(on)), lgm_zeta(years(on)), self.shift
        return numpy.exp((h + c) * self.factor(on) + 0.5 * (h * h - c * c) * zeta) / self.curve.discount_factor(on)

    def deflated(self, on, paid):
        """A unit paid on `paid`, valued on `on` over the numeraire there: its value today on each path."""
        return self.bond(on, paid) / self.numeraire(on)

    def rate(self, start, end):
        """The simple Actual/360 forward over start to end, read on `start`."""
        return (1.0 / self.bond(start, end) - 1.0) / fraction(start, end)


DRAWS_PER_CHUNK = 4_000_000


def monte_carlo(curve, dates, note, n_paths, seed, measure=None, chunk=None):
    """The mean of `note` over `n_paths` paths on `dates` and its standard error, the paths drawn
    `chunk` at a time so that memory stays bounded: by default 100,000, fewer where that would
    draw more than DRAWS_PER_CHUNK numbers, as over a year of daily fixings."""
    if chunk is None:
        chunk = max(1, min(100_000, DRAWS_PER_CHUNK // len(dates)))
    count, mean, sum_squares = 0, 0.0, 0.0
    for index, start in enumerate(range(0, n_paths, chunk)):
        size = min(chunk, n_paths - start)
        values = note(LgmPaths(curve, dates, size, [seed, index], measure))
        chunk_mean = values.mean()
        # Chan's update: the deviations are summed about each chunk's own mean, which keeps the
        # variance to the digit where a raw sum of squares of values near ten million would lose
        # digits to cancellation.
        delta, total = chunk_mean - mean, count + size
        sum_squares += ((values - chunk_mean) ** 2).sum() + delta * delta * count * size / total
        mean += delta * size / total
        count = total
    return mean, math.sqrt(sum_squares / (count - 1) / count)


def log_growth_law(curve, start, end, measure):
    """The mean and variance of ln(1 + tau F), F the simple forward over start to end read on
    `start`, under the measure of the zero bond to `measure`: 1 + tau F = 1 / P(start, end) is
    P(0, start) / P(0, end) exp((H(end) - H(start)) x + (H(end)^2 - H(start)^2) zeta / 2), with
    zeta = zeta(start) and x, the factor on `start`, normal of mean -H(measure) zeta and variance
    zeta under that measure."""
    zeta = lgm_zeta(years(start))
    h_start, h_end, h_measure = (lgm_h(years(d)) for d in (start, end, measure))
    spread = h_end - h_start
    mean = (math.log(curve.discount_factor(start) / curve.discount_factor(end))
            + spread * (-h_measure * zeta) + 0.5 * (h_end ** 2 - h_start ** 2) * zeta)
    return mean, spread * spread * zeta


def probability_above(curve, start, end, measure, strike):
    """Q(F > strike) under the measure of the zero bond to `measure`, F as in log_growth_law."""
    mean, variance = log_growth_law(curve, start, end, measure)
    threshold = math.log1p(fraction(start, end) * strike)
    return 0.5 * math.erfc((threshold - mean) / math.sqrt(2.0 * variance))


def _each_period(paths, periods):
    """Per period: its end, the fixing L read at its start, its fraction and a unit paid at its end."""
    for start, end in periods:
        yield end, paths.rate(start, end), fraction(start, end), paths.deflated(start, end)


def autocall(paths, periods, notional, barrier=0.035):
    """Redeemed at par at the end of the first period whose fixing is at or below `barrier`, else at
    the last end."""
    value, alive = numpy.zeros(paths.x.shape[0]), numpy.ones(paths.x.shape[0], dtype=bool)
    for end, rate, _, unit in _each_period(paths, periods):
        redeemed = alive & ((rate <= barrier) | (end == periods[-1][1]))
        value += numpy.where(redeemed, notional * unit, 0.0)
        alive &= ~redeemed
    return value


def memory_autocall(paths, periods, notional, coupon=0.0125, coupon_barrier=0.04, barrier=0.035):
    """The autocall with a coupon of `coupon` of the notional a period, due while it lives and paid
    at the end of a period whose fixing is at or below `coupon_barrier`, with every coupon due
    and not paid before."""
    value, alive = numpy.zeros(paths.x.shape[0]), numpy.ones(paths.x.shape[0], dtype=bool)
    due = numpy.zeros(paths.x.shape[0])
    for end, rate, _, unit in _each_period(paths, periods):
        due = numpy.where(alive, due + 1, due)
        paid = alive & (rate <= coupon_barrier)
        value += numpy.where(paid, notional * coupon * due * unit, 0.0)
        due = numpy.where(paid, 0.0, due)
        redeemed = alive & ((rate <= barrier) | (end == periods[-1][1]))
        value += numpy.where(redeemed, notional * unit, 0.0)
        alive &= ~redeemed
    return value


def snowball(paths, periods, notional, low_fixings=3):
    """Coupons c = max(c + 4 % - L, 0) a period, redeemed at par at the end of the period of the
    `low_fixings`-th fixing below 3.5 %, else at the last end."""
    n_paths = paths.x.shape[0]
    count, coupon, value = numpy.zeros(n_paths), numpy.zeros(n_paths), numpy.zeros(n_paths)
    alive = numpy.ones(n_paths, dtype=bool)
    for end, rate, tau, unit in _each_period(paths, periods):
        count = numpy.where(alive & (rate < 0.035), count + 1, count)
        coupon = numpy.where(alive, numpy.maximum(coupon + 0.04 - rate, 0.0), coupon)
        value += numpy.where(alive, notional * coupon * tau * unit, 0.0)
        redeemed = alive & ((count >= low_fixings) | (end == periods[-1][1]))
        value += numpy.where(redeemed, notional * unit, 0.0)
        alive &= ~redeemed
    return value


def tarn(paths, periods, notional, target=0.05):
    """Coupons tau max(8 % - L, 0) until they add up to `target`: the last one capped at the target
    less what was paid, the note redeemed at par as it reaches the target, else at the last end."""
    n_paths = paths.x.shape[0]
    accrued, value = numpy.zeros(n_paths), numpy.zeros(n_paths)
    alive = numpy.ones(n_paths, dtype=bool)
    for end, rate, tau, unit in _each_period(paths, periods):
        coupon = tau * numpy.maximum(0.08 - rate, 0.0)
        # The target is reached when the coupon covers what is left of it, a tie written out of
        # reach of rounding.
        reached = coupon >= target - accrued
        paid = numpy.where(reached, target - accrued, coupon)
        value += numpy.where(alive, notional * paid * unit, 0.0)
        redeemed = alive & (reached | (end == periods[-1][1]))
        value += numpy.where(redeemed, notional * unit, 0.0)
        accrued = numpy.where(alive, accrued + paid, accrued)
        alive &= ~redeemed
    return value


def callable_on_a_run(paths, periods, notional, coupon=0.04, barrier=0.035, run_length=2):
    """A fixed coupon of `coupon` a year, called at par at the end of the period whose fixing is
    the `run_length`-th in a row below `barrier`, else redeemed at the last end."""
    n_paths = paths.x.shape[0]
    run, value = numpy.zeros(n_paths), numpy.zeros(n_paths)
    alive = numpy.ones(n_paths, dtype=bool)
    for end, rate, tau, unit in _each_period(paths, periods):
        run = numpy.where(rate < barrier, run + 1, 0.0)
        value += numpy.where(alive, notional * coupon * tau * unit, 0.0)
        redeemed = alive & ((run >= run_length) | (end == periods[-1][1]))
        value += numpy.where(redeemed, notional * unit, 0.0)
        alive &= ~redeemed
    return value


def floored_coupons(paths, periods, notional, floor, strike=0.06, bonus=0.01):
    """Coupons max(strike - L, floor) a year, and `bonus` of the notional more for each coupon at
    its floor; the note redeemed at par at the last end."""
    value = numpy.zeros(paths.x.shape[0])
    for end, rate, tau, unit in _each_period(paths, periods):
        coupon = numpy.maximum(strike - rate, floor) * tau + numpy.where(strike - rate <= floor, bonus, 0.0)
        value += notional * coupon * unit
        if end == periods[-1][1]:
            value += notional * unit
    return value


def range_digital(paths, fixings, paid_on, amount, low, high, at_least):
    """`amount` paid on `paid_on` when at least `at_least` of the rates over the (start, end)
    `fixings`, each read on its start, lie in [low, high]."""
    inside = sum(((low <= r) & (r <= high)).astype(float) for r in (paths.rate(s, e) for s, e in fixings))
    last = fixings[-1][0]
    return numpy.where(inside >= at_least, amount * paths.deflated(last, paid_on), 0.0)


def collared_snowball(paths, periods, notional, strike=0.045, cap=0.06):
    """Coupons c = min(max(c + strike - L, 0), cap) a year, paid at each period's end while the note
    lives; called at par at the end of the period whose coupon reaches the cap, else redeemed at
    the last end."""
    n_paths = paths.x.shape[0]
    coupon, value = numpy.zeros(n_paths), numpy.zeros(n_paths)
    alive = numpy.ones(n_paths, dtype=bool)
    for end, rate, tau, unit in _each_period(paths, periods):
        coupon = numpy.where(alive, numpy.minimum(numpy.maximum(coupon + strike - rate, 0.0), cap), coupon)
        value += numpy.where(alive, notional * coupon * tau * unit, 0.0)
        redeemed = alive & ((coupon >= cap) | (end == periods[-1][1]))
        value += numpy.where(redeemed, notional * unit, 0.0)
        alive &= ~redeemed
    return value


def collared_coupons(paths, periods, notional, gearing=3.0, strike=0.045, spread=0.03, floor=0.0, cap=0.06,
                     bonus=0.01):
    """Coupons min(max(gearing (strike - L) + spread, floor), cap) a year, and `bonus` of the
    notional more for each coupon at its cap and for each at its floor; the note redeemed at par
    at the last end."""
    value = numpy.zeros(paths.x.shape[0])
    for end, rate, tau, unit in _each_period(paths, periods):
        coupon = numpy.minimum(numpy.maximum(gearing * (strike - rate) + spread, floor), cap)
        at_a_bound = numpy.where(coupon >= cap, bonus, 0.0) + numpy.where(coupon <= floor, bonus, 0.0)
        value += notional * (coupon * tau + at_a_bound) * unit
        if end == periods[-1][1]:
            value += notional * unit
    return value


def autocall_with_coupon(paths, periods, notional, barrier=0.035, coupon=0.01):
    """Called at the end of the first period whose fixing is above `barrier`, at par and `coupon`
    of the notional, else redeemed at par at the last end."""
    value, alive = numpy.zeros(paths.x.shape[0]), numpy.ones(paths.x.shape[0], dtype=bool)
    for end, rate, _, unit in _each_period(paths, periods):
        called = alive & (rate > barrier)
        value += numpy.where(called, notional * (1 + coupon) * unit, 0.0)
        value += numpy.where(alive & ~called & (end == periods[-1][1]), notional * unit, 0.0)
        alive &= ~called
    return value


def knock_out_range_accrual(paths, fixings, payment_dates, notional, per_fixing, low, high):
    """The coupon leg of a range accrual knocked out for good by the first rate over the (start,
    end) `fixings`, each read on its start, outside [low, high]: each fixing on which the note
    still lives adds `per_fixing` of the notional, and what was added since the last payment is
    paid on each of the `payment_dates`, known at the last fixing on or before it."""
    n_paths = paths.x.shape[0]
    accrued, value = numpy.zeros(n_paths), numpy.zeros(n_paths)
    alive = numpy.ones(n_paths, dtype=bool)
    due = iter(sorted(payment_dates))
    paid_on = next(due, None)
    assert paid_on is not None and paid_on >= fixings[0][0], "a payment before the first fixing accrues nothing"
    for index, (start, end) in enumerate(fixings):
        rate = paths.rate(start, end)
        alive &= (low <= rate) & (rate <= high)
        accrued += alive
        following = fixings[index + 1][0] if index + 1 < len(fixings) else None
        # ISO dates order as texts.
        while paid_on is not None and (following is None or paid_on < following):
            value += notional * per_fixing * accrued * paths.deflated(start, paid_on)
            accrued = numpy.zeros(n_paths)
            paid_on = next(due, None)
    return value
