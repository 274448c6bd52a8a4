#include "xva/engine/chunk_valuation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ad/recorded_gradient.hpp"
#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"
#include "xva/engine/form_pairs.hpp"
#include "xva/engine/margin_path.hpp"
#include "xva/engine/margin_reads.hpp"

namespace corvane {

namespace {

using Answers = std::vector<SimulationResponse<Dual>>;

double value_of(const std::optional<Dual>& part, double absent) { return part ? part->value() : absent; }

}  // namespace

struct PathScratch {
  PathResponses responses;
  // The date's answers' parts as plain numbers (forward 0, discount and FX 1 where absent).
  struct PlainAnswer {
    double forward;
    double discount;
    double fx;
  };
  std::vector<PlainAnswer> plain_answers;
  // Per answer of the date, side by side, what a form's floating and fixed parts are worth on
  // it, F P X and P X (F as 0 where absent), so that a form's amount is two products with no
  // branch (priced_forms); and whether every one is finite (forms_value).
  std::vector<double> form_prices;
  bool prices_finite = true;
  std::vector<double> values;  // per set, on the date being valued
  std::vector<double> value_adjoints;  // per set, on the date being valued
  std::vector<double> path_sums;  // per set and measure: the path's sum before scale and 1/N
  std::vector<std::size_t> path_sum_at;  // per set, its first measure's place in path_sums
  // Per answer of the date, the floating and fixed parts of its forms, weighted and summed.
  std::vector<double> form_weights;
  std::vector<double> positive_weights;  // per set, its positive part's weight on the date
  std::vector<std::pair<std::uint32_t, Dual>> claim_values;  // the date's claims valued one by one
  RecordedGradient date_gradient;
  std::vector<Dual> date_nodes;  // the path's
  RecordedGradient path_gradient;

  // The margined sets' path, kept until it ends (MarginReads): the answers they read, per
  // slot, with the derivatives their accounts find in each one's discount and FX rate; the
  // numeraire per run date, with theirs in it; per margined set and date, its value and its
  // derivative; and their claims valued one by one, by date.
  struct KeptAnswer {
    PlainAnswer plain;
    RecordedGradient::Input forward;
    RecordedGradient::Input discount;
    RecordedGradient::Input fx;
  };
  struct KeptAdjoint {
    double discount;
    double fx;
  };
  std::vector<KeptAnswer> kept;
  std::vector<KeptAdjoint> kept_adjoints;
  std::vector<Dual> numeraires;
  std::vector<double> numeraire_values;
  std::vector<double> numeraire_inverses;
  std::vector<double> numeraire_adjoints;
  std::vector<double> margined_values;  // per place (MarginReads)
  // Per margined entry, date by date, the derivative in its value beyond its date's summed forms.
  std::vector<double> margined_value_adjoints;
  std::vector<std::pair<std::uint32_t, Dual>> margined_claims;
  std::vector<std::size_t> margined_claims_begin;  // per run date, then the end
  std::vector<std::size_t> account_of;  // per set, its account in `accounts`, or SIZE_MAX
  std::vector<MarginPath> accounts;
  // A margined set's path in plain numbers, one set at a time.
  std::vector<double> discounted;
  std::vector<double> plain_remuneration;
  std::vector<double> plain_fx;
  std::vector<double> exposures;
  std::vector<double> twin;
  std::vector<double> exposure_adjoints;
  std::vector<double> value_adjoint_list;
  std::vector<double> remuneration_adjoints;
  std::vector<double> fx_adjoints;
};

void PathScratchDeleter::operator()(PathScratch* scratch) const { delete scratch; }

namespace {

// A set's discounted exposure on a date, with its measures' numbers there (FoldTable), into
// their path sums and, given where they sit, the chunk's sums of their derivatives.
void fold_terms(const SetFold& fold, const double* terms, double discounted, double* path_sums,
                double* first_adjoints) {
  const std::uint8_t* positive_part = fold.positive_part.data();
  const bool negative = discounted < 0.0;
  for (std::size_t j = 0; j < fold.measures; ++j) {
    if (negative && positive_part[j] != 0) continue;
    path_sums[j] = path_sums[j] + discounted * terms[2 * j] * terms[2 * j + 1];
    if (first_adjoints != nullptr) first_adjoints[j] += discounted * terms[2 * j + 1];
  }
}

// Asks the cache for the lines of [begin, end), ahead of their reading.
template <class T>
void prefetch(const T* begin, const T* end) {
  const char* first = reinterpret_cast<const char*>(begin);
  const std::size_t bytes = static_cast<std::size_t>(end - begin) * sizeof(T);
  for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(first + offset);
}

// A form's amount before discount and conversion on an answer: floating F + fixed, the
// forward unread (not even a NaN one) where no claim floats.
double base_of(const BookForm& form, const PathScratch::PlainAnswer& answer) {
  return form.any_floating ? form.floating * answer.forward + form.fixed : form.fixed;
}

// A form's amount on its answer, floating F P X + fixed P X, where a form that does not float
// adds no floating price, not even 0 x an infinite one.
double guarded_amount(const BookForm& form, const double* prices) {
  const double fixed = form.fixed * prices[1];
  return form.any_floating ? form.floating * prices[0] + fixed : fixed;
}

// The amounts of the forms [form, end) on a date's prices, summed as priced_forms sums them,
// so that a set's value is the same sum however many sets the run holds. Where every price
// is finite, a form that does not float has a floating part of 0, whose product adds nothing,
// to the bit; elsewhere each form is guarded.
double forms_value(const BookForm* form, const BookForm* end, const double* prices, bool finite) {
  if (finite) return priced_forms(form, end, prices);
  double even = 0.0;
  double odd = 0.0;
  for (; end - form >= 2; form += 2) {
    even += guarded_amount(form[0], prices + 2 * std::size_t{form[0].answer});
    odd += guarded_amount(form[1], prices + 2 * std::size_t{form[1].answer});
  }
  if (form != end) even += guarded_amount(*form, prices + 2 * std::size_t{form->answer});
  return even + odd;
}

}  // namespace

PathScratchPtr make_path_scratch() { return PathScratchPtr(new PathScratch()); }

namespace {

// One chunk's paths, each handed to it date by date by the model (it is the path's sink).
class ChunkValuation final : public PathDateSink {
 public:
  ChunkValuation(const ChunkRun& run, const MarketModel& model, const MarkedPaths& paths, PathScratch& scratch,
                 std::span<double> sums, std::uint64_t n_paths);

