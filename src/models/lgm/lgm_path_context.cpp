#include "models/lgm/lgm_path_context.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "math/random/sobol_sampler.hpp"
#include "models/lgm/lgm_law.hpp"
#include "models/lgm/lgm_numeraire_range.hpp"
#include "models/lgm/lgm_path_terms.hpp"
#include "models/lgm/lgm_step_law.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSmallestUniform = 1e-12;

using Answers = std::vector<SimulationResponse<Dual>>;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > kMaxU64 - b ? kMaxU64 : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxU64 / a) return kMaxU64;
  return a * b;
}

std::uint32_t saturate_to_u32(std::uint64_t x) { return x < (std::uint64_t{1} << 32) ? static_cast<std::uint32_t>(x) : kMaxU32; }

// The path-independent terms a path reads: those the last rebuild recorded while their nodes
// live on this thread's tape (or when nothing records); otherwise the path records its own,
// with the same values, and hands their storage back when it is done.
class PathTermsInUse {
 public:
  PathTermsInUse(const LgmMarketModel& model, const LgmPathLayout& layout) {
    if (stored_terms_usable(layout)) {
      terms_ = &*layout.terms;
    } else {
      own_ = model.make_path_terms();
      terms_ = &*own_;
    }
  }
  ~PathTermsInUse() {
    if (own_) recycle_path_terms(std::move(*own_));
  }
  PathTermsInUse(const PathTermsInUse&) = delete;
  PathTermsInUse& operator=(const PathTermsInUse&) = delete;

  const LgmPathTerms& terms() const { return *terms_; }

 private:
  static bool stored_terms_usable(const LgmPathLayout& layout) {
    if (!layout.terms) return false;
    if (!Tape::is_recording()) return true;
    return layout.terms_recorded && layout.terms_sentinel.node_is_live();
  }

  std::optional<LgmPathTerms> own_;
  const LgmPathTerms* terms_ = nullptr;
};

// Where a path stands on its way from date to date: the rate factors, the FX and equity
// spots, a rolled numeraire on the last date that is no branch and, when a spot answer reads
// another date's spot, every date's spots.
struct PathState {
  PathState(const LgmPathLayout& layout, std::size_t n_dates, bool keep_spots)
      : factors(layout.rate_indices.size()), moved_factors(layout.rate_indices.size()), keep_spots(keep_spots) {
    fx_spots.reserve(layout.fx_currencies.size());
    for (const LgmFxStep& step : layout.fx_steps) fx_spots.push_back(step.fx->spot);
    equity_spots.reserve(layout.equity_steps.size());
    for (const LgmEquityModel<Dual>* equity : layout.equity_steps) equity_spots.push_back(equity->spot);
    if (keep_spots) {
      fx_snapshots.reserve(n_dates);
      equity_snapshots.reserve(n_dates);
    }
  }

  std::vector<Dual> factors;
  std::vector<Dual> moved_factors;  // the factors at the end of the step being taken
  std::vector<Dual> fx_spots;
  std::vector<Dual> equity_spots;
  Dual numeraire = Dual::constant(1.0);
  bool keep_spots;
  std::vector<std::vector<Dual>> fx_snapshots;  // per date, when keep_spots
  std::vector<std::vector<Dual>> equity_snapshots;
};

// start + extra + the first `count` entries of a Cholesky row times the step's normals, in
// nodes of at most four operands (the tape keeps four pairs inline).
Dual plus_noise(const Dual& start, const Dual* extra, const Dual* row, std::span<const double> normals,
                std::size_t count) {
  std::size_t m = 0;
  Dual sum = start;
  if (extra) {
    if (count >= 2) {
      sum = sum + *extra + row[0] * normals[0] + row[1] * normals[1];
      m = 2;
    } else if (count == 1) {
      sum = sum + *extra + row[0] * normals[0];
      m = 1;
    } else {
      sum = sum + *extra;
    }
  }
  for (; m + 3 <= count; m += 3) sum = sum + row[m] * normals[m] + row[m + 1] * normals[m + 1] + row[m + 2] * normals[m + 2];
  if (count - m == 2) {
    sum = sum + row[m] * normals[m] + row[m + 1] * normals[m + 1];
  } else if (count - m == 1) {
    sum = sum + row[m] * normals[m];
  }
  return sum;
}

