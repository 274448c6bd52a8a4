import json
import math
import re

import pytest

import corvane
from corvane import CorvaneError, Currency, FixingStore, FxStore, MarketIndex, QuoteStore, Scenario, ScenarioType
from conftest import EXAMPLES

MARKET = EXAMPLES / "market"


@pytest.fixture(scope="module")
def usd_quotes_dict():
    return json.loads((MARKET / "quotes_usd.json").read_text())


@pytest.fixture
def small_store():
    return QuoteStore.from_dict({"reference_date": "2024-01-02", "quotes": [
        {"identifier": "OIS_USD_SOFR_1Y", "mid": 0.05, "bid": 0.049, "ask": 0.051},
        {"identifier": "OIS_USD_SOFR_10Y", "mid": 0.04},
        {"identifier": "Cds_abc_USD_5Y", "bid": 0.01, "ask": 0.012},
    ]})


def test_example_market_loads_the_same_from_file_and_dict(usd_quotes_dict):
    from_file = QuoteStore.from_json(str(MARKET / "quotes_usd.json"))
    from_dict = QuoteStore.from_dict(usd_quotes_dict)
    assert from_file.identifiers() == from_dict.identifiers()
    assert from_file.to_dataframe().equals(from_dict.to_dataframe())
    assert len(from_file) == len(usd_quotes_dict["quotes"])
    assert str(from_file.reference_date) == "2025-01-15"
    assert from_file.value("OIS_USD_SOFR_50Y") == pytest.approx(0.03525)


def test_quote_store_reads_levels_by_case_insensitive_name(small_store):
    assert small_store.value("OIS_USD_SOFR_1Y") == 0.05
    assert small_store.value("OIS_USD_SOFR_1Y", "BID") == 0.049
    assert small_store.value(identifier="OIS_USD_SOFR_1Y", level="Ask") == 0.051
    assert small_store.levels("OIS_USD_SOFR_10Y") == (0.04, None, None)
    assert repr(small_store) == "QuoteStore(reference_date='2024-01-02', quotes=3)"


@pytest.mark.parametrize("identifier, level, message", [
    ("OIS_USD_SOFR_2Y", "spread", "quote 'OIS_USD_SOFR_2Y' was not found"),
    ("OIS_USD_SOFR_1Y", "spread", "invalid quote level 'spread' (expected 'mid', 'bid', or 'ask')"),
    ("OIS_USD_SOFR_1Y", "mid ", "invalid quote level 'mid ' (expected 'mid', 'bid', or 'ask')"),
    ("OIS_USD_SOFR_10Y", "BID", "quote 'OIS_USD_SOFR_10Y' has no BID level"),
], ids=["unknown-identifier-first", "bad-level", "level-with-blank", "absent-level"])
def test_quote_store_value_errors(small_store, identifier, level, message):
    with pytest.raises(CorvaneError, match=re.escape(message)):
        small_store.value(identifier, level)


def test_quote_store_rejects_wrong_argument_kinds(small_store):
    with pytest.raises(TypeError):
        small_store.value("OIS_USD_SOFR_1Y", corvane.Level.Mid)
    with pytest.raises(TypeError):
        small_store.value("OIS_USD_SOFR_1Y", None)
    with pytest.raises(TypeError):
        QuoteStore()


def test_quote_tables_are_sorted_byte_by_byte(small_store):
    expected = ["Cds_abc_USD_5Y", "OIS_USD_SOFR_10Y", "OIS_USD_SOFR_1Y"]
    assert small_store.identifiers() == expected
    frame = small_store.to_dataframe()
    assert list(frame.columns) == ["identifier", "mid", "bid", "ask"]
    assert list(frame["identifier"]) == expected
    empty = QuoteStore.from_dict({"reference_date": "2024-01-02", "quotes": []})
    assert empty.identifiers() == []
    assert list(empty.to_dataframe().columns) == ["identifier", "mid", "bid", "ask"]


