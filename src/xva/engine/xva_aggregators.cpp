/*
 * Turns spreads, recoveries and curves into AD inputs and builds from them the aggregators that
 * weight discounted exposures into CVA and FVA. A factory derives one survival probability or
 * spread per exposure date from its inputs, hands these to an aggregator and returns the same
 * Duals under labels, so that sensitivities are reported against them. An aggregator gives its
 * measure two ways: aggregate_path computes it on Dual exposures, while terms gives plain per-date
 * weights whose adjoints add_adjoints takes back to the stored Duals. The two must describe the
 * same sum, so a change to one needs the matching change in the other.
 */
#include "xva/engine/xva_aggregators.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ad/recorded_gradient.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

namespace {

// Used for the flat hazard and the FVA accrual; the curve factories place their nodes and pillars
// in time with the day counter they are given.
constexpr DayCounter kAct365 = DayCounter::Actual365;

// survival_[i] belongs to exposure date i, so the weight of date i is the probability of default
// between dates i-1 and i.
class CvaAggregator final : public PfeAggregator {
 public:
  CvaAggregator(std::vector<Dual> survival, Dual loss_given_default, double inv_n_paths)
      : survival_(std::move(survival)), loss_given_default_(std::move(loss_given_default)), inv_n_paths_(inv_n_paths) {}

  std::string name() const override { return "CVA"; }

  Dual aggregate_path(std::span<const Dual> discounted, std::span<const Date> dates) const override {
    // The shortest list bounds the sum; with fewer than two entries the measure is zero.
    const std::size_t n = std::min({discounted.size(), dates.size(), survival_.size()});
    Dual sum = Dual::constant(0.0);
    for (std::size_t i = 1; i < n; ++i) {
      // max(D, 0): the positive part carries D's derivative, a negative value none.
      if (discounted[i].value() < 0.0) continue;
      // With survival 1, 0.99, 0.97 and exposures 100 and -50 on dates 1 and 2, the sum is 100 *
      // 0.01 = 1, the second date being skipped. A NaN exposure fails the test above and so
      // reaches the sum instead of vanishing.
      sum = sum + discounted[i] * (survival_[i - 1] - survival_[i]);
    }
    return sum * loss_given_default_ * Dual::constant(inv_n_paths_);
  }

  // first_i = S_{i-1} - S_i, second_i = 1, scale = 1 - R.
  MeasureTerms terms(std::span<const Date> dates) const override {
    const std::size_t n = std::min(dates.size(), survival_.size());
    // The leading flag is true here and false for FVA, in step with the floor in aggregate_path.
    // Entry 0 of the first weights stays zero, which keeps the evaluation date out.
    MeasureTerms terms{true, std::vector<double>(n, 0.0), std::vector<double>(n, 1.0), loss_given_default_.value(),
                       inv_n_paths_};
    for (std::size_t i = 1; i < n; ++i) terms.first[i] = survival_[i - 1].value() - survival_[i].value();
    return terms;
  }

  // Chain rule through S_{i-1} - S_i: an inner survival value takes part in two dates. Adjoints 5
  // on date 1 and 3 on date 2 give S_0 5, S_1 3 - 5 = -2 and S_2 -3. The scale's adjoint goes to
  // the loss given default, and through it to the recovery.
  void add_adjoints(RecordedGradient& gradient, std::span<const double> first_adjoints,
                    double scale_adjoint) const override {
    const std::size_t n = std::min(first_adjoints.size(), survival_.size());
    for (std::size_t i = 1; i < n; ++i) {
      gradient.add(survival_[i - 1], first_adjoints[i]);
      gradient.add(survival_[i], -first_adjoints[i]);
    }
    gradient.add(loss_given_default_, scale_adjoint);
  }

 private:
  std::vector<Dual> survival_;
  Dual loss_given_default_;
  double inv_n_paths_;
};

// Negative exposures count here and reduce the sum. The spread and the accrual are kept as
// separate weights, so the adjoint of the first weight is the spread's own and needs no rescaling.
class FvaAggregator final : public PfeAggregator {
 public:
  // One spread per exposure date (a flat spread repeated).
  FvaAggregator(std::vector<Dual> spreads, double inv_n_paths)
      : spreads_(std::move(spreads)), inv_n_paths_(inv_n_paths) {}

