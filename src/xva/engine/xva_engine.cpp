#include "xva/engine/xva_engine.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ad/tape_scopes.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"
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

// A netting set's exposure dates: from the evaluation date to its horizon, the latest payment
// date of its claims (those already paid included), stepped back from the horizon by the
// frequency; a set without claims runs to the evaluation date plus 12 months. They are the
// dates a run of that set alone lays out, whatever other sets share the run.
std::vector<Date> exposure_dates(const std::vector<ContingentClaim>& claims, Date evaluation_date, Frequency frequency) {
  const Date horizon = claims.empty() ? evaluation_date + Period(12, TimeUnit::Months)
                                      : latest_payment_date(claims, evaluation_date);
  if (!(horizon > evaluation_date)) return {evaluation_date};
  return MakeSchedule(evaluation_date, horizon).with_frequency(frequency).build().dates();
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
  market_.with_model(dates, requests_, request_dates_, body);
}

std::unique_ptr<PfeAggregatorFactory> XvaEngine::build_fva_factory(const std::string& name, const CsaTerms& csa,
                                                                   const DiscountTermStructure<double>& /*base_curve*/,
                                                                   std::span<const Date> dates) const {
  if (csa.funding_spread_curve) {
    const ZeroRateTermStructure<double>& curve = *csa.funding_spread_curve;
    for (const Date d : dates) {
      const double rate = curve.zero_rate_from_time(curve.day_counter().year_fraction(curve.reference_date(), d));
      if (!std::isfinite(rate)) throw CvError::invalid_value("Non-finite funding spread at " + d.to_string());
    }
  }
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
    return std::make_unique<FundingCurveFvaFactory>(std::move(spread_dates), std::move(spreads), std::move(labels),
                                                    csa.funding_spread_curve, market_.n_paths(), funding.day_counter,
                                                    FundingCurveFvaFactory::SpreadCurves{collateral->second, funding});
  }
  if (csa.funding_spread_curve) {
    return std::make_unique<FundingCurveFvaFactory>(std::vector<Date>{}, std::vector<double>{},
                                                    std::vector<std::string>{}, csa.funding_spread_curve, market_.n_paths(),
                                                    DayCounter::Actual365);
  }
  return std::make_unique<FvaFactory>(csa.funding_spread, market_.n_paths());
}

// The netting sets of a run that share one grid of exposure dates, and what the run sets up
// for them: they are set up and evaluated as a run of them alone would be. The sets are the
// caller's map nodes, lent for the run.
struct XvaEngine::GridRun {
  std::vector<Date> dates;
  NettingSets netting_sets;
  std::vector<SimulationRequest> requests;
  std::vector<std::optional<Date>> request_dates;
  std::optional<std::size_t> numeraire_request;
  std::map<std::string, VariationMarginSimulation> margins;
  std::map<std::string, AggregatorFactories> factories;
  std::vector<double> discount_factors;  // the base curve's, on the dates
};

namespace {

// Lends each netting set of the caller's map to the grid of its own exposure dates, grids in
// the order of their first set's name, and hands every set back when the run ends, however
// it ends (a map's nodes move without their values moving, so the claims stay in place). A
// run without netting sets has one grid, a set without claims would have, and no set on it.
class GridLoans {
 public:
  using Grids = std::vector<XvaEngine::GridRun>;
  GridLoans(NettingSets& netting_sets, Date evaluation_date, Frequency frequency) : netting_sets_(netting_sets) {
    if (netting_sets_.empty()) {
      grids_.emplace_back().dates = exposure_dates({}, evaluation_date, frequency);
      return;
    }
    std::vector<std::pair<std::string, std::vector<Date>>> dates;
    for (const auto& [name, set] : netting_sets_) {
      dates.emplace_back(name, exposure_dates(set.claims(), evaluation_date, frequency));
    }
    // Reserved, so that no set, once taken from the caller's map, is lost to a failing
    // allocation before the destructor can hand it back.
    grids_.reserve(dates.size());
    for (auto& [name, own] : dates) {
      auto grid = std::ranges::find(grids_, own, &XvaEngine::GridRun::dates);
      if (grid == grids_.end()) {
        grids_.emplace_back().dates = std::move(own);
        grid = std::prev(grids_.end());
      }
      grid->netting_sets.insert(netting_sets_.extract(name));
    }
  }
  ~GridLoans() {
    for (XvaEngine::GridRun& grid : grids_) {
      while (!grid.netting_sets.empty()) netting_sets_.insert(grid.netting_sets.extract(grid.netting_sets.begin()));
    }
  }
  GridLoans(const GridLoans&) = delete;
  GridLoans& operator=(const GridLoans&) = delete;

