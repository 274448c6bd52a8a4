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

// Both legs of a swap paying on every `step`-th date of `grid` after the first, with a request per
// claim: the one paid on date step n is valued on the step n dates before it.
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

TEST(RunSize, AFiftyYearMonthlyBookRunsAndOneToTheYear9999IsRefusedNamingItsSizes) {
  std::vector<SimulationRequest> requests;
  const std::vector<Date> fifty_years = monthly_grid(Date(2075, 1, 15));
  NettingSets fifty = swap_book(fifty_years, 1, true, requests);
  EXPECT_NO_THROW(check_run_size(fifty_years, 5000, fifty, requests));

  requests.clear();
  const std::vector<Date> far = monthly_grid(Date(9999, 12, 31));
  ASSERT_EQ(far.size(), 95701u);
  NettingSets book = swap_book(far, 12, false, requests);
  // 2 x 7975 claims and as many requests, paid on every twelfth date: 4 x 12 x (1 + ... + 7975).
  const std::uint64_t values = 4ull * 12 * (7975ull * 7976 / 2);
  expect_cv_error([&] { check_run_size(far, 2000, book, requests); }, CvErrorKind::InvalidValue,
                  "Invalid value error: XVA run over 95701 exposure dates (2025-01-15 to 9999-12-31) and 2000 paths "
                  "asks for " + std::to_string(values) + " dated values of 15950 claims, 15950 requests and 0 margin "
                  "accounts, more than the limit of 2000000; shorten the book's last payment or coarsen the exposure "
                  "frequency");
}

// The count at the limit: requests without payment date are answered on every date, a claim on
// the dates before its payment (not on it), a margin account twice on every date.
TEST(RunSize, CountsEachValueOnceUpToTheLimit) {
  const std::vector<Date> dates = monthly_grid(kToday + Period(999, TimeUnit::Months));
  ASSERT_EQ(dates.size(), 1000u);
  const std::uint64_t per_date = kMaxDatedValues / 1000;
  struct Case {
    const char* what;
    std::uint64_t undated_requests;
    std::vector<Date> payments;  // of the claims
    bool margined;
    bool refused;
  } cases[] = {
      {"requests up to the limit", per_date, {}, false, false},
      {"one request beyond", per_date + 1, {}, false, true},
      {"a claim paid after the last date is valued on every date", per_date - 1, {dates.back() + 1}, false, false},
      {"a claim is valued on the dates before its payment, not on it", per_date - 1, {dates.back(), dates[1]}, false,
       false},
      {"one date more", per_date - 1, {dates.back(), dates[2]}, false, true},
      {"a claim paid on the first date is never valued", per_date, {dates[0]}, false, false},
      {"a margin account answers twice a date", per_date - 2, {}, true, false},
      {"a margin account beyond the limit", per_date - 1, {}, true, true},
  };
  for (const Case& c : cases) {
    std::vector<ContingentClaim> claims;
    for (const Date d : c.payments) claims.push_back(paid_on(d));
    CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
    csa.variation_margin = c.margined;
    NettingSets sets;
    sets.emplace("A", NettingSet::with_csa_terms(std::move(claims), csa));
    const std::vector<SimulationRequest> requests(c.undated_requests);
    bool refused = false;
    try {
      check_run_size(dates, 1, sets, requests);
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