  ChunkPaths value_paths(std::pair<std::uint64_t, std::uint64_t> range, std::size_t& peak_nodes);
  void take_date(std::size_t u, const Answers& answers) override;

 private:
  void value_path(std::uint64_t p, std::size_t& peak_nodes);
  const Dual& numeraire_on(std::size_t u, const Answers& answers) const;
  void read_plain_answers(const Answers& answers);
  void keep_margin_reads(std::size_t u, const Answers& answers, const Dual& numeraire);
  void sum_claims(std::size_t u, const BookDate& date, const Answers& answers);
  double set_value(const SetOnDate& on) const;
  void measure_sets(std::size_t u, const BookDate& date, const Answers& answers, const Dual& numeraire);
  void add_to_profiles(std::size_t e, double discounted);
  void keep_margined(std::size_t e, double value);
  // Folds one discounted exposure of set k on its date i, measured as entry e, into its
  // measures' path sums and the chunk's sums of their derivatives; returns the derivative of
  // the measures in it.
  double fold(std::size_t k, std::size_t e, std::size_t i, double discounted);
  double fold_derivative(std::size_t k, std::size_t e, std::size_t i, double discounted) const;
  void record_date(std::size_t u, const BookDate& date, const Answers& answers, const Dual& numeraire,
                   double numeraire_adjoint, bool unmargined);
  void add_form(RecordedGradient& g, const BookForm& form, double w, const Answers& answers) const;
  // Where a margined set's sums and fold terms sit: in a row, date by date (reading_order).
  struct SetRow {
    double* sums;
    const double* terms;
    std::size_t sums_stride;
    std::size_t terms_stride;
    std::size_t measures;
  };
  void finish_margined(std::size_t k);
  void finish_idle(std::size_t k, const SetRow& row);
  SetRow row_of(std::size_t k) const;
  bool discount_values(std::size_t k, const SetRow& row, std::span<const double> values);
  void read_account_inputs(std::size_t k);
  void discount_exposures(std::size_t k, std::span<const double> exposures);
  void exposure_derivatives(std::size_t k, const SetRow& row);
  void keep_value_derivatives(std::size_t k, const SetRow& row, const std::vector<double>& derivatives);
  void record_margined_date(std::size_t u);
  void finish_path();

