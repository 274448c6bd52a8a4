/*
 * Drives `evaluate_closed_form` with stub pricers and a stub provider whose numbers show which
 * calls were made and in what order. In a run, the pricer states its market data request, the
 * provider answers it, a state is built from the answer, and the handlers for the requested kinds
 * share that state. Prices and sensitivities are therefore counters or markers, not valuations.
 * The cases cover request order, repeated and unhandled kinds, errors, the optional hooks and the
 * choice between a recorded and a plain valuation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "pricers/closedform/closed_form_evaluation.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

struct Contract {
  std::string identifier() const { return "C-1"; }
};
struct ContractPosition {
  const Contract& instrument() const { return contract; }
  Contract contract;
};

// Records each request it answers; fails when told to.
class RecordingProvider final : public MarketDataProvider {
 public:
  // Counts and stores the request before it can throw, so a failed fetch shows in `answered` too.
  MarketData handle_request(const MarketDataRequest& request) const override {
    ++answered;
    last_request = request;
    if (fail) throw CvError::not_found("Discount curve not found for index SOFR");
    return MarketData();
  }
  // When `fail` is set this returns empty without counting; otherwise it goes through
  // handle_request, so an answer is counted whichever entry is used.
  std::optional<MarketData> try_handle_request(const MarketDataRequest& request) const override {
    if (fail) return std::nullopt;
    return handle_request(request);
  }
  // The date the results must carry, and the one the dated hooks of StrictPricer receive.
  Date evaluation_date() const override { return Date(2025, 1, 2); }

  bool fail = false;
  // Mutable because the provider's interface is const, yet the tests need to see what was asked.
  mutable int answered = 0;
  mutable std::optional<MarketDataRequest> last_request;
};

// Built from the market data alone, where DatedState also takes the evaluation date. `calls` grows
// with each handler run on the same state, so its length gives a handler's place in the
// evaluation.
struct CountingState {
  explicit CountingState(MarketData) {}
  std::vector<std::string> calls;
  int sweeps = 0;
};

// Answers Value, Sensitivities and FairRate; each sweep adds one to the sensitivity, as a
// second sweep over the same tape would.
class CountingPricer {
 public:
  // An empty optional stands for a pricer with no request to state, which the evaluation must turn
  // into the caller's error message.
  std::optional<MarketDataRequest> market_data_request(const ContractPosition&) const {
    if (!states_request) return std::nullopt;
    return MarketDataRequest().with_fixings_request({});
  }
  double handle_value(const ContractPosition&, CountingState& state) const {
    state.calls.push_back("value");
    if (value_fails) throw CvError::invalid_value("strike must be positive");
    // The entry just pushed is counted, so a Value answered first gives 101 and one answered
    // second gives 102.
    return 100.0 + static_cast<double>(state.calls.size());
  }
  SensitivityMap handle_sensitivities(const ContractPosition&, CountingState& state) const {
    state.calls.push_back("sensitivities");
    ++state.sweeps;
    // Returns the sweep count as the sensitivity: 1.0 after one sweep, 2.0 if the same state were
    // swept again.
    return SensitivityMap().with_instrument_keys({"SOFR 1Y"}).with_values({static_cast<double>(state.sweeps)});
  }
  double handle_fair_rate(const ContractPosition&, CountingState& state) const {
    state.calls.push_back("fair rate");
    return 0.03;
  }

  bool states_request = true;
  bool value_fails = false;
};

// The state type is spelled out because no argument carries it; the last argument is the message
// expected when the pricer states no request.
EvaluationResults evaluate(const CountingPricer& pricer, const RecordingProvider& provider,
                           std::vector<Request> requests) {
  return evaluate_closed_form<CountingState>(pricer, ContractPosition(), requests, provider,
                                             "Missing market data request");
}

TEST(ClosedFormEvaluation, AnswersEachKindInRequestOrder) {
  const CountingPricer pricer;
  const RecordingProvider provider;
  // FairRate runs first and Value second, hence the price of 102; answering Value ahead of its
  // turn would give 101.
  const EvaluationResults results =
      evaluate(pricer, provider, {Request::FairRate, Request::Value, Request::Cashflows, Request::Sensitivities});
  EXPECT_EQ(results.identifier, "C-1");
  EXPECT_EQ(results.evaluation_date, Date(2025, 1, 2));
  EXPECT_EQ(results.fair_rate, 0.03);
  EXPECT_EQ(results.price, 102.0);  // the second call of the evaluation
  ASSERT_TRUE(results.sensitivities);
  EXPECT_FALSE(results.cashflows);  // passed over without a word
  EXPECT_EQ(provider.answered, 1);
}

TEST(ClosedFormEvaluation, ARepeatedSensitivitiesRequestGetsTheFirstMapWithoutSweepingAgain) {
  const CountingPricer pricer;
  const RecordingProvider provider;
  const EvaluationResults results =
      evaluate(pricer, provider, {Request::Sensitivities, Request::Value, Request::Sensitivities});
  ASSERT_TRUE(results.sensitivities);
  // A second sweep would have left 2.0 here, even with Value asked in between.
  EXPECT_EQ(results.sensitivities->values(), std::vector<double>{1.0});
}

TEST(ClosedFormEvaluation, NoKindsStillFetchesTheMarketData) {
  const CountingPricer pricer;
  RecordingProvider provider;
  const EvaluationResults results = evaluate(pricer, provider, {});
  EXPECT_EQ(provider.answered, 1);
  EXPECT_FALSE(results.price);
  EXPECT_FALSE(results.sensitivities);

  // With nothing to answer, a missing curve must still surface as an error.
  provider.fail = true;
  expect_cv_error([&] { (void)evaluate(pricer, provider, {}); }, CvErrorKind::NotFound,
                  "Not found error: Discount curve not found for index SOFR");
}

TEST(ClosedFormEvaluation, FailuresEndTheEvaluation) {
  CountingPricer pricer;
  const RecordingProvider provider;
  pricer.states_request = false;
  expect_cv_error([&] { (void)evaluate(pricer, provider, {Request::Value}); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Missing market data request");
  // Without a request the evaluation stops before it reaches the provider.
  EXPECT_EQ(provider.answered, 0);

  pricer.states_request = true;
  pricer.value_fails = true;
  // FairRate has been answered by the time Value throws, but the exception leaves the caller no
  // partial results.
  expect_cv_error([&] { (void)evaluate(pricer, provider, {Request::FairRate, Request::Value}); },
                  CvErrorKind::InvalidValue, "Invalid value error: strike must be positive");
}

// A pricer that checks its position first, asks by evaluation date and keeps the date in
// its state; it answers Value alone.
struct DatedState {
  DatedState(MarketData, Date evaluation_date) : date(evaluation_date) {}
  Date date;
  int values = 0;
};

class StrictPricer {
 public:
  // The comparison is strict, so a position evaluated on `last_date` itself passes.
  void validate_position(const ContractPosition&, Date evaluation_date) const {
    if (evaluation_date > last_date) throw CvError::invalid_value("Contract delivery precedes the evaluation date");
  }
  std::optional<MarketDataRequest> market_data_request(const ContractPosition&, Date evaluation_date) const {
    // Puts the evaluation date into a fixing request, where the test can read it back from the
    // provider's `last_request`.
    return MarketDataRequest().with_fixings_request({{MarketIndexKind::SOFR, evaluation_date, false}});
  }
  double handle_value(const ContractPosition&, DatedState& state) const {
    ++state.values;
    // Returns the state's date as a day count, so the price proves which date the state was built
    // with.
    return static_cast<double>(state.date.days_since_epoch());
  }
  Date last_date = Date(2030, 1, 1);
};

TEST(ClosedFormEvaluation, OptionalHooksRunWhereTheLoopPromises) {
  StrictPricer pricer;
  const RecordingProvider provider;
  const std::vector<Request> value{Request::Value};
  const EvaluationResults results =
      evaluate_closed_form<DatedState>(pricer, ContractPosition(), value, provider, "Missing market data request");
  EXPECT_EQ(results.price, static_cast<double>(Date(2025, 1, 2).days_since_epoch()));
  // Both optionals are asserted before the next line dereferences them.
  ASSERT_TRUE(provider.last_request && provider.last_request->fixings_request());
  EXPECT_EQ(provider.last_request->fixings_request()->front().date, Date(2025, 1, 2));

  // A kind it has no handler for is passed over, its result left empty, and the others answered.
  const std::vector<Request> mixed{Request::Value, Request::YieldToMaturity, Request::Cashflows, Request::FairRate};
  const EvaluationResults passed_over =
      evaluate_closed_form<DatedState>(pricer, ContractPosition(), mixed, provider, "Missing market data request");
  EXPECT_EQ(passed_over.price, results.price);
  EXPECT_FALSE(passed_over.cashflows);
  EXPECT_FALSE(passed_over.fair_rate);
  EXPECT_FALSE(passed_over.yield_to_maturity);

  // Moves the limit to two days before the provider's date of 2025-01-02, so validation must now
  // fail.
  pricer.last_date = Date(2024, 12, 31);
  // Earlier evaluations already raised the counter, so the check below compares with its level
  // here, not with zero.
  const int answered = provider.answered;
  expect_cv_error(
      [&] {
        (void)evaluate_closed_form<DatedState>(pricer, ContractPosition(), value, provider, "Missing market data request");
      },
      CvErrorKind::InvalidValue, "Invalid value error: Contract delivery precedes the evaluation date");
  EXPECT_EQ(provider.answered, answered);  // validated before any market data is asked for
}

// A pricer that values on plain doubles as well: the price says which run answered.
class TwoRoadPricer {
 public:
  std::optional<MarketDataRequest> market_data_request(const ContractPosition&) const {
    return MarketDataRequest().with_fixings_request({});
  }
  // The price marks the road taken: 1.0 from this handler, 2.0 from the plain one with the tape
  // off, -1.0 from the plain one with it on.
  double handle_value(const ContractPosition&, CountingState& state) const {
    state.calls.push_back("recorded value");
    return 1.0;
  }
  // -1 when it finds the tape recording.
  double handle_plain_value(const ContractPosition&, CountingState& state) const {
    state.calls.push_back("plain value");
    return Tape::is_recording() ? -1.0 : 2.0;
  }
  SensitivityMap handle_sensitivities(const ContractPosition&, CountingState& state) const {
    state.calls.push_back("sensitivities");
    return SensitivityMap().with_instrument_keys({"SOFR 1Y"}).with_values({1.0});
  }
  // Has no plain counterpart, so it must also serve a list whose Value takes the plain road.
  double handle_fair_rate(const ContractPosition&, CountingState& state) const {
    state.calls.push_back("fair rate");
    return 0.03;
  }
};

// Value comes off the tape exactly when no Sensitivities is asked anywhere in the list;
// the other kinds keep their own handlers.
TEST(ClosedFormEvaluation, AListWithoutSensitivitiesIsValuedOffTheTape) {
  const TwoRoadPricer pricer;
  const RecordingProvider provider;
  const auto evaluate_two_road = [&](std::vector<Request> requests) {
    return evaluate_closed_form<CountingState>(pricer, ContractPosition(), requests, provider,
                                               "Missing market data request");
  };
  // In "sensitivities after value" the price must be 1.0 although Value comes first, so the choice
  // has to rest on the whole list, not on the requests already answered.
  const struct {
    const char* name;
    std::vector<Request> requests;
    double price;
  } cases[] = {
      {"value alone", {Request::Value}, 2.0},
      {"value and fair rate", {Request::FairRate, Request::Value}, 2.0},
      {"sensitivities after value", {Request::Value, Request::Sensitivities}, 1.0},
      {"sensitivities first", {Request::Sensitivities, Request::Value}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EvaluationResults results = evaluate_two_road(c.requests);
    EXPECT_EQ(results.price, c.price);
    // Sensitivities must be filled exactly when the list asks for them, whichever road Value took.
    EXPECT_EQ(results.sensitivities.has_value(),
              std::find(c.requests.begin(), c.requests.end(), Request::Sensitivities) != c.requests.end());
  }

  // The caller's recording is paused for the plain run and back on afterwards.
  Tape::start_recording();
  EXPECT_EQ(evaluate_two_road({Request::Value}).price, 2.0);
  // EXPECT, unlike ASSERT, lets a failure carry on to the stop below, so the tape is not left
  // recording for later tests.
  EXPECT_TRUE(Tape::is_recording());
  Tape::stop_recording();
}

}  // namespace
}  // namespace corvane
