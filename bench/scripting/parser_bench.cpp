// Cost of turning a scripted product's text into compiled trees: parsing (lexer and parser)
// and the compile passes a script engine runs (variable indexing, the request layout, the
// condition transform, if processing, which ifs split, domain processing, literal coverages
// and flat programs) over 1,000 lines: a 10-year quarterly structured coupon of 40 events,
// 25 lines each. The target is under 5 ms for the whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scripting/nodes/event.hpp"
#include "scripting/runtime/script_engine.hpp"
#include "time/period.hpp"

namespace corvane {
namespace {

std::string quoted(Date d) {
  std::string out(1, '"');
  out += d.to_string();
  out += '"';
  return out;
}

std::vector<CodedEvent> structured_coupon_events() {
  std::vector<CodedEvent> events;
  Date start(2025, 3, 20);
  for (int q = 0; q < 40; ++q) {
    const Date end = start + Period(3, TimeUnit::Months);
    const std::string s = quoted(start);
    const std::string e = quoted(end);
    std::string script;
    script += "notional = 1000000;\n";
    script += "fixing = RateIndex(\"EURIBOR3m\", " + s + ", " + e + ");\n";
    script += "accrual = cvg(" + s + ", " + e + ", \"Actual360\");\n";
    script += "spread = 0.0015;\n";
    script += "cap = 0.045;\n";
    script += "floor = 0.0;\n";
    script += "rate = fixing + spread;\n";
    script += "capped = min(rate, cap);\n";
    script += "coupon = max(capped, floor);\n";
    script += "# the coupon steps up once the fixing is high\n";
    script += "if fixing > 0.03 {\n";
    script += "  coupon = coupon + 0.001;\n";
    script += "} else {\n";
    script += "  coupon = coupon - 0.0005;\n";
    script += "}\n";
    script += "history.append(fixing);\n";
    script += "average = history.mean();\n";
    script += "discount = Df(" + e + ");\n";
    script += "paid = notional * coupon * accrual;\n";
    script += "total pays paid on " + e + ";\n";
    script += "count = count + 1;\n";
    script += "x = -2 ** 2 + exp(0.01) - ln(1.5) / pow(2, 3);\n";
    script += "level = [fixing, rate, coupon];\n";
    script += "top = level[2];\n";
    script += "check = fif(fixing - 0.02, 1, 0, 0.001);\n";
    events.push_back({start, script});
    start = end;
  }
  // Variables read before their first assignment start the product.
  events.front().script = "history = []; total = 0; count = 0;\n" + events.front().script;
  return events;
}

void BM_ParseAndCompileThousandLines(benchmark::State& state) {
  const std::vector<CodedEvent> coded = structured_coupon_events();
  std::size_t lines = 0;
  for (const CodedEvent& c : coded) lines += static_cast<std::size_t>(std::count(c.script.begin(), c.script.end(), '\n'));
  for (auto _ : state) {
    // Every pass an engine runs, in its order, and the request layout.
    const ScriptEngine engine(EventStream::from_coded(coded), coded.front().date, Currency::EUR,
                              MarketIndex::parse("ESTR"));
    benchmark::DoNotOptimize(engine.max_if_depth());
    benchmark::DoNotOptimize(engine.programs().code.size());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ParseAndCompileThousandLines)->Unit(benchmark::kMillisecond);

void BM_ParseThousandLines(benchmark::State& state) {
  const std::vector<CodedEvent> coded = structured_coupon_events();
  for (auto _ : state) benchmark::DoNotOptimize(EventStream::from_coded(coded));
}
BENCHMARK(BM_ParseThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
