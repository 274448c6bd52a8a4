#include "xva/engine/chunk_valuation.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"
#include "xva/engine/exposure_sum.hpp"

namespace corvane {

namespace {

// Where a claim's answers start on a date, or kNoAnswers when it was never indexed.
constexpr std::size_t kNoAnswers = SIZE_MAX;

// One chunk's paths, each handed to it date by date by the model (it is the path's sink).
class ChunkValuation final : public PathDateSink {
 public:
  ChunkValuation(const ChunkRun& run, const ChunkMarket& market, std::uint64_t n_paths, PathScratch& scratch);

  ChunkResult value_paths(std::pair<std::uint64_t, std::uint64_t> range, std::size_t& peak_nodes);
  // Values one date of the path from its answers, while they are still in cache.
  void take_date(std::size_t i, const std::vector<SimulationResponse<Dual>>& answers) override;

 private:
  using Answers = std::vector<SimulationResponse<Dual>>;

  void place_margin_answers();
  // Whether date i, next in the path, is one of the run's dates.
  bool next_date(std::size_t i);
  void check_answer_count(std::size_t i, std::size_t tables, const Answers& answers) const;
  void sum_claims(std::size_t i, std::size_t tables, const Answers& answers);
  void add_claim(std::size_t i, const AliveClaim& alive, const Answers& answers);
  void record_exposures(std::size_t i, const Answers& answers);
  void read_numeraire(std::size_t i, std::size_t tables, const Answers& answers);
  const std::vector<Dual>& discounted(const std::vector<Dual>& exposures);
  Dual fold_margined(std::size_t k);
  Dual sum_on_tape(std::size_t k, std::size_t i, const Answers& answers) const;
  void keep_margin_answers(std::size_t i, const Answers& answers);
  std::size_t answer_at(const AliveClaim& alive, const ClaimEntry& entry) const;
  void value_path(std::uint64_t p, std::size_t& peak_nodes);
  Dual fold_path();

