"""The second half side by side: callable bonds, Hull-White simulation and a cap, corvane
beside the peer's Python package QuantLib when it imports, in one table.

Every figure is CPU time per call, the median of ROUNDS rounds taken in one run pinned to one
core. Each round times corvane's C++ benchmarks (one corvane_bench run covering all of them),
then the peer, then corvane from Python, so both sides see the same minutes of a shared
machine; ratios are the medians of the per-round ratios. The peer runs with one OpenMP
thread: Debian's build parallelises its lattices with OpenMP, whose spinning threads cost it
whole seconds on a loaded machine, and one core is the comparison anyway.

The rows (corvane | peer | ratio | target):
  1. callable tree, 10Y, 480 steps, value alone (BM_CallableTree480StepsValueOnly). Peer: a
     Hull-White tree engine with 480 time steps on a callable fixed-rate bond, each call a
     full recalculation (lattice and rollback) of its NPV. Target: ours / peer <= 0.1.
  2. the same at 960 steps (BM_CallableTree960StepsValueOnly); peer the same at 960. Target:
     our 960 / our 480 <= 5.
  3. the 30-year callable at the default grid (48 steps a year), value and all sensitivities,
     on the tree and on the Fourier engine (BM_Callable{Tree,Fourier}ThirtyYear
     {Sensitivities,ValueOnly}). Target: <= 3x its own value alone; corvane only.
  4. the Fourier engine's OAS (BM_CallableFourierOas over BM_CallableFourierValueOnly).
     Target: <= 1.5x its value; corvane only.
  5. 10,000 Hull-White paths on 120 monthly dates in doubles
     (BM_HullWhiteSimulation10000Paths120Dates). Peer: 10,000 paths of 120 steps over ten
     years from its Gaussian path generator (pseudo-random, no Brownian bridge) on its
     Hull-White process. Target: ours / peer <= 0.03.
  6. the same with the AD copy a built simulation holds (BM_HullWhiteSimulationWithAdValues),
     and the same simulation entered from Python: `with PricingContext(...)` with a 10,000
     path, 10-year monthly SOFR simulation, less the same entry without it (the curve's
     bootstrap). Target: <= 2x the doubles of row 5.
  7. `Simulation.paths()` of that simulation to a pandas DataFrame of 10,000 x 120. Peer: the
     loop copying its 10,000 paths' values (all but the start) into a numpy array, then a
     DataFrame of the same shape and column labels. Its path is a buffer the next draw
     overwrites, so the copy is made as the paths are drawn: the figure is the drawing with
     the copy less the drawing alone of row 5, the two alternating in chunks of 500 paths.
     Target: ours / peer <= 0.1.
  8. the 10-year quarterly 4 % SOFR cap on 10 million, value alone
     (BM_TenYearQuarterlyCapValue). Peer: its Black cap/floor engine on a cap over a 3-month
     index on its SOFR curve, caplet volatilities from the example caplet quotes (expiries by
     strike, interpolated by its stripped-optionlet adapter). Target: ours / peer <= 0.05.

The market on both sides: the example SOFR curve (its 32 OIS quotes, log-linear discount
factors, Actual/360; the peer bootstraps it with its OIS helpers), Hull-White with mean
reversion 0.03 and sigma 0.01, and the benchmarks' bond: 4 % semiannual on 30/360 from
2025-01-15 on a million, callable at 100 on each coupon date from year three to the last
but one. The C++ simulation benchmarks run on their own sloped curve and stepped sigma; the
peer's paths on its SOFR curve with sigma 0.01. After the table, the same work's values on
both sides show the set-ups agree.

A benchmark the binary does not have prints "n/a (benchmark missing)"; without the peer the
table has corvane's columns only.

    PYTHONPATH=build-bench/python python3 bench/python/second_half_bench.py --bench build-bench/corvane_bench
"""
import os

os.environ.setdefault("OMP_NUM_THREADS", "1")  # read when the peer's OpenMP runtime loads

