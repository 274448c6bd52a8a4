"""A short seeded run of the fuzz harness (fuzz/run.py) over every entry point finds nothing.

The full runs are `make fuzz` and `make fuzz-sanitize`; this one keeps every entry point
and the harness itself exercised by `make test`.
"""
import os
import pathlib
import re
import subprocess
import sys

from conftest import EXAMPLES

RUN = EXAMPLES.parent / "fuzz" / "run.py"
COUNT = 300
SEED = 1
# A real hang runs forever; a loaded test machine can stretch one input past the harness's
# default second, so the smoke run allows ten before it calls an input a hang.
TIMEOUT_SECONDS = 10


def findings_of(folder):
    found = []
    for path in sorted(pathlib.Path(folder).glob("*.txt")):
        text = path.read_text(encoding="utf-8", errors="replace")
        fields = dict(re.findall(r"^(entry|outcome): (.*)$", text, re.M))
        found.append((fields["entry"], fields["outcome"], path.name))
    return found


def test_a_short_seeded_run_over_every_entry_point_finds_nothing(tmp_path):
    jobs = min(8, os.cpu_count() or 2)
    run = subprocess.run([sys.executable, str(RUN), "--count", str(COUNT), "--seed", str(SEED), "--jobs", str(jobs),
                          "--timeout", str(TIMEOUT_SECONDS), "--findings", str(tmp_path)], capture_output=True, text=True, timeout=600)
    assert "inputs/s" in run.stdout, run.stdout + run.stderr
    found = findings_of(tmp_path)
    assert (run.returncode != 0) == bool(found), run.stdout
    assert not found, f"findings (replay each with fuzz/run.py --replay):\n{run.stdout}"
