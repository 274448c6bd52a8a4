#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/evaluation_results.hpp"
#include "pricers/pricer.hpp"

namespace corvane {
namespace {

TEST(SensitivityMap, AggregateMergesEqualLabelsAndSortsByLabelText) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::vector<double> exposure;
    std::vector<std::string> expected_keys;
    std::vector<double> expected_exposure;
  } cases[] = {
      {"repeated label", {"A", "B", "A"}, {1, 2, 3}, {"A", "B"}, {4, 2}},
      {"visit order is not report order", {"SOFR 5Y", "ESTR 1Y", "SOFR 10Y", "EUR/USD"}, {5, 1, 10, 0.5},
       {"ESTR 1Y", "EUR/USD", "SOFR 10Y", "SOFR 5Y"}, {1, 0.5, 10, 5}},
      {"more keys than exposures", {"C", "B", "A"}, {1, 2}, {"B", "C"}, {2, 1}},
      {"more exposures than keys", {"B", "A"}, {1, 2, 3}, {"A", "B"}, {2, 1}},
      {"empty", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SensitivityMap map = SensitivityMap().with_instrument_keys(c.keys).with_exposure(c.exposure).aggregate();
    EXPECT_EQ(map.instrument_keys(), c.expected_keys);
    EXPECT_EQ(map.exposure(), c.expected_exposure);
  }
}

TEST(SensitivityMap, AggregateSumsEachLabelInListOrder) {
  // 1e16 + 1 - 1e16 is 0 in doubles when added in this order; any other grouping gives 1,
  // so the sum shows the order the entries were added in.
  const SensitivityMap map =
      SensitivityMap().with_instrument_keys({"X", "Y", "X", "X"}).with_exposure({1e16, 7, 1, -1e16}).aggregate();
  EXPECT_EQ(map.exposure(), (std::vector<double>{0.0, 7.0}));
}

TEST(SensitivityMap, SettersReplaceRatherThanExtend) {
  const SensitivityMap map =
      SensitivityMap().with_instrument_keys({"A", "B"}).with_exposure({1, 2}).with_instrument_keys({"C"}).with_exposure({3});
  EXPECT_EQ(map.instrument_keys(), std::vector<std::string>{"C"});
  EXPECT_EQ(map.exposure(), std::vector<double>{3});
}

TEST(EvaluationResults, BuildersReplaceAndTableRowsKeepColumnsEqual) {
  CashflowsTable first;
  first.add_cashflow(Date(2025, 6, 30), "Disbursement", 100.0, std::nullopt, 0.0, Currency::USD, std::nullopt,
                     std::nullopt, 0);
  CashflowsTable second = first;
  second.add_cashflow(Date(2025, 12, 31), "FloatingRateCoupon", 2.1, 0.042, 0.5, Currency::EUR, std::nullopt,
                      std::nullopt, 1);
  const EvaluationResults results = EvaluationResults("SWAP-1", Date(2025, 1, 2))
                                        .with_cashflows(first)
                                        .with_cashflows(second)
                                        .with_sensitivities(SensitivityMap().with_instrument_keys({"A"}))
                                        .with_sensitivities(SensitivityMap());
  ASSERT_TRUE(results.cashflows.has_value());
  EXPECT_EQ(*results.cashflows, second);
  EXPECT_EQ(results.sensitivities, SensitivityMap());
  const CashflowsTable& t = *results.cashflows;
  for (const std::size_t n : {t.type.size(), t.amount.size(), t.fixing.size(), t.accrual_period.size(),
                              t.currency.size(), t.caplet_strike.size(), t.floorlet_strike.size(), t.leg_index.size()}) {
    EXPECT_EQ(n, 2u);
  }
  EXPECT_EQ(t.fixing[1], 0.042);
  EXPECT_EQ(t.leg_index[1], 1u);
  EXPECT_FALSE(results.price || results.yield_to_maturity || results.modified_duration || results.z_spread ||
               results.oas || results.fair_rate);
}

struct Position {
  double value;
};

// Each sweep adds into the same adjoint, as the tape does: a second sweep reports twice
// the derivative.
struct State {
  int value_calls = 0;
  double adjoint = 0.0;
};

class FakePricer final {
 public:
  double handle_value(const Position& position, State& state) const {
    ++state.value_calls;
    return position.value;
  }
  SensitivityMap handle_sensitivities(const Position& position, State& state) const {
    state.adjoint += position.value / 100.0;
    return SensitivityMap().with_instrument_keys({"SOFR 1Y"}).with_exposure({state.adjoint});
  }
};

// A pricer answers the kinds it has handlers for, over its own position and state only.
static_assert(HandlesValue<FakePricer, Position, State> && HandlesSensitivities<FakePricer, Position, State>);
static_assert(!HandlesFairRate<FakePricer, Position, State> && !HandlesCashflows<FakePricer, Position, State>);
static_assert(!HandlesValue<FakePricer, Position, int>);

TEST(AnswerRequests, AnswersInListOrderSweepingOnceAndPassingOverUnansweredKinds) {
  const FakePricer pricer;
  const struct {
    const char* name;
    std::vector<Request> requests;
    bool price;
    int value_calls;
    bool sensitivities;
  } cases[] = {
      {"empty list", {}, false, 0, false},
      {"value twice", {Request::Value, Request::Value}, true, 2, false},
      {"sensitivities twice", {Request::Sensitivities, Request::Value, Request::Sensitivities}, true, 1, true},
      {"kinds it does not answer", {Request::ZSpread, Request::Cashflows, Request::FairRate, Request::OAS}, false, 0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    EvaluationResults results("P", Date(2025, 1, 2));
    answer_requests(pricer, Position{250.0}, state, std::span<const Request>(c.requests), results);
    EXPECT_EQ(results.price.has_value(), c.price);
    EXPECT_EQ(state.value_calls, c.value_calls);
    ASSERT_EQ(results.sensitivities.has_value(), c.sensitivities);
    if (c.sensitivities) {
      EXPECT_EQ(results.sensitivities->exposure(), std::vector<double>{2.5});
    }
    EXPECT_FALSE(results.z_spread || results.oas || results.fair_rate || results.cashflows);
    EXPECT_EQ(results.identifier, "P");
  }
}

}  // namespace
}  // namespace corvane