import argparse
import json
import pathlib
import statistics
import sys
import time

import numpy as np
import pandas as pd

import corvane
from native_benchmarks import NativeBenchmarks, pin_to_one_core

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
ROUNDS = 5
BENCHMARK_MIN_TIME = 0.2  # seconds corvane_bench spends on each benchmark in a round
NOISY_SPREAD = 0.25  # (max - min) / median over the rounds above which a figure is flagged
TODAY = "2025-01-15"
ALPHA, SIGMA = 0.03, 0.01
BOND_YEARS, BOND_COUPON, BOND_NOTIONAL, FIRST_CALL_HALF_YEAR = 10, 0.04, 1e6, 6
PATHS, DATES, HORIZON_YEARS, SEED = 10_000, 120, 10, 42
PATH_CHUNK = 500  # the peer's paths drawn alone and with the copy alternate in chunks of this many
CAP_START, CAP_END, CAP_STRIKE, CAP_NOTIONAL = "2025-04-15", "2035-04-15", 0.04, 1e7

NATIVE = {"tree480": "BM_CallableTree480StepsValueOnly", "tree960": "BM_CallableTree960StepsValueOnly",
          "tree30 value": "BM_CallableTreeThirtyYearValueOnly",
          "tree30 sensitivities": "BM_CallableTreeThirtyYearSensitivities",
          "fourier30 value": "BM_CallableFourierThirtyYearValueOnly",
          "fourier30 sensitivities": "BM_CallableFourierThirtyYearSensitivities",
          "fourier value": "BM_CallableFourierValueOnly", "fourier oas": "BM_CallableFourierOas",
          "paths": "BM_HullWhiteSimulation10000Paths120Dates", "paths ad": "BM_HullWhiteSimulationWithAdValues",
          "cap": "BM_TenYearQuarterlyCapValue"}


def cpu_seconds(call, calls):
    """CPU seconds per call over `calls` calls."""
    start = time.process_time()
    for _ in range(calls):
        call()
    return (time.process_time() - start) / calls


def sofr_configuration():
    curves = json.loads((EXAMPLES / "config" / "curves.json").read_text())
    return next(c for c in curves if c["market_index"] == "SOFR")


def market_quotes(*files):
    """The example quotes of `files` (names under examples/market/) by identifier."""
    quotes = {}
    for name in files:
        for quote in json.loads((EXAMPLES / "market" / name).read_text())["quotes"]:
            quotes[quote["identifier"]] = quote["mid"]
    return quotes


def call_dates():
    """The bond's call dates: each coupon date from year three to the last but one."""
    return [f"{2025 + half // 2}-{'01' if half % 2 == 0 else '07'}-15"
            for half in range(FIRST_CALL_HALF_YEAR, 2 * BOND_YEARS)]


