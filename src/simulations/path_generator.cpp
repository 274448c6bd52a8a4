#include "simulations/path_generator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// One day of the Actual/365 year: the span of the Hull-White short forward.
constexpr double kOneDay = 1.0 / 365.0;

void require_finite(double x, const char* model, const char* quantity, double t) {
  if (!std::isfinite(x)) {
    throw CvError::invalid_value(std::string(model) + " path: " + quantity + " is not finite at t = " +
                                 display_number_text(t));
  }
}

void require_finite_field(double x, const char* model, const char* field) {
  if (!std::isfinite(x)) {
    throw CvError::invalid_value(std::string(model) + ": " + field + " must be finite, got " + display_number_text(x));
  }
}

// The sigma of the last pillar whose time is not after t; the first pillar's before it.
double sigma_in_force(const std::vector<std::pair<double, double>>& schedule, double t) {
  double sigma = schedule.front().second;
  for (const auto& [time, s] : schedule) {
    if (time > t) break;
    sigma = s;
  }
  return sigma;
}

// Paths back to back (path p at values[p * n, (p + 1) * n)), in groups of kGroup side by
// side: each path's state moves step by step as on its own, so its numbers are the same, but
// a group's steps do not wait on one another, which one path's chain of steps would.
template <class Step>
void paths_in_groups(std::span<const double> draws, std::span<double> scenarios, std::size_t n, double initial,
                     const Step& step) {
  constexpr std::size_t kGroup = 8;
  const std::size_t n_paths = n == 0 ? 0 : draws.size() / n;
  std::size_t p = 0;
  for (; p + kGroup <= n_paths; p += kGroup) {
    double state[kGroup];
    for (double& x : state) x = initial;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t l = 0; l < kGroup; ++l) {
        const std::size_t at = (p + l) * n + i;
        scenarios[at] = step(i, state[l], draws[at]);
      }
    }
  }
  for (; p < n_paths; ++p) {
    double x = initial;
    for (std::size_t i = 0; i < n; ++i) scenarios[p * n + i] = step(i, x, draws[p * n + i]);
  }
}

void require_whole_paths(std::span<const double> draws, std::span<double> scenarios, std::size_t n, const char* text) {
  if (draws.size() != scenarios.size() || (n == 0 ? !draws.empty() : draws.size() % n != 0)) {
    throw CvError::invalid_value(text);
  }
}

}  // namespace

PathGenerator<HullWhite>::PathGenerator(const HullWhite& model, std::span<const double> times) {
  if (!model.vol_func || model.vol_func->schedule.empty()) {
    throw CvError::invalid_value("HullWhite: vol_func not set (calibrate first)");
  }
  if (model.term_structure == nullptr) throw CvError::invalid_value("HullWhite: term_structure not set");
  const double a = model.alpha;
  if (!std::isfinite(a)) throw CvError::invalid_value("Hull-White alpha must be finite, got " + display_number_text(a));
  const auto& schedule = model.vol_func->schedule;
  const InterestRatesTermStructure<double>& curve = *model.term_structure;
  base_.reserve(times.size());
  decay_.reserve(times.size());
  loading_.reserve(times.size());

  // D = (G - V)/a and V carried from one time to the next in closed form, piece by piece
  // where sigma is constant. Over a piece of length h at sigma:
  //   V' = V e^(-2ah) + sigma^2 (1 - e^(-2ah)) / (2a)
  //   D' = e^(-ah) (D + V B) + sigma^2 B^2 / 2,   B = (1 - e^(-ah)) / a,
  // which never divides by a (B and the variance factor have their a -> 0 limits), so a
  // mean reversion of 0 gives D = int sigma^2 (t - u) du rather than 0/0.
  // The step's own variance, int_s^t sigma^2 e^(-2a(t - u)) du, follows the same recursion as
  // V from 0 at the step's start: x(t) = e^(-a(t - s)) x(s) plus a normal of that variance is
  // the factor's exact law over the step, however long it is.
  double v = 0.0;
  double d = 0.0;
  double step_v = 0.0;
  auto advance = [&](double h, double sigma) {
    if (!(h > 0.0)) return;
    const double b = hull_white_b(a, h);
    const double e = std::exp(-a * h);
    const double added = sigma * sigma * hull_white_variance_factor(a, h);
    d = e * (d + v * b) + 0.5 * sigma * sigma * b * b;
    v = v * e * e + added;
    step_v = step_v * e * e + added;
  };

  double s = 0.0;
  for (const double t : times) {
    const double dt = t - s;
    step_v = 0.0;
    // Pillar boundaries inside (s, t) split the variance integrals.
    double from = s;
    for (std::size_t k = 0; k < schedule.size(); ++k) {
      const double boundary = schedule[k].first;
      if (!(boundary > from)) continue;
      if (!(boundary < t)) break;
      advance(boundary - from, sigma_in_force(schedule, from));
      from = boundary;
    }
    advance(t - from, sigma_in_force(schedule, from));

    const double p1 = curve.discount_factor_from_time(t);
    const double p2 = curve.discount_factor_from_time(t + kOneDay);
    const double forward = -std::log(p2 / p1) / kOneDay;
    // A time that goes back has no law to step by: its step volatility is reported as not finite.
    const double loading = dt >= 0.0 ? std::sqrt(step_v) : std::numeric_limits<double>::quiet_NaN();
    const double decay = std::exp(-a * dt);
    require_finite(forward, "HullWhite", "forward rate", t);
    require_finite(d, "HullWhite", "drift", t);
    require_finite(loading, "HullWhite", "step volatility", t);
    require_finite(decay, "HullWhite", "mean reversion step", t);
    base_.push_back(forward + d);
    decay_.push_back(decay);
    loading_.push_back(loading);
    s = t;
  }
}

