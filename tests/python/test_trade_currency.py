"""A trade is in the currency of what sets and discounts its flows. corvane makes no quanto
adjustment, so a product whose index (or discount curve, or equity) is of another currency than
the flows it sets is refused, naming the index, both currencies and what to write; the same
trades in their own currency are valued as before, to the bit (the values below are those the
library gave before the check existed)."""
import json
import math

import pytest

import corvane
from conftest import EXAMPLES, example_fx_equity_market, raises_exactly, raises_noted

TODAY = "2025-01-15"
SPX = {"Equity": "SPX"}
EUR_COLLATERAL = {"Collateral": ["EUR", "USD"]}


def usd_market():
    """The example USD market with everything the products below need: the volatility, SPX
    option and CDS quotes with their surfaces and credit curves, the SOFR cube, the SPX closes,
    and pricer configurations for stepped-coupon bonds (a Hull-White tree) and swaptions
    (Hull-White on the cube)."""
    config = EXAMPLES / "config"
    swaption = corvane.PricerConfiguration.from_dict({
        "instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
        "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {
            "Calibrated": {"source": {"Cube": {"market_index": "SOFR"}},
                           "calibration_basket": {"expiries": ["2Y"], "tenors": ["5Y"], "strike": "Atm"}}}}}}]})
    configurations = corvane.PricerConfiguration.from_json(str(config / "pricer_configurations.json")) + [swaption]
    return example_fx_equity_market("quotes_cds.json") | dict(
        volatility_cubes=corvane.VolatilityCubeConfiguration.from_json(str(config / "volatility_cubes.json")),
        credit_curves=corvane.CreditCurveConfiguration.from_json(str(config / "credit_curves.json")),
        pricer_configurations=configurations)


def eur_market():
    """The example EUR market: SOFR, ESTR and the EUR/USD collateral curve."""
    market, config = EXAMPLES / "market", EXAMPLES / "config"
    return dict(quotes=corvane.QuoteStore.from_json(str(market / "quotes_eur.json")),
                curves=corvane.CurveConfiguration.from_json(str(config / "curves_eur.json")),
                fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                fx=corvane.FxStore.from_json(str(market / "fx_rates.json")))


@pytest.fixture(scope="module")
def contexts():
    with corvane.PricingContext(**usd_market()) as usd, corvane.PricingContext(**eur_market()) as eur:
        yield {"usd": usd, "eur": eur}


def swap(currency, index):
    return corvane.Trade(corvane.Swap("S", "2025-01-17", "2030-01-17", 1e7, 0.04, currency, index), TODAY)


def basis_swap(currency, pay, receive):
    return corvane.Trade(corvane.BasisSwap("B", "2025-01-17", "2030-01-17", 1e7, currency, pay, receive), TODAY)


def note(currency, index):
    return corvane.Trade(corvane.FloatingRateNote("N", "2025-01-17", "2030-01-17", 1e7, 0.001, currency, index), TODAY)


def cap(currency):
    return corvane.Trade(corvane.CapFloor("C", "2025-04-15", "2030-04-15", 0.04, 1e7, currency, "TermSOFR3m", "Cap"),
                         TODAY)


def caplet(currency):
    return corvane.Trade(corvane.CapletFloorlet("L", "2025-04-15", "2025-04-15", "2025-07-15", "2025-07-15", 0.04,
                                                currency, "TermSOFR3m", "Caplet"), TODAY, notional=1e7)


def swaption(currency):
    return corvane.Trade(corvane.EuropeanSwaption("W", "2027-01-15", "2032-01-15", 0.04, 1e7, currency, "SOFR"), TODAY)


def bond(currency, discount_index):
    return corvane.Trade(corvane.FixedRateBond("BD", "2025-01-15", "2030-01-15", 1e6, 0.04, currency,
                                               discount_index=discount_index), TODAY,
                         pricing_anchor=corvane.BondPricingAnchor.z_spread(0.0))


def deposit(currency, discount_index):
    return corvane.Trade(corvane.FixedRateDeposit("D", "2025-01-17", "2026-01-17", 1e6, 0.03, currency,
                                                  discount_index=discount_index), TODAY)


def credit_default_swap(currency, discount_index):
    return corvane.Trade(corvane.CreditDefaultSwap("CDS", TODAY, "2030-03-20", 0.01, currency, {"Credit": "ACME"},
                                                   discount_index), TODAY, notional=1e7)


