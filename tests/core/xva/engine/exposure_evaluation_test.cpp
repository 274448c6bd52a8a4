#include "xva/engine/exposure_evaluation.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

#include "ad/tape.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "xva/engine/xva_aggregators.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

TEST(PathChunks, DependOnThePathCountAlone) {
  using Chunks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(path_chunks(0), Chunks{});
  EXPECT_EQ(path_chunks(3), (Chunks{{0, 1}, {1, 2}, {2, 3}}));
  const Chunks thousand = path_chunks(1000);  // 42 paths down to 1
  ASSERT_EQ(thousand.size(), 102u);
  EXPECT_EQ(thousand.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 42}));
  EXPECT_EQ(thousand[1], (std::pair<std::uint64_t, std::uint64_t>{42, 82}));
  EXPECT_EQ(thousand[78], (std::pair<std::uint64_t, std::uint64_t>{975, 977}));
  EXPECT_EQ(thousand[79], (std::pair<std::uint64_t, std::uint64_t>{977, 978}));
  EXPECT_EQ(thousand.back(), (std::pair<std::uint64_t, std::uint64_t>{999, 1000}));
  // Past 1,024 paths the smallest range has two.
  const Chunks odd = path_chunks(1025);
  EXPECT_EQ(odd.back(), (std::pair<std::uint64_t, std::uint64_t>{1023, 1025}));
}

TEST(PathChunks, CoverThePathsInShrinkingRangesNeverMoreThanTheBound) {
  for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{127}, std::uint64_t{128}, std::uint64_t{129},
                                std::uint64_t{504}, std::uint64_t{4034}, std::uint64_t{100'000},
                                std::uint64_t{1'000'000'007}, std::numeric_limits<std::uint64_t>::max()}) {
    const auto chunks = path_chunks(n);
    ASSERT_FALSE(chunks.empty()) << n;
    EXPECT_LE(chunks.size(), kPathPartitions) << n;
    EXPECT_EQ(chunks.front().first, 0u) << n;
    EXPECT_EQ(chunks.back().second, n) << n;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      ASSERT_LT(chunks[k].first, chunks[k].second) << n;
      if (k == 0) continue;
      EXPECT_EQ(chunks[k].first, chunks[k - 1].second) << n;
      // The last range may hold a remainder smaller than the smallest range's size.
      if (k + 1 < chunks.size()) {
        EXPECT_LE(chunks[k].second - chunks[k].first, chunks[k - 1].second - chunks[k - 1].first) << n;
      }
    }
  }
}

TEST(RunBlocksOnWokenWorkers, RunsEveryBlockOnceAndRethrowsTheFirstFailure) {
  for (const bool woken : {false, true}) {
    SCOPED_TRACE(woken);
    if (woken) {
      // As creating an engine and then running it does: the second wake adds nothing.
      wake_xva_workers();
      wake_xva_workers();
    }
    std::vector<std::atomic<int>> runs(500);
    run_blocks_on_woken_workers(runs.size(), [&](std::size_t b) { ++runs[b]; });
    EXPECT_TRUE(std::ranges::all_of(runs, [](const std::atomic<int>& n) { return n.load() == 1; }));

    // Every block runs all the same; the lowest failing block's error is the caller's.
    std::vector<std::atomic<int>> failing(500);
    expect_cv_error(
        [&] {
          run_blocks_on_woken_workers(failing.size(), [&](std::size_t b) {
            ++failing[b];
            if (b == 300 || b == 7) throw CvError::evaluation("block " + std::to_string(b));
          });
        },
        CvErrorKind::Evaluation, "Evaluation error: block 7");
    EXPECT_TRUE(std::ranges::all_of(failing, [](const std::atomic<int>& n) { return n.load() == 1; }));
    if (woken) release_xva_workers();
  }
}

TEST(RunBlocksOnWokenWorkers, TwoCallersAtOnceEachRunTheirOwnBlocks) {
  // The second caller finds the job slot taken and runs its blocks alone.
  wake_xva_workers();
  std::vector<std::atomic<int>> first(2000);
  std::vector<std::atomic<int>> second(2000);
  std::thread other([&] { run_blocks_on_woken_workers(second.size(), [&](std::size_t b) { ++second[b]; }); });
  run_blocks_on_woken_workers(first.size(), [&](std::size_t b) { ++first[b]; });
  other.join();
  release_xva_workers();
  const auto once = [](const std::atomic<int>& n) { return n.load() == 1; };
  EXPECT_TRUE(std::ranges::all_of(first, once));
  EXPECT_TRUE(std::ranges::all_of(second, once));
}

