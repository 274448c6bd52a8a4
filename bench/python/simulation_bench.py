"""Cost of a plain Monte Carlo simulation seen from Python: 10,000 Hull-White paths of the SOFR
short rate on 120 monthly dates, built when a PricingContext is entered, and its paths handed
back as a pandas DataFrame. Run by `make bench` with the module of the benchmark build on
PYTHONPATH.

Each figure is the median over several rounds, so a round disturbed by the machine does not
move it. The context's entry without the simulation is shown too: the difference is the
simulation's share."""
import pathlib
import statistics
import sys
import time

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
ROUNDS = 9
SIMULATION = {"market_index": "SOFR",
              "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}},
              "n_paths": 10_000, "seed": 42, "horizon": "10Y", "frequency": "Monthly", "day_counter": "Actual365"}


def milliseconds(action):
    action()  # warm the caches and the allocator
    rounds = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        action()
        rounds.append((time.perf_counter() - start) * 1e3)
    return statistics.median(rounds)


def context(simulations):
    market = EXAMPLES / "market"
    return corvane.PricingContext(corvane.QuoteStore.from_json(str(market / "quotes_usd.json")),
                                  corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json")),
                                  fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                                  fx=corvane.FxStore.from_json(str(market / "fx_rates.json")),
                                  simulations=simulations)


def enter(ctx):
    with ctx:
        pass


def main():
    simulation = corvane.SimulationConfiguration.from_dict(SIMULATION)
    with_simulation, without = context([simulation]), context([])
    print(f"Simulation from Python, 10,000 Hull-White paths x 120 monthly dates, median of {ROUNDS} rounds")
    entered = milliseconds(lambda: enter(with_simulation))
    bare = milliseconds(lambda: enter(without))
    print(f"context entered with the simulation: {entered:.2f} ms")
    print(f"context entered without it: {bare:.2f} ms")
    print(f"simulation entered from Python: {entered - bare:.2f} ms")
    with with_simulation as ctx:
        view = ctx.simulation("SOFR")
        print(f"Simulation.paths() to pandas: {milliseconds(view.paths):.2f} ms")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
