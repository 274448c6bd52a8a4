"""FixedRateBond: its terms from a call, a dict and a file, its repr and dict form, and its
native evaluation through bond analytics on the example market."""
import datetime
import json
import math

import pytest

import corvane
from conftest import raises_exactly
from test_repeated_evaluation import assert_steady

REQUIRED = {"identifier": "B1", "start_date": "2025-03-01", "maturity_date": "2035-03-01", "notional": 1e6,
            "rate": 0.04, "currency": "EUR"}
OPTIONAL = {"discount_index": "SOFR", "day_counter": "Actual365", "compounding": "Compounded",
            "rate_frequency": "Annual", "payment_frequency": "Annual", "payment_structure": "EqualRedemptions",
            "calendar": "UnitedStates(Sofr)", "business_day_convention": "ModifiedFollowing",
            "date_generation_rule": "Backward", "end_of_month": False, "first_coupon_date": "2026-03-01"}
TODAY = datetime.date(2025, 1, 15)
SIGNATURE = ("(identifier, start_date, maturity_date, notional, rate, currency, discount_index=None, "
             "day_counter=None, compounding=None, rate_frequency=None, payment_frequency=None, "
             "payment_structure=None, calendar=None, business_day_convention=None, date_generation_rule=None, "
             "end_of_month=None, first_coupon_date=None)")


def test_a_bond_reads_the_same_terms_from_a_call_a_dict_and_a_file(tmp_path):
    path = tmp_path / "bond.json"
    every = dict(REQUIRED, **OPTIONAL)
    path.write_text(json.dumps(every))
    made = [corvane.FixedRateBond(**every), corvane.FixedRateBond(*every.values()),
            corvane.FixedRateBond.from_dict(every), corvane.FixedRateBond.from_json(str(path))]
    assert all(type(bond) is corvane.FixedRateBond for bond in made)
    assert len({json.dumps(bond.to_dict()) for bond in made}) == 1
    assert made[0].identifier == "B1"
    assert repr(made[0]) == ("FixedRateBond(identifier='B1', start_date='2025-03-01', maturity_date='2035-03-01', "
                             "notional=1000000, rate=0.04)")
    assert corvane.FixedRateBond.__text_signature__ == SIGNATURE
    assert corvane.FixedRateBond.__doc__ == "A fixed-rate bullet (or amortizing) bond."


def test_to_dict_holds_all_seventeen_terms_in_key_order_and_round_trips(tmp_path):
    bond = corvane.FixedRateBond(**REQUIRED)
    terms = bond.to_dict()
    assert list(terms) == sorted(REQUIRED.keys() | OPTIONAL.keys())
    assert (terms["day_counter"], terms["compounding"], terms["rate_frequency"], terms["payment_frequency"],
            terms["payment_structure"]) == ("Actual360", "Simple", "Semiannual", "Semiannual", "Bullet")
    assert all(terms[key] is None for key in ["discount_index", "calendar", "business_day_convention",
                                              "date_generation_rule", "end_of_month", "first_coupon_date"])
    assert corvane.FixedRateBond.from_dict(terms).to_dict() == terms
    path = tmp_path / "bond.json"
    path.write_text(json.dumps(terms))
    assert corvane.FixedRateBond.from_json(str(path)).to_dict() == terms
    full = corvane.FixedRateBond(**REQUIRED, **OPTIONAL).to_dict()
    assert corvane.FixedRateBond.from_dict(full).to_dict() == full
    assert corvane.FixedRateBond(**dict(REQUIRED, rate=math.nan)).to_dict()["rate"] is None


@pytest.mark.parametrize("changes,kind,text", [
    ({"end_of_month": 1}, TypeError, "FixedRateBond(): argument 'end_of_month' must be True or False, not int"),
    ({"rate_frequency": "OtherFrequency"}, ValueError, "rate_frequency cannot be OtherFrequency: it has no schedule period"),
    ({"payment_frequency": "OtherFrequency"}, ValueError,
     "payment_frequency cannot be OtherFrequency: it has no schedule period"),
    ({"notional": "lots"}, TypeError, "FixedRateBond(): argument 'notional' must be a number, not str"),
], ids=["int end of month", "other rate frequency", "other payment frequency", "text notional"])
def test_a_bad_argument_is_refused_with_a_message_naming_it(changes, kind, text):
    with raises_exactly(text, kind):
        corvane.FixedRateBond(**dict(REQUIRED, **changes))


def bond_trade(anchor, **bond_options):
    bond = corvane.FixedRateBond("UST-10Y", "2025-01-15", "2035-01-15", 1e6, 0.0425, "USD", **bond_options)
    return corvane.Trade(bond, "2025-01-15", pricing_anchor=anchor)