def stepped_bond(currency):
    coupons = [corvane.Coupon.fixed(0.04), corvane.Coupon.floating("SOFR", 0.01)]
    calls = [{"start_date": "2027-01-15", "end_date": "2029-07-15", "strike": 100.0}]
    return corvane.Trade(corvane.SteppedCouponBond("SB", "2025-01-15", "2030-01-15", 1e6, currency, coupons, [1.0],
                                                   call_schedule=calls),
                         TODAY, pricing_anchor=corvane.BondPricingAnchor.OAS(0.0))


def cross_currency_swap(domestic_index, foreign_index, domestic="USD", foreign="EUR"):
    return corvane.Trade(corvane.CrossCurrencySwap("X", "2025-01-17", "2030-01-17", 1.1e7, 1e7, domestic, foreign,
                                                   domestic_index, foreign_index), TODAY)


def fix_float_swap(foreign_index, domestic="USD", foreign="EUR"):
    return corvane.Trade(corvane.FixFloatCrossCurrencySwap("FF", "2025-01-17", "2030-01-17", 1e7, 1e7, 0.04,
                                                           domestic, foreign, foreign_index), TODAY)


def equity_forward(currency):
    return corvane.Trade(corvane.EquityForward("F", SPX, "2025-12-19", 6000.0, currency), TODAY, notional=100)


def equity_option(currency=None):
    extra = {} if currency is None else {"currency": currency}
    return corvane.Trade(corvane.EquityOption("O", SPX, "2025-12-19", 6000.0, "Call", **extra), TODAY, notional=100)


def forward_index_slip(field, index, held, currency_field, wanted, overnight):
    return (f"Invalid value error: {field} {index} is a {held} rate, but {currency_field} is {wanted}, and corvane "
            f"makes no quanto adjustment to set {wanted} flows on a {held} rate; write a {wanted} index for {field} "
            f"({overnight}, the {wanted} overnight rate, or another), or {currency_field} {held}")


EUR_ON_SOFR = forward_index_slip("market_index", "SOFR", "USD", "currency", "EUR", "ESTR")
SOFR_DISCOUNTING_EUR = ("Invalid value error: discount_index SOFR is a USD rate, but currency is EUR, and corvane "
                        "makes no quanto adjustment to discount EUR flows on a curve of USD flows; write a "
                        "discount_index of a EUR curve (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows "
                        "under USD collateral), or currency USD")
SPX_IN_EUR = ("Invalid value error: EQ:SPX is quoted in USD (EquityCall_USD_SPX_1Y_Absolute_5400), but currency is "
              "EUR, and corvane makes no quanto adjustment to value a USD equity in EUR; write currency USD")

