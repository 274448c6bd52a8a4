#include "models/lgm/lgm_step_law.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "math/scalar_testing.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/gauss_legendre.hpp"

namespace corvane {
namespace {

const Date kStepToday(2025, 1, 15);

// What the step-law market is built from, so that a test can move one input and rebuild.
struct StepInputs {
  double usd_lambda = 0.03;
  double eur_lambda = 1e-9;  // small, not negligible: the divided differences' near-limit
  double gbp_lambda = -0.02;
  double usd_second_sigma = 0.015;
  double gbp_sigma = 0.012;
  double eur_fx_vol = 0.10;
  double equity_vol = 0.25;
};

// Three currencies with their own mean reversions and volatility pillars, two FX spots and
// an equity, correlated every way: six factors (USD, EUR, GBP rates; EUR, GBP FX; equity).
struct StepMarket {
  explicit StepMarket(StepInputs in = {}) {
    model = std::make_unique<LgmMarketModel>(Currency::USD, MarketIndexKind::SOFR, kStepToday, DayCounter::Actual365);
    add(MarketIndexKind::SOFR, 0.030, in.usd_lambda, {{0.0, 0.01}, {1.0, in.usd_second_sigma}});
    add(MarketIndexKind::ESTR, 0.020, in.eur_lambda, {{0.0, 0.008}, {2.0, 0.006}});
    add(MarketIndexKind::SONIA, 0.040, in.gbp_lambda, {{0.5, in.gbp_sigma}});
    const LgmRateModel<Dual>* usd = model->rate_model(MarketIndexKind::SOFR);
    model->add_fx_model(Currency::EUR, {usd, model->rate_model(MarketIndexKind::ESTR), Dual(in.eur_fx_vol), Dual(1.1)});
    model->add_fx_model(Currency::GBP, {usd, model->rate_model(MarketIndexKind::SONIA), Dual(0.12), Dual(1.3)});
    model->add_equity_model("ACME", {usd, Dual(in.equity_vol), Dual(100.0), Dual(0.01)});
    model->rebuild_path_layout();
    model->set_correlation({{1.0, 0.3, 0.2, 0.4, -0.2, 0.3},
                            {0.3, 1.0, 0.4, -0.2, 0.1, 0.0},
                            {0.2, 0.4, 1.0, 0.0, 0.2, 0.1},
                            {0.4, -0.2, 0.0, 1.0, 0.3, 0.2},
                            {-0.2, 0.1, 0.2, 0.3, 1.0, 0.0},
                            {0.3, 0.0, 0.1, 0.2, 0.0, 1.0}});
    model->rebuild_path_layout();
  }

  void add(MarketIndex index, double rate, double lambda, const std::vector<std::pair<double, double>>& sigmas) {
    std::vector<Date> dates;
    std::vector<Dual> factors;
    for (const int years : {0, 1, 5, 10, 40}) {
      dates.emplace_back(2025 + years, 1, 15);
      factors.emplace_back(std::exp(-rate * DayCounter(DayCounter::Actual365).year_fraction(kStepToday, dates.back())));
    }
    curves.push_back(std::make_unique<DiscountTermStructure<Dual>>(dates, factors, DayCounter::Actual365,
                                                                    Interpolator::LogLinear, true));
    LgmRateModel<Dual>::SigmaSchedule schedule;
    for (const auto& [time, sigma] : sigmas) schedule.emplace_back(time, Dual(sigma));
    model->add_curve_model(std::move(index), LgmRateModel<Dual>::new_piecewise(Dual(lambda), schedule, *curves.back()));
  }

  const LgmPathLayout& layout() const { return model->layout(); }
  const LgmRateModel<Dual>& rates(std::size_t factor) const { return *layout().factor_models[factor]; }

  std::vector<LgmStepEnds> ends(double t, double t_end) const {
    std::vector<LgmStepEnds> result;
    for (const LgmRateModel<Dual>* m : layout().factor_models) {
      result.push_back({m->H(t), m->H(t_end), m->zeta(t), m->curve().discount_factor_from_time(t),
                        m->curve().discount_factor_from_time(t_end)});
    }
    return result;
  }
  // Each FX factor's forward on its foreign component's own curve.
  std::vector<LgmForwardEnds> forwards(const std::vector<LgmStepEnds>& ends) const {
    std::vector<LgmForwardEnds> result;
    for (const LgmFxStep& fx : layout().fx_steps) {
      result.push_back({ends[fx.foreign_factor].discount_start, ends[fx.foreign_factor].discount_end});
    }
    return result;
  }

