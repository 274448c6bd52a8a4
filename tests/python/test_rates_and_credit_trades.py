"""The closed-form rate and credit trade classes (CapFloor, CapletFloorlet, CreditDefaultSwap,
RateFutures): their construction from arguments, dicts and JSON files, their repr, and one
native evaluation each on the example market, checked against what the market itself says."""
import datetime
import json

import pytest

import corvane
from conftest import EXAMPLES, example_market, example_volatility_market, raises_exactly
from test_repeated_evaluation import assert_steady

TRADE_DATE = "2025-01-15"

CASES = {
    "CapFloor": (corvane.CapFloor,
                 dict(identifier="SOFR-CAP-10Y", start_date="2025-04-15", maturity_date="2035-04-15", strike=0.04,
                      notional=1_000_000, currency="USD", market_index="SOFR", cap_floor_type="Cap",
                      frequency="Quarterly"),
                 "CapFloor(identifier='SOFR-CAP-10Y', start_date='2025-04-15', maturity_date='2035-04-15', "
                 "strike=0.04, notional=1000000)"),
    "CapletFloorlet": (corvane.CapletFloorlet,
                       dict(identifier="SOFR-CPL", fixing_date="2026-04-15", start_accrual_date="2026-04-15",
                            end_accrual_date="2026-07-15", payment_date="2026-07-15", strike="ATM",
                            currency="USD", market_index="SOFR", payoff_type="Floorlet"),
                       "CapletFloorlet(identifier='SOFR-CPL', fixing_date='2026-04-15')"),
    "CreditDefaultSwap": (corvane.CreditDefaultSwap,
                          dict(identifier="ACME-5Y", start_date="2025-01-15", maturity_date="2030-01-15",
                               spread=0.009, currency="USD", credit_index={"Credit": "ACME"},
                               discount_index="SOFR", recovery=0.4, premium_frequency="Quarterly",
                               day_counter="Actual360"),
                          "CreditDefaultSwap(identifier='ACME-5Y', start_date='2025-01-15', "
                          "maturity_date='2030-01-15', spread=0.009)"),
    "RateFutures": (corvane.RateFutures,
                    dict(identifier="SR3M5", start_date="2025-06-18", end_date="2025-09-17", futures_price=95.5,
                         market_index="SOFR", contract_size=2500),
                    "RateFutures(identifier='SR3M5', start_date='2025-06-18', end_date='2025-09-17', "
                    "futures_price=95.5)"),
}


@pytest.fixture(scope="module")
def market():
    """The example market with the SOFR caplet surface and the credit curves."""
    cds_quotes = json.loads((EXAMPLES / "market" / "quotes_cds.json").read_text())["quotes"]
    config = EXAMPLES / "config"
    with corvane.PricingContext(**example_volatility_market(
            cds_quotes,
            volatility_surfaces=corvane.VolatilitySurfaceConfiguration.from_json(
                str(config / "caplet_volatility_surfaces.json")),
            credit_curves=corvane.CreditCurveConfiguration.from_json(str(config / "credit_curves.json")))) as ctx:
        yield ctx


def price(context, instrument, requests=None, **position):
    return context.evaluate(corvane.Trade(instrument, TRADE_DATE, **position), requests)


@pytest.mark.parametrize("name", CASES)
def test_arguments_dicts_and_json_files_make_the_same_trade(name, tmp_path, market):
    cls, fields, text = CASES[name]
    made = cls(**fields)
    path = tmp_path / "trade.json"
    path.write_text(json.dumps(fields))
    others = [cls(*fields.values()), cls.from_dict(fields), cls.from_json(str(path))]
    assert [repr(t) for t in [made, *others]] == [text] * 4
    assert made.identifier == fields["identifier"]
    expected = price(market, made, ["Value", "Sensitivities"])
    for other in others:
        again = price(market, other, ["Value", "Sensitivities"])
        assert (again.price, again.raw_sensitivities) == (expected.price, expected.raw_sensitivities)
    with pytest.raises(AttributeError):
        made.identifier = "other"