@pytest.mark.parametrize("record, message", [
    ({"quotes": []}, "invalid quotes: missing field `reference_date`"),
    ({"reference_date": "2024-01-02", "quotes": [{"identifier": "OIS_USD_SOFR_1Y", "mid": "x"}]},
     "invalid quotes: field `quotes[0].mid`: unexpected type: 'str' object cannot be converted to 'float'"),
    ({"reference_date": "2024-01-02", "quotes": [{"identifier": "OIS_USX_SOFR_1Y"}]},
     "Quote parsing error: OIS_USX_SOFR_1Y: Invalid value error: Invalid currency: USX"),
    ({"reference_date": "2024-01-02", "quotes": [{"identifier": "OIS_USD_SOFR_1Y", "mid": math.nan}]},
     "invalid quotes: field `quotes[0].mid`: invalid value: floating point `NaN`, expected a finite number"),
    # A date that does not read says which field held it.
    ({"reference_date": "2024-13-02", "quotes": []},
     "invalid quotes: field `reference_date`: Date parsing error: input is out of range"),
    ({"reference_date": 20240102, "quotes": []},
     "invalid quotes: field `reference_date`: invalid type: integer `20240102`, expected a formatted date string"),
], ids=["missing-date", "level-not-a-number", "bad-identifier", "nan-level", "impossible-date", "date-as-int"])
def test_quote_store_record_errors(record, message):
    with pytest.raises(CorvaneError, match=re.escape(message)):
        QuoteStore.from_dict(record)


def test_quote_store_file_errors(tmp_path):
    with pytest.raises(CorvaneError, match=re.escape("cannot read quotes file")):
        QuoteStore.from_json(str(tmp_path / "missing.json"))
    bad = tmp_path / "bad.json"
    bad.write_text('{"reference_date": "2024-01-02", "quotes": [')
    with pytest.raises(CorvaneError, match=re.escape(f"invalid quotes in '{bad}'")):
        QuoteStore.from_json(str(bad))
    bad_date = tmp_path / "bad_date.json"
    bad_date.write_text('{"reference_date": "02/01/2024", "quotes": []}')
    with pytest.raises(CorvaneError, match=re.escape(f"invalid quotes in '{bad_date}': field `reference_date`: "
                                                     "Date parsing error: input contains invalid characters at line 1")):
        QuoteStore.from_json(str(bad_date))


def test_fixing_store_adds_reads_and_tabulates():
    store = FixingStore.from_json(str(MARKET / "fixings.json"))
    assert store.fixing("SOFR", corvane.Date(2025, 1, 14)) == 0.0429
    store.add(MarketIndex.parse("SOFR"), "2025-01-15", 0.0431)
    store.add("SOFR", "2024-12-31", 0.0449)
    store.add("SOFR", "2024-12-31", 0.0450)
    frame = store.to_dataframe("SOFR")
    assert list(frame.columns) == ["date", "value"]
    assert list(frame["date"])[:2] == ["2024-12-31", "2025-01-02"]
    assert list(frame["date"])[-1] == "2025-01-15"
    assert frame["value"].iloc[0] == 0.0450
    assert repr(store) == "FixingStore(...)"
    with pytest.raises(CorvaneError, match=re.escape(
            "Not found error: Fixings of index SOFR for date 2025-01-16 not found in fixings data.")):
        store.fixing("SOFR", "2025-01-16")
    with pytest.raises(CorvaneError, match=re.escape("Not found error: Index TONAR not found in fixings data.")):
        FixingStore().to_dataframe("TONAR")
    with pytest.raises(TypeError):
        store.add("SOFR", "2025-01-16", "0.04")


def test_fixing_store_from_dict_matches_file():
    as_dict = json.loads((MARKET / "fixings.json").read_text())
    a = FixingStore.from_dict(as_dict).to_dataframe("ESTR")
    b = FixingStore.from_json(str(MARKET / "fixings.json")).to_dataframe("ESTR")
    assert a.equals(b)
    with pytest.raises(CorvaneError, match=re.escape("invalid fixings: ")):
        FixingStore.from_dict({"values": {"Equity": {}}})


