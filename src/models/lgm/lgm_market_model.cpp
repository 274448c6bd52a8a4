/*
 * Gathers the components of a multi-currency LGM market and resolves them, ahead of any path, into
 * one layout: time grid, factor order, correlation, step laws and the requests due at each
 * evaluation date. New curves, dates or numeraire settings rebuild that layout at once, while FX,
 * equity, driver, spot-index and correlation changes mark it stale until the next rebuild. Missing
 * or inconsistent components become the layout's error instead of an exception. Path generation
 * goes through LgmPathContext; the resolve functions at the end answer one request at a time from
 * the states held in state_, without the layout.
 */
#include "models/lgm/lgm_market_model.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "ad/tape.hpp"
#include "math/linalg/cholesky.hpp"
#include "models/lgm/lgm_law.hpp"
#include "models/lgm/lgm_path_context.hpp"
#include "models/lgm/lgm_path_terms.hpp"
#include "models/lgm/lgm_step_law.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// Each index's day count, looked up once per index of a request list: a book's thousands of
// forward requests name a handful of indices.
class IndexDayCounters {
 public:
  // The counter is returned by value, so a later call that grows known_ cannot invalidate one
  // already handed out.
  DayCounter of(const MarketIndex& index) {
    for (const auto& [known, counter] : known_) {
      if (known == index) return counter;
    }
    return known_.emplace_back(index, rate_day_counter(index)).second;
  }

 private:
  std::vector<std::pair<MarketIndex, DayCounter>> known_;
};

}  // namespace

CvError lgm_fx_state_missing(Currency currency, Date date) {
  return CvError::not_found("FX state for " + currency_code(currency) + " at " + date.to_string());
}

LgmMarketModel::LgmMarketModel(Currency domestic_currency, MarketIndex domestic_index, Date reference_date,
                               DayCounter day_counter)
    : domestic_currency_(domestic_currency),
      domestic_index_(std::move(domestic_index)),
      reference_date_(reference_date),
      day_counter_(day_counter) {}

// The last rate index added for a currency becomes that currency's index, and so its factor when
// the currency has an FX model. With two EUR curves, the one added second is the EUR factor and
// the first must follow its law (check_followers). FX and equity components must point at the copy
// stored here, not at the argument, because resolve_components compares addresses.
void LgmMarketModel::add_curve_model(MarketIndex index, LgmRateModel<Dual> component) {
  // This copies the index into the currency map, so it has to run before the next statement moves
  // the index away.
  if (index.is_rate_index()) currency_indices_.insert_or_assign(index.rate_index_details()->currency(), index);
  rate_models_.insert_or_assign(std::move(index), std::move(component));
  rebuild_path_layout();
}

void LgmMarketModel::add_fx_model(Currency currency, LgmFxModel<Dual> component) {
  fx_models_.insert_or_assign(currency, std::move(component));
  // The existing layout is left as it was, with no entry for the new component. While the flag is
  // set, rebuild_request_layout records no shared path terms; rebuild_path_layout clears it.
  layout_stale_ = true;
}

void LgmMarketModel::add_equity_model(std::string name, LgmEquityModel<Dual> component) {
  equity_models_.insert_or_assign(std::move(name), std::move(component));
  layout_stale_ = true;
}

// A derived curve has no factor of its own: its requests are answered on the driver's factor, and
// check_followers requires it to have that factor's law.
void LgmMarketModel::add_driver(MarketIndex derived, MarketIndex driver) {
  drivers_.insert_or_assign(std::move(derived), std::move(driver));
  layout_stale_ = true;
}

void LgmMarketModel::add_fx_spot_index(MarketIndex index, Currency currency) {
  fx_spot_indices_.insert_or_assign(std::move(index), currency);
  layout_stale_ = true;
}

