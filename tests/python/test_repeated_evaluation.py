"""Evaluating one trade many times inside one `with` block holds memory steady: nothing of an
evaluation (its position, its tape, its results, the exception of a failed one) outlives it,
and no evaluation sees what an earlier one left behind."""
import gc
import os
import pathlib
import sys

import pytest

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
EVALUATIONS = 10_000
REQUESTS = [corvane.Request.Value, corvane.Request.Sensitivities]


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def footprint():
    gc.collect()
    return resident_bytes(), sys.getallocatedblocks(), len(gc.get_objects())


def under_address_sanitizer():
    # The sanitizer keeps freed memory in quarantine, so resident memory grows there without a leak.
    return "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.fixture(scope="module")
def context():
    market = EXAMPLES / "market"
    quotes = corvane.QuoteStore.from_json(str(market / "quotes_usd.json"))
    curves = corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json"))
    with corvane.PricingContext(quotes, curves, fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                                fx=corvane.FxStore.from_json(str(market / "fx_rates.json"))) as ctx:
        yield ctx


def test_ten_thousand_evaluations_leave_memory_python_objects_and_results_steady(context):
    swap = corvane.Swap("SOFR-10Y", "2025-01-17", "2035-01-17", 1e7, 0.04, "USD", "SOFR")
    good = corvane.Trade(swap, "2025-01-15")
    refused = corvane.Trade(corvane.Swap("VIX-10Y", "2025-01-17", "2035-01-17", 1e7, 0.04, "USD", "VIX"), "2025-01-15")
    first = context.evaluate(good, REQUESTS)
    expected = (first.price, first.raw_sensitivities)
    assert len(expected[1]) > 10

    def evaluate_many(count):
        for i in range(count):
            if i % 10 == 9:  # a failure now and then: its exception must not keep the evaluation alive
                try:
                    context.evaluate(refused, REQUESTS)
                except corvane.CorvaneError as error:
                    assert str(error) == "Invalid value error: Index is not rate index"
                else:
                    pytest.fail("a swap on a volatility index was priced")
            else:
                results = context.evaluate(good, REQUESTS)
                # Sweeps add into adjoints: a tape kept from one evaluation to the next would
                # show as drifting sensitivities long before it shows in memory.
                assert (results.price, results.raw_sensitivities) == expected

    evaluate_many(EVALUATIONS // 10)  # allocator pools and caches settle first
    before = footprint()
    evaluate_many(EVALUATIONS)
    after = footprint()
    resident, blocks, objects = (a - b for a, b in zip(after, before))
    # One Python object kept per evaluation (a result, an exception) would add thousands of blocks.
    assert blocks < 1_000
    assert objects < 100
    if not under_address_sanitizer():
        # 512 bytes of C++ kept per evaluation would add 5 MB; a kept tape, far more.
        assert resident < 4 * 2**20
