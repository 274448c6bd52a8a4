"""The entry points fuzzed: each makes one input from a `random.Random` and runs it.

An entry's `make(rng)` returns a Case: a label naming the call and the generated arguments.
`run(case, env)` calls corvane and returns what the call gave back, which the driver walks
for non-finite numbers. Seeds come from examples/ and from the literals of tests/python/.
The entry points over the full example market are in market_entries.py.
"""
import ast
import copy
import json
import math
import os
import pathlib
import shutil
import tempfile
import weakref

import corvane

import hostile
import script_mutators
from mutators import SPECIAL_NUMBERS, SPECIAL_TOKENS, mutate_bytes, mutate_text, mutate_tree, special_scalar

ROOT = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = ROOT / "examples"
ALL_REQUESTS = ["Value", "FairRate", "Cashflows", "Sensitivities", "YieldToMaturity", "ModifiedDuration", "ZSpread",
                "OAS"]


class Case:
    def __init__(self, label, args):
        self.label = label
        self.args = args

    def describe(self):
        return f"{self.label}: {hostile.describe(self.args)}"


def _load(name):
    return json.loads((EXAMPLES / name).read_text())


def _test_literals():
    """Every string constant of tests/python/*.py, in file and source order."""
    texts = []
    for path in sorted((ROOT / "tests" / "python").glob("*.py")):
        for node in ast.walk(ast.parse(path.read_text())):
            if isinstance(node, ast.Constant) and isinstance(node.value, str) and 0 < len(node.value) <= 120:
                texts.append(node.value)
    return texts


def _enum_classes():
    classes = {}
    for name in corvane.__all__:
        cls = getattr(corvane, name)
        if isinstance(cls, type) and hasattr(cls, "parse") and name not in ("Date", "Period", "MarketIndex"):
            members = [m for m in dir(cls) if not m.startswith("_") and isinstance(getattr(cls, m), cls)]
            classes[name] = members
    return classes


QUOTES_USD = _load("market/quotes_usd.json")
QUOTES_CDS = _load("market/quotes_cds.json")
FIXINGS = _load("market/fixings.json")
FX_RATES = _load("market/fx_rates.json")
CURVES = _load("config/curves.json")
CREDIT_CURVES = _load("config/credit_curves.json")
LITERALS = _test_literals()
ENUMS = _enum_classes()
ENUM_NAMES = sorted({m for members in ENUMS.values() for m in members})
INDEX_NAMES = [m for m in dir(corvane.MarketIndex) if not m.startswith("_") and m[0].isupper()]
IDENTIFIERS = [q["identifier"] for q in QUOTES_USD["quotes"] + QUOTES_CDS["quotes"]]

DATE_TEXTS = ["2025-01-15", "2024-02-29", "2025-12-31", "1901-01-01", "2199-12-31", "9999-12-31", "0001-01-01",
              "2025-1-5", "20250115", "15/01/2025", "2025-01-15T00:00"] + [t for t in LITERALS if t[:2] in ("19", "20")]
DATE_FORMATS = ["%Y-%m-%d", "%d/%m/%Y", "%Y%m%d", "%b %d %Y", "%Y-%j", "%Y", "%%", "", "%"]
PERIOD_TEXTS = ["1D", "2W", "3M", "5Y", "1Y6M", "0D", "18M", "10Y", "50Y", "1y", "-1Y", "2147483647D", "999999Y"]
CALENDAR_TEXTS = ["TARGET", "Japan", "UnitedStates(Sofr)", "UnitedStates(Settlement)",
                  "UnitedKingdom(Settlement)", "NullCalendar", "WeekendsOnly",
                  "JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))",
                  "JointCalendar(JoinBusinessDays,TARGET,Japan)", "Brazil(Settlement)"]
TEXT_SEEDS = (DATE_TEXTS + PERIOD_TEXTS + CALENDAR_TEXTS + ENUM_NAMES + INDEX_NAMES + IDENTIFIERS[:40]
              + LITERALS[:2000])

SWAP = {"identifier": "S1", "start_date": "2025-01-15", "maturity_date": "2030-01-15", "notional": 1e6,
        "fixed_rate": 0.03, "currency": "USD", "market_index": "SOFR"}