// Rows follow the layout's factor order: rates with the domestic one first, then FX, then
// equities. The size is not compared with the number of factors here, since components may still
// be added; resolve_components does that at the next rebuild.
void LgmMarketModel::set_correlation(std::vector<std::vector<double>> correlation) {
  const std::size_t n = correlation.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (correlation[i].size() != n) {
      throw CvError::invalid_value("LgmMarketModel: correlation row " + std::to_string(i) + " has " +
                                   std::to_string(correlation[i].size()) + " entries, expected " + std::to_string(n));
    }
    for (std::size_t j = 0; j < n; ++j) {
      const double c = correlation[i][j];
      // The finiteness test is needed for NaN, which compares false with 1.0 and would otherwise
      // pass the range test.
      if (!std::isfinite(c) || std::fabs(c) > 1.0) {
        throw CvError::invalid_value("LgmMarketModel: correlation entry (" + std::to_string(i) + ", " +
                                     std::to_string(j) + ") must be finite and within [-1, 1], got " +
                                     display_number_text(c));
      }
      if (c != correlation[j][i]) throw CvError::invalid_value("LgmMarketModel: correlation must be symmetric");
    }
    if (correlation[i][i] != 1.0) throw CvError::invalid_value("LgmMarketModel: correlation diagonal must be 1");
  }
  (void)cholesky(correlation);  // refuses a matrix that is not positive semi-definite
  // Stored only after the checks have passed, so a refused matrix leaves the previous correlation
  // in force.
  correlation_ = std::move(correlation);
  layout_stale_ = true;
}

// A horizon on the reference date itself is accepted, and nullopt removes the horizon. The checks
// come before the assignment, so a refused horizon changes nothing.
void LgmMarketModel::set_numeraire_horizon(std::optional<Date> horizon) {
  if (horizon && *horizon < reference_date_) {
    throw CvError::invalid_value("LgmMarketModel: numeraire horizon " + horizon->to_string() +
                                 " precedes the reference date " + reference_date_.to_string());
  }
  // A horizon and a rolled numeraire exclude each other, and each setter checks for the other. To
  // switch modes, the current one must be cleared first, for example with
  // set_rolled_numeraire(false) before a horizon is set.
  if (horizon && rolled_numeraire_) throw InternalFault("LgmMarketModel: a rolled numeraire cannot be moved to a horizon");
  numeraire_horizon_ = horizon;
  rebuild_path_layout();
}

void LgmMarketModel::set_rolled_numeraire(bool rolled) {
  if (rolled && numeraire_horizon_) throw InternalFault("LgmMarketModel: a numeraire moved to a horizon cannot be rolled");
  rolled_numeraire_ = rolled;
  rebuild_path_layout();
}

const LgmRateModel<Dual>* LgmMarketModel::rate_model(const MarketIndex& index) const {
  const auto it = rate_models_.find(index);
  return it == rate_models_.end() ? nullptr : &it->second;
}

std::optional<MarketIndex> LgmMarketModel::currency_index(Currency currency) const {
  const auto it = currency_indices_.find(currency);
  if (it == currency_indices_.end()) return std::nullopt;
  return it->second;
}

// The order matters: resolve_components reads the factor list and count that lay_out_factors
// writes, and lay_out_steps reads the times and skips its work if an error was found. The new
// layout is built apart and installed whole.
void LgmMarketModel::rebuild_path_layout() {
  LgmPathLayout layout;
  lay_out_factors(layout);
  resolve_components(layout);
  lay_out_steps(layout);
  if (numeraire_horizon_) layout.numeraire_horizon = time_of(*numeraire_horizon_);
  layout.rolled_numeraire = rolled_numeraire_;
  layout_ = std::move(layout);
  // Cleared before the call below, which records path terms only for a layout that is not stale.
  layout_stale_ = false;
  rebuild_request_layout();
}

