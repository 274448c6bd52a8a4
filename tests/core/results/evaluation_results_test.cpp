/*
 * Checks how pricing results are collected and guarded. The first tests build sensitivity maps
 * through chained setters and look at pairing, merging, ordering and how long shared label storage
 * lives. The next ones fill an evaluation result with cash flows, measures and sensitivities, then
 * spoil one number at a time and compare the error text of the finiteness check. The last test
 * runs request lists against a small fake pricer whose mutable state records what was called, so
 * repeated requests show up as counts or as a doubled derivative.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "results/evaluation_results.hpp"
#include "pricers/pricer.hpp"
#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"

namespace corvane {
namespace {

// Keys and values pair up by position, and the tail of the longer list is dropped: keys C, B, A
// with values 1, 2 give B 2 and C 1, with no entry for A. Sorting compares text, not tenor length,
// so "SOFR 10Y" precedes "SOFR 5Y" because '1' sorts before '5'.
TEST(SensitivityMap, AggregateMergesEqualLabelsAndSortsByLabelText) {
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::vector<double> values;
    std::vector<std::string> expected_keys;
    std::vector<double> expected_values;
  } cases[] = {
      {"repeated label", {"A", "B", "A"}, {1, 2, 3}, {"A", "B"}, {4, 2}},
      {"visit order is not report order", {"SOFR 5Y", "ESTR 1Y", "SOFR 10Y", "EUR/USD"}, {5, 1, 10, 0.5},
       {"ESTR 1Y", "EUR/USD", "SOFR 10Y", "SOFR 5Y"}, {1, 0.5, 10, 5}},
      {"more keys than values", {"C", "B", "A"}, {1, 2}, {"B", "C"}, {2, 1}},
      {"more values than keys", {"B", "A"}, {1, 2, 3}, {"A", "B"}, {2, 1}},
      {"empty", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SensitivityMap map = SensitivityMap().with_instrument_keys(c.keys).with_values(c.values).aggregate();
    EXPECT_EQ(map.instrument_keys(), c.expected_keys);
    EXPECT_EQ(map.values(), c.expected_values);
  }
}

TEST(SensitivityMap, AggregateSumsEachLabelInListOrder) {
  // 1e16 + 1 - 1e16 is 0 in doubles when added in this order; any other grouping gives 1,
  // so the sum shows the order the entries were added in.
  const SensitivityMap map =
      SensitivityMap().with_instrument_keys({"X", "Y", "X", "X"}).with_values({1e16, 7, 1, -1e16}).aggregate();
  // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 and the closing -1e16 leaves
  // exactly 0. Y has one entry and keeps its 7.
  EXPECT_EQ(map.values(), (std::vector<double>{0.0, 7.0}));
}

TEST(SensitivityMap, SettersReplaceRatherThanExtend) {
  // The second pair of calls is shorter than the first, so a setter that appended or overwrote in
  // place would leave A, B or the value 2 behind.
  const SensitivityMap map =
      SensitivityMap().with_instrument_keys({"A", "B"}).with_values({1, 2}).with_instrument_keys({"C"}).with_values({3});
  EXPECT_EQ(map.instrument_keys(), std::vector<std::string>{"C"});
  EXPECT_EQ(map.values(), std::vector<double>{3});
}

TEST(SensitivityMap, SharedKeysPointAtTheirStorageWhichTheMapAndItsCopiesKeepAlive) {
  auto table = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"SOFR 1Y", "SOFR 10Y"});
  // Kept as a raw address for the identity checks below. It owns nothing, so it stays valid just
  // as long as some map holds the table.
  const std::string* first = &(*table)[0];
  // The labels are given in the reverse of their table order, so the map's key 1 is the table's
  // string 0. The second argument hands over the owners that keep those strings alive.
  SensitivityMap map =
      SensitivityMap().with_shared_keys({&(*table)[1], first}, {table}).with_values({10.0, 1.0});
  table.reset();  // the map's hold alone keeps the strings
  const SensitivityMap copy = map;
  // Emptying the original leaves the copy as the holder of the table. If copying took the pointers
  // without the owner, the reads below would touch freed strings.
  map = SensitivityMap();
  EXPECT_EQ(copy.instrument_keys(), (std::vector<std::string>{"SOFR 10Y", "SOFR 1Y"}));
  EXPECT_EQ(&copy.instrument_keys()[1], first);  // not a copy of the label
  // The right-hand map has its own strings at other addresses, so equality has to compare label
  // text. The next check changes one label and keeps the values, to show that labels count too.
  EXPECT_EQ(copy, SensitivityMap().with_instrument_keys({"SOFR 10Y", "SOFR 1Y"}).with_values({10.0, 1.0}));
  EXPECT_NE(copy, SensitivityMap().with_instrument_keys({"SOFR 10Y", "SOFR 2Y"}).with_values({10.0, 1.0}));

  // Aggregation runs on a temporary copy, leaving `copy` as it was. The order does not change,
  // because "SOFR 10Y" sorts before "SOFR 1Y" ('0' comes before 'Y'), so index 1 still refers to
  // the string at `first`.
  const SensitivityMap aggregated = SensitivityMap(copy).aggregate();
  EXPECT_EQ(aggregated.instrument_keys(), (std::vector<std::string>{"SOFR 10Y", "SOFR 1Y"}));
  EXPECT_EQ(&aggregated.instrument_keys()[1], first);
}

TEST(SensitivityMap, AKeyListIsSharedAndKeptAliveThroughCopiesAggregatesAndReplacement) {
  // One owner for the strings and the list, as a label table holds both.
  struct Owner {
    std::vector<std::string> strings{"B", "A"};
    std::vector<const std::string*> list;
  };
  auto owner = std::make_shared<Owner>();
  // The list points into its sibling member, so it is filled once the owner sits at its final
  // address. Copying the owner afterwards would leave the copy's list pointing at the strings of
  // the old one. B appears twice to give aggregation something to merge.
  owner->list = {&owner->strings[0], &owner->strings[1], &owner->strings[0]};
  // This shared_ptr points at the list but shares the reference count of the whole owner, so
  // holding the list also keeps the strings it points to alive.
  SensitivityMap map = SensitivityMap()
                           .with_key_list(std::shared_ptr<const std::vector<const std::string*>>(owner, &owner->list))
                           .with_values({1e16, 2.0, -1e16});
  // A weak reference watches the owner without extending its life, so the later expiry check
  // depends on the maps' own holds.
  const std::weak_ptr<const Owner> gone = owner;
  owner.reset();
  const SensitivityMap copy = map;
  const SensitivityMap aggregated = SensitivityMap(map).aggregate();
  map = SensitivityMap();
  EXPECT_EQ(copy.instrument_keys(), (std::vector<std::string>{"B", "A", "B"}));
  // B adds 1e16 and -1e16 to 0 and stays in the report: a label whose sum is zero is not dropped.
  EXPECT_EQ(aggregated, SensitivityMap().with_instrument_keys({"A", "B"}).with_values({2.0, 0.0}));
  EXPECT_FALSE(gone.expired());
  // Replaced labels drop the list.
  EXPECT_EQ(SensitivityMap(copy).with_instrument_keys({"C"}).instrument_keys(), std::vector<std::string>{"C"});
}

TEST(EvaluationResults, BuildersReplaceAndTableRowsKeepColumnsEqual) {
  CashflowsTable first;
  first.add_cashflow(Date(2025, 6, 30), "Disbursement", 100.0, std::nullopt, 0.0, Currency::USD, std::nullopt,
                     std::nullopt, 0);
  // The second table starts as a copy of the first and gains a row, so finding two rows in the
  // result shows replacement; appending would give three.
  CashflowsTable second = first;
  second.add_cashflow(Date(2025, 12, 31), "FloatingRateCoupon", 2.1, 0.042, 0.5, Currency::EUR, std::nullopt,
                      std::nullopt, 1);
  const EvaluationResults results = EvaluationResults("SWAP-1", Date(2025, 1, 2))
                                        .with_cashflows(first)
                                        .with_cashflows(second)
                                        .with_sensitivities(SensitivityMap().with_instrument_keys({"A"}))
                                        .with_sensitivities(SensitivityMap());
  // Stops the test here if the table is absent, since the lines below dereference the optional.
  ASSERT_TRUE(results.cashflows.has_value());
  EXPECT_EQ(*results.cashflows, second);
  // Setting an empty map still counts as an answer: an optional without a value would not compare
  // equal to an empty map.
  EXPECT_EQ(results.sensitivities, SensitivityMap());
  const CashflowsTable& t = *results.cashflows;
  // A row with no fixing or strike still takes a slot in those columns, which keeps one index
  // valid across the columns.
  for (const std::size_t n : {t.type.size(), t.amount.size(), t.fixing.size(), t.accrual_period.size(),
                              t.currency.size(), t.caplet_strike.size(), t.floorlet_strike.size(), t.leg_index.size()}) {
    EXPECT_EQ(n, 2u);
  }
  EXPECT_EQ(t.fixing[1], 0.042);
  EXPECT_EQ(t.leg_index[1], 1u);
  // These are optionals, so the test is for presence; a measure holding 0.0 would count as set and
  // fail here.
  EXPECT_FALSE(results.price || results.yield_to_maturity || results.modified_duration || results.z_spread ||
               results.oas || results.fair_rate);
}

// Two rows, every optional column filled, all finite: `spoil` puts one bad number in.
EvaluationResults full_results(const std::function<void(EvaluationResults&)>& spoil) {
  CashflowsTable table;
  table.add_cashflow(Date(2025, 6, 30), "FixedRateCoupon", 21250.0, std::nullopt, 0.5, Currency::USD, std::nullopt,
                     std::nullopt, 0);
  table.add_cashflow(Date(2025, 12, 31), "FloatingRateCoupon", 2.1, 0.042, 0.5, Currency::USD, 0.05, 0.01, 1);
  EvaluationResults results = EvaluationResults("SWAP-1", Date(2025, 1, 2))
                                  .with_cashflows(std::move(table))
                                  .with_sensitivities(SensitivityMap()
                                                          .with_instrument_keys({"SOFR 1Y", "SOFR 2Y"})
                                                          .with_values({-95.1, -180.2}));
  results.price = 1.5;
  results.yield_to_maturity = 0.04;
  results.modified_duration = 4.2;
  results.z_spread = 0.001;
  results.oas = 0.002;
  results.fair_rate = 0.039;
  // Runs last, so it can override what was filled in above or replace the whole result, as the
  // "nothing answered" case does.
  spoil(results);
  return results;
}

TEST(EvaluationResults, RequireFiniteNamesTheFirstNumberThatIsNotFiniteAndTheTrade) {
  const struct {
    const char* name;
    std::function<void(EvaluationResults&)> spoil;
    std::string text;
  } cases[] = {
      {"value", [](EvaluationResults& r) { r.price = -kInf; }, "Value of trade SWAP-1 is not finite: -inf"},
      {"yield", [](EvaluationResults& r) { r.yield_to_maturity = kNaN; },
       "Yield to maturity of trade SWAP-1 is not finite: nan"},
      {"duration", [](EvaluationResults& r) { r.modified_duration = kInf; },
       "Modified duration of trade SWAP-1 is not finite: inf"},
      {"z-spread", [](EvaluationResults& r) { r.z_spread = kNaN; }, "Z-spread of trade SWAP-1 is not finite: nan"},
      {"oas", [](EvaluationResults& r) { r.oas = kInf; }, "OAS of trade SWAP-1 is not finite: inf"},
      {"fair rate", [](EvaluationResults& r) { r.fair_rate = kInf; }, "Fair rate of trade SWAP-1 is not finite: inf"},
      {"the measures come first",
       [](EvaluationResults& r) {
         // Two bad numbers at once: the error names the fair rate, so the measures are checked
         // before the sensitivities.
         r.fair_rate = kNaN;
         r.sensitivities = SensitivityMap().with_instrument_keys({"A"}).with_values({kNaN});
       },
       "Fair rate of trade SWAP-1 is not finite: nan"},
      {"sensitivity",
       [](EvaluationResults& r) {
         // The bad value is the second one, and the message must carry the label at that same
         // position.
         r.sensitivities = SensitivityMap().with_instrument_keys({"SOFR 1Y", "SOFR 2Y"}).with_values({1.0, -kInf});
       },
       "Sensitivity to SOFR 2Y of trade SWAP-1 is not finite: -inf"},
      // The sensitivities are checked as bits: a NaN with its sign set, the first of two.
      {"first failing sensitivity",
       [](EvaluationResults& r) {
         // C at index 2 is reported ahead of the infinity at E, and the NaN's sign does not appear
         // in the text.
         r.sensitivities = SensitivityMap()
                               .with_instrument_keys({"A", "B", "C", "D", "E"})
                               .with_values({1.0, 2.0, -kNaN, 4.0, kInf});
       },
       "Sensitivity to C of trade SWAP-1 is not finite: nan"},
      {"amount", [](EvaluationResults& r) { r.cashflows->amount[1] = kInf; },
       "Cash flow amount in row 1 of trade SWAP-1 is not finite: inf"},
      {"fixing", [](EvaluationResults& r) { r.cashflows->fixing[1] = kNaN; },
       "Cash flow fixing in row 1 of trade SWAP-1 is not finite: nan"},
      {"accrual", [](EvaluationResults& r) { r.cashflows->accrual_period[0] = kNaN; },
       "Cash flow accrual_period in row 0 of trade SWAP-1 is not finite: nan"},
      {"caplet strike", [](EvaluationResults& r) { r.cashflows->caplet_strike[1] = kInf; },
       "Cash flow caplet_strike in row 1 of trade SWAP-1 is not finite: inf"},
      {"floorlet strike", [](EvaluationResults& r) { r.cashflows->floorlet_strike[0] = -kInf; },
       "Cash flow floorlet_strike in row 0 of trade SWAP-1 is not finite: -inf"},
      {"rows in order",
       [](EvaluationResults& r) {
         // The scan goes row by row: the accrual in row 0 is reported although the fixing in row 1
         // is bad too. A scan that finished the fixing column before the accrual column would name
         // row 1.
         r.cashflows->fixing[1] = kNaN;
         r.cashflows->accrual_period[0] = kInf;
       },
       "Cash flow accrual_period in row 0 of trade SWAP-1 is not finite: inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EvaluationResults results = full_results(c.spoil);
    // The kind's prefix is added here, so the table above lists the message body alone.
    expect_cv_error([&] { results.require_finite(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

TEST(EvaluationResults, RequireFinitePassesExtremeFiniteNumbersAndAbsentMembers) {
  const struct {
    const char* name;
    std::function<void(EvaluationResults&)> spoil;
  } cases[] = {
      {"as built", [](EvaluationResults&) {}},
      {"largest and smallest doubles",
       [](EvaluationResults& r) {
         // The magnitude limits, subnormals and negative zero are unusual but finite, so a check
         // that looks at the bits must reject just infinities and NaNs.
         r.price = -std::numeric_limits<double>::max();
         r.fair_rate = std::numeric_limits<double>::denorm_min();
         r.cashflows->amount[0] = -0.0;
         r.sensitivities = SensitivityMap()
                               .with_instrument_keys({"A", "B", "C", "D"})
                               .with_values({std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                             -std::numeric_limits<double>::denorm_min(), -0.0});
       }},
      {"nothing answered", [](EvaluationResults& r) { r = EvaluationResults("SWAP-1", Date(2025, 1, 2)); }},
      // The map reports only labelled entries, so an unlabelled sensitivity is never shown.
      {"sensitivity without a label",
       [](EvaluationResults& r) {
         r.sensitivities = SensitivityMap().with_instrument_keys({"A"}).with_values({1.0, kNaN});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(full_results(c.spoil).require_finite());
  }
}

struct Position {
  double value;
};

// Each sweep adds into the same adjoint, as the tape does: a second sweep reports twice
// the derivative.
struct State {
  // Counts handler runs, which shows whether a repeated value request is answered again.
  int value_calls = 0;
  double adjoint = 0.0;
};

// Has handlers for two request kinds and none for the rest. Its methods are const, so what they
// change lives in the caller's state.
class FakePricer final {
 public:
  double handle_value(const Position& position, State& state) const {
    ++state.value_calls;
    return position.value;
  }
  SensitivityMap handle_sensitivities(const Position& position, State& state) const {
    // A position of 250 adds 2.5 per sweep. A second sweep on the same state would report 5.0,
    // which is how the last test detects one.
    state.adjoint += position.value / 100.0;
    return SensitivityMap().with_instrument_keys({"SOFR 1Y"}).with_values({state.adjoint});
  }
};

// A pricer answers the kinds it has handlers for, over its own position and state only.
static_assert(HandlesValue<FakePricer, Position, State> && HandlesSensitivities<FakePricer, Position, State>);
static_assert(!HandlesFairRate<FakePricer, Position, State> && !HandlesCashflows<FakePricer, Position, State>);
// The handlers take a `State&`, which an int cannot bind to, so the concept fails for a foreign
// state type.
static_assert(!HandlesValue<FakePricer, Position, int>);

// Repeats are treated differently by kind: a value asked for twice runs its handler twice, while
// sensitivities asked for twice are swept once. Kinds without a handler are skipped without an
// error and leave their members empty.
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
    // The state is fresh for each case, because a call count or adjoint carried over would spoil
    // the next case's numbers.
    State state;
    EvaluationResults results("P", Date(2025, 1, 2));
    answer_requests(pricer, Position{250.0}, state, std::span<const Request>(c.requests), results);
    EXPECT_EQ(results.price.has_value(), c.price);
    EXPECT_EQ(state.value_calls, c.value_calls);
    ASSERT_EQ(results.sensitivities.has_value(), c.sensitivities);
    if (c.sensitivities) {
      // 250 / 100 from a single sweep, even where the list asks for sensitivities twice.
      EXPECT_EQ(results.sensitivities->values(), std::vector<double>{2.5});
    }
    EXPECT_FALSE(results.z_spread || results.oas || results.fair_rate || results.cashflows);
    EXPECT_EQ(results.identifier, "P");
  }
}

}  // namespace
}  // namespace corvane