  const ChunkRun& run_;
  const BookLayout& book_;
  const MarginReads& reads_;
  const MarketModel& model_;
  const MarkedPaths& paths_;
  PathScratch& s_;
  std::span<double> sums_;
  const bool sensitivities_;
  std::size_t dates_seen_ = 0;
  ChunkPaths kept_;
};

ChunkValuation::ChunkValuation(const ChunkRun& run, const MarketModel& model, const MarkedPaths& paths,
                               PathScratch& scratch, std::span<double> sums, std::uint64_t n_paths)
    : run_(run),
      book_(run.book),
      reads_(run.margin_reads),
      model_(model),
      paths_(paths),
      s_(scratch),
      sums_(sums),
      sensitivities_(run.sensitivities) {
  if (!model.uses_compact_dated_requests()) throw InternalFault("XVA market model without compact dated requests");
  const std::size_t n_sets = book_.sets.size();
  s_.values.assign(n_sets, 0.0);
  s_.value_adjoints.assign(n_sets, 0.0);
  s_.positive_weights.assign(n_sets, 0.0);
  s_.path_sum_at.resize(n_sets);
  std::size_t measures = 0;
  for (std::size_t k = 0; k < n_sets; ++k) {
    s_.path_sum_at[k] = measures;
    measures += run_.measures[k].size();
  }
  s_.path_sums.assign(measures, 0.0);
  s_.account_of.assign(n_sets, SIZE_MAX);
  s_.accounts.clear();
  for (std::size_t k = 0; k < n_sets; ++k) {
    if (book_.sets[k].margin == nullptr) continue;
    s_.account_of[k] = s_.accounts.size();
    s_.accounts.emplace_back(book_.sets[k].margin->csa_terms);
  }
  const std::size_t n_dates = book_.dates.size();
  // What a path writes before it reads, and the kept adjoints it leaves at zero, need no
  // clearing from chunk to chunk.
  s_.kept.resize(reads_.answers.size());
  s_.kept_adjoints.resize(reads_.answers.size(), {0.0, 0.0});
  s_.numeraires.assign(n_dates, Dual::constant(1.0));
  s_.numeraire_values.assign(n_dates, 1.0);
  s_.numeraire_inverses.assign(n_dates, 1.0);
  s_.numeraire_adjoints.assign(n_dates, 0.0);
  s_.margined_values.resize(reads_.remuneration_slot.size());
  s_.margined_value_adjoints.resize(reads_.entries.size());
  s_.margined_claims_begin.assign(n_dates + 1, 0);
  if (run_.keep_paths) {
    kept_.values.assign(n_sets, {});
    kept_.numeraires.assign(n_sets, {});
    for (std::size_t k = 0; k < n_sets; ++k) {
      kept_.values[k].reserve(n_paths);
      kept_.numeraires[k].reserve(n_paths);
    }
  }
}

ChunkPaths ChunkValuation::value_paths(std::pair<std::uint64_t, std::uint64_t> range, std::size_t& peak_nodes) {
  for (std::uint64_t p = range.first; p < range.second; ++p) value_path(p, peak_nodes);
  return std::move(kept_);
}

void ChunkValuation::value_path(std::uint64_t p, std::size_t& peak_nodes) {
  paths_.rewind();
  s_.date_nodes.clear();
  s_.margined_claims.clear();
  if (run_.keep_paths) {
    for (std::size_t k = 0; k < book_.sets.size(); ++k) {
      const std::size_t n = book_.sets[k].dates.size();
      kept_.values[k].emplace_back(n, 0.0);
      kept_.numeraires[k].emplace_back(n, 1.0);
    }
  }
  dates_seen_ = 0;
  model_.generate_path_by_date(p, s_.responses, *this);
  if (dates_seen_ < book_.dates.size()) throw InternalFault("XVA market model returned fewer dates than asked");
  finish_path();
  peak_nodes = std::max(peak_nodes, Tape::size());
}

void ChunkValuation::take_date(std::size_t u, const Answers& answers) {
  if (u != dates_seen_) throw InternalFault("XVA market model answered its dates out of order");
  ++dates_seen_;
  if (u >= book_.dates.size()) return;
  const BookDate& date = book_.per_date[u];
  if (answers.size() != date.answers) {
    throw InternalFault("XVA market model answered " + std::to_string(answers.size()) + " requests on " +
                        book_.dates[u].to_string() + ", expected " + std::to_string(date.answers));
  }
  const Dual& numeraire = numeraire_on(u, answers);
  read_plain_answers(answers);
  keep_margin_reads(u, answers, numeraire);
  s_.margined_claims_begin[u] = s_.margined_claims.size();
  sum_claims(u, date, answers);
  s_.margined_claims_begin[u + 1] = s_.margined_claims.size();
  measure_sets(u, date, answers, numeraire);
}

// Date u's numeraire. One the model's rates drove beyond double precision (an infinite one
// would discount every exposure to zero) is refused rather than measured.
const Dual& ChunkValuation::numeraire_on(std::size_t u, const Answers& answers) const {
  const std::optional<Dual>& numeraire = answers[book_.numeraire_answer].numeraire;
  if (!numeraire) throw InternalFault("XVA market model gave no numeraire on " + book_.dates[u].to_string());
  if (!std::isfinite(numeraire->value()) || !(numeraire->value() > 0.0)) {
    throw CvError::invalid_value("XVA numeraire on " + book_.dates[u].to_string() +
                                 " must be finite and positive, got " + display_number_text(numeraire->value()));
  }
  return *numeraire;
}

// The date's answers' parts as plain numbers, which the forms read many times over.
void ChunkValuation::read_plain_answers(const Answers& answers) {
  std::vector<PathScratch::PlainAnswer>& plain = s_.plain_answers;
  std::vector<double>& prices = s_.form_prices;
  if (plain.size() < answers.size()) plain.resize(answers.size());
  if (prices.size() < 2 * answers.size()) prices.resize(2 * answers.size());
  bool finite = true;
  for (std::size_t a = 0; a < answers.size(); ++a) {
    const SimulationResponse<Dual>& answer = answers[a];
    const PathScratch::PlainAnswer& p =
        plain[a] = {value_of(answer.forward_rate, 0.0), value_of(answer.discount, 1.0), value_of(answer.fx, 1.0)};
    const double fixed = p.discount * p.fx;
    const double floating = p.forward * fixed;
    prices[2 * a] = floating;
    prices[2 * a + 1] = fixed;
    finite = finite && std::isfinite(floating) && std::isfinite(fixed);
  }
  s_.prices_finite = finite;
}

// A remuneration or collateral FX answer an account reads: a missing or bad one is the
// account's failure, as VariationMarginSimulation reports it.
void check_margin_answer(const SimulationResponse<Dual>& answer, std::uint8_t checks) {
  if ((checks & MarginReads::kRemuneration) != 0) {
    if (!answer.discount) throw CvError::evaluation("Missing CSA remuneration discount");
    if (!std::isfinite(answer.discount->value()) || !(answer.discount->value() > 0.0)) {
      throw CvError::invalid_value("CSA remuneration discount must be finite and positive");
    }
  }
  if ((checks & MarginReads::kFx) != 0) {
    if (!answer.fx) throw CvError::evaluation("Missing CSA collateral FX rate");
    if (!std::isfinite(answer.fx->value()) || !(answer.fx->value() > 0.0)) {
      throw CvError::invalid_value("CSA collateral FX rate must be finite and positive");
    }
  }
}

// What the margined sets read on date u, kept for the end of the path: each answer once,
// checked, with its nodes too with sensitivities.
void ChunkValuation::keep_margin_reads(std::size_t u, const Answers& answers, const Dual& numeraire) {
  if (reads_.entries_begin[u] == reads_.entries_begin[u + 1]) return;
  s_.numeraires[u] = numeraire;
  s_.numeraire_values[u] = numeraire.value();
  s_.numeraire_inverses[u] = 1.0 / numeraire.value();
  for (std::size_t slot = reads_.begin[u]; slot < reads_.begin[u + 1]; ++slot) {
    const std::uint32_t a = reads_.answers[slot];
    const SimulationResponse<Dual>& answer = answers[a];
    if ((reads_.flags[slot] & MarginReads::kChecks) != 0) check_margin_answer(answer, reads_.flags[slot]);
    PathScratch::KeptAnswer& kept = s_.kept[slot];
    kept.plain = s_.plain_answers[a];
    if (!sensitivities_) continue;
    kept.forward = answer.forward_rate ? RecordedGradient::input_of(*answer.forward_rate) : RecordedGradient::Input{};
    kept.discount = answer.discount ? RecordedGradient::input_of(*answer.discount) : RecordedGradient::Input{};
    kept.fx = answer.fx ? RecordedGradient::input_of(*answer.fx) : RecordedGradient::Input{};
  }
}

// The claims valued one by one into their sets' values, and with sensitivities their nodes:
// a set without margin's for the date's node, a margined set's for the end of the path.
void ChunkValuation::sum_claims(std::size_t u, const BookDate& date, const Answers& answers) {
  s_.claim_values.clear();
  const Date on = book_.dates[u];
  for (std::size_t c = 0; c < date.claims; ++c) {
    const BookClaim& claim = book_.claims[c];
    const Dual value = claim.answer == BookClaim::kNoAnswer ? claim.claim->evaluate_dualfwd(on, answers)
                                                            : claim.claim->evaluate_dualfwd_at(on, answers, claim.answer);
    s_.values[claim.set] += value.value();
    if (!sensitivities_) continue;
    if (s_.account_of[claim.set] == SIZE_MAX) {
      s_.claim_values.emplace_back(claim.set, value);
    } else {
      s_.margined_claims.emplace_back(claim.set, value);
    }
  }
}

// A set's value on a date: its claims valued one by one (already in its value), then its
// forms alive.
double ChunkValuation::set_value(const SetOnDate& on) const {
  const BookForm* form = book_.forms.data() + book_.sets[on.set].forms_begin;
  const double forms = forms_value(form, form + on.forms, s_.form_prices.data(), s_.prices_finite);
  return s_.values[on.set] + forms;
}

// Every set measured on date u: its exposure over the numeraire into its profiles, and for
// a set without margin into its measures; then, with sensitivities, the date's node.
void ChunkValuation::measure_sets(std::size_t u, const BookDate& date, const Answers& answers, const Dual& numeraire) {
  const double n = numeraire.value();
  double numeraire_adjoint = 0.0;
  bool unmargined = false;
  for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
    const SetOnDate& on = book_.measured[e];
    const std::size_t k = on.set;
    const std::size_t i = on.date;
    const double value = set_value(on);
    if (run_.keep_paths) {
      kept_.values[k].back()[i] = value;
      kept_.numeraires[k].back()[i] = n;
    }
    if (s_.account_of[k] != SIZE_MAX) {
      keep_margined(e, value);
      continue;
    }
    unmargined = true;
    const double discounted = value / n;
    add_to_profiles(e, discounted);
    const double discounted_adjoint = fold(k, e, i, discounted);
    if (sensitivities_) {
      s_.value_adjoints[k] = discounted_adjoint / n;
      numeraire_adjoint -= discounted_adjoint * discounted / n;
      if (!(discounted < 0.0) && i > 0) s_.positive_weights[k] = run_.folds.positive(e, k) / n;
    }
  }
  if (sensitivities_) record_date(u, date, answers, numeraire, numeraire_adjoint, unmargined);
  for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
    const std::size_t k = book_.measured[e].set;
    s_.values[k] = 0.0;
    s_.value_adjoints[k] = 0.0;
    s_.positive_weights[k] = 0.0;
  }
}

