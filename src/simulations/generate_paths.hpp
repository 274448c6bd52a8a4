// generate_paths: the paths of one plain Monte Carlo simulation from its seeded stream.
// Path p, time i takes the normal sqrt(-2 ln u1) cos(u2) of the uniforms number
// 2(n p + i) + 1 and 2(n p + i) + 2 of the stream (u1 on [2^-52, 1), u2 on [0, 2 pi)), so
// a path's draws depend on the seed, its number and the grid length only: the first paths
// of a simulation are the same whatever the number of paths.
//
//   const auto paths = generate_paths(PathGenerator<HullWhite>(model, times), 10'000, 42);
#pragma once

#include <cstdint>

#include "simulations/path_generator.hpp"
#include "simulations/simulated_paths.hpp"

namespace corvane {

// At most this many path values (paths times grid dates) in one simulation: each is a plain
// number, and an AD number too when the simulation is built while its thread records, some
// 56 bytes in all then (about 1.1 GB at the cap).
inline constexpr std::uint64_t kMaxSimulationValues = 20'000'000;

// InvalidValue "Simulation of {n_paths} paths on {n} dates exceeds 20000000 values" before
// anything is allocated; "Simulated value is not finite on path {p} at grid index {i}";
// the generator's errors unchanged.
template <class Model>
SimulatedPaths generate_paths(const PathGenerator<Model>& generator, std::uint64_t n_paths,
                                                std::uint64_t seed);

extern template SimulatedPaths generate_paths(const PathGenerator<HullWhite>&, std::uint64_t,
                                                 std::uint64_t);
extern template SimulatedPaths generate_paths(const PathGenerator<BrownianMotion>&, std::uint64_t,
                                                 std::uint64_t);
extern template SimulatedPaths generate_paths(const PathGenerator<LgmRateModel<double>>&,
                                                 std::uint64_t, std::uint64_t);

}  // namespace corvane