void PathGenerator<HullWhite>::generate(std::span<const double> draws, std::span<double> scenario) const {
  const std::size_t n = base_.size();
  if (draws.size() != n || scenario.size() != n) {
    throw CvError::invalid_value("HullWhite: times, draws and scenario must have equal length");
  }
  generate_many(draws, scenario);
}

void PathGenerator<HullWhite>::generate_many(std::span<const double> draws, std::span<double> scenarios) const {
  require_whole_paths(draws, scenarios, base_.size(), "HullWhite: draws and scenarios must hold whole paths");
  paths_in_groups(draws, scenarios, base_.size(), 0.0, [this](std::size_t i, double& x, double z) {
    x = decay_[i] * x + loading_[i] * z;
    return base_[i] + x;
  });
}

PathGenerator<BrownianMotion>::PathGenerator(const BrownianMotion& model, std::span<const double> times)
    : spot_(model.spot) {
  if (model.volatility == nullptr) throw CvError::invalid_value("BrownianMotion: volatility not set");
  require_finite_field(model.spot, "BrownianMotion", "spot");
  require_finite_field(model.rate, "BrownianMotion", "rate");
  const double q = model.dividend_rate.value_or(0.0);
  require_finite_field(q, "BrownianMotion", "dividend_rate");
  drift_.reserve(times.size());
  loading_.reserve(times.size());
  double s = 0.0;
  for (const double t : times) {
    // The log spot's step is Gaussian with the variance the volatility builds up over the
    // whole step, so a step across a change of volatility has the model's law.
    const double dt = t - s;
    const double variance = model.volatility->variance(s, t);
    const double drift = (model.rate - q) * dt - 0.5 * variance;
    const double loading = std::sqrt(variance);
    require_finite(drift, "BrownianMotion", "drift", t);
    require_finite(loading, "BrownianMotion", "step volatility", t);
    drift_.push_back(drift);
    loading_.push_back(loading);
    s = t;
  }
}

void PathGenerator<BrownianMotion>::generate(std::span<const double> draws, std::span<double> scenario) const {
  const std::size_t n = drift_.size();
  if (draws.size() != n || scenario.size() != n) {
    throw CvError::invalid_value("times, draws, and scenario must have the same length");
  }
  generate_many(draws, scenario);
}

void PathGenerator<BrownianMotion>::generate_many(std::span<const double> draws, std::span<double> scenarios) const {
  require_whole_paths(draws, scenarios, drift_.size(), "BrownianMotion: draws and scenarios must hold whole paths");
  paths_in_groups(draws, scenarios, drift_.size(), spot_, [this](std::size_t i, double& spot, double z) {
    spot *= std::exp(drift_[i] + loading_[i] * z);
    return spot;
  });
}

PathGenerator<LgmRateModel<double>>::PathGenerator(const LgmRateModel<double>& model, std::span<const double> times) {
  base_.reserve(times.size());
  decay_.reserve(times.size());
  loading_.reserve(times.size());
  double s = 0.0;
  double zeta_before = 0.0;  // zeta(s), 0 at the start
  for (const double t : times) {
    const double dt = t - s;
    if (!(dt > 0.0)) {
      throw CvError::invalid_value("LgmRateModel::generate: times must be positive and strictly increasing");
    }
    // The short forward at t, not the simple rate over [0, t]: the latter overstates an
    // upward curve's rates by half its slope times t.
    const double forward = model.curve().forward_rate_from_time(t, t);
    const double decay = model.lambda_negligible() ? 1.0 : std::exp(-model.lambda() * t);
    const double zeta = model.zeta(t);
    const double base = forward + decay * model.H(t) * zeta;
    // The factor's variance over the step; rounding cannot make it negative.
    const double loading = std::sqrt(std::max(zeta - zeta_before, 0.0));
    require_finite(base, "LgmRateModel", "drift", t);
    require_finite(decay, "LgmRateModel", "factor loading", t);
    require_finite(loading, "LgmRateModel", "step volatility", t);
    base_.push_back(base);
    decay_.push_back(decay);
    loading_.push_back(loading);
    s = t;
    zeta_before = zeta;
  }
}

void PathGenerator<LgmRateModel<double>>::generate(std::span<const double> draws, std::span<double> scenario) const {
  const std::size_t n = base_.size();
  if (draws.size() != n || scenario.size() != n) {
    throw CvError::invalid_value("LgmRateModel::generate: times, draws and scenario must have equal length");
  }
  generate_many(draws, scenario);
}

void PathGenerator<LgmRateModel<double>>::generate_many(std::span<const double> draws,
                                                        std::span<double> scenarios) const {
  require_whole_paths(draws, scenarios, base_.size(),
                      "LgmRateModel::generate: draws and scenarios must hold whole paths");
  paths_in_groups(draws, scenarios, base_.size(), 0.0, [this](std::size_t i, double& x, double z) {
    x += loading_[i] * z;
    return base_[i] + decay_[i] * x;
  });
}

}  // namespace corvane
