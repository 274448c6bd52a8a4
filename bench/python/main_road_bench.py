"""The main road side by side: six figures of corvane and, when the peer's Python package
QuantLib imports, the same market timed through it in the same run.

corvane, on the 30 SOFR OIS quotes of the example market (1W to 30Y, log-linear discount
factors, Actual/360):
  1. entering `with PricingContext(...)`: the Python road and the bootstrap;
  2. the C++ bootstrap with its full quote Jacobian (corvane_bench,
     BM_SolveThirtyInstrumentSofrCurveWithQuoteSensitivities);
  3. the value of the 10-year SOFR swap from Python evaluate;
  4. its value and all 30 sensitivities from Python evaluate;
  5. the AD cost ratio (BM_DualOverDoubleRatio);
  6. one discount-factor query on 30 log-linear pillars, double (BM_DiscountFactorQuery30LogLinear).
The peer: its bootstrap alone (a new curve, and the same curve again after a quote change;
ratios use the faster of the two), its NPV on a built curve and its NPV under central bumps of
all 30 quotes; then the ratios against the targets.

    PYTHONPATH=build-bench/python python3 bench/python/main_road_bench.py --bench build-bench/corvane_bench
"""
import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import time

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
INSTRUMENTS = 30
ROUNDS = 7
SWAP_START, SWAP_END, NOTIONAL, FIXED_RATE = "2025-01-17", "2035-01-17", 10_000_000, 0.04
# Each ratio's target: our figure over the peer's.
TARGETS = {"context entry / peer bootstrap": 0.35, "C++ bootstrap+Jacobian / peer bootstrap": 0.25,
           "swap value / peer NPV": 0.35, "value+sensitivities / peer NPV": 0.6}


