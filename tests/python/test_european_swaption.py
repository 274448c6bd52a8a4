"""EuropeanSwaption: its terms and checks, and its price under the Hull-White model.

The price is checked against the swaption's payoff integrated over the Gaussian short rate at
expiry, computed here from the curve alone, and its sensitivities against revaluation under
shocked quotes.
"""
import json
import math
import re

import numpy as np
import pytest

import corvane
from conftest import example_market, raises_exactly

TERMS = dict(identifier="SW1", expiry_date="2026-01-15", maturity_date="2031-01-15", strike=0.04, notional=1e6,
             currency="USD", market_index="SOFR")
VALUE_CHECK = "swaption requires finite strike, non-negative finite notional, and maturity after expiry"


def hull_white(alpha=0.03, sigma=0.01, index="SOFR", source=None):
    source = source or {"Fixed": {"sigma": sigma}}
    return {"market_index": index, "model": {"HullWhite": {"alpha": alpha, "parameter_source": source}}}


def swaption_configuration(pricer="HullWhiteClosedForm", models=None):
    return corvane.PricerConfiguration.from_dict(
        {"instrument_type": "EuropeanSwaption", "pricer": pricer,
         "models": [hull_white()] if models is None else models})


# Construction.

def test_left_out_options_take_the_swaption_defaults():
    swaption = corvane.EuropeanSwaption(**TERMS)
    assert swaption.swaption_type is corvane.SwaptionType.Payer
    assert swaption.swaption_type is swaption.swaption_type
    assert (swaption.identifier, swaption.strike, swaption.notional) == ("SW1", 0.04, 1e6)
    assert (str(swaption.expiry_date), str(swaption.maturity_date)) == ("2026-01-15", "2031-01-15")
    assert repr(swaption) == "Instrument(identifier='SW1')"
    explicit = corvane.EuropeanSwaption(**TERMS, swaption_type="Payer", day_counter="Actual360",
                                        compounding="Simple", rate_frequency="Annual", fixed_leg_frequency="Annual",
                                        floating_leg_frequency="Quarterly")
    none_given = corvane.EuropeanSwaption(**TERMS, swaption_type=None, day_counter=None, calendar=None)
    with corvane.PricingContext(**example_market(pricer_configurations=[swaption_configuration()])) as ctx:
        prices = {ctx.evaluate(corvane.Trade(s, "2025-01-15")).price for s in (swaption, explicit, none_given)}
    assert len(prices) == 1


@pytest.mark.parametrize("changes", [
    dict(notional=-1.0), dict(notional=math.nan), dict(notional=math.inf), dict(strike=math.nan),
    dict(strike=-math.inf), dict(maturity_date="2026-01-15"), dict(maturity_date="2025-06-01"),
], ids=["negative-notional", "nan-notional", "infinite-notional", "nan-strike", "infinite-strike",
        "maturity-at-expiry", "maturity-before-expiry"])
def test_the_constructor_refuses_values_no_contract_could_have(changes):
    with pytest.raises(ValueError, match="^" + re.escape(VALUE_CHECK) + "$"):
        corvane.EuropeanSwaption(**{**TERMS, **changes})


@pytest.mark.parametrize("strike", ["ATM", "atm", {"Relative": 0.01}, {"Atm": None}], ids=str)
def test_a_strike_rule_is_refused_by_name_the_strike_being_the_fixed_rate(strike):
    with raises_exactly("argument 'strike': a EuropeanSwaption's strike is the fixed rate of its swap, a real number; "
                        "'ATM' and relative strikes are not taken", TypeError):
        corvane.EuropeanSwaption(**{**TERMS, "strike": strike})


def test_limits_of_the_value_check_are_accepted():
    corvane.EuropeanSwaption(**{**TERMS, "notional": 0.0, "strike": -0.01, "maturity_date": "2026-01-16"})


def test_the_value_check_comes_after_the_dates_and_before_the_other_conversions():
    with pytest.raises(corvane.CorvaneError, match="invalid expiry_date"):
        corvane.EuropeanSwaption(**{**TERMS, "expiry_date": 12, "notional": -1.0})
    with pytest.raises(ValueError, match=re.escape(VALUE_CHECK)):
        corvane.EuropeanSwaption(**{**TERMS, "currency": "XXX", "notional": -1.0})


