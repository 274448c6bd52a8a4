"""Which objects belong to the thread that made them. docs/pricing-context.md lists the bound
classes; every class of the module is tried here on a thread that did not make it: each use of
a listed class is refused there with the RuntimeError naming it, and every other class behaves
there as it does on its own thread. A class added to the module needs a sample below, so the
page's list is never silently out of date."""
import pathlib
import re

import pytest

import corvane
from conftest import example_market, example_volatility_market
from thread_probe import assert_refused_on_another_thread, raised_on_another_thread, wrong_thread_message

PAGE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "pricing-context.md"


def bound_on_the_page():
    """The class names in the table of the page's Threads section whose header reads "Bound"."""
    section = PAGE.read_text().split("\n## Threads\n", 1)[1].split("\n## ", 1)[0]
    rows = section.split("\n| Bound", 1)[1].split("\n\n", 1)[0].splitlines()[2:]
    return {name for row in rows for name in re.findall(r"`(\w+)`", row.split("|")[2])}


SWAP = dict(identifier="S", start_date="2025-01-17", maturity_date="2027-01-17", notional=1e6, fixed_rate=0.03,
            currency="USD", market_index="SOFR")
XVA = {"model_configs": [{"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}],
       "n_paths": 8, "seed": 1, "frequency": "Quarterly"}
SIMULATION = {"market_index": "SOFR", "horizon": "1Y", "n_paths": 8,
              "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}


def csa():
    return corvane.CsaTerms("SOFR", "USD", 0.01, 0.4)


def trade(instrument=None):
    return corvane.Trade(instrument or corvane.Swap(**SWAP), "2025-01-15")


@pytest.fixture(scope="module")
def context():
    market = example_volatility_market(simulations=[corvane.SimulationConfiguration.from_dict(SIMULATION)])
    with corvane.PricingContext(**market) as ctx:
        yield ctx


# One object of each class, made on the test's own thread (the context fixture's built market
# gives the views and the XVA results).
SAMPLES = {
    "Date": lambda c: corvane.Date(2025, 1, 15),
    "Period": lambda c: corvane.Period(5, "Years"),
    "Calendar": lambda c: corvane.Calendar("TARGET"),
    "MarketIndex": lambda c: corvane.MarketIndex.SOFR,
    "QuoteStore": lambda c: c.quotes,
    "FixingStore": lambda c: c.fixings,
    "FxStore": lambda c: c.fx,
    "CurveConfiguration": lambda c: c.curve_configurations[0],
    "CreditCurveConfiguration": lambda c: corvane.CreditCurveConfiguration.from_dict(
        {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR", "recovery": 0.4}),
    "VolatilitySurfaceConfiguration": lambda c: c.volatility_surface_configurations[0],
    "VolatilityCubeConfiguration": lambda c: c.volatility_cube_configurations[0],
    "PricerConfiguration": lambda c: corvane.PricerConfiguration.from_dict(
        {"instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
         "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {
             "Fixed": {"sigma": 0.01}}}}}]}),
    "SimulationConfiguration": lambda c: c.simulation_configurations[0],
    "Scenario": lambda c: corvane.Scenario("SOFR", 0.0001),
    "ZeroRateTermStructure": lambda c: corvane.ZeroRateTermStructure("2025-01-15", ["2026-01-15"], [0.03]),
    "TenorBasedZeroRateTermStructure": lambda c: corvane.TenorBasedZeroRateTermStructure("2025-01-15", ["1Y"],
                                                                                         [0.03]),
    "DiscountCurve": lambda c: c.curve("SOFR"),
    "VolatilitySurface": lambda c: c.volatility_surfaces()[0],
    "VolatilityCube": lambda c: c.volatility_cubes()[0],
    "Simulation": lambda c: c.simulation("SOFR"),
    "SingleCurveCSADiscountPolicy": lambda c: c.csa_policy,
    "FixedIncomeDiscountPolicy": lambda c: corvane.FixedIncomeDiscountPolicy({"USD": "SOFR"}),
    "BondPricingAnchor": lambda c: corvane.BondPricingAnchor.clean_price(101.0),
    "PricingContext": lambda c: c,
    "Instrument": lambda c: corvane.Instrument("X"),
    "Trade": lambda c: trade(),
    "Pricer": lambda c: corvane.Pricer(),
    "MarketDataProvider": lambda c: corvane.MarketDataProvider(),
    "Evaluator": lambda c: corvane.Evaluator(),
    "EquityForward": lambda c: corvane.EquityForward("EF", {"Equity": "SPX"}, "2025-12-19", 6000.0, "USD"),
    "EuropeanSwaption": lambda c: corvane.EuropeanSwaption("W", "2026-01-15", "2031-01-15", 0.03, 1e6, "USD", "SOFR"),
    "Swap": lambda c: corvane.Swap(**SWAP),
    "CrossCurrencySwap": lambda c: corvane.CrossCurrencySwap("X", "2025-01-17", "2027-01-17", 1e6, 9e5, "USD", "EUR",
                                                             "SOFR", "ESTR"),
    "BasisSwap": lambda c: corvane.BasisSwap("B", "2025-01-17", "2027-01-17", 1e6, "USD", "SOFR", "TermSOFR3m"),
    "FixFloatCrossCurrencySwap": lambda c: corvane.FixFloatCrossCurrencySwap("X", "2025-01-17", "2027-01-17", 1e6, 9e5,
                                                                             0.03, "USD", "EUR", "ESTR"),
    "FixedRateBond": lambda c: corvane.FixedRateBond("B", "2025-01-15", "2030-01-15", 1e6, 0.04, "USD"),
    "Coupon": lambda c: corvane.Coupon.fixed(0.04),
    "CallScheduleEntry": lambda c: corvane.CallScheduleEntry("2027-01-15"),
    "SteppedCouponBond": lambda c: corvane.SteppedCouponBond("C", "2025-01-15", "2035-01-15", 1e6, "USD",
                                                             coupons=[corvane.Coupon.fixed(0.04)],
                                                             notional_percentages=[1.0]),
    "FloatingRateNote": lambda c: corvane.FloatingRateNote("N", "2025-01-15", "2027-01-15", 1e6, 0.0, "USD", "SOFR"),
    "FixedRateDeposit": lambda c: corvane.FixedRateDeposit("D", "2025-01-15", "2025-07-15", 1e6, 0.05, "USD"),
    "FxForward": lambda c: corvane.FxForward("F", "2025-07-15", "EUR", "USD", forward_price=1.05),
    "FxOption": lambda c: corvane.FxOption("O", "2026-01-15", 1.1, "Call", "EUR", "USD"),
    "EquityOption": lambda c: corvane.EquityOption("O", {"Equity": "SPX"}, "2025-12-19", 6000.0, "Call"),
    "CreditDefaultSwap": lambda c: corvane.CreditDefaultSwap("CDS", "2025-03-20", "2030-03-20", 0.01, "USD",
                                                             {"Credit": "ACME"}, "SOFR"),
    "CapFloor": lambda c: corvane.CapFloor("CAP", "2025-04-15", "2027-04-15", 0.04, 1e6, "USD", "TermSOFR3m", "Cap"),
    "CapletFloorlet": lambda c: corvane.CapletFloorlet("CPL", "2025-04-15", "2025-04-15", "2025-07-15", "2025-07-15",
                                                       0.04, "USD", "SOFR", "Caplet"),
    "RateFutures": lambda c: corvane.RateFutures("SR3", "2025-03-19", "2025-06-18", 95.8, "SOFR"),
    "ScriptedProduct": lambda c: corvane.ScriptedProduct.from_dict(
        {"events": [{"date": "2026-01-15", "code": "v = pays 1;"}], "currency": "USD"}),
    "EvaluationResults": lambda c: c.evaluate(trade(), ["Value", "Cashflows"]),
    "XvaConfig": lambda c: corvane.XvaConfig.from_dict(XVA),
    "CsaTerms": lambda c: csa(),
    "NettingSet": lambda c: corvane.NettingSet("A", [trade()], csa()),
    "XvaResult": lambda c: c.run_xva(corvane.XvaConfig.from_dict(XVA), [corvane.NettingSet("A", [trade()], csa())]),
    "ExposureProfile": lambda c: c.run_xva(corvane.XvaConfig.from_dict(XVA),
                                           [corvane.NettingSet("A", [trade()], csa())]).exposures[0],
}


