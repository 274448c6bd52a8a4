"""The FX and equity trade classes: construction from arguments, dicts and JSON files, their
reprs, and native evaluation on the example market against the closed forms computed here
from the context's own curves, surfaces and spots."""
import json
import math

import pytest

import corvane
from black_formula import black
from conftest import EXAMPLES, example_fx_equity_market, example_market, raises_exactly, raises_noted

SPX = {"Equity": "SPX"}
TODAY = "2025-01-15"



@pytest.fixture(scope="module")
def context():
    with corvane.PricingContext(**example_fx_equity_market()) as ctx:
        yield ctx


def act360(start, end):
    return (corvane.Date(*end) - corvane.Date(*start)) / 360.0


CLASSES = [
    (corvane.FxForward, dict(identifier="F1", delivery_date="2025-07-15", base_currency="EUR", quote_currency="USD",
                             forward_price=1.04, forward_points=None, day_counter="Actual365",
                             fixing_date="2025-07-11", settlement_currency="USD"),
     "FxForward(identifier='F1', delivery_date='2025-07-15')"),
    (corvane.FxOption, dict(identifier="O1", expiry_date="2026-01-15", strike=1.1, option_type="Call",
                            base_currency="EUR", quote_currency="USD"),
     "FxOption(identifier='O1', expiry_date='2026-01-15', strike=1.1)"),
    (corvane.EquityForward, dict(identifier="EF1", market_index=SPX, delivery_date="2025-12-19", strike=6000,
                                 currency="USD", day_counter=None),
     "Instrument(identifier='EF1')"),
    (corvane.EquityOption, dict(identifier="EO1", market_index=SPX, expiry_date="2025-12-19", strike="ATM",
                                option_type="Put"),
     "EquityOption(identifier='EO1', expiry_date='2025-12-19')"),
]


@pytest.mark.parametrize("cls, fields, text", CLASSES, ids=lambda v: getattr(v, "__name__", ""))
def test_each_class_builds_alike_from_arguments_a_dict_and_a_json_file(cls, fields, text, tmp_path):
    path = tmp_path / "trade.json"
    path.write_text(json.dumps(fields))
    made = [cls(*fields.values()), cls(**fields), cls.from_dict(fields), cls.from_json(str(path))]
    assert {repr(trade) for trade in made} == {text}
    assert {trade.identifier for trade in made} == {fields["identifier"]}
    with pytest.raises(TypeError):
        cls.from_dict(dict(fields, extra=1))
    with pytest.raises(AttributeError):
        made[0].identifier = "other"


def test_fx_option_repr_writes_whole_strikes_without_a_fraction():
    assert repr(corvane.FxOption("O1", "2026-01-15", 2, "Put", "EUR", "USD")) == \
        "FxOption(identifier='O1', expiry_date='2026-01-15', strike=2)"


def test_equity_forward_refuses_a_strike_that_is_not_finite_before_anything_else():
    for strike in (math.nan, math.inf, -math.inf):
        with raises_exactly("strike must be finite", ValueError):
            corvane.EquityForward("EF1", "not an index", "not a date", strike, "USD")
    forward = corvane.EquityForward("EF1", SPX, "2025-12-19", 5.0, "USD")
    assert forward.strike == 5.0
    assert forward.delivery_date == corvane.Date(2025, 12, 19)
    assert forward.delivery_date is not forward.delivery_date


# A delivery price is positive, as an equity option's strike and an FX forward's contract rate
# are: a strike of 0 or below is refused when the forward is made, from arguments or a record,
# where it was valued before (at 594,991 and 595,472 for 100 shares).
@pytest.mark.parametrize("strike, shown", [(0.0, "0.0"), (-5.0, "-5.0"), (-5, "-5.0")],
                         ids=["zero", "negative", "negative integer"])
def test_equity_forward_refuses_a_strike_that_is_no_price(strike, shown, tmp_path):
    fields = dict(identifier="EF1", market_index=SPX, delivery_date="2025-12-19", strike=strike, currency="USD")
    path = tmp_path / "forward.json"
    path.write_text(json.dumps(fields))
    for make in (lambda: corvane.EquityForward(**fields), lambda: corvane.EquityForward.from_dict(fields),
                 lambda: corvane.EquityForward.from_json(str(path))):
        with raises_exactly(f"strike must be finite and positive, got {shown}", ValueError):
            make()


