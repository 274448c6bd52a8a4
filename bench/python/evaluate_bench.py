"""Cost of one Python PricingContext.evaluate of the 10-year SOFR swap on the example market,
through the whole binding road: request conversion, the position built from the Trade, the
native valuation and the conversion of its results. Run by `make bench` with the module of
the benchmark build on PYTHONPATH.

Each figure is the median over several rounds of the time per call of one round of calls,
so a round disturbed by the machine does not move it."""
import pathlib
import statistics
import sys
import time

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
CALLS_PER_ROUND = 2000
ROUNDS = 7


def microseconds_per_call(evaluate):
    for _ in range(CALLS_PER_ROUND // 10):  # warm the caches and the allocator
        evaluate()
    rounds = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(CALLS_PER_ROUND):
            evaluate()
        rounds.append((time.perf_counter() - start) / CALLS_PER_ROUND * 1e6)
    return statistics.median(rounds), min(rounds), max(rounds)


def main():
    market = EXAMPLES / "market"
    quotes = corvane.QuoteStore.from_json(str(market / "quotes_usd.json"))
    context = corvane.PricingContext(quotes, corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json")),
                                     fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                                     fx=corvane.FxStore.from_json(str(market / "fx_rates.json")))
    swap = corvane.Swap("SOFR-10Y", "2025-01-17", "2035-01-17", 10_000_000, 0.04, "USD", "SOFR")
    trade = corvane.Trade(swap, quotes.reference_date)
    cases = {
        "value": [corvane.Request.Value],
        "value and sensitivities": [corvane.Request.Value, corvane.Request.Sensitivities],
    }
    print(f"PricingContext.evaluate, 10-year SOFR swap, median of {ROUNDS} rounds of {CALLS_PER_ROUND} calls")
    with context as ctx:
        for name, requests in cases.items():
            median, fastest, slowest = microseconds_per_call(lambda: ctx.evaluate(trade, requests))
            print(f"  {name:<26} {median:8.1f} us/call  (rounds {fastest:.1f} to {slowest:.1f})")
        bond = corvane.FixedRateBond("UST-10Y", "2025-01-15", "2035-01-15", 1_000_000, 0.0425, "USD")
        held = corvane.Trade(bond, quotes.reference_date, pricing_anchor=corvane.BondPricingAnchor.clean_price(98.5))
        print("  10-year bond at a clean price:")
        for name, requests in {**cases, "yield and Z-spread": ["YieldToMaturity", "ZSpread"]}.items():
            median, fastest, slowest = microseconds_per_call(lambda: ctx.evaluate(held, requests))
            print(f"  {name:<26} {median:8.1f} us/call  (rounds {fastest:.1f} to {slowest:.1f})")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