# (market, the slip, its refusal, the trade in its own currency, that trade's value before).
SLIPS = {
    "swap in EUR on SOFR": (
        "usd", lambda: swap("EUR", "SOFR"), EUR_ON_SOFR, lambda: swap("USD", "SOFR"), 18833.062078315677),
    "swap in USD on ESTR": (
        "eur", lambda: swap("USD", "ESTR"), forward_index_slip("market_index", "ESTR", "EUR", "currency", "USD", "SOFR"),
        lambda: swap("EUR", "ESTR"), 877312.174449173),
    "basis swap paying SOFR in EUR": (
        "usd", lambda: basis_swap("EUR", "SOFR", "TermSOFR3m"),
        forward_index_slip("pay_market_index", "SOFR", "USD", "currency", "EUR", "ESTR"),
        lambda: basis_swap("USD", "SOFR", "TermSOFR3m"), 32453.998875027464),
    "basis swap receiving ESTR in USD": (
        "usd", lambda: basis_swap("USD", "SOFR", "ESTR"),
        forward_index_slip("receive_market_index", "ESTR", "EUR", "currency", "USD", "SOFR"),
        lambda: basis_swap("USD", "SOFR", "TermSOFR3m"), 32453.998875027464),
    "note in EUR on SOFR": (
        "usd", lambda: note("EUR", "SOFR"), forward_index_slip("forward_index", "SOFR", "USD", "currency", "EUR", "ESTR"),
        lambda: note("USD", "SOFR"), 45733.72156761924),
    "cap in EUR on TermSOFR3m": (
        "usd", lambda: cap("EUR"), forward_index_slip("market_index", "TermSOFR3m", "USD", "currency", "EUR", "ESTR"),
        lambda: cap("USD"), 279913.9086564446),
    "caplet in EUR on TermSOFR3m": (
        "usd", lambda: caplet("EUR"), forward_index_slip("market_index", "TermSOFR3m", "USD", "currency", "EUR", "ESTR"),
        lambda: caplet("USD"), 7793.103434925738),
    "swaption in EUR on SOFR": (
        "usd", lambda: swaption("EUR"), EUR_ON_SOFR, lambda: swaption("USD"), 225952.8085308045),
    "bond in EUR discounted on SOFR": (
        "usd", lambda: bond("EUR", "SOFR"), SOFR_DISCOUNTING_EUR, lambda: bond("EUR", EUR_COLLATERAL), 1090149.8014238721),
    "deposit in EUR discounted on SOFR": (
        "usd", lambda: deposit("EUR", "SOFR"), SOFR_DISCOUNTING_EUR, lambda: deposit("EUR", EUR_COLLATERAL), 6084.492807534749),
    "CDS in EUR discounted on SOFR": (
        "usd", lambda: credit_default_swap("EUR", "SOFR"), SOFR_DISCOUNTING_EUR,
        lambda: credit_default_swap("USD", "SOFR"), -37520.507576798635),
    "stepped-coupon bond in EUR with a SOFR coupon": (
        "usd", lambda: stepped_bond("EUR"),
        forward_index_slip("coupons[1] index", "SOFR", "USD", "currency", "EUR", "ESTR"),
        lambda: stepped_bond("USD"), 991757.885780644),
    "cross-currency swap with its EUR leg on SOFR": (
        "eur", lambda: cross_currency_swap("SOFR", "SOFR"),
        forward_index_slip("foreign_market_index", "SOFR", "USD", "foreign_currency", "EUR", "ESTR"),
        lambda: cross_currency_swap("SOFR", "ESTR"), -30520.130046238337),
    "cross-currency swap with its USD leg on ESTR": (
        "eur", lambda: cross_currency_swap("ESTR", "ESTR"),
        forward_index_slip("domestic_market_index", "ESTR", "EUR", "domestic_currency", "USD", "SOFR"),
        lambda: cross_currency_swap("SOFR", "ESTR"), -30520.130046238337),
    "fixed-float cross-currency swap with its EUR leg on SOFR": (
        "eur", lambda: fix_float_swap("SOFR"),
        forward_index_slip("floating_index", "SOFR", "USD", "foreign_currency", "EUR", "ESTR"),
        lambda: fix_float_swap("ESTR"), -11687.067967924435),
    "SPX forward in EUR": (
        "usd", lambda: equity_forward("EUR"), SPX_IN_EUR, lambda: equity_forward("USD"), 17551.302780617913),
    "SPX option in EUR": (
        "usd", lambda: equity_option("EUR"), SPX_IN_EUR, lambda: equity_option(), 49951.10943521864),
}


@pytest.mark.parametrize("market, slip, text, own, before", SLIPS.values(), ids=SLIPS.keys())
def test_a_trade_on_an_index_of_another_currency_is_refused_and_in_its_own_currency_is_valued_as_before(
        contexts, market, slip, text, own, before):
    context = contexts[market]
    with raises_noted(text, ["while evaluating trade '" + slip().instrument.identifier + "'"]):
        context.evaluate(slip())
    assert context.evaluate(own()).price == before

# A USD/USD cross-currency swap, SOFR plus 10 bp on 11 million against Term SOFR on 10 million.
XCCY_IN_USD_BEFORE = 17410.12758762049


def test_a_cross_currency_swap_of_one_currency_is_valued_as_before_and_the_fixed_float_one_as_the_swap(contexts):
    context = contexts["usd"]
    one_currency = corvane.CrossCurrencySwap("X", "2025-01-17", "2030-01-17", 1.1e7, 1e7, "USD", "USD", "SOFR",
                                             "TermSOFR3m", domestic_spread=0.001)
    assert context.evaluate(corvane.Trade(one_currency, TODAY)).price == XCCY_IN_USD_BEFORE
    fixed_float = context.evaluate(fix_float_swap("SOFR", "USD", "USD")).price
    assert fixed_float == context.evaluate(swap("USD", "SOFR")).price == 18833.062078315677


def test_an_fx_forward_of_one_currency_stays_refused(contexts):
    forward = corvane.FxForward("FX", "2025-07-15", "EUR", "EUR", forward_price=1.0)
    with raises_exactly("Invalid value error: FxPair: base and quote must differ, got EUR/EUR"):
        contexts["usd"].evaluate(corvane.Trade(forward, TODAY))


def test_a_netting_set_refuses_a_trade_on_an_index_of_another_currency_and_runs_one_in_its_own(contexts):
    csa = corvane.CsaTerms("SOFR", "USD", 0.012, 0.4, 0.005)
    with raises_noted(forward_index_slip("market_index", "ESTR", "EUR", "currency", "USD", "SOFR"),
                      ["while building netting set 'A', trade 'S'"]):
        corvane.NettingSet("A", [swap("USD", "ESTR")], csa)
    config = json.loads((EXAMPLES / "xva" / "xva_config_usd_eur.json").read_text()) | {"n_paths": 64}
    run = contexts["eur"].run_xva(corvane.XvaConfig.from_dict(config),
                                  [corvane.NettingSet("A", [swap("USD", "SOFR")], csa)])
    assert run.xva_values["value"].tolist() == [6854.100913879746, 387.200373771637]


