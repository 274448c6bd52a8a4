"""The README's example is the demo's code, and it runs as written from the repository root."""
import contextlib
import io
import os
import pathlib
import re

from conftest import EXAMPLES

ROOT = pathlib.Path(__file__).resolve().parents[2]


def readme_code():
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    return re.search(r"```python\n(.*?)```", text, re.S).group(1)


def test_readme_example_is_the_demo():
    demo = (EXAMPLES / "demo.py").read_text(encoding="utf-8")
    assert demo.endswith(readme_code())


def test_readme_example_prices_the_swap_and_prints_its_risk():
    out = io.StringIO()
    scope = {}
    cwd = os.getcwd()
    os.chdir(ROOT)
    try:
        with contextlib.redirect_stdout(out):
            exec(compile(readme_code(), "README.md", "exec"), scope)
    finally:
        os.chdir(cwd)
    lines = out.getvalue().splitlines()
    results = scope["results"]
    assert lines[0] == f"value      {results.price:,.2f} USD"
    assert lines[1] == f"fair rate  {results.fair_rate:.4%}"
    assert lines[2].split() == ["payment_date", "type", "amount"]
    assert [line.split()[1] for line in lines[3:7]] == ["FixedRateCoupon", "FloatingRateCoupon"] * 2
    assert lines[7].split() == ["pillar", "value"]
    # A 10-year swap's risk sits mostly on the 10-year quote.
    assert lines[8].split()[0] == "OIS_USD_SOFR_10Y" and len(lines) == 13
