// The lattice settings of a pricer configuration: the time grid of the tree and Fourier
// engines (steps per year, a cap on the step count, the day counter turning dates into
// times) and the state grid of the backward Fourier evolution (points, width in standard
// deviations). Absent keys take the defaults below.
//
//   TimeGridConfiguration grid;  // 48 steps a year, at most 2048 steps, Actual365
#pragma once

#include <cstdint>
#include <string>

#include "time/day_counter.hpp"

namespace corvane {

class RecordReader;

// Sizes a lattice allocates from: they are bounded here, before any engine sizes a
// vector from them, so that a configuration file cannot ask for terabytes. Hourly steps
// (8760 a year) and a million-step cap lie far beyond any production lattice.
inline constexpr std::uint64_t kMaxStepsPerYear = 100'000;
inline constexpr std::uint64_t kMaxLatticeSteps = 1'000'000;
inline constexpr std::uint64_t kMaxFourierPoints = std::uint64_t{1} << 20;

struct TimeGridConfiguration {
  std::uint64_t steps_per_year = 48;
  std::uint64_t max_steps = 2048;
  DayCounter day_counter = DayCounter::Actual365;

  // InvalidValue "Time-grid steps_per_year and max_steps must be positive" for a zero,
  // then the upper bounds above.
  void validate() const;
  static TimeGridConfiguration read(RecordReader& r);
  // "TimeGridConfiguration { steps_per_year: 48, max_steps: 2048, day_counter: Actual365 }"
  std::string debug_string() const;
  friend bool operator==(const TimeGridConfiguration&, const TimeGridConfiguration&) = default;
};

struct FourierGridConfiguration {
  std::uint64_t points = 1024;
  double standard_deviations = 10.0;

  // InvalidValue "Fourier grid points must be a power of two and at least 8" (or above
  // the bound), then "Fourier grid standard_deviations must be finite and positive".
  void validate() const;
  static FourierGridConfiguration read(RecordReader& r);
  // "FourierGridConfiguration { points: 1024, standard_deviations: 10.0 }"
  std::string debug_string() const;
  friend bool operator==(const FourierGridConfiguration&, const FourierGridConfiguration&) = default;
};

}  // namespace corvane