# An index of another currency given elsewhere than on a trade: a fixed-income policy's entry,
# a script's discount index, a credit curve's discount index and quotes, the credit curve a CDS
# names. Each is refused where it is given, in the trades' words, and what the refusal offers
# prices.
def sofr_discounting(subject, currency_field, wanted="EUR", held="USD", overnight="ESTR", rate=True,
                     remedy_field="discount_index", alternative=True):
    what = f"a {held} rate" if rate else f"a curve of {held} flows"
    return (f"Invalid value error: {subject} is {what}, but {currency_field} is {wanted}, and corvane makes no "
            f"quanto adjustment to discount {wanted} flows on a curve of {held} flows; write a {remedy_field} of a "
            f"{wanted} curve ({overnight}, the {wanted} overnight rate, or COLL:{wanted}/{held}, {wanted} flows under "
            f"{held} collateral)" + (f", or {currency_field} {held}" if alternative else ""))


POLICY_EUR_ON_SOFR = (
    "Invalid value error: FixedIncomeDiscountPolicy risk-free index SOFR is a USD rate, but the currency it is given "
    "for is EUR, and corvane makes no quanto adjustment to discount EUR flows on a curve of USD flows; write a "
    "risk-free index of a EUR curve for EUR (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows under USD "
    "collateral)")


def test_a_fixed_income_policy_entry_of_another_currency_is_refused_when_made_and_the_curves_it_offers_price():
    # A EUR deposit (-11,193.53) and a EUR note on ESTR (-743,741.46) were once discounted on SOFR.
    with raises_exactly(POLICY_EUR_ON_SOFR):
        corvane.FixedIncomeDiscountPolicy({"USD": "SOFR", "EUR": "SOFR"})
    with raises_exactly(POLICY_EUR_ON_SOFR):
        corvane.FixedIncomeDiscountPolicy({"EUR": "SOFR"}, prefer_instrument_index=False)

    def deposit(**own):
        return corvane.Trade(corvane.FixedRateDeposit("D", "2025-01-17", "2026-01-17", 1e6, 0.03, "EUR", **own), TODAY)

    note = corvane.Trade(corvane.FloatingRateNote("N", "2025-01-17", "2030-01-17", 1e7, 0.001, "EUR", "ESTR"), TODAY)
    own_index_only = corvane.FixedIncomeDiscountPolicy({"USD": "SOFR"})
    with corvane.PricingContext(**eur_market(), fixed_income_policy=own_index_only) as by_trade:
        for curve in ("ESTR", EUR_COLLATERAL):
            policy = corvane.FixedIncomeDiscountPolicy({"USD": "SOFR", "EUR": curve})
            with corvane.PricingContext(**eur_market(), fixed_income_policy=policy) as by_policy:
                # Each curve offered discounts the deposit as its own discount_index would.
                assert by_policy.evaluate(deposit()).price == by_trade.evaluate(deposit(discount_index=curve)).price
                assert math.isfinite(by_policy.evaluate(note).price)


def payment_script(currency, discount_index):
    """One million paid on 2026-01-15, on an LGM model of the discount index."""
    model = {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}
    return {"name": "S", "currency": currency, "discount_index": discount_index, "result_variable": "x",
            "events": [{"date": TODAY, "code": "x = 0;"},
                       {"date": "2026-01-15", "code": 'x = pays 1000000 on "2026-01-15";'}],
            "models": [{"market_index": discount_index, "model": model}]}


@pytest.mark.parametrize("currency, index, held, overnight, remedy", [
    ("EUR", "SOFR", "USD", "ESTR", "ESTR"),
    ("USD", "ESTR", "EUR", "SOFR", "SOFR"),
], ids=["EUR script on SOFR", "USD script on ESTR"])
def test_a_script_discount_index_of_another_currency_is_refused_when_read_and_the_curve_offered_prices(
        contexts, currency, index, held, overnight, remedy):
    # Once valued at 959,593.27 and 975,332.34: the other currency's discount factor.
    text = sofr_discounting(f"ScriptedProduct 'S' discount_index {index}", "currency", wanted=currency, held=held,
                            overnight=overnight).removeprefix("Invalid value error: ")
    with raises_exactly(text, ValueError):
        corvane.ScriptedProduct.from_dict(payment_script(currency, index))
    with raises_exactly(text, ValueError):
        contexts["eur"].evaluate_script(payment_script(currency, index), n_paths=200)
    value = contexts["eur"].evaluate_script(payment_script(currency, remedy), n_paths=200)["x"]
    # A known payment is worth its discount factor on the curve named, to the paths' noise.
    assert value == pytest.approx(1e6 * contexts["eur"].curve(remedy).discount_factor("2026-01-15"), rel=2e-3)


