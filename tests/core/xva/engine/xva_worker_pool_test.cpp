#include "xva/engine/xva_worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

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

}  // namespace
}  // namespace corvane
