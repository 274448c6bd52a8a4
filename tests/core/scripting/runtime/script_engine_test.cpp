#include "scripting/runtime/script_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "scripting/evaluators/evaluator.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/lgm_test_market.hpp"
#include "support/script_support.hpp"
#include "support/seed_estimate.hpp"
#include "time/period.hpp"

namespace corvane {
namespace {

using testing::SeedEstimate;

const Date kToday = LgmTestMarket::today();  // 2025-01-15

ScriptEngine engine_of(const std::vector<CodedEvent>& coded, Date reference = kToday) {
  return script_engine_of(coded, reference);
}

// A market that answers every request on every date (no compact lists) with values that
// vary by path, and can be told to fail or to return the wrong number of dates.
class FixedAnswerModel final : public MarketModel {
 public:
  explicit FixedAnswerModel(std::uint64_t paths) : paths_(paths) {}

  std::uint64_t n_paths() const override { return paths_; }
  PathResponses generate_path(std::uint64_t path) const override {
    generated.push_back(path);
    if (failing_path == path) throw CvError::evaluation("no path");
    SimulationResponse<Dual> r;
    const double shift = 0.01 * static_cast<double>(path % 7);
    r.discount = Dual::constant(0.9 + shift);
    r.forward_rate = Dual::constant(0.02 + shift);
    r.fx = Dual::constant(1.0);
    r.spot = Dual::constant(100.0 * (1.0 + shift));
    return PathResponses(dates_returned.value_or(dates_.size()), std::vector<SimulationResponse<Dual>>(requests_.size(), r));
  }
  void set_evaluation_dates(std::vector<Date> dates) override { dates_ = std::move(dates); }
  void set_requests(std::vector<SimulationRequest> requests) override { requests_ = std::move(requests); }
  void set_request_dates(std::vector<std::optional<Date>>) override {}
  bool uses_compact_dated_requests() const override { return false; }
  SimulationResponse<Dual> resolve_request(Date, const SimulationRequest&) const override { return {}; }
  Dual resolve_discount_request(Date, const DiscountRequest&) const override { return Dual::constant(0.93); }
  Dual resolve_forward_rate_request(Date, const ForwardRateRequest&) const override { return Dual::constant(0.023); }
  Dual resolve_fx_request(Date, const SimulatedFxRequest&) const override { return Dual::constant(1.0); }
  Dual resolve_spot_request(Date, const SpotRequest&) const override { return Dual::constant(100.0); }
  Dual resolve_path_dependent_request(Date, const PathDependentRequest&) const override { return Dual::constant(0.0); }

  std::optional<std::uint64_t> failing_path;
  std::optional<std::size_t> dates_returned;
  mutable std::vector<std::uint64_t> generated;