  std::string name() const override { return "FVA"; }

  Dual aggregate_path(std::span<const Dual> discounted, std::span<const Date> dates) const override {
    const std::size_t n = std::min({discounted.size(), dates.size(), spreads_.size()});
    Dual sum = Dual::constant(0.0);
    for (std::size_t i = 1; i < n; ++i) {
      const double tau = kAct365.year_fraction(dates[i - 1], dates[i]);
      sum = sum + discounted[i] * spreads_[i] * tau;
    }
    return sum * Dual::constant(inv_n_paths_);
  }

  // first_i = s_i, second_i = Act365(d_{i-1}, d_i), scale = 1.
  MeasureTerms terms(std::span<const Date> dates) const override {
    const std::size_t n = std::min(dates.size(), spreads_.size());
    MeasureTerms terms{false, std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), 1.0, inv_n_paths_};
    for (std::size_t i = 1; i < n; ++i) {
      terms.first[i] = spreads_[i].value();
      terms.second[i] = kAct365.year_fraction(dates[i - 1], dates[i]);
    }
    return terms;
  }

  // The scale is the constant 1, so its adjoint has no input to go to and is dropped.
  void add_adjoints(RecordedGradient& gradient, std::span<const double> first_adjoints, double) const override {
    const std::size_t n = std::min(first_adjoints.size(), spreads_.size());
    for (std::size_t i = 1; i < n; ++i) gradient.add(spreads_[i], first_adjoints[i]);
  }

 private:
  std::vector<Dual> spreads_;
  double inv_n_paths_;
};

}  // namespace

// n_paths must be at least 1: zero divides to infinity rather than failing.
double inverse_path_count(std::uint64_t n_paths) {
  constexpr std::uint64_t kCap = std::numeric_limits<std::uint32_t>::max();
  return 1.0 / static_cast<double>(std::min(n_paths, kCap));
}

AggregatorBundle CvaFactory::create_aggregator(Date evaluation_date, std::span<const Date> dates) const {
  const Dual s(credit_spread);
  const Dual recovery_leaf(recovery);
  // A spread of 0.01 with recovery 0.4 gives a hazard of 0.016667 and a one-year survival of about
  // 0.9835. Recovery acts both here and in the loss given default, so its sensitivity gathers both
  // effects. It must be below 1, which the engine checks before a run.
  const Dual hazard = s / (1.0 - recovery_leaf);
  std::vector<Dual> survival;
  survival.reserve(dates.size());
  for (const Date d : dates) survival.emplace_back(exp(-hazard * kAct365.year_fraction(evaluation_date, d)));
  AggregatorBundle bundle;
  bundle.aggregator =
      std::make_unique<CvaAggregator>(std::move(survival), Dual(1.0 - recovery_leaf), inverse_path_count(n_paths));
  bundle.params = {{"CVA.credit_spread", s}, {"CVA.recovery", recovery_leaf}};
  return bundle;
}

// Node times must ascend and survival values be positive, since the logs are interpolated and the
// first node at or after t ends the segment.
Dual CreditCurveCvaFactory::survival_at(std::span<const double> times, std::span<const Dual> survival, double t) {
  const std::size_t n = std::min(times.size(), survival.size());
  if (t <= 0.0 || n == 0) return Dual::constant(1.0);
  if (t <= times[0]) return exp(log(survival[0]) * (t / times[0]));
  for (std::size_t k = 1; k < n; ++k) {
    if (t <= times[k]) {
      // t lies beyond times[k - 1] here, so the divisor is positive. Between S = 0.98 at 1 and
      // 0.95 at 2, t = 1.5 gives sqrt(0.98 * 0.95), about 0.9649.
      const double w = (t - times[k - 1]) / (times[k] - times[k - 1]);
      return exp(log(survival[k - 1]) + (log(survival[k]) - log(survival[k - 1])) * w);
    }
  }
  // Beyond the last node ln S keeps the last segment's slope; with one node the segment
  // runs from (0, ln 1).
  if (n == 1) return exp(log(survival[0]) * (t / times[0]));
  // With the same two nodes, t = 3 repeats the last year's decay: 0.95 * 0.95 / 0.98, about
  // 0.9209. The last two node times must differ.
  const double span = times[n - 1] - times[n - 2];
  return exp(log(survival[n - 1]) + (log(survival[n - 1]) - log(survival[n - 2])) * ((t - times[n - 1]) / span));
}

