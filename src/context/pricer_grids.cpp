/*
 * Bounds, reads and prints the settings that size a pricer's lattice. Reading starts from the
 * default values and overwrites those the record supplies, without judging them. The range checks
 * run separately and must pass before an engine allocates from the sizes.
 */
#include "context/pricer_grids.hpp"

#include <bit>
#include <cmath>

#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

void TimeGridConfiguration::validate() const {
  if (steps_per_year == 0 || max_steps == 0) {
    throw CvError::invalid_value("Time-grid steps_per_year and max_steps must be positive");
  }
  // The limit itself is accepted: 100000 steps a year passes and 100001 is refused.
  if (steps_per_year > kMaxStepsPerYear) {
    throw CvError::invalid_value("Time-grid steps_per_year must be at most " + std::to_string(kMaxStepsPerYear) +
                                 ", got " + std::to_string(steps_per_year));
  }
  if (max_steps > kMaxLatticeSteps) {
    throw CvError::invalid_value("Time-grid max_steps must be at most " + std::to_string(kMaxLatticeSteps) +
                                 ", got " + std::to_string(max_steps));
  }
}

TimeGridConfiguration TimeGridConfiguration::read(RecordReader& r) {
  // Begins with the defaults so that an absent key keeps its value: a record giving only max_steps
  // 500 yields 48 steps a year, 500 steps and Actual365.
  TimeGridConfiguration grid;
  r.read_struct("TimeGridConfiguration",
                {defaulted_field("steps_per_year", grid.steps_per_year), defaulted_field("max_steps", grid.max_steps),
                 defaulted_field("day_counter", grid.day_counter)},
                UnknownFields::Reject);
  return grid;
}

std::string TimeGridConfiguration::debug_string() const {
  return "TimeGridConfiguration { steps_per_year: " + std::to_string(steps_per_year) +
         ", max_steps: " + std::to_string(max_steps) + ", day_counter: " + std::string(day_counter.name()) + " }";
}

void FourierGridConfiguration::validate() const {
  // A single set bit means a power of two, so 1000 is refused and 1024 passes. The lower bound
  // turns away 1, 2 and 4, which have a single bit too.
  if (points < 8 || !std::has_single_bit(points)) {
    throw CvError::invalid_value("Fourier grid points must be a power of two and at least 8");
  }
  // Because powers of two alone get this far, 1048576 is the largest size accepted and 2097152 the
  // smallest refused here.
  if (points > kMaxFourierPoints) {
    throw CvError::invalid_value("Fourier grid points must be at most " + std::to_string(kMaxFourierPoints) +
                                 ", got " + std::to_string(points));
  }
  // Written so that NaN fails too; positive subnormal widths are odd but harmless.
  if (!(std::isfinite(standard_deviations) && standard_deviations > 0.0)) {
    throw CvError::invalid_value("Fourier grid standard_deviations must be finite and positive");
  }
}

FourierGridConfiguration FourierGridConfiguration::read(RecordReader& r) {
  FourierGridConfiguration grid;
  r.read_struct("FourierGridConfiguration",
                {defaulted_field("points", grid.points),
                 defaulted_field("standard_deviations", grid.standard_deviations)},
                UnknownFields::Reject);
  return grid;
}

std::string FourierGridConfiguration::debug_string() const {
  return "FourierGridConfiguration { points: " + std::to_string(points) +
         ", standard_deviations: " + json_float_text(standard_deviations) + " }";
}

}  // namespace corvane