// The time grid, the factors in order (the rate factors, domestic first, then the FX and the
// equity factors) and their correlation.
void LgmMarketModel::lay_out_factors(LgmPathLayout& layout) const {
  // Entry 0 is the reference date, so evaluation date k sits at times[k + 1]. The step starts
  // below are positions in this list, not in evaluation_dates_.
  layout.times.reserve(evaluation_dates_.size() + 1);
  layout.times.push_back(0.0);
  for (const Date d : evaluation_dates_) layout.times.push_back(time_of(d));
  // A date that is no branch steps from the last such date before it and takes the draws of
  // the next step; a branch steps from the same date with the same draws.
  const std::size_t n_dates = evaluation_dates_.size();
  // Example with four dates of which the second is a branch: step_starts is 0, 1, 1, 3 and
  // draw_steps is 0, 1, 1, 2. The branch and the third date both leave from the first date with
  // the same draws, and the fourth leaves from the third, not from the branch.
  layout.step_starts.resize(n_dates);
  layout.draw_steps.resize(n_dates);
  layout.branches.assign(n_dates, false);
  std::size_t start = 0;
  std::uint64_t draws = 0;
  for (std::size_t k = 0; k < n_dates; ++k) {
    const bool branch = k < evaluation_branches_.size() && evaluation_branches_[k];
    layout.branches[k] = branch;
    layout.step_starts[k] = start;
    layout.draw_steps[k] = draws;
    if (!branch) {
      start = k + 1;
      ++draws;
    }
  }

  // Map order is arbitrary: factors follow the currency codes and the equity names.
  for (const auto& [currency, fx] : fx_models_) layout.fx_currencies.push_back(currency);
  std::ranges::stable_sort(layout.fx_currencies, {}, [](Currency c) { return as_str(c); });
  for (const auto& [name, equity] : equity_models_) layout.equity_names.push_back(name);
  std::ranges::sort(layout.equity_names);

  // The domestic index has to come first: factor 0 is taken as the domestic factor by
  // resolve_components and is the fallback of factor_of. A currency without a rate index adds no
  // rate factor here and is reported by resolve_components.
  layout.rate_indices.push_back(domestic_index_);
  for (const Currency c : layout.fx_currencies) {
    const auto index = currency_index(c);
    if (index && std::ranges::find(layout.rate_indices, *index) == layout.rate_indices.end()) {
      layout.rate_indices.push_back(*index);
    }
  }
  const std::size_t n_rates = layout.rate_indices.size();
  const std::size_t n_fx = layout.fx_currencies.size();
  // For example, a USD market with EUR and GBP spots, each with its own rate index, and one equity
  // has 3 + 2 + 1 = 6 factors, ordered USD, EUR and GBP rates, EUR and GBP spots, equity. Its
  // correlation must then be 6 by 6.
  layout.n_factors = n_rates + n_fx + layout.equity_names.size();

  if (correlation_ && correlation_->size() == layout.n_factors) {
    layout.correlation = *correlation_;
  } else {
    // Without a correlation, or with one of the wrong size (which resolve_components
    // reports), the factors are independent.
    layout.correlation.assign(layout.n_factors, std::vector<double>(layout.n_factors, 0.0));
    for (std::size_t i = 0; i < layout.n_factors; ++i) layout.correlation[i][i] = 1.0;
  }
}

