"""PricingContext.evaluate on its native road: Trade positions of the built-in classes, how
Python registrations take precedence, and the swap priced against the example market."""
import json
import math
import re
import sys

import pytest

import corvane
from conftest import EXAMPLES, example_market

SWAP_FIELDS = dict(identifier="S1", start_date="2025-01-15", maturity_date="2030-01-15", notional=1e6,
                   fixed_rate=0.03, currency="USD", market_index="SOFR")


@pytest.fixture
def bare_context(quotes):
    """A context over the example quotes with no curves: the native road reaches the core pricer,
    which then misses its curve."""
    with corvane.PricingContext(quotes, []) as ctx:
        yield ctx


class Echo:
    def evaluate(self, trade, requests, context):
        return corvane.EvaluationResults(context.evaluation_date, "echo")


def test_a_swap_subclass_inside_a_trade_takes_the_native_swap_road(bare_context):
    class DeskSwap(corvane.Swap):
        pass

    for swap in [corvane.Swap(**SWAP_FIELDS), DeskSwap(**SWAP_FIELDS)]:
        with pytest.raises(corvane.CorvaneError, match=re.escape("Discount curve not found for index SOFR")):
            bare_context.evaluate(corvane.Trade(swap, "2025-01-15"))


def test_an_instrument_of_no_built_in_class_names_its_class(bare_context):
    class Exotic(corvane.Instrument):
        pass

    with pytest.raises(corvane.CorvaneError, match=re.escape(
            "no native pricer for instrument type 'Exotic'; call context.register_pricer(TradeType, pricer)")):
        bare_context.evaluate(corvane.Trade(Exotic("X"), "2025-01-15"))


def test_registrations_are_looked_up_with_the_class_of_the_object_passed(bare_context):
    swap = corvane.Swap(**SWAP_FIELDS)
    bare_context.register_pricer(corvane.Swap, Echo())
    assert bare_context.evaluate(swap).identifier == "echo"  # a bare swap reaches the Python pricer
    with pytest.raises(corvane.CorvaneError, match="Discount curve not found"):
        bare_context.evaluate(corvane.Trade(swap, "2025-01-15"))  # a Trade is looked up as Trade
    bare_context.register_pricer(corvane.Trade, Echo())
    assert bare_context.evaluate(corvane.Trade(swap, "2025-01-15")).identifier == "echo"


def test_unregistering_is_by_exact_class(bare_context):
    class DeskSwap(corvane.Swap):
        pass

    assert bare_context.unregister_pricer(corvane.Swap) is False
    bare_context.register_pricer(DeskSwap, Echo())
    bare_context.register_pricer(corvane.Swap, Echo())
    assert bare_context.unregister_pricer(corvane.Swap) is True
    assert bare_context.unregister_pricer(corvane.Swap) is False
    assert bare_context.pricer_for(DeskSwap(**SWAP_FIELDS)) is not None


def test_a_bare_instrument_without_a_registration_is_a_type_error(bare_context):
    with pytest.raises(TypeError, match=re.escape(
            "native pricing requires Trade(instrument, trade_date, side), not a bare instrument")):
        bare_context.evaluate(corvane.Swap(**SWAP_FIELDS))


def test_a_bad_request_name_fails_before_any_pricer_is_asked(bare_context):
    bare_context.register_pricer(corvane.Swap, Echo())
    with pytest.raises(corvane.CorvaneError, match="Request"):
        bare_context.evaluate(corvane.Swap(**SWAP_FIELDS), ["Value", "Nonsense"])


# The example market, bootstrapped once for the tests below.
TEN_YEAR = dict(identifier="SOFR-10Y", start_date="2025-01-17", maturity_date="2035-01-17", notional=1e7,
                fixed_rate=0.04, currency="USD", market_index="SOFR")
ALL_REQUESTS = ["Value", "FairRate", "Cashflows", "Sensitivities"]