TRADE_SEEDS = {
    "Swap": [SWAP, dict(SWAP, spread=0.001, day_counter="Actual365", compounding="Compounded",
                        rate_frequency="Annual", fixed_leg_frequency="Annual", floating_leg_frequency="Quarterly"),
             dict(SWAP, day_counter="Business252", maturity_date="2035-01-17")],
    "BasisSwap": [{"identifier": "B1", "start_date": "2025-01-15", "maturity_date": "2030-01-15", "notional": 2.5e7,
                   "currency": "USD", "pay_market_index": "SOFR", "receive_market_index": "TermSOFR3m",
                   "receive_spread": 0.001}],
    "CrossCurrencySwap": [{"identifier": "X1", "start_date": "2025-01-15", "maturity_date": "2028-01-15",
                           "domestic_notional": 1e7, "foreign_notional": 1.09e7, "domestic_currency": "USD",
                           "foreign_currency": "USD", "domestic_market_index": "SOFR",
                           "foreign_market_index": "TermSOFR3m"},
                          {"identifier": "X1", "start_date": "2025-01-15", "maturity_date": "2028-01-15",
                           "domestic_notional": 1e7, "foreign_notional": 1.09e7, "domestic_currency": "EUR",
                           "foreign_currency": "USD", "domestic_market_index": "ESTR",
                           "foreign_market_index": "SOFR", "domestic_spread": -0.0015}],
    "FixFloatCrossCurrencySwap": [{"identifier": "X2", "start_date": "2025-01-15", "maturity_date": "2028-01-15",
                                   "domestic_notional": 1e7, "foreign_notional": 1.09e7, "fixed_rate": 0.025,
                                   "domestic_currency": "USD", "foreign_currency": "USD",
                                   "floating_index": "TermSOFR3m"}],
    "FloatingRateNote": [{"identifier": "N1", "start_date": "2025-01-15", "maturity_date": "2028-01-15",
                          "notional": 5e6, "spread": 0.0045, "currency": "USD", "forward_index": "TermSOFR3m"}],
    "FixedRateDeposit": [{"identifier": "D1", "start_date": "2025-01-15", "maturity_date": "2025-07-15",
                          "notional": 1e6, "rate": 0.053, "currency": "USD"},
                         {"identifier": "D1", "start_date": "2025-01-15", "maturity_date": "2025-07-15",
                          "notional": 1e6, "rate": 0.053, "currency": "USD", "discount_index": {"Other": "USD-CSA"},
                          "day_counter": "Actual365", "compounding": "Continuous", "rate_frequency": "Semiannual"}],
}
POSITION_SEEDS = [{"trade_date": "2025-01-15"}, {"trade_date": "2025-01-13", "side": "PayShort"},
                  {"trade_date": "2025-01-13", "side": "LongReceive", "notional": 5e6, "domestic_notional": 1.0,
                   "foreign_notional": 2.5, "num_contracts": 3, "settlement_date": "2025-01-15",
                   "spread_day_counter": "Actual365"}]

ZERO_CURVE = {"reference_date": "2025-01-01", "dates": ["2026-01-01", "2027-01-01"], "rates": [0.02, 0.03],
              "rate_definition": {"day_counter": "Actual365", "compounding": "Continuous", "frequency": "Annual"},
              "interpolator": "Linear", "enable_extrapolation": False}