def test_the_swaption_type_is_read_from_its_class_or_name():
    receiver = corvane.EuropeanSwaption(**TERMS, swaption_type="receiver")
    assert receiver.swaption_type is corvane.SwaptionType.Receiver
    with raises_exactly("invalid swaption type: expected a swaption type enum or string, got int"):
        corvane.EuropeanSwaption(**TERMS, swaption_type=1)


def test_dicts_and_json_files_build_the_same_terms(tmp_path):
    path = tmp_path / "swaption.json"
    path.write_text(json.dumps({**TERMS, "notional": 1000000, "swaption_type": "Receiver"}))
    from_file = corvane.EuropeanSwaption.from_json(str(path))
    from_dict = corvane.EuropeanSwaption.from_dict({**TERMS, "swaption_type": "Receiver"})
    for swaption in (from_file, from_dict):
        assert (swaption.notional, swaption.swaption_type) == (1e6, corvane.SwaptionType.Receiver)
    with pytest.raises(TypeError, match="unexpected keyword argument 'spread'"):
        corvane.EuropeanSwaption.from_dict({**TERMS, "spread": 0.01})


# Pricing: a flat curve, on which the payoff integral needs nothing but the zero rate.

FLAT_RATE_QUOTE = {"identifier": "OIS_USD_SOFR_10Y", "bid": 0.035, "mid": 0.035, "ask": 0.035}
FLAT_CURVE = {"market_index": "SOFR", "day_counter": "Actual365", "interpolator": "LogLinear",
              "enable_extrapolation": True, "quotes": ["OIS_USD_SOFR_10Y"]}
ANNUAL_TERMS = dict(TERMS, calendar="NullCalendar")


def flat_context(configurations):
    quotes = corvane.QuoteStore.from_dict({"reference_date": "2025-01-15", "quotes": [FLAT_RATE_QUOTE]})
    return corvane.PricingContext(quotes, [corvane.CurveConfiguration.from_dict(FLAT_CURVE)],
                                  pricer_configurations=configurations)


def year_fraction_365(start, end):
    return (np.datetime64(end) - np.datetime64(start)).astype(int) / 365.0


def integrated_value(zero_rate, alpha, sigma, strike, swaption_type, expiry="2026-01-15", years=5):
    """P(0, T0) E[payoff at T0] under the T0-forward measure, where r(T0) is normal with mean
    f(0, T0) (the flat rate) and the Hull-White variance; the bond prices at T0 are
    A_i exp(-B_i r). Integrated on a fine grid, with no root search."""
    reference = "2025-01-15"
    t0 = year_fraction_365(reference, expiry)
    payments = [f"{2026 + k}-01-15" for k in range(1, years + 1)]
    accruals = [(np.datetime64(end) - np.datetime64(start)).astype(int) / 360.0
                for start, end in zip([expiry] + payments[:-1], payments)]
    amounts = [tau * strike for tau in accruals]
    amounts[-1] += 1.0
    variance = sigma ** 2 * (1 - math.exp(-2 * alpha * t0)) / (2 * alpha)
    rates = zero_rate + math.sqrt(variance) * np.linspace(-12, 12, 400001)
    density = np.exp(-0.5 * ((rates - zero_rate) ** 2) / variance)
    bonds = np.zeros_like(rates)
    for amount, payment in zip(amounts, payments):
        ti = year_fraction_365(reference, payment)
        b = (1 - math.exp(-alpha * (ti - t0))) / alpha
        a = math.exp(-zero_rate * (ti - t0) + b * zero_rate - variance * b * b / 2)
        bonds += amount * a * np.exp(-b * rates)
    payoff = np.maximum(1 - bonds, 0) if swaption_type == "Payer" else np.maximum(bonds - 1, 0)
    expectation = np.trapz(payoff * density, rates) / np.trapz(density, rates)
    return math.exp(-zero_rate * t0) * expectation