def trade(instrument, notional=1e6, side="LongReceive", trade_date=TODAY):
    return corvane.Trade(instrument, trade_date, side, notional=notional)


def sensitivities(results):
    """The sensitivities by pillar label, for comparing two results number by number."""
    return dict(results.raw_sensitivities)


# Days before the evaluation date: the example market holds stale SPX spots on the first two.
EARLIER_TRADE_DATES = ["2025-01-13", "2025-01-14", "2024-07-15"]


def fx_forward_rate(context, delivery):
    spot = context.fx.rate("EUR", "USD")
    eur = context.curve({"Collateral": ["EUR", "USD"]}).discount_factor(delivery)
    usd = context.curve("SOFR").discount_factor(delivery)
    return spot * eur / usd, usd


def test_fx_forward_is_worth_the_discounted_difference_to_the_outright_rate(context):
    outright, usd = fx_forward_rate(context, "2025-07-15")
    for side, sign in (("LongReceive", 1.0), ("PayShort", -1.0)):
        results = context.evaluate(trade(corvane.FxForward("F1", "2025-07-15", "EUR", "USD", forward_price=1.04),
                                         side=side), ["Value", "FairRate"])
        assert results.fair_rate == pytest.approx(outright, rel=1e-12)
        assert results.price == pytest.approx(sign * 1e6 * (outright - 1.04) * usd, rel=1e-10)


@pytest.mark.parametrize("points", [0.01, 0.05])
@pytest.mark.parametrize("side", ["LongReceive", "PayShort"])
def test_fx_forward_dealt_today_by_points_is_the_contract_at_spot_plus_points(context, points, side):
    requests = ["Value", "Sensitivities"]
    contract = context.fx.rate("EUR", "USD") + points
    by_points = context.evaluate(trade(corvane.FxForward("F2", "2025-07-15", "EUR", "USD", forward_points=points),
                                       side=side), requests)
    by_price = context.evaluate(trade(corvane.FxForward("F3", "2025-07-15", "EUR", "USD", forward_price=contract),
                                      side=side), requests)
    outright, usd = fx_forward_rate(context, "2025-07-15")
    sign = 1.0 if side == "LongReceive" else -1.0
    assert by_points.price == pytest.approx(sign * 1e6 * (outright - contract) * usd, rel=1e-10)
    assert by_points.price == pytest.approx(by_price.price, rel=1e-12)
    assert sensitivities(by_points) == pytest.approx(sensitivities(by_price), rel=1e-12, abs=1e-9)


def test_fx_forward_by_points_alone_dealt_before_today_asks_for_its_outright_price(context):
    forward = corvane.FxForward("F2", "2025-07-15", "EUR", "USD", forward_points=0.01)
    with raises_exactly("Invalid value error: FX forward F2 is given by forward points alone and was traded on "
                        "2025-01-14, not on the evaluation date 2025-01-15: the spot its points apply to is unknown, "
                        "so give its outright forward price"):
        context.evaluate(trade(forward, trade_date="2025-01-14"))


@pytest.mark.parametrize("trade_date", [TODAY] + EARLIER_TRADE_DATES)
def test_fx_option_is_black_on_the_forward_with_the_surface_volatility(context, trade_date):
    # Time to expiry runs from the evaluation date, whenever the option was dealt.
    outright, usd = fx_forward_rate(context, "2025-07-15")
    volatility = context.volatility_surface({"FxPair": {"base": "EUR", "quote": "USD"}}).volatility("2025-07-15", 1.05)
    time = act360((2025, 1, 15), (2025, 7, 15))
    option = corvane.FxOption("O1", "2025-07-15", 1.05, "Call", "EUR", "USD")
    call = context.evaluate(trade(option, trade_date=trade_date), ["Value", "Sensitivities"])
    assert call.price == pytest.approx(1e6 * usd * black(outright, 1.05, volatility, time, True), rel=1e-10)
    assert "EUR/USD" in list(call.sensitivities["pillar"])
    today = context.evaluate(trade(option), ["Value", "Sensitivities"])
    assert call.price == pytest.approx(today.price, rel=1e-12)
    assert sensitivities(call) == pytest.approx(sensitivities(today), rel=1e-12)