  Grids& grids() { return grids_; }

 private:
  NettingSets& netting_sets_;
  Grids grids_;
};

// Several grids' cubes are kept until the last grid is evaluated: together they are held to
// the cap of one evaluation's (a grid's own evaluation checks its own part again).
void check_cubes_of_grids(const std::vector<XvaEngine::GridRun>& grids, std::uint64_t n_paths) {
  if (grids.size() < 2) return;
  std::uint64_t values = 0;
  std::uint64_t dates = 0;
  std::size_t sets = 0;
  for (const XvaEngine::GridRun& grid : grids) {
    // Each set's values and the grid's numeraires, on each of the grid's dates.
    const std::uint64_t tables = grid.netting_sets.size() + 1;
    values = saturating_sum(values, saturating_product(saturating_product(n_paths, grid.dates.size()), tables));
    dates = saturating_sum(dates, grid.dates.size());
    sets += grid.netting_sets.size();
  }
  if (values <= kMaxCubeValues) return;
  throw CvError::invalid_value("XVA exposure cubes of " + std::to_string(n_paths) + " paths over the exposure dates of " +
                               std::to_string(sets) + " netting sets (" + std::to_string(grids.size()) + " grids, " +
                               std::to_string(dates) + " dates in all) and their numeraires exceed " +
                               std::to_string(kMaxCubeValues) +
                               " values; run fewer paths, a coarser frequency or the netting sets in separate runs");
}

}  // namespace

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

  // Each netting set is measured on its own dates, those a run of it alone lays out: the sets
  // that share them are set up and evaluated together, as a run of them alone would be, so
  // no set's figures move with the others'. Every grid is set up before any path is drawn.
  GridLoans loans(netting_sets, market_.evaluation_date(), market_.frequency());
  check_cubes_of_grids(loans.grids(), market_.n_paths());
  for (GridRun& grid : loans.grids()) set_up_grid(grid);
  std::vector<ExposureResult> results;
  results.reserve(loans.grids().size());
  for (GridRun& grid : loans.grids()) results.push_back(evaluate_grid(grid, options));
  ExposureResult result = merge_exposure_results(std::move(results));
  // A model or inputs beyond what double precision carries (a mean reversion that
  // overflows the variance, a rate near the largest double) show as NaN or infinity:
  // refused here rather than reported as a measure.
  result.require_finite();
  return result;
}