// One step of the path, a draw from the factors' law over it: each factor moves by its drift
// and its row of the step's Cholesky factor times the normals; each spot by the exponential
// of its drift, the factors' loadings at the step's start and its noise.
void evolve(const LgmPathLayout& layout, const LgmStepTerms& step, std::span<const double> normals, PathState& state) {
  const std::size_t n_rates = layout.rate_indices.size();
  const std::size_t n_fx = layout.fx_currencies.size();
  const auto row = [&](std::size_t r) { return step.cholesky.data() + r * (r + 1) / 2; };
  for (std::size_t r = 0; r < n_rates; ++r) {
    const Dual* drift = step.factor_drift[r].has_node() || step.factor_drift[r].value() != 0.0 ? &step.factor_drift[r]
                                                                                              : nullptr;
    state.moved_factors[r] = plus_noise(state.factors[r], drift, row(r), normals, r + 1);
  }
  const Dual& x0 = state.factors[0];
  for (std::size_t i = 0; i < n_fx; ++i) {
    const std::size_t s = n_rates + i;
    const Dual& foreign = state.factors[layout.fx_steps[i].foreign_factor];
    const Dual shift = step.domestic_h_step * x0 - step.foreign_h_step[i] * foreign;
    const Dual log_growth = plus_noise(step.spot_drift[i], &shift, row(s), normals, s + 1);
    state.fx_spots[i] = state.fx_spots[i] * exp(log_growth);
  }
  for (std::size_t e = 0; e < layout.equity_steps.size(); ++e) {
    const std::size_t s = n_rates + n_fx + e;
    const Dual shift = step.domestic_h_step * x0;
    const Dual log_growth = plus_noise(step.spot_drift[n_fx + e], &shift, row(s), normals, s + 1);
    state.equity_spots[e] = state.equity_spots[e] * exp(log_growth);
  }
  std::swap(state.factors, state.moved_factors);
}

// A list kept from the last path is emptied part by part rather than zeroed whole: a path's
// answers are most of a megabyte, and writing them twice was a third of a path.
void empty_answer(SimulationResponse<Dual>& answer) {
  static_assert(sizeof(SimulationResponse<Dual>) == 6 * sizeof(std::optional<Dual>),
                "every part of a response is emptied below");
  answer.discount.reset();
  answer.forward_rate.reset();
  answer.fx.reset();
  answer.spot.reset();
  answer.path_dependent.reset();
  answer.numeraire.reset();
}

void answer_forward(const LgmAnswerTerms& a, const LgmResolvedRequest& r, const PathState& state,
                    SimulationResponse<Dual>& answer) {
  if (a.forward_error) throw *a.forward_error;
  if (a.forward == LgmAnswerTerms::Instantaneous) {
    const Dual rate = a.forward_a + a.forward_b * state.factors[r.forward_factor];
    answer.forward_rate = rate;
  } else if (a.forward == LgmAnswerTerms::Simple) {
    const Dual rate = (a.forward_a * exp(a.forward_b * state.factors[r.forward_factor]) - 1.0) / a.forward_accrual;
    answer.forward_rate = rate;
  }
}