// A set's value over the numeraire on a date, measured as entry e, into its profiles.
void ChunkValuation::add_to_profiles(std::size_t e, double discounted) {
  double* at = sums_.data() + run_.sums.on_entry(e);
  if (discounted > 0.0) at[0] += discounted;
  if (discounted < 0.0) at[1] += discounted;
  at[2] += discounted;
}

// A margined set's value on its date, measured as entry e, kept for the end of the path,
// when its account runs.
void ChunkValuation::keep_margined(std::size_t e, double value) { s_.margined_values[reads_.place[e]] = value; }

double ChunkValuation::fold(std::size_t k, std::size_t e, std::size_t i, double discounted) {
  if (i == 0) return 0.0;
  fold_terms(run_.folds.sets[k], run_.folds.terms_of(e), discounted, s_.path_sums.data() + s_.path_sum_at[k],
             sensitivities_ ? sums_.data() + run_.sums.on_entry(e) + 3 : nullptr);
  if (!sensitivities_) return 0.0;
  return fold_derivative(k, e, i, discounted);
}

// The derivative of the measures of set k in its discounted exposure on date i.
double ChunkValuation::fold_derivative(std::size_t k, std::size_t e, std::size_t i, double discounted) const {
  if (i == 0) return 0.0;
  const double linear = run_.folds.linear(e, k);
  return discounted < 0.0 ? linear : linear + run_.folds.positive(e, k);
}

