"""Objects made without their constructor: `cls.__new__(cls)` alone, or a base class's
`__new__` called for the class. Such an object holds no native value, so every use of it (its
repr, its properties and methods, and passing it to the functions that take objects of its
class) is refused with a TypeError naming the class; none may crash or read what is not there.
Where `__new__` itself makes the value (Pricer, MarketDataProvider, Evaluator), the object it
makes is complete and is not tried here.

Each class runs in a child interpreter, so a crash fails its own case instead of the run; the
child prints what each attempt gave, and the case states what it must be.
"""
import json
import pathlib
import subprocess
import sys
import textwrap

import pytest

import corvane

CLASSES = [name for name in corvane.__all__ if name != "CorvaneError"]

CHILD = textwrap.dedent('''
    import json
    import sys

    sys.path.insert(0, sys.argv[2])
    import corvane
    from conftest import example_market

    cls = getattr(corvane, sys.argv[1])

    def context(**extra):
        return corvane.PricingContext(**example_market(**extra))

    def initialized():
        made = context()
        made.initialize()
        return made

    SWAP = dict(identifier="S", start_date="2025-01-15", maturity_date="2027-01-15", notional=1e6,
                fixed_rate=0.03, currency="USD", market_index="SOFR")

    def swap(**changes):
        return corvane.Swap(**(SWAP | changes))

    def trade(instrument=None, **extra):
        return corvane.Trade(instrument if instrument is not None else swap(), "2025-01-15", **extra)

    def csa(**extra):
        return corvane.CsaTerms("SOFR", "USD", 0.01, 0.4, **extra)

    def xva_config():
        return corvane.XvaConfig.from_dict({"model_configs": [
            {"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}],
            "n_paths": 8, "seed": 1, "frequency": "Quarterly"})

    def bond(**extra):
        return corvane.FixedRateBond("B", "2025-01-15", "2030-01-15", 1e6, 0.04, "USD", **extra)

    def stepped(**extra):
        return corvane.SteppedCouponBond("C", "2025-01-15", "2035-01-15", 1e6, "USD",
                                         **(dict(coupons=[corvane.Coupon.fixed(0.04)], notional_percentages=[1.0])
                                            | extra))

    class Returning(corvane.Pricer):
        """A Python pricer handing back its `result`, or else reading what it is given."""
        result = None
        def evaluate(self, trade, requests, context):
            if self.result is not None:
                return self.result
            return corvane.EvaluationResults(context.evaluation_date, trade.identifier)

    def priced_by(result):
        pricer = Returning()
        pricer.result = result
        return evaluated_by(pricer)

    def evaluated_by(pricer, instrument=None):
        ctx = initialized()
        ctx.register_pricer(corvane.Instrument, pricer)
        return ctx.evaluate(instrument if instrument is not None else corvane.Instrument("X"))

    def evaluated_against(provider):
        evaluator = corvane.Evaluator()
        evaluator.register(corvane.Instrument, Returning())
        return evaluator.evaluate(corvane.Instrument("X"), provider)

    def in_a_record(value):
        return corvane.QuoteStore.from_dict({"reference_date": "2025-01-15", "quotes": [], "note": value})

    def in_netting_set(instrument):
        return corvane.NettingSet("N", [trade(instrument)], csa())

    # The functions that take an object of each class.
    PRICED = [lambda o: initialized().evaluate(trade(o))]
    IN_XVA = PRICED + [in_netting_set]
    USES = {
        "Level": [lambda o: context(quote_level=o), in_a_record],
        "Currency": [lambda o: swap(currency=o), in_a_record],
        "MarketIndex": [lambda o: swap(market_index=o), in_a_record],
        "Side": [lambda o: trade(side=o), in_a_record],
        "Compounding": [lambda o: swap(compounding=o), in_a_record],
        "Frequency": [lambda o: swap(rate_frequency=o), in_a_record],
        "DayCounter": [lambda o: swap(day_counter=o), in_a_record],
        "TimeUnit": [lambda o: corvane.Period(1, o), in_a_record],
        "BusinessDayConvention": [lambda o: corvane.Calendar("TARGET").adjust("2025-01-18", o), in_a_record],
        "DateGenerationRule": [lambda o: bond(date_generation_rule=o), in_a_record],
        "Request": [lambda o: initialized().evaluate(trade(), [o]), in_a_record],
        "VolatilityType": [in_a_record],
        "SmileType": [in_a_record],
        "ScenarioType": [lambda o: corvane.Scenario("SOFR", 0.0001, o), in_a_record],
        "OptionType": [lambda o: corvane.EquityOption("O", {"Equity": "ACME"}, "2026-01-15", 100.0, o), in_a_record],
        "CapFloorType": [in_a_record],
        "CapletFloorletType": [in_a_record],
        "PaymentStructure": [lambda o: bond(payment_structure=o), in_a_record],
        "SwaptionType": [lambda o: corvane.EuropeanSwaption("W", "2026-01-15", "2031-01-15", 0.03, 1e6, "USD",
                                                            "SOFR", swaption_type=o)],
        "Date": [lambda o: swap(start_date=o), lambda o: corvane.Calendar("TARGET").adjust(o), in_a_record],
        "Period": [lambda o: corvane.Date(2025, 1, 15).add_period(o), in_a_record],
        "Calendar": [lambda o: bond(calendar=o)],
        "QuoteStore": [lambda o: corvane.PricingContext(**(example_market() | {"quotes": o}))],
        "FixingStore": [lambda o: corvane.PricingContext(**(example_market() | {"fixings": o}))],
        "FxStore": [lambda o: corvane.PricingContext(**(example_market() | {"fx": o}))],
        "CurveConfiguration": [lambda o: corvane.PricingContext(**(example_market() | {"curves": [o]}))],
        "CreditCurveConfiguration": [lambda o: context(credit_curves=[o])],
        "VolatilitySurfaceConfiguration": [lambda o: context(volatility_surfaces=[o])],
        "VolatilityCubeConfiguration": [lambda o: context(volatility_cubes=[o])],
        "PricerConfiguration": [lambda o: context(pricer_configurations=[o])],
        "SimulationConfiguration": [lambda o: context(simulations=[o])],
        "Scenario": [lambda o: context(scenarios=[o])],
        "ZeroRateTermStructure": [lambda o: csa(funding_spread_curve=o), in_a_record],
        "TenorBasedZeroRateTermStructure": [lambda o: csa(funding_spread_curve=o), in_a_record],
        "DiscountCurve": [], "VolatilitySurface": [], "VolatilityCube": [], "Simulation": [],
        "SingleCurveCSADiscountPolicy": [lambda o: context(csa_policy=o)],
        "FixedIncomeDiscountPolicy": [lambda o: context(fixed_income_policy=o)],
        "BondPricingAnchor": [lambda o: trade(bond(), pricing_anchor=o)],
        "PricingContext": [evaluated_against],
        "Instrument": [lambda o: evaluated_by(Returning(), o)],
        "Trade": [lambda o: initialized().evaluate(o), lambda o: corvane.NettingSet("N", [o], csa())],
        "Pricer": [lambda o: evaluated_by(o)],
        "MarketDataProvider": [evaluated_against],
        "Evaluator": [],
        "EquityForward": PRICED, "EuropeanSwaption": PRICED, "Swap": IN_XVA, "CrossCurrencySwap": IN_XVA,
        "BasisSwap": IN_XVA, "FixFloatCrossCurrencySwap": IN_XVA, "FixedRateBond": IN_XVA,
        "SteppedCouponBond": PRICED, "FloatingRateNote": IN_XVA, "FixedRateDeposit": IN_XVA, "FxForward": PRICED,
        "FxOption": PRICED, "EquityOption": PRICED, "CreditDefaultSwap": PRICED, "CapFloor": PRICED,
        "CapletFloorlet": PRICED, "RateFutures": PRICED,
        "Coupon": [lambda o: stepped(coupons=[o])],
        "CallScheduleEntry": [lambda o: stepped(call_schedule=[o])],
        "ScriptedProduct": [lambda o: initialized().evaluate_script(o)],
        "EvaluationResults": [priced_by],
        "XvaConfig": [lambda o: initialized().run_xva(o, [corvane.NettingSet("N", [trade()], csa())])],
        "CsaTerms": [lambda o: corvane.NettingSet("N", [trade()], o)],
        "NettingSet": [lambda o: initialized().run_xva(xva_config(), [o])],
        "XvaResult": [], "ExposureProfile": [],
    }

    # What a base class's own __new__ needs to get as far as making the object.
    BASE_ARGUMENTS = {"Instrument": ("X",)}

    # A value for each parameter name the methods use: the object is refused before any of
    # them is looked at, but the call must reach it with the right number of arguments.
    PLAUSIBLE = {"date": "2025-06-16", "start": "2025-01-15", "end": "2026-01-15", "from": "2025-01-15",
                 "to": "2026-01-15", "start_date": "2025-01-15", "end_date": "2026-01-15", "period": "1Y",
                 "fmt": "%Y-%m-%d", "index": "SOFR", "market_index": "SOFR", "identifier": "OIS_USD_SOFR_1Y",
                 "time": 1.0, "expiry": "1Y", "maturity": "1Y", "key": 0.0, "value": 1.0}

    def required_arguments(method):
        """Plausible values for the parameters the method's signature requires; None without one."""
        signature = getattr(method, "__text_signature__", None)
        if signature is None:
            return None
        parameters = [p.strip() for p in signature.strip("()").split(",")]
        return [PLAUSIBLE.get(p, "x") for p in parameters
                if p and p != "self" and not p.startswith(("$", "*", "/")) and "=" not in p]

    attempts = []

    def attempt(what, action):
        try:
            action()
        except BaseException as error:
            attempts.append([what, type(error).__name__, str(error)])
            return attempts[-1]
        attempts.append([what, "ok", ""])
        return attempts[-1]

    def natives():
        return [klass for klass in cls.__mro__ if klass.__module__ == "corvane"]

    def members():
        seen = {"__new__", "__init__"}  # __init__ would construct the object
        for klass in natives():
            for name, value in vars(klass).items():
                if name not in seen:
                    seen.add(name)
                    yield name, value

    def call_method(name, method, function):
        arguments = required_arguments(function)
        if arguments is not None:
            attempt(name, lambda: method(*arguments))
            return
        # No signature to go by: the first arity the method takes.
        for arity in range(4):
            try:
                method(*([None] * arity))
            except TypeError as error:
                # A wrong count of arguments: try the next arity.
                if any(refusal in str(error) for refusal in ("missing required argument", "positional arguments (",
                                                              "takes exactly")):
                    continue
                attempts.append([name, "TypeError", str(error)])
                return
            except BaseException as error:
                attempts.append([name, type(error).__name__, str(error)])
                return
            attempts.append([name, "ok", ""])
            return
        attempts.append([name, "no arity", ""])

    def use(made):
        # A class that writes no text of its own is shown by the interpreter, which reads no value.
        defines = {name for klass in natives() for name in vars(klass)}
        own = "" if "__repr__" in defines else " (the interpreter's)"
        attempt("repr" + own, lambda: repr(made))
        attempt("str" + ("" if "__str__" in defines else own), lambda: str(made))
        for name, value in members():
            if isinstance(value, property):
                attempt(name, lambda: getattr(made, name))
            elif type(value).__name__ == "instancemethod":
                call_method(name, getattr(made, name), value.__func__)
        for index, consume in enumerate(USES[cls.__name__]):
            attempt(f"passed to use {index}", lambda: consume(made))

    makers = [(cls, ())] + [(base, BASE_ARGUMENTS.get(base.__name__, ()))
                            for base in cls.__mro__[1:] if base is not object]
    for maker, arguments in makers:
        label = f"{maker.__name__}.__new__"
        made = attempt(label, lambda: maker.__new__(cls, *arguments))
        if made[1] != "ok":
            continue
        made[1] = "made"
        if maker is cls and "__new__" in vars(cls):
            made[1] = "made complete"  # the class's own __new__ makes its value
            continue
        use(maker.__new__(cls, *arguments))
    print(json.dumps(attempts))
''')