@pytest.mark.parametrize("swaption_type", ["Payer", "Receiver"])
@pytest.mark.parametrize("strike", [0.02, 0.035, 0.05])
def test_the_value_is_the_payoff_integrated_over_the_short_rate(swaption_type, strike):
    swaption = corvane.EuropeanSwaption(**{**ANNUAL_TERMS, "strike": strike, "swaption_type": swaption_type})
    with flat_context([swaption_configuration(models=[hull_white(0.05, 0.012)])]) as ctx:
        curve = ctx.curve("SOFR")
        rates = [-math.log(curve.discount_factor(d)) / year_fraction_365("2025-01-15", d)
                 for d in ("2025-07-15", "2027-03-01", "2031-01-15", "2031-01-16")]
        assert max(rates) - min(rates) < 1e-12  # the curve is flat in continuous rate
        price = ctx.evaluate(corvane.Trade(swaption, "2025-01-15")).price
    expected = integrated_value(rates[0], 0.05, 0.012, strike, swaption_type) * TERMS["notional"]
    assert price == pytest.approx(expected, rel=1e-7, abs=1e-6)


def forward_coupon_bond_value(curve, strike):
    """P(T0) - sum c_i P(T_i): what a payer is worth more than a receiver, per unit notional."""
    payments = [f"{2026 + k}-01-15" for k in range(1, 6)]
    starts = ["2026-01-15"] + payments[:-1]
    coupons = sum((np.datetime64(e) - np.datetime64(s)).astype(int) / 360.0 * strike * curve.discount_factor(e)
                  for s, e in zip(starts, payments))
    return curve.discount_factor("2026-01-15") - coupons - curve.discount_factor(payments[-1])


def unit_values(ctx, strike):
    return {swaption_type: ctx.evaluate(corvane.Trade(corvane.EuropeanSwaption(
        **{**ANNUAL_TERMS, "notional": 1.0, "strike": strike, "swaption_type": swaption_type}), "2025-01-15")).price
        for swaption_type in ("Payer", "Receiver")}


def test_payer_minus_receiver_is_the_forward_value_of_the_coupon_bond():
    with flat_context([swaption_configuration()]) as ctx:
        values = unit_values(ctx, 0.04)
        forward = forward_coupon_bond_value(ctx.curve("SOFR"), 0.04)
    assert values["Payer"] - values["Receiver"] == pytest.approx(forward, abs=1e-12)


def test_a_short_position_is_worth_minus_a_long_one():
    swaption = corvane.EuropeanSwaption(**TERMS)
    with corvane.PricingContext(**example_market(pricer_configurations=[swaption_configuration()])) as ctx:
        long = ctx.evaluate(corvane.Trade(swaption, "2025-01-15", side="LongReceive"), ["Value", "Sensitivities"])
        short = ctx.evaluate(corvane.Trade(swaption, "2025-01-15", side="PayShort"), ["Value", "Sensitivities"])
    assert long.price > 0 and short.price == -long.price
    assert [(label, -value) for label, value in long.raw_sensitivities] == short.raw_sensitivities


def test_a_position_notional_scales_the_unit_swaption():
    swaption = corvane.EuropeanSwaption(**TERMS)
    with corvane.PricingContext(**example_market(pricer_configurations=[swaption_configuration()])) as ctx:
        held = ctx.evaluate(corvane.Trade(swaption, "2025-01-15", notional=5e6)).price
        contract = ctx.evaluate(corvane.Trade(swaption, "2025-01-15")).price
    assert held == pytest.approx(5 * contract, rel=1e-14)
    assert swaption.notional == 1e6


# Sensitivities against revaluation on re-bootstrapped curves.

def example_value(scenarios=None, **extra):
    market = example_market(pricer_configurations=[swaption_configuration()], **extra)
    if scenarios:
        market["scenarios"] = scenarios
    with corvane.PricingContext(**market) as ctx:
        return ctx.evaluate(corvane.Trade(corvane.EuropeanSwaption(**TERMS), "2025-01-15"),
                            ["Value", "Sensitivities"])


@pytest.fixture(scope="module")
def example_results():
    return example_value()


