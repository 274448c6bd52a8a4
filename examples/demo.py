"""Prices a 10-year SOFR swap on the example market: value, fair rate, cash flows, risk."""
import corvane

# The example market as of 2025-01-15 (quotes, fixings, FX rates) and the curves to build.
quotes = corvane.QuoteStore.from_json("examples/market/quotes_usd.json")
fixings = corvane.FixingStore.from_json("examples/market/fixings.json")
fx = corvane.FxStore.from_json("examples/market/fx_rates.json")
curves = corvane.CurveConfiguration.from_json("examples/config/curves.json")

# Receive 4% fixed against SOFR on 10 million for 10 years.
swap = corvane.Swap("SOFR-10Y", "2025-01-17", "2035-01-17", 10_000_000, 0.04, "USD", "SOFR")
trade = corvane.Trade(swap, quotes.reference_date)

# Entering the block bootstraps the curves; leaving it drops them.
with corvane.PricingContext(quotes, curves, fixings=fixings, fx=fx) as context:
    results = context.evaluate(trade, ["Value", "FairRate", "Cashflows", "Sensitivities"])

print(f"value      {results.price:,.2f} USD")
print(f"fair rate  {results.fair_rate:.4%}")
flows = results.cashflows
coupons = flows[flows["type"].str.endswith("Coupon")].sort_values("payment_date", kind="stable")
print(coupons[["payment_date", "type", "amount"]].head(4).to_string(index=False, float_format="{:,.2f}".format))

# Sensitivities are per unit of each quote; the largest first (ties in pillar order).
risk = results.sensitivities
largest = risk.iloc[risk["value"].abs().sort_values(ascending=False, kind="stable").index[:5]]
print(largest.to_string(index=False, float_format="{:,.2f}".format))
