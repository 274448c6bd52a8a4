"""Cost of one round of a script loop over a long range, through PricingContext.evaluate_script
on the example market: `for i in range(0, 100000) { payout += 1; }` on 16 paths, in
nanoseconds per round (target at most 150), the median over several rounds of calls. With
--long, also the seconds of `s = 0; for i in range(0, 99999) { s += i; }` on the default
1,000 paths, once. Run by `make bench` with the module of the benchmark build on PYTHONPATH;
any other build's module can be timed the same way by putting it there instead."""
import argparse
import pathlib
import statistics
import time

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
ROUNDS = 7
LGM = {"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}


def loop_product(code, result):
    return corvane.ScriptedProduct.from_dict({"events": [{"date": "2025-01-15", "code": code}], "currency": "USD",
                                              "discount_index": "SOFR", "result_variable": result, "models": [LGM]})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--long", action="store_true", help="also time the 99,999-round loop on 1,000 paths")
    arguments = parser.parse_args()
    market = EXAMPLES / "market"
    context = corvane.PricingContext(corvane.QuoteStore.from_json(str(market / "quotes_usd.json")),
                                     corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json")),
                                     fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                                     fx=corvane.FxStore.from_json(str(market / "fx_rates.json")))
    payout = loop_product("payout = 0; for i in range(0, 100000) { payout += 1; }", "payout")
    rounds_per_call = 16 * 100_001
    with context as ctx:
        assert ctx.evaluate_script(payout, n_paths=16)["payout"] == 100_001.0
        per_round = []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            ctx.evaluate_script(payout, n_paths=16)
            per_round.append((time.perf_counter() - start) / rounds_per_call * 1e9)
        print(f"evaluate_script, for i in range(0, 100000) {{ payout += 1; }}, 16 paths, median of {ROUNDS} calls")
        print(f"  {statistics.median(per_round):8.1f} ns/round  (calls {min(per_round):.1f} to {max(per_round):.1f})")
        if arguments.long:
            total = loop_product("s = 0; for i in range(0, 99999) { s += i; }", "s")
            start = time.perf_counter()
            ctx.evaluate_script(total)
            print("evaluate_script, s = 0; for i in range(0, 99999) { s += i; }, 1,000 paths, one call")
            print(f"  {time.perf_counter() - start:8.1f} s")


if __name__ == "__main__":
    main()
