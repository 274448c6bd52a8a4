/*
 * Checks how a list of requests is reduced to its distinct ones: index_of gives each original
 * request its place in the merged lists. Two requests share a place when both their contents and
 * their dates agree and neither is marked as kept apart. Places are numbered in order of first
 * appearance.
 */
#include "xva/engine/merged_requests.hpp"

#include <gtest/gtest.h>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

SimulationRequest discount(Date to, Date paid) {
  SimulationRequest r;
  r.discount = DiscountRequest{MarketIndexKind::SOFR, to};
  r.payment_date = paid;
  return r;
}

// Builds on the discount to the same payment date, so it differs from discount(paid, paid) only by
// its forward part, and that alone must keep the two from merging.
SimulationRequest forward(Date fixing, Date paid) {
  SimulationRequest r = discount(paid, paid);
  r.forward_rate = ForwardRateRequest{MarketIndexKind::SOFR, fixing, fixing, paid};
  return r;
}

TEST(MergedRequests, EqualRequestsOnTheSameDateShareTheFirstOnesPlace) {
  const Date d1(2026, 1, 15);
  const Date d2(2026, 7, 15);
  const std::vector<SimulationRequest> requests{
      forward(d1, d2),  // 0
      discount(d2, d2),  // 1
      forward(d1, d2),  // 2: as 0
      discount(d2, d1),  // 3: other payment date
      discount(d2, d2),  // 4: as 1, but answered on one date only
      discount(d2, d2),  // 5: as 1
      discount(d2, d2),  // 6: as 4
      forward(d1, d2),  // 7: as 0, but kept apart
  };
  const std::vector<std::optional<Date>> dates{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                               d1,           std::nullopt, d1,           std::nullopt};
  std::vector<bool> apart(requests.size(), false);
  apart[7] = true;
  const MergedRequests merged = merge_equal_requests(requests, dates, apart);
  // Requests 0, 1, 3 and 4 open places 0 to 3; 2 joins 0, 5 joins 1 and 6 joins 4. Request 7
  // equals 0 but opens place 4, giving five places for eight requests.
  EXPECT_EQ(merged.index_of, (std::vector<std::size_t>{0, 1, 0, 2, 3, 1, 3, 4}));
  ASSERT_EQ(merged.requests.size(), 5u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(merged.requests[merged.index_of[i]], requests[i]);
    EXPECT_EQ(merged.request_dates[merged.index_of[i]], dates[i]);
  }
}

// Request 0 takes place 0 without becoming a match for others, so request 1 opens place 1 and
// request 2 joins it there.
TEST(MergedRequests, ARequestKeptApartTakesNoLaterOne) {
  const Date d(2026, 1, 15);
  const std::vector<SimulationRequest> requests(3, discount(d, d));
  const MergedRequests merged = merge_equal_requests(requests, std::vector<std::optional<Date>>(3), {true, false, false});
  EXPECT_EQ(merged.index_of, (std::vector<std::size_t>{0, 1, 1}));
}

// Dates and flags are matched to requests by position, so each call shortens just one of the two
// lists to show that either mismatch throws.
TEST(MergedRequests, ListsOfOtherLengthsAreAFault) {
  const std::vector<SimulationRequest> requests(2);
  EXPECT_THROW((void)merge_equal_requests(requests, std::vector<std::optional<Date>>(1), {false, false}), InternalFault);
  EXPECT_THROW((void)merge_equal_requests(requests, std::vector<std::optional<Date>>(2), {false}), InternalFault);
}

}  // namespace
}  // namespace corvane