// The date's node: the derivatives of the path's measures of the sets without margin,
// through their values, in the date's answers, its claims valued one by one and its
// numeraire. The linear measures' share is the date's summed forms, divided by the
// numeraire; the positive parts' is that of each set whose exposure counts. `unmargined`:
// whether any set without margin is measured on the date.
void ChunkValuation::record_date(std::size_t u, const BookDate& date, const Answers& answers, const Dual& numeraire,
                                 double numeraire_adjoint, bool unmargined) {
  RecordedGradient& g = s_.date_gradient;
  g.reset(0.0);
  const LinearPartials::Table& linear = run_.linear.unmargined;
  if (linear.summed[u]) {
    // The summed forms name every answer a form of the date reads.
    std::vector<double>& weights = s_.form_weights;
    if (weights.size() < 2 * answers.size()) weights.resize(2 * answers.size());
    const double inverse = 1.0 / numeraire.value();
    for (std::size_t e = linear.begin[u]; e < linear.begin[u + 1]; ++e) {
      const BookForm& form = linear.entries[e];
      weights[2 * form.answer] = inverse * form.floating;
      weights[2 * form.answer + 1] = inverse * form.fixed;
    }
    for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
      const SetOnDate& on = book_.measured[e];
      const double w = s_.positive_weights[on.set];
      if (w == 0.0) continue;
      const BookForm* forms = book_.forms.data() + book_.sets[on.set].forms_begin;
      add_weighted_forms(weights.data(), w, forms, forms + on.forms);
    }
    for (std::size_t e = linear.begin[u]; e < linear.begin[u + 1]; ++e) {
      const BookForm& form = linear.entries[e];
      const BookForm summed{weights[2 * form.answer], weights[2 * form.answer + 1], form.answer, form.any_floating};
      add_form(g, summed, 1.0, answers);
    }
  } else if (unmargined) {
    // Each set's forms by its whole weight, straight into the node: a set's forms are on
    // answers of their own.
    for (std::size_t e = date.measured_begin; e < date.measured_end; ++e) {
      const SetOnDate& on = book_.measured[e];
      const double w = s_.value_adjoints[on.set];
      if (w == 0.0 || s_.account_of[on.set] != SIZE_MAX) continue;
      const BookSet& set = book_.sets[on.set];
      for (std::size_t f = set.forms_begin; f < set.forms_begin + on.forms; ++f) add_form(g, book_.forms[f], w, answers);
    }
  }
  for (const auto& [set, value] : s_.claim_values) g.add(value, s_.value_adjoints[set]);
  g.add(numeraire, numeraire_adjoint);
  const Dual node = g.record();
  if (node.has_node()) s_.date_nodes.push_back(node);
}

// A form's derivatives, weighted by w, in its answer's forward, discount and FX rate.
void ChunkValuation::add_form(RecordedGradient& g, const BookForm& form, double w, const Answers& answers) const {
  const PathScratch::PlainAnswer& plain = s_.plain_answers[form.answer];
  const SimulationResponse<Dual>& answer = answers[form.answer];
  const double base = base_of(form, plain);
  if (form.any_floating && answer.forward_rate) g.add(*answer.forward_rate, w * form.floating * plain.discount * plain.fx);
  if (answer.discount) g.add(*answer.discount, w * base * plain.fx);
  if (answer.fx) g.add(*answer.fx, w * base * plain.discount);
}