def test_curve_sensitivities_match_central_differences_of_the_rebootstrapped_curve(example_results):
    reported = dict(example_results.raw_sensitivities)
    assert list(reported) == sorted(reported, key=str.encode)
    moved = [label for label, value in reported.items() if value != 0.0]
    assert "OIS_USD_SOFR_5Y" in moved and len(moved) >= 5
    step = 1e-6
    for pillar in reported:
        up = example_value([corvane.Scenario(pillar, step)]).price
        down = example_value([corvane.Scenario(pillar, -step)]).price
        difference = (up - down) / (2 * step)
        assert reported[pillar] == pytest.approx(difference, rel=1e-6, abs=1e-6 * TERMS["notional"] * 1e-3), pillar


# A EUR swaption under the context's SOFR/USD CSA is discounted on the EUR collateral curve.

ESTR_CURVE = {"market_index": "ESTR", "day_counter": "Actual360", "interpolator": "LogLinear",
              "enable_extrapolation": True,
              "quotes": ["OIS_EUR_ESTR_1Y", "OIS_EUR_ESTR_2Y", "OIS_EUR_ESTR_5Y", "OIS_EUR_ESTR_10Y"]}


def test_a_swaption_in_another_currency_than_the_csa_is_priced_on_the_collateral_curve():
    market = example_market(pricer_configurations=[swaption_configuration(models=[hull_white(index="ESTR")])])
    market["curves"] = list(market["curves"]) + [corvane.CurveConfiguration.from_dict(ESTR_CURVE)]
    swaption = corvane.EuropeanSwaption(**{**TERMS, "currency": "EUR", "market_index": "ESTR"})
    with corvane.PricingContext(**market) as ctx:
        results = ctx.evaluate(corvane.Trade(swaption, "2025-01-15"), ["Value", "Sensitivities"])
    labels = [label for label, _ in results.raw_sensitivities]
    assert results.price > 0
    assert any(label.startswith("FxForward_EURUSD") for label in labels)
    assert any(label.startswith("OIS_EUR_ESTR") for label in labels)


# Bad input: each a clear error of its kind.

def test_without_a_pricer_configuration_nothing_else_is_looked_at():
    # A zero notional is refused by the position, but the configuration is asked for first.
    swaption = corvane.EuropeanSwaption(**{**TERMS, "notional": 0.0})
    with corvane.PricingContext(**example_market()) as ctx:
        with raises_exactly("EuropeanSwaption requires a pricer configuration"):
            ctx.evaluate(corvane.Trade(swaption, "2025-01-15"))
    with corvane.PricingContext(**example_market(pricer_configurations=[swaption_configuration()])) as ctx:
        with raises_exactly("Invalid value error: Notional must be finite and positive, got 0.0"):
            ctx.evaluate(corvane.Trade(swaption, "2025-01-15"))


