"""CVA and FVA on the example market. First a small book: three SOFR swaps with one client under
a collateral agreement with thresholds (examples/xva/csa_terms.json), simulated on an LGM model of
SOFR (examples/xva/xva_config.json): the exposure profile, the adjustments and their largest
sensitivities. Then a EUR swap with a second client, fully margined in EUR, simulated with SOFR,
ESTR and the EUR/USD rate together (examples/xva/xva_config_usd_eur.json)."""
import corvane

from example_market import CONFIG, MARKET, TODAY, market

# The client's trades, seen from our side: we receive fixed on 10 million for 5 years, pay fixed
# on 5 million for 10 years and receive fixed on 20 million for 2 years.
book = [corvane.Swap("REC-5Y", TODAY, "2030-01-15", 10_000_000, 0.04, "USD", "SOFR"),
        corvane.Swap("PAY-10Y", TODAY, "2035-01-15", 5_000_000, 0.0405, "USD", "SOFR"),
        corvane.Swap("REC-2Y", TODAY, "2027-01-15", 20_000_000, 0.0410, "USD", "SOFR")]
sides = ["LongReceive", "PayShort", "LongReceive"]
trades = [corvane.Trade(swap, TODAY, side) for swap, side in zip(book, sides)]

# Variation margin above a 250,000 USD threshold each way, 50,000 minimum transfer; the client's
# credit spread 120 bp with 40 % recovery, our funding spread 50 bp.
csa = corvane.CsaTerms.from_json("examples/xva/csa_terms.json")
config = corvane.XvaConfig.from_json("examples/xva/xva_config.json")  # 1,000 paths, monthly

with corvane.PricingContext(**market()) as context:
    values = [context.evaluate(trade).price for trade in trades]
    result = context.run_xva(config, [corvane.NettingSet("client", trades, csa)])

for trade, value in zip(book, values):
    print(f"{trade.identifier:<10} value {value:>14,.2f} USD")
print(f"{'book':<10} value {sum(values):>14,.2f} USD")
# CVA: the expected loss on the client's default, (1 - recovery) x the discounted positive
# exposure x the default probability of each period. FVA: what funding the exposure left after
# collateral costs at our funding spread (negative where that exposure is a liability to us).
# Each path's exposure is discounted on the path's own numeraire, which moves with it.
for row in result.xva_values.itertuples():
    print(f"{row.measure:<16} {row.value:>14,.2f} USD")

profile = result.exposures[0].to_dataframe()
peak = profile.loc[profile["epe"].idxmax()]
print(f"exposure profile   {len(profile)} dates; expected positive exposure peaks at {peak['epe']:,.2f} USD on "
      f"{peak['date']}")
# Expected positive and negative exposure, and their sum, in USD of each date: the value of the
# book before variation margin, which enters the CVA and FVA above but not these profiles. On
# the evaluation date the expected exposure is the book's value.
print(profile.iloc[[0, 12, 24, 60]].to_string(index=False, float_format="{:,.2f}".format))

# With the 50,000 minimum transfer each path's collateral jumps where a move reaches it: the
# curve sensitivities see what those jumps do through a smoothed twin of the margin calls
# (docs/xva.md), and agree with re-running the book with a quote moved.
sens = result.sensitivities
largest = sens.iloc[sens["value"].abs().sort_values(ascending=False, kind="stable").index[:4]]
print("largest sensitivities (USD per unit of each input)")
print(largest.to_string(index=False, float_format="{:,.2f}".format))

# The EUR/USD market on its own: quotes_eur.json with curves_eur.json bootstraps SOFR, ESTR and
# the EUR/USD collateral curve (from outright forwards), given the EUR/USD spot in fx_rates.json.
eur_market = dict(quotes=corvane.QuoteStore.from_json(MARKET + "quotes_eur.json"),
                  curves=corvane.CurveConfiguration.from_json(CONFIG + "curves_eur.json"),
                  fixings=corvane.FixingStore.from_json(MARKET + "fixings.json"),
                  fx=corvane.FxStore.from_json(MARKET + "fx_rates.json"))
# We receive 2.2 % fixed against ESTR on 10 million EUR for 5 years. Variation margin in EUR with
# no threshold and no minimum transfer (examples/xva/csa_terms_eur.json): the collateral follows
# the trade's value, so no exposure is left uncollateralised to cost credit or funding.
eur_swap = corvane.Trade(corvane.Swap("EUR-REC-5Y", TODAY, "2030-01-15", 10_000_000, 0.022, "EUR", "ESTR"), TODAY)
eur_csa = corvane.CsaTerms.from_json("examples/xva/csa_terms_eur.json")
eur_config = corvane.XvaConfig.from_json("examples/xva/xva_config_usd_eur.json")
with corvane.PricingContext(**eur_market) as context:
    eur_value = context.evaluate(eur_swap).price
    eur_result = context.run_xva(eur_config, [corvane.NettingSet("eur-client", [eur_swap], eur_csa)])
# Values are reported in the context's base currency, USD unless a CSA policy says otherwise.
print(f"{'EUR-REC-5Y':<10} value {eur_value:>14,.2f} USD")
for row in eur_result.xva_values.itertuples():
    print(f"{row.measure:<4} fully margined {row.value:>11,.2f} USD")
