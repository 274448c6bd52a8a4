// VolatilityCube: implied volatilities by option expiry, underlying tenor and smile key (a
// swaption cube), as AD numbers whose nodes are tape inputs (Pillars). A lookup by date is
// a lookup by the period of days from the cube's reference date, written once here.
//
//   const Dual vol = cube.volatility_from_period(Period(1, TimeUnit::Years), Period(5, TimeUnit::Years), 0.0);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "indices/market_index.hpp"
#include "rates/pillars.hpp"
#include "time/date.hpp"
#include "time/period.hpp"
#include "volatility_indexing/smile_keying.hpp"
#include "volatility_indexing/smile_type.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {

// Over Dual only: cubes exist to carry volatility sensitivities.
class VolatilityCube : public Pillars {
 public:
  // The expiry is the period of (date - reference date) days; InvalidValue "Unable to
  // transform days into i32." when that count leaves 32 bits.
  Dual volatility_from_date(Date date, Period tenor, double key) const;
  // CvError::Interpolation naming the index when the nodes cannot serve the lookup: an
  // expiry before the first node or after the last under Reject names the expiry's date and
  // year fraction, the edge node's and the policy that would read it; otherwise the expiry,
  // the tenor and the key.
  virtual Dual volatility_from_period(Period expiry, Period tenor, double key) const = 0;
  // The volatility's slope along the smile at `key`, the expiry and tenor held: what a lookup
  // whose key moves with a forward moves by per unit of the key. One-sided at the edge of a
  // refusing extrapolation, 0 where the lookup cannot be made.
  virtual double smile_slope(Period expiry, Period tenor, double key) const = 0;

  virtual VolatilityType volatility_type() const = 0;
  virtual const MarketIndex& market_index() const = 0;
  virtual Date reference_date() const = 0;
  virtual SmileType smile_type() const = 0;
  // What the smile keys are: strikes, or offsets from the at-the-money forward.
  virtual SmileKeying smile_keying() const = 0;
  // The identifiers of the calibration instruments behind the nodes, in node order; none
  // when never set.
  virtual std::optional<std::vector<std::string>> calibration_instrument_ids() const = 0;
};

}  // namespace corvane