TEST(NpvCube, ProfilesCountPositiveAndNegativePartsApart) {
  const NpvCube cube{"a", {Date(2025, 1, 1)}, {{2.0}, {-3.0}, {std::numeric_limits<double>::quiet_NaN()}}};
  const auto p = cube.exposure_profiles();
  EXPECT_DOUBLE_EQ(p.epe[0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(p.ene[0], -1.0);
  EXPECT_TRUE(std::isnan(p.ee[0]));
  EXPECT_EQ(NpvCube({"a", {Date(2025, 1, 1), Date(2025, 2, 1)}, {}}).ee(), (std::vector<double>{0.0, 0.0}));
}

// A market that answers one discount factor of scale (1 + path) per request, fails at one
// path and is slow at another.
class ScriptedModel final : public MarketModel {
 public:
  static constexpr std::uint64_t kNoPath = std::numeric_limits<std::uint64_t>::max();

  ScriptedModel(std::size_t n_dates, std::size_t n_requests, std::uint64_t failing_path, int failure,
                double scale = 1.0, const Dual* market_scale = nullptr, std::uint64_t slow_path = kNoPath)
      : n_dates_(n_dates),
        n_requests_(n_requests),
        failing_path_(failing_path),
        failure_(failure),
        scale_(scale),
        market_scale_(market_scale),
        slow_path_(slow_path) {}
  std::uint64_t n_paths() const override { return 0; }
  PathResponses generate_path(std::uint64_t path) const override {
    if (path == slow_path_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (path == failing_path_) {
      if (failure_ == 0) throw CvError::evaluation("path " + std::to_string(path) + " failed");
      if (failure_ == 1) throw InternalFault("broken");
      throw std::bad_alloc();
    }
    PathResponses out(n_dates_, std::vector<SimulationResponse<Dual>>(n_requests_));
    for (auto& date : out) {
      for (auto& r : date) {
        const double factor = scale_ * (1.0 + static_cast<double>(path));
        r.discount = market_scale_ != nullptr ? *market_scale_ * factor : Dual(factor);
      }
    }
    return out;
  }
  void set_evaluation_dates(std::vector<Date>) override {}
  void set_requests(std::vector<SimulationRequest>) override {}
  void set_request_dates(std::vector<std::optional<Date>>) override {}
  bool uses_compact_dated_requests() const override { return false; }
  SimulationResponse<Dual> resolve_request(Date, const SimulationRequest&) const override { return {}; }
  Dual resolve_discount_request(Date, const DiscountRequest&) const override { return {}; }
  Dual resolve_forward_rate_request(Date, const ForwardRateRequest&) const override { return {}; }
  Dual resolve_fx_request(Date, const SimulatedFxRequest&) const override { return {}; }
  Dual resolve_spot_request(Date, const SpotRequest&) const override { return {}; }
  Dual resolve_path_dependent_request(Date, const PathDependentRequest&) const override { return {}; }

 private:
  std::size_t n_dates_;
  std::size_t n_requests_;
  std::uint64_t failing_path_;
  int failure_;
  double scale_;
  const Dual* market_scale_;
  std::uint64_t slow_path_;
};

class ScriptedSetup final : public XvaModelSetup {
 public:
  ScriptedSetup(std::uint64_t n_paths, std::uint64_t failing_path, int failure = 0, double scale = 1.0)
      : n_paths_(n_paths), failing_path_(failing_path), failure_(failure), scale_(scale) {}
  std::uint64_t n_paths() const override { return n_paths_; }
  Date evaluation_date() const override { return Date(2025, 1, 2); }
  void with_model(std::span<const Date> dates, const Body& body) const override {
    // Every chunk starts on a clean, recording tape.
    if (Tape::size() != 0 || !Tape::is_recording()) dirty_start = true;
    const ScriptedModel model(dates.size(), 1, failing_path_, failure_, scale_);
    const LabelledInputs inputs;
    body(model, inputs, {});
  }
  mutable std::atomic<bool> dirty_start{false};

 private:
  std::uint64_t n_paths_;
  std::uint64_t failing_path_;
  int failure_;
  double scale_;
};

// Every answer is a labelled market input, "scale" = 2, times (1 + path); counts the
// markets built.
class ScaledSetup final : public XvaModelSetup {
 public:
  explicit ScaledSetup(std::uint64_t n_paths, std::uint64_t slow_path = ScriptedModel::kNoPath)
      : n_paths_(n_paths), slow_path_(slow_path) {}
  std::uint64_t n_paths() const override { return n_paths_; }
  Date evaluation_date() const override { return Date(2025, 1, 2); }
  void with_model(std::span<const Date> dates, const Body& body) const override {
    ++markets;
    const Dual scale(2.0);
    const ScriptedModel model(dates.size(), 1, ScriptedModel::kNoPath, 0, 1.0, &scale, slow_path_);
    const LabelledInputs inputs{{"scale", scale}};
    body(model, inputs, {});
  }
  mutable std::atomic<int> markets{0};

 private:
  std::uint64_t n_paths_;
  std::uint64_t slow_path_;
};

// A claim receiving notional x amount on the payment date, answered by the market's first
// request.
ContingentClaim known_amount_claim(const std::string& trade, Date payment, double notional, double amount) {
  ContingentClaim claim = MakeContingentClaim()
                              .with_trade_id(trade)
                              .with_leg_id(0)
                              .with_payment_date(payment)
                              .with_currency(Currency::USD)
                              .with_notional(notional)
                              .with_side(Side::LongReceive)
                              .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{amount})
                              .build();
  claim.set_request_offset(0);
  return claim;
}

struct Fixture {
  std::vector<Date> dates{Date(2025, 1, 2), Date(2025, 7, 2), Date(2026, 1, 2)};
  std::vector<ContingentClaim> claims;
  std::map<std::string, const std::vector<ContingentClaim>*> claim_map;
  std::map<std::string, AggregatorFactories> factories;

  Fixture() {
    claims.push_back(known_amount_claim("T", Date(2026, 1, 2), 100.0, 1.0));
    claim_map.emplace("A", &claims);
    factories["A"].push_back(std::make_unique<CvaFactory>(std::nullopt, 0.02, 0.4, 200));
    factories["A"].push_back(std::make_unique<FvaFactory>(std::nullopt, 0.01, 200));
  }
};

// Without measures or labelled inputs nothing is recorded before the mark: every range
// hands over an empty list of adjoints, and the run still completes.
TEST(EvaluateWithMargin, AMarketWithNothingBeforeTheMarkRunsWithoutSensitivities) {
  Fixture f;
  const ScriptedSetup setup(20, std::numeric_limits<std::uint64_t>::max());
  const ExposureResult r = evaluate_with_margin(f.dates, f.claim_map, {}, {}, setup);
  ASSERT_EQ(r.cubes.size(), 1u);
  EXPECT_EQ(r.cubes.front().paths.size(), 20u);
  EXPECT_TRUE(r.xva_values.empty());
  EXPECT_TRUE(r.sensitivities.empty());
}

TEST(EvaluateWithMargin, AnyChunkFailingMidwayFailsTheRun) {
  Fixture f;
  // Path 150 sits in the 39th of 79 chunks; every kind of failure reaches the caller.
  const ScriptedSetup cv(200, 150, 0);
  expect_cv_error([&] { (void)evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, cv); },
                  CvErrorKind::Evaluation, "Evaluation error: path 150 failed");
  const ScriptedSetup fault(200, 7, 1);
  EXPECT_THROW((void)evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, fault), InternalFault);
  const ScriptedSetup no_memory(200, 199, 2);
  EXPECT_THROW((void)evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, no_memory), std::bad_alloc);

  // Worker tapes were left clean by the failed chunks: the next run starts every chunk on
  // an empty recording tape and succeeds.
  const ScriptedSetup fine(200, std::numeric_limits<std::uint64_t>::max());
  const ExposureResult r = evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, fine);
  EXPECT_FALSE(fine.dirty_start.load());
  ASSERT_EQ(r.cubes.at(0).paths.size(), 200u);
  // Path p values the claim at 100 (1 + p) before its payment date, 0 on it.
  EXPECT_EQ(r.cubes[0].paths[37], (std::vector<double>{3800.0, 3800.0, 0.0}));
  ASSERT_EQ(r.xva_values.size(), 2u);
  EXPECT_GT(r.xva_values[0].value, 0.0);
}

