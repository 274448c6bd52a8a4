#include "xva/engine/xva_engine.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ad/tape_scopes.hpp"
#include "rates/zero_rate_term_structure.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"
#include "xva/engine/book_layout.hpp"
#include "xva/engine/exposure_calendar.hpp"
#include "xva/engine/merged_requests.hpp"
#include "xva/engine/run_size.hpp"
#include "xva/engine/xva_aggregators.hpp"
#include "xva/engine/xva_worker_pool.hpp"
#include "xva/netting_set_failure.hpp"
#include "xva/visitors/fixing_preprocessor.hpp"
#include "xva/visitors/preprocessor_executor.hpp"

namespace corvane {

namespace {

void check_csa_inputs(const CsaTerms& csa) {
  csa.validate();
  if (!std::isfinite(csa.recovery) || csa.recovery < 0.0 || csa.recovery >= 1.0) {
    throw CvError::invalid_value("CSA recovery must be finite and in [0, 1), got " + display_number_text(csa.recovery));
  }
  // A negative spread is a negative default probability: it would report a gain as CVA.
  if (!std::isfinite(csa.credit_spread) || !(csa.credit_spread >= 0.0)) {
    throw CvError::invalid_value("CSA credit_spread must be finite and non-negative, got " +
                                 display_number_text(csa.credit_spread));
  }
  if (!std::isfinite(csa.funding_spread)) {
    throw CvError::invalid_value("CSA funding_spread must be finite, got " + display_number_text(csa.funding_spread));
  }
}

// The spread curve is read on every exposure date of the set; one it does not reach would
// stop the run at its first such date with the curve's own words, which name neither the set,
// nor the field, nor the date. Checked with the set's measures, before any path.
void check_funding_spread_curve(const std::string& name, const ZeroRateTermStructure<double>& curve,
                                std::span<const Date> dates) {
  if (dates.empty()) return;
  const std::string lead = "Netting set '" + name + "' is funded at its funding_spread_curve, which ";
  const std::string run = "the run's exposure dates of the set run from " + dates.front().to_string() + " to " +
                          dates.back().to_string();
  for (const Date d : dates) {
    const double t = curve.day_counter().year_fraction(curve.reference_date(), d);
    if (t < 0.0) {
      throw CvError::invalid_value(lead + "starts on its reference date " + curve.reference_date().to_string() +
                                   ", after " + d.to_string() + ", an exposure date of the run; give it a "
                                   "reference date on or before " + dates.front().to_string() + " (" + run + ")");
    }
    if (!curve.enable_extrapolation() && (t < curve.pillar_times().front() || t > curve.pillar_times().back())) {
      throw CvError::invalid_value(lead + "does not reach " + d.to_string() + ", an exposure date of the run: its "
                                   "pillars run from " + curve.dates().front().to_string() + " to " +
                                   curve.dates().back().to_string() + " and its extrapolation is disabled, while " +
                                   run + "; extend its pillars to cover " + dates.front().to_string() + " to " +
                                   dates.back().to_string() + ", or enable its extrapolation "
                                   "(enable_extrapolation=True)");
    }
    if (!std::isfinite(curve.zero_rate_from_time(t))) {
      throw CvError::invalid_value("Non-finite funding spread at " + d.to_string());
    }
  }
}

}  // namespace

XvaEngine XvaEngine::create(const PricingContext& context, XvaEngineConfig config) {
  // An engine is made to run: its workers start while it snapshots the market, so that they
  // are up to help with the run's preprocessing. They are let go if the set-up fails.
  wake_xva_workers();
  struct LetWorkersGoOnFailure {
    ~LetWorkersGoOnFailure() {
      if (std::uncaught_exceptions() > entered) release_xva_workers();
    }
    int entered = std::uncaught_exceptions();
  } let_workers_go;
  return XvaEngine(SimulatedMarket::create(context, std::move(config)));
}

void XvaEngine::with_model(std::span<const Date> dates, const Body& body) const {
  market_.with_model(dates, branches_.size() == dates.size() ? branches_ : std::vector<bool>(dates.size(), false),
                     requests_, request_dates_, body);
}

std::unique_ptr<PfeAggregatorFactory> XvaEngine::build_fva_factory(const std::string& name, const CsaTerms& csa,
                                                                   const DiscountTermStructure<double>& /*base_curve*/,
                                                                   std::span<const Date> dates) const {
  if (csa.funding_spread_curve) check_funding_spread_curve(name, *csa.funding_spread_curve, dates);
  if (csa.funding_index) {
    const auto snapshot = market_.discount_curves().find(*csa.funding_index);
    if (snapshot == market_.discount_curves().end()) {
      throw CvError::not_found("Netting set '" + name + "' references funding curve " + csa.funding_index->to_string() +
                               ", but it was not bootstrapped in the pricing context");
    }
    // The set's collateral earns the collateral curve's rate, so funding costs the set what the
    // funding curve pays beyond it: a set funded at its own collateral rate costs nothing to
    // fund, whatever the run's base curve.
    const auto collateral = market_.discount_curves().find(csa.collateral_index);
    if (collateral == market_.discount_curves().end()) {
      // A rate index's curve is bootstrapped from its own quotes; another collateral curve may
      // be one the context cannot build, so the spread given outright is the remedy that holds.
      const std::string index = csa.collateral_index.to_string();
      const std::string bootstrap =
          csa.collateral_index.is_rate_index() ? "bootstrap " + index + " in the context, or " : "";
      throw CvError::not_found("Netting set '" + name + "' is funded at the spread of " +
                               csa.funding_index->to_string() + " over its collateral curve " + index +
                               ", which was not bootstrapped in the pricing context; " + bootstrap +
                               "fund it at a `funding_spread` or `funding_spread_curve` instead of `funding_index`");
    }
    const CurveSnapshot& funding = snapshot->second;
    const DiscountTermStructure<double> funding_curve = funding.build_plain_curve();
    const DiscountTermStructure<double> collateral_curve = collateral->second.build_plain_curve();
    std::vector<Date> spread_dates;
    std::vector<double> spreads;
    Date prev = market_.evaluation_date();
    for (const Date p : funding.dates) {
      if (!(p > prev)) continue;
      const double tau = funding.day_counter.year_fraction(prev, p);
      if (!(tau > 0.0)) continue;
      const double s = std::log((collateral_curve.discount_factor(p) / collateral_curve.discount_factor(prev)) /
                                (funding_curve.discount_factor(p) / funding_curve.discount_factor(prev))) /
                       tau;
      if (!std::isfinite(s)) throw CvError::invalid_value("Non-finite funding spread at " + p.to_string());
      spread_dates.push_back(p);
      spreads.push_back(s);
      prev = p;
    }
    std::vector<std::string> labels;
    if (funding.labels.size() == spreads.size()) {
      labels = funding.labels;
    } else {
      for (const Date d : spread_dates) labels.push_back(csa.funding_index->to_string() + "." + d.to_string());
    }
    return std::make_unique<FundingCurveFvaFactory>(
        csa.funding_spread, std::move(spread_dates), std::move(spreads), std::move(labels), csa.funding_spread_curve,
        market_.n_paths(), funding.day_counter, FundingCurveFvaFactory::SpreadCurves{collateral->second, funding});
  }
  if (csa.funding_spread_curve) {
    return std::make_unique<FundingCurveFvaFactory>(csa.funding_spread, std::vector<Date>{}, std::vector<double>{},
                                                    std::vector<std::string>{}, csa.funding_spread_curve,
                                                    market_.n_paths(), DayCounter::Actual365);
  }
  return std::make_unique<FvaFactory>(csa.funding_spread, market_.n_paths());
}

namespace {

// Points the claims, margin accounts and numeraire at their requests' new places in a run's
// list, where request r went to index_of[r].
void remap_offsets(NettingSets& netting_sets, std::map<std::string, VariationMarginSimulation>& margins,
                   std::size_t& numeraire, std::span<const std::size_t> index_of) {
  for (auto& [name, set] : netting_sets) {
    for (ContingentClaim& claim : set.claims()) {
      if (claim.request_offset()) claim.set_request_offset(index_of[*claim.request_offset()]);
    }
  }
  for (auto& [name, margin] : margins) {
    if (margin.fx_request) margin.fx_request = index_of[*margin.fx_request];
    for (std::size_t& r : margin.remuneration_requests) r = index_of[r];
  }
  numeraire = index_of[numeraire];
}

}  // namespace

// The run's dates: every set's own, ascending; a set's horizon off the calendar is a branch.
struct XvaEngine::RunDates {
  std::vector<Date> dates;
  std::vector<bool> branches;
};

namespace {

XvaEngine::RunDates run_dates_of(const ExposureCalendar& calendar, std::span<const std::vector<Date>> set_dates) {
  XvaEngine::RunDates run;
  Date last = calendar.evaluation_date();
  for (const std::vector<Date>& dates : set_dates) last = std::max(last, dates.back());
  run.dates = calendar.dates_to(last);
  for (const std::vector<Date>& dates : set_dates) run.dates.push_back(dates.back());
  std::ranges::sort(run.dates);
  run.dates.erase(std::unique(run.dates.begin(), run.dates.end()), run.dates.end());
  run.branches.reserve(run.dates.size());
  for (const Date d : run.dates) run.branches.push_back(!calendar.is_step(d));
  return run;
}

}  // namespace

// What a run sets up before any path: each set's dates, its claims indexed into one request
// list, its margin account and its measures.
struct XvaEngine::RunSetUp {
  RunDates run;
  std::vector<std::string> names;
  std::vector<std::vector<Date>> set_dates;
  std::map<std::string, VariationMarginSimulation> margins;
  std::vector<AggregatorFactories> factories;
  std::vector<std::vector<double>> discount_factors;  // per set, the base curve's on its dates
};

ExposureResult XvaEngine::run(NettingSets& netting_sets, ExposureEvaluationOptions options) {
  // The preprocessing below is serial: the workers start meanwhile, and are let go when
  // it fails (a run that reaches the evaluation has let them go before).
  wake_xva_workers();
  struct LetWorkersGo {
    ~LetWorkersGo() { release_xva_workers(); }
  } let_workers_go;
  for (const auto& [name, set] : netting_sets) {
    if (!set.csa_terms()) continue;
    try {
      check_csa_inputs(*set.csa_terms());
    } catch (const CvError& e) {
      throw NettingSetFailure(e, name, std::nullopt);
    }
  }
  RunSetUp setup;
  const BookLayout book = set_up_run(netting_sets, setup);
  std::vector<const AggregatorFactories*> factories;
  for (const AggregatorFactories& list : setup.factories) factories.push_back(&list);
  ExposureResult result = evaluate_book(book, setup.names, factories, *this, options);
  for (std::size_t k = 0; k < result.cubes.size(); ++k) result.cubes[k].discount_factors = setup.discount_factors[k];
  // A model or inputs beyond what double precision carries (a mean reversion that
  // overflows the variance, a rate near the largest double) show as NaN or infinity:
  // refused here rather than reported as a measure.
  result.require_finite();
  return result;
}

// Each netting set is measured on its own dates, those a run of it alone lays out; the sets
// step on one calendar, so one simulation of the run's dates serves them all, and no set's
// figures move with the others'. Everything is set up before any path is drawn.
BookLayout XvaEngine::set_up_run(NettingSets& netting_sets, RunSetUp& setup) {
  const Date today = market_.evaluation_date();
  const ExposureCalendar calendar(today, market_.frequency());
  std::uint64_t dates_in_all = 0;
  for (const auto& [name, set] : netting_sets) {
    const Date horizon =
        set.claims().empty() ? today + Period(12, TimeUnit::Months) : latest_payment_date(set.claims(), today);
    dates_in_all = saturating_sum(dates_in_all, calendar.count_to(horizon));
    check_exposure_date_count(dates_in_all, netting_sets.size());
    setup.names.push_back(name);
    setup.set_dates.push_back(calendar.dates_to(horizon));
  }
  setup.run = netting_sets.empty() ? run_dates_of(calendar, std::vector<std::vector<Date>>{calendar.dates_to(
                                                                today + Period(12, TimeUnit::Months))})
                                   : run_dates_of(calendar, setup.set_dates);
  const std::vector<Date>& dates = setup.run.dates;

  std::vector<std::unique_ptr<ClaimPreprocessor>> preprocessors;
  preprocessors.push_back(std::make_unique<FixingPreprocessor>(market_.fixings(), today));
  PreprocessorExecutor executor(std::move(preprocessors), false);
  // The claims' equal requests are merged as they are listed, by the caller and the workers
  // woken above; a book of thousands of claims asks for a few dozen distinct answers.
  executor.visit_merged(netting_sets, run_blocks_on_woken_workers);
  requests_ = executor.take_requests();
  std::vector<bool> apart = executor.apart();
  market_.check_requests(requests_, netting_sets);
  MarginedSize margined;
  std::size_t k = 0;
  for (const auto& [name, set] : netting_sets) {
    const std::size_t own_dates = setup.set_dates[k++].size();
    if (!set.csa_terms() || !set.csa_terms()->variation_margin) continue;
    ++margined.sets;
    margined.dates = saturating_sum(margined.dates, own_dates);
  }
  check_run_size(dates, setup.run.branches, market_.n_paths(), requests_, margined);
  market_.check_numeraire(dates);
  std::vector<std::optional<Date>> request_dates(requests_.size());
  set_up_margins(netting_sets, setup, request_dates);
  // Asks for nothing, so the market answers it on every date with the date's numeraire
  // alone: the measures discount each path's exposures by it, a margin account's last
  // balance included, on a date where no claim is alive to carry it.
  std::size_t numeraire = requests_.size();
  requests_.emplace_back();
  request_dates.emplace_back();

  const auto base = market_.curve_snapshots().find(market_.base_index());
  if (base == market_.curve_snapshots().end()) {
    throw CvError::not_found("System (base) discount curve " + market_.base_index().to_string() +
                             " not configured in the XVA engine");
  }
  const DiscountTermStructure<double> base_curve = base->second.build_plain_curve();
  k = 0;
  for (const auto& [name, set] : netting_sets) {
    const std::vector<Date>& own = setup.set_dates[k++];
    std::vector<double>& factors = setup.discount_factors.emplace_back();
    factors.reserve(own.size());
    for (const Date d : own) factors.push_back(base_curve.discount_factor(d));
    setup.factories.push_back(measures_of(name, set, base_curve, own));
  }

  // Equal requests are answered once (a claim's script's kept apart, as one run of answers),
  // then the list is put in the order the book reads it.
  apart.resize(requests_.size(), false);
  MergedRequests merged = merge_equal_requests(requests_, request_dates, apart);
  remap_offsets(netting_sets, setup.margins, numeraire, merged.index_of);
  PreprocessorExecutor::recycle_requests(std::exchange(requests_, std::vector<SimulationRequest>{}));
  OrderedRequests ordered = order_requests(std::move(merged.requests), std::move(merged.request_dates), numeraire);
  remap_offsets(netting_sets, setup.margins, numeraire, ordered.index_of);
  requests_ = std::move(ordered.requests);
  request_dates_ = std::move(ordered.request_dates);
  branches_ = setup.run.branches;

  std::vector<BookSetInput> inputs;
  k = 0;
  for (const auto& [name, set] : netting_sets) {
    const auto margin = setup.margins.find(name);
    inputs.push_back(
        {setup.set_dates[k++], &set.claims(), margin == setup.margins.end() ? nullptr : &margin->second});
  }
  return lay_out_book(dates, setup.run.branches, inputs, requests_, request_dates_, ordered.blocks);
}

// Each margined set's account reads the collateral curve's discount factor from each of its
// dates to the next, answered on the first, and the collateral FX rate on each date. The
// sets step on one calendar, so they share every step but the one into a horizon off it:
// each (collateral curve, step) and each collateral currency is asked once, for every set
// that reads it, before the list is sized by the sets.
void XvaEngine::set_up_margins(const NettingSets& netting_sets, RunSetUp& setup,
                               std::vector<std::optional<Date>>& request_dates) {
  IndexMap<std::map<std::pair<Date, Date>, std::size_t>> remuneration_of;
  std::map<Currency, std::size_t> fx_of;
  std::size_t k = 0;
  for (const auto& [name, set] : netting_sets) {
    const std::vector<Date>& own = setup.set_dates[k++];
    if (!set.csa_terms() || !set.csa_terms()->variation_margin) continue;
    const CsaTerms& csa = *set.csa_terms();
    if (!market_.curve_snapshots().contains(csa.collateral_index)) {
      throw CvError::not_found("Netting set '" + name + "' requires simulated CSA remuneration curve " +
                               csa.collateral_index.to_string());
    }
    VariationMarginSimulation margin{std::nullopt, {}, csa};
    if (csa.collateral_currency != market_.base_currency()) {
      if (!market_.simulates_currency(csa.collateral_currency)) {
        throw CvError::not_found("Netting set '" + name + "' requires an FX model for collateral currency " +
                                 std::string(as_str(csa.collateral_currency)));
      }
      const auto [fx, added] = fx_of.try_emplace(csa.collateral_currency, requests_.size());
      if (added) {
        SimulationRequest request;
        request.fx = SimulatedFxRequest{std::nullopt, std::nullopt, csa.collateral_currency};
        requests_.push_back(std::move(request));
        request_dates.emplace_back();
      }
      margin.fx_request = fx->second;
    }
    // Entry i accrues the collateral from the set's date i to date i + 1, answered on date i.
    std::map<std::pair<Date, Date>, std::size_t>& steps = remuneration_of[csa.collateral_index];
    for (std::size_t i = 1; i < own.size(); ++i) {
      const auto [step, added] = steps.try_emplace({own[i - 1], own[i]}, requests_.size());
      if (added) {
        SimulationRequest remuneration;
        remuneration.discount = DiscountRequest{csa.collateral_index, own[i]};
        remuneration.payment_date = own[i];
        requests_.push_back(std::move(remuneration));
        request_dates.emplace_back(own[i - 1]);
      }
      margin.remuneration_requests.push_back(step->second);
    }
    setup.margins.emplace(name, std::move(margin));
  }
}

AggregatorFactories XvaEngine::measures_of(const std::string& name, const NettingSet& set,
                                           const DiscountTermStructure<double>& base_curve,
                                           std::span<const Date> dates) const {
  if (!set.csa_terms()) {
    throw CvError::invalid_value("Netting set '" + name + "' has no CSA terms; build it with NettingSet::with_csa_terms");
  }
  const CsaTerms& csa = *set.csa_terms();
  AggregatorFactories list;
  if (csa.credit_index) {
    const auto credit = market_.credit_curves().find(*csa.credit_index);
    if (credit == market_.credit_curves().end()) {
      throw CvError::not_found("Netting set '" + name + "' references credit curve " + csa.credit_index->to_string() +
                               ", but it was not bootstrapped in the pricing context");
    }
    list.push_back(std::make_unique<CreditCurveCvaFactory>(credit->second.dates, credit->second.survival,
                                                           credit->second.labels, csa.recovery, market_.n_paths(),
                                                           credit->second.day_counter, credit->second.quoted));
  } else {
    list.push_back(std::make_unique<CvaFactory>(csa.credit_spread, csa.recovery, market_.n_paths()));
  }
  list.push_back(build_fva_factory(name, csa, base_curve, dates));
  return list;
}

}  // namespace corvane
