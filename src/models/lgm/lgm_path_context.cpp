#include "models/lgm/lgm_path_context.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ad/tape.hpp"
#include "math/random/sobol_sampler.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr double kNoStep = 1e-14;
constexpr double kTwoPi = 6.283185307179586;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMaxU64 - b ? kMaxU64 : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxU64 / a) return kMaxU64;
  return a * b;
}

std::uint32_t saturate_to_u32(std::uint64_t x) { return x < (std::uint64_t{1} << 32) ? static_cast<std::uint32_t>(x) : kMaxU32; }

}  // namespace

LgmDrawAddress LgmDrawAddress::of_path(std::uint64_t path) {
  return {static_cast<std::uint32_t>((path >> 1) & 0xFFFF), path >> 17, (path & 1) == 0 ? 1.0 : -1.0};
}

std::uint64_t saturating_dimension(std::uint64_t step, std::uint64_t n_factors, std::uint64_t factor) {
  return saturating_add(saturating_mul(step, n_factors), factor);
}

std::uint32_t sobol_seed(std::uint64_t dimension, std::uint64_t block, std::uint64_t seed) {
  const auto s32 = static_cast<std::uint32_t>((seed >> 32) ^ seed);
  const std::uint32_t b32 = saturate_to_u32(block);
  const std::uint32_t h32 = saturate_to_u32(dimension >> 8);
  return s32 + b32 * 0x85EBCA6Bu + h32 * 0x9E3779B9u;
}

double sobol_uniform(std::uint32_t sample_index, std::uint64_t dimension, std::uint64_t block, std::uint64_t seed) {
  const float u = sobol_sample(sample_index, static_cast<std::uint32_t>(dimension & 0xFF), sobol_seed(dimension, block, seed));
  return std::min(std::max(static_cast<double>(u), 1e-12), 0.999999999999);
}

double sobol_normal(std::uint32_t sample_index, std::uint64_t dimension, std::uint64_t block, std::uint64_t seed,
                    double scale) {
  const std::uint64_t d1 = saturating_mul(dimension, 2);
  const std::uint64_t d2 = saturating_add(d1, 1);
  const double u1 = sobol_uniform(sample_index, d1, block, seed);
  const double u2 = sobol_uniform(sample_index, d2, block, seed);
  return std::cos(kTwoPi * u2) * (scale * std::sqrt(-2.0 * std::log(u1)));
}

LgmPathContext::LgmPathContext(const LgmMarketModel& model) : model_(model), layout_(model.layout()) {
  if (model.layout_stale()) throw InternalFault("LgmMarketModel: components changed without a rebuild of the path layout");
}

void LgmPathContext::correlated_increments(std::uint64_t step, const LgmDrawAddress& address, double dt,
                                           std::span<double> normals, std::span<double> increments) const {
  const std::size_t n = layout_.n_factors;
  for (std::size_t k = 0; k < n; ++k) {
    normals[k] = sobol_normal(address.sample_index, saturating_dimension(step, n, k), address.block, model_.seed(),
                              address.sign);
  }
  // A short row is read no further than it goes; a missing row gives a zero increment.
  const double root_dt = std::sqrt(std::max(dt, 0.0));
  for (std::size_t r = 0; r < n; ++r) {
    double sum = -0.0;
    if (r < layout_.cholesky.size()) {
      const std::vector<double>& row = layout_.cholesky[r];
      const std::size_t m = std::min({row.size(), n, r + 1});
      for (std::size_t k = 0; k < m; ++k) sum += row[k] * normals[k];
    }
    increments[r] = sum * root_dt;
  }
}

PathResponses LgmPathContext::generate_path(const LgmDrawAddress& address) const {
  PathResponses result;
  generate_path(address, result);
  return result;
}

bool LgmPathContext::has_spot_requests() const {
  return std::ranges::any_of(layout_.resolved_requests,
                             [](const LgmResolvedRequest& r) { return r.spot_kind != LgmResolvedRequest::SpotEmpty; });
}

void LgmPathContext::generate_path(const LgmDrawAddress& address, PathResponses& result) const {
  generate_dates(address, result, false, [](std::size_t, const std::vector<SimulationResponse<Dual>>&) {});
}

