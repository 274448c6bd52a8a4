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
#include "support/exposure_evaluation_support.hpp"
#include "utils/internal_fault.hpp"
#include "xva/engine/path_chunks.hpp"
#include "xva/engine/xva_aggregators.hpp"

namespace corvane {
namespace {

// A market that answers one discount factor of scale (1 + path) per request, fails at one
// path and is slow at another.
class ScriptedModel final : public testing::PathsOnlyModel {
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
    body(model, inputs);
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
    body(model, inputs);
  }
  mutable std::atomic<int> markets{0};

 private:
  std::uint64_t n_paths_;
  std::uint64_t slow_path_;
};

struct Fixture {
  std::vector<Date> dates{Date(2025, 1, 2), Date(2025, 7, 2), Date(2026, 1, 2)};
  std::vector<ContingentClaim> claims;
  std::map<std::string, const std::vector<ContingentClaim>*> claim_map;
  std::map<std::string, AggregatorFactories> factories;

  Fixture() {
    claims.push_back(testing::indexed_known_amount_claim("T", Date(2026, 1, 2), 100.0, 1.0, 0));
    claim_map.emplace("A", &claims);
    factories["A"].push_back(std::make_unique<CvaFactory>(0.02, 0.4, 200));
    factories["A"].push_back(std::make_unique<FvaFactory>(0.01, 200));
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
  f.claims[0] = testing::indexed_known_amount_claim("T", Date(2026, 1, 2), 1.5e308, 2.0, 0);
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
  for (const double amount : {3.0, 5.0}) {
    large.claims.push_back(testing::indexed_known_amount_claim("U", Date(2026, 7, 2), 1.0, amount, 0));
  }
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
