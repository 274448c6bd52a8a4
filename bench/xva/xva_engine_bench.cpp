#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "../pricers/example_market.hpp"
#include "ad/tape.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

// Swaps `first` to `last` - 1 of a book of ten-year SOFR swaps (quarterly floating against
// annual fixed, the strikes and sides spread so that a set of them is not one-sided), each
// ending `end` after today instead of ten years when given.
std::vector<ContingentClaim> sofr_swaps(Date today, int first, int last, std::optional<Period> end = std::nullopt) {
  const MarketIndex sofr(MarketIndexKind::SOFR);
  std::vector<ContingentClaim> claims;
  for (int s = first; s < last; ++s) {
    const Side side = s % 2 == 0 ? Side::LongReceive : Side::PayShort;
    const Side other = s % 2 == 0 ? Side::PayShort : Side::LongReceive;
    const double rate = 0.03 + 0.0002 * s;
    const std::string id = "SWP-" + std::to_string(s);
    const Date maturity = end ? today + *end : today + Period(10, TimeUnit::Years);
    for (int q = 0; q < 40; ++q) {
      const Date start = today + Period(3 * q, TimeUnit::Months);
      const Date pay = q + 1 == 40 ? maturity : today + Period(3 * (q + 1), TimeUnit::Months);
      claims.push_back(MakeContingentClaim()
                           .with_trade_id(id)
                           .with_leg_id(1)
                           .with_payment_date(pay)
                           .with_currency(Currency::USD)
                           .with_notional(1e6)
                           .with_side(side)
                           .with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter::Actual360})
                           .with_market_index(sofr)
                           .with_fixing_date(start)
                           .with_accrual_start(start)
                           .with_accrual_end(pay)
                           .build());
    }
    for (int y = 1; y <= 10; ++y) {
      claims.push_back(MakeContingentClaim()
                           .with_trade_id(id)
                           .with_leg_id(0)
                           .with_payment_date(y == 10 ? maturity : today + Period(y, TimeUnit::Years))
                           .with_currency(Currency::USD)
                           .with_notional(1e6)
                           .with_side(other)
                           .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{rate})
                           .build());
    }
  }
  return claims;
}

CsaTerms client_csa() {
  CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
  csa.credit_spread = 0.012;
  csa.recovery = 0.4;
  csa.funding_spread = 0.005;
  return csa;
}

// One netting set of 100 ten-year SOFR swaps, 1,000 paths and 120 monthly exposure dates. One
// iteration is one full run: engine construction, preprocessing and the parallel evaluation
// (the book's claims are built, and everything freed, outside the timing).
NettingSets hundred_swaps(Date today) {
  NettingSets sets;
  sets.emplace("clientA", NettingSet::with_csa_terms(sofr_swaps(today, 0, 100), client_csa()));
  return sets;
}

// The same hundred swaps with two clients, fifty each: both books ending in ten years (one
// grid of exposure dates, as one client's), or the second's ending 17 days after ten years,
// so that each client is simulated on its own monthly grid, and the rates both ask for are
// answered on each.
NettingSets two_clients(Date today, bool same_maturity) {
  NettingSets sets;
  sets.emplace("clientA", NettingSet::with_csa_terms(sofr_swaps(today, 0, 50), client_csa()));
  const std::optional<Period> end =
      same_maturity ? std::nullopt : std::optional<Period>(Period(10 * 365 + 2 + 17, TimeUnit::Days));
  sets.emplace("clientB", NettingSet::with_csa_terms(sofr_swaps(today, 50, 100, end), client_csa()));
  return sets;
}

XvaEngineConfig config(std::uint64_t n_paths) {
  XvaEngineConfig c;
  c.model_configs.push_back({MarketIndex(MarketIndexKind::SOFR), 0.03,
                             GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
  c.n_paths = n_paths;
  c.seed = 42;
  c.frequency = Frequency::Monthly;
  return c;
}

// Workers asked for by the first argument: 0 takes every core.
std::size_t worker_count(const benchmark::State& state) {
  return state.range(0) == 0 ? static_cast<std::size_t>(tbb::info::default_concurrency())
                             : static_cast<std::size_t>(state.range(0));
}

// The timed runs on `state.range(2)` paths; the book is the benchmark's input, not the
// engine's work, so building it is not timed.
void time_runs(benchmark::State& state, const PricingContext& context, const ExposureEvaluationOptions& options,
               NettingSets (*book)(Date) = hundred_swaps) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      NettingSets sets = book(context.evaluation_date());
      state.ResumeTiming();
      XvaEngine engine = XvaEngine::create(context, config(static_cast<std::uint64_t>(state.range(2))));
      ExposureResult result = engine.run(sets, options);
      benchmark::DoNotOptimize(result);
      state.PauseTiming();
    }
    // A run ends when its result is handed back: freeing the book, the engine and the result
    // (some 0.4 ms on the calling thread) comes after.
    state.ResumeTiming();
  }
}