ACME_EUR_QUOTES = {"Cds_ACME_EUR_1Y": 0.0040, "Cds_ACME_EUR_3Y": 0.0064, "Cds_ACME_EUR_5Y": 0.0080}


def acme(**changes):
    """ACME's example credit curve (USD, on SOFR, from the Cds_ACME_USD quotes) with `changes`."""
    record = json.loads((EXAMPLES / "config" / "credit_curves.json").read_text())[0]
    return record | changes


def eur_credit_market(*credit_records):
    """The example EUR market with the ACME quotes in USD and in EUR, and the credit curves given."""
    market = eur_market()
    records = json.loads((EXAMPLES / "market" / "quotes_eur.json").read_text())
    records["quotes"] += json.loads((EXAMPLES / "market" / "quotes_cds.json").read_text())["quotes"]
    records["quotes"] += [{"identifier": identifier, "mid": mid} for identifier, mid in ACME_EUR_QUOTES.items()]
    return market | {"quotes": corvane.QuoteStore.from_dict(records),
                     "credit_curves": [corvane.CreditCurveConfiguration.from_dict(r) for r in credit_records]}


ACME_EUR = acme(market_index={"Credit": "ACME-EUR"}, currency="EUR", discount_index=EUR_COLLATERAL,
                quotes=list(ACME_EUR_QUOTES))


def test_a_credit_curve_of_another_currency_than_its_discount_index_or_its_quotes_is_refused():
    with raises_exactly("invalid credit curve configuration: " + sofr_discounting(
            "CreditCurveConfiguration CREDIT:ACME discount_index SOFR", "currency")):
        corvane.CreditCurveConfiguration.from_dict(acme(currency="EUR"))
    # Discounted on ESTR, the curve is read; its USD quotes are refused when the context strips it.
    on_usd_quotes = acme(currency="EUR", discount_index="ESTR")
    context = corvane.PricingContext(**eur_credit_market(on_usd_quotes))
    with raises_exactly(
            "bootstrapping credit curves: Invalid value error: CreditCurveConfiguration CREDIT:ACME quote "
            "Cds_ACME_USD_1Y is a USD quote, but currency is EUR, and corvane makes no quanto adjustment to strip a "
            "EUR credit curve from USD quotes; write EUR quotes (Cds_ACME_EUR_1Y), or currency USD"):
        context.initialize()
    # With the EUR quotes it names, the curve strips, and the CDS of its 5-year quote, on the
    # curve it was stripped on, is at par.
    with corvane.PricingContext(**eur_credit_market(acme(currency="EUR", discount_index="ESTR",
                                                         quotes=list(ACME_EUR_QUOTES)))) as priced:
        at_quote = corvane.CreditDefaultSwap("CDS", TODAY, "2030-01-15", 0.008, "EUR", {"Credit": "ACME"}, "ESTR")
        assert priced.evaluate(corvane.Trade(at_quote, TODAY), ["FairRate"]).fair_rate == pytest.approx(0.008,
                                                                                                       abs=1e-12)


def test_a_cds_on_a_credit_curve_of_another_currency_is_refused_and_on_its_own_currencys_curve_priced():
    refusal = ("Invalid value error: credit_index CREDIT:ACME is a USD credit curve, but currency is EUR, and corvane "
               "makes no quanto adjustment to value EUR protection on a USD credit curve; write the credit_index of a "
               "EUR credit curve, or currency USD")
    with corvane.PricingContext(**eur_credit_market(acme(), ACME_EUR)) as context:
        on_usd_curve = credit_default_swap("EUR", EUR_COLLATERAL)  # once -34,892.48
        with raises_noted(refusal, ["while evaluating trade 'CDS'"]):
            context.evaluate(on_usd_curve)
        on_eur_curve = corvane.CreditDefaultSwap("CDS", TODAY, "2030-01-15", 0.008, "EUR", {"Credit": "ACME-EUR"},
                                                 EUR_COLLATERAL)
        assert context.evaluate(corvane.Trade(on_eur_curve, TODAY), ["FairRate"]).fair_rate == pytest.approx(
            0.008, abs=1e-12)
