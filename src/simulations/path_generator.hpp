// PathGenerator: fills the paths of a plain Monte Carlo simulation for one model on one
// grid of times. Everything that does not depend on the draws (forwards, variances, step
// volatilities) is computed once when the generator is made; each path then costs one
// multiply-add and, for the spot, one exponential per time. Generators only read their
// model and write the scenario they are given, so one generator serves any number of paths
// in any order.
//
//   const PathGenerator<HullWhite> generator(model, times);   // curve errors surface here
//   generator.generate(draws, scenario);                       // one path, one draw per time
//   generator.generate_many(group_draws, group_scenarios);     // paths back to back
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "models/brownian_motion.hpp"
#include "models/hull_white.hpp"
#include "models/lgm/lgm_components.hpp"

namespace corvane {

template <class Model>
class PathGenerator;

// The short rate r = f(t) + D(t) + x(t): f the one-day forward of the curve at t,
// D = (G - V)/a the convexity of the fitted drift (G = int sigma^2 e^(-a(t-u)) du,
// V = int sigma^2 e^(-2a(t-u)) du, both exact across the volatility's pillars, with the
// limit int sigma^2 (t - u) du as a goes to 0), and x the factor stepped by its exact law,
// x(t) = e^(-a(t - s)) x(s) + sqrt(int_s^t sigma(u)^2 e^(-2a(t - u)) du) z, whatever the grid.
// InvalidValue "HullWhite: vol_func not set (calibrate first)", "Hull-White alpha must be
// finite, got {}", "HullWhite path: {quantity} is not finite at t = {}" (a NaN sigma, a
// time that goes back); curve errors unchanged.
template <>
class PathGenerator<HullWhite> {
 public:
  PathGenerator(const HullWhite& model, std::span<const double> times);
  std::size_t size() const { return base_.size(); }
  // draws and scenario as long as the times.
  void generate(std::span<const double> draws, std::span<double> scenario) const;
  // Several paths back to back in both spans, the same numbers as generate() path by path.
  // InvalidValue "{model}: draws and scenarios must hold whole paths".
  void generate_many(std::span<const double> draws, std::span<double> scenarios) const;

 private:
  std::vector<double> base_;     // f + D
  std::vector<double> decay_;    // e^(-a dt)
  std::vector<double> loading_;  // the root of the step's variance
};

// The spot S *= exp((r - q) dt - v / 2 + sqrt(v) z), v the variance the volatility builds up
// over the step (the integral of sigma^2 from s to t), whatever the grid. InvalidValue "times, draws, and scenario must have the same length",
// "BrownianMotion: {field} must be finite, got {}" (spot, rate, dividend_rate), "BrownianMotion
// path: {quantity} is not finite at t = {}"; a spot that overflows on a path is reported by
// the caller's finiteness check.
template <>
class PathGenerator<BrownianMotion> {
 public:
  PathGenerator(const BrownianMotion& model, std::span<const double> times);
  std::size_t size() const { return drift_.size(); }
  void generate(std::span<const double> draws, std::span<double> scenario) const;
  // Several paths back to back in both spans, the same numbers as generate() path by path.
  // InvalidValue "{model}: draws and scenarios must hold whole paths".
  void generate_many(std::span<const double> draws, std::span<double> scenarios) const;

 private:
  double spot_;
  std::vector<double> drift_;    // (r - q) dt - v / 2
  std::vector<double> loading_;  // sqrt(v)
};

// The LGM short rate f(0, t) + e^(-lambda t) (x + H(t) zeta(t)), f(0, t) the curve's short
// forward at t, x += sqrt(zeta(t) - zeta(s)) z, the factor's exact law over the step. InvalidValue
// "LgmRateModel::generate: times, draws and scenario must have equal length",
// "LgmRateModel::generate: times must be positive and strictly increasing"; curve errors
// unchanged.
template <>
class PathGenerator<LgmRateModel<double>> {
 public:
  PathGenerator(const LgmRateModel<double>& model, std::span<const double> times);
  std::size_t size() const { return base_.size(); }
  void generate(std::span<const double> draws, std::span<double> scenario) const;
  // Several paths back to back in both spans, the same numbers as generate() path by path.
  // InvalidValue "{model}: draws and scenarios must hold whole paths".
  void generate_many(std::span<const double> draws, std::span<double> scenarios) const;

 private:
  std::vector<double> base_;     // f + e^(-lambda t) H zeta
  std::vector<double> decay_;    // e^(-lambda t)
  std::vector<double> loading_;  // sqrt(zeta(t) - zeta(s))
};

}  // namespace corvane