AggregatorBundle CreditCurveCvaFactory::create_aggregator(Date evaluation_date,
                                                          std::span<const Date> exposure_dates) const {
  std::vector<Dual> leaves;
  leaves.reserve(survival.size());
  LabelledInputs quotes;
  // The quoted curve is used only if its nodes match the survival values one to one after the
  // first, since the leaves are paired with `dates` by position below. Otherwise the plain
  // survival values become the inputs.
  if (quoted && !quoted->pillar_values.empty() && quoted->quote_jacobian &&
      quoted->discount_factors.size() == survival.size() + 1) {
    const DiscountTermStructure<Dual> curve = quoted->build_dualfwd_curve();
    const auto nodes = curve.nodes();
    for (std::size_t k = 1; k < nodes->size(); ++k) leaves.push_back((*nodes)[k].second);
    // Without pillars the list stays empty, and the nodes themselves are reported under `labels`
    // at the end.
    quotes = curve.pillars().value_or(LabelledInputs{});
  } else {
    for (const double s : survival) leaves.emplace_back(s);
  }
  // Unlike in the flat-spread CVA, recovery acts only through the loss given default; the survival
  // nodes are not recomputed from it.
  const Dual recovery_leaf(recovery);
  std::vector<double> times;
  times.reserve(dates.size());
  for (const Date d : dates) times.push_back(day_counter.year_fraction(evaluation_date, d));
  std::vector<Dual> curve;
  curve.reserve(exposure_dates.size());
  for (const Date d : exposure_dates) curve.push_back(survival_at(times, leaves, day_counter.year_fraction(evaluation_date, d)));
  AggregatorBundle bundle;
  bundle.aggregator =
      std::make_unique<CvaAggregator>(std::move(curve), Dual(1.0 - recovery_leaf), inverse_path_count(n_paths));
  if (!quotes.empty()) {
    // The credit curve's own quotes, one per survival node, then the discount curve's.
    for (std::size_t q = 0; q < quotes.size(); ++q) {
      // Position alone tells the two kinds apart: with 5 survival nodes and 12 quotes, 0 to 4
      // become CVA inputs and 5 to 11 go to the market quotes with their labels unchanged.
      if (q < survival.size()) {
        bundle.params.emplace_back("CVA." + quotes[q].first, quotes[q].second);
      } else {
        bundle.market_quotes.push_back(quotes[q]);
      }
    }
  } else {
    const std::size_t n = std::min(labels.size(), leaves.size());
    for (std::size_t k = 0; k < n; ++k) bundle.params.emplace_back("CVA." + labels[k], leaves[k]);
  }
  bundle.params.emplace_back("CVA.recovery", recovery_leaf);
  return bundle;
}

AggregatorBundle FvaFactory::create_aggregator(Date /*evaluation_date*/, std::span<const Date> dates) const {
  const Dual s(funding_spread);
  AggregatorBundle bundle;
  // The one spread Dual is repeated for each date, so its sensitivity gathers the contributions of
  // them all.
  bundle.aggregator = std::make_unique<FvaAggregator>(std::vector<Dual>(dates.size(), s), inverse_path_count(n_paths));
  bundle.params = {{"FVA.funding_spread", s}};
  return bundle;
}

Dual FundingCurveFvaFactory::spread_at(std::span<const double> times, std::span<const Dual> spreads, double t) {
  const std::size_t n = std::min(times.size(), spreads.size());
  if (n == 0) return Dual::constant(0.0);
  if (t <= times[0]) return spreads[0];
  for (std::size_t k = 1; k < n; ++k) {
    if (t <= times[k]) {
      const double w = (t - times[k - 1]) / (times[k] - times[k - 1]);
      // Spreads are interpolated directly, not through logs, as they may be zero or negative: 0.01
      // at 1 and 0.02 at 2 give 0.0125 at 1.25.
      return spreads[k - 1] + (spreads[k] - spreads[k - 1]) * w;
    }
  }
  return spreads[n - 1];
}

