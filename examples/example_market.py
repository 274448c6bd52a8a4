"""The example market as of 2025-01-15, loaded the way the example programs need it.

Run the programs from the repository root: the paths here are relative to it. Each area's
quotes ship in a file of their own (curve, volatility, CDS and equity quotes), while a
PricingContext reads one quote store, so the files an example needs are merged here.
"""
import json

import corvane

MARKET = "examples/market/"
CONFIG = "examples/config/"
TODAY = "2025-01-15"


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def quote_store(*extra_files, base="quotes_usd.json"):
    """The quotes of `base` with those of each of `extra_files` (names under examples/market/)
    added after them."""
    records = read_json(MARKET + base)
    for name in extra_files:
        records["quotes"] += read_json(MARKET + name)["quotes"]
    return corvane.QuoteStore.from_dict(records)


def market(*extra_quote_files, **extra):
    """The PricingContext arguments of the example market: the USD curve quotes merged with
    `extra_quote_files`, the curves of curves.json, the SOFR, ESTR and SONIA fixings and the FX
    rates, with the `extra` keyword arguments (surfaces, credit curves, ...) added.

    curves.json builds the EUR/USD collateral curve next to the USD curves, from EUR/USD forward
    points added to the spot rate. That is why the FX rates are needed even for a USD-only
    trade: without them the context fails with "No exchange rate path between EUR and USD"."""
    return dict(quotes=quote_store(*extra_quote_files),
                curves=corvane.CurveConfiguration.from_json(CONFIG + "curves.json"),
                fixings=corvane.FixingStore.from_json(MARKET + "fixings.json"),
                fx=corvane.FxStore.from_json(MARKET + "fx_rates.json"), **extra)


def add_equity_spots(fixings):
    """Adds the SPX closes of equity_spot_fixings.json to a fixing store. The store's own file
    keys fixings by index name, which an equity index (a tagged {"Equity": name}) is not, so the
    equity closes ship as a list of records and are added one by one."""
    for record in read_json(MARKET + "equity_spot_fixings.json"):
        fixings.add(record["index"], record["date"], record["value"])
    return fixings
