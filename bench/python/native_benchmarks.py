"""What the Python benchmark scripts share to time corvane_bench: pinning to one core, and a
binary's named benchmarks, which of them it has and one round of them.

    benchmarks = NativeBenchmarks("build-bench/corvane_bench", {"tree": "BM_CallableTree480StepsValueOnly"})
    seconds = benchmarks.round(0.2)["tree"]  # CPU seconds per iteration
"""
import json
import os
import pathlib
import subprocess
import sys


def pin_to_one_core(requested):
    """Pins this process, and the benchmark binary it starts, to one core; returns it."""
    if not hasattr(os, "sched_setaffinity"):
        return None
    allowed = sorted(os.sched_getaffinity(0))
    core = allowed[-1] if requested is None else requested
    os.sched_setaffinity(0, {core})
    return core


def of_benchmark(run_name, name):
    """Whether a run is of the benchmark `name`: its name alone, or with a setting after a
    slash (BM_X/iterations:5)."""
    return run_name == name or run_name.startswith(name + "/")


class NativeBenchmarks:
    """A corvane_bench and benchmarks of it by key: which it has, and one round of them."""

    def __init__(self, binary, names):
        self.binary = binary
        self.names = names
        self.present = set()
        self.problem = None
        if binary is None or not pathlib.Path(binary).exists():
            self.problem = "n/a (no corvane_bench)"
            return
        listed = subprocess.run([binary, "--benchmark_list_tests"], capture_output=True, text=True, check=False)
        if listed.returncode != 0:
            self.problem = "n/a (corvane_bench failed)"
            return
        runs = listed.stdout.split()
        self.present = {key for key, name in names.items() if any(of_benchmark(run, name) for run in runs)}

    def missing(self, key):
        """Why `key` has no figure, or None when it has one."""
        if self.problem:
            return self.problem
        return None if key in self.present else "n/a (benchmark missing)"

    def round(self, min_time):
        """CPU seconds per iteration of each present benchmark, from one run of the binary
        spending `min_time` seconds on each."""
        if not self.present:
            return {}
        pattern = "^(" + "|".join(self.names[key] for key in sorted(self.present)) + ")(/|$)"
        run = subprocess.run([self.binary, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                              f"--benchmark_min_time={min_time}"],
                             capture_output=True, text=True, check=False)
        if run.returncode != 0:
            print(f"{self.binary} failed this round: {run.stderr.strip()[-300:]}", file=sys.stderr)
            return {}
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
        figures = {}
        for entry in json.loads(run.stdout)["benchmarks"]:
            if entry.get("run_type", "iteration") != "iteration":
                continue
            for key in self.present:
                if of_benchmark(entry["run_name"], self.names[key]) and key not in figures:
                    figures[key] = entry["cpu_time"] * scale[entry["time_unit"]]
        return figures
