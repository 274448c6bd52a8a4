"""The entry points over the full example market: the products priced from volatility,
credit and equity data, the configurations that data is built from, XVA on small books, and
objects made by `cls.__new__(cls)` without their constructor.

The full market is the example quotes (curves, volatilities, equities, CDS), the example
curve, surface, cube, credit-curve and pricer configurations, fixings with the equity spots,
and FX rates, all from examples/. It is built once per worker, before any input is timed
(Entry.prepare), in two forms that differ in their pricer configurations: callable bonds on a
Hull-White tree with a fixed swaption sigma, and callable bonds by Fourier evolution with a
sigma calibrated to the swaption cube at each valuation.
"""
import copy
import json
import math
import pickle

import corvane

import entries
from entries import ALL_REQUESTS, JSON_DEPTHS, POSITION_SEEDS, TEXT_SEEDS, TRADE_SEEDS, Case, Entry, _load
from mutators import SPECIAL_TOKENS, mutate_bytes, mutate_text, mutate_tree

QUOTES_VOL = _load("market/quotes_vol.json")
QUOTES_EQUITY = _load("market/quotes_equity.json")
QUOTES_EUR = _load("market/quotes_eur.json")
EQUITY_FIXINGS = _load("market/equity_spot_fixings.json")
CURVES_EUR = _load("config/curves_eur.json")
SURFACES = (_load("config/volatility_surfaces.json") + _load("config/volatility_surfaces_equity.json")
            + _load("config/caplet_volatility_surfaces.json"))
CUBES = _load("config/volatility_cubes.json")
TREE_PRICERS = _load("config/pricer_configurations.json")
# The example's Fourier grids on a coarser mesh: with every request (OAS solves for its
# spread) a callable bond then stays well inside the time one input may take.
FOURIER_PRICERS = _load("config/pricer_configurations_fourier.json")
FOURIER_PRICERS[0]["pricer"]["BackwardFourierEvolution"].update(
    {"time_grid": {"steps_per_year": 12, "max_steps": 512}, "fourier_grid": {"points": 256, "standard_deviations": 8.0}})
CALLABLE_BOND = _load("trades/callable_bond.json")
CSA_TERMS = [_load("xva/csa_terms.json"), _load("xva/csa_terms_eur.json")]
XVA_CONFIGS = [_load("xva/xva_config.json"), _load("xva/xva_config_usd_eur.json")]


def _hull_white(source):
    return {"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": source}}}


FIXED_SIGMA = {"Fixed": {"sigma": 0.01}}
CUBE_SIGMA = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}},
                             "calibration_basket": {"expiries": ["1Y", "2Y", "5Y"], "tenors": ["5Y"],
                                                    "strike": "Atm"}}}
CAPLET_SIGMA = {"Calibrated": {"source": {"Surface": {"market_index": "TermSOFR3m"}},
                               "calibration_basket": {"expiries": None, "tenors": None,
                                                      "strike": {"Absolute": 0.04}}}}
SWAPTION_PRICERS = [{"instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
                     "models": [_hull_white(FIXED_SIGMA)]},
                    {"instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
                     "models": [_hull_white(CUBE_SIGMA)]}]
# The model calibration configurations: models whose parameters come from the market.
MODEL_PRICERS = SWAPTION_PRICERS + [
    {"instrument_type": "SteppedCouponBond", "pricer": {"TreeBased": {"time_grid": {"steps_per_year": 12}}},
     "models": [_hull_white(CAPLET_SIGMA)]},
    {"instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
     "models": [{"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.03, "parameter_source": CUBE_SIGMA}}}]},
    {"instrument_type": "EquityOption", "pricer": "BlackScholes",
     "models": [{"market_index": {"Equity": "SPX"}, "model": {"BrownianMotion": {"parameter_source": {
         "Calibrated": {"source": {"Surface": {"market_index": {"Equity": "SPX"}}}}}, "dividend_rate": 0.01}}}]},
]
SIMULATIONS = [
    {"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": FIXED_SIGMA}}, "n_paths": 20,
     "seed": 7, "horizon": "1Y", "frequency": "Monthly", "day_counter": "Actual365"},
    {"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": CAPLET_SIGMA}},
     "n_paths": 10, "horizon": "2Y", "frequency": "Quarterly"},
    {"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.02, "parameter_source": FIXED_SIGMA}}, "n_paths": 8,
     "horizon": "6M"},
]

