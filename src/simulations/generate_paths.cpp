#include "simulations/generate_paths.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "math/random/normal_draws.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

void check_size(std::uint64_t n_paths, std::uint64_t n_dates) {
  if (n_dates != 0 && n_paths > kMaxSimulationValues / n_dates) {
    throw CvError::invalid_value("Simulation of " + std::to_string(n_paths) + " paths on " + std::to_string(n_dates) +
                                 " dates exceeds " + std::to_string(kMaxSimulationValues) + " values");
  }
}

// Without an early exit, so the test of a whole path vectorises; the failing index is looked
// for only once a path fails.
bool all_finite(std::span<const double> values) {
  bool finite = true;
  for (const double x : values) finite &= std::fabs(x) <= std::numeric_limits<double>::max();
  return finite;
}

void require_finite(std::span<const double> scenario, std::size_t p) {
  if (all_finite(scenario)) return;
  for (std::size_t i = 0; i < scenario.size(); ++i) {
    if (!std::isfinite(scenario[i])) {
      throw CvError::invalid_value("Simulated value is not finite on path " + std::to_string(p) + " at grid index " +
                                   std::to_string(i));
    }
  }
}

}  // namespace

template <class Model>
SimulatedPaths generate_paths(const PathGenerator<Model>& generator, std::uint64_t n_paths, std::uint64_t seed) {
  const std::size_t n = generator.size();
  check_size(n_paths, n);
  SimulatedPaths paths = SimulatedPaths::for_overwrite(static_cast<std::size_t>(n_paths), n);
  if (n == 0) return paths;
  NormalDraws normals(seed);
  // Paths a group at a time: the draws of a group stay in the cache from the stream to the
  // generator, which steps the group's paths side by side.
  constexpr std::size_t kGroup = 64;
  std::vector<double> draws(kGroup * n);
  for (std::size_t first = 0; first < paths.size(); first += kGroup) {
    const std::size_t count = std::min(kGroup, paths.size() - first);
    const std::span<double> group_draws = std::span<double>(draws).first(count * n);
    normals.fill(group_draws);
    const std::span<double> scenarios(paths[first].data(), count * n);
    generator.generate_many(group_draws, scenarios);
    for (std::size_t p = first; p < first + count; ++p) require_finite(paths[p], p);
  }
  return paths;
}

template SimulatedPaths generate_paths(const PathGenerator<HullWhite>&, std::uint64_t, std::uint64_t);
template SimulatedPaths generate_paths(const PathGenerator<BrownianMotion>&, std::uint64_t, std::uint64_t);
template SimulatedPaths generate_paths(const PathGenerator<LgmRateModel<double>>&, std::uint64_t, std::uint64_t);

}  // namespace corvane
