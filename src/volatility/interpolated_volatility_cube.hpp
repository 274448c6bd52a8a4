// InterpolatedVolatilityCube: a volatility cube over quoted nodes (expiry period by
// underlying tenor by smile key), read between them by trilinear interpolation in year
// fractions and outside them as its ExtrapolationPolicy says. Every node is a Dual that
// put_pillars_on_tape makes a tape input, reported under its label (the quote identifier).
//
//   InterpolatedVolatilityCube cube(MarketIndexKind::SOFR, std::move(nodes), reference, VolatilityType::Normal,
//                                   ExtrapolationPolicy::Reject, SmileType::Strike);
//   const Dual vol = cube.volatility_from_period(Period(1, TimeUnit::Years), Period(7, TimeUnit::Years), 0.0);
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "math/interpolation/extrapolation.hpp"
#include "volatility_indexing/f64_key.hpp"
#include "volatility/internal/volatility_grid.hpp"
#include "volatility/node_coordinates.hpp"
#include "volatility/volatility_cube.hpp"

namespace corvane {

// Expiry -> tenor -> smile key -> volatility, in node order (periods by length, then unit).
using VolatilityCubeNodes = std::map<Period, std::map<Period, std::map<F64Key, Dual>, PeriodNodeOrder>, PeriodNodeOrder>;

class InterpolatedVolatilityCube final : public VolatilityCube {
 public:
  // InvalidValue "Volatility cube for {index} needs at least one node, finite keys and
  // volatilities, and distinct coordinates in year fractions" when no lookup could succeed.
  InterpolatedVolatilityCube(MarketIndex market_index, const VolatilityCubeNodes& nodes, Date reference_date,
                             VolatilityType volatility_type, ExtrapolationPolicy extrapolation_policy,
                             SmileType smile_type);

  // Each replaces its list with a copy of `ids`, in node order.
  [[nodiscard]] InterpolatedVolatilityCube with_labels(std::vector<std::string> labels) &&;
  [[nodiscard]] InterpolatedVolatilityCube with_calibration_instrument_ids(std::vector<std::string> ids) &&;
  // What the node keys are; a cube made from nodes alone is keyed by strike. The builder
  // says what its quotes' strikes are.
  [[nodiscard]] InterpolatedVolatilityCube with_smile_keying(SmileKeying keying) &&;

  Dual volatility_from_period(Period expiry, Period tenor, double key) const override;
  double smile_slope(Period expiry, Period tenor, double key) const override;
  VolatilityType volatility_type() const override { return volatility_type_; }
  const MarketIndex& market_index() const override { return market_index_; }
  Date reference_date() const override { return reference_date_; }
  SmileType smile_type() const override { return smile_type_; }
  SmileKeying smile_keying() const override { return smile_keying_; }
  std::optional<std::vector<std::string>> calibration_instrument_ids() const override {
    return calibration_instrument_ids_;
  }
  ExtrapolationPolicy extrapolation_policy() const { return extrapolation_policy_; }
  // The nodes with their current tape references.
  VolatilityCubeNodes nodes() const;

  // Labels paired with the nodes in node order, stopping at the shorter list.
  std::optional<std::vector<std::pair<std::string, Dual>>> pillars() const override;
  std::optional<std::vector<std::string>> pillar_labels() const override { return labels_; }
  void put_pillars_on_tape() override { grid_.put_on_tape(); }

 private:
  std::optional<std::vector<std::string>> labels_;
  std::optional<std::vector<std::string>> calibration_instrument_ids_;
  MarketIndex market_index_;
  std::vector<std::pair<Period, Period>> periods_;  // (expiry, tenor) of each node, in node order
  internal::VolatilityGrid<3> grid_;
  Date reference_date_;
  VolatilityType volatility_type_;
  ExtrapolationPolicy extrapolation_policy_;
  SmileType smile_type_;
  SmileKeying smile_keying_ = SmileKeying::Strike;
};

}  // namespace corvane