def test_a_position_without_anchor_is_refused_after_the_bond_is_built(example_context):
    with raises_exactly("bond Trade requires pricing_anchor", ValueError):
        example_context.evaluate(bond_trade(None))
    broken = corvane.Trade(corvane.FixedRateBond("B", "2035-01-15", "2025-01-15", 1e6, 0.04, "USD"), "2025-01-15")
    with raises_exactly("Invalid value error: FixedRateBond 'B': maturity date 2025-01-15 must be after its start date 2035-01-15"):
        example_context.evaluate(broken)


# A first coupon date after the maturity was refused by the schedule alone ("MakeSchedule error:
# first date out of effective-termination date range"); it names the bond and both dates, and
# a first coupon date within the bond's life, as asked, prices: a short first period.
def test_a_first_coupon_date_outside_the_bonds_life_is_refused_naming_both_dates(example_context):
    anchor = corvane.BondPricingAnchor.z_spread(0.0)
    with raises_exactly("Invalid value error: FixedRateBond 'UST-10Y': first coupon date 2036-01-15 must be on or "
                        "before its maturity date 2035-01-15"):
        example_context.evaluate(bond_trade(anchor, first_coupon_date="2036-01-15"))
    with raises_exactly("Invalid value error: FixedRateBond 'UST-10Y': first coupon date 2025-01-15 must be after "
                        "its start date 2025-01-15"):
        example_context.evaluate(bond_trade(anchor, first_coupon_date="2025-01-15"))
    flows = example_context.evaluate(bond_trade(anchor, first_coupon_date="2025-03-15"), ["Cashflows"]).cashflows
    coupons = [str(paid)[:10] for paid, kind in zip(flows["payment_date"], flows["type"]) if kind == "FixedRateCoupon"]
    assert coupons[0] == "2025-03-15" and coupons[-1] == "2035-01-15"


def test_a_z_spread_anchor_prices_to_the_discounted_flows_of_the_example_curve(example_context):
    spread = 0.004
    results = example_context.evaluate(bond_trade(corvane.BondPricingAnchor.z_spread(spread)),
                                       ["Value", "ZSpread", "Cashflows"])
    curve = example_context.curve("SOFR")
    flows = results.cashflows
    expected = 0.0
    for paid, kind, amount in zip(flows["payment_date"], flows["type"], flows["amount"]):
        paid = datetime.date.fromisoformat(str(paid)[:10])
        if kind == "Disbursement" or paid <= TODAY:
            continue
        # The spread's year fractions follow the curve's day counter, Actual360 here.
        years = (paid - TODAY).days / 360.0
        expected += amount * curve.discount_factor(paid) * math.exp(-spread * years)
    assert results.price == pytest.approx(expected, rel=1e-12)
    assert results.z_spread == spread


def new_years_day_bond(example_context, calendar):
    """Semiannual 4 % coupons on 1 January and 1 July to 2030, valued on the SOFR curve."""
    bond = corvane.FixedRateBond("UST-JAN", "2024-07-01", "2030-07-01", 1e6, 0.04, "USD", calendar=calendar,
                                 business_day_convention="ModifiedFollowing")
    trade = corvane.Trade(bond, "2025-01-15", pricing_anchor=corvane.BondPricingAnchor.z_spread(0.0))
    return example_context.evaluate(trade, ["Value", "Cashflows"])