def fx_example_context(curves_file, quotes_file, moved=None, shift=0.0):
    """An example market with the EUR/USD volatility quotes and surface: the USD one
    (curves.json, quotes_usd.json) or the EUR one (curves_eur.json, quotes_eur.json), built
    with the quote or stored FX rate labelled `moved` shifted by `shift`."""
    market, config = EXAMPLES / "market", EXAMPLES / "config"
    records = json.loads((market / quotes_file).read_text())
    records["quotes"] += json.loads((market / "quotes_vol.json").read_text())["quotes"]
    rates = json.loads((market / "fx_rates.json").read_text())
    found = moved is None
    for record in records["quotes"]:
        if record["identifier"] == moved:
            record["mid"] += shift
            found = True
    for rate in rates:
        if f"{rate['base']}/{rate['quote']}" == moved:
            rate["rate"] += shift
            found = True
    assert found, f"{moved} is no quote nor stored FX rate"
    ctx = corvane.PricingContext(corvane.QuoteStore.from_dict(records),
                                 corvane.CurveConfiguration.from_json(str(config / curves_file)),
                                 fixings=corvane.FixingStore.from_json(str(market / "fixings.json")),
                                 fx=corvane.FxStore.from_dict(rates),
                                 volatility_surfaces=corvane.VolatilitySurfaceConfiguration.from_json(
                                     str(config / "volatility_surfaces.json")))
    ctx.initialize()
    return ctx


FX_EXAMPLE_MARKETS = {"USD market": ("curves.json", "quotes_usd.json"),
                      "EUR market": ("curves_eur.json", "quotes_eur.json")}

# Each USD/EUR trade with its mirror image on EUR/USD: buying 1 million USD at 0.96 EUR is
# selling 960,000 EUR at 1/0.96 USD; a USD call struck at 0.95 EUR is a EUR put struck at
# 1/0.95 USD on 950,000 EUR.
USD_EUR_TRADES = {
    "forward": (trade(corvane.FxForward("USDEUR", "2025-07-15", "USD", "EUR", forward_price=0.96)),
                trade(corvane.FxForward("EURUSD", "2025-07-15", "EUR", "USD", forward_price=1 / 0.96), 960_000,
                      "PayShort")),
    "call": (trade(corvane.FxOption("USDEUR-C", "2025-07-15", 0.95, "Call", "USD", "EUR")),
             trade(corvane.FxOption("EURUSD-P", "2025-07-15", 1 / 0.95, "Put", "EUR", "USD"), 950_000)),
}


@pytest.mark.parametrize("market", FX_EXAMPLE_MARKETS)
@pytest.mark.parametrize("kind", USD_EUR_TRADES)
def test_a_usd_eur_trade_is_worth_its_eur_usd_mirror_image_in_usd(market, kind):
    ctx = fx_example_context(*FX_EXAMPLE_MARKETS[market])
    usd_eur, eur_usd = (ctx.evaluate(t, ["Value", "Sensitivities"]) for t in USD_EUR_TRADES[kind])
    assert usd_eur.price == pytest.approx(eur_usd.price, rel=1e-10, abs=0)
    largest = max(abs(v) for v in sensitivities(eur_usd).values())
    assert sensitivities(usd_eur) == pytest.approx(sensitivities(eur_usd), rel=0, abs=1e-10 * largest)
    assert "USD/EUR" not in sensitivities(usd_eur)