def median_seconds(call, calls_per_round):
    """The median over ROUNDS rounds of the time per call, after a warm-up round."""
    for _ in range(max(1, calls_per_round // 10)):
        call()
    rounds = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(calls_per_round):
            call()
        rounds.append((time.perf_counter() - start) / calls_per_round)
    return statistics.median(rounds)


def sofr_quotes():
    """The first 30 SOFR OIS identifiers of the example curve configuration, 1W to 30Y."""
    curves = json.loads((EXAMPLES / "config" / "curves.json").read_text())
    sofr = next(c for c in curves if c["market_index"] == "SOFR")
    return sofr, sofr["quotes"][:INSTRUMENTS]


def corvane_figures():
    market = EXAMPLES / "market"
    quotes = corvane.QuoteStore.from_json(str(market / "quotes_usd.json"))
    sofr, identifiers = sofr_quotes()
    configuration = corvane.CurveConfiguration.from_dict(dict(sofr, quotes=identifiers))
    fixings = corvane.FixingStore.from_json(str(market / "fixings.json"))
    fx = corvane.FxStore.from_json(str(market / "fx_rates.json"))
    context = corvane.PricingContext(quotes, [configuration], fixings=fixings, fx=fx)

    def enter():
        with context:
            pass

    figures = {"entry": median_seconds(enter, 50)}
    trade = corvane.Trade(corvane.Swap("SOFR-10Y", SWAP_START, SWAP_END, NOTIONAL, FIXED_RATE, "USD", "SOFR"),
                          quotes.reference_date)
    value_only = [corvane.Request.Value]
    with_sensitivities = [corvane.Request.Value, corvane.Request.Sensitivities]
    with context as ctx:
        figures["price"] = ctx.evaluate(trade, value_only).price
        figures["value"] = median_seconds(lambda: ctx.evaluate(trade, value_only), 2000)
        figures["value+sensitivities"] = median_seconds(lambda: ctx.evaluate(trade, with_sensitivities), 2000)
    return figures


def native_figures(binary):
    """Seconds (or the counter) of each benchmark by name, medians of 5 repetitions; None
    for a benchmark the binary does not have."""
    names = {"bootstrap": "BM_SolveThirtyInstrumentSofrCurveWithQuoteSensitivities",
             "ad ratio": "BM_DualOverDoubleRatio", "df query": "BM_DiscountFactorQuery30LogLinear"}
    figures = dict.fromkeys(names)
    if binary is None or not pathlib.Path(binary).exists():
        return figures
    pattern = "^(" + "|".join(names.values()) + ")"
    run = subprocess.run([binary, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        return figures
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for entry in json.loads(run.stdout)["benchmarks"]:
        if entry.get("aggregate_name") != "median":
            continue
        for key, name in names.items():
            if entry["run_name"].startswith(name) and figures[key] is None:
                figures[key] = entry["ratio"] if key == "ad ratio" else entry["real_time"] * scale[entry["time_unit"]]
    return figures


def peer_figures(identifiers):
    """The peer on the same quotes: its OIS helpers over the SOFR index, a piecewise
    log-linear discount curve on Actual/360, and the same swap."""
    import QuantLib as ql

    rates = {q["identifier"]: q["mid"] for q in json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())["quotes"]}
    reference = ql.Date(15, ql.January, 2025)
    ql.Settings.instance().evaluationDate = reference
    handle = ql.RelinkableYieldTermStructureHandle()
    sofr = ql.Sofr(handle)
    quotes = [ql.SimpleQuote(rates[identifier]) for identifier in identifiers]
    helpers = [ql.OISRateHelper(2, ql.Period(identifier.rsplit("_", 1)[1]), ql.QuoteHandle(quote), sofr)
               for identifier, quote in zip(identifiers, quotes)]

    def build_curve():
        curve = ql.PiecewiseLogLinearDiscount(reference, helpers, ql.Actual360())
        curve.enableExtrapolation()
        curve.discount(reference + ql.Period(30, ql.Years))  # the bootstrap runs here
        return curve

    figures = {"new curve": median_seconds(build_curve, 50)}
    curve = build_curve()
    far = reference + ql.Period(30, ql.Years)
    first, nudged = quotes[0].value(), [False]

    def bootstrap_again():
        # The same curve bootstrapped again after a quote moved by a hair: none of the
        # set-up a new curve pays for, so the cheaper of the peer's two figures.
        nudged[0] = not nudged[0]
        quotes[0].setValue(first + 1e-8 if nudged[0] else first)
        curve.discount(far)

    figures["again"] = median_seconds(bootstrap_again, 50)
    quotes[0].setValue(first)
    # Ratios are taken against the peer's faster figure, so a ratio never flatters us.
    figures["bootstrap"] = min(figures["new curve"], figures["again"])
    handle.linkTo(curve)
    schedule = ql.MakeSchedule(ql.Date(17, ql.January, 2025), ql.Date(17, ql.January, 2035), ql.Period(6, ql.Months),
                               calendar=sofr.fixingCalendar(), convention=ql.ModifiedFollowing)
    swap = ql.OvernightIndexedSwap(ql.Swap.Receiver, NOTIONAL, schedule, FIXED_RATE, ql.Actual360(), sofr)
    swap.setPricingEngine(ql.DiscountingSwapEngine(handle))
    figures["price"] = swap.NPV()

    def npv():
        # Forced by the swap's own recalculate: the engine runs again on the built curve,
        # which is not bootstrapped again (relinking the handle to the same curve would not
        # notify the swap at all).
        swap.recalculate()
        return swap.NPV()

    figures["npv"] = median_seconds(npv, 2000)

    def bumped_npvs():
        # A changed quote makes the curve bootstrap again before the NPV.
        for quote in quotes:
            level = quote.value()
            quote.setValue(level + 1e-6)
            swap.NPV()
            quote.setValue(level - 1e-6)
            swap.NPV()
            quote.setValue(level)
        swap.NPV()

    figures["bumped"] = median_seconds(bumped_npvs, 3)
    return figures


def show(value, unit):
    if value is None:
        return "not available"
    return f"{value / {'ms': 1e-3, 'us': 1e-6, 'ns': 1e-9}[unit]:10.3f} {unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", help="the corvane_bench binary")
    binary = parser.parse_args().bench
    _, identifiers = sofr_quotes()
    ours = corvane_figures()
    native = native_figures(binary)
    print(f"corvane main road: {INSTRUMENTS} SOFR OIS quotes {identifiers[0]} .. {identifiers[-1]}, "
          f"medians of {ROUNDS} rounds")
    print(f"  1. Python context entry                      {show(ours['entry'], 'ms')}")
    print(f"  2. C++ bootstrap + full quote Jacobian       {show(native['bootstrap'], 'ms')}")
    print(f"  3. swap value from Python evaluate           {show(ours['value'], 'us')}")
    print(f"  4. value + 30 sensitivities from Python      {show(ours['value+sensitivities'], 'us')}")
    ratio = native["ad ratio"]
    print(f"  5. AD ratio (Dual over double)               {'not available' if ratio is None else f'{ratio:10.3f}'}")
    print(f"  6. DF query, 30 log-linear pillars, double   {show(native['df query'], 'ns')}")
    try:
        import QuantLib  # noqa: F401  (the peer, timed as a black box)
    except ImportError:
        print("peer: the QuantLib Python package is not installed; its figures are skipped")
        sys.stdout.flush()
        return
    peer = peer_figures(identifiers)
    print(f"peer (QuantLib {QuantLib.__version__}) on the same quotes")
    print(f"  bootstrap (new curve, first discount)        {show(peer['new curve'], 'ms')}")
    print(f"  bootstrap again after a quote change         {show(peer['again'], 'ms')}")
    print(f"  swap NPV on the built curve (recalculate)    {show(peer['npv'], 'us')}")
    print(f"  NPV under central bumps of all 30 quotes     {show(peer['bumped'], 'ms')}")
    print(f"  10-year swap value: corvane {ours['price']:,.2f}, peer {peer['price']:,.2f} "
          f"(difference {ours['price'] - peer['price']:,.2f})")
    ratios = {"context entry / peer bootstrap": ours["entry"] / peer["bootstrap"],
              "C++ bootstrap+Jacobian / peer bootstrap": None if native["bootstrap"] is None
              else native["bootstrap"] / peer["bootstrap"],
              "swap value / peer NPV": ours["value"] / peer["npv"],
              "value+sensitivities / peer NPV": ours["value+sensitivities"] / peer["npv"]}
    print("ratios against the targets")
    for name, value in ratios.items():
        if value is None:
            print(f"  {name:<42} not available")
            continue
        verdict = "met" if value <= TARGETS[name] else "missed"
        print(f"  {name:<42} {value:6.3f}  (target <= {TARGETS[name]:.2f}: {verdict})")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
