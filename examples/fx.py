"""EUR/USD forwards and options on the example market: a 6-month forward against the outright
rate the curves imply, and a 6-month call and put valued by Black's formula on the example
EUR/USD volatility surface, with put-call parity."""
import corvane

from example_market import CONFIG, TODAY, market

EUR_AMOUNT = 1_000_000
DELIVERY = "2025-07-15"
STRIKE = 1.05

# The EUR/USD volatility quotes ship in quotes_vol.json, next to the swaption and caplet ones;
# volatility_surfaces.json makes surfaces of the EUR/USD and TermSOFR3m caplet quotes.
surfaces = corvane.VolatilitySurfaceConfiguration.from_json(CONFIG + "volatility_surfaces.json")
with corvane.PricingContext(**market("quotes_vol.json", volatility_surfaces=surfaces)) as context:
    # Buy 1 million EUR for USD at 1.0400 in six months. Values are in USD.
    forward = corvane.FxForward("EURUSD-6M", DELIVERY, "EUR", "USD", forward_price=1.04)
    forward_results = context.evaluate(corvane.Trade(forward, TODAY, notional=EUR_AMOUNT), ["Value", "FairRate"])

    # Under the USD (SOFR) collateral agreement, EUR is discounted on the EUR/USD collateral
    # curve, so the outright is spot x DF(EUR collateral) / DF(USD).
    spot = context.fx.rate("EUR", "USD")
    usd_discount = context.curve("SOFR").discount_factor(DELIVERY)
    eur_discount = context.curve({"Collateral": ["EUR", "USD"]}).discount_factor(DELIVERY)
    outright = spot * eur_discount / usd_discount

    # Forward points are the outright less the spot, in the rate's own units (USD per EUR):
    # 81 pips is forward_points=0.0081, not 81. Dealt today at the fair points, a forward is
    # worth nothing.
    points = forward_results.fair_rate - spot
    at_fair_points = corvane.FxForward("EURUSD-6M-PTS", DELIVERY, "EUR", "USD", forward_points=points)
    at_fair_points_value = context.evaluate(corvane.Trade(at_fair_points, TODAY, notional=EUR_AMOUNT)).price

    volatility = context.volatility_surface({"FxPair": {"base": "EUR", "quote": "USD"}}).volatility(DELIVERY, STRIKE)
    options = {}
    for option_type in ("Call", "Put"):
        option = corvane.FxOption(f"EURUSD-{option_type.upper()}-6M", DELIVERY, STRIKE, option_type, "EUR", "USD")
        options[option_type] = context.evaluate(corvane.Trade(option, TODAY, notional=EUR_AMOUNT),
                                                ["Value", "Sensitivities"])

call, put = options["Call"].price, options["Put"].price
lines = [("EUR/USD spot", f"{spot:.5f}"),
         ("6M outright (fair rate)", f"{forward_results.fair_rate:.5f}"),
         ("spot x DF(EUR) / DF(USD)", f"{outright:.5f}"),
         ("forward points", f"{points:.5f} USD per EUR ({points * 1e4:.1f} pips)"),
         ("forward at those points", f"{at_fair_points_value:,.2f} USD (forward_points={points:.5f})"),
         ("forward bought at 1.04000", f"{forward_results.price:,.2f} USD on {EUR_AMOUNT:,} EUR"),
         (f"6M volatility at {STRIKE:.2f}", f"{volatility:.2%} (Black)"),
         (f"6M {STRIKE:.2f} EUR call", f"{call:,.2f} USD ({call / spot / EUR_AMOUNT:.2%} of the EUR amount)"),
         (f"6M {STRIKE:.2f} EUR put", f"{put:,.2f} USD ({put / spot / EUR_AMOUNT:.2%} of the EUR amount)"),
         # A long call and a short put at one strike make a forward at that strike, whatever the
         # volatility: its value is the discounted difference of the outright to the strike.
         ("call - put", f"{call - put:,.2f} USD"),
         ("DF(USD) x (outright - strike)",
          f"{EUR_AMOUNT * usd_discount * (forward_results.fair_rate - STRIKE):,.2f} USD"),
         ("call delta", f"{dict(options['Call'].raw_sensitivities)['EUR/USD'] / EUR_AMOUNT:.3f} "
                        "(USD per unit of the EUR/USD rate, per EUR)")]
for label, text in lines:
    print(f"{label:<31}{text}")