def test_a_government_bond_coupon_due_on_new_years_day_is_paid_the_next_business_day(example_context):
    discount = example_context.curve("SOFR").discount_factor
    on_bond_days = new_years_day_bond(example_context, "UnitedStates(GovernmentBond)")
    coupons = on_bond_days.cashflows[on_bond_days.cashflows["type"] == "FixedRateCoupon"]
    paid = [str(day)[:10] for day in coupons["payment_date"]]
    # New Year's Day 2027 is a Friday, 2028 a Saturday (paid Monday 3 January on every calendar).
    assert [day for day in paid if day[5:7] == "01"] == ["2025-01-02", "2026-01-02", "2027-01-04", "2028-01-03",
                                                          "2029-01-02", "2030-01-02"]
    # The SOFR calendar closes on the same days, so the two bonds are one.
    assert new_years_day_bond(example_context, "UnitedStates(Sofr)").price == on_bond_days.price

    # Valued by hand: each coupon accrues Actual/360 between the dates it is paid on and is
    # discounted from the day it is paid; the principal is repaid on 1 July 2030.
    def value(payment_dates):
        days = [datetime.date.fromisoformat(d) for d in payment_dates]
        coupons = sum(1e6 * 0.04 * (end - start).days / 360.0 * discount(end)
                      for start, end in zip(days, days[1:]) if end > TODAY)
        return coupons + 1e6 * discount(days[-1])

    july = ["2024-07-01", "2025-07-01", "2026-07-01", "2027-07-01", "2028-07-03", "2029-07-02", "2030-07-01"]
    on_new_years_day = ["2025-01-01", "2026-01-01", "2027-01-01", "2028-01-03", "2029-01-01", "2030-01-01"]
    next_business_day = ["2025-01-02", "2026-01-02", "2027-01-04", "2028-01-03", "2029-01-02", "2030-01-02"]
    assert on_bond_days.price == pytest.approx(value(sorted(july + next_business_day)), rel=1e-12)
    # Paid on New Year's Day itself, as when the government bond calendar kept it open.
    on_weekdays = new_years_day_bond(example_context, "WeekendsOnly")
    assert on_weekdays.price == pytest.approx(value(sorted(july + on_new_years_day)), rel=1e-12)
    assert on_bond_days.price - on_weekdays.price == pytest.approx(
        value(sorted(july + next_business_day)) - value(sorted(july + on_new_years_day)), abs=1e-6)


def test_a_clean_price_anchor_gives_the_quoted_value_yield_duration_and_risk(example_context):
    requests = ["Value", "YieldToMaturity", "ModifiedDuration", "ZSpread", "Sensitivities"]
    results = example_context.evaluate(bond_trade(corvane.BondPricingAnchor.clean_price(98.5)), requests)
    assert results.price == pytest.approx(985_000.0, rel=1e-12)  # settled today, on a coupon date
    assert 0.0 < results.modified_duration < 10.0 and results.yield_to_maturity > 0.0
    risk = dict(results.raw_sensitivities)
    assert "UST-10Y.ZSpread" in risk and risk["OIS_USD_SOFR_10Y"] < 0.0


def test_ten_thousand_bond_evaluations_with_failures_keep_memory_and_results_steady(example_context):
    good = bond_trade(corvane.BondPricingAnchor.clean_price(98.5))
    refused = bond_trade(corvane.BondPricingAnchor.clean_price(1e300))
    requests = ["Value", "ZSpread", "Sensitivities"]
    first = example_context.evaluate(good, requests)
    expected = (first.price, first.z_spread, first.raw_sensitivities)
    count = iter(range(10**9))

    def evaluate_once():
        if next(count) % 10 == 9:
            with pytest.raises(corvane.CorvaneError, match="^Solver error: Could not bracket bond root: f\\(-10\\)="):
                example_context.evaluate(refused, requests)
        else:
            results = example_context.evaluate(good, requests)
            assert (results.price, results.z_spread, results.raw_sensitivities) == expected

    assert_steady(evaluate_once)


# The bonds of a user's report: on the government bond calendar, with following business days,
# semiannual coupons of 4 % on 30/360, maturing on a Saturday and on Veterans Day.
HOLIDAY_MATURITIES = [("2025-04-03", "2027-04-03", "2027-04-05"), ("2025-11-11", "2027-11-11", "2027-11-12")]
HOLIDAY_IDS = ["Saturday 2027-04-03", "Veterans Day 2027-11-11"]
BOND_DAYS = corvane.Calendar("UnitedStates(GovernmentBond)")


def holiday_bond(start, maturity):
    return corvane.FixedRateBond("B", start, maturity, 1e6, 0.04, "USD", calendar="UnitedStates(GovernmentBond)",
                                 business_day_convention="Following", payment_frequency="Semiannual",
                                 day_counter="Thirty360")


def on_bond_days(day):
    return datetime.date.fromisoformat(str(BOND_DAYS.adjust(day.isoformat(), "Following")))


def thirty_360(start, end):
    # No date of these bonds falls on a 31st, where the convention would clip it.
    return (360 * (end.year - start.year) + 30 * (end.month - start.month) + end.day - start.day) / 360.0