// A margined set at the end of the path: its account by the agreement's rule gives its
// measures' values and their derivatives in the measures' own numbers; with a minimum
// transfer amount the derivatives in the market come from the rule's smoothed twin
// (VariationMarginAccount), whose derivative counts what the jumps at the minimum do to the
// expected measures. The derivatives in its values, and those in the remuneration and FX
// answers and numeraires it read, are left for its dates' nodes (record_margined_date).
void ChunkValuation::finish_margined(std::size_t k) {
  const BookSet& set = book_.sets[k];
  const std::size_t n = set.dates.size();
  const std::size_t first = reads_.set_begin[k];
  const std::span<const double> values(s_.margined_values.data() + first, n);
  const SetRow row = row_of(k);
  if (discount_values(k, row, values)) {
    finish_idle(k, row);
    return;
  }
  MarginPath& account = s_.accounts[s_.account_of[k]];
  read_account_inputs(k);
  s_.exposures.resize(n);
  account.run(values, s_.plain_remuneration, s_.plain_fx, MinimumTransferCall::AtMinimum, s_.exposures);
  discount_exposures(k, s_.exposures);
  double* path_sums = s_.path_sums.data() + s_.path_sum_at[k];
  for (std::size_t i = 1; i < n; ++i) {
    fold_terms(run_.folds.sets[k], row.terms + i * row.terms_stride, s_.discounted[i], path_sums,
               sensitivities_ ? row.sums + i * row.sums_stride + 3 : nullptr);
  }
  if (!sensitivities_) return;
  if (set.margin->smooths_minimum_transfer()) {
    s_.twin.resize(n);
    account.run(values, s_.plain_remuneration, s_.plain_fx, MinimumTransferCall::Smoothed, s_.twin);
    discount_exposures(k, s_.twin);
  }
  exposure_derivatives(k, row);
  s_.value_adjoint_list.assign(n, 0.0);
  s_.remuneration_adjoints.assign(n, 0.0);
  s_.fx_adjoints.assign(s_.plain_fx.size(), 0.0);
  account.reverse(s_.exposure_adjoints, s_.value_adjoint_list, s_.remuneration_adjoints, s_.fx_adjoints);
  keep_value_derivatives(k, row, s_.value_adjoint_list);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    s_.kept_adjoints[reads_.remuneration_slot[first + i]].discount += s_.remuneration_adjoints[i];
  }
  if (set.fx_answer) {
    for (std::size_t i = 0; i < n; ++i) s_.kept_adjoints[reads_.fx_slot[first + i]].fx += s_.fx_adjoints[i];
  }
}

// A margined set whose account is idle on the path (discount_values): its exposures are its
// values, folded date by date, and with sensitivities each date's derivatives, in the
// numeraire and for its node (as exposure_derivatives and keep_value_derivatives find them
// for an account that runs), in the same pass, the set's row read once.
void ChunkValuation::finish_idle(std::size_t k, const SetRow& row) {
  const BookSet& set = book_.sets[k];
  const std::size_t n = set.dates.size();
  const std::size_t first = reads_.set_begin[k];
  const std::size_t m = row.measures;
  const SetFold& fold = run_.folds.sets[k];
  double* path_sums = s_.path_sums.data() + s_.path_sum_at[k];
  if (!sensitivities_) {
    for (std::size_t i = 1; i < n; ++i) {
      fold_terms(fold, row.terms + i * row.terms_stride, s_.discounted[i], path_sums, nullptr);
    }
    return;
  }
  const std::uint8_t* summed = run_.linear.margined.summed.data();
  s_.margined_value_adjoints[reads_.entry_of[first]] = 0.0;
  for (std::size_t i = 1; i < n; ++i) {
    const std::size_t u = set.run_dates[i];
    const double inverse = s_.numeraire_inverses[u];
    const double discounted = s_.discounted[i];
    const double* t = row.terms + i * row.terms_stride;
    fold_terms(fold, t, discounted, path_sums, row.sums + i * row.sums_stride + 3);
    const double discounted_adjoint = discounted < 0.0 ? t[2 * m] : t[2 * m] + t[2 * m + 1];
    s_.numeraire_adjoints[u] -= discounted_adjoint * discounted * inverse;
    const double carried = summed[u] != 0 ? t[2 * m] * inverse : 0.0;
    s_.margined_value_adjoints[reads_.entry_of[first + i]] = discounted_adjoint * inverse - carried;
  }
}

ChunkValuation::SetRow ChunkValuation::row_of(std::size_t k) const {
  const std::size_t m = run_.folds.sets[k].measures;
  return {sums_.data() + run_.sums.on_date(k, 0), run_.folds.terms_of(run_.sums.entry(k, 0)), 3 + m, 2 * m + 2, m};
}