// The components each step of a path moves. Everything a path looks up is resolved here;
// what is missing becomes the error that every path reports, since an owner may add
// components in any order before simulating.
void LgmMarketModel::resolve_components(LgmPathLayout& layout) const {
  const std::size_t n_rates = layout.rate_indices.size();
  const std::size_t n_fx = layout.fx_currencies.size();
  const auto fail = [&layout](CvError e) {
    // The first failure is kept and later ones are dropped, so the order of the checks decides
    // which message a path reports.
    if (!layout.error) layout.error = std::move(e);
  };
  if (correlation_ && correlation_->size() != layout.n_factors) {
    fail(CvError::invalid_value("LgmMarketModel: correlation has size " + std::to_string(correlation_->size()) +
                                " but the model has " + std::to_string(layout.n_factors) + " factors"));
  }
  layout.domestic_model = rate_model(domestic_index_);
  if (!layout.domestic_model) fail(CvError::not_found("Curve model for " + domestic_index_.to_string()));
  layout.factor_models.assign(n_rates, nullptr);
  layout.factor_models[0] = layout.domestic_model;
  std::vector<bool> factor_moved(n_rates, false);
  for (std::size_t i = 0; i < n_fx; ++i) {
    const Currency c = layout.fx_currencies[i];
    const LgmFxModel<Dual>& fx = fx_models_.at(c);
    LgmFxStep step;
    step.fx = &fx;
    const auto index = currency_index(c);
    if (!index) {
      fail(CvError::not_found("Rate index for currency " + currency_code(c)));
      // The step is pushed even when it is incomplete, so that fx_steps keeps one entry per
      // currency, at the same position as in fx_currencies.
      layout.fx_steps.push_back(step);
      continue;
    }
    // The search finds the index because lay_out_factors listed the index of each FX currency that
    // has one.
    const auto j = static_cast<std::size_t>(std::ranges::find(layout.rate_indices, *index) - layout.rate_indices.begin());
    step.foreign = rate_model(*index);
    step.foreign_factor = j;
    if (j == 0) {
      // The domestic factor has no drift of its own; moving it again as a foreign one
      // would count its volatility twice.
      fail(CvError::invalid_value("FX currency " + currency_code(c) + " is simulated on the domestic rate factor " +
                                  index->to_string()));
    } else if (!step.foreign) {
      fail(CvError::not_found("Curve model for " + index->to_string()));
    } else if (fx.domestic != layout.domestic_model || fx.foreign != step.foreign) {
      // The test is on addresses: a component with equal parameters but stored elsewhere is
      // refused, since its curve and sigmas could differ from those that move the factor.
      fail(CvError::invalid_value("FX model for " + currency_code(c) +
                                  " must be driven by the market model's own rate components"));
    } else {
      // The first FX step on a factor moves it and any later one on the same factor does not,
      // which keeps the factor from being stepped twice over one interval.
      step.moves_foreign_factor = !factor_moved[j];
      factor_moved[j] = true;
      layout.factor_models[j] = step.foreign;
      step.forward_curve = fx.forward_curve;
    }
    layout.fx_steps.push_back(step);
  }
  // Runs only on a layout without errors, because check_followers writes layout.error directly and
  // would replace an earlier failure.
  if (!layout.error) check_followers(layout);
  for (const std::string& name : layout.equity_names) {
    const LgmEquityModel<Dual>& equity = equity_models_.at(name);
    if (equity.rate_model != layout.domestic_model) {
      fail(CvError::invalid_value("Equity model for " + name + " must be driven by the domestic rate component"));
    }
    // The layout keeps pointers to the stored equity and FX components rather than copies, so it
    // depends on those entries staying in place.
    layout.equity_steps.push_back(&equity);
  }
}

// A rate component that is no factor is answered on the factor of its driver (the domestic
// one without), with its own curve today and the factor's H and zeta: it is that factor's
// curve plus a deterministic spread only when it has the factor's law and currency. Any
// other would move by one law and be answered by another, and its forwards would drift.
// The first offender in index text order is the layout's error.
void LgmMarketModel::check_followers(LgmPathLayout& layout) const {
  std::optional<std::pair<std::string, CvError>> first;
  for (const auto& [index, component] : rate_models_) {
    // Factors trivially follow their own law; only the remaining curves are checked.
    if (std::ranges::find(layout.rate_indices, index) != layout.rate_indices.end()) continue;
    const MarketIndex& factor_index = layout.rate_indices[factor_of(index, layout)];
    const LgmRateModel<Dual>* factor = rate_model(factor_index);
    if (factor == nullptr) continue;  // the factor's own absence is reported by resolve_components
    std::optional<CvError> error;
    const std::optional<Currency> currency = curve_currency(index);
    const std::optional<Currency> factor_currency = curve_currency(factor_index);
    // The currencies are compared only when both are known. A curve of unknown currency is still
    // held to the factor's law by the next test.
    if (currency && factor_currency && currency != factor_currency) {
      error = CvError::invalid_value("LgmMarketModel: curve " + index.to_string() + " of " + currency_code(*currency) +
                                     " cannot move with the rate factor " + factor_index.to_string() + " of " +
                                     currency_code(*factor_currency));
    } else if (LgmLaw::of(component) != LgmLaw::of(*factor)) {
      error = CvError::invalid_value("LgmMarketModel: curve " + index.to_string() + " moves with the rate factor " +
                                     factor_index.to_string() + " and must follow its law, " +
                                     LgmLaw::of(*factor).text() + ", not " + LgmLaw::of(component).text());
    }
    if (!error) continue;
    std::string key = index.to_string();
    // The map's order is arbitrary, so the smallest text seen so far is kept; the reported curve
    // is then the same on each run.
    if (!first || key < first->first) first.emplace(std::move(key), std::move(*error));
  }
  if (first) layout.error = std::move(first->second);
}