@pytest.mark.parametrize("name, left_out", [
    ("CapFloor", ["frequency"]), ("CreditDefaultSwap", ["recovery", "premium_frequency", "day_counter"]),
    ("RateFutures", ["contract_size"])])
def test_left_out_terms_take_their_defaults(name, left_out, market):
    cls, fields, _ = CASES[name]
    given = price(market, cls(**fields), ["Value"]).price
    assert price(market, cls(**{k: v for k, v in fields.items() if k not in left_out}), ["Value"]).price == given
    assert price(market, cls(**{**fields, **{k: None for k in left_out if k != "recovery"}}), ["Value"]).price == given


def test_a_recovery_of_none_is_no_number():
    cls, fields, _ = CASES["CreditDefaultSwap"]
    with pytest.raises(TypeError):
        cls(**{**fields, "recovery": None})


@pytest.mark.parametrize("name, parameter", [("CapFloor", "frequency"), ("CreditDefaultSwap", "premium_frequency")])
def test_other_frequency_is_refused_where_it_is_read(name, parameter):
    cls, fields, _ = CASES[name]
    with raises_exactly(f"{parameter} cannot be OtherFrequency: it has no schedule period", ValueError):
        cls(**{**fields, parameter: "OtherFrequency"})


def test_a_non_credit_index_names_the_credit(market):
    cls, fields, _ = CASES["CreditDefaultSwap"]
    with raises_exactly("Not found error: Credit curve not found for index CREDIT:SOFR"):
        price(market, cls(**{**fields, "credit_index": "SOFR"}))


@pytest.mark.parametrize("name, changes, position, text", [
    ("CreditDefaultSwap", dict(maturity_date="2025-01-15"), {},
     "Invalid value error: CreditDefaultSwap 'ACME-5Y': maturity date 2025-01-15 must be after its start date "
     "2025-01-15"),
    ("CreditDefaultSwap", dict(recovery=1.0), {}, "Invalid value error: CDS recovery must be in [0, 1), got 1.0"),
    ("RateFutures", dict(market_index="VIX"), {}, "Invalid value error: Index is not rate index"),
    # Its dates swapped: the contract as CASES has it is priced below.
    ("RateFutures", dict(start_date="2025-09-17", end_date="2025-06-18"), {},
     "Invalid value error: RateFutures 'SR3M5': end date 2025-06-18 must be after its start date 2025-09-17"),
    ("CapletFloorlet", dict(strike=-0.01), {}, "Invalid value error: strike must be positive"),
    ("CapletFloorlet", {}, dict(notional=None), None),
    # Its first caplet fixes today: worth its excess at the forward, the rest options.
    ("CapFloor", dict(start_date=TRADE_DATE), {}, None),
    ("CapFloor", dict(market_index="TermSOFR6m"), {}, "Not found error: Volatility surface not found for index TermSOFR6m"),
], ids=["cds dates", "cds recovery", "futures index", "futures ending before it starts", "caplet strike", "caplet without notional",
        "spot cap priced", "cap surface"])
def test_contracts_the_pricers_refuse_construct_and_fail_when_priced(name, changes, position, text, market):
    cls, fields, _ = CASES[name]
    trade = cls(**{**fields, **changes})
    if text is None:
        assert price(market, trade, ["Value"], **position).price > 0.0
        return
    with raises_exactly(text):
        price(market, trade, ["Value"], **position)


def test_futures_price_is_one_hundred_less_the_curve_forward_whatever_the_position(market):
    cls, fields, _ = CASES["RateFutures"]
    curve = market.curve("SOFR")
    start, end = datetime.date(2025, 6, 18), datetime.date(2025, 9, 17)
    forward = (curve.discount_factor(start) / curve.discount_factor(end) - 1.0) / ((end - start).days / 360.0)
    futures = cls(**fields)
    value = price(market, futures).price
    assert value == pytest.approx(100.0 - 100.0 * forward, abs=1e-12)
    assert price(market, futures, side="PayShort", num_contracts=7, notional=1e6).price == value


