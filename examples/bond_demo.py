"""Prices a 10-year bond bought at a clean price on the example market: the Z-spread over SOFR
that reproduces the price, its yield and duration, and its largest risks. Then a 10-year bond
the issuer may call at par from year three, on a Hull-White tree: the OAS its price implies,
and its value at that OAS by backward Fourier evolution."""
import corvane

quotes = corvane.QuoteStore.from_json("examples/market/quotes_usd.json")
fixings = corvane.FixingStore.from_json("examples/market/fixings.json")
fx = corvane.FxStore.from_json("examples/market/fx_rates.json")
curves = corvane.CurveConfiguration.from_json("examples/config/curves.json")

# 4.25% semiannual on 1 million, bought today at 98.50 clean (prices are per 100).
bond = corvane.FixedRateBond("UST-10Y", "2025-01-15", "2035-01-15", 1_000_000, 0.0425, "USD")
trade = corvane.Trade(bond, quotes.reference_date, pricing_anchor=corvane.BondPricingAnchor.clean_price(98.5))

with corvane.PricingContext(quotes, curves, fixings=fixings, fx=fx) as context:
    results = context.evaluate(trade, ["Value", "YieldToMaturity", "ModifiedDuration", "ZSpread", "Sensitivities"])

print(f"bond value         {results.price:,.2f} USD")
print(f"yield to maturity  {results.yield_to_maturity:.4%}")
print(f"modified duration  {results.modified_duration:.3f}")
print(f"Z-spread           {results.z_spread * 1e4:.1f} bp")
# Per unit of each quote, and of the spread itself; the largest first.
risk = results.sensitivities
largest = risk.iloc[risk["value"].abs().sort_values(ascending=False, kind="stable").index[:3]]
print(largest.to_string(index=False, float_format="{:,.2f}".format))

# The callable bond and the configuration that values it: a Hull-White tree on SOFR.
configurations = corvane.PricerConfiguration.from_json("examples/config/pricer_configurations.json")
callable_bond = corvane.SteppedCouponBond.from_json("examples/trades/callable_bond.json")
callable_trade = corvane.Trade(callable_bond, quotes.reference_date,
                               pricing_anchor=corvane.BondPricingAnchor.clean_price(97.5))
with corvane.PricingContext(quotes, curves, fixings=fixings, fx=fx, pricer_configurations=configurations) as context:
    callable_results = context.evaluate(callable_trade, ["Value", "OAS"])
print(f"callable value     {callable_results.price:,.2f} USD")
print(f"OAS                {callable_results.oas * 1e4:.1f} bp")

# The same bond at that OAS by backward Fourier evolution of the same Hull-White model.
fourier_configurations = corvane.PricerConfiguration.from_json("examples/config/pricer_configurations_fourier.json")
at_oas = corvane.Trade(callable_bond, quotes.reference_date,
                       pricing_anchor=corvane.BondPricingAnchor.OAS(callable_results.oas))
with corvane.PricingContext(quotes, curves, fixings=fixings, fx=fx,
                            pricer_configurations=fourier_configurations) as context:
    print(f"callable (Fourier) {context.evaluate(at_oas, ['Value']).price:,.2f} USD")