def coupon_periods(start, maturity):
    """The accrual periods of the bonds above by hand: every six months from the start, each
    date moved to a bond business day but the maturity, which the periods accrue to as written."""
    start, maturity = datetime.date.fromisoformat(start), datetime.date.fromisoformat(maturity)
    rolled = [start.replace(year=start.year + (start.month + 6 * k - 1) // 12, month=(start.month + 6 * k - 1) % 12 + 1)
              for k in range((maturity.year - start.year) * 2 + 1)]
    assert rolled[-1] == maturity
    dates = [on_bond_days(day) for day in rolled[:-1]] + [maturity]
    return list(zip(dates, dates[1:]))


@pytest.mark.parametrize("start,maturity,paid", HOLIDAY_MATURITIES, ids=HOLIDAY_IDS)
def test_a_bond_maturing_on_a_holiday_pays_its_last_coupon_and_principal_the_next_business_day(
        example_context, start, maturity, paid):
    spread = 0.004
    trade = corvane.Trade(holiday_bond(start, maturity), "2025-01-15",
                          pricing_anchor=corvane.BondPricingAnchor.z_spread(spread))
    results = example_context.evaluate(trade, ["Value", "Cashflows", "YieldToMaturity", "ModifiedDuration"])
    flows = results.cashflows
    table = [(str(day)[:10], kind, amount) for day, kind, amount in zip(flows["payment_date"], flows["type"],
                                                                         flows["amount"])]
    periods = coupon_periods(start, maturity)
    payment_dates = [on_bond_days(end) for _, end in periods]
    coupons = [1e6 * 0.04 * thirty_360(begin, end) for begin, end in periods]
    paid = datetime.date.fromisoformat(paid)
    maturity = datetime.date.fromisoformat(maturity)
    assert payment_dates[-1] == paid
    assert [(day, amount) for day, kind, amount in table if kind == "FixedRateCoupon"] == [
        (day.isoformat(), pytest.approx(amount, rel=1e-12)) for day, amount in zip(payment_dates, coupons)]
    assert [day for day, kind, _ in table if kind == "Redemption"] == [paid.isoformat()]
    assert all(BOND_DAYS.is_business_day(day) for day, kind, _ in table if kind != "Disbursement")

    # Valued by hand as the pricer does: each flow discounted on the curve from the day it is
    # paid, and by the Z-spread over the Actual/360 years to that day.
    discount = example_context.curve("SOFR").discount_factor

    def discounted(day):
        return discount(day) * math.exp(-spread * (day - TODAY).days / 360.0)

    flows_paid = list(zip(payment_dates, coupons)) + [(paid, 1e6)]
    assert results.price == pytest.approx(sum(amount * discounted(day) for day, amount in flows_paid), rel=1e-12)
    # Paid on the maturity itself, the last coupon and the principal would be worth their
    # discounting over the one or two days more, and nothing else.
    on_maturity = sum(amount * discounted(maturity if day == paid else day) for day, amount in flows_paid)
    moved = (coupons[-1] + 1e6) * (discounted(paid) - discounted(maturity))
    assert results.price - on_maturity == pytest.approx(moved, rel=1e-9)
    assert -1e6 * 0.001 < moved < 0.0

    # The yield is quoted on the coupons' 30/360, simply compounded, to the days they are paid.
    y = results.yield_to_maturity
    times = [(amount, thirty_360(TODAY, day)) for day, amount in flows_paid]
    assert sum(amount / (1.0 + y * t) for amount, t in times) == pytest.approx(results.price, rel=1e-10)
    slope = sum(amount * t / (1.0 + y * t) ** 2 for amount, t in times)
    assert results.modified_duration == pytest.approx(slope / results.price, rel=1e-8)


# Settled on its maturity, a day that pays nothing, the bond still owes its last coupon and has
# accrued all of it: the dirty price is the clean price and that whole coupon, and the
# Z-spread discounts the two flows paid the next business day to it.
@pytest.mark.parametrize("start,maturity,paid", HOLIDAY_MATURITIES, ids=HOLIDAY_IDS)
def test_a_bond_settled_on_its_holiday_maturity_has_accrued_its_whole_last_coupon(example_context, start, maturity,
                                                                                    paid):
    clean = 99.0
    trade = corvane.Trade(holiday_bond(start, maturity), "2025-01-15", settlement_date=maturity,
                          pricing_anchor=corvane.BondPricingAnchor.clean_price(clean))
    results = example_context.evaluate(trade, ["ZSpread"])
    begin, end = coupon_periods(start, maturity)[-1]
    coupon = 1e6 * 0.04 * thirty_360(begin, end)
    discount = example_context.curve("SOFR").discount_factor
    settled, paid = datetime.date.fromisoformat(maturity), datetime.date.fromisoformat(paid)
    forward = discount(paid) / discount(settled)
    years = (paid - settled).days / 360.0
    spread = -math.log((1e6 * clean / 100.0 + coupon) / ((1e6 + coupon) * forward)) / years
    assert results.z_spread == pytest.approx(spread, rel=1e-9)