 private:
  std::uint64_t paths_;
  std::vector<Date> dates_;
  std::vector<SimulationRequest> requests_;
};

const char* const kPaysOnDf = "x = Df(\"2030-01-15\"); npv = pays 100 * x;";

}  // namespace

TEST(ScriptEngine, CreationChecksTheEventDatesBeforeTheirOrder) {
  const Date before(2025, 1, 14);
  const struct {
    const char* name;
    std::vector<CodedEvent> events;
    std::string error;
  } cases[] = {
      {"no event", {}, "Invalid value error: a script must contain at least one event"},
      {"before the reference date", {{before, "x = 1;"}}, "Invalid value error: scripted event dates cannot precede the reference date"},
      {"out of order and before", {{Date(2025, 3, 1), "x = 1;"}, {before, "x = 1;"}},
       "Invalid value error: scripted event dates cannot precede the reference date"},
      {"out of order", {{Date(2025, 3, 1), "x = 1;"}, {Date(2025, 2, 1), "x = 1;"}},
       "Invalid value error: scripted events must be ordered by date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)engine_of(c.events); }, CvErrorKind::InvalidValue, c.error);
  }
  const ScriptEngine same_day = engine_of({{kToday, "x = 1;"}, {kToday, "y = x;"}});
  EXPECT_EQ(same_day.variable_names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(same_day.max_if_depth(), 0u);
  EXPECT_EQ(engine_of({{kToday, "x = 0; if x > 1 { if x > 2 { x = 3; } }"}}).max_if_depth(), 2u);
}

TEST(ScriptEngine, RefusesBadResultVariablesAndPathCountsBeforeAnyPath) {
  const ScriptEngine engine = engine_of({{Date(2026, 1, 15), kPaysOnDf}});
  FixedAnswerModel none(0);
  expect_cv_error([&] { (void)engine.evaluate(none, "missing"); }, CvErrorKind::NotFound,
                  "Not found error: result variable 'missing' is not defined by the script");
  expect_cv_error([&] { (void)engine.evaluate(none, "npv"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: market model exposes no paths");
  // The pilot paths follow the main ones; their addresses must not wrap around.
  FixedAnswerModel huge(ScriptEngine::kMaxPaths + 1);
  expect_cv_error([&] { (void)engine.evaluate(huge, "npv"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: market model exposes 18446744073709551551 paths; a script evaluates at most "
                  "18446744073709551550");
  EXPECT_TRUE(huge.generated.empty());
  EXPECT_EQ(Tape::mark(), 0u);
}

TEST(ScriptEngine, PilotPathsFollowTheMainPathsOnlyWithEnoughPathsAndAResult) {
  const ScriptEngine engine = engine_of({{Date(2026, 1, 15), kPaysOnDf}});
  const struct {
    std::uint64_t paths;
    bool result;
    std::uint64_t first_path;
    std::size_t generated;
  } cases[] = {{20, true, 20, 40},  {100, true, 100, 164}, {15, true, 0, 15}, {20, false, 0, 20},
               // Path 21 mirrors path 20, the last main path: the pilot starts at the next pair.
               {21, true, 22, 42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths);
    FixedAnswerModel model(c.paths);
    (void)engine.evaluate(model, c.result ? std::optional<std::string>("npv") : std::nullopt);
    ASSERT_EQ(model.generated.size(), c.generated);
    EXPECT_EQ(model.generated.front(), c.first_path);
    EXPECT_EQ(model.generated.back(), c.paths - 1);
  }
  // No market read, no control: a script that reads nothing runs its paths alone.
  FixedAnswerModel plain(20);
  (void)engine_of({{kToday, "x = 1;"}}).evaluate(plain, "x");
  EXPECT_EQ(plain.generated.front(), 0u);
}

TEST(ScriptEngine, PathFailuresNameThePathAndLeaveTheMarkAtZero) {
  const ScriptEngine engine = engine_of({{Date(2026, 1, 15), kPaysOnDf}});
  const struct {
    std::uint64_t failing;
    std::optional<std::size_t> dates;
    CvErrorKind kind;
    std::string error;
  } cases[] = {
      {7, std::nullopt, CvErrorKind::Context, "generating script path 7: Evaluation error: no path"},
      {23, std::nullopt, CvErrorKind::Context, "generating script pilot path 23: Evaluation error: no path"},
      {99, 2, CvErrorKind::Evaluation, "Evaluation error: model returned 2 dates for 1 scripted events"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FixedAnswerModel model(20);
    model.failing_path = c.failing;
    model.dates_returned = c.dates;
    Tape::start_recording();
    expect_cv_error([&] { (void)engine.evaluate(model, "npv"); }, c.kind, c.error);
    EXPECT_EQ(Tape::mark(), 0u);
    Tape::stop_recording();
  }
}

// The result variable is the product's value: a truth value, a text or an array there has no
// mean to report, on a pilot path as on a main one.
TEST(ScriptEngine, AResultVariableThatEndsAsNoNumberIsRefusedNamingItsKind) {
  const Date day(2026, 1, 15);
  const struct {
    const char* code;
    std::uint64_t paths;
    std::string error;
  } cases[] = {
      {"x = Df(\"2030-01-15\"); t = \"note\";", 20,
       "Evaluation error: result variable 't' ends as a text on pilot path 20: the result variable holds the product's "
       "value, a number on every path"},
      {"x = Df(\"2030-01-15\"); t = \"note\";", 4,
       "Evaluation error: result variable 't' ends as a text on path 0: the result variable holds the product's value, "
       "a number on every path"},
      {"t = [1, 2];", 20,
       "Evaluation error: result variable 't' ends as an array on path 0: the result variable holds the product's "
       "value, a number on every path"},
      {"t = true;", 4,
       "Evaluation error: result variable 't' ends as a truth value on path 0: the result variable holds the "
       "product's value, a number on every path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    FixedAnswerModel model(c.paths);
    expect_cv_error([&] { (void)engine_of({{day, c.code}}).evaluate(model, "t"); }, CvErrorKind::Evaluation, c.error);
  }
}

TEST(ScriptEngine, RefusesMeansThatAreNotFinite) {
  const struct {
    const char* script;
    std::string error;
  } cases[] = {
      {"x = 1 / 0;", "Evaluation error: script variable 'x' has no finite mean"},
      {"x = ln(0 - 1);", "Evaluation error: script variable 'x' has no finite mean"},
      {"pays 10 ** 400;", "Evaluation error: expected cash flow on 2026-01-15 is not finite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FixedAnswerModel model(3);
    expect_cv_error([&] { (void)engine_of({{Date(2026, 1, 15), c.script}}).evaluate(model, std::nullopt); },
                    CvErrorKind::Evaluation, c.error);
    EXPECT_EQ(Tape::mark(), 0u);
  }
}

const std::string kWorkLimitText =
    "Evaluation error: script work over all paths exceeds the limit of 1000000000 steps (nodes evaluated, loop rounds "
    "run and array elements built or copied)";

// A loop each path must run, too long for the paths together, is refused before the model
// gives a path; the pilot paths count with the others.
TEST(ScriptEngine, RefusesUpFrontWorkThatThePathsCannotFit) {
  const Date day(2026, 1, 15);
  // Each path: the block, x = 0 (2), the loop with its range and bounds (4), then 999,999
  // rounds of the round and x = x + i (5 each), and the range's 999,999 elements.
  const std::uint64_t loop_steps = 1 + 2 + 4 + 999'999 * 5 + 999'999;
  FixedAnswerModel model(1000);
  Tape::start_recording();
  expect_cv_error([&] { (void)engine_of({{day, "x = 0; for i in range(1, 999999) { x = x + i; }"}}).evaluate(model, "x"); },
                  CvErrorKind::Evaluation,
                  kWorkLimitText + ": each of 1000 paths takes at least " + std::to_string(loop_steps));
  EXPECT_TRUE(model.generated.empty());
  EXPECT_EQ(Tape::mark(), 0u);
  Tape::stop_recording();
  // 300 paths fit (9.0e8 steps); their 64 pilot paths do not.
  const std::uint64_t paying_steps = 1 + 5 + 4 + 999'999 * 2 + 999'999;
  FixedAnswerModel pilots(300);
  const ScriptEngine paying = engine_of({{day, "npv = pays 100 * Df(\"2030-01-15\"); for i in range(1, 999999) { 7; }"}});
  ASSERT_LE(300 * paying_steps, 1'000'000'000u);
  expect_cv_error([&] { (void)paying.evaluate(pilots, "npv"); }, CvErrorKind::Evaluation,
                  kWorkLimitText + ": each of 364 paths takes at least " + std::to_string(paying_steps));
  EXPECT_TRUE(pilots.generated.empty());
}

// Work that depends on the path is counted as the paths run, and the evaluation stops on
// the path that passes the limit.
TEST(ScriptEngine, WorkPastTheLimitFailsOnThePathThatPassesIt) {
  // Each path: the block, x = 0 (2), the loop (1), the array (4) and its 3 elements, then 3
  // rounds of the round and x = x + i (5 each): 26 steps.
  const std::vector<CodedEvent> events{{Date(2026, 1, 15), "x = 0; for i in [1, 2, 3] { x = x + i; }"}};
  const auto engine_with_work = [&](std::uint64_t work, std::uint64_t per_path) {
    EvaluationLimits limits;
    limits.work = work;
    limits.work_per_path = per_path;
    return script_engine_of(events, kToday, limits);
  };
  FixedAnswerModel enough(20);
  EXPECT_DOUBLE_EQ(engine_with_work(20 * 26, 0).evaluate(enough, "x").at("x"), 6.0);
  EXPECT_DOUBLE_EQ(engine_with_work(0, 26).evaluate(enough, "x").at("x"), 6.0);
  FixedAnswerModel model(20);
  expect_cv_error([&] { (void)engine_with_work(10 * 26 - 1, 0).evaluate(model, "x"); }, CvErrorKind::Context,
                  "evaluating script event 0 dated 2026-01-15: Evaluation error: script work over all paths exceeds the "
                  "limit of 259 steps (nodes evaluated, loop rounds run and array elements built or copied): n_paths 20 "
                  "may take 12 steps a path on average; the 9 paths run so far took 26 a path: price fewer paths, or "
                  "write the note so that fewer of its comparisons split its paths (see \"How a smoothed if goes on\" "
                  "in docs/scripting.md)");
  EXPECT_EQ(model.generated.size(), 10u);
  EXPECT_EQ(Tape::mark(), 0u);
  // The limit grows with the paths: 25 a path on average fails 20 paths of 26 within the 20th.
  FixedAnswerModel more(20);
  EXPECT_THROW((void)engine_with_work(0, 25).evaluate(more, "x"), CvError);
  EXPECT_EQ(more.generated.size(), 20u);
}

// A path that surely passes a limit of its own fails with that limit's error, on the first
// path, as it always has.
TEST(ScriptEngine, APathPastItsOwnLimitKeepsThatLimitsError) {
  const EvaluationLimits limits{50'000, 10'000, 32, 1'000'000, 1'000'000};
  const ScriptEngine engine =
      script_engine_of({{Date(2026, 1, 15), "for i in range(0, 9999) { 1; 2; 3; 4; 5; 6; }"}}, kToday, limits);
  FixedAnswerModel model(1000);
  expect_cv_error([&] { (void)engine.evaluate(model, std::nullopt); }, CvErrorKind::Context,
                  "evaluating script event 0 dated 2026-01-15: Evaluation error: script operations on one path exceed "
                  "the limit of 50000");
  EXPECT_EQ(model.generated.size(), 1u);
}

// The horizon a script's numeraire may move to: the date of its last payment, made on its
// own date or on its event's, wherever it stands in the script; none without a payment.
TEST(ScriptEngine, TheLastPaymentDateIsReadFromTheScript) {
  const struct {
    const char* script;
    std::optional<Date> last_payment;
  } cases[] = {
      {"npv = pays 100 * Df(\"2030-01-15\");", Date(2026, 1, 15)},
      {"x = Df(\"2030-01-15\"); if x > 0.8 { npv = pays 1 on \"2029-01-15\"; } pays 2 on \"2027-01-15\";",
       Date(2029, 1, 15)},
      {"s = 0; for i in range(1, 3) { s pays i on \"2031-01-15\"; }", Date(2031, 1, 15)},
      {"f = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-07-15\"); v = Df(\"2040-01-15\") * f;", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(engine_of({{Date(2026, 1, 15), c.script}}).last_payment_date(), c.last_payment);
  }
}

TEST(ScriptEngine, AveragesNumbersOverAllPathsAndCollectsCashflows) {
  const Date pay(2026, 1, 15);
  const ScriptEngine engine = engine_of({{kToday, "n = 3; flag = true; list = [1];"},
                                         {pay, "v = pays 100; w = pays 10 in \"USD\"; u = pays 5 on \"2026-07-15\";"}});
  FixedAnswerModel model(10);
  const auto [means, flows] = engine.evaluate_with_cashflows(model, std::nullopt);
  EXPECT_EQ(means.count("flag") + means.count("list"), 0u);
  EXPECT_DOUBLE_EQ(means.at("n"), 3.0);
  // Paid in an event after the reference date and deflated by the fallback numeraire 1 / 0.93.
  double v = 0.0;
  for (int p = 0; p < 10; ++p) v += 100.0 * (0.9 + 0.01 * (p % 7)) * 0.93 / 10.0;
  EXPECT_NEAR(means.at("v"), v, 1e-12);
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[0].date, pay);
  EXPECT_NEAR(flows[0].amount, 110.0, 1e-12);
  EXPECT_EQ(flows[1].date, Date(2026, 7, 15));
  EXPECT_NEAR(flows[1].amount, 5.0, 1e-12);
}

// The engine keeps year fractions parsed at construction by node; a copy that outlives its
// original must still value them right.
TEST(ScriptEngine, ACopyOutlivingItsOriginalValuesItsCoverages) {
  auto original = std::make_unique<ScriptEngine>(
      engine_of({{kToday, "tau = cvg(\"2025-01-15\", \"2025-07-15\", \"Actual365\"); x = tau * 2;"}}));
  const ScriptEngine copy = *original;
  original.reset();
  FixedAnswerModel model(3);
  const auto means = copy.evaluate(model, "x");
  EXPECT_DOUBLE_EQ(means.at("tau"), 181.0 / 365.0);
  EXPECT_DOUBLE_EQ(means.at("x"), 362.0 / 365.0);
}

namespace {

struct Sample {
  double mean = 0.0;
  double standard_error = 0.0;
  std::vector<std::map<std::string, Value>> paths;
};

// The engine's per-path values on the model's first n paths, as its own evaluation sees them.
Sample sample_paths(const ScriptEngine& engine, LgmMarketModel& model, const std::string& variable) {
  const auto means = engine.evaluate(model, std::nullopt);
  const auto fallbacks = engine.layout().fallback_numeraires(model, engine.reference_date());
  Sample s;
  double sum = 0.0;
  double squares = 0.0;
  const double n = static_cast<double>(model.n_paths());
  for (std::uint64_t i = 0; i < model.n_paths(); ++i) {
    s.paths.push_back(engine.evaluate_scenario(
        engine.scenario_from_path(model.generate_path(i), fallbacks, model.uses_compact_dated_requests())));
    const double x = s.paths.back().at(variable).as_number().value();
    sum += x;
    squares += x * x;
  }
  s.mean = means.at(variable);
  EXPECT_NEAR(s.mean, sum / n, 1e-9 * std::fabs(s.mean) + 1e-12);
  s.standard_error = std::sqrt(std::max(squares / n - (sum / n) * (sum / n), 0.0) / n);
  return s;
}

// The LGM market steps its factors from one evaluation date to the next, so the scripts
// below observe the market quarterly, as a structured product would, to keep the
// discretisation well inside the Monte Carlo error.
std::vector<CodedEvent> with_quarterly_observations(std::vector<CodedEvent> events) {
  std::vector<CodedEvent> all;
  for (Date d = kToday; d < events.back().date; d = d + Period::parse("3M")) all.push_back({d, "q = 0;"});
  for (CodedEvent& e : events) {
    const auto at = std::find_if(all.begin(), all.end(), [&](const CodedEvent& q) { return e.date < q.date; });
    all.insert(at, std::move(e));
  }
  return all;
}

double usd_df(const LgmTestMarket& market, Date d) { return market.curve(Currency::USD).discount_factor(d).value(); }

const char* const kCoupon =
    "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); tau = cvg(\"2027-01-15\", \"2027-07-15\", \"Actual365\");"
    "npv = pays 1000000 * f * tau on \"2027-07-15\";";

}  // namespace

TEST(ScriptEngine, AFixedPaymentIsWorthItsAmountTimesTheDiscountFactor) {
  LgmTestMarket market;
  market.model->set_n_paths(2000);
  const Date pay(2030, 1, 15);
  const ScriptEngine engine = engine_of(with_quarterly_observations({{pay, "npv = pays 250;"}}));
  const Sample s = sample_paths(engine, *market.model, "npv");
  EXPECT_GT(s.standard_error, 0.0);
  EXPECT_NEAR(s.mean, 250.0 * usd_df(market, pay), 3.0 * s.standard_error);
}

TEST(ScriptEngine, AForwardCouponIsWorthTheNotionalTimesTheDiscountFactorsDifference) {
  LgmTestMarket market;
  market.model->set_n_paths(2000);
  const ScriptEngine engine = engine_of(with_quarterly_observations({{Date(2027, 1, 15), kCoupon}}));
  const Sample s = sample_paths(engine, *market.model, "npv");
  const double expected = 1e6 * (usd_df(market, Date(2027, 1, 15)) - usd_df(market, Date(2027, 7, 15)));
  EXPECT_NEAR(s.mean, expected, 3.0 * s.standard_error);
}

TEST(ScriptEngine, CapMinusFloorIsTheSwapletOnEveryPath) {
  LgmTestMarket market;
  market.model->set_n_paths(200);
  const ScriptEngine engine = engine_of(
      {{Date(2027, 1, 15),
        "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); tau = cvg(\"2027-01-15\", \"2027-07-15\", \"Actual365\");"
        "k = 0.03; cap = pays 1000000 * max(f - k, 0) * tau on \"2027-07-15\";"
        "floor = pays 1000000 * max(k - f, 0) * tau on \"2027-07-15\";"
        "swaplet = pays 1000000 * (f - k) * tau on \"2027-07-15\";"}});
  const Sample s = sample_paths(engine, *market.model, "swaplet");
  int in_the_money = 0;
  for (const auto& path : s.paths) {
    const double cap = path.at("cap").as_number().value();
    const double floor = path.at("floor").as_number().value();
    EXPECT_NEAR(cap - floor, path.at("swaplet").as_number().value(), 1e-9);
    in_the_money += cap > 0.0 ? 1 : 0;
  }
  EXPECT_GT(in_the_money, 0);
  EXPECT_LT(in_the_money, 200);
}

// The controls correct a payoff without kinks whose runs of paths they steady, here a coupon
// on a forward that they replicate; they leave the plain mean, to the last bit, to a payoff
// with a kink (a capped coupon, whose error on antithetic Sobol points they doubled) and to a
// smooth one they do not steady (the inverse of a discount factor).
TEST(ScriptEngine, ControlsCorrectOnlyThePayoffsTheySteady) {
  const struct {
    const char* name;
    const char* script;
    bool corrected;
  } cases[] = {
      {"forward coupon", kCoupon, true},
      {"capped coupon",
       "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); tau = cvg(\"2027-01-15\", \"2027-07-15\", \"Actual365\");"
       "npv = pays 1000000 * min(f, 0.035) * tau on \"2027-07-15\";",
       false},
      {"inverse discount factor", "npv = pays 1000 / Df(\"2030-01-15\");", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptEngine engine = engine_of(with_quarterly_observations({{Date(2027, 1, 15), c.script}}));
    SeedEstimate plain, controlled;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      LgmTestMarket market;
      market.model->set_n_paths(256);
      market.model->set_seed(seed);
      plain.add(engine.evaluate(*market.model, std::nullopt).at("npv"));
      controlled.add(engine.evaluate(*market.model, "npv").at("npv"));
      if (!c.corrected) {
        EXPECT_EQ(controlled.runs.back(), plain.runs.back());
      }
    }
    EXPECT_GT(plain.standard_error(), 0.0);
    if (c.corrected) {
      EXPECT_LT(controlled.standard_error(), 0.01 * plain.standard_error());
      EXPECT_NEAR(controlled.mean(), plain.mean(), 3.0 * plain.standard_error());
    }
  }
}

TEST(ScriptEngine, SmoothedDigitalStaysWithinThePayoutOfThePathsInsideTheRamp) {
  LgmTestMarket market;
  market.model->set_n_paths(1000);
  const ScriptEngine engine = engine_of(
      {{Date(2027, 1, 15),
        "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); d = 0;"
        "if f > 0.0305 { d = pays 100 on \"2027-07-15\"; }"}});
  ASSERT_EQ(engine.max_if_depth(), 1u);
  const Sample smoothed = sample_paths(engine, *market.model, "d");
  const auto fallbacks = engine.layout().fallback_numeraires(*market.model, kToday);
  double plain_mean = 0.0;
  double bound = 0.0;
  std::size_t inside = 0;
  for (std::uint64_t i = 0; i < market.model->n_paths(); ++i) {
    const auto scenario = engine.scenario_from_path(market.model->generate_path(i), fallbacks, true);
    SingleScenarioEvaluator plain(engine.variable_count());
    plain.set_scenario(&scenario);
    const double d_plain = plain.visit_events(engine.events(), engine.variable_names()).at("d").as_number().value();
    const double d_smooth = smoothed.paths[i].at("d").as_number().value();
    const double f = scenario[0].get_fwd(0).value();
    const double payout = 100.0 * scenario[0].get_df(0).value() / scenario[0].numeraire.value();
    plain_mean += d_plain / 1000.0;
    if (std::fabs(f - 0.0305) < 0.01 * std::fmax(std::fabs(f), 0.0305)) {
      ++inside;
      bound += payout / 1000.0;
    } else {
      EXPECT_DOUBLE_EQ(d_smooth, d_plain);
    }
  }
  EXPECT_GT(inside, 0u);
  EXPECT_LE(std::fabs(smoothed.mean - plain_mean), bound + 1e-12);
}

namespace {

// A one-currency LGM market whose every input is a parameter: five discount factors, the
// mean reversion and two volatilities. Under a recording tape each is a leaf.
struct ParameterMarket {
  static constexpr std::size_t kParameters = 8;

  explicit ParameterMarket(const std::vector<double>& p, std::uint64_t paths) {
    std::vector<Date> dates;
    for (const int years : {0, 1, 5, 10, 30}) dates.emplace_back(2025 + years, 1, 15);
    for (std::size_t k = 0; k < kParameters; ++k) inputs.emplace_back(p[k]);
    curve = std::make_unique<DiscountTermStructure<Dual>>(dates, std::vector<Dual>(inputs.begin(), inputs.begin() + 5),
                                                          DayCounter::Actual365, Interpolator::LogLinear, true);
    model = std::make_unique<LgmMarketModel>(Currency::USD, MarketIndexKind::SOFR, kToday, DayCounter::Actual365);
    model->add_curve_model(MarketIndexKind::SOFR,
                           LgmRateModel<Dual>::new_piecewise(inputs[5], {{0.0, inputs[6]}, {1.0, inputs[7]}}, *curve));
    model->set_n_paths(paths);
  }

  static std::vector<double> base() {
    std::vector<double> p;
    for (const int years : {0, 1, 5, 10, 30}) p.push_back(std::exp(-0.03 * years));
    p.insert(p.end(), {0.03, 0.01, 0.02});
    return p;
  }

  std::vector<Dual> inputs;
  std::unique_ptr<DiscountTermStructure<Dual>> curve;
  std::unique_ptr<LgmMarketModel> model;
};

// The central difference of `variable`'s mean in parameter k, each side a re-run on a market
// built afresh from the bumped parameters.
template <class Market>
double rerun_slope(const ScriptEngine& engine, const std::string& variable, const std::vector<double>& base,
                   std::size_t k, std::uint64_t paths) {
  return central_difference(
      [&](double x) {
        std::vector<double> p = base;
        p[k] = x;
        Market bumped(p, paths);
        return engine.evaluate(*bumped.model, variable).at(variable);
      },
      base[k]);
}

}  // namespace

TEST(ScriptEngine, SensitivitiesMatchCentralDifferencesOfReRuns) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"forward coupon", kCoupon},
      {"capped coupon",
       "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); tau = cvg(\"2027-01-15\", \"2027-07-15\", \"Actual365\");"
       "npv = pays 1000000 * min(f, 0.031) * tau on \"2027-07-15\";"},
  };
  // Fewer than 16 paths: the betas, fitted on plain numbers, are not in play.
  constexpr std::uint64_t kPaths = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptEngine engine = engine_of({{Date(2027, 1, 15), c.script}});
    const std::vector<double> base = ParameterMarket::base();
    Tape::start_recording();
    ParameterMarket recorded_market(base, kPaths);
    const double value = engine.evaluate(*recorded_market.model, "npv").at("npv");
    std::vector<double> adjoints;
    for (const Dual& input : recorded_market.inputs) adjoints.push_back(v_part(input.adjoint()));
    Tape::stop_recording();
    EXPECT_EQ(Tape::mark(), 0u);

    for (std::size_t k = 1; k < ParameterMarket::kParameters; ++k) {
      SCOPED_TRACE(k);
      const double expected = rerun_slope<ParameterMarket>(engine, "npv", base, k, kPaths);
      EXPECT_NEAR(adjoints[k], expected, 1e-6 * std::fabs(expected) + 1e-9 * std::fabs(value));
    }
    // Only the pillars around the coupon's dates move it.
    EXPECT_NE(adjoints[2], 0.0);
    EXPECT_EQ(adjoints[4], 0.0);
  }
}

namespace {

// ParameterMarket with a term SOFR curve besides, on five more discount factors (inputs 8 to
// 12, 30 basis points above SOFR), that moves with SOFR's factor by its law.
struct SpreadCurveMarket : ParameterMarket {
  static constexpr std::size_t kParameters = ParameterMarket::kParameters + 5;

  SpreadCurveMarket(const std::vector<double>& p, std::uint64_t paths) : ParameterMarket(p, paths) {
    for (std::size_t k = ParameterMarket::kParameters; k < kParameters; ++k) inputs.emplace_back(p[k]);
    std::vector<Date> dates;
    for (const int years : {0, 1, 5, 10, 30}) dates.emplace_back(2025 + years, 1, 15);
    term = std::make_unique<DiscountTermStructure<Dual>>(
        dates, std::vector<Dual>(inputs.begin() + ParameterMarket::kParameters, inputs.end()), DayCounter::Actual365,
        Interpolator::LogLinear, true);
    model->add_curve_model(MarketIndexKind::TermSOFR3m,
                           LgmRateModel<Dual>::new_piecewise(inputs[5], {{0.0, inputs[6]}, {1.0, inputs[7]}}, *term));
  }

  static std::vector<double> base() {
    std::vector<double> p = ParameterMarket::base();
    for (const int years : {0, 1, 5, 10, 30}) p.push_back(std::exp(-0.033 * years));
    return p;
  }

  std::unique_ptr<DiscountTermStructure<Dual>> term;
};

}  // namespace

// With control variates in play, a read of a curve other than the discount index has a mean
// today that depends on both curves (its discount factors against SOFR's to the event's
// date); the sensitivities to the pillars of both stay those of re-runs.
TEST(ScriptEngine, ControlsOnAReadOfAnotherCurveKeepTheSensitivitiesToBothCurves) {
  const ScriptEngine engine =
      engine_of({{kToday, "v = 0;"}, {Date(2028, 1, 15), "v = pays Df(\"2032-01-15\", \"TermSOFR3m\");"}});
  constexpr std::uint64_t kPaths = 1024;
  static_assert(kPaths >= ScriptEngine::kMinControlPaths);
  const std::vector<double> base = SpreadCurveMarket::base();
  Tape::start_recording();
  SpreadCurveMarket recorded_market(base, kPaths);
  (void)engine.evaluate(*recorded_market.model, "v");
  std::vector<double> adjoints;
  for (const Dual& input : recorded_market.inputs) adjoints.push_back(v_part(input.adjoint()));
  Tape::stop_recording();

  // The pillars after today's of both curves. A re-run also refits the betas, which the
  // sensitivities hold fixed: that moves the mean by the controls' own sampling error only,
  // about 1e-4 of the slope here, against slopes off by two thirds with the means off the tape.
  for (const std::size_t k : {1, 2, 3, 4, 9, 10, 11, 12}) {
    SCOPED_TRACE(k);
    const double expected = rerun_slope<SpreadCurveMarket>(engine, "v", base, k, kPaths);
    EXPECT_NEAR(adjoints[k], expected, 1e-3 * std::fabs(expected) + 1e-9);
  }
}

namespace {

// ParameterMarket whose numeraire is the bond to 2045-01-15, as the script road moves it for
// a script paying then.
struct LongDatedMarket : ParameterMarket {
  LongDatedMarket(const std::vector<double>& p, std::uint64_t paths) : ParameterMarket(p, paths) {
    model->set_numeraire_horizon(Date(2045, 1, 15));
  }
};

// The adjoints of `variable`'s mean in every parameter but today's discount factor, after one
// recorded evaluation on Market.
template <class Market>
std::vector<double> recorded_adjoints(const ScriptEngine& engine, const std::string& variable, std::uint64_t paths) {
  Tape::start_recording();
  Market market(ParameterMarket::base(), paths);
  (void)engine.evaluate(*market.model, variable);
  std::vector<double> adjoints;
  for (const Dual& input : market.inputs) adjoints.push_back(v_part(input.adjoint()));
  Tape::stop_recording();
  return adjoints;
}

}  // namespace

// Under the moved numeraire the shift -H(T*) and the drifts it adds are recorded with the
// model's terms, so a long-dated option's sensitivities are still those of re-runs.
TEST(ScriptEngine, LongDatedSensitivitiesUnderAMovedNumeraireMatchReRuns) {
  const ScriptEngine engine = engine_of(
      {{kToday, "v = 0;"}, {Date(2045, 1, 15), "v = pays 1000000 * max(Df(\"2055-01-15\") - 0.72, 0);"}});
  constexpr std::uint64_t kPaths = 12;
  const std::vector<double> adjoints = recorded_adjoints<LongDatedMarket>(engine, "v", kPaths);
  for (std::size_t k = 1; k < ParameterMarket::kParameters; ++k) {
    SCOPED_TRACE(k);
    const double expected = rerun_slope<LongDatedMarket>(engine, "v", ParameterMarket::base(), k, kPaths);
    EXPECT_NEAR(adjoints[k], expected, 1e-6 * std::fabs(expected) + 1e-6);
  }
  // The bond to 2055 and the numeraire's bond to 2045 lie between the 10Y and 30Y pillars.
  for (const std::size_t k : {3, 4, 5, 6, 7}) EXPECT_NE(adjoints[k], 0.0) << k;
}

// A smooth payoff's paths sweep the corrected result; when the runs of paths then show that
// the correction does not pay, the plain mean is returned and the paths are swept again, so
// the sensitivities are the plain mean's, as re-runs (which make the same choice) find them.
TEST(ScriptEngine, ACorrectionThatDoesNotPayLeavesThePlainMeansSensitivities) {
  const ScriptEngine engine = engine_of({{kToday, "v = 0;"}, {Date(2028, 1, 15), "v = pays 1000 / Df(\"2032-01-15\");"}});
  ASSERT_TRUE(engine.smooth("v"));
  constexpr std::uint64_t kPaths = 1024;
  ParameterMarket market(ParameterMarket::base(), kPaths);
  EXPECT_EQ(engine.evaluate(*market.model, "v").at("v"), engine.evaluate(*market.model, std::nullopt).at("v"));
  const std::vector<double> adjoints = recorded_adjoints<ParameterMarket>(engine, "v", kPaths);
  for (const std::size_t k : {1, 2, 3, 5, 6, 7}) {
    SCOPED_TRACE(k);
    const double expected = rerun_slope<ParameterMarket>(engine, "v", ParameterMarket::base(), k, kPaths);
    EXPECT_NEAR(adjoints[k], expected, 1e-6 * std::fabs(expected) + 1e-9);
  }
}

TEST(ScriptEngine, TheSmoothedDigitalHasFiniteNonzeroSensitivities) {
  const ScriptEngine engine = engine_of(
      {{Date(2027, 1, 15),
        "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); d = 0;"
        "if f > 0.0305 { d = pays 100 on \"2027-07-15\"; }"}});
  Tape::start_recording();
  ParameterMarket market(ParameterMarket::base(), 500);
  (void)engine.evaluate(*market.model, "d");
  for (std::size_t k = 1; k < ParameterMarket::kParameters; ++k) {
    SCOPED_TRACE(k);
    const double a = v_part(market.inputs[k].adjoint());
    EXPECT_TRUE(std::isfinite(a));
    if (k < 3) {  // the 10Y and 30Y pillars lie beyond the digital's dates
      EXPECT_NE(a, 0.0);
    }
  }
  Tape::stop_recording();
}

namespace {

// The digitals on SOFR and a range accrual: rates compared with numbers, which sit on no point.
const char* const kDigitalRead = "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); d = 0; ";

std::vector<CodedEvent> digital_on(const std::string& comparison) {
  return {{Date(2027, 1, 15), kDigitalRead + ("if f " + comparison + " 0.0305 { d = pays 100 on \"2027-07-15\"; }")}};
}

// Redeemed at 100 on the first quarterly fixing at or below 3.05 %, else at the end: its paths
// split where a fixing falls in its ramp, and the flag decides on each branch.
std::vector<CodedEvent> autocall() {
  std::vector<CodedEvent> events{{kToday, "alive = 1; d = 0;"}};
  const char* const quarters[] = {"2026-01-15", "2026-04-15", "2026-07-15", "2026-10-15", "2027-01-15"};
  for (std::size_t k = 0; k + 1 < std::size(quarters); ++k) {
    const std::string start = quarters[k];
    const std::string end = quarters[k + 1];
    std::string code = "f = RateIndex(\"SOFR\", \"" + start + "\", \"" + end + "\"); "
                       "if alive == 1 and f <= 0.0305 { d = d + pays 100 on \"" + end + "\"; alive = 0; }";
    if (k + 2 == std::size(quarters)) code += " if alive == 1 { d = d + pays 100 on \"" + end + "\"; alive = 0; }";
    events.push_back({Date::parse(start, "%Y-%m-%d"), code});
  }
  return events;
}

// A coupon collared at 0 and 3.05 %, called where it reaches its cap, and a TARN whose paid
// coupons are kept in an array and summed, over four quarters: notes whose comparisons sit on
// their bounds, and whose mins and maxes split their paths. Each number is offset by 1, so that the
// ramps of its min and max, 2 % of the larger argument wide, hold most paths: most paths split.
std::vector<CodedEvent> bounded_note(bool tarn) {
  std::vector<CodedEvent> events{{kToday, "alive = 1; d = 0; c = 1; acc = 0; paid = [];"}};
  const char* const quarters[] = {"2026-01-15", "2026-04-15", "2026-07-15", "2026-10-15", "2027-01-15"};
  for (std::size_t k = 0; k + 1 < std::size(quarters); ++k) {
    const std::string end = quarters[k + 1];
    std::string code = "f = RateIndex(\"SOFR\", \"" + std::string(quarters[k]) + "\", \"" + end + "\"); ";
    code += tarn ? "a = min(0.25 * f + 1, 2.016 - acc); if alive == 1 { d = d + pays 100 * (a - 1) on \"" + end +
                       "\"; paid.append(a); } acc = 0; for x in paid { acc = acc + x; } "
                       "if alive == 1 and acc >= 2.016 { d = d + pays 100 on \"" + end + "\"; alive = 0; }"
                 : "if alive == 1 { c = min(max(f + 1, 1), 1.0305); d = d + pays 100 * (c - 1) on \"" + end +
                       "\"; } if alive == 1 and c >= 1.0305 { d = d + pays 100 on \"" + end + "\"; alive = 0; }";
    if (k + 2 == std::size(quarters)) code += " if alive == 1 { d = d + pays 100 on \"" + end + "\"; alive = 0; }";
    events.push_back({Date::parse(quarters[k], "%Y-%m-%d"), code});
  }
  return events;
}

std::vector<CodedEvent> range_accrual() {
  std::vector<CodedEvent> events{{kToday, "d = 0; inside = 0;"}};
  for (const char* start : {"2026-01-15", "2026-04-15", "2026-07-15", "2026-10-15"}) {
    const Date d = Date::parse(start, "%Y-%m-%d");
    events.push_back({d, "r = RateIndex(\"SOFR\", \"" + std::string(start) + "\", \"" +
                             (d + Period::parse("3M")).to_str("%Y-%m-%d") +
                             "\"); if r > 0.029 and r < 0.032 { inside = inside + 1; }"});
  }
  events.push_back({Date(2027, 1, 15), "d = pays 1000000 * 0.05 * inside / 4;"});
  return events;
}

// The engine's events with every smoothed if made to split, run by a smoothed evaluator with the
// engine's programs.
Value split_run(const ScriptEngine& engine, const std::vector<SimulationData>& scenario, const std::string& variable) {
  EventStream events = engine.events();
  std::function<void(Node&)> split = [&](Node& node) {
    if (node.is_leaf()) return;
    if (node.kind() == NodeKind::If) node.if_data().splits = true;
    for (Node& child : node.kind() == NodeKind::If ? node.if_children() : node.children_mut()) split(child);
  };
  for (Event& e : events.events()) split(e.root);
  FuzzyEvaluator evaluator(engine.variable_count(), {}, engine.ramp_scale());
  evaluator.set_programs(&engine.programs());
  evaluator.set_scenario(&scenario);
  return evaluator.visit_events(events, engine.variable_names()).at(variable);
}

// The adjoints the value leaves on everything recorded before the mark, zeroed again after.
std::vector<double> adjoints_below_mark(const Dual& value) {
  if (value.has_node()) value.backward_to_mark();
  std::vector<double> out(Tape::mark());
  Tape::take_adjoints_to_mark(out);
  return out;
}

}  // namespace

// Where nothing a smoothed if assigns reaches a decision, the engine blends it, and keeping the
// branches apart changes nothing but the rounding: on every path the digitals and the range
// accrual value and sweep as their branches do.
TEST(ScriptEngine, DigitalsAndARangeAccrualValueAsTheirBranchesDo) {
  const struct {
    const char* name;
    std::vector<CodedEvent> events;
  } cases[] = {{"f > K", digital_on(">")},   {"f >= K", digital_on(">=")}, {"f < K", digital_on("<")},
               {"f <= K", digital_on("<=")}, {"range accrual", range_accrual()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptEngine engine = engine_of(c.events);
    Tape::start_recording();
    ParameterMarket market(ParameterMarket::base(), 200);
    const bool compact = engine.set_up_model(*market.model);
    const auto fallbacks = engine.layout().fallback_numeraires(*market.model, kToday);
    const std::size_t before_paths = Tape::size();
    std::size_t split = 0;
    for (std::uint64_t i = 0; i < market.model->n_paths(); ++i) {
      Tape::rewind_to(before_paths);
      const auto scenario = engine.scenario_from_path(market.model->generate_path(i), fallbacks, compact);
      Tape::set_mark();
      const std::unique_ptr<ScriptEvaluator> evaluator = engine.new_evaluator();
      evaluator->set_scenario(&scenario);
      const Dual blended = evaluator->visit_events(engine.events(), engine.variable_names()).at("d").as_number();
      ASSERT_EQ(evaluator->branches_run(), 1u);
      const std::vector<double> blended_adjoints = adjoints_below_mark(blended);
      const Dual branched = split_run(engine, scenario, "d").as_number();
      split += branched.has_node() && blended.value() != 0.0 && blended.value() != 100.0 ? 1 : 0;
      const std::vector<double> branched_adjoints = adjoints_below_mark(branched);
      ASSERT_NEAR(branched.value(), blended.value(), 1e-12 * (1.0 + std::fabs(blended.value()))) << i;
      ASSERT_EQ(branched_adjoints.size(), blended_adjoints.size());
      for (std::size_t k = 0; k < blended_adjoints.size(); ++k) {
        ASSERT_NEAR(branched_adjoints[k], blended_adjoints[k], 1e-9 * (1.0 + std::fabs(blended_adjoints[k]))) << i;
      }
    }
    Tape::reset_mark();
    Tape::stop_recording();
    EXPECT_GT(split, 0u);
  }
}

// Smoothed, each is a continuous function of the market on every path, and its sensitivities
// are those of re-runs on a market built afresh; so are those of a count decided as written and
// of a target that a capped last coupon reaches, which ramps on the min's own comparison. Up to
// one thing: a centred ramp is 2 % of the larger side of its comparison wide, as the path has it,
// and where the rate is that side a re-run moves the width too, which the sensitivities leave
// out: at most 1 % of what a path in such a ramp adds.
TEST(ScriptEngine, SmoothedDigitalsAndTiesHaveTheSensitivitiesOfReRuns) {
  const std::string count_fixings =
      "f = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\"); if f < 0.0305 { n = n + 1; } ";
  const std::string capped_coupon =
      "f = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\"); a = min(0.25 * f, 0.03 - acc); "
      "if acc + a >= 0.03 { d = pays 100 on \"2026-04-15\"; } acc = acc + a; ";
  const struct {
    const char* name;
    std::vector<CodedEvent> events;
    double tolerance;
  } cases[] = {
      {"f > K", digital_on(">"), 2e-2},
      {"f >= K", digital_on(">="), 2e-2},
      {"f < K", digital_on("<"), 2e-2},
      {"f <= K", digital_on("<="), 2e-2},
      {"range accrual", range_accrual(), 2e-2},
      {"count", {{kToday, "n = 0; d = 0;"},
                 {Date(2026, 1, 15), count_fixings + "if n >= 1 { d = pays 100 on \"2026-04-15\"; }"}}, 2e-2},
      {"target", {{kToday, "acc = 0.0225; d = 0;"}, {Date(2026, 1, 15), capped_coupon}}, 2e-2},
      {"autocall", autocall(), 2e-2},
      {"collared coupon called at its cap", bounded_note(false), 2e-2},
      {"TARN summed from an array", bounded_note(true), 2e-2},
  };
  constexpr std::uint64_t kPaths = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptEngine engine = engine_of(c.events);
    const std::vector<double> adjoints = recorded_adjoints<ParameterMarket>(engine, "d", kPaths);
    for (std::size_t k = 1; k < ParameterMarket::kParameters; ++k) {
      SCOPED_TRACE(k);
      const double expected = rerun_slope<ParameterMarket>(engine, "d", ParameterMarket::base(), k, kPaths);
      EXPECT_NEAR(adjoints[k], expected, c.tolerance * std::fabs(expected) + 1e-7);
    }
    EXPECT_NE(adjoints[2], 0.0);
  }
}

TEST(ScriptEngine, TheTapeHoldsOnePathHoweverManyPathsRun) {
  const ScriptEngine engine = engine_of({{Date(2027, 1, 15), kCoupon}});
  auto size_after = [&](std::uint64_t paths) {
    Tape::start_recording();
    ParameterMarket market(ParameterMarket::base(), paths);
    (void)engine.evaluate(*market.model, "npv");
    const std::size_t size = Tape::size();
    Tape::stop_recording();
    return size;
  };
  EXPECT_EQ(size_after(10'000), size_after(16));
}

TEST(ScriptEngine, PaymentsOfOneEngineEvaluateAlikeOnManyThreads) {
  const auto engine = std::make_shared<const ScriptEngine>(engine_of(
      {{Date(2026, 1, 15), "s = Spot(\"STOCK1\"); a = pays max(s - 100, 0);"},
       {Date(2027, 1, 15), "f = RateIndex(\"SOFR\", \"2027-01-15\", \"2027-07-15\"); b = 0; if f > 0.02 { b = pays 1000 * f on \"2027-07-15\"; }"}}));
  auto responses_of = [&](int path) {
    std::vector<SimulationResponse<Dual>> list(engine->requests().size());
    for (SimulationResponse<Dual>& r : list) {
      r.discount = Dual::constant(0.95 - 0.001 * path);
      r.forward_rate = Dual::constant(0.015 + 0.0005 * path);
      r.fx = Dual::constant(1.0);
      r.spot = Dual::constant(90.0 + path);
    }
    return list;
  };
  constexpr int kPaths = 40;
  auto all_payments = [&] {
    std::vector<double> out;
    for (int p = 0; p < kPaths; ++p) {
      const auto responses = responses_of(p);
      for (std::size_t payment = 0; payment < 2; ++payment) {
        out.push_back(engine->evaluate_payment(payment, kToday, responses).value());
      }
    }
    return out;
  };
  const std::vector<double> serial = all_payments();
  std::vector<std::vector<double>> parallel(4);
  std::vector<std::thread> threads;
  for (auto& result : parallel) threads.emplace_back([&] { result = all_payments(); });
  for (auto& t : threads) t.join();
  for (const auto& result : parallel) EXPECT_EQ(result, serial);
  EXPECT_DOUBLE_EQ(serial[2 * 20], 10.0);  // path 20: spot 110
}

// A note built to split at every weekly fixing (each compared with 1000 plus about its forward, a
// ramp some 5.6 wide that every fixing falls in) over ten weeks: on 1,024 branches a path keeps
// every way apart, on 16 it draws the ways of its later weeks. Path by path the two differ by the
// draws alone, whose mean is 0: the mean difference over the paths lies within three of its
// standard errors, and only the smaller budget draws.
TEST(ScriptEngine, APathPastItsBranchesDrawsWithinErrorOfOneThatKeepsThemAll) {
  std::vector<CodedEvent> events{{kToday, "n = 0; x = 0;"}};
  for (int week = 1; week <= 10; ++week) {
    const Date start = kToday + 7 * week;
    events.push_back({start, "L = RateIndex(\"SOFR\", \"" + start.to_string() + "\", \"" + (start + 7).to_string() +
                                 "\"); if L + 1000 > 1000.03 { n = n + 1; } if n > " + std::to_string(week / 2) +
                                 " { x = x + 1; }"});
  }
  const auto engine_with = [&](std::size_t branches) {
    EvaluationLimits limits;
    limits.branches = branches;
    return script_engine_of(events, kToday, limits);
  };
  const ScriptEngine all = engine_with(1024);
  const ScriptEngine few = engine_with(16);
  constexpr std::uint64_t kPaths = 400;
  ParameterMarket market(ParameterMarket::base(), kPaths);
  const bool compact = all.set_up_model(*market.model);
  const auto fallbacks = all.layout().fallback_numeraires(*market.model, kToday);
  double sum = 0.0;
  double squares = 0.0;
  std::size_t drawn = 0;
  for (std::uint64_t p = 0; p < kPaths; ++p) {
    const auto scenario = all.scenario_from_path(market.model->generate_path(p), fallbacks, compact);
    const auto x_of = [&](const ScriptEngine& engine, bool& drew) {
      const std::unique_ptr<ScriptEvaluator> evaluator = engine.new_evaluator();
      dynamic_cast<FuzzyEvaluator&>(*evaluator).set_path_key(p);
      evaluator->set_scenario(&scenario);
      evaluator->run_events(engine.events(), engine.variable_names());
      drew = evaluator->drawn_event().has_value();
      return evaluator->variables()[engine.variable_indexes().at("x")].as_number().value();
    };
    bool drew = false;
    const double kept = x_of(all, drew);
    ASSERT_FALSE(drew);
    const double d = x_of(few, drew) - kept;
    drawn += drew ? 1 : 0;
    sum += d;
    squares += d * d;
  }
  EXPECT_EQ(drawn, kPaths);
  const double mean = sum / kPaths;
  const double error = std::sqrt((squares / kPaths - mean * mean) / (kPaths - 1));
  EXPECT_GT(error, 0.0);
  EXPECT_LT(std::fabs(mean), 3.0 * error) << mean << " " << error;
}

// Off the tape a branch resumes at the start of the event where it parts from the one before it;
// on the tape it runs from the path's start. The two give a path's every number alike, a note that
// splits at many events and draws past its branches included.
TEST(ScriptEngine, ABranchResumedAtItsEventIsTheBranchRunFromThePathsStart) {
  std::vector<CodedEvent> events{{kToday, "n = 0; x = 0; alive = 1; v = 0; kept = [];"}};
  for (int week = 1; week <= 12; ++week) {
    const Date start = kToday + 7 * week;
    const std::string end = (start + 7).to_string();
    events.push_back({start, "L = RateIndex(\"SOFR\", \"" + start.to_string() + "\", \"" + end +
                                 "\"); kept.append(L); if L + 1000 > 1000.03 { n = n + 1; } "
                                 "if alive == 1 and n > " + std::to_string(week / 2 + 1) +
                                 " { v = v + pays 100 on \"" + end + "\"; alive = 0; } x = min(x + L, 0.2);"});
  }
  EvaluationLimits limits;
  limits.branches = 64;
  const ScriptEngine engine = script_engine_of(events, kToday, limits);
  ParameterMarket market(ParameterMarket::base(), 8);
  const bool compact = engine.set_up_model(*market.model);
  const auto fallbacks = engine.layout().fallback_numeraires(*market.model, kToday);
  for (std::uint64_t p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    const auto scenario = engine.scenario_from_path(market.model->generate_path(p), fallbacks, compact);
    const auto run = [&](bool on_tape) {
      const FreshTape tape(on_tape);
      const std::unique_ptr<ScriptEvaluator> evaluator = engine.new_evaluator();
      dynamic_cast<FuzzyEvaluator&>(*evaluator).set_path_key(p);
      evaluator->set_scenario(&scenario);
      evaluator->set_payment_recording(true);
      evaluator->run_events(engine.events(), engine.variable_names());
      std::vector<double> out;
      for (const Value& v : evaluator->variables()) out.push_back(v.is_number() ? v.as_number().value() : -1.0);
      for (const RecordedPayment& pay : evaluator->recorded_payments()) out.push_back(pay.value);
      out.push_back(static_cast<double>(evaluator->branches_run()));
      return out;
    };
    const std::vector<double> resumed = run(false);
    EXPECT_GT(resumed.back(), 2.0);
    EXPECT_EQ(resumed, run(true));
  }
}

}  // namespace corvane
