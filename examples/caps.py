"""Caps, floors and caplets on SOFR, valued by Black's formula on the example caplet volatility
surface: a 5-year 4 % cap and floor on 10 million, cap-floor parity, and the cap's caplets one by
one."""
import datetime

import corvane

from example_market import CONFIG, TODAY, market

NOTIONAL = 10_000_000
STRIKE = 0.04

# Quarterly periods from 2025-04-15 to 2030-04-15: the first caplet fixes in three months (a
# period fixing today has no optionality left and is left out of a cap by convention).
starts = [datetime.date(2025 + m // 12, m % 12 + 1, 15) for m in range(3, 64, 3)]
periods = list(zip(starts, starts[1:]))

# The caplet quotes (Black volatilities by expiry and strike) ship with the other volatility
# quotes in quotes_vol.json; caplet_volatility_surfaces.json makes a SOFR surface of them.
surfaces = corvane.VolatilitySurfaceConfiguration.from_json(CONFIG + "caplet_volatility_surfaces.json")
with corvane.PricingContext(**market("quotes_vol.json", volatility_surfaces=surfaces)) as context:
    curve = context.curve("SOFR")
    surface = context.volatility_surface("SOFR")
    cap, floor = (context.evaluate(corvane.Trade(corvane.CapFloor(
        f"SOFR-{kind.upper()}-5Y", "2025-04-15", "2030-04-15", STRIKE, NOTIONAL, "USD", "SOFR", kind, "Quarterly"),
        TODAY), ["Value", "Sensitivities"]) for kind in ("Cap", "Floor"))

    # The cap's periods as single caplets, each with the forward it pays on (simple, on SOFR's
    # Actual/360, from the SOFR curve), its volatility and its payment date's discount factor.
    caplets = []
    for start, end in periods:
        instrument = corvane.CapletFloorlet(f"SOFR-CPL-{start}", start, start, end, end, STRIKE, "USD", "SOFR",
                                            "Caplet")
        value = context.evaluate(corvane.Trade(instrument, TODAY, notional=NOTIONAL)).price
        caplets.append((start, curve.forward_rate(start, end), surface.volatility(start, STRIKE), value,
                        (end - start).days / 360.0, curve.discount_factor(end)))

print(f"5Y cap at {STRIKE:.2%}                     {cap.price:>12,.2f} USD ({cap.price / NOTIONAL:.2%} of notional)")
print(f"5Y floor at {STRIKE:.2%}                   {floor.price:>12,.2f} USD "
      f"({floor.price / NOTIONAL:.2%} of notional)")
print(f"sum of the cap's {len(caplets)} caplets         {sum(c[3] for c in caplets):>12,.2f} USD")
# Cap minus floor at one strike pays SOFR minus the strike each period: a swap, whatever the
# volatility. Its value from the curve alone: each period's N x accrual x (forward - strike) x DF.
swap = sum(NOTIONAL * accrual * (forward - STRIKE) * discount for _, forward, _, _, accrual, discount in caplets)
print(f"cap - floor                         {cap.price - floor.price:>12,.2f} USD")
print(f"the swap it replicates (curve only) {swap:>12,.2f} USD")

print("first caplets: fixing date, forward, Black volatility, value")
for start, forward, volatility, value, _, _ in caplets[:4]:
    print(f"  {start}  {forward:.4%}  {volatility:.2%}  {value:>10,.2f} USD")

# Vega by quote: the sensitivities are per unit of each caplet volatility, shown here per
# volatility point (0.01).
risk = cap.sensitivities
vega = risk[risk["pillar"].str.startswith("CapletFloorlet")]
largest = vega.loc[vega["value"].abs().sort_values(ascending=False, kind="stable").index[:3]]
print("largest volatility sensitivities of the cap (USD per volatility point)")
print(largest.assign(value=largest["value"] * 0.01).to_string(index=False, float_format="{:,.0f}".format))