TEST(EvaluateWithMargin, AWorkerRunsAllItsChunksOnOneMarketEachWithItsOwnSensitivities) {
  // Exposures are the scale times numbers the scale does not reach, and positive, so the
  // measures are proportional to it and their sum's sensitivity is that sum over the scale.
  // A market whose adjoints carried one chunk's into the next would count early chunks
  // again on every later one.
  Fixture f;
  std::vector<ExposureResult> results;
  for (const std::size_t threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const ScaledSetup setup(200);
    results.push_back(evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, setup));
    if (threads == 1) {
      EXPECT_EQ(setup.markets.load(), 1);
    }
    EXPECT_LE(setup.markets.load(), static_cast<int>(path_chunks(200).size()));
  }
  const ExposureResult& one = results[0];
  ASSERT_EQ(one.xva_values.size(), 2u);
  const double total = one.xva_values[0].value + one.xva_values[1].value;
  const auto scale = std::ranges::find(one.sensitivities, std::string("scale"), &std::pair<std::string, double>::first);
  ASSERT_NE(scale, one.sensitivities.end());
  EXPECT_NEAR(scale->second, total / 2.0, 1e-12 * std::fabs(total));
  EXPECT_EQ(one.sensitivities, results[1].sensitivities);
}

TEST(EvaluateWithMargin, AFirstRangeEndingLastAddsEveryOtherRangesAdjointsInOrder) {
  // The first range's slow path keeps it running while the other workers end every later
  // range and hand their adjoints over: none of them may be added before the first, and
  // none lost, so the sum is still the one thread's to the bit. The caller, awake once the
  // first worker leaves, sleeps again through the rest of the 50 ms path.
  Fixture f;
  std::vector<ExposureResult> results;
  for (const std::size_t threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    results.push_back(evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, ScaledSetup(200, 0)));
  }
  ASSERT_FALSE(results[0].sensitivities.empty());
  EXPECT_EQ(results[0].sensitivities, results[1].sensitivities);
  EXPECT_EQ(results[0].xva_values[0].value, results[1].xva_values[0].value);
}