# A NaN never gets this far from Python: the configuration's reader refuses it.
BAD_MODELS = [
    ("black", dict(pricer="BlackClosedForm"), "Invalid value error: EuropeanSwaption requires HullWhiteClosedForm"),
    ("no-model", dict(models=[]), "Invalid value error: EuropeanSwaption requires a HullWhite model for SOFR"),
    ("other-index", dict(models=[hull_white(index="ESTR")]),
     "Invalid value error: EuropeanSwaption requires a HullWhite model for SOFR"),
    ("lgm", dict(models=[{"market_index": "SOFR", "model": {
        "Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}]),
     "Invalid value error: EuropeanSwaption requires a HullWhite model for SOFR"),
    ("alpha-zero", dict(models=[hull_white(alpha=0.0)]), "Invalid value error: Hull-White alpha must be finite and positive"),
    ("alpha-negative", dict(models=[hull_white(alpha=-0.01)]),
     "Invalid value error: Hull-White alpha must be finite and positive"),
    ("sigma-negative", dict(models=[hull_white(sigma=-0.01)]),
     "Invalid value error: Gaussian short-rate sigma must be finite and non-negative, got -0.01"),
]


@pytest.mark.parametrize("configuration, text", [case[1:] for case in BAD_MODELS], ids=[case[0] for case in BAD_MODELS])
def test_an_unusable_configuration_is_refused_before_the_terms_are_built(configuration, text):
    swaption = corvane.EuropeanSwaption(**{**TERMS, "notional": 0.0})
    with corvane.PricingContext(**example_market(pricer_configurations=[swaption_configuration(**configuration)])) as ctx:
        with raises_exactly(text):
            ctx.evaluate(corvane.Trade(swaption, "2025-01-15"))


def test_an_expiry_before_the_curve_date_is_refused():
    swaption = corvane.EuropeanSwaption(**{**TERMS, "expiry_date": "2025-01-14"})
    with corvane.PricingContext(**example_market(pricer_configurations=[swaption_configuration()])) as ctx:
        with raises_exactly("Invalid value error: Swaption expiry 2025-01-14 is before curve reference date "
                            "2025-01-15"):
            ctx.evaluate(corvane.Trade(swaption, "2025-01-15"))


def test_a_zero_sigma_gives_the_intrinsic_value():
    with flat_context([swaption_configuration(models=[hull_white(sigma=0.0)])]) as ctx:
        values = unit_values(ctx, 0.02)
        forward = forward_coupon_bond_value(ctx.curve("SOFR"), 0.02)
    # Paying 2% against a 3.5% curve: the payer is worth its forward value, the receiver nothing.
    assert values["Receiver"] == 0.0
    assert values["Payer"] == pytest.approx(forward, abs=1e-12)


def test_a_swaption_worth_nothing_whatever_the_market_reports_zero_sensitivities():
    receiver = corvane.EuropeanSwaption(**{**ANNUAL_TERMS, "strike": 0.02, "swaption_type": "Receiver"})
    with flat_context([swaption_configuration(models=[hull_white(sigma=0.0)])]) as ctx:
        results = ctx.evaluate(corvane.Trade(receiver, "2025-01-15"), ["Value", "Sensitivities"])
    assert results.price == 0.0
    assert results.raw_sensitivities == [("OIS_USD_SOFR_10Y", 0.0)]


# A sigma calibrated at every valuation to ATM swaptions into 5Y of the example cube, one
# sigma per expiry, each from the previous expiry to its own.

def calibrated_source(expiries=("1Y", "2Y", "5Y"), tenors=("5Y",)):
    basket = {"expiries": list(expiries), "tenors": list(tenors), "strike": "Atm"}
    return {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}}, "calibration_basket": basket}}


def calibrated(expiries=("1Y", "2Y", "5Y"), tenors=("5Y",), alpha=0.03):
    return swaption_configuration(models=[hull_white(alpha=alpha, source=calibrated_source(expiries, tenors))])


def calibrated_value(scenarios=(), configuration=None, moved=None, shift=0.0):
    from conftest import example_volatility_market, example_volatility_quotes_with
    market = example_volatility_market(pricer_configurations=[configuration or calibrated()])
    if scenarios:
        market["scenarios"] = list(scenarios)
    if moved is not None:
        market["quotes"] = example_volatility_quotes_with(moved, shift)
    with corvane.PricingContext(**market) as ctx:
        return ctx.evaluate(corvane.Trade(THREE_INTO_FIVE, "2025-01-15"), ["Value", "Sensitivities"])


# Expiring between the 2Y and 5Y expiries, its variance is the 2Y swaption's, which the 2Y
# quote pins whatever the 1Y quote says, and the third sigma's from 2Y on.
THREE_INTO_FIVE = corvane.EuropeanSwaption(**{**TERMS, "expiry_date": "2028-01-18", "maturity_date": "2033-01-18"})


def test_volatility_sensitivities_under_a_calibrated_sigma_match_repricing_with_the_quote_moved():
    results = calibrated_value()
    reported = dict(results.raw_sensitivities)
    volatilities = {label: value for label, value in reported.items() if label.startswith("Swaption_")}
    assert volatilities, "the cube's nodes are reported"
    moved = [label for label, value in volatilities.items() if abs(value) > 1e-6 * TERMS["notional"]]
    assert set(moved) == {"Swaption_USD_SOFR_2Y_5Y_ATM_Normal", "Swaption_USD_SOFR_5Y_5Y_ATM_Normal"}
    unmoved = [label for label in volatilities if label not in moved]
    checked = moved + ["Swaption_USD_SOFR_1Y_5Y_ATM_Normal"] + unmoved[:2]
    for label in checked:
        step = 1e-5
        up = calibrated_value(moved=label, shift=step).price
        down = calibrated_value(moved=label, shift=-step).price
        assert volatilities[label] == pytest.approx((up - down) / (2 * step), rel=1e-4, abs=1e-2), label


# A model recalibrated whenever the market moves: every sensitivity is the derivative of the
# value with the model recalibrated, to each curve pillar as to each volatility node. The
# basket is co-terminal at ten years (1Yx9Y, 2Yx8Y, 5Yx5Y) on a cube of its own three ATM
# quotes, Normal or Black (the Normal quotes over a 3.7 % forward), and the swaption ends at
# 6.5 years: the 8Y to 10Y pillars move the value through the calibration alone.
COTERMINAL = {"Swaption_USD_SOFR_1Y_9Y_ATM_Normal": 0.00962, "Swaption_USD_SOFR_2Y_8Y_ATM_Normal": 0.00921,
              "Swaption_USD_SOFR_5Y_5Y_ATM_Normal": 0.00878}
RECEIVER = corvane.EuropeanSwaption(identifier="SW", expiry_date="2026-07-15", maturity_date="2031-07-15", strike=0.039,
                                    notional=1e7, currency="USD", market_index="SOFR", swaption_type="Receiver")


def coterminal_value(volatility_type, scenarios=(), moved=None, shift=0.0):
    from conftest import EXAMPLES, example_volatility_market, volatility_quote_records
    scale = 1.0 if volatility_type == "Normal" else 1 / 0.037
    mids = {label.replace("Normal", volatility_type): mid * scale for label, mid in COTERMINAL.items()}
    if moved is not None:
        mids[moved] += shift
    cube = corvane.VolatilityCubeConfiguration.from_dict(
        {"market_index": "SOFR", "volatility_type": volatility_type, "smile_type": "Strike", "quotes": sorted(mids),
         "extrapolation_policy": "Flat"})
    source = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}},
                             "calibration_basket": {"expiries": ["1Y", "2Y", "5Y"], "strike": "Atm"}}}
    market = example_volatility_market(pricer_configurations=[swaption_configuration(models=[hull_white(source=source)])],
                                       volatility_cubes=[cube], scenarios=list(scenarios))
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += [record for record in volatility_quote_records() if record["identifier"] not in mids]
    records["quotes"] += [{"identifier": label, "mid": mid} for label, mid in mids.items()]
    market["quotes"] = corvane.QuoteStore.from_dict(records)
    with corvane.PricingContext(**market) as ctx:
        return ctx.evaluate(corvane.Trade(RECEIVER, "2025-01-15"), ["Value", "Sensitivities"])