// The plain-number part of each step's law, which every path's terms read.
void LgmMarketModel::lay_out_steps(LgmPathLayout& layout) const {
  // After an error the layout may hold null components, so the steps stay empty.
  if (layout.error) return;
  const std::size_t n = evaluation_dates_.size();
  layout.steps.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    // A step runs from its start to its own date, which may span more than one grid interval. With
    // the second of three dates a branch, the third step runs from times[1] to times[3], passing
    // over the branch date at times[2].
    LgmStepShapes& step =
        layout.steps.emplace_back(lgm_step_shapes(layout, layout.times[layout.step_starts[k]], layout.times[k + 1]));
    // Mean reversions far below zero over decades overflow the step's exponentials: a path
    // on them would be NaN.
    for (const LgmStepIntegral& integral : step.integrals) {
      for (const auto& piece : integral.pieces) {
        if (std::isfinite(piece[0]) && std::isfinite(piece[1]) && std::isfinite(piece[2])) continue;
        layout.error = CvError::invalid_value("LgmMarketModel: the law of the step to " +
                                              evaluation_dates_[k].to_string() +
                                              " is not finite; the mean reversions overflow over it");
        return;
      }
    }
  }
}

// Can run alone when only the requests change, as the factors and step laws do not depend on them.
// It renews the lists of due requests, the resolved requests and the path terms together, because
// the last two are read through positions in requests_.
void LgmMarketModel::rebuild_request_layout() {
  layout_.request_layout.assign(evaluation_dates_.size(), {});
  // Each date's list is gathered in one scratch list and copied at its size, one allocation
  // a date instead of a list grown request by request on every market.
  std::vector<std::size_t> due;
  due.reserve(requests_.size());
  for (std::size_t k = 0; k < evaluation_dates_.size(); ++k) {
    const Date date = evaluation_dates_[k];
    due.clear();
    for (std::size_t i = 0; i < requests_.size(); ++i) {
      // Without compact lists, each date lists each request. With them, and with no payment dates,
      // three requests dated first date, none and second date give positions 0, 1 on the first
      // date and 1, 2 on the second: an undated request is due on every ordinary date.
      if (compact_dated_requests_) {
        if (request_dates_[i] && *request_dates_[i] != date) continue;
        // On a branch date, an undated request that has a payment date is left out, whether or not
        // that payment is still to come. One dated on the branch itself stays, subject to the
        // cut-off below.
        if (k < layout_.branches.size() && layout_.branches[k] && !request_dates_[i] && requests_[i].payment_date) {
          continue;
        }
        // From its cut-off on a request is answered empty: a compact list leaves it out,
        // so that a path holds no slot for a claim already paid.
        if (requests_[i].payment_date && date >= *requests_[i].payment_date) continue;
      }
      due.push_back(i);
    }
    layout_.request_layout[k].assign(due.begin(), due.end());
  }
  // Has to precede the rest: the count below reads the cut-offs resolved here, and the path terms
  // are recorded from the layout these requests belong to.
  resolve_requests();
  // Terms from the previous requests are handed back before new ones are made, and the fields are
  // reset so that a layout that records none does not look as if it did.
  if (layout_.terms) recycle_path_terms(std::move(*layout_.terms));
  layout_.terms.reset();
  layout_.terms_recorded = false;
  layout_.terms_sentinel = Dual::constant(0.0);
  // Answers past their cut-off record nothing, so only the others weigh on the tape.
  std::size_t answers = 0;
  for (std::size_t k = 0; k < layout_.request_layout.size(); ++k) {
    for (const std::size_t i : layout_.request_layout[k]) {
      const LgmResolvedRequest& r = layout_.resolved_requests[i];
      // The cut-off date itself is excluded. A request listed on three dates and paid on the
      // second counts once, for the first date.
      if (!r.cut_off || evaluation_dates_[k] < *r.cut_off) ++answers;
    }
  }
  // With an error, a stale layout or more answers than the limit, layout_.terms stays empty.
  // Otherwise the terms are made once here, and terms_recorded keeps whether the tape was
  // recording at that moment.
  if (!layout_.error && !layout_stale_ && answers <= stored_answer_limit_) {
    layout_.terms = make_path_terms();
    layout_.terms_recorded = Tape::is_recording();
    layout_.terms_sentinel = Dual(0.0);
  }
}