def test_fx_store_direct_inverse_and_chained():
    fx = FxStore.from_json(str(MARKET / "fx_rates.json"))
    assert fx.rate("EUR", "USD") == 1.0305
    assert fx.rate(Currency.USD, Currency.EUR) == 1.0 / 1.0305
    assert fx.rate("EUR", "GBP") == 1.0305 / 1.2212
    assert FxStore().rate("CHF", "CHF") == 1.0
    with pytest.raises(CorvaneError, match=re.escape("Not found error: No exchange rate path between EUR and CHF")):
        fx.rate("EUR", "CHF")
    fx.add("USD", "CHF", 0.91)
    assert fx.rate("EUR", "CHF") == 1.0305 * 0.91
    assert repr(fx) == "FxStore(...)"
    with pytest.raises(CorvaneError, match=re.escape("FX rate EUR/USD must be a positive finite number, got 0.0")):
        fx.add("EUR", "USD", 0.0)
    assert fx.rate("EUR", "USD") == 1.0305
    with pytest.raises(CorvaneError, match=re.escape("invalid fx rates: missing field `rate`")):
        FxStore.from_dict([{"base": "EUR", "quote": "USD"}])


@pytest.mark.parametrize("rates, eur_usd", [
    ([("EUR", "USD", 1.2), ("EUR", "USD", 1.1)], 1.1),
    ([("EUR", "USD", 1.2), ("USD", "EUR", 0.8)], 1.25),
    ([("EUR", "USD", 1.2), ("USD", "EUR", 0.9), ("EUR", "USD", 1.1)], 1.1),
], ids=["same pair again", "inverse pair later", "inverse pair then the pair again"])
def test_a_later_rate_for_a_pair_replaces_the_stored_one_whichever_way_round(rates, eur_usd):
    added = FxStore()
    for base, quote, rate in rates:
        added.add(base, quote, rate)
    read = FxStore.from_dict([{"base": base, "quote": quote, "rate": rate} for base, quote, rate in rates])
    for fx in (added, read):
        assert fx.rate("EUR", "USD") == pytest.approx(eur_usd, rel=1e-15)
        assert fx.rate("USD", "EUR") == pytest.approx(1 / eur_usd, rel=1e-15)


def test_a_valuation_reading_an_inverse_rate_is_sensitive_to_the_stored_one():
    # A EUR swap converted into USD on a store holding USD/EUR only: the conversion reads the
    # inverse, and its sensitivity is the stored rate's, which building again confirms.
    config = EXAMPLES / "config"

    def context(usd_eur):
        ctx = corvane.PricingContext(QuoteStore.from_json(str(MARKET / "quotes_eur.json")),
                                     corvane.CurveConfiguration.from_json(str(config / "curves_eur.json")),
                                     fixings=FixingStore.from_json(str(MARKET / "fixings.json")),
                                     fx=FxStore.from_dict([{"base": "USD", "quote": "EUR", "rate": usd_eur}]))
        ctx.initialize()
        return ctx

    swap = corvane.Trade(corvane.Swap("EUR-5Y", "2025-01-15", "2030-01-15", 10_000_000, 0.025, "EUR", "ESTR"),
                         "2025-01-15")
    usd_eur = 1 / 1.0305
    results = context(usd_eur).evaluate(swap, ["Value", "Sensitivities"])
    fx_labels = {label: value for label, value in results.raw_sensitivities if "/" in label}
    assert list(fx_labels) == ["USD/EUR"]
    h = 1e-5
    rebuilt = (context(usd_eur + h).evaluate(swap).price - context(usd_eur - h).evaluate(swap).price) / (2 * h)
    assert abs(fx_labels["USD/EUR"] - rebuilt) < 1e-8 * abs(results.price)