PRICER_CONFIGS = [
    {"instrument_type": "Swap", "pricer": "DiscountedCashflow"},
    {"pricer": {"TreeBased": {"time_grid": {"steps_per_year": 12}}}, "instrument_type": "SteppedCouponBond"},
    {"instrument_type": "SteppedCouponBond", "pricer": {"BackwardFourierEvolution": {}},
     "models": [{"market_index": {"Equity": "ACME"},
                 "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}]},
]
CASHFLOWS = [{"payment_date": "2025-07-02", "type": "Fixed", "amount": 100, "currency": "USD"},
             {"payment_date": "2026-01-02", "type": "Floating", "amount": -5.5, "currency": "EUR",
              "accrual_period": 0.5}]

# Every class read from a dict or a JSON file, with the records it is seeded from.
RECORD_SEEDS = {
    "QuoteStore": [QUOTES_USD, QUOTES_CDS, {"reference_date": "2024-01-02", "quotes": [
        {"identifier": "OIS_USD_SOFR_1Y", "mid": 0.05, "bid": 0.049, "ask": 0.051},
        {"identifier": "OIS_USD_SOFR_10Y", "mid": 0.04}, {"identifier": "Cds_abc_USD_5Y", "bid": 0.01, "ask": 0.012}]}],
    "FixingStore": [FIXINGS],
    "FxStore": [FX_RATES],
    "CurveConfiguration": CURVES + [CURVES, {"market_index": "SOFR", "day_counter": "Actual365",
                                             "interpolator": "Linear", "enable_extrapolation": False,
                                             "quotes": ["OIS_SOFR_2Y", "OIS_SOFR_1Y"]}],
    "CreditCurveConfiguration": CREDIT_CURVES + [CREDIT_CURVES],
    "PricerConfiguration": PRICER_CONFIGS + [{"pricer_configurations": PRICER_CONFIGS}],
    "ZeroRateTermStructure": [ZERO_CURVE, dict(ZERO_CURVE, pillar_labels=["1Y", "2Y"])],
    "Scenario": [{"target": "SOFR", "shock": 1, "scenario_type": "Relative"},
                 {"target": "OIS_USD_SOFR_1Y", "shock": 0.0001, "scenario_type": "Absolute"}],
    "SingleCurveCSADiscountPolicy": [{"collateral_currency": "USD", "collateral_index": "SOFR"},
                                     {"collateral_currency": "EUR", "collateral_index": {"Collateral": ["EUR", "USD"]}},
                                     {"collateral_currency": "GBP", "collateral_index": {"Other": "GBP-OIS"}}],
    "BondPricingAnchor": [{"CleanPrice": 99.5}, {"DirtyPrice": 101.0}, {"ZSpread": -0.001}, {"OAS": 0.01}],
    "EvaluationResults": [{"evaluation_date": "2025-01-02", "identifier": "X", "price": 1.0,
                           "sensitivities": [["OIS_USD_SOFR_1Y", 2.0]], "cashflows": CASHFLOWS}],
    **TRADE_SEEDS,
}
JSON_CLASSES = [name for name in RECORD_SEEDS
                if name not in ("Scenario", "SingleCurveCSADiscountPolicy", "BondPricingAnchor", "EvaluationResults")]
DONORS = [seed for seeds in RECORD_SEEDS.values() for seed in seeds[:2]]


class Env:
    """What a worker keeps between inputs: a temp folder for JSON files and the example market,
    bootstrapped once, in which trades are evaluated."""

    def __init__(self, parent=None):
        self.folder = tempfile.mkdtemp(prefix="corvane-fuzz-", dir=parent)
        # The folder goes with the worker, however the worker ends.
        weakref.finalize(self, shutil.rmtree, self.folder, ignore_errors=True)
        self._context = None
        self._shared = {}

    def context(self):
        if self._context is None:
            self._context = corvane.PricingContext(**example_market())
            self._context.initialize()
        return self._context

    def shared(self, name, build):
        """What `build()` made the first time `name` was asked for."""
        if name not in self._shared:
            self._shared[name] = build()
        return self._shared[name]

    def write(self, data):
        path = os.path.join(self.folder, "input.json")
        with open(path, "wb") as out:
            out.write(data)
        return path


def example_market():
    return dict(quotes=corvane.QuoteStore.from_dict(QUOTES_USD),
                curves=corvane.CurveConfiguration.from_dict_list(CURVES),
                fixings=corvane.FixingStore.from_dict(FIXINGS), fx=corvane.FxStore.from_dict(FX_RATES))


def _text(rng, seeds):
    return mutate_text(rng, seeds if rng.randrange(4) else TEXT_SEEDS)


def _argument(rng, seeds):
    """A mutated text most of the time, else any special or hostile value."""
    kind = rng.randrange(10)
    if kind < 7:
        return _text(rng, seeds)
    if kind < 9:
        return special_scalar(rng)
    return hostile.hostile_value(rng, rng.choice(seeds))


def _date_argument(rng):
    kind = rng.randrange(8)
    if kind < 3:
        return _text(rng, DATE_TEXTS)
    if kind < 6:  # a valid date, as text or object, anywhere in the supported range
        date = corvane.Date(rng.randrange(1901, 2200), 1 + rng.randrange(12), 1 + rng.randrange(28))
        return str(date) if kind == 3 else date
    return _argument(rng, DATE_TEXTS)


def _int(rng):
    return rng.choice([rng.randrange(-50, 50), rng.choice(SPECIAL_NUMBERS), special_scalar(rng),
                       hostile.hostile_value(rng, 3)])


# --- texts and names -----------------------------------------------------------------------

def make_date(rng):
    op = rng.randrange(6)
    if op == 0:
        return Case("Date.parse(s)", (_text(rng, DATE_TEXTS),))
    if op == 1:
        return Case("Date.parse(s, fmt)", (_text(rng, DATE_TEXTS), _text(rng, DATE_FORMATS)))
    if op == 2:
        return Case("Date(year, month, day)", (_int(rng) if rng.randrange(2) else 2025, _int(rng), _int(rng)))
    # The date a method is called on is a Date; its text is fuzzed by the parse cases.
    date = corvane.Date(rng.choice([1901, 2025, 2199]), 1 + rng.randrange(12), 1 + rng.randrange(28))
    if op == 3:
        return Case("Date.add_period(period)", (date, _argument(rng, PERIOD_TEXTS)))
    if op == 4:
        return Case("Date.advance(n, units)", (date, _int(rng), _argument(rng, ENUMS["TimeUnit"])))
    return Case("Date.to_str(fmt)", (date, _text(rng, DATE_FORMATS)))


def run_date(case, env):
    a = case.args
    if case.label == "Date.parse(s)":
        return str(corvane.Date.parse(*a))
    if case.label == "Date.parse(s, fmt)":
        return str(corvane.Date.parse(*a))
    if case.label == "Date(year, month, day)":
        return str(corvane.Date(*a))
    date = a[0]
    if case.label == "Date.add_period(period)":
        return str(date.add_period(a[1]))
    if case.label == "Date.advance(n, units)":
        return str(date.advance(a[1], a[2]))
    return date.to_str(a[1])


def make_period(rng):
    op = rng.randrange(3)
    if op == 0:
        return Case("Period.parse(s)", (_text(rng, PERIOD_TEXTS),))
    if op == 1:
        return Case("Period(length, units)", (_int(rng), _argument(rng, ENUMS["TimeUnit"])))
    return Case("Period.from_frequency(freq)", (_argument(rng, ENUMS["Frequency"]),))


def run_period(case, env):
    if case.label == "Period.parse(s)":
        period = corvane.Period.parse(*case.args)
    elif case.label == "Period(length, units)":
        period = corvane.Period(*case.args)
    else:
        period = corvane.Period.from_frequency(*case.args)
    return [str(period), period.length, str(period.units), str(period.frequency)]


def make_calendar(rng):
    # A valid name half the time, so the date arguments reach the calendar too.
    name = _text(rng, CALENDAR_TEXTS) if rng.randrange(2) else rng.choice(CALENDAR_TEXTS)
    if rng.randrange(50) == 0:  # a joint calendar of many members
        members = ",".join(rng.choice(CALENDAR_TEXTS[:9]) for _ in range(rng.choice([10, 100, 1000])))
        name = f"JointCalendar(JoinHolidays,{members})"
    op = rng.choice(["is_business_day", "adjust", "advance", "business_days_between", "business_day_list",
                     "holiday_list", "name"])
    dates = (_date_argument(rng), _date_argument(rng))
    extra = (_argument(rng, ENUMS["BusinessDayConvention"]) if rng.randrange(2) else None,
             _argument(rng, PERIOD_TEXTS))
    return Case(f"Calendar(name).{op}", (name, dates, extra))


def run_calendar(case, env):
    name, (first, second), (convention, period) = case.args
    calendar = corvane.Calendar(name)
    op = case.label.split(".", 1)[1]
    if op == "is_business_day":
        return calendar.is_business_day(first)
    if op == "adjust":
        return str(calendar.adjust(first, convention))
    if op == "advance":
        return str(calendar.advance(first, period, convention))
    if op == "business_days_between":
        return calendar.business_days_between(first, second)
    if op == "business_day_list":
        return len(calendar.business_day_list(first, second))
    if op == "holiday_list":
        return len(calendar.holiday_list(first, second))
    return calendar.name()


def make_enum(rng):
    op = rng.randrange(4)
    if op < 2:
        cls = rng.choice(sorted(ENUMS))
        return Case(f"{cls}.parse", (_argument(rng, ENUMS[cls]),))
    if op == 2:
        return Case("MarketIndex.parse", (_argument(rng, INDEX_NAMES),))
    maker = rng.choice(["equity", "fx_pair", "collateral", "credit", "other"])
    count = 2 if maker in ("fx_pair", "collateral") else 1
    return Case(f"MarketIndex.{maker}", tuple(_argument(rng, ENUMS["Currency"] + ["ACME", "USD-CSA"])
                                              for _ in range(count)))


def run_enum(case, env):
    cls, method = case.label.split(".")
    value = getattr(getattr(corvane, cls), method)(*case.args)
    return str(value)


# --- market data, records and files ----------------------------------------------------------

def make_quotes(rng):
    seed = rng.choice(RECORD_SEEDS["QuoteStore"])
    quotes = copy.deepcopy(seed["quotes"])
    quotes = rng.sample(quotes, min(len(quotes), 1 + rng.randrange(8)))
    for quote in quotes:
        if rng.randrange(2):
            quote["identifier"] = _text(rng, IDENTIFIERS) if rng.randrange(8) else _argument(rng, IDENTIFIERS)
        if rng.randrange(4) == 0:
            quote[rng.choice(["mid", "bid", "ask"])] = special_scalar(rng)
    record = {"reference_date": seed["reference_date"] if rng.randrange(8) else _date_argument(rng),
              "quotes": quotes}
    lookups = [q["identifier"] if rng.randrange(2) else _text(rng, IDENTIFIERS) for q in quotes]
    return Case("QuoteStore.from_dict", (record, lookups, _argument(rng, ["mid", "bid", "ask", "Mid"])))


def run_quotes(case, env):
    record, lookups, level = case.args
    store = corvane.QuoteStore.from_dict(record)
    values = [store.identifiers(), len(store), repr(store), store.to_dataframe()]
    for identifier in lookups:
        try:
            values.append(store.levels(identifier))
            values.append(store.value(identifier, level))
        except corvane.CorvaneError:
            pass
    return values


# json.dumps recurses: deeper texts are made by inserting brackets into the text instead.
JSON_DEPTHS = (100, 1_000)


MAX_JSON_BYTES = 4_000_000


def make_json(rng):
    cls = rng.choice(JSON_CLASSES)
    seed = rng.choice(RECORD_SEEDS[cls])
    kind = rng.randrange(4)
    if kind == 0:
        text = mutate_text(rng, [json.dumps(seed)], SPECIAL_TOKENS + ["null", "true", "1e999", "[", "{", '":'])
    elif kind == 1:
        text = json.dumps(mutate_tree(rng, seed, TEXT_SEEDS, DONORS, depths=JSON_DEPTHS),
                          ensure_ascii=bool(rng.randrange(2)))
    elif kind == 2:
        text = json.dumps(seed, indent=rng.choice([None, 2]))
        at = rng.randrange(len(text))
        text = text[:at] + rng.choice(["[" * 100_000, "{\"a\":" * 100_000, "1" * 100_000, "\"" + "x" * 1_000_000 + "\"",
                                        "\\ud800", "\x00", ",,", "NaN", "Infinity", "-0", "1e400"]) + text[at:]
    else:
        text = json.dumps(mutate_tree(rng, seed, TEXT_SEEDS, DONORS, depths=JSON_DEPTHS))
    data = text.encode("utf-8", "surrogatepass")
    if len(data) > MAX_JSON_BYTES:
        # Repeated long texts can make tens of megabytes, whose reading is a matter of
        # throughput: cut, the text still tests the reader on its way to the cut.
        data = data[:MAX_JSON_BYTES]
    if rng.randrange(6) == 0:
        data = mutate_bytes(rng, data)
    return Case(f"{cls}.from_json", (data,))


def _observe(obj):
    """What a built object hands back: its record, or the values it gives."""
    if isinstance(obj, (list, tuple)):
        return [_observe(item) for item in obj]
    if isinstance(obj, corvane.QuoteStore):
        return [obj.to_dataframe()]
    if isinstance(obj, corvane.FxStore):
        pairs = [("EUR", "USD"), ("USD", "JPY"), ("EUR", "GBP"), ("GBP", "JPY")]
        rates = []
        for base, quote in pairs:
            try:
                rates.append(obj.rate(base, quote))
            except corvane.CorvaneError:
                pass
        return rates
    if isinstance(obj, corvane.FixingStore):
        frames = []
        for index in ("SOFR", "ESTR", "SONIA"):
            try:
                frames.append(obj.to_dataframe(index))
            except corvane.CorvaneError:
                pass
        return frames
    if isinstance(obj, corvane.ZeroRateTermStructure):
        return [obj.to_dict(), obj.discount_factor("2026-06-30"), obj.zero_rate("2030-01-01")]
    if isinstance(obj, (corvane.Swap, corvane.BasisSwap, corvane.CrossCurrencySwap,
                        corvane.FixFloatCrossCurrencySwap, corvane.FloatingRateNote, corvane.FixedRateDeposit)):
        return repr(obj)  # the terms echo their input; evaluating them is the trade entry's job
    if isinstance(obj, corvane.Scenario):
        return [repr(obj), obj.target]
    if hasattr(obj, "to_dict"):
        return obj.to_dict()
    return obj


def run_json(case, env):
    cls = getattr(corvane, case.label.split(".")[0])
    path = env.write(case.args[0])
    return _observe(cls.from_json(path))


def make_record(rng):
    cls = rng.choice(sorted(RECORD_SEEDS))
    seed = rng.choice(RECORD_SEEDS[cls])
    record = mutate_tree(rng, seed, TEXT_SEEDS, DONORS, hostile_values=True)
    if rng.randrange(20) == 0:
        record = hostile.hostile_value(rng, record)
    method = "from_dict"
    if cls in ("CurveConfiguration", "CreditCurveConfiguration") and rng.randrange(2):
        method = "from_dict_list"
    if cls == "EvaluationResults":
        method = "__init__"
    return Case(f"{cls}.{method}", (record,))


def run_record(case, env):
    cls_name, method = case.label.split(".")
    cls = getattr(corvane, cls_name)
    record = case.args[0]
    if method == "__init__":
        results = cls("2025-01-02", "X", cashflows=record) if not isinstance(record, dict) else cls(**record)
        # Results built by the caller hold the caller's own numbers, finite or not (evaluate
        # refuses a non-finite one handed back by a pricer): observed as text.
        return [repr(getattr(results, name)) for name in
                ("identifier", "evaluation_date", "price", "yield_to_maturity", "modified_duration", "z_spread",
                 "oas", "fair_rate", "raw_sensitivities", "cashflows")]
    return _observe(getattr(cls, method)(record))


# --- trades, scenarios and pricing ---------------------------------------------------------------

def make_trade(rng):
    cls = rng.choice(sorted(TRADE_SEEDS))
    terms = mutate_tree(rng, rng.choice(TRADE_SEEDS[cls]), TEXT_SEEDS, DONORS,
                        hostile_values=rng.randrange(4) == 0, max_edits=2) if rng.randrange(4) else \
        copy.deepcopy(rng.choice(TRADE_SEEDS[cls]))
    position = mutate_tree(rng, rng.choice(POSITION_SEEDS), TEXT_SEEDS, DONORS, max_edits=2) \
        if rng.randrange(3) == 0 else {"trade_date": "2025-01-15"}
    if rng.randrange(10) == 0 and type(position) is dict:
        position["pricing_anchor"] = corvane.BondPricingAnchor.z_spread(rng.choice([math.nan, math.inf, -0.0, 1e308,
                                                                                    0.01, -0.001]))
    positional = rng.randrange(3) == 0
    return Case(f"{cls}(...)", (terms, position, positional))


def run_trade(case, env):
    terms, position, positional = case.args
    cls = getattr(corvane, case.label[:-5])
    if not isinstance(terms, dict):
        instrument = cls(terms)
    elif positional:
        instrument = cls(*terms.values())
    else:
        instrument = cls(**terms)
    if not isinstance(position, dict):
        trade = corvane.Trade(instrument, position)
    else:
        trade = corvane.Trade(instrument, **position)
    return env.context().evaluate(trade, ALL_REQUESTS)


def make_scenario(rng):
    if rng.randrange(2):
        return Case("Scenario(target, shock, scenario_type)",
                    (_argument(rng, IDENTIFIERS + ["SOFR", "Swaption_USD", "OIS_USD"]),
                     rng.choice([0.0001, 1, -0.5]) if rng.randrange(2) else special_scalar(rng),
                     _argument(rng, ENUMS["ScenarioType"]) if rng.randrange(3) else None))
    return Case("Scenario.from_dict", (mutate_tree(rng, rng.choice(RECORD_SEEDS["Scenario"]), TEXT_SEEDS, DONORS,
                                                   hostile_values=True),))


def run_scenario(case, env):
    if case.label == "Scenario.from_dict":
        scenario = corvane.Scenario.from_dict(case.args[0])
    else:
        scenario = corvane.Scenario(*case.args)
    # The shock is the caller's own number, kept as given (applying a non-finite one is
    # refused); only numbers the module computes must be finite, so it is observed as text.
    return [repr(scenario), scenario.target, repr(scenario.shock), str(scenario.scenario_type)]


MARKET_PARTS = ["quotes", "curves", "fixings", "fx", "scenarios", "credit_curves", "quote_level", "csa_policy"]


def make_pricing(rng):
    market = {"quotes": QUOTES_USD, "curves": CURVES, "fixings": FIXINGS, "fx": FX_RATES}
    parts = rng.sample(MARKET_PARTS, 1 + rng.randrange(2))
    for part in parts:
        if part == "quotes" and rng.randrange(2):
            # Only levels changed, so the curves still bootstrap on extreme values.
            market[part] = copy.deepcopy(QUOTES_USD)
            for quote in rng.sample(market[part]["quotes"], 1 + rng.randrange(3)):
                quote["mid"] = rng.choice([quote["mid"] * rng.choice([-1, 10, 1e3, 1e-3]), 0.0, -0.0, 1.0, -0.99,
                                           1e300, -1e300, 5e-324, rng.uniform(-1, 2)])
        elif part in market:
            market[part] = mutate_tree(rng, market[part], TEXT_SEEDS + IDENTIFIERS, DONORS,
                                       hostile_values=rng.randrange(10) == 0)
        elif part == "scenarios":
            market[part] = [make_scenario(rng).args for _ in range(1 + rng.randrange(3))]
        elif part == "credit_curves":
            market["quotes"] = {"reference_date": QUOTES_USD["reference_date"],
                                "quotes": QUOTES_USD["quotes"] + QUOTES_CDS["quotes"]}
            market[part] = mutate_tree(rng, CREDIT_CURVES, TEXT_SEEDS + IDENTIFIERS, DONORS)
        elif part == "quote_level":
            market[part] = _argument(rng, ["Mid", "Bid", "Ask", "mid"])
        else:
            market[part] = mutate_tree(rng, rng.choice(RECORD_SEEDS["SingleCurveCSADiscountPolicy"]), TEXT_SEEDS,
                                       DONORS)
    trade = rng.choice([dict(SWAP, maturity_date=rng.choice(["2030-01-15", "2035-01-17", "2075-01-15"])),
                        TRADE_SEEDS["FixedRateDeposit"][0], TRADE_SEEDS["BasisSwap"][0]])
    return Case(f"PricingContext({', '.join(parts)}).evaluate", (market, trade))


def run_pricing(case, env):
    market, terms = case.args
    args = {"quotes": corvane.QuoteStore.from_dict(market["quotes"]),
            "curves": corvane.CurveConfiguration.from_dict_list(market["curves"]),
            "fixings": corvane.FixingStore.from_dict(market["fixings"]),
            "fx": corvane.FxStore.from_dict(market["fx"])}
    if "scenarios" in market:
        args["scenarios"] = [corvane.Scenario.from_dict(s[0]) if len(s) == 1 else corvane.Scenario(*s)
                             for s in market["scenarios"]]
    if "credit_curves" in market:
        args["credit_curves"] = corvane.CreditCurveConfiguration.from_dict_list(market["credit_curves"])
    if "quote_level" in market:
        args["quote_level"] = market["quote_level"]
    if "csa_policy" in market:
        args["csa_policy"] = corvane.SingleCurveCSADiscountPolicy.from_dict(market["csa_policy"])
    cls = corvane.Swap if "fixed_rate" in terms else (
        corvane.FixedRateDeposit if "rate" in terms else corvane.BasisSwap)
    trade = corvane.Trade(cls(**terms), "2025-01-15")
    context = corvane.PricingContext(**args)
    with context:
        results = context.evaluate(trade, ALL_REQUESTS)
        curves = context.curves()
        factors = [curve.discount_factor("2030-01-15") for curve in curves
                   if hasattr(curve, "discount_factor")][:4]
    return [results, factors]


# --- scripts ---------------------------------------------------------------------------------

SCRIPT_CODES = [event.get("code", event.get("script")) for name in ("scripts/structured_coupon.json", "scripts/digital.json")
                for event in _load(name)["events"][:3]] + [
    "x = 1.5; total = 0; total pays 5;",
    'pays 100 on "2026-06-30" in "EUR";',
    's = Spot("STOCK1"); k = 100; if s > k { x = s - k; } else { x = 0; }',
    'a = []; for i in range(1, 3) { a.append(i * Df("2030-01-01")); } m = a.mean(); d = a.std(); z = a[1.5];',
    'fx = Spot("EUR", "JPY"); if fx >= 150 and fx != 160 or q == 1 { y = fif(fx - 150, 1, 0, 2); }',
    'x = -2 ** 2 + exp(1) - ln(2) / pow(2, 3); if x == 1 { b = true; } c = "note"; x += 1; x -= 1; x *= 2; x /= 2;',
]
SCRIPT_PIECES = SPECIAL_TOKENS + [
    "+", "+=", "-=", "*", "*=", "/=", "=", "==", "!=", "and", "or", "not", "pays", "on", "in", ">", "<", ">=", "<=",
    "if", "else", "for", ";", "**", "true", "false", "range(0, 1e12)", "range(0, 99999999999999999999)", "x = [x];",
    "a.append(a);", "for i in range(0, 999) {", ".mean()", ".std()", "[0]", 'Spot("EUR")', 'Df("2030-01-01")',
    'RateIndex("SOFR", "2026-01-15", "2026-07-15")', "min(", "max(1,", "fif(", "cvg(", "(" * 80, "-" * 80, "[" * 80,
    " + 1" * 300, "if c { " * 70, "}" * 70, "10 ** 400", "1 / 0",
]
SCRIPT_MODEL = {"market_index": "SOFR",
                "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}


def _script_code(rng):
    """Payoff code mutated as characters, as tokens or as a syntax tree."""
    level = rng.randrange(4)
    if level == 0:
        return mutate_text(rng, SCRIPT_CODES, SCRIPT_PIECES)
    if level == 1:
        # Generated scripts are seeds too: their tokens cover the whole grammar.
        seeds = SCRIPT_CODES + [script_mutators.generate_text(rng)]
        return script_mutators.mutate_tokens(rng, seeds)
    return script_mutators.mutate_tree(rng)


def make_script(rng):
    # Events after the first are mutated half the time, so that more scripts reach evaluation.
    events = [{"date": f"{2025 + k}-06-30",
               "code": _script_code(rng) if k == 0 or rng.randrange(2) else script_mutators.generate_text(rng)}
              for k in range(1 + rng.randrange(3))]
    product = {"events": events, "currency": "USD", "models": [SCRIPT_MODEL]}
    if rng.randrange(2):
        product["result_variable"] = rng.choice(["npv", "x", "payout", "c", "total"])
    return Case("ScriptedProduct.from_dict(...), then evaluate_script on 2 paths", (product,))


def run_script(case, env):
    product = corvane.ScriptedProduct.from_dict(case.args[0])
    return env.context().evaluate_script(product, n_paths=2, seed=1)


class Entry:
    """`prepare(env)`, when given, builds what the entry's inputs share (kept in `env`); the
    driver calls it before it times an input."""

    def __init__(self, name, make, run, batch, prepare=None):
        self.name, self.make, self.run, self.batch, self.prepare = name, make, run, batch, prepare


ENTRIES = {e.name: e for e in [
    Entry("date", make_date, run_date, 500),
    Entry("period", make_period, run_period, 500),
    Entry("calendar", make_calendar, run_calendar, 200),
    Entry("enum", make_enum, run_enum, 500),
    Entry("quotes", make_quotes, run_quotes, 200),
    Entry("json", make_json, run_json, 100),
    Entry("records", make_record, run_record, 200),
    Entry("trades", make_trade, run_trade, 100),
    Entry("scenario", make_scenario, run_scenario, 500),
    Entry("pricing", make_pricing, run_pricing, 10),
    Entry("script", make_script, run_script, 200),
]}