LgmMarketModel::~LgmMarketModel() {
  if (layout_.terms) recycle_path_terms(std::move(*layout_.terms));
}

LgmPathTerms LgmMarketModel::make_path_terms() const { return record_path_terms(layout_, evaluation_dates_); }

// Follows one driver link only: if the driver is itself no factor, its own driver is not looked up
// and the result is 0, the domestic factor. The layout is a parameter because check_followers
// calls this on one that is not yet installed as layout_.
std::size_t LgmMarketModel::factor_of(const MarketIndex& index, const LgmPathLayout& layout) const {
  const auto driver = drivers_.find(index);
  const MarketIndex& key = driver == drivers_.end() ? index : driver->second;
  const auto it = std::ranges::find(layout.rate_indices, key);
  return it == layout.rate_indices.end() ? 0 : static_cast<std::size_t>(it - layout.rate_indices.begin());
}

// Reads the installed layout_, so it reflects the currencies of the last rebuild. A currency
// without an FX factor is marked Missing rather than thrown, which lets requests be set before the
// market is complete.
LgmFxSource LgmMarketModel::fx_source(Currency currency) const {
  LgmFxSource source;
  source.currency = currency;
  if (currency == domestic_currency_) return source;
  const auto it = std::ranges::find(layout_.fx_currencies, currency);
  if (it == layout_.fx_currencies.end()) {
    source.kind = LgmFxSource::Missing;
  } else {
    source.kind = LgmFxSource::Factor;
    source.fx_position = static_cast<std::size_t>(it - layout_.fx_currencies.begin());
  }
  return source;
}

// Turns indices, currencies and names into pointers, positions and times once, so that paths need
// no lookups by key. Nothing is thrown for an unknown curve: its model pointer stays null and its
// factor falls back to 0.
void LgmMarketModel::resolve_requests() {
  auto& resolved = layout_.resolved_requests;
  resolved.assign(requests_.size(), {});
  IndexDayCounters index_day_counters;
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    const SimulationRequest& request = requests_[i];
    LgmResolvedRequest& r = resolved[i];
    r.cut_off = request.payment_date;
    if (request.forward_rate) {
      const ForwardRateRequest& f = *request.forward_rate;
      r.has_forward = true;
      r.forward_model = rate_model(f.index);
      r.forward_factor = factor_of(f.index, layout_);
      // A request without start and end collapses to a zero span at its date, the case of an
      // instantaneous forward. The accrual uses the index's own day count, while the two times
      // come from the model's time_of.
      const Date start = f.start.value_or(f.date);
      const Date end = f.end.value_or(f.date);
      r.forward_start = time_of(start);
      r.forward_end = time_of(end);
      r.forward_accrual = index_day_counters.of(f.index).year_fraction(start, end);
    }
    if (request.fx) {
      r.has_fx = true;
      r.fx_of = fx_source(request.fx->currency);
      r.fx_in = fx_source(request.fx->target.value_or(domestic_currency_));
    }
    if (request.discount) {
      r.has_discount = true;
      r.discount_model = rate_model(request.discount->index);
      r.discount_factor = factor_of(request.discount->index, layout_);
      r.discount_time = time_of(request.discount->date);
    }
    if (request.spot) {
      r.has_spot = true;
      r.spot_date = request.spot->date;
      const MarketIndex& index = request.spot->index;
      // A registered FX spot index is tried first and never falls through to the equities. If its
      // currency has no FX factor, or an equity name is unknown, spot_kind keeps its default.
      if (const auto fx = fx_spot_indices_.find(index); fx != fx_spot_indices_.end()) {
        const auto it = std::ranges::find(layout_.fx_currencies, fx->second);
        if (it != layout_.fx_currencies.end()) {
          r.spot_kind = LgmResolvedRequest::SpotFx;
          r.spot_position = static_cast<std::size_t>(it - layout_.fx_currencies.begin());
        }
      } else if (index.kind() == MarketIndexKind::Equity) {
        const auto it = std::ranges::find(layout_.equity_names, index.text_payload());
        if (it != layout_.equity_names.end()) {
          r.spot_kind = LgmResolvedRequest::SpotEquity;
          r.spot_position = static_cast<std::size_t>(it - layout_.equity_names.begin());
        }
      }
    }
  }
}

