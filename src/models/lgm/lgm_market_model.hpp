// LgmMarketModel: the multi-currency LGM market over Dual that scripts and XVA simulate
// on. It holds rate, FX and equity components, lays out the factors, the time grid and the
// requests of each evaluation date (models/lgm/lgm_path_layout.hpp), and answers requests
// path by path (the paths themselves: models/lgm/lgm_path_context.hpp, on the terms of
// models/lgm/lgm_path_terms.hpp).
//
//   LgmMarketModel model(Currency::USD, MarketIndexKind::SOFR, today, DayCounter::Actual365);
//   model.add_curve_model(MarketIndexKind::SOFR, std::move(usd));
//   model.set_evaluation_dates(dates);  model.set_requests(requests);
//   const PathResponses answers = model.generate_path(0);
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "models/lgm/lgm_components.hpp"
#include "models/lgm/lgm_path_layout.hpp"
#include "models/market_model.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// Stored plain state values, lifted into fresh numbers whenever a resolve operation uses
// them, so that no sensitivity flows through them.
struct LgmMarketModelState {
  std::unordered_map<MarketIndex, std::map<Date, double>> rate_states;
  std::unordered_map<Currency, std::map<Date, double>> fx_states;
};

// NotFound "FX state for {currency} at {date}": an exchange rate the model does not
// simulate, met on a path or in the stored states.
CvError lgm_fx_state_missing(Currency currency, Date date);

class LgmMarketModel final : public MarketModel {
 public:
  // An empty model: no components, 1000 paths, seed 42, no correlation, no layout yet.
  LgmMarketModel(Currency domestic_currency, MarketIndex domestic_index, Date reference_date, DayCounter day_counter);

  // FX and equity components point at the rate components held here, so the model stays put.
  LgmMarketModel(const LgmMarketModel&) = delete;
  LgmMarketModel& operator=(const LgmMarketModel&) = delete;
  // Hands the storage of its terms to the thread for the next market's (recycle_path_terms).
  ~LgmMarketModel() override;

  // Registers the component under the index, and the index under its currency when it is
  // a rate index; then rebuilds the layout. A replaced component keeps its address. A
  // component that is no factor (neither the domestic index nor an FX currency's index) is
  // answered on the factor of its driver, else the domestic one: it must be of that factor's
  // currency and have its lambda and sigmas, or every path fails with the layout's error.
  void add_curve_model(MarketIndex index, LgmRateModel<Dual> component);
  // The FX component of a foreign currency; its rate components must be this model's
  // components of the domestic index and of the currency's index (checked by the rebuild).
  void add_fx_model(Currency currency, LgmFxModel<Dual> component);
  void add_equity_model(std::string name, LgmEquityModel<Dual> component);
  // A derived index that shares the state of its driver.
  void add_driver(MarketIndex derived, MarketIndex driver);
  void add_fx_spot_index(MarketIndex index, Currency currency);
  void set_n_paths(std::uint64_t n_paths) { n_paths_ = n_paths; }
  void set_seed(std::uint64_t seed) { seed_ = seed; }
  // The factor correlation in factor order. InvalidValue when it is not square, not
  // symmetric, has a non-finite entry or a diagonal other than 1, or is not positive
  // semi-definite; its size is checked against the factors by the rebuild.
  void set_correlation(std::vector<std::vector<double>> correlation);
  // Moves the domestic numeraire to the zero bond maturing on `horizon` (over its price
  // today), then rebuilds: the same prices, with a far smaller spread for claims near the
  // horizon (models/lgm/lgm_numeraire_horizon.hpp). None, the default, keeps the model's own
  // numeraire. InvalidValue for a horizon before the reference date.
  void set_numeraire_horizon(std::optional<Date> horizon);
  const std::optional<Date>& numeraire_horizon() const { return numeraire_horizon_; }
  // Rolls the domestic numeraire over the evaluation dates, then rebuilds: the money-market
  // account holding, from each date that is no branch to the next date, the zero bond maturing
  // then (models/lgm/lgm_rolled_numeraire.hpp). The same prices, with a far smaller spread for
  // claims decades out, whatever their dates; false, the default, keeps the model's own
  // numeraire. A numeraire is moved to a horizon or rolled, not both: InternalFault.
  void set_rolled_numeraire(bool rolled);
  bool rolled_numeraire() const { return rolled_numeraire_; }

  void rebuild_path_layout();
  void rebuild_request_layout();

  std::optional<double> state_z(const MarketIndex& index, Date date) const;
  std::optional<double> state_fx(Currency currency, Date date) const;
  LgmMarketModelState& state() { return state_; }

  Currency domestic_currency() const { return domestic_currency_; }
  const MarketIndex& domestic_index() const { return domestic_index_; }
  Date reference_date() const { return reference_date_; }
  const DayCounter& day_counter() const { return day_counter_; }
  std::uint64_t seed() const { return seed_; }
  std::uint64_t path_seed() const override { return seed_; }
  const std::optional<std::vector<std::vector<double>>>& correlation() const { return correlation_; }
  const std::vector<Date>& evaluation_dates() const { return evaluation_dates_; }
  const std::vector<SimulationRequest>& requests() const { return requests_; }
  const std::vector<std::optional<Date>>& request_dates() const { return request_dates_; }
  const LgmPathLayout& layout() const { return layout_; }
  // True when a component or mapping changed after the last full rebuild.
  bool layout_stale() const { return layout_stale_; }

