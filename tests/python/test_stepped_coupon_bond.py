"""Coupon, CallScheduleEntry and SteppedCouponBond: construction from arguments, dicts and
JSON files, their dict and text forms, and native evaluation of a callable bond."""
import datetime
import json
import math

import pytest

import corvane
from conftest import EXAMPLES, example_market, raises_exactly

START, MATURITY = "2025-01-15", "2035-01-15"


def bond(coupons=None, fractions=(1.0,), **extra):
    return corvane.SteppedCouponBond("STEP", START, MATURITY, 1_000_000, "USD",
                                     coupons or [corvane.Coupon.fixed(0.04)], list(fractions), **extra)


@pytest.mark.parametrize("coupon, as_dict, text", [
    (corvane.Coupon.fixed(0.05), {"Fixed": {"rate": 0.05}}, "Coupon.fixed(rate=0.05)"),
    (corvane.Coupon.floating("SOFR"), {"Floating": {"cap": None, "floor": None, "index": "SOFR", "spread": 0.0}},
     'Coupon({"Floating":{"cap":null,"floor":null,"index":"SOFR","spread":0.0}})'),
    (corvane.Coupon.floating("SOFR", spread=0.01, floor=0.0, cap=0.05),
     {"Floating": {"cap": 0.05, "floor": 0.0, "index": "SOFR", "spread": 0.01}},
     'Coupon({"Floating":{"cap":0.05,"floor":0.0,"index":"SOFR","spread":0.01}})'),
], ids=["fixed", "floating", "collar"])
def test_coupon_writes_its_compact_form_and_reads_it_back(coupon, as_dict, text):
    assert coupon.to_dict() == as_dict
    assert list(coupon.to_dict()[next(iter(as_dict))]) == list(as_dict[next(iter(as_dict))])
    assert repr(coupon) == text
    assert corvane.Coupon.from_dict(coupon.to_dict()).to_dict() == as_dict


def test_coupon_long_kind_names_read_as_the_short_ones():
    assert corvane.Coupon.from_dict({"FixedRateCoupon": {"rate": 0.03}}).to_dict() == {"Fixed": {"rate": 0.03}}
    floor_equal_to_cap = corvane.Coupon.floating("SOFR", floor=0.02, cap=0.02)
    assert floor_equal_to_cap.to_dict()["Floating"]["cap"] == pytest.approx(0.02, abs=1e-17)


@pytest.mark.parametrize("make, kind, text", [
    (lambda: corvane.Coupon.fixed(float("nan")), corvane.CorvaneError,
     "Invalid value error: Coupon rates and spreads must be finite"),
    (lambda: corvane.Coupon.floating("SOFR", floor=0.05, cap=0.03), corvane.CorvaneError,
     "Invalid value error: Coupon floor cannot exceed cap"),
    (lambda: corvane.Coupon.from_dict({"fixed": {"rate": 0.01}}), ValueError,
     "Unsupported coupon cashflow kind 'fixed'"),
    (lambda: corvane.Coupon.from_dict({}), ValueError, "A coupon dict requires exactly one coupon kind"),
    (lambda: corvane.Coupon.from_dict({"Fixed": {"rate": 0.01}, "Floating": {"index": "SOFR"}}), ValueError,
     "A coupon dict requires exactly one coupon kind"),
    (lambda: corvane.Coupon.from_dict({"Fixed": {"rate": 0.01, "notional": 1.0}}), TypeError,
     "fixed() got an unexpected keyword argument 'notional'"),
    (lambda: corvane.Coupon.floating("SOFR", spread=None), TypeError,
     "Coupon.floating(): argument 'spread' must be a number, not NoneType"),
], ids=["nan rate", "floor above cap", "lower-case kind", "empty dict", "two kinds", "extra key", "None spread"])
def test_coupon_errors(make, kind, text):
    with raises_exactly(text, kind):
        make()


def test_coupon_has_no_constructor():
    with pytest.raises(TypeError):
        corvane.Coupon()


