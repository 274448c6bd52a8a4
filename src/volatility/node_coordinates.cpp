/*
 * Reduces expiries, tenors and strikes to the plain numbers that place volatility nodes; the three
 * functions share no state and need no order of calls.
 */
#include "volatility/node_coordinates.hpp"

#include <cstdint>
#include <limits>

#include "utils/cv_error.hpp"

namespace corvane {

double volatility_year_fraction(Period period) {
  const auto length = static_cast<double>(period.length());
  switch (period.units()) {
    case TimeUnit::Days: return length / 365.0;
    case TimeUnit::Weeks: return length / 52.0;
    case TimeUnit::Months: return length / 12.0;
    case TimeUnit::Years: return length;
  }
  return length;
}

double volatility_node_key(const Strike& strike) {
  const double key = strike.kind() == StrikeKind::Atm ? 0.0 : strike.value();
  // -0.0 compares equal to 0.0, so the test catches it and the positive literal is returned.
  return key == 0.0 ? 0.0 : key;
}

Period expiry_period_between(Date reference, Date date) {
  const std::int64_t days = date - reference;
  // The range is checked while the count still has 64 bits, since the cast below would lose the
  // excess. A date before the reference passes and gives a negative period.
  if (days < std::numeric_limits<std::int32_t>::min() || days > std::numeric_limits<std::int32_t>::max()) {
    throw CvError::invalid_value("Unable to transform days into i32.");
  }
  return Period(static_cast<std::int32_t>(days), TimeUnit::Days);
}

}  // namespace corvane