@pytest.mark.parametrize("args, expected", [
    (("SOFR", 0.0001), "Scenario(target='SOFR', shock=0.0001, scenario_type=Absolute)"),
    (("SOFR", 0.0001, None), "Scenario(target='SOFR', shock=0.0001, scenario_type=Absolute)"),
    (("Swaption_USD", 1.0, "Relative"), "Scenario(target='Swaption_USD', shock=1, scenario_type=Relative)"),
    (("OIS_USD_SOFR_1Y", 1e-10, ScenarioType.Absolute),
     "Scenario(target='OIS_USD_SOFR_1Y', shock=0.0000000001, scenario_type=Absolute)"),
    (("", math.inf), "Scenario(target='', shock=inf, scenario_type=Absolute)"),
], ids=["default-type", "none-type", "relative-integral", "tiny-shock", "infinite-shock"])
def test_scenario_constructor_and_text(args, expected):
    assert repr(Scenario(*args)) == expected


def test_scenario_from_dict_requires_every_key():
    s = Scenario.from_dict({"target": "SOFR", "shock": 1, "scenario_type": "Relative"})
    assert (s.target, s.shock, s.scenario_type) == ("SOFR", 1.0, ScenarioType.Relative)
    with pytest.raises(CorvaneError, match=re.escape("invalid scenario: missing field `scenario_type`")):
        Scenario.from_dict({"target": "SOFR", "shock": 1})
    with pytest.raises(CorvaneError, match=re.escape("invalid scenario type")):
        Scenario("SOFR", 1.0, 3)


def test_market_classes_are_final_and_have_no_instance_dict():
    for cls in (QuoteStore, FixingStore, FxStore, Scenario):
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    with pytest.raises(AttributeError):
        FxStore().note = 1


def _random_value(rng, depth=0):
    atoms = [None, True, 0, -1, 2**70, 1e308, -0.0, math.inf, math.nan, "", "2025-01-15", "OIS_USD_SOFR_1Y",
             "SOFR", "EUR", "\ud800", "€" * 50, "x" * 10000, b"bytes", corvane.Date(2025, 1, 15), Currency.EUR,
             ScenarioType.Relative]
    kind = rng.randrange(4 if depth < 4 else 1)
    if kind == 0:
        return rng.choice(atoms)
    if kind == 1:
        return [_random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    keys = ["reference_date", "quotes", "identifier", "mid", "bid", "ask", "values", "base", "quote", "rate",
            "target", "shock", "scenario_type", "SOFR", "2025-01-14", "other"]
    return {rng.choice(keys): _random_value(rng, depth + 1) for _ in range(rng.randrange(5))}


def _mutated_record(rng, seed):
    record = json.loads(json.dumps(seed))
    for _ in range(rng.randrange(1, 4)):
        node = record
        while isinstance(node, (dict, list)) and node and rng.random() < 0.7:
            key = rng.choice(list(node.keys())) if isinstance(node, dict) else rng.randrange(len(node))
            if not isinstance(node[key], (dict, list)) or rng.random() < 0.3:
                node[key] = _random_value(rng, 3)
                break
            node = node[key]
    return record


# Mutated records carry stray keys by the hundred: each is warned of, which is not what this checks.
@pytest.mark.filterwarnings("ignore::UserWarning")
def test_random_and_mutated_records_raise_only_corvane_errors(usd_quotes_dict):
    import random
    rng = random.Random(20250115)
    seeds = [(QuoteStore, usd_quotes_dict), (FxStore, json.loads((MARKET / "fx_rates.json").read_text())),
             (FixingStore, json.loads((MARKET / "fixings.json").read_text())),
             (Scenario, {"target": "SOFR", "shock": 0.0001, "scenario_type": "Absolute"})]
    for i in range(4000):
        cls, seed = seeds[i % len(seeds)]
        record = _random_value(rng) if i % 3 == 0 else _mutated_record(rng, seed)
        try:
            cls.from_dict(record)
        except CorvaneError:
            pass