SWAPTION = dict(identifier="SW1", expiry_date="2026-01-15", maturity_date="2031-01-15", strike=0.04, notional=1e6,
                currency="USD", market_index="SOFR")
PRODUCT_SEEDS = {
    "EuropeanSwaption": [SWAPTION, dict(SWAPTION, swaption_type="Receiver", day_counter="Actual360",
                                        compounding="Simple", rate_frequency="Annual", fixed_leg_frequency="Annual",
                                        floating_leg_frequency="Quarterly"),
                         dict(SWAPTION, expiry_date="2028-01-18", maturity_date="2033-01-18", strike=0.03)],
    "CapFloor": [dict(identifier="SOFR-CAP-10Y", start_date="2025-04-15", maturity_date="2035-04-15", strike=0.04,
                      notional=1_000_000, currency="USD", market_index="SOFR", cap_floor_type="Cap",
                      frequency="Quarterly"),
                 dict(identifier="T3M-FLOOR", start_date="2025-07-15", maturity_date="2028-07-15", strike=0.035,
                      notional=5e6, currency="USD", market_index="TermSOFR3m", cap_floor_type="Floor")],
    "CapletFloorlet": [dict(identifier="SOFR-CPL", fixing_date="2026-04-15", start_accrual_date="2026-04-15",
                            end_accrual_date="2026-07-15", payment_date="2026-07-15", strike="ATM", currency="USD",
                            market_index="SOFR", payoff_type="Floorlet"),
                       dict(identifier="T3M-CPL", fixing_date="2025-10-15", start_accrual_date="2025-10-15",
                            end_accrual_date="2026-01-15", payment_date="2026-01-16", strike=0.045, currency="USD",
                            market_index="TermSOFR3m", payoff_type="Caplet")],
    "RateFutures": [dict(identifier="SR3M5", start_date="2025-06-18", end_date="2025-09-17", futures_price=95.5,
                         market_index="SOFR", contract_size=2500)],
    "FxForward": [dict(identifier="F1", delivery_date="2025-07-15", base_currency="EUR", quote_currency="USD",
                       forward_price=1.04, forward_points=None, day_counter="Actual365", fixing_date="2025-07-11",
                       settlement_currency="USD"),
                  dict(identifier="F2", delivery_date="2026-01-15", base_currency="EUR", quote_currency="USD",
                       forward_points=0.01)],
    "FxOption": [dict(identifier="O1", expiry_date="2026-01-15", strike=1.1, option_type="Call", base_currency="EUR",
                      quote_currency="USD"),
                 dict(identifier="O2", expiry_date="2025-04-15", strike=1.0, option_type="Put", base_currency="EUR",
                      quote_currency="USD")],
    "EquityForward": [dict(identifier="EF1", market_index={"Equity": "SPX"}, delivery_date="2025-12-19", strike=6000,
                           currency="USD", day_counter=None)],
    "EquityOption": [dict(identifier="EO1", market_index={"Equity": "SPX"}, expiry_date="2025-12-19", strike="ATM",
                          option_type="Put"),
                     dict(identifier="EO2", market_index={"Equity": "SPX"}, expiry_date="2026-06-19", strike=6200,
                          option_type="Call")],
    "CreditDefaultSwap": [dict(identifier="ACME-5Y", start_date="2025-01-15", maturity_date="2030-01-15",
                               spread=0.009, currency="USD", credit_index={"Credit": "ACME"}, discount_index="SOFR",
                               recovery=0.4, premium_frequency="Quarterly", day_counter="Actual360"),
                          dict(identifier="NW-3Y", start_date="2025-03-20", maturity_date="2028-03-20", spread=0.02,
                               currency="USD", credit_index={"Credit": "NORTHWIND"}, discount_index="SOFR",
                               recovery=0.25)],
    "SteppedCouponBond": [CALLABLE_BOND,
                          dict(CALLABLE_BOND, identifier="STEP-FRN",
                               coupons=[{"Floating": {"index": "SOFR", "spread": 0.01, "floor": 0.0, "cap": 0.06}}],
                               call_schedule=[{"start_date": "2027-01-15", "end_date": None, "strike": 101.0},
                                              {"start_date": "2030-01-15", "end_date": "2031-01-15", "strike": 100.0}]),
                          dict(CALLABLE_BOND, identifier="STEP-UP",
                               coupons=[{"Fixed": {"rate": 0.03}}, {"Fixed": {"rate": 0.04}}, {"Fixed": {"rate": 0.05}}],
                               notional_percentages=[1.0, 0.5], call_schedule=[])],
    "CrossCurrencySwap": TRADE_SEEDS["CrossCurrencySwap"],
    "FixFloatCrossCurrencySwap": TRADE_SEEDS["FixFloatCrossCurrencySwap"] + [
        dict(TRADE_SEEDS["FixFloatCrossCurrencySwap"][0], domestic_currency="EUR", foreign_currency="USD")],
    "BasisSwap": TRADE_SEEDS["BasisSwap"],
}
# Built by from_dict alone: their terms hold records of their own (coupons, call windows).
FROM_DICT_ONLY = {"SteppedCouponBond"}
# A bond trade is priced from an anchor: its price, a spread or an OAS.
ANCHORS = [{"CleanPrice": 99.5}, {"DirtyPrice": 101.0}, {"ZSpread": -0.001}, {"ZSpread": 0.0}, {"OAS": 0.01}]

