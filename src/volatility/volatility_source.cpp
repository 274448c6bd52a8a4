#include "volatility/volatility_source.hpp"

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

}  // namespace corvane