REFUSED = "'{}' object is not initialized: it was made by __new__ without its constructor"


def attempts_for(name):
    tests = pathlib.Path(__file__).resolve().parent
    child = subprocess.run([sys.executable, "-c", CHILD, name, str(tests)], capture_output=True, text=True,
                           timeout=300)
    assert child.returncode == 0, child.stderr
    return json.loads(child.stdout.splitlines()[-1])


# The classes whose objects can be made half-way at all (the others refuse in __new__): the
# sweep must reach them, or it would pass without trying anything.
MADE_HALF_WAY = {"Date", "Period", "Calendar", "FixingStore", "FxStore", "Scenario", "ZeroRateTermStructure",
                 "TenorBasedZeroRateTermStructure", "SingleCurveCSADiscountPolicy", "FixedIncomeDiscountPolicy",
                 "PricingContext", "Instrument", "Trade", "Pricer", "MarketDataProvider", "Evaluator", "EquityForward",
                 "EuropeanSwaption", "Swap", "CrossCurrencySwap", "BasisSwap", "FixFloatCrossCurrencySwap",
                 "FixedRateBond", "CallScheduleEntry", "SteppedCouponBond", "FloatingRateNote", "FixedRateDeposit",
                 "FxForward", "FxOption", "EquityOption", "CreditDefaultSwap", "CapFloor", "CapletFloorlet",
                 "RateFutures", "EvaluationResults", "CsaTerms", "NettingSet"}


@pytest.mark.parametrize("name", CLASSES)
def test_an_object_made_without_its_constructor_is_refused_wherever_it_is_used(name):
    cls = getattr(corvane, name)
    # Named by the native class whose method or value was reached: the class or a base of it.
    refusals = {REFUSED.format(klass.__name__) for klass in cls.__mro__ if klass.__module__ == "corvane"}
    attempts = attempts_for(name)
    made = [what for what, outcome, _ in attempts if outcome == "made"]
    assert bool(made) == (name in MADE_HALF_WAY), made
    for what, outcome, text in attempts:
        if what.endswith(".__new__"):
            # Either __new__ refuses to make the object, or it is made and tried below.
            assert outcome in ("made", "made complete", "TypeError"), (what, outcome, text)
        elif what.endswith("(the interpreter's)"):
            assert outcome == "ok", (what, outcome, text)
        else:
            assert (outcome, text in refusals) == ("TypeError", True), (what, outcome, text)
