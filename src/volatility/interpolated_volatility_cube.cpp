/*
 * Flattens the nested node map into parallel lists and answers lookups from a three-dimensional
 * grid in year fractions. The k-th entry of periods_, the k-th grid node and the k-th label all
 * speak of the same node, because both flattening helpers walk the map in the same order. The grid
 * holds only numbers as coordinates, so the original periods are kept beside it for rebuilding the
 * map and for explaining a failed lookup.
 */
#include "volatility/interpolated_volatility_cube.hpp"

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"
#include "volatility/internal/expiry_outside_nodes.hpp"
#include "volatility/internal/smile_outside_nodes.hpp"

namespace corvane {
namespace {

// Repeats each (expiry, tenor) pair once per smile key: 1Y by 5Y with three keys and 1Y by 10Y
// with two give five entries. Without the repeats, index k would no longer match the grid's k-th
// node.
std::vector<std::pair<Period, Period>> periods_of(const VolatilityCubeNodes& nodes) {
  std::vector<std::pair<Period, Period>> out;
  for (const auto& [expiry, tenors] : nodes) {
    for (const auto& [tenor, smile] : tenors) out.insert(out.end(), smile.size(), {expiry, tenor});
  }
  return out;
}

// Must keep the same loop nesting as periods_of, since the two results are matched by index. The
// coordinates are expiry, tenor and key, in that order, and lookups build their query the same
// way.
std::vector<MultilinearNode<3, Dual>> grid_nodes(const VolatilityCubeNodes& nodes) {
  std::vector<MultilinearNode<3, Dual>> out;
  for (const auto& [expiry, tenors] : nodes) {
    const double t_expiry = volatility_year_fraction(expiry);
    for (const auto& [tenor, smile] : tenors) {
      const double t_tenor = volatility_year_fraction(tenor);
      for (const auto& [key, vol] : smile) out.push_back({{t_expiry, t_tenor, key.value()}, vol});
    }
  }
  return out;
}

}  // namespace

InterpolatedVolatilityCube::InterpolatedVolatilityCube(MarketIndex market_index, const VolatilityCubeNodes& nodes,
                                                       Date reference_date, VolatilityType volatility_type,
                                                       ExtrapolationPolicy extrapolation_policy, SmileType smile_type)
    : market_index_(std::move(market_index)),
      periods_(periods_of(nodes)),
      grid_(grid_nodes(nodes)),
      reference_date_(reference_date),
      volatility_type_(volatility_type),
      extrapolation_policy_(extrapolation_policy),
      smile_type_(smile_type) {
  // Distinct periods in the map can still share coordinates, as 12M and 1Y do, so the grid has to
  // check after the conversion. The message reads the member because the parameter has been moved
  // from.
  if (!grid_.valid()) {
    throw CvError::invalid_value("Volatility cube for " + market_index_.to_string() +
                                 " needs at least one node, finite keys and volatilities, and distinct coordinates "
                                 "in year fractions");
  }
}

// Callable on an rvalue only; the cube is moved through the call, so settings can be chained onto
// a fresh cube without copying its grid. The number of labels is not checked against the nodes
// here.
InterpolatedVolatilityCube InterpolatedVolatilityCube::with_labels(std::vector<std::string> labels) && {
  labels_ = std::move(labels);
  return std::move(*this);
}

InterpolatedVolatilityCube InterpolatedVolatilityCube::with_calibration_instrument_ids(
    std::vector<std::string> ids) && {
  calibration_instrument_ids_ = std::move(ids);
  return std::move(*this);
}

InterpolatedVolatilityCube InterpolatedVolatilityCube::with_smile_keying(SmileKeying keying) && {
  smile_keying_ = keying;
  return std::move(*this);
}

// The grid signals failure with an empty optional. The lists needed for an explanation are built
// only then, so a successful lookup does not pay for them.
Dual InterpolatedVolatilityCube::volatility_from_period(Period expiry, Period tenor, double key) const {
  if (auto vol = grid_.interpolate({volatility_year_fraction(expiry), volatility_year_fraction(tenor), key},
                                   extrapolation_policy_)) {
    return *std::move(vol);
  }
  // Only the Reject policy refuses a point for lying outside the nodes, so the other policies go
  // straight to the general message.
  if (extrapolation_policy_ == ExtrapolationPolicy::Reject) {
    std::vector<Period> expiries;
    expiries.reserve(periods_.size());
    for (const auto& [node_expiry, node_tenor] : periods_) expiries.push_back(node_expiry);
    // Expiry is examined before the smile, so a point outside in both is reported for its expiry.
    // An empty result means expiry is not the reason and the search goes on.
    if (auto outside = internal::expiry_outside_nodes("cube", market_index_, reference_date_, expiry, expiries,
                                                      " and tenor " + tenor.to_string())) {
      throw CvError::interpolation(*std::move(outside));
    }
    std::vector<internal::SmileNodePlace> places;
    places.reserve(grid_.size());
    for (std::size_t k = 0; k < grid_.size(); ++k) {
      // Coordinate 2 is the smile key; the periods come from periods_ at the same k.
      places.push_back({periods_[k].first, periods_[k].second, grid_.node(k).coordinates[2]});
    }
    if (auto outside = internal::smile_outside_nodes("cube", market_index_, reference_date_, expiry, tenor, key,
                                                     smile_keying_, places)) {
      throw CvError::interpolation(*std::move(outside));
    }
  }
  throw CvError::interpolation("Could not trilinearly interpolate volatility for expiry " + expiry.to_string() +
                               ", maturity " + tenor.to_string() + " and key " + number_text(key) + " on " +
                               market_index_.to_string());
}

// Unlike volatility_from_period this does not throw when the point cannot be read: key_slope then
// gives 0.
double InterpolatedVolatilityCube::smile_slope(Period expiry, Period tenor, double key) const {
  return grid_.key_slope({volatility_year_fraction(expiry), volatility_year_fraction(tenor), key},
                         extrapolation_policy_);
}

// Periods come from periods_ because a year fraction does not say which period it came from. The
// constructor has ensured distinct coordinates, so emplace meets no key already present and drops
// no node.
VolatilityCubeNodes InterpolatedVolatilityCube::nodes() const {
  VolatilityCubeNodes out;
  for (std::size_t k = 0; k < grid_.size(); ++k) {
    const auto& node = grid_.node(k);
    out[periods_[k].first][periods_[k].second].emplace(F64Key(node.coordinates[2]), node.value);
  }
  return out;
}

// No labels at all gives nullopt, while an empty label list gives an empty vector.
std::optional<std::vector<std::pair<std::string, Dual>>> InterpolatedVolatilityCube::pillars() const {
  if (!labels_) return std::nullopt;
  // Three labels on five nodes give three pairs; the last two nodes go unreported.
  const std::size_t n = std::min(labels_->size(), grid_.size());
  std::vector<std::pair<std::string, Dual>> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) out.emplace_back((*labels_)[k], grid_.node(k).value);
  return out;
}

}  // namespace corvane
