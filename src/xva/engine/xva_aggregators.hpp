// The CVA and FVA measures: flat-spread and credit-curve CVA, flat-spread and per-date
// funding-spread FVA (a flat spread plus a spread curve's and a funding curve's). Per path,
// with N paths and discounted exposures D_i = V_i / N_i (the exposure at date d_i over the
// path's numeraire there):
//   CVA_p = (1 - R) / N * sum_{i>=1} max(D_i, 0) (S_{i-1} - S_i)
//   FVA_p =       1 / N * sum_{i>=1} s_i D_i Act365(d_{i-1}, d_i)   (not floored)
// so that summed over the paths they are expectations of discounted amounts, the
// discounting moving with the exposure on each path. The evaluation date (index 0)
// contributes nothing.
//
//   CvaFactory cva{0.01, 0.4, 1000};
//   AggregatorBundle b = cva.create_aggregator(today, dates);  // b.params: credit_spread, recovery
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rates/zero_rate_term_structure.hpp"
#include "time/day_counter.hpp"
#include "xva/engine/curve_snapshot.hpp"
#include "xva/engine/pfe_aggregator.hpp"

namespace corvane {

// 1/N with N capped at 2^32 - 1.
double inverse_path_count(std::uint64_t n_paths);

struct CvaFactory final : PfeAggregatorFactory {
  CvaFactory(double credit_spread, double recovery, std::uint64_t n_paths)
      : credit_spread(credit_spread), recovery(recovery), n_paths(n_paths) {}

  double credit_spread;
  double recovery;
  std::uint64_t n_paths;

  std::string name() const override { return "CVA"; }
  // Survival exp(-s / (1 - R) * Act365(eval, d_i)); inputs "CVA.credit_spread", "CVA.recovery".
  AggregatorBundle create_aggregator(Date evaluation_date, std::span<const Date> dates) const override;
};

struct CreditCurveCvaFactory final : PfeAggregatorFactory {
  CreditCurveCvaFactory(std::vector<Date> dates, std::vector<double> survival, std::vector<std::string> labels,
                        double recovery, std::uint64_t n_paths, DayCounter day_counter,
                        std::optional<CurveSnapshot> quoted = std::nullopt)
      : dates(std::move(dates)), survival(std::move(survival)), labels(std::move(labels)), recovery(recovery),
        n_paths(n_paths), day_counter(day_counter), quoted(std::move(quoted)) {}

  std::vector<Date> dates;
  std::vector<double> survival;
  std::vector<std::string> labels;
  double recovery;
  std::uint64_t n_paths;
  DayCounter day_counter;
  // The credit curve with its quote pillars (CreditCurveSnapshot::quoted). When given with
  // one node after the first per survival value, the survival nodes are its AD nodes,
  // moved by its pillars: its own quotes, one per node after the first, which are the
  // inputs "CVA.{quote label}" instead of one per node; then the quotes of the curve it was
  // stripped over, which are market quotes (as the credit curve bootstrapper lays them out).
  std::optional<CurveSnapshot> quoted;

  std::string name() const override { return "CVA"; }
  // Inputs "CVA.{label}" per survival node (as many as both lists have; or per own quote,
  // above), then "CVA.recovery"; market quotes of the discount curve, above.
  AggregatorBundle create_aggregator(Date evaluation_date, std::span<const Date> dates) const override;

  // Log-linear in time through (0, 1) and the nodes; ln S continues on the last segment's
  // slope beyond the last node; 1 for t <= 0 or without nodes.
  static Dual survival_at(std::span<const double> node_times, std::span<const Dual> survival, double t);
};

struct FvaFactory final : PfeAggregatorFactory {
  FvaFactory(double funding_spread, std::uint64_t n_paths) : funding_spread(funding_spread), n_paths(n_paths) {}

  double funding_spread;
  std::uint64_t n_paths;

  std::string name() const override { return "FVA"; }
  // Input "FVA.funding_spread".
  AggregatorBundle create_aggregator(Date evaluation_date, std::span<const Date> dates) const override;
};

struct FundingCurveFvaFactory final : PfeAggregatorFactory {
  // The collateral and funding curves the forward spreads were derived from: the spread is
  // what the funding curve pays beyond the curve the set's collateral earns.
  struct SpreadCurves {
    CurveSnapshot collateral;
    CurveSnapshot funding;
  };

  FundingCurveFvaFactory(double funding_spread, std::vector<Date> dates, std::vector<double> spreads,
                         std::vector<std::string> labels, std::optional<ZeroRateTermStructure<double>> funding_curve,
                         std::uint64_t n_paths, DayCounter day_counter,
                         std::optional<SpreadCurves> spread_curves = std::nullopt)
      : funding_spread(funding_spread), dates(std::move(dates)), spreads(std::move(spreads)),
        labels(std::move(labels)), funding_curve(std::move(funding_curve)), n_paths(n_paths),
        day_counter(day_counter), spread_curves(std::move(spread_curves)) {}

  // Added to every date's spread.
  double funding_spread;
  std::vector<Date> dates;
  std::vector<double> spreads;
  std::vector<std::string> labels;
  // Its zero rate at each exposure date is added to the interpolated spread.
  std::optional<ZeroRateTermStructure<double>> funding_curve;
  std::uint64_t n_paths;
  DayCounter day_counter;
  // When given and either curve has pillars, each spread is derived again on the tape,
  // s_k = ln((C(d_k) / C(d_k-1)) / (F(d_k) / F(d_k-1))) / tau_k from d_-1 = the evaluation
  // date, C the collateral curve and F the funding curve, over AD copies of both curves: a
  // quote of either curve then moves the FVA through the spreads as well, a market quote (one
  // entry per curve, the shares of a label both curves carry summed by the run). Without them
  // the spreads are leaves of their own under `labels`.
  std::optional<SpreadCurves> spread_curves;

  std::string name() const override { return "FVA"; }
  // Inputs "FVA.funding_spread", then "FVA.{label}" per spread pillar (none with curve quotes,
  // above), then "FVA.funding_spread.{date}" per pillar of `funding_curve`.
  // The run checks beforehand that the curve's zero rates are finite at every exposure
  // date; a failure here is an InternalFault.
  AggregatorBundle create_aggregator(Date evaluation_date, std::span<const Date> dates) const override;

  // Linear in time with flat ends; 0 without pillars.
  static Dual spread_at(std::span<const double> pillar_times, std::span<const Dual> spreads, double t);
};

}  // namespace corvane