# Trades a netting set accepts, on 2 or 3 years so that a path has a few dozen dates.
XVA_TRADES = {
    "Swap": [dict(TRADE_SEEDS["Swap"][0], maturity_date="2027-01-15"),
             dict(TRADE_SEEDS["Swap"][1], maturity_date="2028-01-15")],
    "FloatingRateNote": TRADE_SEEDS["FloatingRateNote"],
    "FixedRateDeposit": TRADE_SEEDS["FixedRateDeposit"][:1],
    "BasisSwap": [dict(TRADE_SEEDS["BasisSwap"][0], maturity_date="2027-01-15")],
    "CrossCurrencySwap": TRADE_SEEDS["CrossCurrencySwap"][:1],
    "FixFloatCrossCurrencySwap": TRADE_SEEDS["FixFloatCrossCurrencySwap"],
}


def _lgm(index, mean_reversion, sigma):
    return {"market_index": index, "lambda": mean_reversion, "parameter_source": {"Fixed": {"sigma": sigma}}}


# Books whose every index is simulated: USD trades on SOFR and TermSOFR3m under a USD CSA, and
# a EUR/USD cross-currency swap beside SOFR trades, with the EUR collateral curve simulated.
XVA_BOOKS = [
    (dict(XVA_CONFIGS[0], model_configs=XVA_CONFIGS[0]["model_configs"] + [_lgm("TermSOFR3m", 0.03, 0.01)]),
     XVA_TRADES),
    (dict(XVA_CONFIGS[1], model_configs=XVA_CONFIGS[1]["model_configs"] + [
        _lgm({"Collateral": ["EUR", "USD"]}, 0.02, 0.008)]),
     {"CrossCurrencySwap": TRADE_SEEDS["CrossCurrencySwap"][1:], "Swap": XVA_TRADES["Swap"],
      "FixedRateDeposit": XVA_TRADES["FixedRateDeposit"]}),
]
XVA_PATHS = [1, 2, 3, 4, 8]

DONORS = entries.DONORS + [seeds[0] for seeds in PRODUCT_SEEDS.values()] + SURFACES[:2] + CUBES[:1] + \
    MODEL_PRICERS + SIMULATIONS + CSA_TERMS + XVA_CONFIGS


def _quotes():
    records = copy.deepcopy(entries.QUOTES_USD)
    known = {q["identifier"] for q in records["quotes"]}
    for extra in (QUOTES_VOL, QUOTES_EQUITY, entries.QUOTES_CDS, QUOTES_EUR):
        records["quotes"] += [q for q in extra["quotes"] if q["identifier"] not in known]
        known.update(q["identifier"] for q in extra["quotes"])
    return records


FULL_QUOTES = _quotes()