@pytest.mark.parametrize("market", FX_EXAMPLE_MARKETS)
@pytest.mark.parametrize("kind", USD_EUR_TRADES)
def test_a_usd_eur_trade_has_the_sensitivities_of_rebuilding_the_market_with_a_stored_input_moved(market, kind):
    usd_eur = USD_EUR_TRADES[kind][0]
    risk = sensitivities(fx_example_context(*FX_EXAMPLE_MARKETS[market]).evaluate(usd_eur, ["Sensitivities"]))
    largest = max(abs(v) for v in risk.values())
    for label, sensitivity in risk.items():
        if sensitivity == 0.0 and "/" not in label:
            continue  # a quote beyond the delivery date: no reach, checked by the EUR/USD trades
        h = 1e-5 if "/" in label else 1e-6
        moved = [fx_example_context(*FX_EXAMPLE_MARKETS[market], moved=label, shift=s).evaluate(usd_eur).price
                 for s in (h, -h)]
        assert abs(sensitivity - (moved[0] - moved[1]) / (2 * h)) < 1e-8 * largest, label


@pytest.mark.parametrize("trade_date", [TODAY] + EARLIER_TRADE_DATES)
def test_equity_option_is_black_on_the_carried_spot_of_the_evaluation_date(context, trade_date):
    # Today's spot and today's clock, whenever the option was dealt: not the stale spot of
    # the trade date (5,836.22 on 2025-01-13).
    usd = context.curve("SOFR").discount_factor("2025-12-19")
    spot = 5949.91
    volatility = context.volatility_surface(SPX).volatility("2025-12-19", 5900.0)
    time = act360((2025, 1, 15), (2025, 12, 19))
    option = corvane.EquityOption("EO1", SPX, "2025-12-19", 5900, "Call")
    requests = ["Value", "Sensitivities"]
    held = context.evaluate(trade(option, notional=1, trade_date=trade_date), requests)
    assert held.price == pytest.approx(usd * black(spot / usd, 5900, volatility, time, True), rel=1e-10)
    today = context.evaluate(trade(option, notional=1), requests)
    assert held.price == pytest.approx(today.price, rel=1e-12)
    assert sensitivities(held) == pytest.approx(sensitivities(today), rel=1e-12)


@pytest.mark.parametrize("option_type", ["Call", "Put"])
def test_equity_option_sold_is_worth_minus_the_option_held(context, option_type):
    option = corvane.EquityOption("EO1", SPX, "2025-12-19", 6000, option_type)
    requests = ["Value", "Sensitivities"]
    held = context.evaluate(trade(option, notional=10), requests)
    sold = context.evaluate(trade(option, notional=10, side="PayShort"), requests)
    assert held.price > 0.0
    assert sold.price == pytest.approx(-held.price, abs=1e-10)
    assert [label for label, _ in sold.raw_sensitivities] == [label for label, _ in held.raw_sensitivities]
    assert sensitivities(sold) == pytest.approx({label: -value for label, value in sensitivities(held).items()},
                                                rel=0, abs=1e-10)


def test_equity_option_refuses_a_surface_of_normal_volatilities(tmp_path):
    records = json.loads((EXAMPLES / "config" / "volatility_surfaces_equity.json").read_text())
    for record in records:
        record["volatility_type"] = "Normal"
    path = tmp_path / "surfaces.json"
    path.write_text(json.dumps(records))
    market = example_fx_equity_market()
    market["volatility_surfaces"] = corvane.VolatilitySurfaceConfiguration.from_json(str(path))
    option = corvane.EquityOption("EO1", SPX, "2025-12-19", 5900, "Call")
    with corvane.PricingContext(**market) as normal:
        with raises_exactly("Invalid value error: Volatility surface for index EQ:SPX is quoted as Normal "
                            "volatilities; equity options are valued with Black volatilities"):
            normal.evaluate(trade(option, notional=1))


@pytest.mark.parametrize("strike", [5600.0, 5949.91, 6300.0], ids=["in the money", "at the spot", "out of the money"])
def test_an_equity_forward_is_worth_a_call_less_a_put_at_its_strike_and_expiry(context, strike):
    # No curve is stored under EQ:SPX: the forward carries on SOFR, the curve that discounts
    # it, as the options do, so the pair pays S - K at expiry as the forward does.
    usd = context.curve("SOFR").discount_factor("2025-12-19")
    requests = ["Value", "Sensitivities"]
    held = context.evaluate(trade(corvane.EquityForward("EF1", SPX, "2025-12-19", strike, "USD"), notional=10),
                            requests + ["FairRate"])
    call, put = (context.evaluate(trade(corvane.EquityOption("EO1", SPX, "2025-12-19", strike, kind), notional=10),
                                  requests) for kind in ("Call", "Put"))
    assert held.fair_rate == pytest.approx(5949.91 / usd, rel=1e-12)
    assert held.price == pytest.approx(10 * (5949.91 - strike * usd), rel=1e-10)
    assert call.price - put.price == pytest.approx(held.price, abs=1e-9 * call.price)
    pair = sensitivities(call)
    for label, value in sensitivities(put).items():
        pair[label] = pair.get(label, 0.0) - value
    forward_risk = sensitivities(held)
    assert set(forward_risk) <= set(pair)
    for label, value in pair.items():
        # The surface's nodes move the call and the put alike, and the forward not at all.
        assert value == pytest.approx(forward_risk.get(label, 0.0), abs=1e-7 * abs(held.price) + 1e-8), label