@pytest.mark.parametrize("volatility_type", ["Normal", "Black"])
def test_every_sensitivity_under_a_calibrated_sigma_is_the_derivative_with_the_model_recalibrated(volatility_type):
    results = coterminal_value(volatility_type)
    reported = dict(results.raw_sensitivities)
    largest = max(abs(value) for value in reported.values())
    volatilities = [label for label in reported if label.startswith("Swaption_")]
    assert len(volatilities) == 3 and len(reported) > 30
    for pillar in ("OIS_USD_SOFR_8Y", "OIS_USD_SOFR_9Y", "OIS_USD_SOFR_10Y"):
        assert abs(reported[pillar]) > 1e-4 * largest, pillar
    # Each sigma is solved to 1e-12 in price: a step of 1e-5 keeps that noise and the
    # curvature both well under the tolerance.
    step = 1e-5
    for label, value in reported.items():
        if label in volatilities:
            up = coterminal_value(volatility_type, moved=label, shift=step).price
            down = coterminal_value(volatility_type, moved=label, shift=-step).price
        else:
            up = coterminal_value(volatility_type, [corvane.Scenario(label, step)]).price
            down = coterminal_value(volatility_type, [corvane.Scenario(label, -step)]).price
        assert value == pytest.approx((up - down) / (2 * step), abs=1e-6 * largest), label


