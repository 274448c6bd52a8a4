"""Scripted products on the example market, valued over simulated paths of an LGM model of SOFR
(mean reversion 3 %, volatility 1 %). A digital paying 1 million if the 3-month SOFR rate fixing
in a year is above 4 %, and a 10-year quarterly coupon of SOFR + 50 bp floored at 1 % and
capped at 5 % (25 bp more while SOFR is below 2 %), against the curve's value of the plain
coupons."""
import datetime

import corvane

from example_market import market

N_PATHS = 4000
digital = corvane.ScriptedProduct.from_json("examples/scripts/digital.json")
coupons = corvane.ScriptedProduct.from_json("examples/scripts/structured_coupon.json")

with corvane.PricingContext(**market()) as context:
    curve = context.curve("SOFR")
    # evaluate_script returns each of the script's variables as a value today, in USD.
    digital_value = context.evaluate_script(digital, n_paths=N_PATHS, seed=42)["payout"]
    coupon_value = context.evaluate_script(coupons, n_paths=N_PATHS, seed=42)["npv"]
    # The same 40 quarterly coupons with no floor or cap, SOFR + 50 bp on 10 million, from the
    # curve alone: each pays 10 million x (forward + 0.5 %) x accrual at the period's end.
    starts = [datetime.date(2025 + m // 12, m % 12 + 1, 15) for m in range(0, 121, 3)]
    plain = 0.0
    for start, end in zip(starts, starts[1:]):
        accrual = (end - start).days / 360.0
        forward = curve.forward_rate(start.isoformat(), end.isoformat())
        plain += 10_000_000 * (forward + 0.005) * accrual * curve.discount_factor(end.isoformat())
    trigger_forward = curve.forward_rate("2026-01-15", "2026-04-15")
    paid = curve.discount_factor("2026-04-15")

print(f"digital            {digital_value:,.2f} USD ({N_PATHS} paths)")
print(f"3M SOFR forward    {trigger_forward:.4%} for 2026-01-15, against the 4.00 % trigger")
print(f"digital bounds     0 to {1_000_000 * paid:,.2f} USD (nothing, or 1 million discounted from 2026-04-15)")
print(f"chance it pays     {digital_value / (1_000_000 * paid):.1%} "
      "(risk-neutral: the value over the discounted payment)")
print(f"structured coupon  {coupon_value:,.2f} USD on 10 million ({N_PATHS} paths)")
print(f"plain coupons      {plain:,.2f} USD (SOFR + 50 bp, no floor or cap, from the curve)")
print(f"embedded options   {coupon_value - plain:,.2f} USD (floor, cap and step-up, net, to the holder)")
