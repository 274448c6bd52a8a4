#include "xva/engine/run_size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "time/schedule.hpp"

namespace corvane {
namespace run_size_test {
namespace {

const Date kToday(2025, 1, 15);

std::vector<Date> monthly_grid(Date end) {
  return MakeSchedule(kToday, end).with_frequency(Frequency::Monthly).build().dates();
}

// A request paid on every `step`-th date of `grid` after the first, for each leg of a swap.
std::vector<SimulationRequest> swap_requests(const std::vector<Date>& grid, std::size_t step) {
  std::vector<SimulationRequest> requests;
  for (std::size_t i = step; i < grid.size(); i += step) {
    for (int leg = 0; leg < 2; ++leg) {
      SimulationRequest request;
      request.payment_date = grid[i];
      requests.push_back(request);
    }
  }
  return requests;
}

std::vector<bool> no_branches(const std::vector<Date>& dates) { return std::vector<bool>(dates.size(), false); }

TEST(RunSize, AFiftyYearMonthlyBookRunsAndOneToTheYear9999IsRefusedNamingItsSizes) {
  const std::vector<Date> fifty_years = monthly_grid(Date(2075, 1, 15));
  const MarginedSize margined{1, fifty_years.size()};
  EXPECT_NO_THROW(
      check_run_size(fifty_years, no_branches(fifty_years), 5000, swap_requests(fifty_years, 1), margined));

  const std::vector<Date> far = monthly_grid(Date(9999, 12, 31));
  ASSERT_EQ(far.size(), 95701u);
  // 2 x 7975 requests, paid on every twelfth date: 2 x 12 x (1 + ... + 7975), and the
  // numeraire on every date.
  const std::uint64_t values = 2ull * 12 * (7975ull * 7976 / 2) + 95701;
  expect_cv_error([&] { check_run_size(far, no_branches(far), 2000, swap_requests(far, 12), {}); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: XVA run over 95701 exposure dates (2025-01-15 to 9999-12-31) and 2000 paths "
                  "asks for " + std::to_string(values) + " dated answers of 15950 requests and 0 margin accounts, "
                  "more than the limit of 2000000; shorten the book's last payment, coarsen the exposure frequency "
                  "or run fewer netting sets at once");
}

// The count at the limit: the numeraire on every date, requests without payment date on
// every date, one with a payment on the dates of the calendar before it (not on it, and not
// on a branch, which ends the dates of sets paid by then), a margin account twice on each of
// its own dates.
TEST(RunSize, CountsEachAnswerOnceUpToTheLimit) {
  std::vector<Date> dates = monthly_grid(kToday + Period(999, TimeUnit::Months));
  ASSERT_EQ(dates.size(), 1000u);
  const std::uint64_t per_date = kMaxDatedValues / 1000 - 1;  // beside the numeraire
  struct Case {
    const char* what;
    std::uint64_t undated_requests;
    std::vector<Date> payments;  // of the requests with one
    std::uint64_t margined_dates;
    bool branch;  // the second date a branch
    bool refused;
  } cases[] = {
      {"requests up to the limit", per_date, {}, 0, false, false},
      {"one request beyond", per_date + 1, {}, 0, false, true},
      {"a request paid after the last date is answered on every date", per_date - 1, {dates.back() + 1}, 0, false,
       false},
      {"a request is answered on the dates before its payment, not on it", per_date - 1, {dates.back(), dates[1]}, 0,
       false, false},
      {"one date more", per_date - 1, {dates.back(), dates[2]}, 0, false, true},
      {"not on a branch", per_date - 1, {dates.back(), dates[2]}, 0, true, false},
      {"a request paid on the first date is never answered", per_date, {dates[0]}, 0, false, false},
      {"a margin account answers twice on each of its dates", per_date - 2, {}, 1000, false, false},
      {"a margin account beyond the limit", per_date - 1, {}, 1000, false, true},
      {"a margin account of a set of 500 dates counts its own", per_date - 1, {}, 500, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SimulationRequest> requests(c.undated_requests);
    for (const Date d : c.payments) {
      SimulationRequest paid;
      paid.payment_date = d;
      requests.push_back(paid);
    }
    std::vector<bool> branches = no_branches(dates);
    branches[1] = c.branch;
    const MarginedSize margined{c.margined_dates == 0 ? 0u : 1u, c.margined_dates};
    bool refused = false;
    try {
      check_run_size(dates, branches, 1, requests, margined);
    } catch (const CvError&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused);
  }
}

// All the paths' answers are bounded, before any path: a path count off by a few digits is
// refused naming the paths and the answers of one, and a run at the limit is not.
TEST(RunSize, ThePathsTimesTheAnswersOfOneAreBounded) {
  const std::vector<Date> five_years = monthly_grid(Date(2030, 1, 15));
  const std::vector<SimulationRequest> requests = swap_requests(five_years, 3);
  const std::uint64_t answers = answers_per_path(five_years, no_branches(five_years), requests, {});
  ASSERT_EQ(answers, 61u + 2 * 3 * (20 * 21 / 2));
  const std::uint64_t most_paths = kMaxRunWork / answers;
  EXPECT_NO_THROW(check_run_size(five_years, no_branches(five_years), most_paths, requests, {}));
  const std::uint64_t two_to_62 = std::uint64_t{1} << 62;
  for (const std::uint64_t paths : {most_paths + 1, two_to_62, UINT64_MAX}) {
    SCOPED_TRACE(paths);
    expect_cv_error([&] { check_run_size(five_years, no_branches(five_years), paths, requests, {}); },
                    CvErrorKind::InvalidValue,
                    "Invalid value error: XVA work over all paths exceeds the limit of 1000000000000 answers: each of " +
                        std::to_string(paths) + " paths asks for 1321 answers over 61 exposure dates; run fewer "
                        "paths, or shorten the book's last payment, coarsen the exposure frequency or run fewer "
                        "netting sets at once");
  }
}

TEST(RunSize, SaturatesInsteadOfWrapping) {
  EXPECT_EQ(saturating_product(std::uint64_t{1} << 32, std::uint64_t{1} << 32), UINT64_MAX);
  EXPECT_EQ(saturating_product(std::uint64_t{1} << 31, std::uint64_t{1} << 32), std::uint64_t{1} << 63);
  EXPECT_EQ(saturating_sum(UINT64_MAX - 1, 2), UINT64_MAX);
  EXPECT_EQ(saturating_sum(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_EQ(saturating_sum(3, 4), 7u);
}

}  // namespace
}  // namespace run_size_test
}  // namespace corvane