// Looks under the driver's index when there is one, as states are kept per driving factor. Unlike
// factor_of it does not fall back to the domestic factor: an index without states gives nullopt.
std::optional<double> LgmMarketModel::state_z(const MarketIndex& index, Date date) const {
  const auto driver = drivers_.find(index);
  const MarketIndex& key = driver == drivers_.end() ? index : driver->second;
  const auto states = state_.rate_states.find(key);
  if (states == state_.rate_states.end()) return std::nullopt;
  const auto it = states->second.find(date);
  if (it == states->second.end()) return std::nullopt;
  return it->second;
}

std::optional<double> LgmMarketModel::state_fx(Currency currency, Date date) const {
  const auto states = state_.fx_states.find(currency);
  if (states == state_.fx_states.end()) return std::nullopt;
  const auto it = states->second.find(date);
  if (it == states->second.end()) return std::nullopt;
  return it->second;
}

PathResponses LgmMarketModel::generate_path(std::uint64_t path) const {
  return LgmPathContext(*this).generate_path(LgmDrawAddress::of_path(path));
}

void LgmMarketModel::generate_path_by_date(std::uint64_t path, PathResponses& scratch, PathDateSink& sink) const {
  LgmPathContext(*this).generate_path_by_date(LgmDrawAddress::of_path(path), scratch, sink);
}

// The old branch flags must go before the rebuild, since they were matched by position to the old
// dates. With no flags, each date is an ordinary step.
void LgmMarketModel::set_evaluation_dates(std::vector<Date> dates) {
  evaluation_dates_ = std::move(dates);
  evaluation_branches_.clear();
  rebuild_path_layout();
}

void LgmMarketModel::set_branching_evaluation_dates(std::vector<Date> dates, std::vector<bool> branches) {
  // Checked before either member is assigned, so a mismatch leaves the previous grid and layout
  // intact.
  if (branches.size() != dates.size()) {
    throw InternalFault("LgmMarketModel: " + std::to_string(branches.size()) + " branch flags for " +
                        std::to_string(dates.size()) + " evaluation dates");
  }
  evaluation_dates_ = std::move(dates);
  evaluation_branches_ = std::move(branches);
  rebuild_path_layout();
}

// Leaves compact mode, so each date lists all requests in the order given, including those past
// their payment date.
void LgmMarketModel::set_requests(std::vector<SimulationRequest> requests) {
  requests_ = std::move(requests);
  request_dates_.assign(requests_.size(), std::nullopt);
  compact_dated_requests_ = false;
  rebuild_request_layout();
}

void LgmMarketModel::set_dated_requests(std::vector<SimulationRequest> requests,
                                        std::vector<std::optional<Date>> dates) {
  if (dates.size() != requests.size()) {
    throw InternalFault("LgmMarketModel: " + std::to_string(dates.size()) + " request dates for " +
                        std::to_string(requests.size()) + " requests");
  }
  requests_ = std::move(requests);
  request_dates_ = std::move(dates);
  compact_dated_requests_ = true;
  rebuild_request_layout();
}

void LgmMarketModel::set_request_dates(std::vector<std::optional<Date>> dates) {
  // Dates pair with requests by position. A list of another length is ignored, and the requests
  // keep the dates and mode they had.
  if (dates.size() != requests_.size()) return;
  request_dates_ = std::move(dates);
  compact_dated_requests_ = true;
  rebuild_request_layout();
}

const LgmRateModel<Dual>& LgmMarketModel::curve_model_or_fail(const MarketIndex& index) const {
  const LgmRateModel<Dual>* model = rate_model(index);
  if (!model) throw CvError::not_found("Curve model for " + index.to_string());
  return *model;
}

// A missing rate state reads as x = 0 instead of failing. At time 0, where H and zeta are 0, that
// makes P_discount the plain ratio of today's curve discounts.
Dual LgmMarketModel::lifted_state_z(const MarketIndex& index, Date date) const {
  return Dual(state_z(index, date).value_or(0.0));
}

