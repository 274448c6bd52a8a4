"""A European swaption on SOFR under a Hull-White model calibrated to the example swaption
volatility cube: a 2-year option into a 5-year swap, struck at the money. Its price is compared
with Bachelier's formula on the cube's normal volatility, the market's own quote for it."""
import math

import corvane

from example_market import CONFIG, TODAY, market

NOTIONAL = 10_000_000
EXPIRY, MATURITY = "2027-01-15", "2032-01-15"

# The swaption quotes (normal volatilities by expiry, tenor and strike: at the money, and 1 %
# below and above it) ship in quotes_vol.json; volatility_cubes.json makes a SOFR cube of them. The model keeps its mean reversion at 3 % and
# takes its volatility from the cube at each valuation: calibrated to the at-the-money 2Y into 5Y
# quote, the market price of the very option valued here.
cube = corvane.VolatilityCubeConfiguration.from_json(CONFIG + "volatility_cubes.json")
calibrated = corvane.PricerConfiguration.from_dict({
    "instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
    "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Calibrated": {
        "source": {"Cube": {"market_index": "SOFR"}},
        "calibration_basket": {"expiries": ["2Y"], "tenors": ["5Y"], "strike": "Atm"}}}}}}]})

with corvane.PricingContext(**market("quotes_vol.json", volatility_cubes=cube,
                                     pricer_configurations=[calibrated])) as context:
    def value(strike, swaption_type, requests=("Value",)):
        swaption = corvane.EuropeanSwaption(f"{swaption_type.upper()}-2Yx5Y", EXPIRY, MATURITY, strike, NOTIONAL,
                                            "USD", "SOFR", swaption_type=swaption_type)
        return context.evaluate(corvane.Trade(swaption, TODAY), list(requests))

    # A payer less a receiver at one strike is a forward-starting swap, linear in the strike:
    # two strikes give its annuity and the forward swap rate, whatever the model.
    low = value(0.03, "Payer").price - value(0.03, "Receiver").price
    high = value(0.05, "Payer").price - value(0.05, "Receiver").price
    annuity = (low - high) / 0.02
    forward = 0.03 + low / annuity
    payer = value(forward, "Payer", ["Value", "Sensitivities"])
    receiver = value(forward, "Receiver").price
    # The cube keys its quotes by their offset from the forward: the at-the-money one at 0.
    normal_volatility = context.volatility_cube("SOFR").volatility("2Y", "5Y", 0.0)

years = 2.0  # to expiry, on Actual/365
bachelier = annuity * normal_volatility * math.sqrt(years / (2 * math.pi))
print(f"forward swap rate      {forward:.4%} (2Y into 5Y, annual fixed leg on Actual/360)")
print(f"annuity                {annuity:,.0f} USD per unit of rate ({annuity * 1e-4:,.2f} USD per bp)")
print(f"ATM payer swaption     {payer.price:,.2f} USD on {NOTIONAL:,} USD "
      f"({payer.price / NOTIONAL * 1e4:.1f} bp of notional)")
print(f"ATM receiver swaption  {receiver:,.2f} USD")
print(f"cube's ATM normal vol  {normal_volatility * 1e4:.1f} bp a year")
print(f"Bachelier at that vol  {bachelier:,.2f} USD")
print(f"model's normal vol     {payer.price / (annuity * math.sqrt(years / (2 * math.pi))) * 1e4:.1f} bp a year "
      "(Bachelier's formula solved for the model price)")
# Vega by quote: the calibrated volatility moves with the basket's quote, and the price with it.
risk = payer.sensitivities
vega = risk[risk["pillar"].str.startswith("Swaption_") & (risk["value"] != 0.0)]
print("volatility sensitivity (USD per bp of normal volatility)")
print(vega.assign(value=vega["value"] * 1e-4).to_string(index=False, float_format="{:,.2f}".format))