// An exchange rate the model does not simulate ends the path: answering 1 would count the
// foreign amount as domestic money.
void answer_fx(const LgmResolvedRequest& r, const PathState& state, Date date, SimulationResponse<Dual>& answer) {
  const auto value_of = [&](const LgmFxSource& s) -> const Dual* {
    if (s.kind == LgmFxSource::Missing) throw lgm_fx_state_missing(s.currency, date);
    return s.kind == LgmFxSource::Factor ? &state.fx_spots[s.fx_position] : nullptr;
  };
  if (r.fx_of.currency == r.fx_in.currency) {
    answer.fx = Dual::constant(1.0);
    return;
  }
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

void answer_discount(const LgmAnswerTerms& a, const LgmResolvedRequest& r, const PathState& state,
                     SimulationResponse<Dual>& answer) {
  if (a.discount == LgmAnswerTerms::Bond) {
    const Dual bond = a.discount_a * exp(a.discount_b * state.factors[r.discount_factor]);
    answer.discount = bond;
  } else if (a.discount == LgmAnswerTerms::DiscountOne) {
    answer.discount = Dual::constant(1.0);
  }
}

// A numeraire beyond the range of a double would deflate everything to zero (or to no number):
// refused naming the model, where its parameters did not show it before the paths
// (lgm_numeraire_range.hpp).
Dual within_range(const LgmPathLayout& layout, Date date, Dual n_k) {
  if (!(std::isfinite(n_k.value()) && n_k.value() > 0.0)) {
    throw numeraire_beyond_range_on_path("Numeraire", date, n_k.value(), layout.rate_indices.front(),
                                         LgmLaw::of(*layout.domestic_model), "to a date before " + date.to_string());
  }
  return n_k;
}

Dual date_numeraire(const LgmPathLayout& layout, const LgmDateTerms& d, Date date, const PathState& state) {
  if (d.error) throw *d.error;
  return within_range(layout, date, d.numeraire_scale * exp(d.h * state.factors[0]));
}

// A rolled numeraire on date k, from the path where its step starts (before the step is
// taken): the numeraire there times the roll to the date.
Dual rolled_numeraire(const LgmPathLayout& layout, const LgmDateTerms& d, Date date, const PathState& start) {
  if (d.error) throw *d.error;
  return within_range(layout, date, start.numeraire * d.numeraire_scale * exp(d.h * start.factors[0]));
}

// Date k's answers, one per request due then; the date's numeraire (the rolled one when
// given, else the date's own) is recorded with its first answer not past its cut-off.
void answer_date(const LgmPathLayout& layout, std::size_t k, Date date, const LgmPathTerms& terms,
                 const PathState& state, std::optional<Dual> numeraire, Answers& answers) {
  answers.resize(layout.request_layout[k].size());
  for (std::size_t m = 0; m < answers.size(); ++m) {
    SimulationResponse<Dual>& answer = answers[m];
    empty_answer(answer);
    const LgmResolvedRequest& r = layout.resolved_requests[layout.request_layout[k][m]];
    if (r.cut_off && date >= *r.cut_off) continue;
    const LgmAnswerTerms& a = terms.answers[k][m];
    answer_forward(a, r, state, answer);
    if (r.has_fx) answer_fx(r, state, date, answer);
    answer_discount(a, r, state, answer);
    if (!numeraire) numeraire = date_numeraire(layout, terms.dates[k], date, state);
    answer.numeraire = *numeraire;
  }
}

// The spot answers, once the path is done: each the spot of the last date on or before its
// spot date (its own date when none is). A branch is off the path, so it counts only on its
// own date.
void answer_spots(const LgmPathLayout& layout, const std::vector<Date>& dates, const PathState& state,
                  PathResponses& result) {
  const std::size_t n = dates.size();
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t m = 0; m < layout.request_layout[k].size(); ++m) {
      const LgmResolvedRequest& r = layout.resolved_requests[layout.request_layout[k][m]];
      if (r.spot_kind == LgmResolvedRequest::SpotEmpty || (r.cut_off && dates[k] >= *r.cut_off)) continue;
      std::size_t q = k;
      for (std::size_t back = n; back-- > 0;) {
        if (dates[back] < r.spot_date ? !layout.branches[back] : dates[back] == r.spot_date) {
          q = back;
          break;
        }
      }
      result[k][m].spot = r.spot_kind == LgmResolvedRequest::SpotFx ? state.fx_snapshots[q][r.spot_position]
                                                                     : state.equity_snapshots[q][r.spot_position];
    }
  }
}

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
  return std::min(std::max(static_cast<double>(u), kSmallestUniform), 1.0 - kSmallestUniform);
}

double lgm_widest_normal_draw() { return std::sqrt(-2.0 * std::log(kSmallestUniform)); }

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

