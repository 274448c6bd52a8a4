// Cost of the notes whose paths split into many branches, against the same notes with every
// comparison decided as written on the same paths (the plain evaluator): a callable over three
// years observed weekly, called on the second fixing in a row below a barrier near the forward
// (156 fixings), and a daily range digital, a whole coupon when enough of a year's 261 weekday
// fixings lie in a range around the forward. Both on 10,000 LGM paths (lambda 3 %, sigma 1 %) of a
// flat 3 % SOFR curve, values only. Target: the smoothed note within 10x the decided one. The
// counters give the branches and the steps a path takes on average (what the work limit counts)
// and the most branches a path held.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "rates/discount_term_structure.hpp"
#include "scripting/evaluators/evaluator.hpp"
#include "scripting/runtime/script_engine.hpp"

namespace corvane {
namespace {

const Date kToday(2025, 1, 15);
constexpr std::uint64_t kPaths = 10'000;

std::string quoted(Date d) { return "\"" + d.to_string() + "\""; }

Date next_weekday(Date d) {
  do {
    d = d + 1;
  } while (d.weekday() == Weekday::Saturday || d.weekday() == Weekday::Sunday);
  return d;
}

std::vector<CodedEvent> weekly_callable() {
  std::vector<CodedEvent> events{{kToday, "alive = 1; run = 0; v = 0;"}};
  for (int week = 1; week <= 156; ++week) {
    const Date start = kToday + 7 * week;
    const Date end = start + 7;
    std::string code = "L = RateIndex(\"SOFR\", " + quoted(start) + ", " + quoted(end) + "); ";
    code += "if L < 0.029 { run = run + 1; } else { run = 0; } ";
    code += "if alive == 1 { v = v + pays 1000000 * 0.03 * 7 / 360 on " + quoted(end) + "; ";
    code += "if run >= 2 { v = v + pays 1000000 on " + quoted(end) + "; alive = 0; } } ";
    if (week == 156) code += "if alive == 1 { v = v + pays 1000000 on " + quoted(end) + "; alive = 0; }";
    events.push_back({start, code});
  }
  return events;
}

std::vector<CodedEvent> daily_range_digital() {
  std::vector<CodedEvent> events{{kToday, "k = 0; v = 0;"}};
  const Date last(2026, 1, 15);
  for (Date day = kToday + 1; day <= last; day = day + 1) {
    if (day.weekday() == Weekday::Saturday || day.weekday() == Weekday::Sunday) continue;
    std::string code = "L = RateIndex(\"SOFR\", " + quoted(day) + ", " + quoted(next_weekday(day)) + "); ";
    code += "if L >= 0.025 and L <= 0.035 { k = k + 1; } ";
    if (day == last) code += "if k >= 200 { v = v + pays 1000000 * 0.05 on " + quoted(last) + "; }";
    events.push_back({day, code});
  }
  return events;
}

struct FlatMarket {
  FlatMarket() {
    std::vector<Date> dates;
    std::vector<Dual> factors;
    for (const int years : {0, 1, 2, 5, 10}) {
      dates.emplace_back(2025 + years, 1, 15);
      factors.emplace_back(std::exp(-0.03 * years));
    }
    curve = std::make_unique<DiscountTermStructure<Dual>>(dates, factors, DayCounter::Actual365, Interpolator::LogLinear, true);
    model = std::make_unique<LgmMarketModel>(Currency::USD, MarketIndexKind::SOFR, kToday, DayCounter::Actual365);
    model->add_curve_model(MarketIndexKind::SOFR, LgmRateModel<Dual>::new_piecewise(Dual(0.03), {{0.0, Dual(0.01)}}, *curve));
    model->set_n_paths(kPaths);
  }
  std::unique_ptr<DiscountTermStructure<Dual>> curve;
  std::unique_ptr<LgmMarketModel> model;
};

// The note valued as evaluate_script values it, without a result variable.
void smoothed(benchmark::State& state, const std::vector<CodedEvent>& events) {
  Tape::stop_recording();
  FlatMarket market;
  const ScriptEngine engine(EventStream::from_coded(events), kToday, Currency::USD, MarketIndexKind::SOFR);
  for (auto _ : state) benchmark::DoNotOptimize(engine.evaluate(*market.model, std::nullopt));
  // What the paths took, read once off the evaluator the engine makes for a path.
  const bool compact = engine.set_up_model(*market.model);
  const auto fallbacks = engine.layout().fallback_numeraires(*market.model, kToday);
  const std::unique_ptr<ScriptEvaluator> evaluator = engine.new_evaluator();
  double branches = 0.0;
  double steps = 0.0;
  std::size_t most = 0;
  for (std::uint64_t p = 0; p < kPaths; ++p) {
    const auto scenario = engine.scenario_from_path(market.model->generate_path(p), fallbacks, compact);
    evaluator->reset();
    evaluator->set_scenario(&scenario);
    evaluator->run_events(engine.events(), engine.variable_names());
    branches += static_cast<double>(evaluator->branches_run()) / kPaths;
    steps += static_cast<double>(evaluator->work()) / kPaths;
    most = std::max(most, evaluator->branches_run());
  }
  state.counters["branches"] = branches;
  state.counters["most_branches"] = static_cast<double>(most);
  state.counters["steps"] = steps;
}

// The same paths, every comparison decided as written.
void decided(benchmark::State& state, const std::vector<CodedEvent>& events) {
  Tape::stop_recording();
  FlatMarket market;
  const ScriptEngine engine(EventStream::from_coded(events), kToday, Currency::USD, MarketIndexKind::SOFR);
  const bool compact = engine.set_up_model(*market.model);
  const auto fallbacks = engine.layout().fallback_numeraires(*market.model, kToday);
  SingleScenarioEvaluator evaluator(engine.variable_count());
  evaluator.set_programs(&engine.programs());
  std::vector<SimulationData> scenario;
  for (auto _ : state) {
    double total = 0.0;
    for (std::uint64_t p = 0; p < kPaths; ++p) {
      scenario = engine.scenario_from_path(market.model->generate_path(p), fallbacks, compact);
      evaluator.reset();
      evaluator.set_scenario(&scenario);
      evaluator.run_events(engine.events(), engine.variable_names());
      total += evaluator.variables()[engine.variable_indexes().at("v")].as_number().value() / kPaths;
    }
    benchmark::DoNotOptimize(total);
  }
}

void BM_WeeklyCallableSmoothed(benchmark::State& state) { smoothed(state, weekly_callable()); }
void BM_WeeklyCallableDecided(benchmark::State& state) { decided(state, weekly_callable()); }
void BM_DailyRangeDigitalSmoothed(benchmark::State& state) { smoothed(state, daily_range_digital()); }
void BM_DailyRangeDigitalDecided(benchmark::State& state) { decided(state, daily_range_digital()); }
BENCHMARK(BM_WeeklyCallableSmoothed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeeklyCallableDecided)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyRangeDigitalSmoothed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyRangeDigitalDecided)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