def test_a_cap_is_worth_its_caplets_and_scales_with_the_position_notional(market):
    cls, fields, _ = CASES["CapFloor"]
    cap = cls(**fields)
    value = price(market, cap).price
    starts = [datetime.date(2025 + (3 + 3 * i) // 12, (3 + 3 * i) % 12 + 1, 15) for i in range(41)]
    caplets = sum(price(market, corvane.CapletFloorlet(f"CPL-{a}", a, a, b, b, 0.04, "USD", "SOFR", "Caplet"),
                        notional=1_000_000).price for a, b in zip(starts, starts[1:]))
    assert value == pytest.approx(caplets, rel=1e-12)
    assert price(market, cap, notional=5_000_000).price == pytest.approx(5 * value, rel=1e-12)
    assert price(market, cap, side="PayShort").price == -value


def test_a_cds_on_a_quotes_terms_is_worth_nothing_at_its_spread_and_its_fair_spread_is_the_quote(market):
    cls, fields, _ = CASES["CreditDefaultSwap"]
    results = price(market, cls(**fields), ["Value", "FairRate"], notional=1e7)
    assert results.price == pytest.approx(0.0, abs=1e-9 * 1e7)
    assert results.fair_rate == pytest.approx(0.009, abs=1e-12)


def cds_results(scenarios=()):
    """A 10y CDS's value and sensitivities on the example SOFR and credit curves, bootstrapped
    afresh under `scenarios`."""
    records = json.loads((EXAMPLES / "market" / "quotes_usd.json").read_text())
    records["quotes"] += json.loads((EXAMPLES / "market" / "quotes_cds.json").read_text())["quotes"]
    market = example_market(credit_curves=corvane.CreditCurveConfiguration.from_json(
        str(EXAMPLES / "config" / "credit_curves.json"))) | {"quotes": corvane.QuoteStore.from_dict(records)}
    if scenarios:
        market["scenarios"] = list(scenarios)
    cls, fields, _ = CASES["CreditDefaultSwap"]
    with corvane.PricingContext(**market) as ctx:
        return price(ctx, cls(**{**fields, "maturity_date": "2035-03-20", "spread": 0.0125}),
                     ["Value", "Sensitivities"], notional=1e7)


def test_cds_sensitivities_match_central_differences_of_both_curves_rebootstrapped():
    reported = dict(cds_results().raw_sensitivities)
    assert any(label.startswith("Cds_") for label in reported)
    assert "OIS_USD_SOFR_5Y" in reported
    # The strip stops within 1e-15 of each CDS per unit notional, some 1e-8 here: a smaller
    # step would difference that noise.
    step = 1e-5
    for label, sensitivity in reported.items():
        up = cds_results([corvane.Scenario(label, step)]).price
        down = cds_results([corvane.Scenario(label, -step)]).price
        assert sensitivity == pytest.approx((up - down) / (2 * step), rel=1e-6, abs=1e-3), label


def test_evaluations_leave_memory_and_results_steady_with_failures_mixed_in(market):
    good = [corvane.Trade(cls(**fields), TRADE_DATE) for cls, fields, _ in CASES.values()]
    cap_cls, cap_fields, _ = CASES["CapFloor"]
    cds_cls, cds_fields, _ = CASES["CreditDefaultSwap"]
    # One fails once its caplets are being recorded, one before anything is.
    failing = [(corvane.Trade(cap_cls(**{**cap_fields, "strike": 0.0}), TRADE_DATE),
                "Invalid value error: strike must be positive"),
               (corvane.Trade(cds_cls(**{**cds_fields, "credit_index": {"Credit": "NOBODY"}}), TRADE_DATE),
                "Not found error: Credit curve not found for index CREDIT:NOBODY")]
    requests = ["Value", "Sensitivities"]
    expected = [(r.price, r.raw_sensitivities) for r in (market.evaluate(t, requests) for t in good)]
    count = iter(range(10**9))

    def evaluate_once():
        n = next(count)
        if n % 10 == 9:
            trade, text = failing[n // 10 % 2]
            with raises_exactly(text):
                market.evaluate(trade, requests)
        else:
            results = market.evaluate(good[n % 4], requests)
            assert (results.price, results.raw_sensitivities) == expected[n % 4]

    assert_steady(evaluate_once)
