"""The example market's curves and the demo swap, bit for bit against the stored snapshot."""
import json
import pathlib

from example_snapshot import snapshot

STORED = pathlib.Path(__file__).resolve().parent / "data" / "example_snapshot.json"


def test_curves_and_the_demo_swap_reproduce_the_stored_snapshot_exactly():
    stored = json.loads(STORED.read_text())
    current = json.loads(json.dumps(snapshot()))
    for key in sorted(stored):
        assert current[key] == stored[key], key
    assert sorted(current) == sorted(stored)
