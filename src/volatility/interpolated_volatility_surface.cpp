/*
 * Flattens the node map into parallel lists and answers lookups from a two-dimensional grid of
 * year fraction by smile key. Index k means the same node in expiries_, in the grid and in the
 * labels, and the error texts, the rebuilt map and the reported sensitivities depend on that. The
 * Dual lookup reads nodes that may sit on a tape, whereas the plain lookups read values fixed at
 * construction; all of them share one failure path, throw_no_volatility. Sensitivities can be read
 * only after the pillars were put on a tape, and carry meaning once that tape has been swept back.
 */
#include "volatility/interpolated_volatility_surface.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"
#include "volatility/internal/expiry_outside_nodes.hpp"
#include "volatility/internal/smile_outside_nodes.hpp"

namespace corvane {
namespace {

// One entry per node, not per expiry: 6M with two keys and 1Y with three give 6M, 6M, 1Y, 1Y, 1Y.
std::vector<Period> expiries_of(const VolatilitySurfaceNodes& nodes) {
  std::vector<Period> out;
  for (const auto& [expiry, smile] : nodes) out.insert(out.end(), smile.size(), expiry);
  return out;
}

// Walks the map exactly as expiries_of does, which keeps the two lists matched by index. The year
// fraction is worked out once per expiry, so nodes of one expiry share exactly the same first
// coordinate.
std::vector<MultilinearNode<2, Dual>> grid_nodes(const VolatilitySurfaceNodes& nodes) {
  std::vector<MultilinearNode<2, Dual>> out;
  for (const auto& [expiry, smile] : nodes) {
    const double t = volatility_year_fraction(expiry);
    for (const auto& [key, vol] : smile) out.push_back({{t, key.value()}, vol});
  }
  return out;
}

}  // namespace

InterpolatedVolatilitySurface::InterpolatedVolatilitySurface(MarketIndex market_index,
                                                             const VolatilitySurfaceNodes& nodes, Date reference_date,
                                                             VolatilityType volatility_type,
                                                             ExtrapolationPolicy extrapolation_policy,
                                                             SmileType smile_type)
    : market_index_(std::move(market_index)),
      expiries_(expiries_of(nodes)),
      grid_(grid_nodes(nodes)),
      reference_date_(reference_date),
      volatility_type_(volatility_type),
      extrapolation_policy_(extrapolation_policy),
      smile_type_(smile_type) {
  // Checked once here, so that a lookup can fail only because of its query or the policy, not
  // because of the nodes.
  if (!grid_.valid()) {
    throw CvError::invalid_value("Volatility surface for " + market_index_.to_string() +
                                 " needs at least one node, finite keys and volatilities, and distinct coordinates "
                                 "in year fractions");
  }
}

// The labels go into a shared immutable table, so copying the surface copies a pointer and not the
// strings. Their count is not compared with the nodes; readers stop at the shorter list.
InterpolatedVolatilitySurface InterpolatedVolatilitySurface::with_labels(std::vector<std::string> labels) && {
  labels_ = LabelTable::make(std::move(labels));
  return std::move(*this);
}

InterpolatedVolatilitySurface InterpolatedVolatilitySurface::with_calibration_instrument_ids(
    std::vector<std::string> ids) && {
  calibration_instrument_ids_ = std::move(ids);
  return std::move(*this);
}

InterpolatedVolatilitySurface InterpolatedVolatilitySurface::with_smile_keying(SmileKeying keying) && {
  smile_keying_ = keying;
  return std::move(*this);
}

Dual InterpolatedVolatilitySurface::volatility_from_period(Period expiry, double key) const {
  if (auto vol = grid_.interpolate({volatility_year_fraction(expiry), key}, extrapolation_policy_)) {
    return *std::move(vol);
  }
  // Declared noreturn, so no return statement is needed after it.
  throw_no_volatility(expiry, key);
}

// Gives the value part of volatility_from_period without touching a tape, so nothing can be
// differentiated through the result.
double InterpolatedVolatilitySurface::plain_volatility_from_period(Period expiry, double key) const {
  if (const auto vol = grid_.plain_interpolate({volatility_year_fraction(expiry), key}, extrapolation_policy_)) {
    return *vol;
  }
  throw_no_volatility(expiry, key);
}

// The hint changes the speed of the search and not the answer. It is written on each lookup, so
// threads sharing a surface each need their own.
double InterpolatedVolatilitySurface::plain_volatility_from_period(Period expiry, double key,
                                                                  VolatilityLookupHint& hint) const {
  if (const auto vol =
          grid_.plain_interpolate({volatility_year_fraction(expiry), key}, extrapolation_policy_, hint)) {
    return *vol;
  }
  throw_no_volatility(expiry, key);
}

// Takes the lookup's own extrapolation policy, so near the edge under Reject the difference is
// taken from the side that can be read, and no error is thrown.
double InterpolatedVolatilitySurface::smile_slope(Period expiry, double key) const {
  return grid_.key_slope({volatility_year_fraction(expiry), key}, extrapolation_policy_);
}

// Reached only after a lookup came back empty, so the cost of gathering node places does not fall
// on successful lookups. It goes from the most specific explanation to the least: expiry outside
// the nodes, key outside the smile, then the general text.
void InterpolatedVolatilitySurface::throw_no_volatility(Period expiry, double key) const {
  if (extrapolation_policy_ == ExtrapolationPolicy::Reject) {
    if (auto outside = internal::expiry_outside_nodes("surface", market_index_, reference_date_, expiry, expiries_, "")) {
      throw CvError::interpolation(*std::move(outside));
    }
    std::vector<internal::SmileNodePlace> places;
    places.reserve(grid_.size());
    for (std::size_t k = 0; k < grid_.size(); ++k) {
      // A surface has no tenor, hence nullopt; coordinate 1 is the smile key.
      places.push_back({expiries_[k], std::nullopt, grid_.node(k).coordinates[1]});
    }
    if (auto outside = internal::smile_outside_nodes("surface", market_index_, reference_date_, expiry, std::nullopt,
                                                     key, smile_keying_, places)) {
      throw CvError::interpolation(*std::move(outside));
    }
  }
  // Also the text for a policy other than Reject, and for a Reject failure that neither check
  // above could explain.
  throw CvError::interpolation("Could not bilinearly interpolate volatility for expiry " + expiry.to_string() +
                               " and key " + number_text(key) + " on " + market_index_.to_string());
}

// The inverse of the flattening done at construction: repeated expiries in expiries_ fall back
// into one inner map. Keys are taken from the grid and values are the current Duals, tape
// references included.
VolatilitySurfaceNodes InterpolatedVolatilitySurface::nodes() const {
  VolatilitySurfaceNodes out;
  for (std::size_t k = 0; k < grid_.size(); ++k) {
    const auto& node = grid_.node(k);
    out[expiries_[k]].emplace(F64Key(node.coordinates[1]), node.value);
  }
  return out;
}

// Appends to what out already holds, in label order, one number per labelled node. A surface
// without labels adds nothing, so entries line up with label_table() only up to the shorter of the
// two lists.
void InterpolatedVolatilitySurface::add_pillar_sensitivities(std::vector<double>& out) const {
  if (!labels_) return;
  const std::size_t n = std::min(labels_->size(), grid_.size());
  out.reserve(out.size() + n);
  for (std::size_t k = 0; k < n; ++k) {
    const Dual& node = grid_.node(k).value;
    // A node that was never put on a recording tape has no adjoint to read, so this reports an
    // error rather than a zero that would pass for a real sensitivity.
    if (!node.has_node()) throw CvError::node_not_indexed();
    // Only the value part of the adjoint is kept, since the output is plain numbers.
    out.push_back(v_part(node.adjoint()));
  }
}

std::optional<std::vector<std::pair<std::string, Dual>>> InterpolatedVolatilitySurface::pillars() const {
  if (!labels_) return std::nullopt;
  // The same cut as in add_pillar_sensitivities, so pair k here and the k-th number appended there
  // belong to one label.
  const std::size_t n = std::min(labels_->size(), grid_.size());
  std::vector<std::pair<std::string, Dual>> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) out.emplace_back(labels_->labels()[k], grid_.node(k).value);
  return out;
}

}  // namespace corvane
