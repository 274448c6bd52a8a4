"""Credit default swaps on the example market: the ACME credit curve bootstrapped from its CDS
quotes, checked by re-pricing each quote, then a 5-year CDS bought at a 100 bp coupon: its
value, fair spread, risky annuity and largest sensitivities."""
import corvane

from example_market import CONFIG, MARKET, TODAY, market, read_json

NOTIONAL = 10_000_000
RECOVERY = 0.4

# The CDS quotes ship in quotes_cds.json; credit_curves.json bootstraps ACME (40 % recovery)
# and NORTHWIND (25 %) on the SOFR discount curve, with quarterly premiums on Actual/360.
credit_curves = corvane.CreditCurveConfiguration.from_json(CONFIG + "credit_curves.json")
quoted = {q["identifier"].split("_")[-1]: q["mid"] for q in read_json(MARKET + "quotes_cds.json")["quotes"]
          if q["identifier"].startswith("Cds_ACME_")}


def cds(identifier, maturity, coupon):
    """Protection bought on ACME from today: the buyer pays `coupon` a year, quarterly."""
    return corvane.CreditDefaultSwap(identifier, TODAY, maturity, coupon, "USD", {"Credit": "ACME"}, "SOFR",
                                     RECOVERY, "Quarterly", "Actual360")


with corvane.PricingContext(**market("quotes_cds.json", credit_curves=credit_curves)) as context:
    # Each quote stands for a CDS from today to today plus its tenor at the quoted spread: on
    # the bootstrapped curve that contract is worth nothing, so its fair spread is the quote.
    # The hazard rate is the credit triangle's spread / (1 - recovery), a flat-curve rule of thumb.
    print("ACME credit curve: tenor, quoted spread, fair spread on the curve, hazard rate s/(1-R)")
    for tenor, spread in quoted.items():
        years = int(tenor[:-1])
        contract = cds(f"ACME-{tenor}", f"{2025 + years}-01-15", spread)
        fair = context.evaluate(corvane.Trade(contract, TODAY, notional=NOTIONAL), ["FairRate"]).fair_rate
        print(f"  {tenor:>3}  {spread * 1e4:6.1f} bp  {fair * 1e4:6.1f} bp  {spread / (1 - RECOVERY):.2%}")

    # A standard-style contract: 100 bp running coupon, five years.
    bought = context.evaluate(corvane.Trade(cds("ACME-5Y-100", "2030-01-15", 0.01), TODAY, notional=NOTIONAL),
                              ["Value", "FairRate", "Sensitivities"])
    # The premium leg is linear in the coupon, so two coupons give the risky annuity (RPV01).
    at_zero = context.evaluate(corvane.Trade(cds("ACME-5Y-0", "2030-01-15", 0.0), TODAY, notional=NOTIONAL)).price

print(f"5Y protection bought at 100 bp  {bought.price:,.2f} USD on {NOTIONAL:,} USD (value to the buyer)")
print(f"fair spread                     {bought.fair_rate * 1e4:.1f} bp")
rpv01 = (at_zero - bought.price) / 0.01 * 1e-4
print(f"risky annuity (RPV01)           {rpv01:,.2f} USD per bp of coupon")
print(f"(fair - coupon) x RPV01         {(bought.fair_rate - 0.01) * 1e4 * rpv01:,.2f} USD")
# Sensitivities are per unit of each quote; a spread or rate quote moves by 0.0001 per bp.
risk = bought.sensitivities
largest = risk.iloc[risk["value"].abs().sort_values(ascending=False, kind="stable").index[:3]]
print("largest sensitivities (USD per bp of the quote)")
print(largest.assign(value=largest["value"] * 1e-4).to_string(index=False, float_format="{:,.2f}".format))
