"""Bonds on the example market. A 10-year 4.25 % bond bought at 98.50 clean, on the conventions
it is quoted in: its yield, duration and Z-spread over SOFR. Then a bond the issuer may call at
par from year three, valued on a Hull-White model by both callable-bond engines (trinomial tree
and backward Fourier evolution): the option-adjusted spread (OAS) its price implies on each."""
import corvane

from example_market import CONFIG, TODAY, market

# A US Treasury-style bond: coupons accrue on 30/360 and are paid semiannually, and its yield is
# quoted compounded semiannually on the same day count. Left out, these terms take the
# library's defaults (Actual/360 with a simple yield), which is not how a bond like this trades.
bond = corvane.FixedRateBond("UST-10Y", TODAY, "2035-01-15", 1_000_000, 0.0425, "USD",
                             day_counter="Thirty360", compounding="Compounded",
                             rate_frequency="Semiannual", payment_frequency="Semiannual")
terms = bond.to_dict()
print(f"bond               {terms['identifier']} {terms['rate']:.2%} {terms['start_date']} to "
      f"{terms['maturity_date']} on {terms['notional']:,.0f} {terms['currency']}")
print(f"conventions        coupons {terms['payment_frequency']} on {terms['day_counter']}; yield "
      f"{terms['compounding']} {terms['rate_frequency']} on {terms['day_counter']}")

# Bought today, a coupon date, so clean and dirty prices agree. Prices are per 100.
trade = corvane.Trade(bond, TODAY, pricing_anchor=corvane.BondPricingAnchor.clean_price(98.5))
with corvane.PricingContext(**market()) as context:
    results = context.evaluate(trade, ["Value", "YieldToMaturity", "ModifiedDuration", "ZSpread", "Sensitivities"])

print("clean price        98.50 per 100")
print(f"value              {results.price:,.2f} USD (dirty, on the notional)")
print(f"yield to maturity  {results.yield_to_maturity:.4%} (semiannual, 30/360)")
print(f"modified duration  {results.modified_duration:.3f} (% of price per 1 % of yield)")
# The spread is continuously compounded on the curve's own day count (Actual/360 for SOFR).
print(f"Z-spread           {results.z_spread * 1e4:.1f} bp over the SOFR discount curve")
# Per unit of each quote (a rate quote of 0.04 is 4 %) and of the spread itself; largest first.
risk = results.sensitivities
largest = risk.iloc[risk["value"].abs().sort_values(ascending=False, kind="stable").index[:3]]
print("largest sensitivities (USD per unit of the quote)")
print(largest.to_string(index=False, float_format="{:,.0f}".format))

# The callable bond: 4 % semiannual on 30/360, callable at 100 on any date from 2028-01-15 to
# 2034-07-15, bought at 97.50 clean. The same Hull-White model (mean reversion 3 %, short-rate
# volatility 1 %) on SOFR drives both engines; only the numerical method differs.
callable_bond = corvane.SteppedCouponBond.from_json("examples/trades/callable_bond.json")
callable_trade = corvane.Trade(callable_bond, TODAY, pricing_anchor=corvane.BondPricingAnchor.clean_price(97.5))
print(f"callable bond      {callable_bond.identifier}: 4.00 % semiannual to 2035-01-15, callable at par from "
      "2028-01-15, bought at 97.50")
oas = {}
for engine, configuration_file in [("tree", "pricer_configurations.json"),
                                   ("Fourier", "pricer_configurations_fourier.json")]:
    configurations = corvane.PricerConfiguration.from_json(CONFIG + configuration_file)
    with corvane.PricingContext(**market(pricer_configurations=configurations)) as context:
        oas[engine] = context.evaluate(callable_trade, ["OAS"]).oas
    print(f"{'OAS (' + engine + ')':<19}{oas[engine] * 1e4:.1f} bp over the SOFR curve")

# The same bond without its call, at the same price: the spread it pays over the curve with no
# option attached. The difference to the OAS is what the call costs the holder, in spread.
straight = corvane.FixedRateBond("STRAIGHT-2035", TODAY, "2035-01-15", 1_000_000, 0.04, "USD",
                                 day_counter="Thirty360", payment_frequency="Semiannual")
straight_trade = corvane.Trade(straight, TODAY, pricing_anchor=corvane.BondPricingAnchor.clean_price(97.5))
with corvane.PricingContext(**market()) as context:
    z_spread = context.evaluate(straight_trade, ["ZSpread"]).z_spread
print(f"without the call   Z-spread {z_spread * 1e4:.1f} bp: the call costs the holder "
      f"{(z_spread - oas['tree']) * 1e4:.0f} bp of spread")
