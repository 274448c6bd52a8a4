/*
 * Turns the Black volatilities of a set of calibration quotes into a piecewise constant forward
 * volatility that reproduces the total variance at each expiry, up to rounding. The configuration
 * overload resolves the quote ids and picks a surface or a cube, and the overload for each wraps
 * it in a Lookup. expiry_volatilities then makes a pair of year fraction and volatility from each
 * quote it keeps, and forward_variance_bootstrap sorts the pairs and spreads each rise in variance
 * over its interval. Problems with a quote or its source are thrown as errors, so no partial
 * schedule is returned.
 */
#include "volatility/black_term_volatility.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quotes/quote_details.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/node_coordinates.hpp"
#include "volatility/volatility_cube.hpp"
#include "volatility/volatility_elements.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {
namespace {

// A total variance may fall by this fraction of itself from one expiry to the next through
// rounding alone: 0.2 at 1Y and 0.2/sqrt(2) at 2Y carry the same variance, yet the second
// squares to 7e-18 less. Such a step is a forward volatility of zero, not an error.
constexpr double kVarianceRounding = 1e-12;

// Sorts by expiry, then by tenor, with a missing tenor first. A set using it treats two keys as
// the same when neither is less, so equality of periods is decided by PeriodNodeOrder.
struct ExpiryAndTenorOrder {
  bool operator()(const std::pair<Period, std::optional<Period>>& a,
                  const std::pair<Period, std::optional<Period>>& b) const {
    const PeriodNodeOrder less;
    if (less(a.first, b.first)) return true;
    if (less(b.first, a.first)) return false;
    // With a tenor missing on either side, a is less only if it alone lacks one; two missing
    // tenors tie, as a strict weak ordering requires.
    if (!a.second || !b.second) return !a.second && b.second.has_value();
    return less(*a.second, *b.second);
  }
};

// The Black volatility of one quote at its expiry, tenor and strike key.
using Lookup = std::function<double(const QuoteDetails&, double key)>;

// Pairs come back in the order of the ids, unsorted. For each id the checks on the quote itself
// run before the lookup, so a Normal quote or a missing expiry is reported ahead of any problem
// with the surface or cube.
std::vector<std::pair<double, double>> expiry_volatilities(std::span<const std::string> ids,
                                                           const std::optional<Strike>& basket_strike,
                                                           Date reference, DayCounter day_counter,
                                                           const Lookup& lookup) {
  std::vector<std::pair<double, double>> out;
  std::set<std::pair<Period, std::optional<Period>>, ExpiryAndTenorOrder> taken;
  for (const std::string& id : ids) {
    const QuoteDetails details = QuoteDetails::parse(id, U'_');
    if (details.volatility_type == VolatilityType::Normal) {
      throw CvError::invalid_value("Black term-vol bootstrap requires Black (lognormal) vols, got a Normal quote: " + id);
    }
    if (!details.option_expiry) throw CvError::invalid_value("Calibration quote " + id + " has no option expiry");
    // A basket strike replaces the quotes' own strikes, so quotes that differ only in strike would
    // repeat one point and fail later as a duplicate expiry; the first is kept. Two tenors at one
    // expiry are different keys and both stay, so they do meet that error, as do two strikes at
    // one expiry when there is no basket strike.
    if (basket_strike && !taken.emplace(*details.option_expiry, details.tenor).second) continue;
    const std::optional<Strike> strike = basket_strike ? basket_strike : details.strike;
    if (!strike || strike->kind() != StrikeKind::Absolute) {
      throw CvError::invalid_value(
          "Black term-vol bootstrap requires absolute strikes (no forward curve available to resolve moneyness), got " +
          debug_string(strike) + " for " + id);
    }
    const double s = lookup(details, strike->value());
    const double t = day_counter.year_fraction(reference, reference + *details.option_expiry);
    // The negated test also refuses NaN, which t <= 0.0 would let through. The bootstrap relies on
    // positive times for its ordering and its first interval.
    if (!(t > 0.0)) {
      throw CvError::invalid_value("Calibration quote " + id + " has non-positive expiry " + number_text(t));
    }
    out.emplace_back(t, s);
  }
  return out;
}

// An absolute strike read on a smile keyed by offset from the forward would stand for that
// far from the money; with no forward to turn it into an offset, such a smile is refused.
void require_strike_keys(SmileKeying keying, std::string_view noun, const MarketIndex& index) {
  if (keying == SmileKeying::Strike) return;
  throw CvError::invalid_value("Black term-vol bootstrap requires absolute strikes (no forward curve available to "
                               "resolve moneyness), but the " +
                               std::string(noun) + " for " + index.to_string() + " is keyed by " +
                               std::string(keyed_by_text(keying)));
}

// Total variance is t * s * s, and each interval gets the constant volatility that accounts for
// its increase. With 0.2 at t = 1 and 0.25 at t = 2, the variances are 0.04 and 0.125, so the
// second interval has sqrt(0.085 / 1), about 0.2915. An empty input gives an empty schedule.
PiecewiseConstantVolatility forward_variance_bootstrap(std::vector<std::pair<double, double>> expiries) {
  // Every t is positive and finite, so plain order is the total order of doubles.
  std::stable_sort(expiries.begin(), expiries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<double, double>> schedule;
  schedule.reserve(expiries.size());
  double t_prev = 0.0;
  double v_prev = 0.0;
  for (const auto& [t, s] : expiries) {
    const double dt = t - t_prev;
    // After the sort, dt is zero exactly when two entries share a time, and this has to be caught
    // before the division by dt below.
    if (dt <= 0.0) throw CvError::invalid_value("Duplicate calibration expiry at t = " + number_text(t));
    const double v = t * (s * s);
    double increment = v - v_prev;
    if (increment < 0.0) {
      // The tolerance scales with the variance at this expiry: at v = 0.04, a fall of up to 4e-14
      // counts as rounding and a larger one throws.
      if (increment < -kVarianceRounding * v) {
        throw CvError::invalid_value("Negative forward variance " + number_text(increment) + " on (" +
                                     number_text(t_prev) + ", " + number_text(t) + "]");
      }
      // A negative increment would make the square root below NaN.
      increment = 0.0;
    }
    // Each entry is keyed by the start of its interval, so the first is at 0 and the last expiry's
    // time appears in no entry.
    schedule.emplace_back(t_prev, std::sqrt(increment / dt));
    t_prev = t;
    v_prev = v;
  }
  return PiecewiseConstantVolatility(std::move(schedule));
}

}  // namespace

PiecewiseConstantVolatility bootstrap_black_term_volatility(std::span<const std::string> instrument_ids,
                                                            const std::optional<Strike>& basket_strike,
                                                            const VolatilitySurface& surface, Date reference,
                                                            DayCounter day_counter) {
  // Capturing by reference is enough because the lookup is used only during this call.
  // Dereferencing the expiry relies on expiry_volatilities having refused quotes without one.
  const Lookup lookup = [&surface](const QuoteDetails& details, double key) {
    if (surface.volatility_type() == VolatilityType::Normal) {
      throw CvError::invalid_value("Black term-vol bootstrap requires a Black (lognormal) surface, but the surface for " +
                                   surface.market_index().to_string() + " is Normal");
    }
    require_strike_keys(surface.smile_keying(), "surface", surface.market_index());
    return surface.volatility_from_period(*details.option_expiry, key).value();
  };
  return forward_variance_bootstrap(
      expiry_volatilities(instrument_ids, basket_strike, reference, day_counter, lookup));
}

PiecewiseConstantVolatility bootstrap_black_term_volatility(std::span<const std::string> instrument_ids,
                                                            const std::optional<Strike>& basket_strike,
                                                            const VolatilityCube& cube, Date reference,
                                                            DayCounter day_counter) {
  const Lookup lookup = [&cube](const QuoteDetails& details, double key) {
    // expiry_volatilities lets a quote without a tenor through, since a surface needs none, so the
    // check must come before the dereference below.
    if (!details.tenor) {
      throw CvError::invalid_value("Calibration quote " + details.identifier + " has no tenor (required for cube lookup)");
    }
    if (cube.volatility_type() == VolatilityType::Normal) {
      throw CvError::invalid_value("Black term-vol bootstrap requires a Black (lognormal) cube, but the cube for " +
                                   cube.market_index().to_string() + " is Normal");
    }
    require_strike_keys(cube.smile_keying(), "cube", cube.market_index());
    return cube.volatility_from_period(*details.option_expiry, *details.tenor, key).value();
  };
  return forward_variance_bootstrap(
      expiry_volatilities(instrument_ids, basket_strike, reference, day_counter, lookup));
}

PiecewiseConstantVolatility bootstrap_black_term_volatility(const ModelCalibrationConfiguration& configuration,
                                                            const VolatilityElementsView& elements, Date reference,
                                                            DayCounter day_counter) {
  const std::vector<std::string> ids = configuration.resolve_instrument_ids(elements);
  const MarketIndex& index = configuration.source.market_index;
  // May be empty, in which case each quote must bring its own absolute strike.
  const std::optional<Strike>& strike = configuration.calibration_basket.strike;
  if (configuration.source.kind == CalibrationSourceKind::Surface) {
    return bootstrap_black_term_volatility(ids, strike, elements.require_surface(index), reference, day_counter);
  }
  // Any source kind other than Surface is read as a cube.
  return bootstrap_black_term_volatility(ids, strike, elements.require_cube(index), reference, day_counter);
}

}  // namespace corvane
