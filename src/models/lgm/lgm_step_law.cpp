#include "models/lgm/lgm_step_law.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "ad/recorded_gradient.hpp"
#include "math/exp_divided_difference.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// A remainder of a Cholesky pivot below this share of its factor's variance is rounding:
// the factor is then (up to it) a combination of the ones before it, and its column stays
// empty instead of carrying the derivative of a square root at zero.
constexpr double kZeroRemainder = 1e-12;

// The functions of time a factor's increment integrates against one Brownian motion over a
// piece of the step where every sigma is constant: a rate factor's alpha(s), the response
// (H(t') - H(s)) alpha(s) of the integral of its short rate up to the step's end t', and the
// constant 1 of a spot's own volatility.
enum class Shape : std::uint8_t { Alpha, Response, Flat };

// One term of a factor's increment: sign x volatility x the integral of shape dW_brownian.
struct Loading {
  std::size_t brownian = 0;
  Shape shape = Shape::Flat;
  std::size_t rate = 0;  // the rate factor of an Alpha or Response shape
  double sign = 1.0;
  const Dual* volatility = nullptr;  // a spot's sigma; none for a rate factor's shapes
};

Fwd2 divided_difference(std::initializer_list<Fwd2> points) {
  return exp_divided_difference(std::span<const Fwd2>(points.begin(), points.size()));
}

// The integrals over one piece [start, end] of the step [., t_end] of the product of two
// shapes without their sigmas, as functions of the mean reversions (whose forward parts
// carry the derivatives). With x = end - s running back over the piece of length h and w0 =
// t_end - end: alpha_k(s) / sigma_k = e^(lambda_k end) e^(-lambda_k x), and the response
// over sigma_k is g_k(w0 + x) = g_k(w0) + e^(-lambda_k w0) g_k(x), g_k(w) = int_0^w
// e^(-lambda_k u) du. Every integral of products of these is a divided difference of the
// exponential (exp[0, ...] times a power of h), which stays exact as lambda goes to 0.
class PieceShapes {
 public:
  PieceShapes(double start, double end, double t_end) : h_(end - start), end_(end), w0_(t_end - end) {}

  Fwd2 of(Shape a, const Fwd2& la, Shape b, const Fwd2& lb) const {
    switch (a) {
      case Shape::Alpha:
        switch (b) {
          case Shape::Alpha:
            return alpha_alpha(la, lb);
          case Shape::Response:
            return alpha_response(la, lb);
          case Shape::Flat:
            return alpha_flat(la);
        }
        break;
      case Shape::Response:
        switch (b) {
          case Shape::Alpha:
            return alpha_response(lb, la);
          case Shape::Response:
            return response_response(la, lb);
          case Shape::Flat:
            return response_flat(la);
        }
        break;
      case Shape::Flat:
        switch (b) {
          case Shape::Alpha:
            return alpha_flat(lb);
          case Shape::Response:
            return response_flat(lb);
          case Shape::Flat:
            return make_fwd2(h_);
        }
        break;
    }
    throw InternalFault("LGM step: unknown shape");
  }

 private:
  static Fwd2 zero() { return make_fwd2(0.0); }
  // g(w) = w exp[0, -lambda w].
  static Fwd2 response_start(const Fwd2& lambda, double w) {
    if (w == 0.0) return zero();
    return divided_difference({zero(), lambda * (-w)}) * w;
  }
  Fwd2 decay(const Fwd2& lambda) const {
    using std::exp;
    return exp(lambda * (-w0_));
  }

