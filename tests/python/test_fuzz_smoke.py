"""A short seeded run of the fuzz harness (fuzz/run.py) over every entry point finds nothing.

The full runs are `make fuzz` and `make fuzz-sanitize`; this one keeps every entry point
and the harness itself exercised by `make test`.
"""
import os
import pathlib
import re
import subprocess
import sys

import pytest

from conftest import EXAMPLES

RUN = EXAMPLES.parent / "fuzz" / "run.py"
COUNT = 300
SEED = 1

# Faults the run still finds, each as (entry, outcome, pattern in the saved finding). While
# every finding matches one of these the test is an expected failure, and any other finding
# fails it. Delete a line once its fault is fixed.
KNOWN = [
    # Objects made by cls.__new__(cls) are read as if constructed: panics, out-of-range reads,
    # crashes and garbage sizes.
    ("new", "other|crash|hang|memory", r"input: \w+\.__new__"),
    # run_xva hands back NaN values for some configurations.
    ("xva", "nonfinite", r"result\[\d\]"),
]


def findings_of(folder):
    found = []
    for path in sorted(pathlib.Path(folder).glob("*.txt")):
        text = path.read_text(encoding="utf-8", errors="replace")
        fields = dict(re.findall(r"^(entry|outcome): (.*)$", text, re.M))
        found.append((fields["entry"], fields["outcome"], text, path.name))
    return found


def is_known(entry, outcome, text):
    return any((known_entry in (None, entry)) and re.fullmatch(outcomes, outcome) and re.search(pattern, text)
               for known_entry, outcomes, pattern in KNOWN)


def test_a_short_seeded_run_over_every_entry_point_finds_nothing(tmp_path):
    jobs = min(8, os.cpu_count() or 2)
    run = subprocess.run([sys.executable, str(RUN), "--count", str(COUNT), "--seed", str(SEED), "--jobs", str(jobs),
                          "--findings", str(tmp_path)], capture_output=True, text=True, timeout=600)
    assert "inputs/s" in run.stdout, run.stdout + run.stderr
    found = findings_of(tmp_path)
    assert (run.returncode != 0) == bool(found), run.stdout
    unknown = [name for entry, outcome, text, name in found if not is_known(entry, outcome, text)]
    assert not unknown, f"new findings (replay each with fuzz/run.py --replay):\n{run.stdout}"
    if found:
        pytest.xfail(f"{len(found)} finding(s), all of faults not fixed yet:\n" + "\n".join(n for *_, n in found))
