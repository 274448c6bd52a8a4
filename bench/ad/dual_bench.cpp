// Cost of sensitivities: one valuation of about 10,000 operations over 100 inputs, in plain
// doubles against the same in Dual with recording and one reverse sweep to every input.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ad/scalar.hpp"

namespace corvane {
namespace {

constexpr int kInputs = 100;
constexpr int kPasses = 6;
// Operations per inner step, counting every operator and function application written
// below (a negation included); the pass constants are plain numbers in both versions.
constexpr int kOpsPerStep = 18;
constexpr int kOps = kInputs * kPasses * kOpsPerStep;

// A discounting-style mix: exponentials of weighted sums, logs, products and ratios.
template <Scalar T>
T valuation(const std::vector<T>& x) {
  using std::exp;
  using std::log;
  T total = x[0] * 0.0;
  for (int pass = 0; pass < kPasses; ++pass) {
    const double time = 0.5 + 0.25 * pass;
    const double weight = 1.0 / (1.0 + pass);
    for (int i = 0; i < kInputs; ++i) {
      const T& a = x[i];
      const T& b = x[(7 * i + 3) % kInputs];
      const T& c = x[(13 * i + 5) % kInputs];
      const T discount = exp(-(a * 0.01 + b * 0.02) * time);           // 6 operations
      const T forward = log(1.0 + c * c) / (1.0 + a);                   // 5
      total += discount * forward * weight;                             // 3
      total -= a * b / (c + 2.0);                                       // 4
    }
  }
  return total;
}

std::vector<double> inputs() {
  std::vector<double> x(kInputs);
  for (int i = 0; i < kInputs; ++i) x[i] = 0.5 + 0.01 * i;
  return x;
}

double run_plain(const std::vector<double>& x) { return valuation(x); }

// Value and every adjoint: record from an empty tape, sweep once, read the 100 adjoints.
double run_dual(const std::vector<double>& plain, std::vector<Dual>& x, std::vector<double>& gradient) {
  Tape::start_recording();
  for (int i = 0; i < kInputs; ++i) x[i] = plain[i];
  Tape::set_mark();
  const Dual result = valuation(x);
  result.backward_to_mark();
  Tape::propagate_mark_to_start();
  for (int i = 0; i < kInputs; ++i) gradient[i] = v_part(x[i].adjoint());
  Tape::stop_recording();
  return result.value();
}

void BM_ValuationInDouble(benchmark::State& state) {
  const std::vector<double> x = inputs();
  for (auto _ : state) benchmark::DoNotOptimize(run_plain(x));
  state.counters["ops"] = kOps;
}
BENCHMARK(BM_ValuationInDouble);

void BM_ValuationAndAdjointsInDual(benchmark::State& state) {
  const std::vector<double> plain = inputs();
  std::vector<Dual> x(kInputs);
  std::vector<double> gradient(kInputs);
  for (auto _ : state) benchmark::DoNotOptimize(run_dual(plain, x, gradient));
  state.counters["ops"] = kOps;
  state.counters["nodes"] = static_cast<double>(Tape::size());
  // A node's slot, record, extras pointer and forward adjoint parts.
  constexpr double kNodeBytes = static_cast<double>(tape_layout::kUsedBytes) / tape_layout::kSlots;
  state.counters["node_bytes"] = kNodeBytes;
  state.counters["tape_bytes_per_op"] = kNodeBytes * static_cast<double>(Tape::size()) / kOps;
  Tape::rewind_to_init();
}
BENCHMARK(BM_ValuationAndAdjointsInDual);

// The per-path protocol of simulations: inputs and their set-up recorded once before the
// mark, then for each path a rewind to the mark, a short recording over the inputs and a
// sweep back to the mark; one sweep to the inputs at the end.
void BM_PathsRecordedAfterTheMark(benchmark::State& state) {
  constexpr int kPaths = 200;
  constexpr int kStepsPerPath = 50;
  const std::vector<double> plain = inputs();
  std::vector<Dual> x(kInputs);
  for (auto _ : state) {
    Tape::start_recording();
    for (int i = 0; i < kInputs; ++i) x[i] = plain[i];
    Tape::set_mark();
    double total = 0.0;
    for (int path = 0; path < kPaths; ++path) {
      Tape::rewind_to_mark();
      Dual level = x[path % kInputs];
      for (int step = 0; step < kStepsPerPath; ++step) {
        const Dual& rate = x[(path + 7 * step) % kInputs];
        level = level * exp(rate * 0.01) + rate * 0.001;
      }
      level.backward_to_mark();
      total += level.value();
    }
    Tape::propagate_mark_to_start();
    Tape::stop_recording();
    benchmark::DoNotOptimize(total);
  }
  state.counters["nodes_per_path"] = kStepsPerPath;
  Tape::rewind_to_init();
}
BENCHMARK(BM_PathsRecordedAfterTheMark);

// The two timed side by side in one run, so the ratio comes out of one measurement.
void BM_DualOverDoubleRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::vector<double> plain = inputs();
  std::vector<Dual> x(kInputs);
  std::vector<double> gradient(kInputs);
  double plain_seconds = 0.0;
  double dual_seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int k = 0; k < 20; ++k) benchmark::DoNotOptimize(run_plain(plain));
    const auto t1 = Clock::now();
    for (int k = 0; k < 20; ++k) benchmark::DoNotOptimize(run_dual(plain, x, gradient));
    const auto t2 = Clock::now();
    plain_seconds += std::chrono::duration<double>(t1 - t0).count();
    dual_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = dual_seconds / plain_seconds;
  Tape::rewind_to_init();
}
BENCHMARK(BM_DualOverDoubleRatio);

}  // namespace
}  // namespace corvane
