"""Cost of the notes that count and cap, through PricingContext.evaluate_script on the example
market (SOFR LGM, lambda 3 %, sigma 1 %): a snowball redeemed on its third low fixing, a TARN
whose last coupon is capped at the target less what was paid and an autocall redeemed on its
first fixing at or below 3.5 %, each over 12 and over 60 quarterly fixings on 1,000 paths, and
the TARN of 60 fixings on 16 paths, where compiling the script is most of the call. Their paths
split into branches where a fixing falls near its threshold. A digital on SOFR, whose if blends,
is the control. Last, on 100 paths, a script built to split at every if on every path: 100
weekly fixings, each compared with its forward plus 1000 (a ramp 2 % of the larger side times the
weekly ramp scale wide, some 5.6 absolute, which every fixing falls in) and counted, the count
compared every week; its paths reach the most branches a path keeps apart and draw their ways
from there on.

Each figure is a median over rounds and runs, in milliseconds per call. With --baseline DIR
(another build's Python module folder, say the previous main's) every case is also timed on
that build, the two builds' runs alternating in child processes, and the ratio is this build
over the baseline:

    PYTHONPATH=build-bench/python python3 bench/scripting/count_and_cap_bench.py [--baseline DIR]
"""
import argparse
import datetime
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time
import warnings

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
LGM = {"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}
SNOWBALL = ('if alive > 0.5 {{ if L < 0.035 {{ n = n + 1; }} c = max(c + 0.04 - L, 0); '
            'v pays 1000000 * c * tau on "{end}"; }} '
            'if alive > 0.5 and n >= 3 {{ v pays 1000000 on "{end}"; alive = 0; }}')
TARN = ('c = tau * max(0.08 - L, 0); a = min(c, 0.05 - acc); '
        'if alive > 0.5 {{ v pays 1000000 * a on "{end}"; '
        'if acc + a >= 0.05 {{ v pays 1000000 on "{end}"; alive = 0; }} acc = acc + a; }}')
AUTOCALL = 'if alive == 1 and L <= 0.035 {{ v = v + pays 1000000 on "{end}"; alive = 0; }}'
DIGITAL = 'if L > 0.04 {{ v pays 1000000 * tau on "{end}"; }}'
SPLITTING = "split at every if"
CASES = [("snowball, 12 fixings", SNOWBALL, 12, 1000), ("snowball, 60 fixings", SNOWBALL, 60, 1000),
         ("TARN, 12 fixings", TARN, 12, 1000), ("TARN, 60 fixings", TARN, 60, 1000),
         ("TARN, 60 fixings, 16 paths", TARN, 60, 16), ("autocall, 12 fixings", AUTOCALL, 12, 1000),
         ("autocall, 60 fixings", AUTOCALL, 60, 1000), ("digital, 60 fixings", DIGITAL, 60, 1000),
         ("split at every if, 100 events", SPLITTING, 100, 100)]


def quarters(count):
    day, dates = datetime.date(2025, 4, 15), []
    for _ in range(count + 1):
        dates.append(day.isoformat())
        day = datetime.date(day.year + (day.month + 2) // 12, (day.month + 2) % 12 + 1, day.day)
    return list(zip(dates[:-1], dates[1:]))


def note(corvane, body, count):
    periods = quarters(count)
    events = [{"date": "2025-01-15", "code": "n = 0; acc = 0; alive = 1; c = 0; v = 0;"}]
    for start, end in periods:
        code = (f'L = RateIndex("SOFR", "{start}", "{end}"); tau = cvg("{start}", "{end}", "Actual360"); '
                + body.format(end=end))
        if end == periods[-1][1]:
            code += f' if alive > 0.5 {{ v pays 1000000 on "{end}"; alive = 0; }}'
        events.append({"date": start, "code": code})
    return corvane.ScriptedProduct.from_dict({"events": events, "currency": "USD", "discount_index": "SOFR",
                                              "result_variable": "v", "models": [LGM]})


def splitting_everywhere(corvane, context, count):
    """Weekly fixings from 2025-01-22, each compared with its forward plus 1000 and counted."""
    curve = context.curve("SOFR")
    events = [{"date": "2025-01-15", "code": "n = 0; x = 0;"}]
    for k in range(1, count + 1):
        start = datetime.date(2025, 1, 15) + datetime.timedelta(days=7 * k)
        end = start + datetime.timedelta(days=7)
        forward = curve.forward_rate(start.isoformat(), end.isoformat())
        events.append({"date": start.isoformat(), "code": (
            f'L = RateIndex("SOFR", "{start}", "{end}"); if L + 1000 > {1000 + forward:.12f} {{ n = n + 1; }} '
            f"if n > {k // 2} {{ x = x + 1; }}")})
    return corvane.ScriptedProduct.from_dict({"events": events, "currency": "USD", "discount_index": "SOFR",
                                              "result_variable": "x", "models": [LGM]})


def child(rounds):
    """One build's figures, printed as JSON: the build is the one on this process's PYTHONPATH."""
    import corvane
    market = EXAMPLES / "market"
    context = corvane.PricingContext(corvane.QuoteStore.from_json(str(market / "quotes_usd.json")),
                                     corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json")),
                                     fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                                     fx=corvane.FxStore.from_json(str(market / "fx_rates.json")))
    figures = {}
    with context as ctx, warnings.catch_warnings():
        # The script built to split everywhere says that its paths draw, every call.
        warnings.simplefilter("ignore", RuntimeWarning)
        for name, body, count, paths in CASES:
            script = splitting_everywhere(corvane, ctx, count) if body == SPLITTING else note(corvane, body, count)
            start = time.perf_counter()
            ctx.evaluate_script(script, n_paths=paths)
            # About a second a round: the short calls repeated, the note that splits everywhere once.
            calls = max(1, min(20, round(1.0 / (time.perf_counter() - start))))
            per_call = []
            for _ in range(rounds):
                start = time.perf_counter()
                for _ in range(calls):
                    ctx.evaluate_script(script, n_paths=paths)
                per_call.append((time.perf_counter() - start) / calls * 1e3)
            figures[name] = statistics.median(per_call)
    print(json.dumps(figures))


def run(python_path, rounds):
    env = dict(os.environ, PYTHONPATH=python_path)
    out = subprocess.run([sys.executable, __file__, "--child", "--rounds", str(rounds)], env=env,
                         capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise SystemExit(f"the run on {python_path or 'the default path'} failed:\n{out.stderr}")
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", help="another build's Python module folder, timed side by side")
    parser.add_argument("--runs", type=int, default=3, help="runs of each build, alternating")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of each case in a run")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.rounds)
        return
    builds = [("this build", os.environ.get("PYTHONPATH", ""))]
    if args.baseline:
        builds.append(("baseline", args.baseline))
    runs = {name: [] for name, _ in builds}
    for _ in range(args.runs):
        for name, path in builds:
            runs[name].append(run(path, args.rounds))
    print("PricingContext.evaluate_script of notes that count and cap, ms per call")
    print(f"{'case':31} {'this build':>11}" + (f" {'baseline':>9} {'ratio':>6}" if args.baseline else ""))
    for name, *_ in CASES:
        mine = statistics.median(figures[name] for figures in runs["this build"])
        line = f"{name:31} {mine:11.2f}"
        if args.baseline:
            theirs = statistics.median(figures[name] for figures in runs["baseline"])
            line += f" {theirs:9.2f} {mine / theirs:6.2f}"
        print(line)


if __name__ == "__main__":
    main()