def test_an_equity_forwards_sensitivities_are_what_rebuilding_with_each_input_moved_gives():
    forward = trade(corvane.EquityForward("EF1", SPX, "2025-12-19", 6000, "USD"), notional=10)
    risk = sensitivities(spx_context().evaluate(forward, ["Sensitivities"]))
    assert risk["EQ:SPX"] == pytest.approx(10.0, rel=1e-12)  # one unit of spot per unit held
    assert any(label.startswith("OIS_USD_SOFR") and value != 0.0 for label, value in risk.items())
    # A rebuilt curve is solved to a tolerance: its noise over the step is measured against
    # the largest sensitivity.
    largest = max(abs(value) for value in risk.values())
    for label, sensitivity in risk.items():
        h = 1e-3 if label == "EQ:SPX" else 1e-6
        moved = [spx_context(moved=label, shift=s).evaluate(forward).price for s in (h, -h)]
        assert abs(sensitivity - (moved[0] - moved[1]) / (2 * h)) < 1e-8 * largest, label


def test_no_dividend_yield_reaches_an_equity_trade_and_an_equity_spot_cannot_be_simulated_with_one(context):
    # The forward both equity trades carry is the spot over the collateral curve's factor, with
    # no dividend term: the context holds no dividend curve.
    usd = context.curve("SOFR").discount_factor("2025-12-19")
    forward = context.evaluate(trade(corvane.EquityForward("EF1", SPX, "2025-12-19", 6000, "USD")), ["FairRate"])
    assert forward.fair_rate == pytest.approx(5949.91 / usd, rel=1e-12)
    # The one dividend yield a record takes, a simulated spot's, cannot be given to the index.
    dividend_paying = corvane.SimulationConfiguration.from_dict(
        {"market_index": SPX, "horizon": "1Y", "model": {"BrownianMotion": {
            "parameter_source": {"Fixed": {"volatility": 0.2}}, "dividend_rate": 0.02}}})
    with raises_exactly("building Monte Carlo simulations: Not found error: Discount curve not found for index "
                        "EQ:SPX"):
        corvane.PricingContext(**(example_fx_equity_market() | {"simulations": [dividend_paying]})).initialize()


RATE_FORMS = (": forward_price is the contract rate in quote currency per unit of base currency (1.0481), "
              "forward_points the contract rate less the spot, in the same units (0.0081 for 81 pips)")


@pytest.mark.parametrize("rates, message", [
    ({}, "FxForward() needs forward_price or forward_points" + RATE_FORMS),
    ({"forward_price": None, "forward_points": None}, "FxForward() needs forward_price or forward_points" + RATE_FORMS),
    ({"forward_price": 1.04, "forward_points": 0.0081},
     "FxForward() takes forward_price or forward_points, not both" + RATE_FORMS),
], ids=["neither", "both None", "both"])
def test_an_fx_forward_takes_exactly_one_contract_rate(rates, message, tmp_path):
    fields = dict(identifier="F0", delivery_date="2025-07-15", base_currency="EUR", quote_currency="USD", **rates)
    path = tmp_path / "forward.json"
    path.write_text(json.dumps(fields))
    for make in (lambda: corvane.FxForward(**fields), lambda: corvane.FxForward.from_dict(fields),
                 lambda: corvane.FxForward.from_json(str(path))):
        with raises_exactly(message, ValueError):
            make()


