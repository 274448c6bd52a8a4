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
  return static_cast<std::uint64_t>(std::lower_bound(dates.begin(), dates.end(), *payment) - dates.begin());
}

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

void check_run_size(std::span<const Date> dates, const std::vector<bool>& branches, std::uint64_t n_paths,
                    const NettingSets& netting_sets, std::span<const SimulationRequest> requests) {
  // A claim's request is answered on the calendar's dates alone, the branches ending sets.
  std::vector<Date> calendar;
  for (std::size_t u = 0; u < dates.size(); ++u) {
    if (u >= branches.size() || !branches[u]) calendar.push_back(dates[u]);
  }
  std::uint64_t values = 0;
  std::uint64_t margined = 0;
  for (const auto& [name, set] : netting_sets) {
    if (set.csa_terms() && set.csa_terms()->variation_margin) ++margined;
  }
  for (const SimulationRequest& request : requests) {
    values = saturating_sum(values, dates_before(calendar, request.payment_date));
  }
  values = saturating_sum(values, saturating_product(saturating_product(margined, 2), dates.size()));
  if (values > kMaxDatedValues) {
    throw CvError::invalid_value(
        "XVA run over " + std::to_string(dates.size()) + " exposure dates (" + dates.front().to_string() + " to " +
        dates.back().to_string() + ") and " + std::to_string(n_paths) + " paths asks for " +
        (values == UINT64_MAX ? std::string("more than 2^64") : std::to_string(values)) + " dated answers of " +
        std::to_string(requests.size()) + " requests and " + std::to_string(margined) +
        " margin accounts, more than the limit of " + std::to_string(kMaxDatedValues) +
        "; shorten the book's last payment or coarsen the exposure frequency");
  }
}

}  // namespace corvane
