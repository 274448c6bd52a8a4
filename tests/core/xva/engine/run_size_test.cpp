#include "xva/engine/run_size.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "time/schedule.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace run_size_test {
namespace {

const Date kToday(2025, 1, 15);

std::vector<Date> monthly_grid(Date end) {
  return MakeSchedule(kToday, end).with_frequency(Frequency::Monthly).build().dates();
}

ContingentClaim paid_on(Date payment) {
  return MakeContingentClaim()
      .with_trade_id("T")
      .with_leg_id(0)
      .with_payment_date(payment)
      .with_currency(Currency::USD)
      .with_notional(1.0)
      .with_side(Side::LongReceive)
      .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
      .build();
}

// A request paid on every `step`-th date of `grid` after the first, for each leg of a swap;
// the claims cost no dated answer of their own.
NettingSets swap_book(const std::vector<Date>& grid, std::size_t step, bool variation_margin,
                      std::vector<SimulationRequest>& requests) {
  std::vector<ContingentClaim> claims;
  for (std::size_t i = step; i < grid.size(); i += step) {
    for (int leg = 0; leg < 2; ++leg) {
      claims.push_back(paid_on(grid[i]));
      SimulationRequest request;
      request.payment_date = grid[i];
      requests.push_back(request);
    }
  }
  CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
  csa.variation_margin = variation_margin;
  NettingSets sets;
  sets.emplace("A", NettingSet::with_csa_terms(std::move(claims), csa));
  return sets;
}

std::vector<bool> no_branches(const std::vector<Date>& dates) { return std::vector<bool>(dates.size(), false); }

TEST(RunSize, AFiftyYearMonthlyBookRunsAndOneToTheYear9999IsRefusedNamingItsSizes) {
  std::vector<SimulationRequest> requests;
  const std::vector<Date> fifty_years = monthly_grid(Date(2075, 1, 15));
  NettingSets fifty = swap_book(fifty_years, 1, true, requests);
  EXPECT_NO_THROW(check_run_size(fifty_years, no_branches(fifty_years), 5000, fifty, requests));

  requests.clear();
  const std::vector<Date> far = monthly_grid(Date(9999, 12, 31));
  ASSERT_EQ(far.size(), 95701u);
  NettingSets book = swap_book(far, 12, false, requests);
  // 2 x 7975 requests, paid on every twelfth date: 2 x 12 x (1 + ... + 7975).
  const std::uint64_t values = 2ull * 12 * (7975ull * 7976 / 2);
  expect_cv_error([&] { check_run_size(far, no_branches(far), 2000, book, requests); }, CvErrorKind::InvalidValue,
                  "Invalid value error: XVA run over 95701 exposure dates (2025-01-15 to 9999-12-31) and 2000 paths "
                  "asks for " + std::to_string(values) + " dated answers of 15950 requests and 0 margin accounts, "
                  "more than the limit of 2000000; shorten the book's last payment or coarsen the exposure frequency");
}

// The count at the limit: requests without payment date are answered on every date, one with a
// payment on the dates of the calendar before it (not on it, and not on a branch, which ends
// the dates of sets paid by then), a margin account twice on every date; the claims themselves
// count nothing.
TEST(RunSize, CountsEachAnswerOnceUpToTheLimit) {
  std::vector<Date> dates = monthly_grid(kToday + Period(999, TimeUnit::Months));
  ASSERT_EQ(dates.size(), 1000u);
  const std::uint64_t per_date = kMaxDatedValues / 1000;
  struct Case {
    const char* what;
    std::uint64_t undated_requests;
    std::vector<Date> payments;  // of the requests with one
    bool margined;
    bool branch;  // the second date a branch
    bool refused;
  } cases[] = {
      {"requests up to the limit", per_date, {}, false, false, false},
      {"one request beyond", per_date + 1, {}, false, false, true},
      {"a request paid after the last date is answered on every date", per_date - 1, {dates.back() + 1}, false,
       false, false},
      {"a request is answered on the dates before its payment, not on it", per_date - 1, {dates.back(), dates[1]},
       false, false, false},
      {"one date more", per_date - 1, {dates.back(), dates[2]}, false, false, true},
      {"not on a branch", per_date - 1, {dates.back(), dates[2]}, false, true, false},
      {"a request paid on the first date is never answered", per_date, {dates[0]}, false, false, false},
      {"a margin account answers twice a date", per_date - 2, {}, true, false, false},
      {"a margin account beyond the limit", per_date - 1, {}, true, false, true},
  };
  for (const Case& c : cases) {
    std::vector<ContingentClaim> claims(1000, paid_on(dates.back() + 1));
    CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
    csa.variation_margin = c.margined;
    NettingSets sets;
    sets.emplace("A", NettingSet::with_csa_terms(std::move(claims), csa));
    std::vector<SimulationRequest> requests(c.undated_requests);
    for (const Date d : c.payments) {
      SimulationRequest paid;
      paid.payment_date = d;
      requests.push_back(paid);
    }
    std::vector<bool> branches = no_branches(dates);
    branches[1] = c.branch;
    bool refused = false;
    try {
      check_run_size(dates, branches, 1, sets, requests);
    } catch (const CvError&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused) << c.what;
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