def test_builder_failures_surface_at_evaluation(context):
    late_fixing = corvane.FxForward("F3", "2025-07-15", "EUR", "USD", forward_price=1.04, fixing_date="2025-07-16",
                                    settlement_currency="USD")
    with raises_exactly("Invalid value error: NDF fixing date cannot be after delivery date"):
        context.evaluate(trade(late_fixing))
    # Half of a non-deliverable pair is ignored: the forward is delivered and priced.
    half = corvane.FxForward("F4", "2025-07-15", "EUR", "USD", forward_price=1.04, fixing_date="2025-07-16")
    assert context.evaluate(trade(half)).price is not None


@pytest.mark.parametrize("instrument, message", [
    (corvane.FxForward("F5", "2025-07-15", "EUR", "USD", forward_price=-1.0),
     "Invalid value error: Forward price must be finite and positive, got -1.0"),
    # -0.9695 USD per EUR on the 1.0305 spot: the same contract as the price above would be.
    (corvane.FxForward("F6", "2025-07-15", "EUR", "USD", forward_points=-2.0),
     "Invalid value error: FX forward F6 is given by forward points -2.0, which on the EUR/USD spot 1.0305 make a "
     "contract rate that is not positive: give forward points above -1.0305, or the contract rate as forward_price"),
    (corvane.FxForward("F7", "2026-01-15", "USD", "USD", forward_points=0.001),
     "Invalid value error: FxPair: base and quote must differ, got USD/USD"),
    (corvane.FxOption("O3", "2026-01-15", 1.05, "Call", "EUR", "EUR"),
     "Invalid value error: FxPair: base and quote must differ, got EUR/EUR"),
], ids=["negative price", "points below minus the spot", "forward in one currency", "option in one currency"])
def test_an_fx_contract_that_exchanges_nothing_at_a_positive_rate_is_refused_however_it_is_given(
        context, instrument, message):
    with raises_exactly(message):
        context.evaluate(trade(instrument), ["Value", "Sensitivities"])


def test_points_above_the_bound_the_refusal_names_deal_at_spot_plus_points(context):
    by_points = context.evaluate(trade(corvane.FxForward("F8", "2025-07-15", "EUR", "USD", forward_points=-1.03)))
    by_price = context.evaluate(trade(corvane.FxForward("F9", "2025-07-15", "EUR", "USD",
                                                        forward_price=context.fx.rate("EUR", "USD") - 1.03)))
    assert by_points.price == pytest.approx(by_price.price, rel=1e-12)


def test_a_rate_given_for_the_inverse_pair_replaces_the_stored_one_for_a_trade_and_its_mirror_alike():
    # The shipped store holds EUR/USD 1.0305: USD/EUR 0.5 added after it is the store's one
    # EUR-USD rate, so a EUR/USD forward and its USD/EUR mirror image both convert at 2 USD
    # per EUR (the two rates kept side by side valued them at 7,964.62 and 491,733.98).
    fx = corvane.FxStore.from_json(str(EXAMPLES / "market" / "fx_rates.json"))
    fx.add("USD", "EUR", 0.5)
    assert (fx.rate("EUR", "USD"), fx.rate("USD", "EUR")) == (2.0, 0.5)
    eur_usd = trade(corvane.FxForward("EURUSD", "2025-07-15", "EUR", "USD", forward_price=1.04))
    usd_eur = trade(corvane.FxForward("USDEUR", "2025-07-15", "USD", "EUR", forward_price=1 / 1.04), 1.04e6,
                    "PayShort")
    with corvane.PricingContext(**(example_fx_equity_market() | {"fx": fx})) as ctx:
        outright, usd = fx_forward_rate(ctx, "2025-07-15")
        direct, mirror = (ctx.evaluate(t, ["Value", "Sensitivities"]) for t in (eur_usd, usd_eur))
    assert outright > 1.9  # carried from the 2.0 spot
    assert direct.price == pytest.approx(1e6 * (outright - 1.04) * usd, rel=1e-10)
    assert mirror.price == pytest.approx(direct.price, rel=1e-10)
    assert "USD/EUR" in sensitivities(direct) and "EUR/USD" not in sensitivities(direct)
    largest = max(abs(v) for v in sensitivities(direct).values())
    assert sensitivities(mirror) == pytest.approx(sensitivities(direct), rel=0, abs=1e-10 * largest)