void LgmPathContext::generate_path_by_date(const LgmDrawAddress& address, PathResponses& scratch,
                                           PathDateSink& sink) const {
  if (has_spot_requests()) {
    generate_path(address, scratch);
    for (std::size_t k = 0; k < scratch.size(); ++k) sink.take_date(k, scratch[k]);
    return;
  }
  generate_dates(address, scratch, true,
                 [&](std::size_t k, const std::vector<SimulationResponse<Dual>>& answers) { sink.take_date(k, answers); });
}

template <class Done>
void LgmPathContext::generate_dates(const LgmDrawAddress& address, PathResponses& result, bool one_list,
                                    Done done) const {
  const std::vector<Date>& dates = model_.evaluation_dates();
  const std::size_t n = dates.size();
  // The lists keep their capacity: a caller generating many paths into one result
  // allocates only for the first.
  result.resize(one_list ? std::min<std::size_t>(n, 1) : n);
  if (n == 0) return;
  if (layout_.error) throw *layout_.error;
  if (layout_.times.size() != n + 1 || layout_.request_layout.size() != n ||
      layout_.resolved_requests.size() != model_.requests().size()) {
    throw InternalFault("LgmMarketModel: path layout does not match the evaluation dates and requests");
  }

  const std::size_t n_rates = layout_.rate_indices.size();
  const std::size_t n_fx = layout_.fx_currencies.size();
  const LgmRateModel<Dual>& domestic = *layout_.domestic_model;

  std::vector<Dual> factors(n_rates);
  std::vector<Dual> fx_spots;
  fx_spots.reserve(n_fx);
  for (const LgmFxStep& step : layout_.fx_steps) fx_spots.push_back(step.fx->spot);
  std::vector<Dual> equity_spots;
  equity_spots.reserve(layout_.equity_steps.size());
  for (const LgmEquityModel<Dual>* equity : layout_.equity_steps) equity_spots.push_back(equity->spot);
  std::vector<std::vector<Dual>> fx_snapshots;
  std::vector<std::vector<Dual>> equity_snapshots;
  // Spots are filled in once the path is done, so a caller handed dates one by one has none.
  const bool any_spot = !one_list && has_spot_requests();
  if (any_spot) {
    fx_snapshots.reserve(n);
    equity_snapshots.reserve(n);
  }

  // The terms a rebuild recorded serve while their nodes live on this thread's tape (or
  // when nothing records); otherwise this path records its own, with the same values.
  struct OwnTerms {
    std::optional<LgmPathTerms> terms;
    ~OwnTerms() {
      if (terms) LgmMarketModel::recycle_path_terms(std::move(*terms));
    }
  } own;
  std::optional<LgmPathTerms>& own_terms = own.terms;
  bool stored_usable = layout_.terms.has_value();
  if (stored_usable && Tape::is_recording()) {
    stored_usable = layout_.terms_recorded;
    if (stored_usable) {
      try {
        (void)layout_.terms_sentinel.adjoint();
      } catch (const CvError&) {
        stored_usable = false;
      }
    }
  }
  if (!stored_usable) own_terms = model_.make_path_terms();
  const LgmPathTerms& terms = stored_usable ? *layout_.terms : *own_terms;

  std::vector<double> normals(layout_.n_factors);
  std::vector<double> increments(layout_.n_factors);
  const Dual zero_drift = Dual::constant(0.0);

  for (std::size_t k = 0; k < n; ++k) {
    const double t = layout_.times[k];
    const double t_next = layout_.times[k + 1];
    const double dt = t_next - t;
    correlated_increments(k, address, dt, normals, increments);
    if (dt > kNoStep) {
      // Every component reads the volatility in force at the start t of the step.
      factors[0] = domestic.evolve_factor_euler(factors[0], zero_drift, t, dt, increments[0]);
      for (std::size_t i = 0; i < n_fx; ++i) {
        const LgmFxStep& step = layout_.fx_steps[i];
        Dual& foreign = factors[step.foreign_factor];
        // Several FX currencies may share a foreign factor; it moves once per step.
        if (step.moves_foreign_factor) {
          const Dual gamma =
              step.foreign->gamma_under_domestic_measure(domestic, t, step.fx_vol, step.rho_fx, step.rho_dom);
          foreign = step.foreign->evolve_factor_euler(foreign, gamma, t, dt, increments[step.foreign_factor]);
        }
        fx_spots[i] = step.fx->evolve_fx_spot_log_euler(fx_spots[i], factors[0], foreign, t, dt, increments[n_rates + i]);
      }
      for (std::size_t e = 0; e < layout_.equity_steps.size(); ++e) {
        equity_spots[e] =
            layout_.equity_steps[e]->evolve_spot_log_euler(equity_spots[e], factors[0], t, dt, increments[n_rates + n_fx + e]);
      }
    }
    if (any_spot) {
      fx_snapshots.push_back(fx_spots);
      equity_snapshots.push_back(equity_spots);
    }

    const Date date = dates[k];
    std::vector<SimulationResponse<Dual>>& answers = result[one_list ? 0 : k];
    // A list kept from the last path is emptied part by part rather than zeroed whole: a
    // path's answers are most of a megabyte, and writing them twice was a third of a path.
    static_assert(sizeof(SimulationResponse<Dual>) == 6 * sizeof(std::optional<Dual>),
                  "every part of a response is emptied below");
    answers.resize(layout_.request_layout[k].size());
    std::optional<Dual> numeraire;
    for (std::size_t m = 0; m < answers.size(); ++m) {
      SimulationResponse<Dual>& answer = answers[m];
      answer.discount.reset();
      answer.forward_rate.reset();
      answer.fx.reset();
      answer.spot.reset();
      answer.path_dependent.reset();
      answer.numeraire.reset();
      const LgmResolvedRequest& r = layout_.resolved_requests[layout_.request_layout[k][m]];
      if (r.cut_off && date >= *r.cut_off) continue;
      const LgmAnswerTerms& a = terms.answers[k][m];
      if (a.forward_error) throw *a.forward_error;
      if (a.forward == LgmAnswerTerms::Instantaneous) {
        const Dual rate = a.forward_a + a.forward_b * factors[r.forward_factor];
        answer.forward_rate = rate;
      } else if (a.forward == LgmAnswerTerms::Simple) {
        const Dual rate = (a.forward_a * exp(a.forward_b * factors[r.forward_factor]) - 1.0) / a.forward_accrual;
        answer.forward_rate = rate;
      }
      if (r.has_fx) {
        // An exchange rate the model does not simulate ends the path: answering 1 would
        // count the foreign amount as domestic money.
        const auto value_of = [&](const LgmFxSource& s) -> const Dual* {
          if (s.kind == LgmFxSource::Missing) {
            throw CvError::not_found("FX state for " + std::string(as_str(s.currency)) + " at " + date.to_string());
          }
          return s.kind == LgmFxSource::Factor ? &fx_spots[s.fx_position] : nullptr;
        };
        if (r.fx_of.currency == r.fx_in.currency) {
          answer.fx = Dual::constant(1.0);
        } else {
          const Dual* of = value_of(r.fx_of);
          const Dual* in = value_of(r.fx_in);
          if (!in) {
            answer.fx = of ? *of : Dual::constant(1.0);
          } else if (!of) {
            const Dual inverse = 1.0 / *in;
            answer.fx = inverse;
          } else {
            const Dual ratio = *of / *in;
            answer.fx = ratio;
          }
        }
      }
      if (a.discount == LgmAnswerTerms::Bond) {
        const Dual bond = a.discount_a * exp(a.discount_b * factors[r.discount_factor]);
        answer.discount = bond;
      } else if (a.discount == LgmAnswerTerms::DiscountOne) {
        answer.discount = Dual::constant(1.0);
      }
      if (!numeraire) {
        const LgmDateTerms& d = terms.dates[k];
        if (d.error) throw *d.error;
        const Dual n_k = d.numeraire_scale * exp(d.h * factors[0]);
        numeraire = n_k;
      }
      answer.numeraire = *numeraire;
    }
    done(k, answers);
  }

  if (any_spot) {
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t m = 0; m < layout_.request_layout[k].size(); ++m) {
        const LgmResolvedRequest& r = layout_.resolved_requests[layout_.request_layout[k][m]];
        if (r.spot_kind == LgmResolvedRequest::SpotEmpty || (r.cut_off && dates[k] >= *r.cut_off)) continue;
        std::size_t q = k;
        for (std::size_t back = n; back-- > 0;) {
          if (dates[back] <= r.spot_date) {
            q = back;
            break;
          }
        }
        result[k][m].spot = r.spot_kind == LgmResolvedRequest::SpotFx ? fx_snapshots[q][r.spot_position]
                                                                       : equity_snapshots[q][r.spot_position];
      }
    }
  }
}

}  // namespace corvane
