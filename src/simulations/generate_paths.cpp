#include "simulations/generate_paths.hpp"

#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "math/random/chacha_rng.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

constexpr double kSmallestUniform = 2.220446049250313e-16;  // 2^-52: ln u1 stays finite
constexpr double kTwoPi = 2.0 * std::numbers::pi;

void check_size(std::uint64_t n_paths, std::uint64_t n_dates) {
  if (n_dates != 0 && n_paths > kMaxSimulationValues / n_dates) {
    throw CvError::invalid_value("Simulation of " + std::to_string(n_paths) + " paths on " + std::to_string(n_dates) +
                                 " dates exceeds " + std::to_string(kMaxSimulationValues) + " values");
  }
}

}  // namespace

template <class Model>
SimulatedPaths generate_paths(const PathGenerator<Model>& generator, std::uint64_t n_paths, std::uint64_t seed) {
  const std::size_t n = generator.size();
  check_size(n_paths, n);
  SimulatedPaths paths(static_cast<std::size_t>(n_paths), n);
  ChaChaRng rng(seed);
  std::vector<double> draws(n);
  for (std::size_t p = 0; p < paths.size(); ++p) {
    for (double& draw : draws) {
      const double u1 = rng.uniform(kSmallestUniform, 1.0);
      const double u2 = rng.uniform(0.0, kTwoPi);
      draw = std::sqrt(-2.0 * std::log(u1)) * std::cos(u2);
    }
    const std::span<double> scenario = paths[p];
    generator.generate(draws, scenario);
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(scenario[i])) {
        throw CvError::invalid_value("Simulated value is not finite on path " + std::to_string(p) +
                                     " at grid index " + std::to_string(i));
      }
    }
  }
  return paths;
}

template SimulatedPaths generate_paths(const PathGenerator<HullWhite>&, std::uint64_t, std::uint64_t);
template SimulatedPaths generate_paths(const PathGenerator<BrownianMotion>&, std::uint64_t, std::uint64_t);
template SimulatedPaths generate_paths(const PathGenerator<LgmRateModel<double>>&, std::uint64_t, std::uint64_t);

}  // namespace corvane
