"""Evaluating one trade many times inside one `with` block holds memory steady: nothing of an
evaluation (its position, its tape, its results, the exception of a failed one) outlives it,
and no evaluation sees what an earlier one left behind."""
import gc
import os
import sys

import pytest

import corvane
from conftest import example_market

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


def assert_steady(evaluate_once):
    for _ in range(EVALUATIONS // 10):  # allocator pools and caches settle first
        evaluate_once()
    before = footprint()
    for _ in range(EVALUATIONS):
        evaluate_once()
    after = footprint()
    resident, blocks, objects = (a - b for a, b in zip(after, before))
    # One Python object kept per evaluation (a result, an exception) would add thousands of blocks.
    assert blocks < 1_000
    assert objects < 100
    if not under_address_sanitizer():
        # 512 bytes of C++ kept per evaluation would add 5 MB; a kept tape, far more.
        assert resident < 4 * 2**20


def swap_trade(identifier, market_index, **options):
    return corvane.Trade(corvane.Swap(identifier, "2025-01-17", "2035-01-17", 1e7, 0.04, "USD", market_index,
                                      **options), "2025-01-15")


def test_ten_thousand_native_evaluations_leave_memory_python_objects_and_results_steady(example_context):
    good = swap_trade("SOFR-10Y", "SOFR")
    # Refused before anything is recorded, and after the whole valuation is recorded.
    refused = [(swap_trade("VIX-10Y", "VIX"), "Invalid value error: Index is not rate index"),
               (swap_trade("HUGE-10Y", "SOFR", spread=1e308),
                "Invalid value error: Value of trade HUGE-10Y is not finite: -inf")]
    first = example_context.evaluate(good, REQUESTS)
    expected = (first.price, first.raw_sensitivities)
    assert len(expected[1]) > 10
    count = iter(range(10**9))

    def evaluate_once():
        n = next(count)
        if n % 10 == 9:  # a failure now and then: its exception must not keep the evaluation alive
            trade, text = refused[n // 10 % 2]
            try:
                example_context.evaluate(trade, REQUESTS)
            except corvane.CorvaneError as error:
                assert str(error) == text
            else:
                pytest.fail(f"{trade.instrument.identifier} was priced")
        else:
            results = example_context.evaluate(good, REQUESTS)
            # Sweeps add into adjoints: a tape kept from one evaluation to the next would
            # show as drifting sensitivities long before it shows in memory.
            assert (results.price, results.raw_sensitivities) == expected

    assert_steady(evaluate_once)


def test_ten_thousand_calls_of_a_python_pricer_keep_nothing_either(example_context):
    class Flat:
        def evaluate(self, trade, requests, ctx):
            assert requests == REQUESTS and ctx is example_context
            return corvane.EvaluationResults(ctx.evaluation_date, trade.instrument.identifier, price=1.0,
                                             sensitivities=[("OIS_USD_SOFR_10Y", 2.0)])

    class Broken:
        def evaluate(self, trade, requests, ctx):
            return "not results"

    good = swap_trade("SOFR-10Y", "SOFR")
    example_context.register_pricer(corvane.Trade, Flat())
    example_context.register_pricer(corvane.Swap, Broken())  # reached by a bare swap
    count = iter(range(10**9))

    def evaluate_once():
        if next(count) % 10 == 9:
            with pytest.raises(corvane.CorvaneError, match="^Broken.evaluate must return EvaluationResults, got str$"):
                example_context.evaluate(good.instrument, REQUESTS)
        else:
            assert example_context.evaluate(good, REQUESTS).raw_sensitivities == [("OIS_USD_SOFR_10Y", 2.0)]

    try:
        assert_steady(evaluate_once)
    finally:
        example_context.unregister_pricer(corvane.Trade)
        example_context.unregister_pricer(corvane.Swap)


def test_a_trade_priced_in_turn_on_two_markets_gives_what_a_new_trade_gives_on_each():
    # The native road keeps the position it built for a Trade; the fixings one market
    # stores in its floating coupons must never show in the other's value or cash flows.
    requests = [corvane.Request.Value, corvane.Request.Cashflows]

    def seen(results):
        # Fixed coupons show no fixing: NaN, which only equals itself as text.
        return results.price, results.cashflows.astype(str).to_dict("list")

    kept = swap_trade("SOFR-10Y", "SOFR")
    with corvane.PricingContext(**example_market()) as mid, \
            corvane.PricingContext(**example_market(quote_level=corvane.Level.Ask)) as ask:
        fresh = {name: seen(ctx.evaluate(swap_trade("SOFR-10Y", "SOFR"), requests))
                 for name, ctx in (("mid", mid), ("ask", ask))}
        assert fresh["mid"][0] != fresh["ask"][0]
        for name, ctx in (("mid", mid), ("ask", ask), ("mid", mid), ("ask", ask)):
            assert seen(ctx.evaluate(kept, requests)) == fresh[name]