void XvaEngine::set_up_grid(GridRun& grid) {
  NettingSets& netting_sets = grid.netting_sets;
  const std::vector<Date>& dates = grid.dates;
  std::vector<std::unique_ptr<ClaimPreprocessor>> preprocessors;
  preprocessors.push_back(std::make_unique<FixingPreprocessor>(market_.fixings(), market_.evaluation_date()));
  PreprocessorExecutor executor(std::move(preprocessors), false);
  // The claims' equal requests are merged as they are listed, by the caller and the workers
  // woken above; a book of thousands of claims asks for a few dozen distinct answers.
  executor.visit_merged(netting_sets, run_blocks_on_woken_workers);
  requests_ = executor.take_requests();
  std::vector<bool> apart = executor.apart();
  request_dates_.clear();
  numeraire_request_.reset();
  market_.check_requests(requests_, netting_sets);
  check_run_size(dates, market_.n_paths(), netting_sets, requests_);

  std::map<std::string, VariationMarginSimulation>& margins = grid.margins;
  for (const auto& [name, set] : netting_sets) {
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
      SimulationRequest fx;
      fx.fx = SimulatedFxRequest{std::nullopt, std::nullopt, csa.collateral_currency};
      margin.fx_request = requests_.size();
      requests_.push_back(std::move(fx));
    }
    for (std::size_t i = 1; i < dates.size(); ++i) {
      SimulationRequest remuneration;
      remuneration.discount = DiscountRequest{csa.collateral_index, dates[i]};
      remuneration.payment_date = dates[i];
      margin.remuneration_requests.push_back(requests_.size());
      requests_.push_back(std::move(remuneration));
    }
    margins.emplace(name, std::move(margin));
  }
  // Asks for nothing, so the market answers it on every date with the date's numeraire
  // alone: the measures discount each path's exposures by it, a margin account's last
  // balance included, on a date where no claim is alive to carry it.
  numeraire_request_ = requests_.size();
  requests_.emplace_back();

  const auto base = market_.curve_snapshots().find(market_.base_index());
  if (base == market_.curve_snapshots().end()) {
    throw CvError::not_found("System (base) discount curve " + market_.base_index().to_string() +
                             " not configured in the XVA engine");
  }
  const DiscountTermStructure<double> base_curve = base->second.build_plain_curve();
  grid.discount_factors.reserve(dates.size());
  for (const Date d : dates) grid.discount_factors.push_back(base_curve.discount_factor(d));

  for (const auto& [name, set] : netting_sets) {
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
    grid.factories.emplace(name, std::move(list));
  }

  merge_run_requests(netting_sets, margins, dates, std::move(apart));
  grid.requests = std::move(requests_);
  grid.request_dates = std::move(request_dates_);
  grid.numeraire_request = numeraire_request_;
  requests_.clear();
  request_dates_.clear();
  numeraire_request_.reset();
}

// The markets of a grid's evaluation answer the grid's requests (with_model reads them from
// the engine) on the grid's dates.
ExposureResult XvaEngine::evaluate_grid(GridRun& grid, ExposureEvaluationOptions options) {
  requests_ = std::move(grid.requests);
  request_dates_ = std::move(grid.request_dates);
  numeraire_request_ = grid.numeraire_request;
  ExposureResult result =
      evaluate_with_margin(grid.dates, claims_by_name(grid.netting_sets), grid.factories, grid.margins, *this, options);
  for (NpvCube& cube : result.cubes) cube.discount_factors = grid.discount_factors;
  return result;
}

// Claims answer until their payment date and a margin account's remuneration factor only on
// the date it accrues from, so the market model answers each request only where it is read;
// equal requests are answered once, and the claims and accounts are pointed at the merged
// list. The claims' requests come merged among themselves (`apart` flags a scripted claim's,
// which stay apart); the margin accounts' are merged here, into them and each other.
void XvaEngine::merge_run_requests(NettingSets& netting_sets, std::map<std::string, VariationMarginSimulation>& margins,
                                   std::span<const Date> dates, std::vector<bool> apart) {
  const std::size_t claim_requests = apart.size();
  std::vector<std::optional<Date>> request_dates(requests_.size());
  for (const auto& [name, margin] : margins) {
    for (std::size_t k = 0; k < margin.remuneration_requests.size() && k < dates.size(); ++k) {
      request_dates[margin.remuneration_requests[k]] = dates[k];
    }
  }
  apart.resize(requests_.size(), false);
  MergedRequests merged = merge_equal_requests(requests_, request_dates, apart);
  // The claims' part, already merged, keeps its places; a claim would move only were it not.
  bool claims_moved = false;
  for (std::size_t i = 0; i < claim_requests; ++i) claims_moved = claims_moved || merged.index_of[i] != i;
  if (claims_moved) {
    for (auto& [name, set] : netting_sets) {
      for (ContingentClaim& claim : set.claims()) {
        if (claim.request_offset()) claim.set_request_offset(merged.index_of.at(*claim.request_offset()));
      }
    }
  }
  for (auto& [name, margin] : margins) {
    if (margin.fx_request) margin.fx_request = merged.index_of.at(*margin.fx_request);
    for (std::size_t& r : margin.remuneration_requests) r = merged.index_of.at(r);
  }
  if (numeraire_request_) numeraire_request_ = merged.index_of.at(*numeraire_request_);
  PreprocessorExecutor::recycle_requests(std::exchange(requests_, std::move(merged.requests)));
  request_dates_ = std::move(merged.request_dates);
}

}  // namespace corvane