  std::vector<std::unique_ptr<DiscountTermStructure<Dual>>> curves;
  std::unique_ptr<LgmMarketModel> model;  // declared last: it borrows the curves
};

// The integral of f over [a, b], 24-point Gauss-Legendre on each piece between the
// volatility pillars (where the integrands jump), exact to rounding for these smooth pieces.
double integral(const std::function<double(double)>& f, double a, double b) {
  static const testing::QuadratureRule rule = testing::gauss_legendre(24);
  std::vector<double> bounds = {a};
  for (const double pillar : {0.5, 1.0, 2.0}) {
    if (pillar > a && pillar < b) bounds.push_back(pillar);
  }
  bounds.push_back(b);
  double total = 0.0;
  for (std::size_t p = 0; p + 1 < bounds.size(); ++p) {
    const double mid = 0.5 * (bounds[p] + bounds[p + 1]);
    const double half = 0.5 * (bounds[p + 1] - bounds[p]);
    // Split long pieces so that an exponential over decades stays within the rule's reach.
    const int parts = std::max(1, static_cast<int>(std::ceil(2.0 * half)));
    for (int q = 0; q < parts; ++q) {
      const double lo = mid - half + 2.0 * half * q / parts;
      const double h = half / parts;
      for (std::size_t i = 0; i < rule.nodes.size(); ++i) total += rule.weights[i] * 2.0 * h * f(lo + 2.0 * h * rule.nodes[i]);
    }
  }
  return total;
}

// Each factor's increment as terms of (Brownian motion, function of time), from the
// components' own alpha and H: what the covariance integrates, written out independently.
struct Term {
  std::size_t brownian;
  std::function<double(double)> f;
};

std::vector<std::vector<Term>> increments(const StepMarket& m, double t_end) {
  const LgmPathLayout& layout = m.layout();
  const auto alpha = [&](std::size_t r) { return [&m, r](double s) { return value(m.rates(r).alpha(s)); }; };
  const auto response = [&](std::size_t r, double sign) {
    return [&m, r, sign, t_end](double s) {
      return sign * (value(m.rates(r).H(t_end)) - value(m.rates(r).H(s))) * value(m.rates(r).alpha(s));
    };
  };
  std::vector<std::vector<Term>> result;
  for (std::size_t r = 0; r < 3; ++r) result.push_back({{r, alpha(r)}});
  for (std::size_t i = 0; i < 2; ++i) {
    const double vol = value(layout.fx_steps[i].fx->sigma);
    result.push_back({{0, response(0, 1.0)},
                      {layout.fx_steps[i].foreign_factor, response(layout.fx_steps[i].foreign_factor, -1.0)},
                      {3 + i, [vol](double) { return vol; }}});
  }
  const double equity_vol = value(layout.equity_steps[0]->sigma);
  result.push_back({{0, response(0, 1.0)}, {5, [equity_vol](double) { return equity_vol; }}});
  return result;
}

double numerical_covariance(const StepMarket& m, double t, double t_end, std::size_t r, std::size_t c) {
  const auto terms = increments(m, t_end);
  double total = 0.0;
  for (const Term& a : terms[r]) {
    for (const Term& b : terms[c]) {
      const double rho = m.layout().correlation[a.brownian][b.brownian];
      if (rho != 0.0) total += rho * integral([&](double s) { return a.f(s) * b.f(s); }, t, t_end);
    }
  }
  return total;
}

const std::pair<double, double> kSteps[] = {{0.25, 0.5}, {0.5, 3.0}, {0.0, 1.0 / 12.0}, {0.0, 30.0}, {29.0, 29.5}};

TEST(LgmStepLaw, TheCovarianceIsTheIntegralOfItsDefinition) {
  const StepMarket m;
  for (const auto& [t, t_end] : kSteps) {
    SCOPED_TRACE(std::to_string(t) + " to " + std::to_string(t_end));
    const std::vector<Dual> covariance = lgm_step_covariance(m.layout(), lgm_step_shapes(m.layout(), t, t_end));
    for (std::size_t r = 0; r < 6; ++r) {
      for (std::size_t c = 0; c < 6; ++c) {
        SCOPED_TRACE(std::to_string(r) + ", " + std::to_string(c));
        const double expected = numerical_covariance(m, t, t_end, r, c);
        const double scale = std::sqrt(value(covariance[r * 6 + r]) * value(covariance[c * 6 + c]));
        EXPECT_NEAR(value(covariance[r * 6 + c]), expected, 1e-12 * scale);
      }
    }
  }
}

// The drifts that keep the deflated assets martingales are the integrals of the model's
// instantaneous drifts over the step: a foreign factor's quanto drift gamma, and the log
// spot's r_d - r_f + the numeraire's correlation term - sigma^2 / 2 with the short rates'
// deterministic parts (f(0, s) and H' H zeta) and the responses of their factors.
TEST(LgmStepLaw, DriftsAreTheIntegralsOfTheInstantaneousDrifts) {
  const StepMarket m;
  const LgmPathLayout& layout = m.layout();
  const auto& C = layout.correlation;
  const auto h = [&](std::size_t r, double s) { return value(m.rates(r).H(s)); };
  const auto alpha = [&](std::size_t r, double s) { return value(m.rates(r).alpha(s)); };
  const auto zeta = [&](std::size_t r, double s) { return value(m.rates(r).zeta(s)); };
  const auto h_prime = [&](std::size_t r, double s) { return std::exp(-value(m.rates(r).lambda()) * s); };
  const auto log_discount = [&](std::size_t r, double s) {
    return std::log(value(m.rates(r).curve().discount_factor_from_time(s)));
  };
  for (const auto& [t, t_end] : kSteps) {
    SCOPED_TRACE(std::to_string(t) + " to " + std::to_string(t_end));
    const double dt = t_end - t;
    LgmStepTerms step;
    const std::vector<LgmStepEnds> ends = m.ends(t, t_end);
    record_step_terms(layout, lgm_step_shapes(layout, t, t_end), ends, m.forwards(ends), step);
    ASSERT_TRUE(step.moves);
    EXPECT_EQ(value(step.factor_drift[0]), 0.0);
    const double convexity_0 = integral([&](double s) { return h_prime(0, s) * h(0, s) * zeta(0, s); }, t, t_end);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const std::size_t j = layout.fx_steps[i].foreign_factor;
      const std::size_t x = 3 + i;
      const double vol = value(layout.fx_steps[i].fx->sigma);
      const auto gamma = [&](double s) {
        return C[0][j] * alpha(j, s) * alpha(0, s) * h(0, s) - alpha(j, s) * alpha(j, s) * h(j, s) -
               C[j][x] * vol * alpha(j, s);
      };
      EXPECT_NEAR(value(step.factor_drift[j]), integral(gamma, t, t_end), 1e-12 * std::fabs(integral(gamma, t, t_end)));
      const double expected = log_discount(0, t) - log_discount(0, t_end) - log_discount(j, t) + log_discount(j, t_end) +
                              convexity_0 -
                              integral([&](double s) { return h_prime(j, s) * h(j, s) * zeta(j, s); }, t, t_end) -
                              integral([&](double s) { return (h(j, t_end) - h(j, s)) * gamma(s); }, t, t_end) +
                              C[0][x] * vol * integral([&](double s) { return alpha(0, s) * h(0, s); }, t, t_end) -
                              0.5 * vol * vol * dt;
      EXPECT_NEAR(value(step.spot_drift[i]), expected, 1e-12 * std::max(1.0, std::fabs(expected)));
      EXPECT_NEAR(value(step.foreign_h_step[i]), h(j, t_end) - h(j, t), 1e-15);
    }
    const double equity_vol = value(layout.equity_steps[0]->sigma);
    const double dividend = value(layout.equity_steps[0]->dividend_yield);
    const double expected_equity = log_discount(0, t) - log_discount(0, t_end) - dividend * dt + convexity_0 +
                                   C[0][5] * equity_vol * integral([&](double s) { return alpha(0, s) * h(0, s); }, t, t_end) -
                                   0.5 * equity_vol * equity_vol * dt;
    EXPECT_NEAR(value(step.spot_drift[2]), expected_equity, 1e-12 * std::max(1.0, std::fabs(expected_equity)));
    EXPECT_NEAR(value(step.domestic_h_step), h(0, t_end) - h(0, t), 1e-15);

    // L L^T is the covariance.
    const std::vector<Dual> covariance = lgm_step_covariance(layout, lgm_step_shapes(layout, t, t_end));
    for (std::size_t r = 0; r < 6; ++r) {
      for (std::size_t c = 0; c <= r; ++c) {
        double product = 0.0;
        for (std::size_t k = 0; k <= c; ++k) product += value(step.cholesky[r * (r + 1) / 2 + k]) * value(step.cholesky[c * (c + 1) / 2 + k]);
        EXPECT_NEAR(product, value(covariance[r * 6 + c]), 1e-14 * std::sqrt(value(covariance[r * 6 + r]) * value(covariance[c * 6 + c])));
      }
    }
  }
}

// The step's terms carry the derivatives in every input they read: a sigma pillar, the mean
// reversions (also the small and the negative one), an FX and an equity volatility.
TEST(LgmStepLaw, SensitivitiesMatchCentralDifferences) {
  const double t = 0.5, t_end = 3.0;
  // Each read of the step: the covariance's entries, the drifts and the Cholesky factor.
  const auto reads = [&](const StepMarket& m) {
    LgmStepTerms step;
    const LgmStepShapes shapes = lgm_step_shapes(m.layout(), t, t_end);
    const std::vector<LgmStepEnds> ends = m.ends(t, t_end);
    record_step_terms(m.layout(), shapes, ends, m.forwards(ends), step);
    std::vector<Dual> all = lgm_step_covariance(m.layout(), shapes);
    all.insert(all.end(), step.factor_drift.begin(), step.factor_drift.end());
    all.insert(all.end(), step.spot_drift.begin(), step.spot_drift.end());
    all.insert(all.end(), step.cholesky.begin(), step.cholesky.end());
    return all;
  };
  using Field = double StepInputs::*;
  const struct {
    const char* name;
    Field field;
    std::function<const Dual&(const StepMarket&)> leaf;
  } inputs[] = {
      {"usd lambda", &StepInputs::usd_lambda, [](const StepMarket& m) -> const Dual& { return m.rates(0).lambda(); }},
      {"eur lambda", &StepInputs::eur_lambda, [](const StepMarket& m) -> const Dual& { return m.rates(1).lambda(); }},
      {"gbp lambda", &StepInputs::gbp_lambda, [](const StepMarket& m) -> const Dual& { return m.rates(2).lambda(); }},
      {"usd sigma", &StepInputs::usd_second_sigma,
       [](const StepMarket& m) -> const Dual& { return m.rates(0).sigma_schedule()[1].second; }},
      {"eur fx vol", &StepInputs::eur_fx_vol,
       [](const StepMarket& m) -> const Dual& { return m.layout().fx_steps[0].fx->sigma; }},
      {"equity vol", &StepInputs::equity_vol,
       [](const StepMarket& m) -> const Dual& { return m.layout().equity_steps[0]->sigma; }},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    const double bump = 1e-6;
    StepInputs up_inputs, down_inputs;
    up_inputs.*input.field += bump;
    down_inputs.*input.field -= bump;
    std::vector<double> up, down;
    for (const Dual& d : reads(StepMarket(up_inputs))) up.push_back(value(d));
    for (const Dual& d : reads(StepMarket(down_inputs))) down.push_back(value(d));
    for (std::size_t k = 0; k < up.size(); ++k) {
      SCOPED_TRACE(k);
      // A fresh recording per read, so that each sweep starts from zero adjoints.
      const RecordingTape tape;
      const StepMarket m;
      const std::vector<Dual> base = reads(m);
      double adjoint = 0.0;
      if (base[k].has_node()) {
        base[k].backward_to_mark();
        adjoint = v_part(input.leaf(m).adjoint());
      }
      const double difference = (up[k] - down[k]) / (2 * bump);
      EXPECT_NEAR(adjoint, difference, 1e-6 * std::fabs(difference) + 1e-8 * std::fabs(value(base[k])) + 1e-13);
    }
  }
}

// A volatility of zero leaves its factor's column of the Cholesky factor empty: the draws
// stay finite and no derivative of a square root at zero reaches the inputs.
TEST(LgmStepLaw, AZeroVarianceLeavesAnEmptyColumn) {
  StepInputs in;
  in.gbp_sigma = 0.0;
  const RecordingTape tape;
  const StepMarket m(in);
  LgmStepTerms step;
  const std::vector<LgmStepEnds> ends = m.ends(0.0, 2.0);
  record_step_terms(m.layout(), lgm_step_shapes(m.layout(), 0.0, 2.0), ends, m.forwards(ends), step);
  for (const Dual& entry : step.cholesky) EXPECT_TRUE(std::isfinite(value(entry)));
  EXPECT_EQ(value(step.cholesky[5]), 0.0);  // the GBP rate factor's pivot, row 2
  EXPECT_FALSE(step.cholesky[5].has_node());
  for (std::size_t r = 3; r < 6; ++r) EXPECT_EQ(value(step.cholesky[r * (r + 1) / 2 + 2]), 0.0);
  const Dual& gbp_fx_pivot = step.cholesky[4 * 5 / 2 + 4];
  ASSERT_TRUE(gbp_fx_pivot.has_node());
  gbp_fx_pivot.backward_to_mark();
  EXPECT_TRUE(std::isfinite(v_part(m.rates(2).sigma_schedule()[0].second.adjoint())));
}

}  // namespace
}  // namespace corvane