def full_market(**extra):
    """The PricingContext arguments of the full example market, new objects on each call."""
    fixings = corvane.FixingStore.from_dict(entries.FIXINGS)
    for fixing in EQUITY_FIXINGS:
        fixings.add(fixing["index"], fixing["date"], fixing["value"])
    curves = entries.CURVES + [c for c in CURVES_EUR if c["market_index"] == "ESTR"]
    market = dict(quotes=corvane.QuoteStore.from_dict(FULL_QUOTES),
                  curves=corvane.CurveConfiguration.from_dict_list(curves), fixings=fixings,
                  fx=corvane.FxStore.from_dict(entries.FX_RATES),
                  volatility_surfaces=corvane.VolatilitySurfaceConfiguration.from_dict_list(SURFACES),
                  volatility_cubes=corvane.VolatilityCubeConfiguration.from_dict_list(CUBES),
                  credit_curves=corvane.CreditCurveConfiguration.from_dict_list(entries.CREDIT_CURVES))
    market.update(extra)
    return market


MARKETS = {
    "tree": lambda: full_market(pricer_configurations=corvane.PricerConfiguration.from_dict_list(
        TREE_PRICERS + SWAPTION_PRICERS[:1])),
    "fourier": lambda: full_market(pricer_configurations=corvane.PricerConfiguration.from_dict_list(
        FOURIER_PRICERS + SWAPTION_PRICERS[1:2])),
}


def market_context(env, name):
    def build():
        context = corvane.PricingContext(**MARKETS[name]())
        context.initialize()
        return context
    return env.shared(name, build)


def prepare_markets(env):
    for name in MARKETS:
        market_context(env, name)


def _terms(rng, seeds, edits=2, hostile_values=False, for_json=False):
    """A seed's terms, mutated two times in three; nested no deeper than json.dumps writes
    when they go to a file."""
    if rng.randrange(3) == 0:
        return copy.deepcopy(rng.choice(seeds))
    depths = JSON_DEPTHS if for_json else (100, 1_000, 100_000)
    return mutate_tree(rng, rng.choice(seeds), TEXT_SEEDS, DONORS, hostile_values=hostile_values, max_edits=edits,
                       depths=depths)


def _position(rng):
    if rng.randrange(3):
        return {"trade_date": "2025-01-15"}
    return mutate_tree(rng, rng.choice(POSITION_SEEDS), TEXT_SEEDS, DONORS, max_edits=2)


def _instrument(cls_name, terms, how, env):
    cls = getattr(corvane, cls_name)
    if how == "from_json":
        return cls.from_json(env.write(json.dumps(terms, allow_nan=True).encode("utf-8", "surrogatepass")))
    if how == "from_dict" or not isinstance(terms, dict):
        return cls.from_dict(terms)
    if how == "positional":
        return cls(*terms.values())
    return cls(**terms)


def _trade(instrument, position):
    if isinstance(position, dict):
        if type(position.get("pricing_anchor")) is dict:
            position = dict(position, pricing_anchor=corvane.BondPricingAnchor.from_dict(position["pricing_anchor"]))
        return corvane.Trade(instrument, **position)
    return corvane.Trade(instrument, position)


# --- products over the full market ---------------------------------------------------------

def make_product(rng):
    cls = rng.choice(sorted(PRODUCT_SEEDS))
    how = "from_dict" if cls in FROM_DICT_ONLY else rng.choice(["keywords", "keywords", "positional", "from_dict",
                                                                "from_json"])
    # A file holds no hostile value: those go to the other routes.
    terms = _terms(rng, PRODUCT_SEEDS[cls], hostile_values=how != "from_json" and rng.randrange(4) == 0,
                   for_json=how == "from_json")
    position = _position(rng)
    if cls == "SteppedCouponBond" and type(position) is dict and rng.randrange(8):
        # A record here, read by BondPricingAnchor.from_dict when the input runs.
        anchor = rng.choice(ANCHORS)
        position["pricing_anchor"] = anchor if rng.randrange(4) else mutate_tree(rng, anchor, TEXT_SEEDS, DONORS,
                                                                                 max_edits=1)
    return Case(f"{cls} by {how}, evaluated on the {rng.choice(sorted(MARKETS))} market", (terms, position))


def run_product(case, env):
    cls_name, how = case.label.split(",")[0].split(" by ")
    terms, position = case.args
    trade = _trade(_instrument(cls_name, terms, how, env), position)
    context = market_context(env, case.label.rsplit(" ", 2)[-2])
    try:
        return context.evaluate(trade, ALL_REQUESTS)
    except corvane.CorvaneError as error:
        # A request the product does not answer (a swap without fixed coupons has no fair
        # rate) fails them all: each is then asked alone, so every one is still reached.
        answered = [str(error)]
        for request in ALL_REQUESTS:
            try:
                answered.append(context.evaluate(trade, [request]))
            except corvane.CorvaneError as alone:
                answered.append(str(alone))
        return answered


