"""Scripted notes observed often, clamped at both ends, or split at many ifs, valued by a build's
PricingContext.evaluate_script on the example market (SOFR LGM, lambda 3 %, sigma 1 %) against
the same notes on the independent crisp Monte Carlo of tests/python/lgm_reference.py: the notes
of tests/python/test_script_observed_often.py, written there once (a collared snowball, a TARN
adding up an array of its coupons, a coupon collared at both bounds, range accruals knocked out
daily and weekly, a weekly autocall, a weekly callable, a daily range digital and an autocall
whose coupon and call read one comparison in two ifs).

For each note: its value over seeds of 10,000 paths (the mean, and the spread of the seeds'
values over the square root of their number as its error), the crisp reference and its error
(as many paths as the test takes), the difference in % and in combined errors, the redemption
count's mean over the seeds and its range, and, of the first 10,000-path call, the seconds per
1,000 paths and how far it raised the process's peak memory (ru_maxrss). Each note runs in a
child process of its own, so that one note's peak is not another's; a call that needs less than
the child's peak before it, that of bootstrapping the market, shows 0. A call that fails (a work
limit, say) is counted and its error printed, and the seeds go on; warnings are counted, the
first one of each note printed.

The daily notes run over a year and the weekly autocall over five (YEAR_NOTES), where the tests check
the daily ones over their first quarter and the autocall over three years.

    PYTHONPATH=build/python /usr/bin/python3 bench/scripting/observed_often_bench.py [--seeds N] [--paths N]
        [--notes NAME ...]
"""
import argparse
import json
import math
import pathlib
import resource
import statistics
import subprocess
import sys
import time
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "python"))

def all_notes():
    import test_script_observed_often as notes

    return {**notes.NOTES, **notes.YEAR_NOTES}


def child(name, seeds, n_paths):
    """One note's runs on the build of this process's PYTHONPATH, printed as JSON."""
    import corvane
    from conftest import example_market

    script = all_notes()[name].script
    runs = {"values": [], "reds": [], "failures": [], "warnings": 0, "first_warning": None}
    with corvane.PricingContext(**example_market()) as context:
        for seed in range(1, seeds + 1):
            peak_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            started = time.perf_counter()
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                try:
                    result = context.evaluate_script(script, n_paths=n_paths, seed=seed)
                except Exception as error:  # a failed call is a figure of the table, not its end
                    result = None
                    runs["failures"].append(f"seed {seed}: {type(error).__name__}: {error}")
            seconds = time.perf_counter() - started
            if seed == 1:
                runs["seconds_per_1000_paths"] = seconds / (n_paths / 1000)
                runs["first_call_failed"] = result is None
                # ru_maxrss is in KiB on Linux.
                runs["peak_growth_mb"] = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - peak_before) / 1024
            runs["warnings"] += len(caught)
            if caught and runs["first_warning"] is None:
                runs["first_warning"] = f"seed {seed}: {caught[0].category.__name__}: {caught[0].message}"
            if result is not None:
                runs["values"].append(result["v"])
                if "red" in result:
                    runs["reds"].append(result["red"])
    print(json.dumps(runs))


def note_runs(name, seeds, n_paths):
    """The child's figures for the note `name`, or its failure as the only failed call."""
    out = subprocess.run([sys.executable, __file__, "--child", name, "--seeds", str(seeds), "--paths", str(n_paths)],
                         capture_output=True, text=True, check=False)
    if out.returncode != 0:
        tail = " | ".join(out.stderr.strip().splitlines()[-3:])
        return {"values": [], "reds": [], "failures": [f"the child process ended with {out.returncode}: {tail}"],
                "warnings": 0, "first_warning": None}
    return json.loads(out.stdout)


def reference(context, note):
    import lgm_reference as lgm
    import test_script_observed_often as notes

    return lgm.monte_carlo(context.curve("SOFR"), [start for start, _ in note.fixings],
                           lambda paths: note.reference(paths, note.fixings, notes.NOTIONAL),
                           note.reference_paths, seed=20250115, measure=note.fixings[-1][1])


def row(name, runs, expected, expected_error):
    values = runs["values"]
    cells = [name]
    if len(values) >= 2:
        value, error = statistics.fmean(values), statistics.stdev(values) / math.sqrt(len(values))
        combined = math.hypot(error, expected_error)
        cells += [f"{value:,.0f} ± {error:,.0f}", f"{expected:,.0f} ± {expected_error:,.0f}",
                  f"{(value / expected - 1) * 100:+.3f} %", f"{(value - expected) / combined:+.1f}"]
    else:
        cells += [f"{values[0]:,.0f}" if values else "none", f"{expected:,.0f} ± {expected_error:,.0f}", "", ""]
    reds = runs["reds"]
    cells.append(f"{statistics.fmean(reds):.6f} [{min(reds):.6f}, {max(reds):.6f}]" if reds else "")
    # The cost of a call that failed is that of the work up to its failure.
    failed = " (failed)" if runs.get("first_call_failed") else ""
    cells.append(f"{runs['seconds_per_1000_paths']:.2f}{failed}" if "seconds_per_1000_paths" in runs else "")
    cells.append(f"{runs['peak_growth_mb']:.1f}{failed}" if "peak_growth_mb" in runs else "")
    cells += [str(runs["warnings"]), str(len(runs["failures"]))]
    return "| " + " | ".join(cells) + " |"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", type=int, default=16, help="seeds per note (16 by default)")
    parser.add_argument("--paths", type=int, default=10_000, help="paths a call (10,000 by default)")
    parser.add_argument("--notes", nargs="*", help="the notes to run, by name (all by default)")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.seeds < 1 or args.paths < 1:
        parser.error("--seeds and --paths must be at least 1")
    if args.child:
        child(args.child, args.seeds, args.paths)
        return

    import corvane
    from conftest import example_market

    lines, remarks = [], []
    chosen = {name: note for name, note in all_notes().items() if not args.notes or name in args.notes}
    with corvane.PricingContext(**example_market()) as context:
        for name, note in chosen.items():
            print(f"{name}: scripts", file=sys.stderr, flush=True)
            runs = note_runs(name, args.seeds, args.paths)
            print(f"{name}: reference", file=sys.stderr, flush=True)
            expected, expected_error = reference(context, note)
            lines.append(row(name, runs, expected, expected_error))
            remarks += [f"- {name}, failed call: {failure}" for failure in runs["failures"]]
            if runs["first_warning"]:
                remarks.append(f"- {name}, first of {runs['warnings']} warnings: {runs['first_warning']}")
    print(f"evaluate_script on {corvane.__file__}: {args.seeds} seeds of {args.paths:,} paths a note\n")
    print("| note | script | crisp | difference | in errors | red mean [min, max] | s / 1,000 paths "
          "| peak growth MB | warnings | failed calls |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    print("\n".join(lines))
    if remarks:
        print()
        print("\n".join(remarks))


if __name__ == "__main__":
    main()