  const ChunkRun& run_;
  const ClaimTables& tables_;
  const MarketModel& model_;
  const std::vector<std::vector<AggregatorBundle>>& bundles_;
  const MarkedPaths& paths_;
  PathScratch& scratch_;
  const std::size_t n_sets_;
  const std::size_t n_dates_;
  const bool compact_;
  ChunkResult result_;
  std::vector<ExposureSum> sums_;
  // A margin account reads, per date, its remuneration and collateral FX answers at the
  // places margin_at_. A path's dates are valued as they are generated, so each date's two
  // answers are kept aside, at places 0 and 1 of a short list (kept_at_), with an empty
  // answer standing for one the date's list did not reach: the account then sees the same
  // answers, and reports the same missing ones, as it would on the whole path.
  std::vector<MarginAnswerPositions> margin_at_;
  std::vector<MarginAnswerPositions> kept_at_;
  std::vector<std::vector<double>> plain_;  // the path's exposures, [netting set][date]
  std::vector<double> plain_numeraires_;  // the path's numeraires, [date]
  std::size_t dates_seen_ = 0;
};

ChunkValuation::ChunkValuation(const ChunkRun& run, const ChunkMarket& market, std::uint64_t n_paths,
                               PathScratch& scratch)
    : run_(run),
      tables_(run.tables),
      model_(market.model),
      bundles_(market.bundles),
      paths_(market.paths),
      scratch_(scratch),
      n_sets_(run.margins.size()),
      n_dates_(run.dates.size()),
      compact_(market.model.uses_compact_dated_requests()) {
  result_.cube.assign(n_sets_, {});
  for (auto& paths : result_.cube) paths.reserve(n_paths);
  result_.sums.resize(n_sets_);
  for (std::size_t k = 0; k < n_sets_; ++k) result_.sums[k].assign(bundles_[k].size(), 0.0);
  sums_.resize(n_sets_);
  scratch_.values.resize(n_sets_);
  for (std::vector<Dual>& v : scratch_.values) v.assign(n_dates_, Dual::constant(0.0));
  scratch_.numeraires.assign(n_dates_, Dual::constant(1.0));
  if (run_.numeraire_request) result_.numeraires.reserve(n_paths);
  place_margin_answers();
}

void ChunkValuation::place_margin_answers() {
  margin_at_.resize(n_sets_);
  kept_at_.resize(n_sets_);
  scratch_.margin_answers.resize(n_sets_);
  for (std::size_t k = 0; k < n_sets_; ++k) {
    const VariationMarginSimulation* margin = run_.margins[k];
    if (margin == nullptr) continue;
    if (compact_) {
      margin_at_[k] = tables_.compact.margins[k];
    } else {
      margin_at_[k].remuneration = margin->remuneration_requests;
      if (margin->fx_request) margin_at_[k].fx.assign(n_dates_, *margin->fx_request);
    }
    kept_at_[k].remuneration.assign(margin_at_[k].remuneration.size(), 0);
    kept_at_[k].fx.resize(margin_at_[k].fx.size());
    for (std::size_t i = 0; i < kept_at_[k].fx.size(); ++i) kept_at_[k].fx[i] = i < kept_at_[k].remuneration.size() ? 1 : 0;
    scratch_.margin_answers[k].resize(n_dates_);
  }
}

ChunkResult ChunkValuation::value_paths(std::pair<std::uint64_t, std::uint64_t> range, std::size_t& peak_nodes) {
  for (std::uint64_t p = range.first; p < range.second; ++p) value_path(p, peak_nodes);
  return std::move(result_);
}

void ChunkValuation::value_path(std::uint64_t p, std::size_t& peak_nodes) {
  paths_.rewind();
  plain_.assign(n_sets_, std::vector<double>(n_dates_, 0.0));
  if (run_.numeraire_request) plain_numeraires_.assign(n_dates_, 1.0);
  dates_seen_ = 0;
  model_.generate_path_by_date(p, scratch_.responses, *this);
  if (dates_seen_ < n_dates_) throw InternalFault("XVA market model returned fewer dates than asked");
  const Dual total = fold_path();
  peak_nodes = std::max(peak_nodes, Tape::size());
  if (run_.sensitivities && total.has_node()) total.backward_to_mark();
}

// The path's exposures into the cube, margined, and folded into every measure; returns the
// sum of the measures' contributions, whose sweep carries the path's sensitivities.
Dual ChunkValuation::fold_path() {
  Dual total = Dual::constant(0.0);
  if (run_.numeraire_request) result_.numeraires.push_back(std::move(plain_numeraires_));
  for (std::size_t k = 0; k < n_sets_; ++k) {
    result_.cube[k].push_back(std::move(plain_[k]));
    if (run_.margins[k] != nullptr && run_.sensitivities && run_.margins[k]->smooths_minimum_transfer()) {
      total = total + fold_margined(k);
      continue;
    }
    std::vector<Dual> margined;
    if (run_.margins[k] != nullptr) {
      margined = run_.margins[k]->adjust_path(scratch_.values[k], scratch_.margin_answers[k], kept_at_[k]);
    }
    const std::vector<Dual>& exposures = discounted(run_.margins[k] != nullptr ? margined : scratch_.values[k]);
    for (std::size_t j = 0; j < bundles_[k].size(); ++j) {
      const Dual c = bundles_[k][j].aggregator->aggregate_path(exposures, run_.dates);
      result_.sums[k][j] += c.value();
      total = total + c;
    }
  }
  return total;
}

// A netting set whose calls meet a minimum transfer amount: its measures' values from the
// agreement's rule, and what their sensitivities to the market see of the exposures from
// the rule's smoothed twin (VariationMarginAccount), whose derivative counts what the jumps
// at the minimum do to the expected measures. The measures' own inputs (spreads, recovery,
// survival) move no call, so their sensitivities stay the rule's: the contribution swept
// is the twin's measures plus, on the exposures' values alone, the rule's less the twin's.
// The rule's measures are the values summed.
Dual ChunkValuation::fold_margined(std::size_t k) {
  const VariationMarginSimulation& margin = *run_.margins[k];
  std::vector<Dual>& rule = scratch_.rule_exposures;
  {
    const RecordingPause values_only;
    const std::vector<Dual> margined = margin.adjust_path(scratch_.values[k], scratch_.margin_answers[k], kept_at_[k]);
    rule = discounted(margined);
  }
  const std::vector<Dual> margined = margin.adjust_path(scratch_.values[k], scratch_.margin_answers[k], kept_at_[k],
                                                        MinimumTransferCall::Smoothed);
  const std::vector<Dual>& twin = discounted(margined);
  std::vector<Dual>& twin_values = scratch_.twin_exposure_values;
  twin_values.clear();
  for (const Dual& d : twin) twin_values.push_back(Dual::constant(d.value()));
  Dual contribution = Dual::constant(0.0);
  for (std::size_t j = 0; j < bundles_[k].size(); ++j) {
    const PfeAggregator& measure = *bundles_[k][j].aggregator;
    const Dual by_rule = measure.aggregate_path(rule, run_.dates);
    result_.sums[k][j] += by_rule.value();
    contribution = contribution + measure.aggregate_path(twin, run_.dates) +
                   (by_rule - measure.aggregate_path(twin_values, run_.dates));
  }
  return contribution;
}

// Each exposure over the path's numeraire on its date: what the measures average. An
// exposure of zero without a node (a date after the last payment, without margin) stays a
// constant.
const std::vector<Dual>& ChunkValuation::discounted(const std::vector<Dual>& exposures) {
  if (!run_.numeraire_request) return exposures;
  std::vector<Dual>& out = scratch_.discounted;
  out.resize(exposures.size());
  for (std::size_t i = 0; i < exposures.size(); ++i) {
    if (!exposures[i].has_node() && exposures[i].value() == 0.0) {
      out[i] = Dual::constant(0.0);
    } else {
      out[i] = exposures[i] / scratch_.numeraires[i];
    }
  }
  return out;
}

void ChunkValuation::take_date(std::size_t i, const Answers& answers) {
  if (!next_date(i)) return;
  const std::size_t tables = tables_.tables_of[i];
  check_answer_count(i, tables, answers);
  read_numeraire(i, tables, answers);
  sum_claims(i, tables, answers);
  record_exposures(i, answers);
  keep_margin_answers(i, answers);
}

bool ChunkValuation::next_date(std::size_t i) {
  if (i != dates_seen_) throw InternalFault("XVA market model answered its dates out of order");
  ++dates_seen_;
  return i < n_dates_;
}

// A model whose lists differ from the layout the claims read would hand them other
// requests' answers.
void ChunkValuation::check_answer_count(std::size_t i, std::size_t tables, const Answers& answers) const {
  if (compact_ && answers.size() != tables_.compact.count[tables]) {
    throw InternalFault("XVA market model answered " + std::to_string(answers.size()) + " requests on " +
                        run_.dates[i].to_string() + ", expected " + std::to_string(tables_.compact.count[tables]));
  }
}

// Date i's numeraire from the answer the run asked on every date. A numeraire the model's
// rates drove beyond double precision (an infinite one would discount every exposure to
// zero) is refused rather than measured.
void ChunkValuation::read_numeraire(std::size_t i, std::size_t tables, const Answers& answers) {
  if (!run_.numeraire_request) return;
  const std::size_t at = compact_ ? tables_.compact.numeraire.at(tables) : *run_.numeraire_request;
  if (at >= answers.size() || !answers[at].numeraire) {
    throw InternalFault("XVA market model gave no numeraire on " + run_.dates[i].to_string());
  }
  const Dual& numeraire = *answers[at].numeraire;
  if (!std::isfinite(numeraire.value()) || !(numeraire.value() > 0.0)) {
    throw CvError::invalid_value("XVA numeraire on " + run_.dates[i].to_string() +
                                 " must be finite and positive, got " + display_number_text(numeraire.value()));
  }
  scratch_.numeraires[i] = numeraire;
  plain_numeraires_[i] = numeraire.value();
}

// Each netting set's sum of its claims on date i: the date's forms and its other claims, or
// claim by claim where the forms cannot serve.
void ChunkValuation::sum_claims(std::size_t i, std::size_t tables, const Answers& answers) {
  for (ExposureSum& sum : sums_) sum.reset(answers.size(), run_.sensitivities);
  // A compact list has been checked to hold exactly the places the forms read.
  const DateForms& date = tables_.date_forms[tables];
  if (date.usable && (compact_ || date.full_answers <= answers.size())) {
    for (const AnswerForm& f : date.forms) {
      const std::size_t at = compact_ ? f.compact_offset : f.request_offset;
      sums_[f.netting_set].add_answer(f.any_floating, f.floating, f.fixed, answers[at], at);
    }
    for (const AliveClaim& alive : date.others) add_claim(i, alive, answers);
  } else {
    for (const AliveClaim& alive : tables_.alive[tables]) add_claim(i, alive, answers);
  }
}

void ChunkValuation::add_claim(std::size_t i, const AliveClaim& alive, const Answers& answers) {
  const ClaimEntry& entry = tables_.entries[alive.entry];
  const std::size_t at = answer_at(alive, entry);
  if (at == kNoAnswers) [[unlikely]] {
    // A claim never indexed reports it in its own words.
    (void)entry.claim->evaluate_dualfwd(run_.dates[i], answers);
    throw InternalFault("XVA claim without answers was evaluated");
  }
  const ValuedClaim& valued = tables_.valued[alive.entry];
  ExposureSum& sum = sums_[valued.netting_set];
  if (valued.linear && at < answers.size()) {
    sum.add_linear(valued.form, answers[at], at);
  } else {
    sum.add_recorded(entry.claim->evaluate_dualfwd_at(run_.dates[i], answers, at));
  }
}

// Date i's exposure of each netting set: its plain value into the path's row, and its
// number on the tape for the margin and measures (a constant without sensitivities).
void ChunkValuation::record_exposures(std::size_t i, const Answers& answers) {
  std::vector<std::vector<Dual>>& values = scratch_.values;
  for (std::size_t k = 0; k < n_sets_; ++k) {
    plain_[k][i] = sums_[k].value();
    if (!run_.sensitivities) {
      values[k][i] = Dual::constant(plain_[k][i]);
    } else if (std::optional<Dual> recorded = sums_[k].record(answers)) {
      values[k][i] = *recorded;
    } else {
      values[k][i] = sum_on_tape(k, i, answers);
    }
  }
}

// A date whose gathered partials cannot be carried by zero-valued terms (see
// ExposureSum::record) sums its claims on the tape, a node per claim, in the same order.
Dual ChunkValuation::sum_on_tape(std::size_t k, std::size_t i, const Answers& answers) const {
  Dual sum = Dual::constant(0.0);
  for (const AliveClaim& alive : tables_.alive[tables_.tables_of[i]]) {
    const ClaimEntry& entry = tables_.entries[alive.entry];
    if (tables_.valued[alive.entry].netting_set == k) {
      sum = sum + entry.claim->evaluate_dualfwd_at(run_.dates[i], answers, answer_at(alive, entry));
    }
  }
  return sum;
}

void ChunkValuation::keep_margin_answers(std::size_t i, const Answers& answers) {
  const auto answer_or_empty = [&](std::size_t at) {
    return at < answers.size() ? answers[at] : SimulationResponse<Dual>{};
  };
  for (std::size_t k = 0; k < n_sets_; ++k) {
    if (run_.margins[k] == nullptr) continue;
    Answers& kept = scratch_.margin_answers[k][i];
    kept.clear();
    if (i < margin_at_[k].remuneration.size()) kept.push_back(answer_or_empty(margin_at_[k].remuneration[i]));
    if (i < margin_at_[k].fx.size()) kept.push_back(answer_or_empty(margin_at_[k].fx[i]));
  }
}

std::size_t ChunkValuation::answer_at(const AliveClaim& alive, const ClaimEntry& entry) const {
  if (compact_) return alive.compact_offset == AliveClaim::kNoOffset ? kNoAnswers : alive.compact_offset;
  return entry.claim->request_offset().value_or(kNoAnswers);
}

}  // namespace

ChunkResult value_chunk(const ChunkRun& run, const ChunkMarket& market, std::pair<std::uint64_t, std::uint64_t> range,
                        PathScratch& scratch, std::size_t& peak_nodes) {
  ChunkValuation valuation(run, market, range.second - range.first, scratch);
  return valuation.value_paths(range, peak_nodes);
}

}  // namespace corvane