class CorvanePython:
    """corvane from Python: the simulation entered with a context, its paths to pandas, and
    the values the table's same-work checks show."""

    def __init__(self):
        quotes = corvane.QuoteStore.from_json(str(EXAMPLES / "market" / "quotes_usd.json"))
        self.curves = [corvane.CurveConfiguration.from_dict(sofr_configuration())]
        simulation = corvane.SimulationConfiguration.from_dict({
            "market_index": "SOFR",
            "model": {"HullWhite": {"alpha": ALPHA, "parameter_source": {"Fixed": {"sigma": SIGMA}}}},
            "n_paths": PATHS, "seed": SEED, "horizon": f"{HORIZON_YEARS}Y", "frequency": "Monthly",
            "day_counter": "Actual365"})
        self.plain = corvane.PricingContext(quotes, self.curves)
        self.simulated = corvane.PricingContext(quotes, self.curves, simulations=[simulation])
        self.quotes = quotes
        with self.simulated as context:
            self.view = context.simulation("SOFR")
        self.frame = self.view.paths()

    def round(self):
        def enter_plain():
            with self.plain:
                pass

        def enter_simulated():
            with self.simulated:
                pass

        def to_pandas():
            self.frame = self.view.paths()

        return {"entry plain": cpu_seconds(enter_plain, 10), "entry simulated": cpu_seconds(enter_simulated, 1),
                "to pandas": cpu_seconds(to_pandas, 2)}

    def callable_value(self):
        """The bond on the tree at 48 steps a year (480 over its ten years), no spread."""
        configuration = corvane.PricerConfiguration.from_dict({
            "instrument_type": "SteppedCouponBond",
            "pricer": {"TreeBased": {"time_grid": {"steps_per_year": 48, "max_steps": 2048}}},
            "models": [{"market_index": "SOFR", "model": {
                "HullWhite": {"alpha": ALPHA, "parameter_source": {"Fixed": {"sigma": SIGMA}}}}}]})
        bond = corvane.SteppedCouponBond(
            "CALL", TODAY, f"{2025 + BOND_YEARS}-01-15", BOND_NOTIONAL, "USD", [corvane.Coupon.fixed(BOND_COUPON)],
            [1.0], call_schedule=[corvane.CallScheduleEntry(date) for date in call_dates()],
            coupon_day_counter="Thirty360", payment_frequency="Semiannual")
        trade = corvane.Trade(bond, TODAY, pricing_anchor=corvane.BondPricingAnchor.OAS(0.0))
        with corvane.PricingContext(self.quotes, self.curves, pricer_configurations=[configuration]) as context:
            return context.evaluate(trade, ["Value"]).price

    def cap_value(self):
        quotes = corvane.QuoteStore.from_dict(
            {"quotes": [q for name in ("quotes_usd.json", "quotes_vol.json")
                        for q in json.loads((EXAMPLES / "market" / name).read_text())["quotes"]],
             "reference_date": json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())["reference_date"]})
        surfaces = corvane.VolatilitySurfaceConfiguration.from_json(
            str(EXAMPLES / "config" / "caplet_volatility_surfaces.json"))
        cap = corvane.CapFloor("SOFR-CAP-10Y", CAP_START, CAP_END, CAP_STRIKE, CAP_NOTIONAL, "USD", "SOFR", "Cap",
                               "Quarterly")
        with corvane.PricingContext(quotes, self.curves, volatility_surfaces=surfaces) as context:
            return context.evaluate(corvane.Trade(cap, TODAY), ["Value"]).price