def ten_year_value(fixed_rate=0.04, **extra):
    swap = corvane.Swap(**{**TEN_YEAR, "fixed_rate": fixed_rate})
    with corvane.PricingContext(**example_market(**extra)) as ctx:
        return ctx.evaluate(corvane.Trade(swap, "2025-01-15"), ALL_REQUESTS), ctx.curve("SOFR")


@pytest.fixture(scope="module")
def ten_year():
    return ten_year_value()


def test_a_swap_at_its_fair_rate_is_worth_nothing(ten_year):
    results, _ = ten_year
    assert 0.0 < results.fair_rate < 0.1
    at_par, _ = ten_year_value(results.fair_rate)
    assert abs(at_par.price) < 1e-8 * TEN_YEAR["notional"]


def test_the_value_is_the_discounted_sum_of_the_cash_flows(ten_year):
    results, sofr = ten_year
    flows = results.cashflows
    assert set(flows["leg_index"]) == {0, 1} and set(flows["currency"]) == {"USD"}
    coupons = flows[flows["type"].str.endswith("Coupon")]
    present = [amount * sofr.discount_factor(date) for amount, date in zip(coupons["amount"], coupons["payment_date"])]
    fixed = sum(v for v, leg in zip(present, coupons["leg_index"]) if leg == 0)
    floating = sum(v for v, leg in zip(present, coupons["leg_index"]) if leg == 1)
    # LongReceive receives the fixed leg; the notional exchanges of the two legs cancel.
    assert results.price == pytest.approx(fixed - floating, rel=1e-9, abs=1e-6)


@pytest.mark.parametrize("pillar", ["OIS_USD_SOFR_5Y", "OIS_USD_SOFR_10Y"])
def test_sensitivities_match_revaluation_under_shocked_quotes(ten_year, pillar):
    results, _ = ten_year
    reported = dict(zip(results.sensitivities["pillar"], results.sensitivities["value"]))[pillar]
    step = 1e-6
    up, _ = ten_year_value(scenarios=[corvane.Scenario(pillar, step)])
    down, _ = ten_year_value(scenarios=[corvane.Scenario(pillar, -step)])
    assert reported == pytest.approx((up.price - down.price) / (2 * step), rel=1e-4)


def test_sensitivities_are_listed_once_per_pillar_in_label_order(ten_year):
    results, _ = ten_year
    labels = [label for label, _ in results.raw_sensitivities]
    assert labels == sorted(set(labels), key=lambda text: text.encode())
    assert list(results.sensitivities["pillar"]) == labels


@pytest.mark.parametrize(
    "policy, priced, refused",
    [(None, "USD", "EUR"), ({"EUR": {"Collateral": ["EUR", "USD"]}}, "EUR", "USD")],
    ids=["base-currency-by-default", "given-policy-only"],
)
def test_deposits_are_discounted_by_the_fixed_income_policy(policy, priced, refused):
    extra = {} if policy is None else {"fixed_income_policy": corvane.FixedIncomeDiscountPolicy(policy)}
    with corvane.PricingContext(**example_market(**extra)) as ctx:
        def value(currency):
            deposit = corvane.FixedRateDeposit("D1", "2025-01-15", "2025-07-15", 1e6, 0.045, currency)
            return ctx.evaluate(corvane.Trade(deposit, "2025-01-15")).price

        assert value(priced) > 0.0
        with pytest.raises(corvane.CorvaneError, match=re.escape(
                f"Invalid value error: No risk-free index configured for currency {refused}")):
            value(refused)