AggregatorBundle FundingCurveFvaFactory::create_aggregator(Date evaluation_date,
                                                           std::span<const Date> exposure_dates) const {
  std::vector<Dual> leaves;
  leaves.reserve(spreads.size());
  LabelledInputs quotes;
  if (spread_curves &&
      !(spread_curves->collateral.pillar_values.empty() && spread_curves->funding.pillar_values.empty())) {
    const DiscountTermStructure<Dual> collateral = spread_curves->collateral.build_dualfwd_curve();
    const DiscountTermStructure<Dual> funding = spread_curves->funding.build_dualfwd_curve();
    Date prev = evaluation_date;
    for (const Date d : dates) {
      const double tau = day_counter.year_fraction(prev, d);
      // Same formula as XvaEngine::build_fva_factory, now on Duals. Over one year, a collateral
      // ratio of 0.98 against a funding ratio of 0.97 gives ln(0.98 / 0.97), about 0.0103. Dates
      // must ascend strictly from the evaluation date because tau divides; the engine keeps only
      // such dates.
      leaves.emplace_back(log((collateral.discount_factor(d) / collateral.discount_factor(prev)) /
                              (funding.discount_factor(d) / funding.discount_factor(prev))) /
                          tau);
      prev = d;
    }
    for (const DiscountTermStructure<Dual>* curve : {&collateral, &funding}) {
      if (const auto pillars = curve->pillars()) quotes.insert(quotes.end(), pillars->begin(), pillars->end());
    }
  } else {
    for (const double s : spreads) leaves.emplace_back(s);
  }
  std::vector<double> times;
  times.reserve(dates.size());
  for (const Date d : dates) times.push_back(day_counter.year_fraction(evaluation_date, d));
  std::optional<ZeroRateTermStructure<Dual>> curve;
  if (funding_curve) curve.emplace(funding_curve->to_dual());
  const Dual flat(funding_spread);
  std::vector<Dual> per_date;
  per_date.reserve(exposure_dates.size());
  for (const Date d : exposure_dates) {
    // With no spread pillars the interpolated part is zero, which leaves the flat spread and, if
    // given, the funding curve's zero rate.
    Dual s = flat + spread_at(times, leaves, day_counter.year_fraction(evaluation_date, d));
    if (curve) {
      try {
        // Time runs from the funding curve's own reference date by its own day counter, which may
        // differ from the times used for the spread pillars.
        s = s + curve->zero_rate_from_time(curve->day_counter().year_fraction(curve->reference_date(), d));
      } catch (const CvError& e) {
        throw InternalFault(std::string("Funding curve must be validated before aggregation: ") + e.what());
      }
    }
    per_date.push_back(std::move(s));
  }
  AggregatorBundle bundle;
  bundle.aggregator = std::make_unique<FvaAggregator>(std::move(per_date), inverse_path_count(n_paths));
  bundle.params.emplace_back("FVA.funding_spread", flat);
  // With curve quotes the leaves are values derived from those quotes, so listing them as inputs
  // too would report the same sensitivity twice.
  if (!quotes.empty()) {
    bundle.market_quotes = std::move(quotes);
  } else {
    const std::size_t n = std::min(labels.size(), leaves.size());
    for (std::size_t k = 0; k < n; ++k) bundle.params.emplace_back("FVA." + labels[k], leaves[k]);
  }
  if (curve) {
    for (std::size_t k = 0; k < curve->rates().size() && k < curve->dates().size(); ++k) {
      // The date suffix keeps these pillar rates apart from the flat FVA.funding_spread input.
      bundle.params.emplace_back("FVA.funding_spread." + curve->dates()[k].to_string(), curve->rates()[k]);
    }
  }
  return bundle;
}

}  // namespace corvane
