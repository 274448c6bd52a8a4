/*
 * Counts the answers a run would ask for and refuses the run with an error when a limit is passed.
 * The counts use saturating arithmetic, since a wrapped one could come out small and slip under
 * the limit. The date count check needs only a number, so it can run before the dates are laid
 * out; the full check needs the dates and requests, and tests one path's answers before
 * multiplying by the paths.
 */
#include "xva/engine/run_size.hpp"

#include <algorithm>
#include <string>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The exposure dates before `payment` (all of them without one): those a claim or request
// paid then is valued on.
std::uint64_t dates_before(std::span<const Date> dates, const std::optional<Date>& payment) {
  if (!payment) return dates.size();
  // The payment date itself is not counted: with dates 10, 20 and 30, a payment on 20 counts one
  // date and a payment on 25 counts two. The search needs `dates` ascending.
  return static_cast<std::uint64_t>(std::lower_bound(dates.begin(), dates.end(), *payment) - dates.begin());
}

std::string count_text(std::uint64_t count) {
  return count == UINT64_MAX ? std::string("more than 2^64") : std::to_string(count);
}

constexpr const char* kShorterRun =
    "shorten the book's last payment, coarsen the exposure frequency or run fewer netting sets at once";

}  // namespace

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return UINT64_MAX;
  return out;
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return UINT64_MAX;
  return out;
}

void check_exposure_date_count(std::uint64_t dates, std::size_t netting_sets) {
  // A count equal to the limit still passes, here and in the checks below.
  if (dates <= kMaxDatedValues) return;
  throw CvError::invalid_value("XVA exposure dates of " + std::to_string(netting_sets) + " netting sets number " +
                               count_text(dates) + " or more, more than the limit of " +
                               std::to_string(kMaxDatedValues) + "; " + kShorterRun);
}

std::uint64_t answers_per_path(std::span<const Date> dates, const std::vector<bool>& branches,
                               std::span<const SimulationRequest> requests, const MarginedSize& margined) {
  // A claim's request is answered on the calendar's dates alone, the branches ending sets.
  std::vector<Date> calendar;
  for (std::size_t u = 0; u < dates.size(); ++u) {
    // A date beyond the end of `branches` counts as a calendar date, so an empty list puts every
    // date on the calendar.
    if (u >= branches.size() || !branches[u]) calendar.push_back(dates[u]);
  }
  // The numeraire, on every date.
  std::uint64_t answers = dates.size();
  for (const SimulationRequest& request : requests) {
    // Three dates, one of them branching, start the count at 3. A request without payment adds 2,
    // one paid on the second calendar date adds 1, and 3 margined dates add 6, which makes 12.
    answers = saturating_sum(answers, dates_before(calendar, request.payment_date));
  }
  return saturating_sum(answers, saturating_product(margined.dates, 2));
}

void check_run_size(std::span<const Date> dates, const std::vector<bool>& branches, std::uint64_t n_paths,
                    std::span<const SimulationRequest> requests, const MarginedSize& margined) {
  const std::uint64_t answers = answers_per_path(dates, branches, requests, margined);
  if (answers > kMaxDatedValues) {
    throw CvError::invalid_value("XVA run over " + std::to_string(dates.size()) + " exposure dates (" +
                                 dates.front().to_string() + " to " + dates.back().to_string() + ") and " +
                                 std::to_string(n_paths) + " paths asks for " + count_text(answers) +
                                 " dated answers of " + std::to_string(requests.size()) + " requests and " +
                                 std::to_string(margined.sets) + " margin accounts, more than the limit of " +
                                 std::to_string(kMaxDatedValues) + "; " + kShorterRun);
  }
  // One path's answers are within their limit by now, so only a huge path count can saturate this
  // product. At 2,000,000 answers a path, 500,000 paths just pass and one more is refused.
  const std::uint64_t work = saturating_product(n_paths, answers);
  if (work > kMaxRunWork) {
    throw CvError::invalid_value("XVA work over all paths exceeds the limit of " + std::to_string(kMaxRunWork) +
                                 " answers: each of " + std::to_string(n_paths) + " paths asks for " +
                                 std::to_string(answers) + " answers over " + std::to_string(dates.size()) +
                                 " exposure dates; run fewer paths, or " + kShorterRun);
  }
}

}  // namespace corvane