# --- volatility, model and simulation configurations -----------------------------------------

CONFIGURATION_KINDS = {
    "volatility_surfaces": (corvane.VolatilitySurfaceConfiguration, [SURFACES, SURFACES[:1], SURFACES[2:3]]),
    "volatility_cubes": (corvane.VolatilityCubeConfiguration, [CUBES]),
    "pricer_configurations": (corvane.PricerConfiguration, [[p] for p in MODEL_PRICERS] + [MODEL_PRICERS[2:4]]),
    "simulations": (corvane.SimulationConfiguration, [[s] for s in SIMULATIONS] + [SIMULATIONS]),
}
# A trade that reads each kind of configuration once it is built.
CONFIGURATION_TRADES = {
    "volatility_surfaces": [("CapFloor", PRODUCT_SEEDS["CapFloor"][1]), ("FxOption", PRODUCT_SEEDS["FxOption"][0]),
                            ("EquityOption", PRODUCT_SEEDS["EquityOption"][0])],
    "volatility_cubes": [("EuropeanSwaption", SWAPTION)],
    "pricer_configurations": [("EuropeanSwaption", SWAPTION), ("SteppedCouponBond", CALLABLE_BOND),
                              ("EquityOption", PRODUCT_SEEDS["EquityOption"][1])],
    "simulations": [("Swap", TRADE_SEEDS["Swap"][0])],
}


def make_configuration(rng):
    kinds = rng.sample(sorted(CONFIGURATION_KINDS), 1 + (rng.randrange(4) == 0))
    records = {}
    for kind in kinds:
        seed = rng.choice(CONFIGURATION_KINDS[kind][1])
        how = rng.choice(["from_dict_list", "from_dict_list", "from_dict", "from_json", "json_text"])
        if how == "json_text":
            text = mutate_text(rng, [json.dumps(seed)], SPECIAL_TOKENS + ["null", "1e999", "[", "{", '":'])
            data = text.encode("utf-8", "surrogatepass")
            records[kind] = ("from_json", mutate_bytes(rng, data) if rng.randrange(4) == 0 else data)
        elif rng.randrange(4) == 0:
            records[kind] = (how, copy.deepcopy(seed))
        else:
            record = mutate_tree(rng, seed, TEXT_SEEDS, DONORS, hostile_values=how != "from_json" and
                                 rng.randrange(6) == 0, max_edits=2,
                                 depths=JSON_DEPTHS if how == "from_json" else (100, 1_000, 100_000))
            records[kind] = (how, record)
    trade = rng.choice(CONFIGURATION_TRADES[kinds[0]])
    return Case(f"PricingContext({', '.join(kinds)}) initialised, then its views and a {trade[0]}",
                (records, trade))


def _configurations(kind, how, record, env):
    cls = CONFIGURATION_KINDS[kind][0]
    if how == "from_json":
        data = record if isinstance(record, bytes) else json.dumps(record, allow_nan=True).encode(
            "utf-8", "surrogatepass")
        return cls.from_json(env.write(data))
    if how == "from_dict":
        if isinstance(record, list):
            return [cls.from_dict(item) for item in record]
        return [cls.from_dict(record)]
    return cls.from_dict_list(record)


def _views(context):
    """What the built elements give back: some volatilities, pillars, paths and dates."""
    out = []
    for surface in context.volatility_surfaces():
        out.append(surface.pillars())
        for expiry in ("6M", "2Y", "2025-01-15", "2100-01-01"):
            for key in (0.04, 1.1, 6000.0, "ATM"):
                try:
                    out.append(surface.volatility(expiry, key))
                except (corvane.CorvaneError, TypeError, ValueError):
                    pass
    for cube in context.volatility_cubes():
        out.append(cube.pillars())
        for expiry, tenor in (("1Y", "5Y"), ("3Y", "7Y"), ("50Y", "1M")):
            for key in (0.04, "ATM"):
                try:
                    out.append(cube.volatility(expiry, tenor, key))
                except (corvane.CorvaneError, TypeError, ValueError):
                    pass
    for simulation in context.simulations():
        out += [simulation.dates(), simulation.paths(), simulation.dt, simulation.calibration_diagnostics()]
    return out


