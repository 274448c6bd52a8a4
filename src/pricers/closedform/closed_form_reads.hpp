// The market reads of a closed-form valuation written once over Scalar: over Dual the
// curve's or surface's own AD answer, recorded when the tape records; over double the
// plain number of that same answer, from the objects' plain lookups where they have one.
// Either way the checks and the error texts are the lookups' own.
//
//   const T factor = read_discount_factor<T>(curve, payment_date);
//   const T volatility = read_volatility<T>(surface, expiry, key);
//   const T next = read_volatility<T>(surface, later_expiry, key, hint);  // a run of reads
#pragma once

#include <concepts>

#include "ad/scalar.hpp"
#include "rate_conventions/compounding.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

class ADCurveElement;
class VolatilitySurface;
struct VolatilityLookupHint;

double plain_discount_factor(const ADCurveElement& curve, Date date);
double plain_forward_rate(const ADCurveElement& curve, Date start, Date end, Compounding compounding,
                          Frequency frequency);
double plain_volatility(const VolatilitySurface& surface, Date expiry, double key);
double plain_volatility(const VolatilitySurface& surface, Date expiry, double key, VolatilityLookupHint& hint);
Dual ad_discount_factor(const ADCurveElement& curve, Date date);
Dual ad_forward_rate(const ADCurveElement& curve, Date start, Date end, Compounding compounding, Frequency frequency);
// The surface's own AD answer at the key's value; a key that follows the forward (on the
// tape) adds the smile's slope there times the key's move, so the volatility moves with the
// forward as a valuation rebuilt from a moved forward reads it, and its value is unchanged.
Dual ad_volatility(const VolatilitySurface& surface, Date expiry, const Dual& key);

// A Dual the market data answers with (an FX rate): itself, or its plain number.
template <Scalar T>
T read_as(const Dual& x) {
  if constexpr (std::same_as<T, Dual>) {
    return x;
  } else {
    return x.value();
  }
}

template <Scalar T>
T read_discount_factor(const ADCurveElement& curve, Date date) {
  if constexpr (std::same_as<T, Dual>) {
    return ad_discount_factor(curve, date);
  } else {
    return plain_discount_factor(curve, date);
  }
}

template <Scalar T>
T read_forward_rate(const ADCurveElement& curve, Date start, Date end, Compounding compounding, Frequency frequency) {
  if constexpr (std::same_as<T, Dual>) {
    return ad_forward_rate(curve, start, end, compounding, frequency);
  } else {
    return plain_forward_rate(curve, start, end, compounding, frequency);
  }
}

// The surface read at `key`: over Dual a key that follows the forward carries it (see
// ad_volatility).
template <Scalar T>
T read_volatility(const VolatilitySurface& surface, Date expiry, const T& key) {
  if constexpr (std::same_as<T, Dual>) {
    return ad_volatility(surface, expiry, key);
  } else {
    return plain_volatility(surface, expiry, key);
  }
}

// The same read in a run of reads through one hint (the caplets of one strip); over Dual
// the hint goes unused.
template <Scalar T>
T read_volatility(const VolatilitySurface& surface, Date expiry, const T& key, VolatilityLookupHint& hint) {
  if constexpr (std::same_as<T, Dual>) {
    return ad_volatility(surface, expiry, key);
  } else {
    return plain_volatility(surface, expiry, key, hint);
  }
}

}  // namespace corvane