// A margined set's values over the numeraire into its profiles, and kept as its exposures
// over the numeraire for an account that never calls on the path: one whose collateral is in
// the base currency and whose every value lies within the thresholds holds nothing, and its
// exposures are the values to the bit (as MarginPath makes them), the twin's too, and so are
// their derivatives. Most accounts of a book are so on most paths. Returns whether it is so.
bool ChunkValuation::discount_values(std::size_t k, const SetRow& row, std::span<const double> values) {
  const BookSet& set = book_.sets[k];
  const CsaTerms& csa = set.margin->csa_terms;
  bool idle = !set.fx_answer;
  s_.discounted.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double discounted = values[i] / s_.numeraire_values[set.run_dates[i]];
    s_.discounted[i] = discounted;
    double* at = row.sums + i * row.sums_stride;
    if (discounted > 0.0) at[0] += discounted;
    if (discounted < 0.0) at[1] += discounted;
    at[2] += discounted;
    idle = idle && !(values[i] > csa.counterparty_threshold || values[i] < -csa.own_threshold);
  }
  return idle;
}

// The remuneration discount factors and collateral FX rates a margined set's account reads,
// from the path's kept answers.
void ChunkValuation::read_account_inputs(std::size_t k) {
  const BookSet& set = book_.sets[k];
  const std::size_t n = set.dates.size();
  const std::size_t first = reads_.set_begin[k];
  s_.plain_remuneration.resize(n);
  s_.plain_fx.clear();
  for (std::size_t i = 0; i < n; ++i) {
    s_.plain_remuneration[i] = i + 1 < n ? s_.kept[reads_.remuneration_slot[first + i]].plain.discount : 1.0;
    if (set.fx_answer) s_.plain_fx.push_back(s_.kept[reads_.fx_slot[first + i]].plain.fx);
  }
}

void ChunkValuation::discount_exposures(std::size_t k, std::span<const double> exposures) {
  const BookSet& set = book_.sets[k];
  for (std::size_t i = 0; i < exposures.size(); ++i) {
    s_.discounted[i] = exposures[i] / s_.numeraire_values[set.run_dates[i]];
  }
}

// The derivatives of a margined set's measures in its exposures, and those in the numeraire
// on each of its dates.
void ChunkValuation::exposure_derivatives(std::size_t k, const SetRow& row) {
  const BookSet& set = book_.sets[k];
  const std::size_t n = set.dates.size();
  const std::size_t m = row.measures;
  s_.exposure_adjoints.assign(n, 0.0);
  for (std::size_t i = 1; i < n; ++i) {
    const std::size_t u = set.run_dates[i];
    const double inverse = s_.numeraire_inverses[u];
    const double discounted = s_.discounted[i];
    const double* t = row.terms + i * row.terms_stride;
    const double discounted_adjoint = discounted < 0.0 ? t[2 * m] : t[2 * m] + t[2 * m + 1];
    s_.exposure_adjoints[i] = discounted_adjoint * inverse;
    s_.numeraire_adjoints[u] -= discounted_adjoint * discounted * inverse;
  }
}

// Kept per date for its node, for an account that ran on the path: the derivative in a
// margined set's value beyond what its date's summed forms carry (the linear weight over the
// numeraire, taken as the exposure's derivative is). finish_idle keeps the same for an idle
// account, which is nothing where its exposure is below zero.
void ChunkValuation::keep_value_derivatives(std::size_t k, const SetRow& row, const std::vector<double>& derivatives) {
  const BookSet& set = book_.sets[k];
  const std::size_t first = reads_.set_begin[k];
  for (std::size_t i = 0; i < derivatives.size(); ++i) {
    const std::size_t u = set.run_dates[i];
    const bool summed = i > 0 && run_.linear.margined.summed[u];
    const double carried = summed ? row.terms[i * row.terms_stride + 2 * row.measures] * s_.numeraire_inverses[u] : 0.0;
    s_.margined_value_adjoints[reads_.entry_of[first + i]] = derivatives[i] - carried;
  }
}