def sample(name, context):
    cls = getattr(corvane, name)
    if name in SAMPLES:
        return SAMPLES[name](context)
    # An enumeration: one of its members.
    members = [value for value in vars(cls).values() if isinstance(value, cls)]
    assert members, f"{name} needs a sample in SAMPLES"
    return members[0]


def uses(obj):
    """The ways of reading an object that the module's classes give it (the interpreter's own
    repr reads nothing of theirs): its repr and len where they write them, and each property;
    (label, action) pairs."""
    readers = {"__repr__": repr, "__len__": len, "to_dict": lambda o: o.to_dict()}
    found = []
    if isinstance(obj, corvane.FixedIncomeDiscountPolicy):  # it has nothing to read: a context takes it
        found.append(("taken by a context", lambda: corvane.PricingContext(**example_market(fixed_income_policy=obj))))
    for klass in type(obj).__mro__:
        if klass.__module__ != "corvane":
            continue
        for name, value in vars(klass).items():
            if isinstance(value, property):
                found.append((name, lambda name=name: getattr(obj, name)))
            elif name in readers:
                found.append((name, lambda reader=readers[name]: reader(obj)))
    return found


def outcome(action):
    try:
        action()
    except BaseException as error:  # the panic exception is not an Exception
        return type(error).__name__, str(error)
    return "ok", ""