def usd_and_eur_market(**extra):
    """The example market with the EUR curves of the examples (ESTR among them, and their own
    EUR/USD collateral curve), and the USD term curves."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += json.loads((EXAMPLES / "market" / "quotes_eur.json").read_text())["quotes"]
    curves = json.loads((EXAMPLES / "config" / "curves_eur.json").read_text())
    configured = [c["market_index"] for c in curves]
    curves += [c for c in json.loads((EXAMPLES / "config" / "curves.json").read_text())
               if c["market_index"] not in configured]
    return example_market() | {"quotes": corvane.QuoteStore.from_dict(records),
                               "curves": [corvane.CurveConfiguration.from_dict(c) for c in curves]} | extra


# A EUR deposit in a context whose fixed-income policy knows USD alone is refused saying what to
# configure; each way it names prices the deposit.
def test_a_deposit_whose_currency_has_no_risk_free_index_is_told_what_to_configure():
    def price(discount_index=None, **market):
        deposit = corvane.FixedRateDeposit("D1", "2025-01-17", "2025-07-17", 1e6, 0.028, "EUR",
                                           discount_index=discount_index)
        with corvane.PricingContext(**usd_and_eur_market(**market)) as ctx:
            return ctx.evaluate(corvane.Trade(deposit, "2025-01-15")).price

    text = ('Invalid value error: No risk-free index configured for currency EUR: give the PricingContext a '
            'fixed_income_policy that names one for EUR, such as FixedIncomeDiscountPolicy({"USD": "SOFR", '
            '"EUR": "ESTR"}) (ESTR being the EUR overnight rate), or give the instrument its own discount_index (a '
            'curve the context bootstraps, in either case)')
    with pytest.raises(corvane.CorvaneError, match="^" + re.escape(text) + "$"):
        price()
    by_policy = price(fixed_income_policy=corvane.FixedIncomeDiscountPolicy({"USD": "SOFR", "EUR": "ESTR"}))
    by_own_index = price(discount_index="ESTR")
    assert by_policy == by_own_index and math.isfinite(by_policy)


def test_results_are_tables_only_when_read_so_pricing_needs_no_pandas(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # any import of pandas now fails
    swap = corvane.Swap(**TEN_YEAR)
    with corvane.PricingContext(**example_market()) as ctx:
        results = ctx.evaluate(corvane.Trade(swap, "2025-01-15"), ALL_REQUESTS)
    assert results.price is not None and results.fair_rate is not None
    assert len(results.raw_sensitivities) > 10
    for table in ["sensitivities", "cashflows"]:
        with pytest.raises(corvane.CorvaneError, match=re.escape(
                "pandas is required for DataFrame results (pip install pandas)")):
            getattr(results, table)


@pytest.mark.parametrize("cls, fields", [
    (corvane.Swap, SWAP_FIELDS),
    (corvane.FixedRateDeposit, dict(identifier="D1", start_date="2025-01-15", maturity_date="2025-07-15",
                                    notional=1e6, rate=0.05, currency="USD")),
], ids=["swap", "deposit"])
def test_a_rate_convention_the_core_refuses_is_an_error_of_pricing_not_of_construction(bare_context, cls, fields):
    # The three rate arguments become one rate definition only when the position is built.
    trade = corvane.Trade(cls(**fields, compounding="Compounded", rate_frequency="NoFrequency"), "2025-01-15")
    with pytest.raises(corvane.CorvaneError, match=re.escape(
            "Compounding Compounded requires a frequency with periods in a year, got NoFrequency")):
        bare_context.evaluate(trade)


# Every native class against docs/results.md: a property whose request was not made or that the
# pricer does not answer is None, so one list of requests serves a mixed book; the requests that
# fail instead are the page's (a bond measure the bond cannot answer, a fair rate without fixed
# coupons to solve for). The market holds every curve, surface and model the classes read.
def every_product_market():
    market, config = EXAMPLES / "market", EXAMPLES / "config"
    records = json.loads((market / "quotes_usd.json").read_text())
    for name in ("quotes_vol.json", "quotes_equity.json", "quotes_cds.json"):
        records["quotes"] += json.loads((market / name).read_text())["quotes"]
    curves = json.loads((config / "curves.json").read_text())
    curves += [c for c in json.loads((config / "curves_eur.json").read_text()) if c["market_index"] == "ESTR"]
    arguments = example_market()
    for fixing in json.loads((market / "equity_spot_fixings.json").read_text()):
        arguments["fixings"].add(fixing["index"], fixing["date"], fixing["value"])
    surfaces = [surface for name in ("volatility_surfaces.json", "caplet_volatility_surfaces.json",
                                     "volatility_surfaces_equity.json")
                for surface in corvane.VolatilitySurfaceConfiguration.from_json(str(config / name))]
    swaption_pricer = corvane.PricerConfiguration.from_dict(
        {"instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
         "models": [{"market_index": "SOFR",
                     "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}]})
    return arguments | dict(
        quotes=corvane.QuoteStore.from_dict(records),
        curves=[corvane.CurveConfiguration.from_dict(c) for c in curves], volatility_surfaces=surfaces,
        volatility_cubes=corvane.VolatilityCubeConfiguration.from_json(str(config / "volatility_cubes.json")),
        credit_curves=corvane.CreditCurveConfiguration.from_json(str(config / "credit_curves.json")),
        pricer_configurations=[swaption_pricer] + corvane.PricerConfiguration.from_json(
            str(config / "pricer_configurations.json")))


SPX = {"Equity": "SPX"}
AT_Z_SPREAD = {"pricing_anchor": {"ZSpread": 0.0}}
BOND_MEASURES = {"YieldToMaturity", "ModifiedDuration", "ZSpread"}
NO_FIXED_COUPONS = "Invalid value error: Cannot compute par rate: annuity is zero (no fixed coupons found)"
UNCALLABLE = "Invalid value error: OAS is not defined for a bond without an issuer call schedule"
NO_YIELD = ("Invalid value error: Yield-to-maturity and modified duration are not defined for SteppedCouponBond; "
            "use price, OAS, and sensitivities")
SWAP_FAMILY_ANSWERS = {"Value", "Sensitivities", "Cashflows"}
# Per product: the instrument, its position's extra terms, the requests it answers beyond Value and
# Sensitivities, and those it refuses with their texts; every other request leaves its property None.
PRODUCTS = {
    "Swap": (corvane.Swap("S", "2025-01-17", "2030-01-17", 1e7, 0.04, "USD", "SOFR"), {},
             {"FairRate", "Cashflows"}, {}),
    "CrossCurrencySwap": (corvane.CrossCurrencySwap("X1", "2025-01-15", "2028-01-15", 1e7, 1.09e7, "EUR", "USD", "ESTR",
                                                    "SOFR"), {}, {"Cashflows"}, {"FairRate": NO_FIXED_COUPONS}),
    "BasisSwap": (corvane.BasisSwap("B1", "2025-01-15", "2030-01-15", 1e7, "USD", "SOFR", "TermSOFR3m"), {},
                  {"Cashflows"}, {"FairRate": NO_FIXED_COUPONS}),
    "FixFloatCrossCurrencySwap": (corvane.FixFloatCrossCurrencySwap("X2", "2025-01-15", "2028-01-15", 1e7, 1.09e7,
                                                                    0.025, "EUR", "USD", "SOFR"), {},
                                  {"FairRate", "Cashflows"}, {}),
    "FixedRateBond": (corvane.FixedRateBond("B", "2025-01-15", "2030-01-15", 1e6, 0.05, "USD"), AT_Z_SPREAD,
                      {"Cashflows"} | BOND_MEASURES, {"OAS": UNCALLABLE}),
    "SteppedCouponBond": (corvane.SteppedCouponBond("SB", "2025-01-15", "2030-01-15", 1e6, "USD",
                                                    [corvane.Coupon.fixed(0.04)], [1.0]), AT_Z_SPREAD,
                          {"Cashflows", "ZSpread"},
                          {"YieldToMaturity": NO_YIELD, "ModifiedDuration": NO_YIELD, "OAS": UNCALLABLE}),
    "callable SteppedCouponBond": (corvane.SteppedCouponBond("SBC", "2025-01-15", "2030-01-15", 1e6, "USD",
                                                             [corvane.Coupon.fixed(0.04)], [1.0],
                                                             call_schedule=[corvane.CallScheduleEntry("2027-01-15")]),
                                   {"pricing_anchor": {"CleanPrice": 100.0}}, {"Cashflows", "OAS"},
                                   {"YieldToMaturity": NO_YIELD, "ModifiedDuration": NO_YIELD,
                                    "ZSpread": "Invalid value error: Use OAS rather than ZSpread for an issuer-call "
                                               "bond"}),
    "FloatingRateNote": (corvane.FloatingRateNote("N", "2025-01-15", "2028-01-15", 1e7, 0.002, "USD", "SOFR"),
                         AT_Z_SPREAD, {"Cashflows"}, {"FairRate": NO_FIXED_COUPONS}),
    "FixedRateDeposit": (corvane.FixedRateDeposit("D", "2025-01-17", "2025-07-17", 1e7, 0.05, "USD"), {},
                         {"Cashflows"},
                         {"FairRate": "Invalid value error: At least one leg must be floating to get a fair rate"}),
    "FxForward": (corvane.FxForward("F", "2025-07-15", "EUR", "USD", forward_price=1.04), {}, {"FairRate"}, {}),
    "FxOption": (corvane.FxOption("O", "2025-07-15", 1.05, "Call", "EUR", "USD"), {}, set(), {}),
    "EquityForward": (corvane.EquityForward("EF", SPX, "2025-12-19", 6000, "USD"), {}, {"FairRate"}, {}),
    "EuropeanSwaption": (corvane.EuropeanSwaption("SW", "2026-01-15", "2031-01-15", 0.04, 1e6, "USD", "SOFR"), {},
                         set(), {}),
    "EquityOption": (corvane.EquityOption("EO", SPX, "2025-12-19", 5900, "Call"), {}, set(), {}),
    "CreditDefaultSwap": (corvane.CreditDefaultSwap("C", "2025-01-15", "2030-01-15", 0.01, "USD", {"Credit": "ACME"},
                                                    "SOFR"), {}, {"FairRate"}, {}),
    "CapFloor": (corvane.CapFloor("CAP", "2025-04-15", "2028-04-17", 0.04, 1e7, "USD", "SOFR", "Cap", "Quarterly"),
                 {}, set(), {}),
    "CapletFloorlet": (corvane.CapletFloorlet("CPL", "2026-04-15", "2026-04-15", "2026-07-15", "2026-07-15", 0.04,
                                              "USD", "SOFR", "Caplet"), {}, set(), {}),
    "RateFutures": (corvane.RateFutures("F", "2025-06-18", "2025-09-17", 95.8, "SOFR"), {}, set(), {}),
}
PROPERTIES = {"Value": "price", "FairRate": "fair_rate", "Cashflows": "cashflows", "Sensitivities": "raw_sensitivities",
              "YieldToMaturity": "yield_to_maturity", "ModifiedDuration": "modified_duration", "ZSpread": "z_spread",
              "OAS": "oas"}


@pytest.fixture(scope="module")
def every_product_context():
    with corvane.PricingContext(**every_product_market()) as ctx:
        yield ctx


def test_the_table_holds_every_native_class_and_every_request():
    native = {cls.__name__ for cls in (type(instrument) for instrument, *_ in PRODUCTS.values())}
    assert len(native) == 17
    assert set(PROPERTIES) == {name for name, member in vars(corvane.Request).items()
                               if isinstance(member, corvane.Request)}


@pytest.mark.parametrize("name", PRODUCTS)
def test_a_property_the_pricer_does_not_answer_is_none_and_the_rest_of_the_list_is_answered(every_product_context,
                                                                                             name):
    instrument, position, answered, refused = PRODUCTS[name]
    trade = corvane.Trade(instrument, "2025-01-15", **position)
    for request, prop in PROPERTIES.items():
        if request in refused:
            with pytest.raises(corvane.CorvaneError, match="^" + re.escape(refused[request]) + "$"):
                every_product_context.evaluate(trade, ["Value", request])
            continue
        results = every_product_context.evaluate(trade, ["Value", request])
        assert results.price is not None, request
        shown = getattr(results, prop)
        assert (shown is not None) == (request in answered | {"Value", "Sensitivities"}), request
    every_answer = [request for request in PROPERTIES if request not in refused]
    results = every_product_context.evaluate(trade, every_answer)
    assert {request for request, prop in PROPERTIES.items() if getattr(results, prop) is not None} == \
        answered | {"Value", "Sensitivities"}