  // int alpha_k alpha_l = e^((lk + ll) end) h exp[0, -(lk + ll) h].
  Fwd2 alpha_alpha(const Fwd2& lk, const Fwd2& ll) const {
    using std::exp;
    const Fwd2 sum = lk + ll;
    return exp(sum * end_) * divided_difference({zero(), sum * (-h_)}) * h_;
  }
  // int alpha_k = e^(lk end) h exp[0, -lk h].
  Fwd2 alpha_flat(const Fwd2& lk) const {
    using std::exp;
    return exp(lk * end_) * divided_difference({zero(), lk * (-h_)}) * h_;
  }
  // int alpha_k response_l = e^(lk end) (g_l(w0) h exp[0, -lk h]
  //                                      + e^(-ll w0) h^2 exp[0, -lk h, -(lk + ll) h]).
  Fwd2 alpha_response(const Fwd2& lk, const Fwd2& ll) const {
    using std::exp;
    const Fwd2 p = lk * (-h_);
    const Fwd2 pq = (lk + ll) * (-h_);
    const Fwd2 flat_part = response_start(ll, w0_) * divided_difference({zero(), p}) * h_;
    const Fwd2 rising_part = decay(ll) * divided_difference({zero(), p, pq}) * (h_ * h_);
    return exp(lk * end_) * (flat_part + rising_part);
  }
  // int response_k = g_k(w0) h + e^(-lk w0) h^2 exp[0, 0, -lk h].
  Fwd2 response_flat(const Fwd2& lk) const {
    return response_start(lk, w0_) * h_ + decay(lk) * divided_difference({zero(), zero(), lk * (-h_)}) * (h_ * h_);
  }
  // int response_k response_l = g_k g_l h + g_k e^(-ll w0) h^2 exp[0, 0, -ll h]
  //   + g_l e^(-lk w0) h^2 exp[0, 0, -lk h]
  //   + e^(-(lk + ll) w0) h^3 (exp[0, 0, -ll h, -(lk + ll) h] + exp[0, 0, -lk h, -(lk + ll) h]).
  Fwd2 response_response(const Fwd2& lk, const Fwd2& ll) const {
    const Fwd2 gk = response_start(lk, w0_);
    const Fwd2 gl = response_start(ll, w0_);
    const Fwd2 p = lk * (-h_);
    const Fwd2 q = ll * (-h_);
    const Fwd2 pq = (lk + ll) * (-h_);
    const double h2 = h_ * h_;
    const Fwd2 both_start = gk * gl * h_;
    const Fwd2 one_start = gk * decay(ll) * divided_difference({zero(), zero(), q}) * h2 +
                           gl * decay(lk) * divided_difference({zero(), zero(), p}) * h2;
    const Fwd2 both_rising = decay(lk) * decay(ll) *
                             (divided_difference({zero(), zero(), q, pq}) + divided_difference({zero(), zero(), p, pq})) *
                             (h2 * h_);
    return both_start + one_start + both_rising;
  }

  double h_;
  double end_;
  double w0_;
};

// Each factor's increment as its loadings, in factor order.
std::vector<std::vector<Loading>> loadings_of(const LgmPathLayout& layout) {
  const std::size_t n_rates = layout.rate_indices.size();
  const std::size_t n_fx = layout.fx_steps.size();
  std::vector<std::vector<Loading>> loadings(layout.n_factors);
  for (std::size_t r = 0; r < n_rates; ++r) loadings[r] = {{r, Shape::Alpha, r, 1.0, nullptr}};
  for (std::size_t i = 0; i < n_fx; ++i) {
    const LgmFxStep& step = layout.fx_steps[i];
    const std::size_t j = step.foreign_factor;
    loadings[n_rates + i] = {{0, Shape::Response, 0, 1.0, nullptr},
                             {j, Shape::Response, j, -1.0, nullptr},
                             {n_rates + i, Shape::Flat, 0, 1.0, &step.fx->sigma}};
  }
  for (std::size_t e = 0; e < layout.equity_steps.size(); ++e) {
    const std::size_t factor = n_rates + n_fx + e;
    loadings[factor] = {{0, Shape::Response, 0, 1.0, nullptr},
                        {factor, Shape::Flat, 0, 1.0, &layout.equity_steps[e]->sigma}};
  }
  return loadings;
}

Dual loading_product(const Loading& a, const Loading& b, double correlation, const Dual& integral) {
  const double factor = correlation * a.sign * b.sign;
  if (a.volatility && b.volatility) {
    const Dual term = factor * *a.volatility * *b.volatility * integral;
    return term;
  }
  if (a.volatility || b.volatility) {
    const Dual term = factor * *(a.volatility ? a.volatility : b.volatility) * integral;
    return term;
  }
  const Dual term = factor * integral;
  return term;
}

// The lower Cholesky factor of the n x n covariance, by rows.
std::vector<Dual> lower_cholesky(const std::vector<Dual>& covariance, std::size_t n) {
  using std::sqrt;
  std::vector<Dual> l(n * (n + 1) / 2, Dual::constant(0.0));
  const auto at = [](std::size_t r, std::size_t c) { return r * (r + 1) / 2 + c; };
  std::vector<bool> empty_column(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      Dual remainder = covariance[i * n + j];
      for (std::size_t k = 0; k < j; ++k) {
        if (!empty_column[k]) remainder = remainder - l[at(i, k)] * l[at(j, k)];
      }
      if (i == j) {
        if (!(value(remainder) > kZeroRemainder * value(covariance[i * n + i]))) {
          empty_column[i] = true;
        } else {
          l[at(i, i)] = sqrt(remainder);
        }
      } else if (!empty_column[j]) {
        l[at(i, j)] = remainder / l[at(j, j)];
      }
    }
  }
  return l;
}