def test_call_entry_defaults_to_a_single_call_at_par():
    entry = corvane.CallScheduleEntry("2030-01-15")
    assert entry.strike == 100.0
    assert str(entry.date) == str(entry.start_date) == str(entry.end_date) == "2030-01-15"
    assert repr(entry) == "CallScheduleEntry(start_date='2030-01-15', end_date='2030-01-15', strike=100)"
    assert entry.to_dict() == {"start_date": "2030-01-15", "end_date": None, "strike": 100.0}
    assert list(entry.to_dict()) == ["start_date", "end_date", "strike"]


def test_call_window_contains_both_ends_and_round_trips():
    window = corvane.CallScheduleEntry.window("2030-01-15", "2030-06-15", 101.5)
    assert window.contains("2030-01-15") and window.contains("2030-06-15")
    assert not window.contains("2030-01-14")
    assert corvane.CallScheduleEntry.from_dict(window.to_dict()).to_dict() == window.to_dict()
    alias = corvane.CallScheduleEntry.from_dict({"date": "2030-01-15", "strike": 101})
    assert alias.to_dict() == {"start_date": "2030-01-15", "end_date": None, "strike": 101.0}


@pytest.mark.parametrize("make, kind, text", [
    (lambda: corvane.CallScheduleEntry(), ValueError, "date or start_date is required"),
    (lambda: corvane.CallScheduleEntry("2030-01-15", start_date="2030-01-15"), ValueError,
     "specify date or start_date, not both"),
    (lambda: corvane.CallScheduleEntry.window("2030-06-15", "2030-01-15", 100.0), corvane.CorvaneError,
     "Invalid value error: Bond call window end date must not precede its start date"),
    (lambda: corvane.CallScheduleEntry("2030-01-15", 0), corvane.CorvaneError,
     "Invalid value error: Bond call strike must be finite and positive, got 0"),
    (lambda: corvane.CallScheduleEntry.from_dict({"date": "2030-01-15"}), corvane.CorvaneError,
     "invalid call schedule entry: missing field `strike`"),
], ids=["no date", "two dates", "reversed window", "zero strike", "dict without strike"])
def test_call_entry_errors(make, kind, text):
    with raises_exactly(text, kind):
        make()


def test_bond_defaults_and_repr():
    made = bond()
    assert repr(made) == ("SteppedCouponBond(identifier='STEP', start_date='2025-01-15', maturity_date='2035-01-15', "
                          "notional=1000000, coupons=1, notionals=1, calls=0)")
    terms = made.to_dict()
    assert (terms["units"], terms["payment_frequency"], terms["coupon_day_counter"], terms["call_schedule"]) == (
        100.0, "Semiannual", "Actual365", [])
    assert list(terms) == sorted(terms)


def test_bond_takes_objects_and_dicts_mixed_and_round_trips():
    made = bond(coupons=[corvane.Coupon.fixed(0.04), {"Floating": {"index": "SOFR", "spread": 0.01, "cap": 0.06}}],
                fractions=(1.0, 0.5),
                call_schedule=[corvane.CallScheduleEntry("2030-01-15"),
                               {"start_date": "2031-01-15", "end_date": "2031-06-15", "strike": 101.0}])
    terms = made.to_dict()
    assert terms["call_schedule"][1] == {"end_date": "2031-06-15", "start_date": "2031-01-15", "strike": 101.0}
    assert list(terms["call_schedule"][1]) == ["end_date", "start_date", "strike"]
    assert corvane.SteppedCouponBond.from_dict(terms).to_dict() == terms
    assert corvane.SteppedCouponBond(**terms).to_dict() == terms


def test_example_bond_reads_from_its_file():
    made = corvane.SteppedCouponBond.from_json(str(EXAMPLES / "trades" / "callable_bond.json"))
    on_file = json.loads((EXAMPLES / "trades" / "callable_bond.json").read_text())
    terms = made.to_dict()
    assert {key: terms[key] for key in on_file} == on_file