def outcome_on_another_thread(action):
    error = raised_on_another_thread(action)
    return ("ok", "") if error is None else (type(error).__name__, str(error))


CLASSES = [name for name in corvane.__all__ if name != "CorvaneError"]


def test_the_page_lists_classes_of_the_module():
    listed = bound_on_the_page()
    assert listed and listed <= set(CLASSES), listed - set(CLASSES)


@pytest.mark.parametrize("name", CLASSES)
def test_a_class_is_bound_to_its_thread_exactly_when_the_page_lists_it(name, context):
    made = sample(name, context)
    assert type(made).__name__ == name and uses(made)
    if name in bound_on_the_page():
        # Named by the native class whose method was reached: the class, or the base class
        # Instrument for what a product takes from it.
        refusals = {("RuntimeError", wrong_thread_message(klass.__name__))
                    for klass in type(made).__mro__ if klass.__module__ == "corvane"}
        for label, action in uses(made):
            assert outcome_on_another_thread(action) in refusals, label
    else:
        for label, action in uses(made):
            assert outcome_on_another_thread(action) == outcome(action), label


def test_an_object_of_a_python_class_derived_from_a_bound_class_is_bound_too():
    class Product(corvane.Instrument):
        pass

    made = Product("P1")
    assert_refused_on_another_thread(lambda: made.identifier, "Instrument")


def test_a_worker_refuses_a_book_made_elsewhere_and_values_its_own_made_from_the_records():
    shared_swap = corvane.Swap(**SWAP)
    shared_trade, shared_config, shared_csa = trade(shared_swap), corvane.XvaConfig.from_dict(XVA), csa()
    with corvane.PricingContext(**example_market()) as here:
        value_here = here.evaluate(shared_trade).price
        cva_here = here.run_xva(shared_config, [corvane.NettingSet("A", [shared_trade], shared_csa)]).xva_values
    seen = []

    def worker():
        with corvane.PricingContext(**example_market()) as own:
            for made_elsewhere in (lambda: shared_trade, lambda: corvane.Trade(shared_swap, "2025-01-15")):
                try:
                    own.evaluate(made_elsewhere())
                except RuntimeError as error:
                    seen.append(str(error))
            # The remedy: the worker's own trade from the same record; the configuration and
            # the CSA terms, which belong to no thread, are taken as they are.
            own_trade = corvane.Trade(corvane.Swap.from_dict(SWAP), "2025-01-15")
            seen.append(own.evaluate(own_trade).price)
            seen.append(own.run_xva(shared_config, [corvane.NettingSet("A", [own_trade], shared_csa)]).xva_values)

    assert raised_on_another_thread(worker) is None
    assert seen[:2] == [wrong_thread_message("Trade"), wrong_thread_message("Swap")]
    assert seen[2] == value_here
    assert seen[3].equals(cva_here)
