"""Threads that make the first calls of a process at the same moment all finish.

A first call imports what the conversions need (datetime, numbers, dataclasses, ...), and an
import lets another thread take the interpreter lock mid-way; nothing the module keeps may
be waited on across that hand-over. Each case runs in a fresh interpreter (a child process
with a time limit) that has read nothing before its threads start: four threads making
each record reader's, constructor's and trade class's first call at once, and the workers
of docs/pricing-context.md's "Threads" block. Each attempt is a fork of that child, so each
is again the first call of its process.
"""
import os
import pathlib
import subprocess
import sys

import pytest

import corvane

SCRIPT = pathlib.Path(__file__).with_name("first_calls_in_threads.py")


@pytest.mark.parametrize("mode, repeats", [("calls", 3), ("page", 4)], ids=["each call by four threads", "threads page"])
def test_threads_making_the_first_calls_at_once_all_finish(mode, repeats):
    # The module under test, whatever the child's working directory.
    module_dir = str(pathlib.Path(corvane.__file__).resolve().parent)
    path = os.pathsep.join([module_dir] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])
    environment = dict(os.environ, PYTHONPATH=path)
    try:
        child = subprocess.run([sys.executable, str(SCRIPT), mode, str(repeats)], cwd=SCRIPT.parents[2],
                               capture_output=True, text=True, env=environment, timeout=600)
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"the child did not finish:\n{expired.stdout}")
    assert child.returncode == 0, child.stdout + child.stderr
    finished = child.stdout.splitlines()
    assert finished and all(line.endswith(f": {repeats} attempts finished") for line in finished), child.stdout
