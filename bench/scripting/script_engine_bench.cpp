// Cost of valuing a scripted product: a 10-year quarterly structured coupon (40 events, a
// SOFR fixing, a capped and floored coupon, one if) on 10,000 LGM paths, against the same
// payoff written by hand in C++ on the same paths; the evaluators alone on pre-built
// scenarios against the hand-written payoff on the same data; and the valuation with
// sensitivities against value only. Targets: at most 2x, 10x and 4x. Also the cost of one
// round of a loop over a long range (per_round, in seconds): target at most 150 ns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "rates/discount_term_structure.hpp"
#include "scripting/runtime/script_engine.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "scripting/evaluators/smoothing.hpp"
#include "time/period.hpp"

namespace corvane {
namespace {

const Date kBenchToday(2025, 1, 15);
constexpr double kNotional = 1'000'000.0;
constexpr double kSpread = 0.0015;
constexpr double kCap = 0.045;
constexpr double kFloor = 0.0;
constexpr double kStepUpAt = 0.03;
constexpr double kStepUp = 0.001;

struct Quarter {
  Date start;
  Date end;
  double accrual;
};

std::vector<Quarter> quarters() {
  std::vector<Quarter> out;
  const DayCounter act365(DayCounter::Actual365);
  for (int q = 0; q < 40; ++q) {
    const Date s = kBenchToday + Period(3 * q, TimeUnit::Months);
    const Date e = kBenchToday + Period(3 * (q + 1), TimeUnit::Months);
    out.push_back({s, e, act365.year_fraction(s, e)});
  }
  return out;
}

std::string quoted(Date d) {
  std::string out(1, '"');
  out += d.to_string();
  out += '"';
  return out;
}

std::vector<CodedEvent> structured_coupon() {
  std::vector<CodedEvent> events;
  for (const Quarter& q : quarters()) {
    std::string code = events.empty() ? "npv = 0;\n" : "";
    code += "f = RateIndex(\"SOFR\", " + quoted(q.start) + ", " + quoted(q.end) + ");\n";
    code += "tau = cvg(" + quoted(q.start) + ", " + quoted(q.end) + ", \"Actual365\");\n";
    code += "c = min(max(f + 0.0015, 0.0), 0.045);\n";
    code += "if f > 0.03 { c = c + 0.001; }\n";
    code += "npv pays 1000000 * c * tau on " + quoted(q.end) + ";\n";
    events.push_back({q.start, code});
  }
  return events;
}

// A flat 3% SOFR curve and one LGM component; with the tape recording, its pillars and
// parameters are leaves.
struct BenchMarket {
  explicit BenchMarket(std::uint64_t paths) {
    std::vector<Date> dates;
    std::vector<Dual> factors;
    for (const int years : {0, 1, 2, 5, 10, 15, 30}) {
      dates.emplace_back(2025 + years, 1, 15);
      factors.emplace_back(std::exp(-0.03 * years));
    }
    curve = std::make_unique<DiscountTermStructure<Dual>>(dates, factors, DayCounter::Actual365, Interpolator::LogLinear, true);
    model = std::make_unique<LgmMarketModel>(Currency::USD, MarketIndexKind::SOFR, kBenchToday, DayCounter::Actual365);
    model->add_curve_model(MarketIndexKind::SOFR, LgmRateModel<Dual>::new_piecewise(Dual(0.03), {{0.0, Dual(0.01)}}, *curve));
    model->set_n_paths(paths);
  }
  std::unique_ptr<DiscountTermStructure<Dual>> curve;
  std::unique_ptr<LgmMarketModel> model;
};

const ScriptEngine& engine() {
  static const ScriptEngine compiled(EventStream::from_coded(structured_coupon()), kBenchToday, Currency::USD,
                                     MarketIndexKind::SOFR);
  return compiled;
}

// One quarter's deflated coupon, with the if smoothed as the script engine smooths it.
Dual coupon_value(const Dual& fixing, const Dual& pay_discount, const Dual& numeraire, double accrual) {
  const Dual rate = fixing + kSpread;
  Dual c = rate.value() > kCap ? Dual::constant(kCap) : rate;
  if (c.value() < kFloor) c = Dual::constant(kFloor);
  const double width = std::fmax(0.02 * std::fmax(std::fabs(fixing.value()), kStepUpAt), 1e-12);
  const Dual p = c_spr(fixing - kStepUpAt, width);
  const Dual stepped = c + p * kStepUp;
  return kNotional * stepped * accrual * pay_discount / numeraire;
}

// The hand-written payoff on one path, reading the responses where the engine's layout
// puts them (compact lists: each event's requests start its own list).
double hand_written_path(const PathResponses& path, const std::vector<Quarter>& qs) {
  const auto& maps = engine().response_maps();
  Dual npv = Dual::constant(0.0);
  for (std::size_t i = 0; i < qs.size(); ++i) {
    const auto& list = path[i];
    const std::size_t base = maps[i].first_request;
    const Dual& df = *list[maps[i].discount_offset - base].discount;
    const Dual& fixing = *list[maps[i].forward_offset - base].forward_rate;
    const Dual& numeraire = *list[0].numeraire;
    npv = npv + coupon_value(fixing, df, numeraire, qs[i].accrual);
  }
  return npv.value();
}

void BM_StructuredCouponScriptEngine(benchmark::State& state) {
  Tape::stop_recording();
  BenchMarket market(10'000);
  for (auto _ : state) benchmark::DoNotOptimize(engine().evaluate(*market.model, std::nullopt));
}
BENCHMARK(BM_StructuredCouponScriptEngine)->Unit(benchmark::kMillisecond);

void BM_StructuredCouponHandWritten(benchmark::State& state) {
  Tape::stop_recording();
  BenchMarket market(10'000);
  (void)engine().evaluate(*market.model, std::nullopt);  // the engine's dates and requests
  const std::vector<Quarter> qs = quarters();
  for (auto _ : state) {
    double total = 0.0;
    for (std::uint64_t p = 0; p < 10'000; ++p) total += hand_written_path(market.model->generate_path(p), qs) / 10'000.0;
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_StructuredCouponHandWritten)->Unit(benchmark::kMillisecond);

std::vector<std::vector<SimulationData>> prebuilt_scenarios(BenchMarket& market, std::uint64_t paths) {
  (void)engine().evaluate(*market.model, std::nullopt);
  const auto fallbacks = engine().layout().fallback_numeraires(*market.model, kBenchToday);
  std::vector<std::vector<SimulationData>> scenarios;
  for (std::uint64_t p = 0; p < paths; ++p) {
    scenarios.push_back(engine().scenario_from_path(market.model->generate_path(p), fallbacks, true));
  }
  return scenarios;
}

void BM_EvaluatorsAlone(benchmark::State& state) {
  Tape::stop_recording();
  BenchMarket market(1'000);
  const auto scenarios = prebuilt_scenarios(market, 1'000);
  for (auto _ : state) {
    for (const auto& scenario : scenarios) benchmark::DoNotOptimize(engine().evaluate_scenario(scenario));
  }
}
BENCHMARK(BM_EvaluatorsAlone)->Unit(benchmark::kMillisecond);

void BM_HandWrittenOnScenarios(benchmark::State& state) {
  Tape::stop_recording();
  BenchMarket market(1'000);
  const auto scenarios = prebuilt_scenarios(market, 1'000);
  const std::vector<Quarter> qs = quarters();
  for (auto _ : state) {
    for (const auto& scenario : scenarios) {
      Dual npv = Dual::constant(0.0);
      for (std::size_t i = 0; i < qs.size(); ++i) {
        const SimulationData& d = scenario[i];
        npv = npv + coupon_value(d.get_fwd(0), d.get_df(0), d.numeraire, qs[i].accrual);
      }
      benchmark::DoNotOptimize(npv.value());
    }
  }
}
BENCHMARK(BM_HandWrittenOnScenarios)->Unit(benchmark::kMillisecond);

void BM_StructuredCouponWithSensitivities(benchmark::State& state) {
  for (auto _ : state) {
    Tape::start_recording();
    BenchMarket market(10'000);
    benchmark::DoNotOptimize(engine().evaluate(*market.model, "npv"));
    Tape::stop_recording();
  }
  Tape::rewind_to_init();
}
BENCHMARK(BM_StructuredCouponWithSensitivities)->Unit(benchmark::kMillisecond);

// for i in range(0, 100000) { payout += 1; } on 16 paths: the rounds themselves, with the
// range walked on each path.
void BM_RangeLoopRounds(benchmark::State& state) {
  Tape::stop_recording();
  BenchMarket market(16);
  const std::vector<CodedEvent> events{{kBenchToday, "payout = 0; for i in range(0, 100000) { payout += 1; }"}};
  const ScriptEngine loop(EventStream::from_coded(events), kBenchToday, Currency::USD, MarketIndexKind::SOFR);
  for (auto _ : state) benchmark::DoNotOptimize(loop.evaluate(*market.model, "payout"));
  state.counters["per_round"] =
      benchmark::Counter(16.0 * 100'001.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RangeLoopRounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
