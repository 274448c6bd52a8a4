"""What the Python tests share: exact error matching and the example market under examples/.

The plain functions are imported (`from conftest import raises_exactly`) where a module needs
them at import time or in a helper; the fixtures serve the tests that take them as arguments.
"""
import contextlib
import json
import pathlib
import re

import pytest

import corvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def raises_exactly(text, kind=corvane.CorvaneError):
    """pytest.raises for an error of `kind` whose message is `text` and nothing more."""
    return pytest.raises(kind, match="^" + re.escape(text) + "$")


@contextlib.contextmanager
def raises_noted(text, notes, kind=corvane.CorvaneError):
    """raises_exactly, for an error that carries exactly the notes `notes` (add_note), in order."""
    with raises_exactly(text, kind) as caught:
        yield caught
    assert getattr(caught.value, "__notes__", []) == list(notes)


CSA_ROADS = ["constructor", "dict", "json"]


def csa_terms_made_by(road, record, tmp_path):
    """A maker of CsaTerms from `record` by the road named: the constructor, from_dict or
    from_json (of a file in `tmp_path`)."""
    if road == "constructor":
        required = ("collateral_index", "collateral_currency", "credit_spread", "recovery")
        return lambda: corvane.CsaTerms(*(record[key] for key in required),
                                        **{key: value for key, value in record.items() if key not in required})
    if road == "dict":
        return lambda: corvane.CsaTerms.from_dict(record)
    path = tmp_path / "csa.json"
    path.write_text(json.dumps(record))
    return lambda: corvane.CsaTerms.from_json(str(path))


def csa_refusal_on(road, tmp_path, text):
    """raises_exactly for a refusal of the terms' reading, as `road` reports it."""
    prefix = {"constructor": "", "dict": "invalid csa terms: ",
              "json": f"invalid csa terms in '{tmp_path / 'csa.json'}': "}[road]
    return raises_exactly(prefix + "Invalid value error: " + text)


def example_quotes():
    return corvane.QuoteStore.from_json(str(EXAMPLES / "market" / "quotes_usd.json"))


def example_curves():
    return corvane.CurveConfiguration.from_json(str(EXAMPLES / "config" / "curves.json"))


def example_curves_quoted_on(day_counter):
    """The example curve configurations, every curve quoting its rates on `day_counter`: the
    same discount factors at the pillar dates, other year fractions between them."""
    records = json.loads((EXAMPLES / "config" / "curves.json").read_text())
    return [corvane.CurveConfiguration.from_dict(dict(record, day_counter=day_counter)) for record in records]


def example_market(**extra):
    """The PricingContext arguments of the example market: quotes, curves, fixings and FX rates,
    new objects on each call, with `extra` keyword arguments added."""
    market = EXAMPLES / "market"
    return dict(quotes=example_quotes(), curves=example_curves(),
                fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                fx=corvane.FxStore.from_json(str(market / "fx_rates.json")), **extra)


def example_fx_equity_market(*extra_quote_files):
    """The example market with the volatility and SPX option quotes (and those of each of
    `extra_quote_files` under examples/market/), the EURUSD and SPX surfaces and the SPX spot
    fixings (added one by one: a fixings file keys only indices without payload)."""
    market, config = EXAMPLES / "market", EXAMPLES / "config"
    records = json.loads((market / "quotes_usd.json").read_text())
    for name in ("quotes_vol.json", "quotes_equity.json", *extra_quote_files):
        records["quotes"] += json.loads((market / name).read_text())["quotes"]
    arguments = example_market()
    for fixing in json.loads((market / "equity_spot_fixings.json").read_text()):
        arguments["fixings"].add(fixing["index"], fixing["date"], fixing["value"])
    surfaces = (corvane.VolatilitySurfaceConfiguration.from_json(str(config / "volatility_surfaces.json"))
                + corvane.VolatilitySurfaceConfiguration.from_json(str(config / "volatility_surfaces_equity.json")))
    return arguments | {"quotes": corvane.QuoteStore.from_dict(records), "volatility_surfaces": surfaces}


@pytest.fixture
def quotes():
    """A new store of the example USD quotes."""
    return example_quotes()


@pytest.fixture(scope="module")
def example_context():
    """The example market bootstrapped once per test module, open for the whole module."""
    with corvane.PricingContext(**example_market()) as ctx:
        yield ctx


def volatility_quote_records():
    """The example volatility quotes (swaptions, TermSOFR3m caplets, EUR/USD options) as records."""
    return json.loads((EXAMPLES / "market" / "quotes_vol.json").read_text())["quotes"]


def example_volatility_quotes_with(moved, shift):
    """The example curve and volatility quotes with the mid of `moved` alone shifted: a
    scenario would not always do, as its target's segments select every quote holding them
    (one naming 5Y_5Y also moves 1Y_5Y and 2Y_5Y)."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += volatility_quote_records()
    for record in records["quotes"]:
        if record["identifier"] == moved:
            record["mid"] += shift
    return corvane.QuoteStore.from_dict(records)


def example_volatility_market(extra_quotes=(), **extra):
    """example_market with the volatility quotes added to the curve quotes (and `extra_quotes`
    after them) and the example surface and cube configurations, new objects on each call."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += volatility_quote_records() + list(extra_quotes)
    config = EXAMPLES / "config"
    market = dict(volatility_surfaces=corvane.VolatilitySurfaceConfiguration.from_json(
                      str(config / "volatility_surfaces.json")),
                  volatility_cubes=corvane.VolatilityCubeConfiguration.from_json(
                      str(config / "volatility_cubes.json")))
    market.update(extra)
    return example_market(**market) | {"quotes": corvane.QuoteStore.from_dict(records)}