// The key of an integral: its two shapes, in a fixed order (the integral is symmetric), with
// the rate factors of the ones that have one.
struct IntegralKey {
  Shape a;
  std::size_t rate_a;
  Shape b;
  std::size_t rate_b;

  static IntegralKey of(const Loading& x, const Loading& y) {
    IntegralKey key{x.shape, x.shape == Shape::Flat ? 0 : x.rate, y.shape, y.shape == Shape::Flat ? 0 : y.rate};
    if (std::make_pair(key.a, key.rate_a) > std::make_pair(key.b, key.rate_b)) {
      std::swap(key.a, key.b);
      std::swap(key.rate_a, key.rate_b);
    }
    return key;
  }
  bool is(const LgmStepIntegral& integral) const {
    return integral.shape_a == static_cast<std::uint8_t>(a) && integral.rate_a == rate_a &&
           integral.shape_b == static_cast<std::uint8_t>(b) && integral.rate_b == rate_b;
  }
};

// The pillar in force from s on: the last one whose time is not after s, the first before them all.
std::size_t pillar_from(const LgmRateModel<Dual>& model, double s) {
  const auto& schedule = model.sigma_schedule();
  std::size_t pillar = 0;
  for (std::size_t i = 0; i < schedule.size() && !(schedule[i].first > s); ++i) pillar = i;
  return pillar;
}

// A mean reversion with its forward part in one direction; one too small to count is 0, as
// in the components' own limits, and carries no derivative.
Fwd2 seeded_lambda(const LgmPathLayout& layout, Shape shape, std::size_t rate, int direction) {
  if (shape == Shape::Flat) return make_fwd2(0.0);
  const LgmRateModel<Dual>& model = *layout.factor_models[rate];
  if (model.lambda_negligible()) return make_fwd2(0.0);
  return direction == 1 ? make_fwd2(value(model.lambda()), 1.0) : make_fwd2(value(model.lambda()), 0.0, 1.0);
}

void check_layout(const LgmPathLayout& layout) {
  if (layout.factor_models.size() != layout.rate_indices.size() ||
      std::ranges::any_of(layout.factor_models, [](const LgmRateModel<Dual>* m) { return m == nullptr; }) ||
      layout.correlation.size() != layout.n_factors) {
    throw InternalFault("LGM step: the layout's rate components or correlation are incomplete");
  }
}

// The integrals of the step on the calling thread's tape, each recorded once: a factor reads
// most of them for its own variance and again for its covariances.
class StepIntegrals {
 public:
  StepIntegrals(const LgmPathLayout& layout, const LgmStepShapes& shapes) : layout_(layout), shapes_(shapes) {}

  const Dual& of(const Loading& a, const Loading& b) {
    const IntegralKey key = IntegralKey::of(a, b);
    for (std::size_t i = 0; i < shapes_.integrals.size(); ++i) {
      if (!key.is(shapes_.integrals[i])) continue;
      if (recorded_.size() <= i) recorded_.resize(shapes_.integrals.size());
      if (!recorded_[i]) recorded_[i] = record(shapes_.integrals[i]);
      return *recorded_[i];
    }
    throw InternalFault("LGM step: an integral the covariance reads was not laid out");
  }

 private:
  // The sum over the pieces of each piece's integral (one node on the mean reversions) times
  // the sigmas in force there.
  Dual record(const LgmStepIntegral& integral) {
    const auto shape_a = static_cast<Shape>(integral.shape_a);
    const auto shape_b = static_cast<Shape>(integral.shape_b);
    Dual total = Dual::constant(0.0);
    for (std::size_t p = 0; p < integral.pieces.size(); ++p) {
      const auto& [v, by_lambda_a, by_lambda_b] = integral.pieces[p];
      gradient_.reset(v);
      if (shape_a != Shape::Flat) gradient_.add(layout_.factor_models[integral.rate_a]->lambda(), by_lambda_a);
      if (shape_b != Shape::Flat) gradient_.add(layout_.factor_models[integral.rate_b]->lambda(), by_lambda_b);
      const Dual piece = gradient_.record();
      const Dual* sa = shape_a == Shape::Flat ? nullptr : &sigma(integral.rate_a, p);
      const Dual* sb = shape_b == Shape::Flat ? nullptr : &sigma(integral.rate_b, p);
      if (sa && sb) {
        total = total + *sa * *sb * piece;
      } else if (sa || sb) {
        total = total + *(sa ? sa : sb) * piece;
      } else {
        total = total + piece;
      }
    }
    return total;
  }
  const Dual& sigma(std::size_t rate, std::size_t piece) const {
    return layout_.factor_models[rate]->sigma_schedule()[shapes_.sigma_pillars[piece][rate]].second;
  }

