// VolatilitySurface: implied volatilities by option expiry and smile key, as AD numbers
// whose nodes are tape inputs (Pillars). A lookup by date is a lookup by the period of
// days from the surface's reference date, written once here.
//
//   const Dual vol = surface.volatility_from_period(Period(1, TimeUnit::Years), 0.04);
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "indices/market_index.hpp"
#include "rates/pillars.hpp"
#include "time/date.hpp"
#include "time/period.hpp"
#include "utils/label_table.hpp"
#include "volatility_indexing/smile_keying.hpp"
#include "volatility_indexing/smile_type.hpp"
#include "volatility/volatility_lookup_hint.hpp"
#include "volatility_indexing/volatility_type.hpp"

namespace corvane {

// Over Dual only: surfaces exist to carry volatility sensitivities.
class VolatilitySurface : public Pillars {
 public:
  // The period of (date - reference date) days; InvalidValue "Unable to transform days
  // into i32." when that count leaves 32 bits. A date before the reference date lies
  // below every node.
  Dual volatility_from_date(Date date, double key) const;
  // CvError::Interpolation naming the index when the nodes cannot serve the lookup: an
  // expiry before the first node or after the last under Reject names the expiry's date and
  // year fraction, the edge node's and the policy that would read it; a key outside the
  // nodes under Reject, or one that is not finite, names the expiry and the key.
  virtual Dual volatility_from_period(Period expiry, double key) const = 0;
  // The same lookups on plain numbers: the value parts of the answers above, bit for bit,
  // with the same errors, made without a Dual, for a valuation nothing sweeps back.
  double plain_volatility_from_date(Date date, double key) const;
  virtual double plain_volatility_from_period(Period expiry, double key) const = 0;
  // The plain lookups once more, for a run of them through one hint: the same answers and
  // errors, found faster when the run keeps its key and its expiries grow.
  double plain_volatility_from_date(Date date, double key, VolatilityLookupHint& hint) const;
  virtual double plain_volatility_from_period(Period expiry, double key, VolatilityLookupHint& hint) const = 0;
  // The volatility's slope along the smile at `key`, the expiry held: what a lookup whose key
  // moves with a forward moves by per unit of the key. One-sided at the edge of a refusing
  // extrapolation, 0 where the lookup cannot be made.
  virtual double smile_slope(Period expiry, double key) const = 0;
  double smile_slope_from_date(Date date, double key) const;

  virtual VolatilityType volatility_type() const = 0;
  virtual const MarketIndex& market_index() const = 0;
  virtual Date reference_date() const = 0;
  virtual SmileType smile_type() const = 0;
  // What the smile keys are: strikes, or offsets from the at-the-money forward, as the
  // quotes' strikes say. A product reads its volatility at the key of its own strike.
  virtual SmileKeying smile_keying() const = 0;
  // The identifiers of the calibration instruments behind the nodes, in node order; none
  // when never set.
  virtual std::optional<std::vector<std::string>> calibration_instrument_ids() const = 0;

  // What a pricer reads after a sweep to report the nodes' sensitivities without copying a
  // label: the labels of pillars() with their byte order, in a table shared with the
  // sensitivity results reported under it (null when there are none); and, appended to
  // `out` in list order, the adjoint of each labelled node (NodeNotIndexed for a node that
  // is not on the tape).
  virtual const std::shared_ptr<const LabelTable>& label_table() const = 0;
  virtual void add_pillar_sensitivities(std::vector<double>& out) const = 0;

  // The labels of pillars(), null when there are none; their positions in ascending byte
  // order of the label, ties in list order.
  const std::vector<std::string>* pillar_label_list() const {
    const auto& table = label_table();
    return table ? &table->labels() : nullptr;
  }
  std::span<const std::size_t> sorted_label_order() const {
    const auto& table = label_table();
    return table ? table->sorted_order() : std::span<const std::size_t>();
  }
};

}  // namespace corvane