// range(0): threads (0 = all cores); range(1): 1 = with sensitivities, 0 = values alone;
// range(2): paths (1,000 is the reference case, 16 and 128 quick looks at the same shape).
void BM_XvaHundredSwaps(benchmark::State& state) {
  const PricingContext& context = bench::example_closed_form_market();
  const std::size_t threads = worker_count(state);
  // The calling thread only waits while the XVA arena's workers run the chunks, so it is
  // counted on top: `threads` workers take the cores.
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads + 1);
  std::atomic<std::size_t> peak_tape_nodes{0};
  const ExposureEvaluationOptions options{.sensitivities = state.range(1) != 0, .peak_tape_nodes = &peak_tape_nodes};
  time_runs(state, context, options);
  state.counters["threads"] = static_cast<double>(threads);
  // The most one worker's tape held at once (its market and one path). A node's
  // slot, inline pairs and forward parts take about 120 bytes, whether one TapeNode holds
  // them all or a tape block keeps them in parts (TapeNode then being the slot alone); a
  // node's few extras past four operands are not counted.
  constexpr std::size_t kNodeBytes = std::max<std::size_t>(sizeof(TapeNode), 120);
  state.counters["peak_tape_MB"] = static_cast<double>(peak_tape_nodes.load() * kNodeBytes) / 1e6;
  state.counters["peak_tape_nodes"] = static_cast<double>(peak_tape_nodes.load());
}
// The same run in a process that has already made it once, untimed: what a long-lived
// process pays per run, without the first run's cost of starting the workers and growing
// each one's tape and heap. The run before must be as long as the timed one: in a short
// one, workers that wake after its last chunk is taken build no market, and pay for their
// tape and heap in the timed run.
void BM_XvaHundredSwapsWarm(benchmark::State& state) {
  const PricingContext& context = bench::example_closed_form_market();
  const std::size_t threads = worker_count(state);
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads + 1);
  const ExposureEvaluationOptions options{.sensitivities = state.range(1) != 0};
  // Warm means as a process that has run the same XVA many times: every worker has built
  // its market and grown its tape, and the allocator has settled. One run is not enough
  // for the last: glibc raises its mmap threshold when the first run frees its large
  // blocks, so the second run takes them from the heap instead, faulting in about a hundred
  // fresh pages on several workers. From the third run on a run faults in next to none.
  for (int warm_up = 0; warm_up < 3; ++warm_up) {
    NettingSets sets = hundred_swaps(context.evaluation_date());
    XvaEngine engine = XvaEngine::create(context, config(static_cast<std::uint64_t>(state.range(2))));
    benchmark::DoNotOptimize(engine.run(sets, options));
  }
  time_runs(state, context, options);
  state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_XvaHundredSwapsWarm)
    ->ArgsProduct({{1, 0}, {1, 0}, {1000}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK(BM_XvaHundredSwaps)
    ->ArgsProduct({{1, 0}, {1, 0}, {16, 128, 1000}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The hundred swaps with two clients: range(0) threads (0 = all cores), range(1) 1 = with
// sensitivities, range(2) paths, range(3) 1 = both books ending on one day, 0 = ending 17 days
// apart. On one day the run costs what one client's book of a hundred swaps does; 17 days
// apart each client's grid is run as that client alone.
void BM_XvaTwoClients(benchmark::State& state) {
  const PricingContext& context = bench::example_closed_form_market();
  const std::size_t threads = worker_count(state);
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads + 1);
  const ExposureEvaluationOptions options{.sensitivities = state.range(1) != 0};
  time_runs(state, context, options,
            state.range(3) != 0 ? +[](Date today) { return two_clients(today, true); }
                                : +[](Date today) { return two_clients(today, false); });
  state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_XvaTwoClients)
    ->ArgsProduct({{1, 0}, {1}, {1000}, {1, 0}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace corvane
