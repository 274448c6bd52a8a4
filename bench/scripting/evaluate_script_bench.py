"""Cost of one Python PricingContext.evaluate_script of the 10-year quarterly structured coupon
(examples/scripts/structured_coupon.json, 40 events) on 1,000 paths of the example market,
through the whole binding road: reading the product, building the LGM market on the
bootstrapped curve, compiling and simulating. Run by `make bench` with the module of the
benchmark build on PYTHONPATH; the figure is the median over several rounds."""
import pathlib
import statistics
import time

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
ROUNDS = 7
CALLS_PER_ROUND = 5


def main():
    market = EXAMPLES / "market"
    context = corvane.PricingContext(corvane.QuoteStore.from_json(str(market / "quotes_usd.json")),
                                     corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json")),
                                     fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                                     fx=corvane.FxStore.from_json(str(market / "fx_rates.json")))
    product = corvane.ScriptedProduct.from_json(str(EXAMPLES / "scripts" / "structured_coupon.json"))
    with context as ctx:
        ctx.evaluate_script(product, n_paths=1000)
        rounds = []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            for _ in range(CALLS_PER_ROUND):
                ctx.evaluate_script(product, n_paths=1000)
            rounds.append((time.perf_counter() - start) / CALLS_PER_ROUND * 1e3)
    print(f"PricingContext.evaluate_script, 40-event structured coupon, 1,000 paths, median of {ROUNDS} rounds")
    print(f"  {statistics.median(rounds):8.1f} ms/call  (rounds {min(rounds):.1f} to {max(rounds):.1f})")


if __name__ == "__main__":
    main()
