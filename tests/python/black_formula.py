"""Black's formula written out, the independent figure option tests price against."""
import math


def normal_cdf(x):
    return 0.5 * math.erfc(-x / math.sqrt(2.0))


def black(forward, strike, volatility, time, call):
    """The undiscounted Black price of a call (or put) on `forward` struck at `strike`."""
    total = volatility * math.sqrt(time)
    d1 = math.log(forward / strike) / total + 0.5 * total
    d2 = d1 - total
    if call:
        return forward * normal_cdf(d1) - strike * normal_cdf(d2)
    return strike * normal_cdf(-d2) - forward * normal_cdf(-d1)