void LgmPathContext::step_normals(std::uint64_t step, const LgmDrawAddress& address, std::span<double> normals) const {
  const std::size_t n = layout_.n_factors;
  for (std::size_t k = 0; k < n; ++k) {
    normals[k] = sobol_normal(address.sample_index, saturating_dimension(step, n, k), address.block, model_.seed(),
                              address.sign);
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
  generate_dates(address, result, false, [](std::size_t, const Answers&) {});
}

void LgmPathContext::generate_path_by_date(const LgmDrawAddress& address, PathResponses& scratch,
                                           PathDateSink& sink) const {
  if (has_spot_requests()) {
    generate_path(address, scratch);
    for (std::size_t k = 0; k < scratch.size(); ++k) sink.take_date(k, scratch[k]);
    return;
  }
  generate_dates(address, scratch, true, [&](std::size_t k, const Answers& answers) { sink.take_date(k, answers); });
}

void LgmPathContext::check_layout() const {
  if (layout_.error) throw *layout_.error;
  if (layout_.times.size() != model_.evaluation_dates().size() + 1 ||
      layout_.branches.size() != model_.evaluation_dates().size() ||
      layout_.request_layout.size() != model_.evaluation_dates().size() ||
      layout_.steps.size() != model_.evaluation_dates().size() ||
      layout_.resolved_requests.size() != model_.requests().size()) {
    throw InternalFault("LgmMarketModel: path layout does not match the evaluation dates and requests");
  }
}

template <class Done>
void LgmPathContext::generate_dates(const LgmDrawAddress& address, PathResponses& result, bool one_list,
                                    Done done) const {
  const std::vector<Date>& dates = model_.evaluation_dates();
  const std::size_t n = dates.size();
  // The lists keep their capacity: a caller generating many paths into one result
  // allocates only for the first. Handed over one by one, the branches' answers take a list
  // of their own: a date's list, shrunk to a branch's few answers, would be built again in
  // full on the next date.
  const bool any_branch = std::ranges::find(layout_.branches, true) != layout_.branches.end();
  result.resize(!one_list ? n : n == 0 ? 0 : any_branch ? 2 : 1);
  if (n == 0) return;
  check_layout();
  // Spots are filled in once the path is done, so a caller handed dates one by one has none.
  PathState state(layout_, n, !one_list && has_spot_requests());
  const PathTermsInUse terms(model_, layout_);
  std::vector<double> normals(layout_.n_factors);
  const std::vector<LgmStepTerms>& steps = terms.terms().steps;
  if (steps.size() != n) throw InternalFault("LgmMarketModel: path terms do not hold one law per step");
  // A branch is drawn from the path where it stands, on a copy the path does not go on from.
  std::optional<PathState> branch;
  for (std::size_t k = 0; k < n; ++k) {
    // Every step draws, also one that moves nothing, so later steps keep their dimensions.
    step_normals(layout_.draw_steps[k], address, normals);
    if (steps[k].error) throw *steps[k].error;
    PathState* at = &state;
    if (layout_.branches[k]) {
      if (!branch) branch.emplace(layout_, 0, false);
      branch->factors = state.factors;
      branch->fx_spots = state.fx_spots;
      branch->equity_spots = state.equity_spots;
      branch->numeraire = state.numeraire;
      at = &*branch;
    }
    // A rolled numeraire is taken on every date, asked for or not: the later dates build on it.
    std::optional<Dual> numeraire;
    if (layout_.rolled_numeraire) numeraire = rolled_numeraire(layout_, terms.terms().dates[k], dates[k], *at);
    if (steps[k].moves) evolve(layout_, steps[k], normals, *at);
    if (numeraire && !layout_.branches[k]) state.numeraire = *numeraire;
    if (state.keep_spots) {
      state.fx_snapshots.push_back(at->fx_spots);
      state.equity_snapshots.push_back(at->equity_spots);
    }
    Answers& answers = result[one_list ? (layout_.branches[k] ? 1 : 0) : k];
    answer_date(layout_, k, dates[k], terms.terms(), *at, std::move(numeraire), answers);
    done(k, answers);
  }
  if (state.keep_spots) answer_spots(layout_, dates, state, result);
}

}  // namespace corvane