class Peer:
    """The same work through the peer's Python API, timed as a black box."""

    def __init__(self, ql):
        self.ql = ql
        reference = ql.Date(15, ql.January, 2025)
        ql.Settings.instance().evaluationDate = reference
        self.handle = ql.RelinkableYieldTermStructureHandle()
        sofr = ql.Sofr(self.handle)
        rates = market_quotes("quotes_usd.json")
        helpers = [ql.OISRateHelper(2, ql.Period(identifier.rsplit("_", 1)[1]),
                                    ql.QuoteHandle(ql.SimpleQuote(rates[identifier])), sofr)
                   for identifier in sofr_configuration()["quotes"]]
        curve = ql.PiecewiseLogLinearDiscount(reference, helpers, ql.Actual360())
        curve.enableExtrapolation()
        self.handle.linkTo(curve)
        curve.discount(reference + ql.Period(50, ql.Years))  # the bootstrap runs here, once
        self.reference = reference
        self.bonds = {steps: self._callable_bond(steps) for steps in (480, 960)}
        self.process = ql.HullWhiteProcess(self.handle, ALPHA, SIGMA)
        self.frame = None
        self.cap = self._cap()

    def _callable_bond(self, steps):
        ql = self.ql
        maturity = self.reference + ql.Period(BOND_YEARS, ql.Years)
        schedule = ql.Schedule(self.reference, maturity, ql.Period(ql.Semiannual), ql.NullCalendar(), ql.Unadjusted,
                               ql.Unadjusted, ql.DateGeneration.Backward, False)
        calls = ql.CallabilitySchedule()
        for date in call_dates():
            calls.append(ql.Callability(ql.BondPrice(100.0, ql.BondPrice.Clean), ql.Callability.Call,
                                        ql.DateParser.parseISO(date)))
        bond = ql.CallableFixedRateBond(0, BOND_NOTIONAL, schedule, [BOND_COUPON],
                                        ql.Thirty360(ql.Thirty360.BondBasis), ql.Unadjusted, 100.0, self.reference,
                                        calls)
        bond.setPricingEngine(ql.TreeCallableFixedRateBondEngine(ql.HullWhite(self.handle, ALPHA, SIGMA), steps))
        return bond

    def _path_generator(self):
        ql = self.ql
        uniforms = ql.UniformRandomSequenceGenerator(DATES, ql.UniformRandomGenerator(SEED))
        return ql.GaussianPathGenerator(self.process, float(HORIZON_YEARS), DATES,
                                        ql.GaussianRandomSequenceGenerator(uniforms), False)

    def paths_and_copy(self, columns):
        """CPU seconds of the 10,000 paths alone, and of the copy loop of each path's values
        after its start into a numpy row, then the DataFrame. A path is the generator's own
        buffer, which the next draw overwrites, so a user copies each out as it is drawn: two
        generators draw the same paths, one alone and one with the copy, alternating in
        chunks so that both see the same moments of the machine."""
        alone, with_copy = self._path_generator(), self._path_generator()
        values = np.empty((PATHS, DATES))
        drawing = drawing_and_copying = 0.0
        for first in range(0, PATHS, PATH_CHUNK):
            start = time.process_time()
            for _ in range(PATH_CHUNK):
                alone.next()
            drawing += time.process_time() - start
            start = time.process_time()
            for row in range(first, first + PATH_CHUNK):
                path = with_copy.next().value()
                values[row] = [path[i] for i in range(1, DATES + 1)]
            drawing_and_copying += time.process_time() - start
        start = time.process_time()
        self.frame = pd.DataFrame(values, columns=columns)
        framing = time.process_time() - start
        return drawing, max(drawing_and_copying - drawing, 0.0) + framing

    def _cap(self):
        ql = self.ql
        calendar = ql.UnitedStates(ql.UnitedStates.GovernmentBond)
        index = ql.IborIndex("SOFR3M", ql.Period(3, ql.Months), 0, ql.USDCurrency(), calendar, ql.ModifiedFollowing,
                             False, ql.Actual360(), self.handle)
        schedule = ql.Schedule(ql.DateParser.parseISO(CAP_START), ql.DateParser.parseISO(CAP_END),
                               ql.Period(3, ql.Months), calendar, ql.ModifiedFollowing, ql.ModifiedFollowing,
                               ql.DateGeneration.Forward, False)
        cap = ql.Cap(ql.IborLeg([CAP_NOTIONAL], schedule, index, ql.Actual360(), ql.ModifiedFollowing, [0]),
                     [CAP_STRIKE])
        vols = market_quotes("quotes_vol.json")
        expiries, strikes = ["6M", "1Y", "2Y", "3Y", "5Y", "7Y", "10Y"], ["0.03", "0.04", "0.05"]
        matrix = [[ql.QuoteHandle(ql.SimpleQuote(vols[f"CapletFloorlet_USD_SOFR_3M_{expiry}_Absolute_{strike}_"
                                                      "Straddle_Black"])) for strike in strikes]
                  for expiry in expiries]
        stripped = ql.StrippedOptionlet(0, calendar, ql.ModifiedFollowing, index,
                                        [self.reference + ql.Period(expiry) for expiry in expiries],
                                        [float(strike) for strike in strikes], matrix, ql.Actual365Fixed())
        surface = ql.StrippedOptionletAdapter(stripped)
        surface.enableExtrapolation()
        cap.setPricingEngine(ql.BlackCapFloorEngine(self.handle, ql.OptionletVolatilityStructureHandle(surface)))
        return cap

    def round(self, columns):
        def npv(instrument):
            def again():
                instrument.recalculate()  # the engine runs again; the curve stays built
                return instrument.NPV()
            return again

        figures = {"tree480": cpu_seconds(npv(self.bonds[480]), 2), "tree960": cpu_seconds(npv(self.bonds[960]), 1),
                   "cap": cpu_seconds(npv(self.cap), 300)}
        figures["paths"], figures["to pandas"] = self.paths_and_copy(columns)
        return figures


