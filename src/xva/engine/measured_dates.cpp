/*
 * Relates a netting set's dates to the run's in both directions, `positions` leading from own date
 * to run date and `own` leading back. When the set has its own dates, both are filled in one
 * forward walk that relies on the two lists ascending.
 */
#include "xva/engine/measured_dates.hpp"

#include <algorithm>
#include <utility>

#include "utils/internal_fault.hpp"

namespace corvane {

MeasuredDates measured_on_every_date(std::span<const Date> run_dates) {
  MeasuredDates measured{{run_dates.begin(), run_dates.end()}, {}, {}};
  measured.positions.reserve(run_dates.size());
  for (std::size_t i = 0; i < run_dates.size(); ++i) measured.positions.push_back(i);
  measured.own = measured.positions;
  return measured;
}

MeasuredDates measured_on(std::span<const Date> run_dates, std::vector<Date> dates) {
  MeasuredDates measured{std::move(dates), {}, std::vector<std::size_t>(run_dates.size(), MeasuredDates::kNotMeasured)};
  measured.positions.reserve(measured.dates.size());
  auto from = run_dates.begin();
  for (std::size_t j = 0; j < measured.dates.size(); ++j) {
    from = std::lower_bound(from, run_dates.end(), measured.dates[j]);
    if (from == run_dates.end() || *from != measured.dates[j]) {
      throw InternalFault("XVA netting set date " + measured.dates[j].to_string() + " is not among the run's dates");
    }
    const auto i = static_cast<std::size_t>(from - run_dates.begin());
    measured.positions.push_back(i);
    // Own dates at run places 1 and 3 of 4 give positions 1, 3 and own kNotMeasured, 0,
    // kNotMeasured, 1.
    measured.own[i] = j;
    ++from;
  }
  return measured;
}

std::vector<Date> union_of_dates(std::span<const std::vector<Date>> date_lists) {
  std::vector<Date> all;
  for (const std::vector<Date>& dates : date_lists) all.insert(all.end(), dates.begin(), dates.end());
  std::ranges::sort(all);
  // std::unique drops only neighbouring duplicates, so the sort must come first.
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

}  // namespace corvane
