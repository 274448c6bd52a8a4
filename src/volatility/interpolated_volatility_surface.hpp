// InterpolatedVolatilitySurface: a volatility surface over quoted nodes (expiry period by
// smile key), read between them by bilinear interpolation in year fractions and outside
// them as its ExtrapolationPolicy says. Every node is a Dual that put_pillars_on_tape makes
// a tape input, reported under its label (the quote identifier).
//
//   InterpolatedVolatilitySurface surface(index, std::move(nodes), reference, VolatilityType::Black,
//                                         ExtrapolationPolicy::Flat, SmileType::Strike);
//   const Dual vol = surface.volatility_from_period(Period(18, TimeUnit::Months), 1.1);
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "math/interpolation/extrapolation.hpp"
#include "volatility_indexing/f64_key.hpp"
#include "volatility/internal/volatility_grid.hpp"
#include "volatility/node_coordinates.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

// Expiry -> smile key -> volatility, in node order (expiries by length, then unit).
using VolatilitySurfaceNodes = std::map<Period, std::map<F64Key, Dual>, PeriodNodeOrder>;

class InterpolatedVolatilitySurface final : public VolatilitySurface {
 public:
  // InvalidValue "Volatility surface for {index} needs at least one node, finite keys and
  // volatilities, and distinct coordinates in year fractions" when no lookup could succeed
  // (12M and 1Y at one key are the same coordinates).
  InterpolatedVolatilitySurface(MarketIndex market_index, const VolatilitySurfaceNodes& nodes, Date reference_date,
                                VolatilityType volatility_type, ExtrapolationPolicy extrapolation_policy,
                                SmileType smile_type);

  // Each replaces its list with a copy of `ids`, in node order.
  [[nodiscard]] InterpolatedVolatilitySurface with_labels(std::vector<std::string> labels) &&;
  [[nodiscard]] InterpolatedVolatilitySurface with_calibration_instrument_ids(std::vector<std::string> ids) &&;
  // What the node keys are; a surface made from nodes alone is keyed by strike. The builder
  // says what its quotes' strikes are.
  [[nodiscard]] InterpolatedVolatilitySurface with_smile_keying(SmileKeying keying) &&;

  Dual volatility_from_period(Period expiry, double key) const override;
  double plain_volatility_from_period(Period expiry, double key) const override;
  double plain_volatility_from_period(Period expiry, double key, VolatilityLookupHint& hint) const override;
  double smile_slope(Period expiry, double key) const override;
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
  VolatilitySurfaceNodes nodes() const;

  // Labels paired with the nodes in node order, stopping at the shorter list.
  std::optional<std::vector<std::pair<std::string, Dual>>> pillars() const override;
  std::optional<std::vector<std::string>> pillar_labels() const override {
    if (!labels_) return std::nullopt;
    return labels_->labels();
  }
  void put_pillars_on_tape() override { grid_.put_on_tape(); }

  const std::shared_ptr<const LabelTable>& label_table() const override { return labels_; }
  void add_pillar_sensitivities(std::vector<double>& out) const override;

 private:
  [[noreturn]] void throw_no_volatility(Period expiry, double key) const;

  // Shared by copies of the surface and by the sensitivities reported under it.
  std::shared_ptr<const LabelTable> labels_;
  std::optional<std::vector<std::string>> calibration_instrument_ids_;
  MarketIndex market_index_;
  std::vector<Period> expiries_;  // of each node, in node order
  internal::VolatilityGrid<2> grid_;
  Date reference_date_;
  VolatilityType volatility_type_;
  ExtrapolationPolicy extrapolation_policy_;
  SmileType smile_type_;
  SmileKeying smile_keying_ = SmileKeying::Strike;
};

}  // namespace corvane