  std::uint64_t n_paths() const override { return n_paths_; }
  PathResponses generate_path(std::uint64_t path) const override;
  // Each date's answers handed over as soon as they are generated, in one list reused for
  // every date (the whole path only when a spot answer reads another date's spot).
  void generate_path_by_date(std::uint64_t path, PathResponses& scratch, PathDateSink& sink) const override;
  void set_evaluation_dates(std::vector<Date> dates) override;
  // The same with some dates branches: a branch is an end of the path, not a point on it.
  // Its state is drawn from the last date before it that is not a branch, with the draws of
  // the step that follows that date, and the path goes on from that date as if the branch
  // were not there: the path's state on every date, branch or not, is the one a path over
  // that date's own dates would have (the dates before it that are no branches, and itself),
  // whichever other branches it carries. A branch date answers in compact mode only the
  // requests dated to it and those without a payment date (a numeraire, an exchange rate):
  // it ends the dates of its readers, none of whose claims is due on it. InternalFault when
  // the lengths differ.
  void set_branching_evaluation_dates(std::vector<Date> dates, std::vector<bool> branches);
  void set_requests(std::vector<SimulationRequest> requests) override;
  void set_request_dates(std::vector<std::optional<Date>> dates) override;
  // set_requests then set_request_dates in one layout rebuild, so that the path-independent
  // terms are recorded once; InternalFault when the lengths differ.
  void set_dated_requests(std::vector<SimulationRequest> requests, std::vector<std::optional<Date>> dates);
  bool uses_compact_dated_requests() const override { return compact_dated_requests_; }
  SimulationResponse<Dual> resolve_request(Date date, const SimulationRequest& request) const override;
  Dual resolve_discount_request(Date date, const DiscountRequest& request) const override;
  Dual resolve_forward_rate_request(Date date, const ForwardRateRequest& request) const override;
  Dual resolve_fx_request(Date date, const SimulatedFxRequest& request) const override;
  Dual resolve_spot_request(Date date, const SpotRequest& request) const override;
  Dual resolve_path_dependent_request(Date date, const PathDependentRequest& request) const override;

  // Answers whose terms a rebuild records once for all paths; above it every path records
  // its own, so a transient layout (every request on every date before compact dates are
  // set) never records a table the size of all dates times all requests.
  static constexpr std::size_t kMaxStoredAnswers = 50000;
  // A caller whose request layout is final (no compact dates follow) may store more, so that
  // paths stop recording their own terms; only answers before their cut-off count.
  void set_stored_answer_limit(std::size_t limit) { stored_answer_limit_ = limit; }
  std::size_t stored_answer_limit() const { return stored_answer_limit_; }
  // The terms of the current layout, recorded on the calling thread's tape
  // (record_path_terms); recycle_path_terms takes them back.
  LgmPathTerms make_path_terms() const;

  // Lookups for path generation.
  const LgmRateModel<Dual>* rate_model(const MarketIndex& index) const;
  std::optional<MarketIndex> currency_index(Currency currency) const;

 private:
  double time_of(Date date) const { return day_counter_.year_fraction(reference_date_, date); }
  void lay_out_factors(LgmPathLayout& layout) const;
  void resolve_components(LgmPathLayout& layout) const;
  void lay_out_steps(LgmPathLayout& layout) const;
  const LgmRateModel<Dual>& curve_model_or_fail(const MarketIndex& index) const;
  Dual lifted_state_z(const MarketIndex& index, Date date) const;
  Dual fx_value(Currency currency, Date date) const;
  LgmFxSource fx_source(Currency currency) const;
  void check_followers(LgmPathLayout& layout) const;
  // The rate factor a request on `index` is answered on: its driver's, or its own, else the
  // domestic one.
  std::size_t factor_of(const MarketIndex& index, const LgmPathLayout& layout) const;
  void resolve_requests();

  Currency domestic_currency_;
  MarketIndex domestic_index_;
  Date reference_date_;
  DayCounter day_counter_;
  std::uint64_t n_paths_ = 1000;
  std::uint64_t seed_ = 42;
  std::optional<std::vector<std::vector<double>>> correlation_;
  std::optional<Date> numeraire_horizon_;
  bool rolled_numeraire_ = false;

  std::unordered_map<MarketIndex, LgmRateModel<Dual>> rate_models_;
  std::unordered_map<Currency, LgmFxModel<Dual>> fx_models_;
  std::unordered_map<std::string, LgmEquityModel<Dual>> equity_models_;
  std::unordered_map<Currency, MarketIndex> currency_indices_;
  std::unordered_map<MarketIndex, Currency> fx_spot_indices_;
  std::unordered_map<MarketIndex, MarketIndex> drivers_;
  LgmMarketModelState state_;

  std::vector<Date> evaluation_dates_;
  std::vector<bool> evaluation_branches_;  // empty: none
  std::vector<SimulationRequest> requests_;
  std::vector<std::optional<Date>> request_dates_;
  bool compact_dated_requests_ = false;
  std::size_t stored_answer_limit_ = kMaxStoredAnswers;

  LgmPathLayout layout_;
  bool layout_stale_ = false;
};

}  // namespace corvane