def run_configuration(case, env):
    records, (cls_name, terms) = case.args
    given = {kind: _configurations(kind, how, record, env) for kind, (how, record) in records.items()}
    # The example surfaces and cubes stay where none are given: calibrated models read them.
    # Without pricer configurations a swaption is priced with a sigma calibrated to the cube,
    # so that a cube, given or not, is read.
    given.setdefault("pricer_configurations", corvane.PricerConfiguration.from_dict_list(SWAPTION_PRICERS[1:]))
    market = full_market(**given)
    del market["credit_curves"]
    context = corvane.PricingContext(**market)
    context.initialize()
    views = _views(context)
    instrument = getattr(corvane, cls_name).from_dict(terms)
    try:
        results = context.evaluate(corvane.Trade(instrument, "2025-01-15"), ["Value", "Sensitivities"])
    except corvane.CorvaneError as error:  # the configuration may leave the trade without its market
        results = str(error)
    return [views, results]


# --- XVA on a small book -------------------------------------------------------------------

def make_xva(rng):
    """A book of one or two netting sets of example trades under example terms, with one part
    mutated: the configuration, the CSA terms or one trade (or none)."""
    config, book = copy.deepcopy(rng.choice(XVA_BOOKS))
    config["n_paths"] = rng.choice(XVA_PATHS)
    if rng.randrange(2):
        config["frequency"] = rng.choice(["Monthly", "Quarterly", "Semiannual", "Annual"])
    csa = copy.deepcopy(CSA_TERMS[0])
    sets = []
    for name in rng.sample(["A", "B", "\u00e9", ""], 1 + (rng.randrange(3) == 0)):
        trades = []
        for _ in range(rng.choice([1, 2, 2, 3])):
            cls = rng.choice(sorted(book))
            trades.append([cls, copy.deepcopy(rng.choice(book[cls])), {"trade_date": "2025-01-15"}])
        sets.append((name, trades))
    part = rng.choice(["config", "config", "csa", "trade", "position", "none"])
    how = rng.choice(["from_dict", "from_json"])
    if part == "config":
        config = mutate_tree(rng, config, TEXT_SEEDS, DONORS, max_edits=2,
                             depths=JSON_DEPTHS if how == "from_json" else (100, 1_000, 100_000))
        # Mutations may ask for thousands of paths: a legitimate run, too long for one input.
        if isinstance(config, dict) and isinstance(config.get("n_paths"), int) and 16 < config["n_paths"] < 2 ** 20:
            config["n_paths"] = rng.choice(XVA_PATHS)
    elif part == "csa":
        csa = mutate_tree(rng, csa, TEXT_SEEDS, DONORS, hostile_values=rng.randrange(8) == 0, max_edits=2)
    elif part in ("trade", "position"):
        trade = rng.choice(rng.choice(sets)[1])
        if part == "trade":
            trade[1] = mutate_tree(rng, trade[1], TEXT_SEEDS, DONORS, max_edits=1)
        else:
            trade[2] = mutate_tree(rng, rng.choice(POSITION_SEEDS), TEXT_SEEDS, DONORS, max_edits=1)
    return Case(f"run_xva(XvaConfig.{how}, netting sets), {part} mutated", (config, csa, sets))


def run_xva(case, env):
    config, csa_record, sets = case.args
    if "from_json" in case.label:
        config_object = corvane.XvaConfig.from_json(env.write(json.dumps(config, allow_nan=True).encode(
            "utf-8", "surrogatepass")))
    else:
        config_object = corvane.XvaConfig.from_dict(config)
    csa = corvane.CsaTerms.from_dict(csa_record)
    netting_sets = []
    for name, trades in sets:
        built = [_trade(_instrument(cls, terms, "keywords", env), position) for cls, terms, position in trades]
        netting_sets.append(corvane.NettingSet(name, built, csa))
    result = market_context(env, "tree").run_xva(config_object, netting_sets)
    return [result.xva_values, result.sensitivities, [e.to_dataframe() for e in result.exposures], repr(result)]


# --- objects made without their constructor --------------------------------------------------