// The margined sets' node on date u, once their accounts have run: the derivatives of their
// measures through their values, as the date's forms weighted by each set's value's
// derivative and summed per answer, and its claims valued one by one, together with those
// in the remuneration and FX answers and the numeraire; each kept answer read once, however
// many sets read it.
void ChunkValuation::record_margined_date(std::size_t u) {
  std::vector<double>& weights = s_.form_weights;
  if (weights.size() < 2 * book_.per_date[u].answers) weights.resize(2 * book_.per_date[u].answers);
  const std::size_t slots_begin = reads_.begin[u];
  const std::size_t slots_end = reads_.begin[u + 1];
  for (std::size_t slot = slots_begin; slot < slots_end; ++slot) {
    weights[2 * reads_.answers[slot]] = 0.0;
    weights[2 * reads_.answers[slot] + 1] = 0.0;
  }
  // Where the date's forms are summed (LinearPartials), they bring each set's linear weight
  // over the numeraire, as for a set without margin, and a set's forms take the rest of its
  // value's derivative (finish_margined).
  const LinearPartials::Table& linear = run_.linear.margined;
  const bool summed = linear.summed[u];
  const double inverse = s_.numeraire_inverses[u];
  if (summed) {
    add_weighted_forms(weights.data(), inverse, linear.entries.data() + linear.begin[u],
                       linear.entries.data() + linear.begin[u + 1]);
  }
  // A claim valued one by one takes its set's whole derivative.
  const bool claims = s_.margined_claims_begin[u] != s_.margined_claims_begin[u + 1];
  for (std::size_t m = reads_.entries_begin[u]; m < reads_.entries_begin[u + 1]; ++m) {
    const MarginReads::Entry& entry = reads_.entries[m];
    const double w = s_.margined_value_adjoints[m];
    if (claims) {
      const bool carried = summed && book_.measured[entry.measured].date > 0;
      s_.value_adjoints[entry.set] = w + (carried ? run_.folds.linear(entry.measured, entry.set) * inverse : 0.0);
    }
    if (w == 0.0) continue;
    add_weighted_forms(weights.data(), w, book_.forms.data() + entry.forms_begin, book_.forms.data() + entry.forms_end);
  }
  RecordedGradient& g = s_.date_gradient;
  g.reset(0.0);
  for (std::size_t c = s_.margined_claims_begin[u]; c < s_.margined_claims_begin[u + 1]; ++c) {
    const auto& [set, value] = s_.margined_claims[c];
    g.add(value, s_.value_adjoints[set]);
  }
  for (std::size_t slot = slots_begin; slot < slots_end; ++slot) {
    const double floating = weights[2 * reads_.answers[slot]];
    const double fixed = weights[2 * reads_.answers[slot] + 1];
    const PathScratch::KeptAnswer& kept = s_.kept[slot];
    PathScratch::KeptAdjoint& adjoint = s_.kept_adjoints[slot];
    // The forward unread where no claim on the answer floats, as base_of has it.
    const bool floats = (reads_.flags[slot] & MarginReads::kFloats) != 0;
    const double base = floats ? floating * kept.plain.forward + fixed : fixed;
    if (floats) g.add(kept.forward, floating * kept.plain.discount * kept.plain.fx);
    g.add(kept.discount, base * kept.plain.fx + adjoint.discount);
    g.add(kept.fx, base * kept.plain.discount + adjoint.fx);
    adjoint = {0.0, 0.0};
  }
  g.add(s_.numeraires[u], s_.numeraire_adjoints[u]);
  s_.numeraire_adjoints[u] = 0.0;
  if (claims) {
    for (std::size_t m = reads_.entries_begin[u]; m < reads_.entries_begin[u + 1]; ++m) {
      s_.value_adjoints[reads_.entries[m].set] = 0.0;
    }
  }
  const Dual node = g.record();
  if (node.has_node()) s_.date_nodes.push_back(node);
}

// The path's measures into the chunk's sums, and its derivatives swept to the market.
void ChunkValuation::finish_path() {
  for (std::size_t k = 0; k < book_.sets.size(); ++k) {
    if (s_.account_of[k] != SIZE_MAX) finish_margined(k);
  }
  for (std::size_t k = 0; k < book_.sets.size(); ++k) {
    const std::vector<MeasureTerms>& measures = run_.measures[k];
    for (std::size_t j = 0; j < measures.size(); ++j) {
      double& path_sum = s_.path_sums[s_.path_sum_at[k] + j];
      sums_[run_.sums.value(k, j)] += path_sum * measures[j].scale * measures[j].inv_n_paths;
      sums_[run_.sums.unscaled(k, j)] += path_sum;
      path_sum = 0.0;
    }
  }
  if (!sensitivities_) return;
  // A date's summed forms and entries are read once a path, from memory: the next date's are
  // asked for while this date's node is made.
  const LinearPartials::Table& linear = run_.linear.margined;
  for (std::size_t u = 0; u < book_.dates.size(); ++u) {
    if (u + 2 < linear.begin.size()) {
      prefetch(linear.entries.data() + linear.begin[u + 1], linear.entries.data() + linear.begin[u + 2]);
      prefetch(reads_.entries.data() + reads_.entries_begin[u + 1], reads_.entries.data() + reads_.entries_begin[u + 2]);
    }
    if (reads_.entries_begin[u] != reads_.entries_begin[u + 1]) record_margined_date(u);
  }
  RecordedGradient& g = s_.path_gradient;
  g.reset(0.0);
  for (const Dual& node : s_.date_nodes) g.add(node, 1.0);
  const Dual total = g.record();
  if (total.has_node()) total.backward_to_mark();
}

}  // namespace

ChunkPaths value_chunk(const ChunkRun& run, const MarketModel& model, const MarkedPaths& paths,
                       std::pair<std::uint64_t, std::uint64_t> range, PathScratch& scratch, std::span<double> sums,
                       std::size_t& peak_nodes) {
  ChunkValuation valuation(run, model, paths, scratch, sums, range.second - range.first);
  return valuation.value_paths(range, peak_nodes);
}

}  // namespace corvane