def median_and_spread(samples):
    """The median of the rounds' figures and their spread, (max - min) / median."""
    middle = statistics.median(samples)
    return middle, (max(samples) - min(samples)) / middle if middle > 0 else 0.0


def show_seconds(seconds):
    for unit, size in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= size:
            return f"{seconds / size:8.2f} {unit:<2}"
    return f"{seconds / 1e-9:8.1f} ns"


class Table:
    """The rounds' figures by source and key, and the rows drawn from them."""

    def __init__(self, native):
        self.native = native
        self.rounds = []  # one {(source, key): seconds} per round

    def figure(self, source, key):
        """The per-round figures of one measurement, or None."""
        samples = [r[(source, key)] for r in self.rounds if (source, key) in r]
        return samples or None

    def row(self, label, ours, peer=None, over=None, target=None, unit="x peer", note=""):
        """One row: `ours` and `peer` are (source, key); the ratio is ours over `over`
        (the peer's figure by default), per round."""
        missing = self.native.missing(ours[1]) if ours[0] == "native" else None
        ours_samples = self.figure(*ours)
        notes = []
        if ours_samples is None:
            ours_text = missing or "n/a"
        else:
            value, spread = median_and_spread(ours_samples)
            ours_text = show_seconds(value)
            if spread > NOISY_SPREAD:
                notes.append(f"noisy: corvane spread {spread:.0%}")
        peer_text = "-"
        if peer is not None:
            peer_samples = self.figure(*peer)
            if peer_samples is None:
                peer_text = "n/a (no peer)"
            else:
                value, spread = median_and_spread(peer_samples)
                peer_text = show_seconds(value)
                if spread > NOISY_SPREAD:
                    notes.append(f"noisy: peer spread {spread:.0%}")
        denominator = over or peer
        ratio_text, verdict = ("n/a" if denominator is not None else ""), ""
        if ours_samples is not None and denominator is not None:
            both = [r[ours] / r[denominator] for r in self.rounds if ours in r and denominator in r]
            if both:
                ratio = statistics.median(both)
                ratio_text = f"{ratio:.3g}"
                verdict = "met" if ratio <= target else "missed"
        if note:
            notes.append(note)
        target_text = f"<= {target:g} {unit}" if target is not None else ""
        return f"{label:<46} {ours_text:>24} {peer_text:>14} {ratio_text:>8}  {target_text:<22} {verdict:<7}" + (
            "  " + "; ".join(notes) if notes else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", help="the corvane_bench binary")
    parser.add_argument("--cpu", type=int, help="the core to run on (default: the last one allowed)")
    parser.add_argument("--rounds", type=int, default=ROUNDS, help=f"rounds to take medians over ({ROUNDS})")
    arguments = parser.parse_args()
    core = pin_to_one_core(arguments.cpu)
    started = time.perf_counter()
    try:
        import QuantLib as ql
    except ImportError:
        ql = None
    native = NativeBenchmarks(arguments.bench, NATIVE)
    ours = CorvanePython()
    peer = None
    if ql is not None:
        try:
            peer = Peer(ql)
        except Exception as error:  # a peer whose API differs leaves its columns empty
            print(f"peer: QuantLib {ql.__version__} could not set up the same work ({error}); its figures are skipped")
    columns = list(ours.frame.columns)
    ours.round()  # warm-up of the Python road
    if peer is not None:
        peer.round(columns)
    table = Table(native)
    for _ in range(max(1, arguments.rounds)):
        figures = {("native", key): seconds for key, seconds in native.round(BENCHMARK_MIN_TIME).items()}
        if peer is not None:
            figures.update({("peer", key): seconds for key, seconds in peer.round(columns).items()})
        python = ours.round()
        figures[("python", "to pandas")] = python["to pandas"]
        figures[("python", "simulation")] = max(python["entry simulated"] - python["entry plain"], 1e-9)
        figures[("python", "entry simulated")] = python["entry simulated"]
        table.rounds.append(figures)

    rounds = len(table.rounds)
    print(f"corvane second half{'' if peer else ' (no peer: its columns are empty)'}: "
          f"CPU time per call, medians of {rounds} round{'s' if rounds > 1 else ''} on core {core}"
          + (f", peer QuantLib {ql.__version__} alternating in each round" if peer else ""))
    print(f"{'':<46} {'corvane':>24} {'peer':>14} {'ratio':>8}  {'target':<22}")
    entry = table.figure("python", "entry simulated")
    rows = [
        table.row("1. callable tree 10Y, 480 steps, value", ("native", "tree480"), ("peer", "tree480"), target=0.1),
        table.row("2. callable tree 10Y, 960 steps, value", ("native", "tree960"), ("peer", "tree960"),
                  over=("native", "tree480"), target=5, unit="x our 480"),
        table.row("3. 30Y callable, value+sensitivities, tree", ("native", "tree30 sensitivities"),
                  over=("native", "tree30 value"), target=3, unit="x its value"),
        table.row("   30Y callable, value alone, tree", ("native", "tree30 value")),
        table.row("   30Y callable, value+sensitivities, Fourier", ("native", "fourier30 sensitivities"),
                  over=("native", "fourier30 value"), target=3, unit="x its value"),
        table.row("   30Y callable, value alone, Fourier", ("native", "fourier30 value")),
        table.row("4. Fourier engine OAS, 10Y", ("native", "fourier oas"), over=("native", "fourier value"),
                  target=1.5, unit="x its value"),
        table.row("   Fourier engine value alone, 10Y", ("native", "fourier value")),
        table.row("5. MC 10,000 x 120 Hull-White paths, doubles", ("native", "paths"), ("peer", "paths"),
                  target=0.03),
        table.row("6. the same with the AD copy, C++", ("native", "paths ad"), over=("native", "paths"),
                  target=2, unit="x doubles"),
        table.row("   the same entered from Python", ("python", "simulation"), over=("native", "paths"),
                  target=2, unit="x doubles",
                  note=None if entry is None else f"whole entry {show_seconds(statistics.median(entry)).strip()}"),
        table.row("7. Simulation.paths() to pandas, 10,000 x 120", ("python", "to pandas"), ("peer", "to pandas"),
                  target=0.1),
        table.row("8. 10Y quarterly cap, value", ("native", "cap"), ("peer", "cap"), target=0.05),
    ]
    for line in rows:
        print(line.rstrip())
    if peer is not None:
        per_round = [r[("native", "tree960")] / r[("peer", "tree960")] for r in table.rounds
                     if ("native", "tree960") in r and ("peer", "tree960") in r]
        if per_round:
            print(f"   (960 steps: corvane / peer {statistics.median(per_round):.3f})")
        print("the same work on both sides")
        print(f"  10Y callable on the tree, 480 steps, no spread: corvane {ours.callable_value():,.2f}, "
              f"peer {peer.bonds[480].NPV():,.2f}")
        print(f"  10Y quarterly cap: corvane {ours.cap_value():,.2f}, peer {peer.cap.NPV():,.2f}")
        peer_last = peer.frame.iloc[:, -1]
        print(f"  short rate in {HORIZON_YEARS} years, mean / std dev over the paths: corvane "
              f"{ours.frame.iloc[:, -1].mean():.4%} / {ours.frame.iloc[:, -1].std():.4%}, "
              f"peer {peer_last.mean():.4%} / {peer_last.std():.4%}")
    print(f"(run took {time.perf_counter() - started:.0f} s of wall time)")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