CLASS_NAMES = sorted(n for n in corvane.__all__ if isinstance(getattr(corvane, n), type) and n != "CorvaneError")


def _makes_an_object(name):
    cls = getattr(corvane, name)
    try:
        cls.__new__(cls)
    except TypeError:  # refused: the class is made by its constructor only
        return False
    return True


# The classes whose __new__ hands back an object are drawn three times in four; the rest
# check that they still refuse.
HALF_MADE = [n for n in CLASS_NAMES if _makes_an_object(n)]
# Values a method of a half-made object, or a call given one, may be handed: recipes, made into
# objects when the input runs (a recipe names a class to make by __new__, or a real object).
ARGUMENTS = ["2025-01-15", "2030-01-15", "1Y", "SOFR", "USD", "EUR", "Mid", "Value", 0.04, 1.0, 0, -1, None, True,
             "", "\ud800", math.nan, ("new",), ("new",), ("real", "trade"), ("real", "swap"), ("real", "csa"),
             ("real", "quotes"), ("real", "config"), [("new",)], {"x": ("new",)}]
# Calls that take a half-made object where a real one of its class belongs.
PASSED_TO = ["Trade(obj, date)", "Trade(swap, date, position=obj)", "context.evaluate(obj)",
             "context.evaluate(Trade(obj, date))", "NettingSet(name, [obj], csa)", "NettingSet(name, [trade], obj)",
             "run_xva(obj, sets)", "run_xva(config, [obj])", "evaluate_script(obj)", "PricingContext(obj, curves)",
             "PricingContext(quotes, curves, fixings=obj)", "PricingContext(quotes, curves, volatility_surfaces=[obj])",
             "PricingContext(quotes, curves, pricer_configurations=[obj])", "PricingContext(quotes, curves, "
             "simulations=[obj])", "PricingContext(quotes, curves, csa_policy=obj)", "Trade.with_pricing_anchor(obj)",
             "trade.with_pricing_anchor(obj)", "context.curve(obj)", "context.pricer_for(obj)", "copy and pickle",
             "from_dict(obj)", "QuoteStore.value(obj)"]


def make_new(rng):
    cls = rng.choice(HALF_MADE if HALF_MADE and rng.randrange(4) else CLASS_NAMES)
    op = rng.randrange(3)
    subclass = rng.randrange(6) == 0
    if op == 0:
        return Case(f"{cls}.__new__ then its attributes", (cls, subclass, rng.randrange(1 << 30),
                                                           [rng.choice(ARGUMENTS) for _ in range(3)]))
    if op == 1:
        return Case(f"{cls}.__new__ passed to {rng.choice(PASSED_TO)}", (cls, subclass))
    return Case(f"{cls}.__new__ then dunders", (cls, subclass))


def _half_made(cls_name, subclass):
    cls = getattr(corvane, cls_name)
    if subclass:
        cls = type(f"Fuzz{cls_name}", (cls,), {})  # a TypeError where the class is final
    return cls.__new__(cls)


def _real(name, env):
    swap = corvane.Swap(**TRADE_SEEDS["Swap"][0])
    if name == "swap":
        return swap
    if name == "trade":
        return corvane.Trade(swap, "2025-01-15")
    if name == "csa":
        return corvane.CsaTerms.from_dict(CSA_TERMS[0])
    if name == "quotes":
        return corvane.QuoteStore.from_dict(entries.QUOTES_USD)
    return corvane.XvaConfig.from_dict(dict(XVA_CONFIGS[0], n_paths=2))


def _argument(recipe, env, rng_index):
    if isinstance(recipe, tuple) and recipe[:1] == ("new",):
        return _half_made((HALF_MADE or CLASS_NAMES)[rng_index % len(HALF_MADE or CLASS_NAMES)], False)
    if isinstance(recipe, tuple) and recipe[:1] == ("real",):
        return _real(recipe[1], env)
    if isinstance(recipe, list):
        return [_argument(s, env, rng_index + 1) for s in recipe]
    if isinstance(recipe, dict):
        return {k: _argument(v, env, rng_index + 2) for k, v in recipe.items()}
    return recipe