def days_between(start, end):
    return int((np.datetime64(end) - np.datetime64(start)).astype(int))


# A model calibrated to a basket prices each of its swaptions back at the quote: the Bachelier
# price on the annuity of the swap's annual Actual/360 fixed leg, over the time to expiry on
# Actual/365, whatever the Actual/360 of the curve. The calibration's forward is the swap's
# fair rate, as the cash-flow pricer gives it on the same curve; the simulation shows the
# calibration's records.
@pytest.mark.parametrize("expiries", [("2Y",), ("1Y", "2Y", "5Y", "10Y")], ids=["one-quote", "four-expiries"])
def test_a_calibrated_model_prices_each_swaption_of_its_basket_at_its_quote(expiries):
    from conftest import example_volatility_market, volatility_quote_records
    model = hull_white(source=calibrated_source(expiries))
    simulation = corvane.SimulationConfiguration.from_dict(
        {"market_index": "SOFR", "model": model["model"], "n_paths": 1, "horizon": "1M"})
    mids = {record["identifier"]: record["mid"] for record in volatility_quote_records()}
    market = example_volatility_market(pricer_configurations=[swaption_configuration(models=[model])],
                                       simulations=[simulation])
    today = "2025-01-15"
    with corvane.PricingContext(**market) as ctx:
        records = ctx.simulation("SOFR").calibration_diagnostics()
        curve = ctx.curve("SOFR")
        for expiry, record in zip(expiries, records.itertuples()):
            quote = f"Swaption_USD_SOFR_{expiry}_5Y_ATM_Normal"
            assert record.identifier == quote
            years = int(expiry[:-1])
            start, end = f"{2025 + years}-01-15", f"{2030 + years}-01-15"
            swap = corvane.Swap(f"SWAP-{expiry}x5Y", start, end, 1.0, 0.04, "USD", "SOFR", fixed_leg_frequency="Annual")
            fair_rate = ctx.evaluate(corvane.Trade(swap, today), ["FairRate"]).fair_rate
            assert record.forward_rate == pytest.approx(fair_rate, rel=1e-13), quote
            payments = [f"{2025 + years + k}-01-15" for k in range(1, 6)]
            annuity = sum(days_between(a, b) / 360 * curve.discount_factor(b)
                          for a, b in zip([start] + payments[:-1], payments))
            bachelier = annuity * mids[quote] * math.sqrt(days_between(today, start) / 365 / (2 * math.pi))
            payer = corvane.EuropeanSwaption(f"PAYER-{expiry}x5Y", start, end, fair_rate, 1.0, "USD", "SOFR")
            assert ctx.evaluate(corvane.Trade(payer, today)).price == pytest.approx(bachelier, rel=1e-8), quote


# The example cube is quoted by offset from the forward, so a basket struck at an absolute
# 4.5 % reads the 2Y into 5Y smile at 4.5 % itself: between the ATM quote, at the forward F,
# and the quote 1 % above the money, at F + 1 %, linearly in the strike. The model then
# prices that swaption at Bachelier's price for the volatility read.
def test_an_absolute_basket_strike_reads_the_example_cube_at_that_strike():
    from conftest import example_volatility_market, volatility_quote_records
    strike, start, end, today = 0.045, "2027-01-15", "2032-01-15", "2025-01-15"
    source = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}}, "calibration_basket": {
        "expiries": ["2Y"], "tenors": ["5Y"], "strike": {"Absolute": strike}}}}
    model = hull_white(source=source)
    simulation = corvane.SimulationConfiguration.from_dict(
        {"market_index": "SOFR", "model": model["model"], "n_paths": 1, "horizon": "1M"})
    mids = {record["identifier"]: record["mid"] for record in volatility_quote_records()}
    market = example_volatility_market(pricer_configurations=[swaption_configuration(models=[model])],
                                       simulations=[simulation])
    with corvane.PricingContext(**market) as ctx:
        [record] = ctx.simulation("SOFR").calibration_diagnostics().itertuples()
        swap = corvane.Swap("SWAP-2Yx5Y", start, end, 1.0, 0.04, "USD", "SOFR", fixed_leg_frequency="Annual")
        forward = ctx.evaluate(corvane.Trade(swap, today), ["FairRate"]).fair_rate
        curve = ctx.curve("SOFR")
        payments = [f"{2028 + k}-01-15" for k in range(5)]
        annuity = sum(days_between(a, b) / 360 * curve.discount_factor(b)
                      for a, b in zip([start] + payments[:-1], payments))
        payer = ctx.evaluate(corvane.Trade(corvane.EuropeanSwaption("PAYER", start, end, strike, 1.0, "USD", "SOFR"),
                                           today)).price
    at_the_money, above = mids["Swaption_USD_SOFR_2Y_5Y_ATM_Normal"], mids["Swaption_USD_SOFR_2Y_5Y_Relative_0.01_Normal"]
    assert forward < strike < forward + 0.01
    volatility = at_the_money + (strike - forward) / 0.01 * (above - at_the_money)
    assert record.effective_strike == strike
    assert record.market_vol == pytest.approx(volatility, rel=1e-12)
    spread = volatility * math.sqrt(days_between(today, start) / 365)
    d = (forward - strike) / spread
    bachelier = annuity * ((forward - strike) * 0.5 * math.erfc(-d / math.sqrt(2))
                           + spread * math.exp(-d * d / 2) / math.sqrt(2 * math.pi))
    assert payer == pytest.approx(bachelier, rel=1e-8)


