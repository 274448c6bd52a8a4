"""Options on the S&P 500 index (SPX) on the example market: a call and a put expiring in
December, valued by Black's formula on the example SPX volatility surface, with put-call parity
and the forward at the same strike."""
import corvane

from example_market import CONFIG, TODAY, add_equity_spots, market

SPX = {"Equity": "SPX"}
EXPIRY = "2025-12-19"
STRIKE = 6000.0
UNITS = 100  # the option is on one index unit; the position holds a hundred

# The SPX volatility quotes ship in quotes_equity.json and the SPX closes, which give the spot,
# in equity_spot_fixings.json.
arguments = market("quotes_equity.json",
                   volatility_surfaces=corvane.VolatilitySurfaceConfiguration.from_json(
                       CONFIG + "volatility_surfaces_equity.json"))
add_equity_spots(arguments["fixings"])
with corvane.PricingContext(**arguments) as context:
    volatility = context.volatility_surface(SPX).volatility(EXPIRY, STRIKE)
    discount = context.curve("SOFR").discount_factor(EXPIRY)
    spot = arguments["fixings"].fixing(SPX, TODAY)  # today's close
    values = {}
    for option_type in ("Call", "Put"):
        option = corvane.EquityOption(f"SPX-{option_type.upper()}-DEC25", SPX, EXPIRY, STRIKE, option_type)
        values[option_type] = context.evaluate(corvane.Trade(option, TODAY, notional=UNITS)).price
    # A forward bought at the strike for the options' expiry carries the same forward.
    forward = corvane.EquityForward("SPX-FWD-DEC25", SPX, EXPIRY, STRIKE, "USD")
    forward_value = context.evaluate(corvane.Trade(forward, TODAY, notional=UNITS)).price

call, put = values["Call"], values["Put"]
# No dividend curve is given, so the index carries at the SOFR rate: forward = spot / DF.
lines = [("SPX spot (close of 2025-01-15)", f"{spot:,.2f}"),
         (f"forward to {EXPIRY}", f"{spot / discount:,.2f}"),
         (f"volatility at {STRIKE:,.0f}", f"{volatility:.2%} (Black)"),
         (f"{STRIKE:,.0f} call on {UNITS} units", f"{call:,.2f} USD ({call / UNITS:,.2f} per unit)"),
         (f"{STRIKE:,.0f} put on {UNITS} units", f"{put:,.2f} USD ({put / UNITS:,.2f} per unit)"),
         # A long call and a short put at one strike make a forward at that strike, whatever the
         # volatility.
         ("call - put", f"{call - put:,.2f} USD"),
         (f"forward bought at {STRIKE:,.0f}", f"{forward_value:,.2f} USD"),
         ("units x (spot - strike x DF)", f"{UNITS * (spot - STRIKE * discount):,.2f} USD")]
for label, text in lines:
    print(f"{label:<32}{text}")
