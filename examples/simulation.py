"""A Monte Carlo simulation of the SOFR short rate under Hull-White on the example curve: 2,000
paths, monthly for five years. Its paths come back as a table (one row per path, one column per
date); their mean and spread are checked against the model's closed forms."""
import datetime
import math

import corvane

from example_market import TODAY, market

ALPHA, SIGMA = 0.03, 0.01  # mean reversion and short-rate volatility (1 % = 100 bp a year)
simulation = corvane.SimulationConfiguration.from_dict({
    "market_index": "SOFR", "model": {"HullWhite": {"alpha": ALPHA, "parameter_source": {"Fixed": {"sigma": SIGMA}}}},
    "n_paths": 2000, "seed": 42, "horizon": "5Y", "frequency": "Monthly", "day_counter": "Actual365"})

with corvane.PricingContext(**market(simulations=[simulation])) as context:
    view = context.simulation("SOFR")
    curve = context.curve("SOFR")
    paths = view.paths()
    dates = view.dates()
    # The model's short rate is centred on the curve's overnight forward, continuously compounded
    # on the simulation's Actual/365 clock (the curve itself quotes on Actual/360).
    days = [datetime.date.fromisoformat(str(date)) for date in dates]
    overnight = [-math.log(curve.discount_factor(day + datetime.timedelta(days=1)) / curve.discount_factor(day)) * 365
                 for day in days]

print(f"paths              {paths.shape[0]} paths x {paths.shape[1]} monthly dates, {dates[0]} to {dates[-1]}")
print("the first three paths' short rate in 1 month, 1 year and 5 years")
print(paths.iloc[:3, [0, 11, 59]].to_string(float_format="{:.4%}".format))
print("date        mean rate  forward+convexity  std dev   model std dev")
for i in (11, 23, 59):
    t = (days[i] - datetime.date.fromisoformat(TODAY)).days / 365
    # r(t) = f(0, t) + sigma^2 (1 - e^(-at))^2 / (2a^2) + x(t), x Gaussian of mean 0 and this variance.
    convexity = SIGMA ** 2 * (1 - math.exp(-ALPHA * t)) ** 2 / (2 * ALPHA ** 2)
    model_std = SIGMA * math.sqrt((1 - math.exp(-2 * ALPHA * t)) / (2 * ALPHA))
    rates = paths.iloc[:, i]
    print(f"{days[i]}  {rates.mean():.4%}    {overnight[i] + convexity:.4%}            {rates.std():.4%}   "
          f"{model_std:.4%}")