# The example cube quotes three strikes at each expiry and tenor: a basket without a strike
# names two of them and the forms that pick one, each of which calibrates.
def test_a_basket_without_a_strike_on_a_smile_names_its_quotes_and_the_forms_that_pick_one():
    from conftest import example_volatility_market

    def value(strike):
        basket = {"expiries": ["2Y"], "tenors": ["5Y"]} | ({} if strike is None else {"strike": strike})
        source = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}}, "calibration_basket": basket}}
        configuration = swaption_configuration(models=[hull_white(source=source)])
        with corvane.PricingContext(**example_volatility_market(pricer_configurations=[configuration])) as ctx:
            return ctx.evaluate(corvane.Trade(THREE_INTO_FIVE, "2025-01-15")).price

    with raises_exactly("Invalid value error: Calibration selected multiple smile nodes for expiry 2Y and tenor 5Y: "
                        "Swaption_USD_SOFR_2Y_5Y_Relative_-0.01_Normal and Swaption_USD_SOFR_2Y_5Y_ATM_Normal. Set "
                        'calibration_basket.strike to choose one strike rule per pillar: "Atm", {"Absolute": x} or '
                        '{"Relative": x}'):
        value(None)
    at_the_money, above = value("Atm"), value({"Relative": 0.005})
    assert 0 < at_the_money < above
    # A plain number is the absolute strike, as a trade's strike argument reads it.
    assert value(0.045) == value({"Absolute": 0.045}) > 0


# Calibrated and priced on Actual/365, reading the curve on the days its times stand for: a
# curve quoting on Actual/365 rather than Actual/360 gives the same value.
def test_a_calibrated_swaption_does_not_depend_on_the_day_counter_of_its_curve():
    from conftest import example_curves_quoted_on, example_volatility_market
    values = []
    for day_counter in ("Actual360", "Actual365"):
        market = example_volatility_market(pricer_configurations=[calibrated()])
        market["curves"] = example_curves_quoted_on(day_counter)
        with corvane.PricingContext(**market) as ctx:
            values.append(ctx.evaluate(corvane.Trade(THREE_INTO_FIVE, "2025-01-15")).price)
    assert values[0] == pytest.approx(values[1], rel=1e-12)


def test_two_tenors_per_expiry_cannot_make_one_sigma_schedule():
    with pytest.raises(corvane.CorvaneError, match=re.escape("select one tenor per expiry")):
        calibrated_value(configuration=calibrated(expiries=("1Y",), tenors=("2Y", "5Y")))


def test_a_market_volatility_beyond_the_models_reach_is_a_solver_error():
    shock = corvane.Scenario("Swaption_USD_SOFR_1Y_5Y_ATM_Normal", 50.0)
    with pytest.raises(corvane.CorvaneError, match="^Solver error: "):
        calibrated_value([shock])