TEST(EvaluateWithMargin, ClaimTablesThatCannotBeLaidOutFailTheRun) {
  // The first worker to start lays out the tables, the others wait for them with their
  // markets built; all leave without a path.
  Fixture f;
  f.claims[0].set_request_offset(std::numeric_limits<std::size_t>::max());
  const ScriptedSetup setup(200, std::numeric_limits<std::uint64_t>::max());
  EXPECT_THROW((void)evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, setup), InternalFault);
  EXPECT_FALSE(setup.dirty_start.load());
  // Without paths no worker lays them out, and the run fails all the same.
  const ScriptedSetup no_paths(0, std::numeric_limits<std::uint64_t>::max());
  EXPECT_THROW((void)evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, no_paths), InternalFault);
  f.claims[0].set_request_offset(0);
  EXPECT_EQ(evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, setup).cubes.at(0).paths.size(), 200u);
}

TEST(EvaluateWithMargin, SensitivitiesOffGiveTheSameValues) {
  Fixture f;
  const ScriptedSetup setup(200, std::numeric_limits<std::uint64_t>::max());
  const ExposureResult with = evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, setup);
  const ExposureResult without = evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, setup, {.sensitivities = false});
  EXPECT_EQ(with.xva_values[0].value, without.xva_values[0].value);
  EXPECT_EQ(with.xva_values[1].value, without.xva_values[1].value);
  EXPECT_FALSE(with.sensitivities.empty());
  EXPECT_TRUE(without.sensitivities.empty());
}

TEST(EvaluateWithMargin, AnExposureWhosePartialOverflowsKeepsItsValue) {
  // The claim pays 2 x 1.5e308 x 0.5, a finite value whose discount partial overflows:
  // that date is summed on the tape rather than through terms that would make it NaN.
  Fixture f;
  f.claims[0] = known_amount_claim("T", Date(2026, 1, 2), 1.5e308, 2.0);
  const ScriptedSetup setup(1, std::numeric_limits<std::uint64_t>::max(), 0, 0.5);
  const ExposureResult with = evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, setup);
  const ExposureResult without = evaluate_with_margin(f.dates, f.claim_map, f.factories, {}, setup, {.sensitivities = false});
  EXPECT_EQ(with.cubes.at(0).paths.at(0), (std::vector<double>{1.5e308, 1.5e308, 0.0}));
  ASSERT_EQ(with.xva_values.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(std::isfinite(with.xva_values[k].value));
    EXPECT_EQ(with.xva_values[k].value, without.xva_values[k].value);
  }
}

TEST(EvaluateWithMargin, ARunAfterALargerOneGivesTheSameBits) {
  // Each run lays its claim tables out in the storage the last run left: a larger book on
  // more dates must leave nothing a later run reads (its summed claims, counted again,
  // would change every exposure).
  Fixture small;
  const ScriptedSetup setup(200, std::numeric_limits<std::uint64_t>::max());
  const ExposureResult before = evaluate_with_margin(small.dates, small.claim_map, small.factories, {}, setup);

  Fixture large;
  large.dates = {Date(2025, 1, 2), Date(2025, 4, 2), Date(2025, 7, 2), Date(2025, 10, 2), Date(2026, 1, 2),
                 Date(2026, 7, 2)};
  for (const double amount : {3.0, 5.0}) large.claims.push_back(known_amount_claim("U", Date(2026, 7, 2), 1.0, amount));
  (void)evaluate_with_margin(large.dates, large.claim_map, large.factories, {}, setup);

  const ExposureResult after = evaluate_with_margin(small.dates, small.claim_map, small.factories, {}, setup);
  EXPECT_EQ(after.cubes.at(0).paths, before.cubes.at(0).paths);
  ASSERT_EQ(after.xva_values.size(), before.xva_values.size());
  for (std::size_t k = 0; k < before.xva_values.size(); ++k) {
    EXPECT_EQ(after.xva_values[k].value, before.xva_values[k].value);
  }
  EXPECT_EQ(after.sensitivities, before.sensitivities);
}

}  // namespace
}  // namespace corvane