@pytest.mark.parametrize("make, kind, text", [
    (lambda: bond(coupons=[{"fixed": {"rate": 0.04}}]), ValueError, "Unsupported coupon cashflow kind 'fixed'"),
    (lambda: corvane.SteppedCouponBond("X", START, MATURITY, 1e6, "USD", [], []), ValueError,
     "coupons cannot be empty"),
    (lambda: bond(fractions=()), ValueError, "notional_percentages cannot be empty"),
    (lambda: bond(call_schedule="2030-01-15"), TypeError,
     "SteppedCouponBond(): argument 'call_schedule' must be a list of CallScheduleEntry objects or their dicts, "
     "not str"),
    (lambda: bond(call_schedule=[{"date": "2030-01-15"}]), corvane.CorvaneError,
     "invalid call schedule entry: missing field `strike`"),
    (lambda: bond(units=None), TypeError, "SteppedCouponBond(): argument 'units' must be a number, not NoneType"),
    (lambda: bond(payment_frequency="OtherFrequency"), ValueError,
     "payment_frequency cannot be OtherFrequency: it has no schedule period"),
], ids=["lower-case coupon kind", "no coupons", "no fractions", "str schedule", "call without strike",
        "None units", "OtherFrequency"])
def test_bond_errors(make, kind, text):
    with raises_exactly(text, kind):
        make()


def test_bond_without_none_call_schedule_is_one_without_calls():
    assert bond(call_schedule=None).to_dict() == bond().to_dict()


@pytest.fixture(scope="module")
def callable_context():
    configurations = corvane.PricerConfiguration.from_json(str(EXAMPLES / "config" / "pricer_configurations.json"))
    with corvane.PricingContext(**example_market(pricer_configurations=configurations)) as ctx:
        yield ctx


def trade_of(instrument, anchor):
    return corvane.Trade(instrument, "2025-01-15", pricing_anchor=anchor)


def test_callable_bond_priced_from_a_clean_price_gives_back_its_price_from_the_solved_oas(callable_context):
    made = corvane.SteppedCouponBond.from_json(str(EXAMPLES / "trades" / "callable_bond.json"))
    from_price = callable_context.evaluate(trade_of(made, corvane.BondPricingAnchor.clean_price(97.5)),
                                           ["Value", "OAS", "Sensitivities"])
    assert from_price.price == pytest.approx(975_000.0, rel=1e-9)
    from_oas = callable_context.evaluate(trade_of(made, corvane.BondPricingAnchor.OAS(from_price.oas)), ["Value"])
    assert from_oas.price == pytest.approx(from_price.price, rel=1e-9)
    assert "CALL-2035.OAS" in set(from_price.sensitivities["pillar"])


def test_bond_without_calls_is_the_fixed_rate_bond_of_the_same_terms(callable_context):
    stepped = bond(coupon_day_counter="Thirty360")
    fixed = corvane.FixedRateBond("STEP", START, MATURITY, 1_000_000, 0.04, "USD", day_counter="Thirty360",
                                  compounding="Simple", rate_frequency="Annual")
    anchor = corvane.BondPricingAnchor.z_spread(0.001)
    assert callable_context.evaluate(trade_of(stepped, anchor)).price == pytest.approx(
        callable_context.evaluate(trade_of(fixed, anchor)).price, rel=1e-12)


def test_a_stepped_coupon_bond_needs_a_pricer_configuration(example_context):
    with raises_exactly("Not found error: SteppedCouponBond requires a pricer configuration"):
        example_context.evaluate(trade_of(bond(), corvane.BondPricingAnchor.z_spread(0.0)))


def test_a_position_without_anchor_is_refused(callable_context):
    with raises_exactly("bond Trade requires pricing_anchor", ValueError):
        callable_context.evaluate(corvane.Trade(bond(), "2025-01-15"))


# A sigma calibrated at every valuation to ATM swaptions into 5Y of the example cube: the
# bond's sensitivity to each cube node against repricing with that one quote moved. (A scenario
# would not do: its target's segments select every quote holding them, so one naming 5Y_5Y
# also moves 1Y_5Y and 2Y_5Y.)
def calibrated_callable(moved=None, step=0.0, curves=None):
    from conftest import example_volatility_market, example_volatility_quotes_with
    basket = {"expiries": ["1Y", "2Y", "5Y"], "tenors": ["5Y"], "strike": "Atm"}
    source = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}}, "calibration_basket": basket}}
    configuration = corvane.PricerConfiguration.from_dict({
        "instrument_type": "SteppedCouponBond", "pricer": {"TreeBased": {}},
        "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": source}}}]})
    market = example_volatility_market(pricer_configurations=[configuration])
    if curves is not None:
        market["curves"] = curves
    if moved is not None:
        market["quotes"] = example_volatility_quotes_with(moved, step)
    made = corvane.SteppedCouponBond.from_json(str(EXAMPLES / "trades" / "callable_bond.json"))
    with corvane.PricingContext(**market) as ctx:
        return ctx.evaluate(trade_of(made, corvane.BondPricingAnchor.OAS(0.002)), ["Value", "Sensitivities"])


