"""XVA of a whole book: the same USD swaps as one netting set and as one netting set per trade,
without variation margin and with every set margined.

The swaps run 2 to 11 years from the example market's evaluation date on SOFR, each maturing
on a day of its own, receivers and payers in turn, under a CSA (credit spread 120 bp, recovery
40 %, funding spread 50 bp) without variation margin or with it (thresholds 250,000 and
150,000, minimum transfer 50,000); SOFR is simulated by an LGM of mean reversion 0.03 and sigma
1 % on a monthly calendar, with sensitivities. Each case runs in a process of its own, pinned
to one CPU, and reports the run's time and the process's peak memory; the ratio is the book of
one set per trade over the book as one set:

    case                      margin  one set          one set per trade   ratio
    200 swaps, 2,048 paths    none    s, MB            s, MB               x
    200 swaps, 2,048 paths    VM      s, MB            s, MB               x
    1,000 swaps, 8,192 paths  none    s, MB            s, MB               x
    1,000 swaps, 8,192 paths  VM      s, MB            s, MB               x

With --baseline DIR (another build's Python module folder, say the previous main's) each case
is also timed on it, side by side. --quick runs the 200-swap book on fewer paths; --margin
picks the agreements (none, VM or both).

    PYTHONPATH=build-bench/python python3 bench/python/xva_book_bench.py [--baseline DIR] [--cpu N]
"""
import argparse
import json
import os
import pathlib
import subprocess
import sys

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

# One case in a child process: builds the book, times run_xva alone, reports the peak memory.
CHILD = r"""
import datetime, json, os, resource, sys, time
sys.path.insert(0, {examples!r})
import corvane
from example_market import market
n_trades, n_paths, per_trade, margined, cpu = {n_trades}, {n_paths}, {per_trade}, {margined}, {cpu}
if cpu >= 0:
    os.sched_setaffinity(0, {{cpu}})
today = datetime.date(2025, 1, 15)
trades = []
for s in range(n_trades):
    maturity = today + datetime.timedelta(days=365 * (2 + s % 10) + (37 * s) % 365)
    swap = corvane.Swap(f"SWP-{{s}}", "2025-01-15", maturity.isoformat(), 1_000_000, 0.035 + 0.0001 * (s % 20),
                        "USD", "SOFR")
    trades.append(corvane.Trade(swap, "2025-01-15", "LongReceive" if s % 2 == 0 else "PayShort"))
margin = ({{"variation_margin": True, "counterparty_threshold": 250_000, "own_threshold": 150_000,
           "minimum_transfer_amount": 50_000}} if margined else {{}})
csa = corvane.CsaTerms.from_dict({{"collateral_index": "SOFR", "collateral_currency": "USD", "credit_spread": 0.012,
                                  "recovery": 0.4, "funding_spread": 0.005}} | margin)
config = corvane.XvaConfig.from_dict({{"model_configs": [{{"market_index": "SOFR", "lambda": 0.03,
                                                          "parameter_source": {{"Fixed": {{"sigma": 0.01}}}}}}],
                                      "n_paths": n_paths, "seed": 42, "frequency": "Monthly"}})
sets = ([corvane.NettingSet(f"C{{k:05d}}", [t], csa) for k, t in enumerate(trades)] if per_trade
        else [corvane.NettingSet("BOOK", trades, csa)])
with corvane.PricingContext(**market()) as context:
    start = time.perf_counter()
    try:
        result = context.run_xva(config, sets)
        outcome = "ok"
    except corvane.CorvaneError as error:
        outcome = "refused: " + str(error)[:60]
    seconds = time.perf_counter() - start
print(json.dumps({{"seconds": seconds, "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024,
                  "outcome": outcome}}))
"""

CASES = [(200, 2048), (1000, 8192)]
MARGINS = {"none": [False], "VM": [True], "both": [False, True]}


def run_case(python_path, n_trades, n_paths, per_trade, margined, cpu):
    code = CHILD.format(examples=str(EXAMPLES), n_trades=n_trades, n_paths=n_paths, per_trade=int(per_trade),
                        margined=int(margined), cpu=cpu)
    env = dict(os.environ, PYTHONPATH=python_path)
    out = subprocess.run([sys.executable, "-c", code], env=env, cwd=EXAMPLES.parent, capture_output=True, text=True,
                         check=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def cell(figures):
    if figures["outcome"] != "ok":
        return figures["outcome"]
    return f"{figures['seconds']:8.2f} s, {figures['peak_mb']:6.0f} MB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", help="another build's Python module folder, timed side by side")
    parser.add_argument("--cpu", type=int, default=0, help="the CPU each case is pinned to (-1: none)")
    parser.add_argument("--quick", action="store_true", help="the 200-swap book on 512 paths only")
    parser.add_argument("--margin", choices=sorted(MARGINS), default="both", help="the agreements timed")
    args = parser.parse_args()
    builds = [("this build", os.environ.get("PYTHONPATH", ""))]
    if args.baseline:
        builds.append(("baseline", args.baseline))
    cases = [(200, 512)] if args.quick else CASES
    print(f"{'build':<11} {'case':<26} {'margin':<7} {'one set':<20} {'one set per trade':<20} ratio")
    for n_trades, n_paths in cases:
        for margined in MARGINS[args.margin]:
            for name, path in builds:
                one = run_case(path, n_trades, n_paths, False, margined, args.cpu)
                many = run_case(path, n_trades, n_paths, True, margined, args.cpu)
                ratio = (f"{many['seconds'] / one['seconds']:.2f}x"
                         if one["outcome"] == "ok" and many["outcome"] == "ok" else "-")
                case = f"{n_trades:,} swaps, {n_paths:,} paths"
                margin = "VM" if margined else "none"
                print(f"{name:<11} {case:<26} {margin:<7} {cell(one):<20} {cell(many):<20} {ratio}", flush=True)


if __name__ == "__main__":
    main()
