"""The example market's curves and the demo swap's results, written as exact hex floats.

Run as a script it prints the snapshot as JSON; tests/python/test_example_snapshot.py compares
it with the stored file, so a change to any discount factor, value, cash flow or sensitivity beyond rounding
shows. Regenerate the stored file only for a deliberate change of results:

    PYTHONPATH=build/python python3 tests/python/example_snapshot.py > tests/python/data/example_snapshot.json
"""
import datetime
import json
import pathlib
import sys

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def exact(x):
    return float(x).hex()


def snapshot():
    market, config = EXAMPLES / "market", EXAMPLES / "config"
    quotes = corvane.QuoteStore.from_json(str(market / "quotes_usd.json"))
    context = corvane.PricingContext(
        quotes, corvane.CurveConfiguration.from_json(str(config / "curves.json")),
        fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
        fx=corvane.FxStore.from_json(str(market / "fx_rates.json")))
    swap = corvane.Swap("SOFR-10Y", "2025-01-17", "2035-01-17", 10_000_000, 0.04, "USD", "SOFR")
    out = {"curves": {}}
    with context:
        reference = datetime.date.fromisoformat(str(quotes.reference_date))
        grid = [reference + datetime.timedelta(days=d) for d in range(1, 50 * 366, 97)]
        for curve in context.curves():
            nodes = curve.nodes()
            out["curves"][str(curve.market_index)] = {
                "nodes": [[str(d), exact(v)] for d, v in zip(nodes["date"], nodes["discount_factor"])],
                "grid": [[d.isoformat(), exact(curve.discount_factor(d.isoformat()))] for d in grid],
            }
        results = context.evaluate(corvane.Trade(swap, quotes.reference_date),
                                   ["Value", "FairRate", "Cashflows", "Sensitivities"])
        out["value"] = exact(results.price)
        out["fair_rate"] = exact(results.fair_rate)
        flows = results.cashflows
        out["cashflows"] = [
            [str(v) if not isinstance(v, float) else exact(v) for v in row]
            for row in flows.itertuples(index=False)]
        out["cashflow_columns"] = list(flows.columns)
        risk = results.sensitivities
        out["sensitivities"] = [[label, exact(v)] for label, v in zip(risk["pillar"], risk["value"])]
    return out


if __name__ == "__main__":
    json.dump(snapshot(), sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")