  const LgmPathLayout& layout_;
  const LgmStepShapes& shapes_;
  std::vector<std::optional<Dual>> recorded_;
  RecordedGradient gradient_;
};

}  // namespace

LgmStepShapes lgm_step_shapes(const LgmPathLayout& layout, double t, double t_end) {
  LgmStepShapes shapes;
  shapes.start = t;
  shapes.end = t_end;
  if (!(t_end - t > kLgmNoStep)) return shapes;
  check_layout(layout);
  shapes.moves = true;
  // The pieces: the step cut at every pillar of a rate factor's sigmas inside it (the first
  // sigma holds before the second pillar, whatever the first pillar's time).
  std::vector<double> bounds = {t, t_end};
  for (const LgmRateModel<Dual>* model : layout.factor_models) {
    const auto& schedule = model->sigma_schedule();
    for (std::size_t i = 1; i < schedule.size(); ++i) {
      if (schedule[i].first > t && schedule[i].first < t_end) bounds.push_back(schedule[i].first);
    }
  }
  std::ranges::sort(bounds);
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<PieceShapes> pieces;
  for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
    pieces.emplace_back(bounds[p], bounds[p + 1], t_end);
    std::vector<std::size_t>& pillars = shapes.sigma_pillars.emplace_back();
    for (const LgmRateModel<Dual>* model : layout.factor_models) pillars.push_back(pillar_from(*model, bounds[p]));
  }
  // Every integral of two loadings that some correlation does not cancel, once.
  const std::vector<std::vector<Loading>> loadings = loadings_of(layout);
  for (std::size_t r = 0; r < loadings.size(); ++r) {
    for (std::size_t c = 0; c <= r; ++c) {
      for (const Loading& a : loadings[r]) {
        for (const Loading& b : loadings[c]) {
          if (layout.correlation[a.brownian][b.brownian] == 0.0) continue;
          const IntegralKey key = IntegralKey::of(a, b);
          if (std::ranges::any_of(shapes.integrals, [&](const LgmStepIntegral& i) { return key.is(i); })) continue;
          LgmStepIntegral& integral = shapes.integrals.emplace_back();
          integral.shape_a = static_cast<std::uint8_t>(key.a);
          integral.shape_b = static_cast<std::uint8_t>(key.b);
          integral.rate_a = key.rate_a;
          integral.rate_b = key.rate_b;
          const bool same_rate = key.a != Shape::Flat && key.b != Shape::Flat && key.rate_a == key.rate_b;
          const Fwd2 la = seeded_lambda(layout, key.a, key.rate_a, 1);
          const Fwd2 lb = same_rate ? la : seeded_lambda(layout, key.b, key.rate_b, 2);
          for (const PieceShapes& piece : pieces) {
            const Fwd2 v = piece.of(key.a, la, key.b, lb);
            integral.pieces.push_back({v_part(v), d1_part(v), d2_part(v)});
          }
        }
      }
    }
  }
  return shapes;
}

std::vector<Dual> lgm_step_covariance(const LgmPathLayout& layout, const LgmStepShapes& shapes) {
  check_layout(layout);
  const std::size_t n = layout.n_factors;
  const std::vector<std::vector<Loading>> loadings = loadings_of(layout);
  StepIntegrals integrals(layout, shapes);
  std::vector<Dual> covariance(n * n, Dual::constant(0.0));
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c <= r; ++c) {
      Dual entry = Dual::constant(0.0);
      bool any = false;
      for (const Loading& a : loadings[r]) {
        for (const Loading& b : loadings[c]) {
          const double correlation = layout.correlation[a.brownian][b.brownian];
          if (correlation == 0.0) continue;
          const Dual term = loading_product(a, b, correlation, integrals.of(a, b));
          entry = any ? Dual(entry + term) : term;
          any = true;
        }
      }
      covariance[r * n + c] = entry;
      covariance[c * n + r] = entry;
    }
  }
  return covariance;
}