def test_ten_thousand_evaluations_with_failures_mixed_in_keep_results_steady(context):
    good = trade(corvane.FxOption("O1", "2025-07-15", 1.05, "Call", "EUR", "USD"))
    failing = trade(corvane.FxOption("O2", "2025-01-15", 1.05, "Call", "EUR", "USD"))
    requests = ["Value", "Sensitivities"]
    expected = context.evaluate(good, requests)
    expected = (expected.price, expected.raw_sensitivities)
    for n in range(10_000):
        if n % 10 == 9:
            with raises_exactly("Invalid value error: time to expiry must be positive"):
                context.evaluate(failing, requests)
        else:
            results = context.evaluate(good, requests)
            # A tape kept from one evaluation to the next would show as drifting sweeps.
            assert (results.price, results.raw_sensitivities) == expected


def spx_context(extrapolation_policy="Flat", moved=None, shift=0.0):
    """The example market with the SPX quotes and surface alone (its own extrapolation policy
    replaced), built with the quote `moved` shifted by `shift`, or the SPX spots for "EQ:SPX"."""
    market = EXAMPLES / "market"
    records = json.loads((market / "quotes_usd.json").read_text())
    records["quotes"] += json.loads((market / "quotes_equity.json").read_text())["quotes"]
    for record in records["quotes"]:
        if record["identifier"] == moved:
            record["mid"] += shift
    [surface] = json.loads((EXAMPLES / "config" / "volatility_surfaces_equity.json").read_text())
    surface["extrapolation_policy"] = extrapolation_policy
    arguments = example_market()
    for fixing in json.loads((market / "equity_spot_fixings.json").read_text()):
        arguments["fixings"].add(fixing["index"], fixing["date"],
                                 fixing["value"] + (shift if moved == "EQ:SPX" else 0.0))
    ctx = corvane.PricingContext(**(arguments | {
        "quotes": corvane.QuoteStore.from_dict(records),
        "volatility_surfaces": [corvane.VolatilitySurfaceConfiguration.from_dict(surface)]}))
    ctx.initialize()
    return ctx


SPX_ATM_CALL = trade(corvane.EquityOption("SPX-ATM", SPX, "2025-12-19", "ATM", "Call"), notional=1)


@pytest.mark.parametrize("policy", ["Flat", "Reject"])
def test_an_atm_spx_call_is_struck_at_the_forward_with_the_volatility_there(policy):
    # The SPX surface is quoted at absolute strikes 5,400 to 6,400: the forward, 6,182.37, lies
    # between them, so under Reject too the option is read at the money and priced.
    ctx = spx_context(policy)
    usd = ctx.curve("SOFR").discount_factor("2025-12-19")
    forward = 5949.91 / usd  # no dividend curve
    volatility = ctx.volatility_surface(SPX).volatility("2025-12-19", forward)
    time = act360((2025, 1, 15), (2025, 12, 19))
    value = ctx.evaluate(SPX_ATM_CALL).price
    assert value == pytest.approx(usd * black(forward, forward, volatility, time, True), rel=1e-12)
    assert (round(forward, 2), round(volatility, 4), round(value, 2)) == (6182.37, 0.1723, 395.83)


def test_an_atm_spx_call_beyond_the_quoted_strikes_under_reject_names_them_and_flat_reads_it():
    # Two years out the forward, 6,428.84, lies above the 6,400 quotes of the 1Y and 2Y smiles.
    late_call = trade(corvane.EquityOption("SPX-ATM-2Y", SPX, "2026-12-18", "ATM", "Call"), notional=1)
    with raises_noted("Interpolation error: Volatility surface for EQ:SPX has no volatility for strike "
                      "6428.843664101119 at expiry 2026-12-18 (702D, year fraction 1.9232876712328768): the smiles it "
                      "lies between are quoted from 5400 to 6400 at 1Y (year fraction 1) and from 5400 to 6400 at 2Y "
                      "(year fraction 2), and extrapolation_policy Reject reads nothing outside them; "
                      "extrapolation_policy Flat would read each smile at its nearest quoted strike",
                      ["while evaluating trade 'SPX-ATM-2Y'"]):
        spx_context("Reject").evaluate(late_call)
    # What the message says to write reads the 6,400 quotes of both smiles.
    ctx = spx_context("Flat")
    surface = ctx.volatility_surface(SPX)
    assert surface.volatility("2026-12-18", 6428.843664101119) == surface.volatility("2026-12-18", 6400.0)
    assert ctx.evaluate(late_call).price > 0


