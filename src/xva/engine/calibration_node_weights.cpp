/*
 * Turns a calibration's source, a volatility cube or surface, into a matrix saying how much each
 * node contributes to each record's market volatility. Each record is first reduced to the
 * coordinates its volatility was read at. The source's nodes are then copied once per node with
 * that node alone set to one, a source of the same settings is built on the copy, and reading it
 * at all the coordinates gives one column. The finished matrix is multiplied back by the real node
 * values and must reproduce the records' volatilities before it is returned.
 */
#include "xva/engine/calibration_node_weights.hpp"

#include <cmath>
#include <functional>

#include "models/hull_white_calibration.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "volatility/interpolated_volatility_cube.hpp"
#include "volatility/interpolated_volatility_surface.hpp"

namespace corvane {

namespace {

// Where the calibration read a record's volatility (the same rule as the calibration's).
struct Lookup {
  Period expiry;
  std::optional<Period> tenor;
  double key = 0.0;
};

Lookup lookup_of(const HullWhiteCalibrationRecord& record, const ModelCalibrationConfiguration& calibration) {
  const std::optional<Strike>& basket_strike = calibration.calibration_basket.strike;
  // A basket without a strike falls back to the record's own quote strike, so the key is then
  // taken at the instrument's own quote.
  return {record.expiry, record.tenor,
          calibration_smile_key(record.quote_strike, basket_strike ? basket_strike : record.quote_strike,
                                record.forward_rate)};
}

// Node values in node order, and a copy of the nodes with the k-th set to 1 and the others
// to 0 (constants, never tape leaves).
template <class Nodes, class Visit>
void for_each_node(Nodes& nodes, const Visit& visit) {
  for (auto& [expiry, inner] : nodes) {
    // Tells a cube (expiry, tenor, key) from a surface (expiry, key) by whether a third level
    // holds values. The expression is never evaluated, so empty nodes are fine. Values, unit
    // copies and labels are matched by position alone, so both branches must keep to container
    // order.
    if constexpr (requires { inner.begin()->second.begin()->second.value(); }) {
      for (auto& [tenor, smile] : inner) {
        for (auto& [key, vol] : smile) visit(vol);
      }
    } else {
      for (auto& [key, vol] : inner) visit(vol);
    }
  }
}

template <class Nodes>
std::vector<double> node_values_of(const Nodes& nodes) {
  std::vector<double> values;
  for_each_node(nodes, [&](const Dual& vol) { values.push_back(vol.value()); });
  return values;
}

// Takes the nodes by value, so the caller's set stays intact for the next k.
template <class Nodes>
Nodes unit_nodes(Nodes nodes, std::size_t k) {
  std::size_t i = 0;
  for_each_node(nodes, [&](Dual& vol) { vol = Dual::constant(i++ == k ? 1.0 : 0.0); });
  return nodes;
}

// Column k of the weights: the unit-node source read at every record's coordinates.
CalibrationNodeWeights weights_from(std::vector<std::string> labels, std::vector<double> values,
                                    std::span<const HullWhiteCalibrationRecord> records,
                                    const std::function<std::vector<double>(std::size_t)>& column) {
  CalibrationNodeWeights out;
  out.weights.assign(records.size(), std::vector<double>(values.size(), 0.0));
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::vector<double> c = column(k);
    for (std::size_t j = 0; j < records.size(); ++j) out.weights[j][k] = c[j];
  }
  // Example: a record midway between nodes at 0.20 and 0.30 has weights 0.5 and 0.5, giving 0.25,
  // which must match its market volatility. The tolerance is 1e-10 absolute up to a volatility of
  // 1 and relative above it. The negated comparison makes a NaN throw as well.
  for (std::size_t j = 0; j < records.size(); ++j) {
    double vol = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) vol += out.weights[j][k] * values[k];
    if (!(std::abs(vol - records[j].market_vol) <= 1e-10 * std::max(1.0, std::abs(vol)))) {
      throw InternalFault("Calibration volatility of " + records[j].identifier + " is not linear in its source's nodes");
    }
  }
  // Moved only now, since the check above still reads the values.
  out.labels = std::move(labels);
  out.node_values = std::move(values);
  return out;
}

}  // namespace

std::optional<CalibrationNodeWeights> calibration_node_weights(const ModelCalibrationConfiguration& calibration,
                                                               const VolatilityElementsView& volatilities,
                                                               std::span<const HullWhiteCalibrationRecord> records) {
  std::vector<Lookup> lookups;
  lookups.reserve(records.size());
  for (const HullWhiteCalibrationRecord& record : records) lookups.push_back(lookup_of(record, calibration));
  const MarketIndex& index = calibration.source.market_index;

  if (calibration.source.kind == CalibrationSourceKind::Cube) {
    const auto* cube = dynamic_cast<const InterpolatedVolatilityCube*>(&volatilities.require_cube(index));
    if (cube == nullptr || !cube->pillar_labels()) return std::nullopt;
    const VolatilityCubeNodes nodes = cube->nodes();
    std::vector<double> values = node_values_of(nodes);
    // Labels pair with nodes by position, so differing counts leave no usable pairing.
    if (cube->pillar_labels()->size() != values.size()) return std::nullopt;
    // Must precede the column reads, which dereference the tenor unchecked. An unlabelled cube has
    // already returned, so it never fails here.
    for (std::size_t j = 0; j < lookups.size(); ++j) {
      if (!lookups[j].tenor) throw CvError::not_found("Calibration tenor not found for " + records[j].identifier);
    }
    return weights_from(*cube->pillar_labels(), std::move(values), records, [&](std::size_t k) {
      // Everything but the node values is taken from the real cube, so the interpolation being
      // measured is the one the calibration used.
      const InterpolatedVolatilityCube unit(index, unit_nodes(nodes, k), cube->reference_date(),
                                            cube->volatility_type(), cube->extrapolation_policy(), cube->smile_type());
      std::vector<double> column;
      for (const Lookup& l : lookups) column.push_back(unit.volatility_from_period(l.expiry, *l.tenor, l.key).value());
      return column;
    });
  }
  const auto* surface = dynamic_cast<const InterpolatedVolatilitySurface*>(&volatilities.require_surface(index));
  if (surface == nullptr || !surface->pillar_labels()) return std::nullopt;
  const VolatilitySurfaceNodes nodes = surface->nodes();
  std::vector<double> values = node_values_of(nodes);
  if (surface->pillar_labels()->size() != values.size()) return std::nullopt;
  return weights_from(*surface->pillar_labels(), std::move(values), records, [&](std::size_t k) {
    const InterpolatedVolatilitySurface unit(index, unit_nodes(nodes, k), surface->reference_date(),
                                             surface->volatility_type(), surface->extrapolation_policy(),
                                             surface->smile_type());
    std::vector<double> column;
    // A surface has no tenor axis, so a record's tenor is ignored and may be absent.
    for (const Lookup& l : lookups) column.push_back(unit.volatility_from_period(l.expiry, l.key).value());
    return column;
  });
}

}  // namespace corvane
