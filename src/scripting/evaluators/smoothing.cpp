#include "scripting/evaluators/smoothing.hpp"

#include <algorithm>
#include <cmath>

#include "scripting/evaluators/recorded.hpp"

namespace corvane {
namespace {

constexpr double kMinimumWidth = 1e-8;
constexpr double kRelativeWidth = 0.02;
constexpr double kTie = 1e-12;
// The shortest quarter, from 31 January to 30 April: a script read quarterly keeps the full width.
constexpr double kQuarterDays = 89.0;

}  // namespace

Dual c_spr(const Dual& x, double width) {
  const double h = width / 2.0;
  if (x.value() < -h) return Dual::constant(0.0);
  if (x.value() > h) return Dual::constant(1.0);
  return recorded((x + h) / width, x);
}

Dual bfly(const Dual& x, double width) {
  const double h = width / 2.0;
  if (x.value() < -h || x.value() > h) return Dual::constant(0.0);
  // |x| taken as x at 0, so the slope there is -1 / h.
  if (x.value() >= -x.value()) return recorded(1.0 - x / h, x);
  return recorded(1.0 + x / h, x);
}

double centred_width(double a, double b, double scale) {
  const double width = kRelativeWidth * scale * std::fmax(std::fabs(a), std::fabs(b));
  return std::isnan(width) ? kMinimumWidth : std::fmax(width, kMinimumWidth);
}

bool is_tie(double x, double a, double b) { return std::fabs(x) <= kTie * std::fmax(std::fabs(a), std::fabs(b)); }

double ramp_scale(std::span<const Date> dates) {
  double shortest = kQuarterDays;
  for (std::size_t k = 1; k < dates.size(); ++k) {
    const auto days = static_cast<double>(dates[k] - dates[k - 1]);
    if (days > 0.0) shortest = std::min(shortest, days);
  }
  return std::sqrt(shortest / kQuarterDays);
}

}  // namespace corvane