void record_step_terms(const LgmPathLayout& layout, const LgmStepShapes& shapes, std::span<const LgmStepEnds> ends,
                       std::span<const LgmForwardEnds> forwards, LgmStepTerms& step) {
  using std::log;
  const std::size_t n = layout.n_factors;
  const std::size_t n_rates = layout.rate_indices.size();
  const std::size_t n_fx = layout.fx_steps.size();
  if (ends.size() != n_rates || forwards.size() != n_fx) {
    throw InternalFault("LGM step: one set of ends per rate factor and one forward per FX factor are needed");
  }
  step.moves = shapes.moves;
  if (!shapes.moves) return;
  const std::vector<Dual> covariance = lgm_step_covariance(layout, shapes);
  const auto cov = [&](std::size_t r, std::size_t c) -> const Dual& { return covariance[r * n + c]; };
  step.cholesky = lower_cholesky(covariance, n);
  // With x_0(t') = x_0 + e_0 and a spot's log moving by its drift, H_0(t') - H_0(t) times x_0,
  // less the foreign H step times x_f, and its noise e_s, the deflated spot S / N_0 (for an FX
  // spot: times the foreign bond to t') keeps its mean when the drift is the forward's log
  // growth, the factors' convexity and -Var(e_s - H_0(t') e_0) / 2.
  const LgmStepEnds& d = ends[0];
  step.domestic_h_step = d.h_end - d.h_start;
  const Dual domestic_growth = log(d.discount_start / d.discount_end);
  const Dual domestic_convexity = 0.5 * (d.h_end * d.h_end - d.h_start * d.h_start) * d.zeta_start;
  step.factor_drift.assign(n_rates, Dual::constant(0.0));
  step.spot_drift.assign(n - n_rates, Dual::constant(0.0));
  step.foreign_h_step.assign(n_fx, Dual::constant(0.0));
  for (std::size_t i = 0; i < n_fx; ++i) {
    const LgmFxStep& fx = layout.fx_steps[i];
    const std::size_t j = fx.foreign_factor;
    const std::size_t s = n_rates + i;
    const LgmStepEnds& f = ends[j];
    if (fx.moves_foreign_factor) {
      // The foreign bond to any date in dollars over the numeraire stays a martingale when
      // the foreign factor drifts by the integral of its quanto drift over the step,
      // -int H_f alpha_f^2 + (its correlations with the domestic factor and the FX spot).
      const Dual drift = d.h_end * cov(0, j) - cov(s, j) - f.h_end * cov(j, j);
      step.factor_drift[j] = drift;
    }
    step.foreign_h_step[i] = f.h_end - f.h_start;
    // The forward curve moves with the foreign factor by its law, so only its growth differs.
    const Dual foreign_growth = log(forwards[i].discount_start / forwards[i].discount_end);
    const Dual foreign_convexity = 0.5 * (f.h_end * f.h_end - f.h_start * f.h_start) * f.zeta_start;
    const Dual noise_part = d.h_end * cov(s, 0) - 0.5 * cov(s, s);
    const Dual drift = domestic_growth - foreign_growth + domestic_convexity - foreign_convexity + noise_part;
    step.spot_drift[i] = drift;
  }
  for (std::size_t e = 0; e < layout.equity_steps.size(); ++e) {
    const std::size_t s = n_rates + n_fx + e;
    const Dual noise_part = d.h_end * cov(s, 0) - 0.5 * cov(s, s);
    const Dual drift =
        domestic_growth - layout.equity_steps[e]->dividend_yield * (shapes.end - shapes.start) + domestic_convexity + noise_part;
    step.spot_drift[n_fx + e] = drift;
  }
}

void tilt_step_terms(const LgmPathLayout& layout, const Dual& shift, LgmStepTerms& step) {
  if (!step.moves || step.error || step.cholesky.empty()) return;
  const std::size_t n_rates = layout.rate_indices.size();
  const Dual& l00 = step.cholesky[0];
  const auto tilt = [&](std::size_t factor) {
    const Dual& lj0 = step.cholesky[factor * (factor + 1) / 2];
    const Dual value = shift * lj0 * l00;
    return value;
  };
  for (std::size_t r = 0; r < n_rates && r < step.factor_drift.size(); ++r) {
    const Dual drift = step.factor_drift[r] + tilt(r);
    step.factor_drift[r] = drift;
  }
  for (std::size_t s = 0; s < step.spot_drift.size(); ++s) {
    const Dual drift = step.spot_drift[s] + tilt(n_rates + s);
    step.spot_drift[s] = drift;
  }
}

}  // namespace corvane
