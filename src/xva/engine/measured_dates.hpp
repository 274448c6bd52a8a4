// MeasuredDates: where one netting set of an XVA run is measured among the run's exposure
// dates. Each netting set is measured on its own dates, those a run of that set alone would
// lay out, so that no other client's trades move its figures; the paths are generated once
// on the union of every set's dates, which step exactly, so the dates a set is not measured
// on move none of its values.
//
//   const std::vector<Date> run_dates = union_of_dates({a_dates, b_dates});
//   const MeasuredDates a = measured_on(run_dates, a_dates);  // a.positions: a's dates among them
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "time/date.hpp"

namespace corvane {

struct MeasuredDates {
  static constexpr std::size_t kNotMeasured = SIZE_MAX;
  std::vector<Date> dates;  // the set's own, ascending
  std::vector<std::size_t> positions;  // per own date, its place among the run's dates
  std::vector<std::size_t> own;  // per run date, the set's date there, or kNotMeasured

  bool on_every_date() const { return positions.size() == own.size(); }
  bool measured_on(std::size_t run_date) const { return own[run_date] != kNotMeasured; }
};

// Every date of the run.
MeasuredDates measured_on_every_date(std::span<const Date> run_dates);
// `dates` (ascending) among `run_dates` (ascending); InternalFault when one of them is not a
// run date.
MeasuredDates measured_on(std::span<const Date> run_dates, std::vector<Date> dates);
// Every date of the lists once, ascending.
std::vector<Date> union_of_dates(std::span<const std::vector<Date>> date_lists);

}  // namespace corvane