def test_an_atm_spx_calls_vega_is_what_rebuilding_with_each_spx_quote_moved_gives():
    risk = sensitivities(spx_context().evaluate(SPX_ATM_CALL, ["Sensitivities"]))
    quotes = [label for label in risk if label.startswith("EquityCall_USD_SPX_")]
    assert len(quotes) == 12
    h = 1e-6
    for label in quotes:
        moved = [spx_context(moved=label, shift=s).evaluate(SPX_ATM_CALL).price for s in (h, -h)]
        assert risk[label] == pytest.approx((moved[0] - moved[1]) / (2 * h), rel=1e-6, abs=1e-6), label
    # The forward, 6,182.37 at 338 days, lies between the 5,900 and 6,400 quotes of 6M and 1Y:
    # those four carry the vega, the quotes at 5,400 none.
    assert sorted(label for label in quotes if risk[label] != 0.0) == [
        "EquityCall_USD_SPX_1Y_Absolute_5900", "EquityCall_USD_SPX_1Y_Absolute_6400",
        "EquityCall_USD_SPX_6M_Absolute_5900", "EquityCall_USD_SPX_6M_Absolute_6400"]


@pytest.mark.parametrize("strike, shown", [("ATM", "'ATM'"), ({"Relative": -0.02}, "{'Relative': -0.02}"),
                                           (1.05, "1.05")], ids=["atm", "relative", "absolute"])
def test_an_fx_option_takes_every_strike_rule_and_is_struck_where_it_says(context, strike, shown):
    option = corvane.FxOption("O1", "2025-07-15", strike, "Call", "EUR", "USD")
    assert repr(option) == f"FxOption(identifier='O1', expiry_date='2025-07-15', strike={shown})"
    outright, usd = fx_forward_rate(context, "2025-07-15")
    level = outright if strike == "ATM" else outright - 0.02 if isinstance(strike, dict) else strike
    # The EUR/USD surface is quoted at absolute strikes: read at the level the option is struck at.
    volatility = context.volatility_surface({"FxPair": {"base": "EUR", "quote": "USD"}}).volatility("2025-07-15", level)
    time = act360((2025, 1, 15), (2025, 7, 15))
    value = context.evaluate(trade(option)).price
    assert value == pytest.approx(1e6 * usd * black(outright, level, volatility, time, True), rel=1e-10)


def test_an_fx_option_expiring_before_the_first_node_under_reject_says_where_the_nodes_start(tmp_path):
    # The 6M node stands at half a year, 182.5 days: an option expiring on the 6M date, 181
    # days on, lies before it.
    surface = {"market_index": {"FxPair": {"base": "EUR", "quote": "USD"}}, "volatility_type": "Black",
               "quotes": ["FxCall_EURUSD_6M_Absolute_1.03", "FxCall_EURUSD_1Y_Absolute_1.03"],
               "extrapolation_policy": "Reject"}
    market = example_fx_equity_market() | {
        "volatility_surfaces": [corvane.VolatilitySurfaceConfiguration.from_dict(surface)]}
    option = corvane.FxOption("O1", "2025-07-15", 1.03, "Call", "EUR", "USD")
    with corvane.PricingContext(**market) as ctx:
        with raises_exactly("Interpolation error: Volatility surface for FX:EURUSD has no volatility for expiry "
                            "2025-07-15 (181D, year fraction 0.4958904109589041): it lies before the first node, 6M "
                            "(year fraction 0.5), and extrapolation_policy Reject reads nothing outside the nodes; "
                            "extrapolation_policy Flat would read it at the 6M nodes"):
            ctx.evaluate(trade(option))
