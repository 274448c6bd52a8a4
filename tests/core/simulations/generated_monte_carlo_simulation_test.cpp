#include "simulations/generated_monte_carlo_simulation.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"

namespace corvane {
namespace {
namespace generated_monte_carlo_simulation_test {

const std::vector<Date> kDates = {Date(2025, 2, 15), Date(2025, 3, 15), Date(2025, 4, 15)};

// Two paths on three dates, path p at date i worth 10 p + i + 0.5.
GeneratedMonteCarloSimulation two_paths() {
  SimulatedPaths paths(2, 3);
  for (std::size_t p = 0; p < 2; ++p) {
    for (std::size_t i = 0; i < 3; ++i) paths[p][i] = 10.0 * static_cast<double>(p) + static_cast<double>(i) + 0.5;
  }
  return GeneratedMonteCarloSimulation(kDates, MarketIndexKind::SOFR, std::move(paths), 2, 0.25);
}

void expect_values(const GeneratedMonteCarloSimulation& simulation) {
  ASSERT_EQ(simulation.path().size(), 2u);
  for (std::size_t p = 0; p < 2; ++p) {
    ASSERT_EQ(simulation.path()[p].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const double expected = 10.0 * static_cast<double>(p) + static_cast<double>(i) + 0.5;
      EXPECT_EQ(simulation.values()[p][i], expected);
      EXPECT_EQ(simulation.path()[p][i].value(), expected);
    }
  }
}

// Built as a context builds it, with the thread not recording: the values read as constants,
// also once the thread records, so reading them adds nothing to the tape.
TEST(GeneratedMonteCarloSimulation, BuiltWithoutRecordingReadsItsValuesAsConstants) {
  const GeneratedMonteCarloSimulation simulation = two_paths();
  expect_values(simulation);
  const ValuationRecording recording;
  const std::size_t before = Tape::size();
  for (const AdPath path : simulation.path()) {
    for (const Dual x : path) EXPECT_FALSE(x.has_node());
  }
  EXPECT_EQ(Tape::size(), before);
}

// Built while the thread records: one leaf per value, path after path, each read back as the
// same live node, so a sweep reaches it.
TEST(GeneratedMonteCarloSimulation, BuiltWhileRecordingMakesEveryValueATapeLeaf) {
  const ValuationRecording recording;
  const std::size_t before = Tape::size();
  const GeneratedMonteCarloSimulation simulation = two_paths();
  EXPECT_EQ(Tape::size(), before + 6);
  expect_values(simulation);
  std::set<const TapeNode*> nodes;
  for (const AdPath path : simulation.path()) {
    for (const Dual x : path) nodes.insert(x.node());
  }
  EXPECT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes.count(nullptr), 0u);
  EXPECT_EQ(simulation.path()[1][2].node(), simulation.path()[1][2].node());
  const Dual y = simulation.path()[0][1] * 3.0 + simulation.path()[1][2];
  y.backward_to_mark();
  EXPECT_EQ(v_part(simulation.path()[0][1].adjoint()), 3.0);
  EXPECT_EQ(v_part(simulation.path()[1][2].adjoint()), 1.0);
}

TEST(GeneratedMonteCarloSimulation, NoPathsReadAsAnEmptyTable) {
  GeneratedMonteCarloSimulation simulation(kDates, MarketIndexKind::SOFR, SimulatedPaths(0, 3), 0, 0.25);
  EXPECT_TRUE(simulation.path().empty());
  EXPECT_TRUE(simulation.values().empty());
  EXPECT_EQ(simulation.path().begin(), simulation.path().end());
}

}  // namespace generated_monte_carlo_simulation_test
}  // namespace
}  // namespace corvane
