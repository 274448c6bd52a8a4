"""Value and sensitivities under a calibrated Hull-White sigma, this build beside a baseline's.

A calibrated sigma moves with every market input its calibration read, so a valuation with
sensitivities records the calibration's equations on the tape besides the product. These rows
show what that costs: this build's corvane_bench and a baseline's (the previous main, built with
the same benchmark sources), each run in turn in every round, so both see the same minutes of a
shared machine.

Every figure is CPU time per evaluation (market-data answer, calibration, valuation and sweep),
the median of ROUNDS rounds pinned to one core; the ratio is the median of the per-round
ratios, against the target ours / baseline <= 1.5. The rows:
  1. the 5Y-into-10Y payer swaption on 10 million, sigma calibrated to the co-terminal ATM 1Y,
     2Y and 5Y into 10Y swaptions (BM_FiveIntoTenSwaptionCalibratedSigmaValueAndSensitivities);
  2. the ten-year callable, sigma calibrated to the ATM 1Y, 2Y and 5Y into 5Y swaptions, on the
     tree (BM_CallableTreeCalibratedValueAndSensitivities);
  3. the same on the Fourier engine (BM_CallableFourierCalibratedValueAndSensitivities);
and, for scale, the fixed-sigma swaption's and the ten-year callable's on each engine.

A benchmark a binary does not have prints "n/a (benchmark missing)"; without a baseline the
table has this build's column only.

    python3 bench/python/calibrated_risk_bench.py --bench build-bench/corvane_bench \\
        --baseline ../main-bench/corvane_bench
"""
import argparse
import statistics

from native_benchmarks import NativeBenchmarks, pin_to_one_core

ROUNDS = 5
BENCHMARK_MIN_TIME = 0.2  # seconds each binary spends on each benchmark in a round
TARGET = 1.5
# Rows: label, benchmark, whether the target applies.
ROWS = [
    ("swaption, calibrated", "BM_FiveIntoTenSwaptionCalibratedSigmaValueAndSensitivities", True),
    ("callable tree, calibrated", "BM_CallableTreeCalibratedValueAndSensitivities", True),
    ("callable Fourier, calibrated", "BM_CallableFourierCalibratedValueAndSensitivities", True),
    ("swaption, fixed sigma", "BM_FiveIntoTenSwaptionFixedSigmaValueAndSensitivities", False),
    ("callable tree, fixed sigma", "BM_CallableTreeValueOasSensitivitiesFromOas", False),
    ("callable Fourier, fixed sigma", "BM_CallableFourierValueOasSensitivitiesFromOas", False),
]
NAMES = {label: name for label, name, _ in ROWS}


def seconds_text(seconds):
    return f"{seconds * 1e3:10.3f} ms" if seconds >= 1e-3 else f"{seconds * 1e6:10.1f} us"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", required=True, help="this build's corvane_bench")
    parser.add_argument("--baseline", help="the baseline's corvane_bench")
    parser.add_argument("--cpu", type=int, help="the core to pin to (default: the last one allowed)")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    arguments = parser.parse_args()
    core = pin_to_one_core(arguments.cpu)
    ours = NativeBenchmarks(arguments.bench, NAMES)
    baseline = NativeBenchmarks(arguments.baseline, NAMES) if arguments.baseline else None
    figures = {"ours": [], "baseline": []}
    for _ in range(arguments.rounds):
        figures["ours"].append(ours.round(BENCHMARK_MIN_TIME))
        if baseline is not None:
            figures["baseline"].append(baseline.round(BENCHMARK_MIN_TIME))

    print(f"Calibrated Hull-White risk, CPU time per evaluation, median of {arguments.rounds} rounds"
          + (f" on core {core}" if core is not None else ""))
    print(f"{'':32}{'this build':>14}{'baseline':>14}{'ratio':>8}  target")
    for label, _, targeted in ROWS:
        mine = [round_[label] for round_ in figures["ours"] if label in round_]
        theirs = [round_[label] for round_ in figures["baseline"] if label in round_]
        ours_text = ours.missing(label) or seconds_text(statistics.median(mine))
        if baseline is None:
            print(f"{label:32}{ours_text:>14}")
            continue
        theirs_text = baseline.missing(label) or seconds_text(statistics.median(theirs))
        ratio_text, verdict = "", ""
        if mine and theirs:
            ratios = [round_[label] / other[label] for round_, other in zip(figures["ours"], figures["baseline"])
                      if label in round_ and label in other]
            ratio = statistics.median(ratios)
            ratio_text = f"{ratio:8.2f}"
            if targeted:
                verdict = f"  <= {TARGET}: {'met' if ratio <= TARGET else 'MISSED'}"
        print(f"{label:32}{ours_text:>14}{theirs_text:>14}{ratio_text:>8}{verdict}")


if __name__ == "__main__":
    main()