@pytest.fixture(scope="module")
def calibrated_sensitivities():
    return dict(calibrated_callable().raw_sensitivities)


def test_a_calibrated_sigma_reports_exactly_the_basket_nodes(calibrated_sensitivities):
    moved = {label for label, value in calibrated_sensitivities.items()
             if label.startswith("Swaption_") and value != 0.0}
    assert moved == {"Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_2Y_5Y_ATM_Normal",
                     "Swaption_USD_SOFR_5Y_5Y_ATM_Normal"}


# The calibrated model runs on Actual/365 and reads its curve on the days its times stand for:
# a curve quoting on Actual/365 rather than Actual/360 has the same discount factors at every
# date, so the bond is worth the same.
def test_a_calibrated_callable_bond_does_not_depend_on_the_day_counter_of_its_curve():
    from conftest import example_curves_quoted_on
    values = [calibrated_callable(curves=example_curves_quoted_on(day_counter)).price
              for day_counter in ("Actual360", "Actual365")]
    assert values[0] == pytest.approx(values[1], rel=1e-12)


# A quote moves its own sigma and the next, whose effects on the bond nearly cancel for the
# 1Y quote. The tree is not smooth in sigma far from it, so the step stays small, and the
# repricing then carries the root search's noise: 1e-12 in a swaption price is some 6e-13 in
# a sigma, over a million in the bond's slope in it, over the 2e-6 of the difference.
@pytest.mark.parametrize("label", [
    "Swaption_USD_SOFR_1Y_5Y_ATM_Normal", "Swaption_USD_SOFR_2Y_5Y_ATM_Normal", "Swaption_USD_SOFR_5Y_5Y_ATM_Normal",
    "Swaption_USD_SOFR_1Y_2Y_ATM_Normal"])
def test_volatility_sensitivities_under_a_calibrated_sigma_match_repricing_with_the_quote_moved(
        calibrated_sensitivities, label):
    step = 1e-6
    up = calibrated_callable(label, step).price
    down = calibrated_callable(label, -step).price
    assert calibrated_sensitivities[label] == pytest.approx((up - down) / (2 * step), rel=1e-6, abs=1.0)


# A 7-year bond stepping from 3.75 % to 4.25 %, callable from 2027 to 2031, on a model
# recalibrated whenever the market moves: every sensitivity is the derivative of the value
# with the model recalibrated, on either engine. The 5Yx5Y swaption reads the curve to ten
# years, so the 8Y to 10Y pillars move the bond through the calibration alone. The tree is
# not smooth in sigma (its lattice is laid out on it), so the steps stay below where its
# layout changes; the root search's noise over them is a few parts in 10^7 of the largest.
STEPPED_2032 = corvane.SteppedCouponBond(
    "STEP-2032", "2025-01-15", "2032-01-15", 1_000_000, "USD",
    [corvane.Coupon.fixed(0.0375)] * 6 + [corvane.Coupon.fixed(0.0425)], [1.0],
    call_schedule=[{"start_date": "2027-01-15", "end_date": "2031-01-15", "strike": 100.0}],
    payment_frequency="Semiannual", coupon_day_counter="Thirty360")
LATTICE_GRID = {"time_grid": {"steps_per_year": 48, "max_steps": 2048}}
ENGINES = {"tree": {"TreeBased": LATTICE_GRID},
           "fourier": {"BackwardFourierEvolution": {**LATTICE_GRID,
                                                    "fourier_grid": {"points": 1024, "standard_deviations": 10.0}}}}


