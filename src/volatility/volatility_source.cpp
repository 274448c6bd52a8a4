#include "volatility/volatility_source.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "utils/cv_error.hpp"

namespace corvane {

PiecewiseConstantVolatility::PiecewiseConstantVolatility(std::vector<std::pair<double, double>> schedule)
    : schedule_(std::move(schedule)) {
  if (schedule_.empty()) throw CvError::invalid_value("PiecewiseConstantVolatility: schedule cannot be empty");
  for (std::size_t k = 1; k < schedule_.size(); ++k) {
    // Written so that a NaN time is refused too.
    if (!(schedule_[k].first > schedule_[k - 1].first)) {
      throw CvError::invalid_value("PiecewiseConstantVolatility: schedule times must be strictly increasing");
    }
  }
}

double PiecewiseConstantVolatility::vol(double t) const {
  if (schedule_.front().first > t) return schedule_.front().second;
  for (std::size_t k = 0; k + 1 < schedule_.size(); ++k) {
    if (schedule_[k + 1].first > t) return schedule_[k].second;
  }
  return schedule_.back().second;
}

double PiecewiseConstantVolatility::variance(double s, double t) const {
  if (std::isnan(s) || std::isnan(t)) return std::numeric_limits<double>::quiet_NaN();
  // Signed like the integral, as a constant volatility's is.
  if (t < s) return -variance(t, s);
  double sum = 0.0;
  for (std::size_t k = 0; k < schedule_.size(); ++k) {
    // Entry k is in force from its time (the first from the start) to the next entry's.
    const double from = k == 0 ? s : std::max(s, schedule_[k].first);
    const double to = k + 1 == schedule_.size() ? t : std::min(t, schedule_[k + 1].first);
    if (to > from) sum += schedule_[k].second * schedule_[k].second * (to - from);
  }
  return sum;
}

}  // namespace corvane