def _attributes(obj, index, recipes, env):
    out = []
    names = sorted(n for n in dir(type(obj)) if not n.startswith("_"))
    for n, name in enumerate(names):
        attribute = getattr(obj, name)  # a property raises here
        if not callable(attribute):
            out.append(attribute)
            continue
        arguments = [_argument(s, env, index + k) for k, s in enumerate(recipes[:(index + n) % 4])]
        try:
            out.append(attribute(*arguments))
        except (corvane.CorvaneError, TypeError, ValueError, NotImplementedError, OverflowError):
            pass
    return out


def _dunders(obj):
    out = [repr(obj), str(obj), obj == obj, obj != obj, dir(obj)]
    for action in (len, bool, hash, iter, copy.copy, copy.deepcopy, pickle.dumps):
        try:
            out.append(str(action(obj)))
        except (corvane.CorvaneError, TypeError, ValueError, NotImplementedError, OverflowError, pickle.PicklingError):
            pass
    return out


def _passed_to(call, obj, env):
    context = env.context()
    trade = _real("trade", env)
    quotes = corvane.QuoteStore.from_dict(entries.QUOTES_USD)
    curves = corvane.CurveConfiguration.from_dict_list(entries.CURVES[:1])
    if call == "Trade(obj, date)":
        return context.evaluate(corvane.Trade(obj, "2025-01-15"), ALL_REQUESTS)
    if call == "Trade(swap, date, position=obj)":
        return corvane.Trade(_real("swap", env), "2025-01-15", obj)
    if call == "context.evaluate(obj)":
        return context.evaluate(obj, ALL_REQUESTS)
    if call == "context.evaluate(Trade(obj, date))":
        return context.evaluate(corvane.Trade(obj, "2025-01-15"))
    if call == "NettingSet(name, [obj], csa)":
        return repr(corvane.NettingSet("A", [obj], _real("csa", env)))
    if call == "NettingSet(name, [trade], obj)":
        netting_set = corvane.NettingSet("A", [trade], obj)
        return context.run_xva(_real("config", env), [netting_set]).xva_values
    if call == "run_xva(obj, sets)":
        return context.run_xva(obj, [corvane.NettingSet("A", [trade], _real("csa", env))])
    if call == "run_xva(config, [obj])":
        return context.run_xva(_real("config", env), [obj])
    if call == "evaluate_script(obj)":
        return context.evaluate_script(obj, n_paths=2, seed=1)
    if call.startswith("PricingContext("):
        if call == "PricingContext(obj, curves)":
            built = corvane.PricingContext(obj, curves)
        else:
            keyword = call.split(", ")[2].split("=")[0]
            value = [obj] if call.endswith("[obj])") else obj
            built = corvane.PricingContext(quotes, curves, **{keyword: value})
        built.initialize()
        return [c.discount_factor("2026-01-15") for c in built.curves()]
    if call == "Trade.with_pricing_anchor(obj)":
        return context.evaluate(corvane.Trade.with_pricing_anchor(obj, corvane.BondPricingAnchor.z_spread(0.01)))
    if call == "trade.with_pricing_anchor(obj)":
        return context.evaluate(trade.with_pricing_anchor(obj))
    if call == "context.curve(obj)":
        return context.curve(obj).discount_factor("2026-01-15")
    if call == "context.pricer_for(obj)":
        return repr(context.pricer_for(obj))
    if call == "copy and pickle":
        return [repr(copy.deepcopy(obj)), repr(pickle.loads(pickle.dumps(obj)))]
    if call == "from_dict(obj)":
        return [repr(getattr(corvane, n).from_dict(obj)) for n in ("Swap", "XvaConfig", "CsaTerms", "ScriptedProduct")]
    return corvane.QuoteStore.value(obj, "OIS_USD_SOFR_1Y", "Mid")


def run_new(case, env):
    cls_name, subclass = case.args[0], case.args[1]
    obj = _half_made(cls_name, subclass)
    if case.label.endswith("then its attributes"):
        return _attributes(obj, case.args[2], case.args[3], env)
    if case.label.endswith("then dunders"):
        return _dunders(obj)
    return _passed_to(case.label.split(" passed to ", 1)[1], obj, env)


ENTRIES = {e.name: e for e in [
    Entry("products", make_product, run_product, 50, prepare_markets),
    Entry("configurations", make_configuration, run_configuration, 10),
    Entry("xva", make_xva, run_xva, 20, prepare_markets),
    Entry("new", make_new, run_new, 200),
]}