def recalibrated_stepped_bond(engine, scenarios=(), moved=None, step=0.0):
    from conftest import example_volatility_market, example_volatility_quotes_with
    basket = {"expiries": ["1Y", "2Y", "5Y"], "tenors": ["5Y"], "strike": "Atm"}
    source = {"Calibrated": {"source": {"Cube": {"market_index": "SOFR"}}, "calibration_basket": basket}}
    configuration = corvane.PricerConfiguration.from_dict({
        "instrument_type": "SteppedCouponBond", "pricer": ENGINES[engine],
        "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": source}}}]})
    market = example_volatility_market(pricer_configurations=[configuration], scenarios=list(scenarios))
    if moved is not None:
        market["quotes"] = example_volatility_quotes_with(moved, step)
    with corvane.PricingContext(**market) as ctx:
        return ctx.evaluate(trade_of(STEPPED_2032, corvane.BondPricingAnchor.OAS(0.002)), ["Value", "Sensitivities"])


@pytest.mark.parametrize("engine", ["tree", "fourier"])
def test_every_sensitivity_of_a_calibrated_callable_is_the_derivative_with_the_model_recalibrated(engine):
    reported = dict(recalibrated_stepped_bond(engine).raw_sensitivities)
    largest = max(abs(value) for value in reported.values())
    assert abs(reported["OIS_USD_SOFR_10Y"]) > 1e-3 * largest
    # Every quote reported; the spread is the anchor, not a quote.
    checked = [label for label in reported if label != "STEP-2032.OAS"]
    assert len(checked) > 70
    step = 2e-7
    for label in checked:
        if label.startswith("Swaption_"):
            up = recalibrated_stepped_bond(engine, moved=label, step=step).price
            down = recalibrated_stepped_bond(engine, moved=label, step=-step).price
        else:
            up = recalibrated_stepped_bond(engine, [corvane.Scenario(label, step)]).price
            down = recalibrated_stepped_bond(engine, [corvane.Scenario(label, -step)]).price
        assert reported[label] == pytest.approx((up - down) / (2 * step), abs=1e-5 * largest), label


# A stepped-coupon bond adjusts its maturity by its termination-date convention, which
# defaults to its business-day convention: its last coupon accrues to the day it is paid. A
# fixed-rate bond of the same terms pays on that day too, having accrued to its maturity as
# written, so the two differ by the days between, 30/360 at 4 %, paid on that day.
@pytest.mark.parametrize("start,maturity,paid", [("2025-04-03", "2027-04-03", "2027-04-05"),
                                                 ("2025-11-11", "2027-11-11", "2027-11-12")],
                         ids=["Saturday 2027-04-03", "Veterans Day 2027-11-11"])
def test_bonds_maturing_on_a_holiday_pay_on_the_same_business_day(callable_context, start, maturity, paid):
    terms = dict(calendar="UnitedStates(GovernmentBond)", business_day_convention="Following",
                 payment_frequency="Semiannual")
    stepped = corvane.SteppedCouponBond("B", start, maturity, 1e6, "USD", [corvane.Coupon.fixed(0.04)], [1.0],
                                        coupon_day_counter="Thirty360", **terms)
    fixed = corvane.FixedRateBond("B", start, maturity, 1e6, 0.04, "USD", day_counter="Thirty360", **terms)
    spread = 0.001
    anchor = corvane.BondPricingAnchor.z_spread(spread)
    by_stepped, by_fixed = (callable_context.evaluate(trade_of(made, anchor), ["Value", "Cashflows"])
                            for made in (stepped, fixed))

    def paid_on(results):
        flows = results.cashflows
        return sorted((str(day)[:10], kind) for day, kind in zip(flows["payment_date"], flows["type"])
                      if kind != "Disbursement")

    assert paid_on(by_stepped) == paid_on(by_fixed)
    assert (paid, "Redemption") in paid_on(by_fixed) and (paid, "FixedRateCoupon") in paid_on(by_fixed)
    days = (datetime.date.fromisoformat(paid) - datetime.date.fromisoformat(maturity)).days
    discounted = callable_context.curve("SOFR").discount_factor(paid) * math.exp(
        -spread * (datetime.date.fromisoformat(paid) - datetime.date(2025, 1, 15)).days / 360.0)
    assert by_stepped.price - by_fixed.price == pytest.approx(1e6 * 0.04 * days / 360.0 * discounted, rel=1e-9)