Dual LgmMarketModel::resolve_discount_request(Date date, const DiscountRequest& request) const {
  const LgmRateModel<Dual>& model = curve_model_or_fail(request.index);
  return model.P_discount(lifted_state_z(request.index, date), time_of(date), time_of(request.date));
}

Dual LgmMarketModel::resolve_forward_rate_request(Date date, const ForwardRateRequest& request) const {
  const LgmRateModel<Dual>& model = curve_model_or_fail(request.index);
  const double t = time_of(date);
  const Dual x = lifted_state_z(request.index, date);
  const Date start = request.start.value_or(request.date);
  const Date end = request.end.value_or(request.date);
  const double t1 = time_of(start);
  const double t2 = time_of(end);
  const double accrual = rate_day_counter(request.index).year_fraction(start, end);
  // Taken before the quotient below, which needs two distinct discounts and a nonzero accrual.
  if (lgm_instantaneous_forward(t1, t2, accrual)) return model.instantaneous_forward_rate(x, t, t1);
  const Dual p1 = model.P_discount(x, t, t1);
  const Dual p2 = model.P_discount(x, t, t2);
  // The simple rate over the period: with p1 = 0.98, p2 = 0.97 and an accrual of 0.25, 0.98 / 0.97
  // - 1 is about 0.01031, a rate of about 4.12%.
  const Dual rate = (p1 / p2 - 1.0) / accrual;
  return rate;
}

// The domestic currency is worth a constant 1 and needs no state. For others a missing state is an
// error, unlike a rate state, because no neutral spot could stand in for it.
Dual LgmMarketModel::fx_value(Currency currency, Date date) const {
  if (currency == domestic_currency_) return Dual::constant(1.0);
  const auto state = state_fx(currency, date);
  if (!state) throw lgm_fx_state_missing(currency, date);
  return Dual(*state);
}

// The value of one unit of the currency in the target, both through the domestic currency.
Dual LgmMarketModel::resolve_fx_request(Date date, const SimulatedFxRequest& request) const {
  const Currency target = request.target.value_or(domestic_currency_);
  // Answered before any state is read, so a currency asked for in itself succeeds even on a date
  // without FX states.
  if (request.currency == target) return Dual::constant(1.0);
  const Dual of = fx_value(request.currency, date);
  if (target == domestic_currency_) return of;
  const Dual in = fx_value(target, date);
  // With USD domestic, EUR at 1.10 and GBP at 1.25, one EUR is worth 1.10 / 1.25 = 0.88 GBP.
  const Dual ratio = of / in;
  return ratio;
}

// Serves only indices registered through add_fx_spot_index, read as the currency's value in
// domestic units. An equity index that is not registered there ends in the not_implemented error,
// although resolve_requests does resolve equities for paths.
Dual LgmMarketModel::resolve_spot_request(Date date, const SpotRequest& request) const {
  const auto it = fx_spot_indices_.find(request.index);
  if (it == fx_spot_indices_.end()) throw CvError::not_implemented("Spot request not supported in LGM rate model");
  const auto state = state_fx(it->second, date);
  if (!state) throw lgm_fx_state_missing(it->second, date);
  return Dual(*state);
}

Dual LgmMarketModel::resolve_path_dependent_request(Date, const PathDependentRequest&) const {
  throw CvError::not_implemented("Path-dependent request not supported in LGM rate model");
}

// One request may carry several parts, and each part handled here fills its own field, leaving the
// others unset. An error in one part abandons the whole response. The path-dependent part has no
// result to store, because its resolver throws.
SimulationResponse<Dual> LgmMarketModel::resolve_request(Date date, const SimulationRequest& request) const {
  SimulationResponse<Dual> response;
  if (request.forward_rate) response.forward_rate = resolve_forward_rate_request(date, *request.forward_rate);
  if (request.fx) response.fx = resolve_fx_request(date, *request.fx);
  if (request.spot) response.spot = resolve_spot_request(date, *request.spot);
  if (request.path_dependent) resolve_path_dependent_request(date, *request.path_dependent);
  return response;
}

}  // namespace corvane
