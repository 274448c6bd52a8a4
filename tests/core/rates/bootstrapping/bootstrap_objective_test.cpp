#include "rates/bootstrapping/bootstrap_objective.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "instruments/cashflows/leg.hpp"
#include "quotes/calibration_instrument.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/bootstrap_residuals.hpp"
#include "rates/bootstrapping/bootstrap_step.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/full_central_differences.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::example_file;

// The example market, read once per test, and its curves solved under the configured or
// a chosen interpolator.
class BootstrapObjectiveOnTheExampleMarket : public ::testing::Test {
 protected:
  SolvedCurveSet solve(std::optional<Interpolator> interpolator = std::nullopt) const {
    auto configurations = read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
    if (interpolator) {
      for (CurveConfiguration& configuration : configurations) configuration.interpolator = *interpolator;
    }
    return MultiCurveBootstrapper(configurations, policy, fx, fixings).solve(quotes, Level::Mid);
  }

  // The solved curves other than `index`'s, which its objective reads as fixed.
  static SolvedCurves others_than(const SolvedCurveSet& set, const MarketIndex& index) {
    SolvedCurves others = set.curves;
    others.erase(index);
    return others;
  }
  BootstrapObjective objective_over(const SolvedCurveSet& set, const MarketIndex& index,
                                    const SolvedCurves& others) const {
    return BootstrapObjective(set.configurations.at(index), others, policy, fx, &fixings);
  }

  // Calls each(objective, solved factors, other curves) for every example curve solved
  // under each of the interpolators, its objective reading the other solved curves as fixed.
  template <class F>
  void for_each_curve(std::initializer_list<Interpolator> interpolators, F each) const {
    for (const Interpolator interpolator : interpolators) {
      SCOPED_TRACE(to_text(interpolator));
      const SolvedCurveSet set = solve(interpolator);
      for (const MarketIndex& index : set.order) {
        SCOPED_TRACE(index.to_string());
        const SolvedCurves others = others_than(set, index);
        const BootstrapObjective objective = objective_over(set, index, others);
        each(objective, set.curves.at(index).discount_factors, others);
      }
    }
  }

  const QuoteStore quotes =
      QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json")));
  const FxStore fx =
      FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json")));
  const FixingStore fixings = read_json_text<FixingStore>(example_file("market/fixings.json"));
  const BootstrapDiscountPolicy policy{MarketIndexKind::SOFR, Currency::USD};
};

// A trial point away from the root: the solved factors after the first, the i-th moved
// down by i parts in a thousand.
std::vector<double> away_from_root(const std::vector<double>& solved) {
  std::vector<double> x;
  for (std::size_t i = 1; i < solved.size(); ++i) x.push_back(solved[i] * (1.0 - 1e-3 * static_cast<double>(i)));
  return x;
}

// Every example curve under every interpolator, away from its root: OIS on their own
// curve, FX forwards discounted on SOFR and on the trial curve, and term swaps forwarding
// on the trial curve and discounted on SOFR.
TEST_F(BootstrapObjectiveOnTheExampleMarket, JacobianEqualsTheFullCentralDifferenceToRounding) {
  const auto interpolators = {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline};
  for_each_curve(interpolators, [&](const BootstrapObjective& objective, const std::vector<double>& solved,
                                    const SolvedCurves&) {
    std::vector<double> x = away_from_root(solved);
    const Matrix jacobian = objective.jacobian(x);
    const Matrix expected = full_central_differences(objective, x);
    // A column sums only the cash flows that read its node; the whole residuals it
    // stands for differ from that sum by their rounding, some 1e-16 of the PV over a
    // width of 2e-6. Entries outside the pattern are exactly zero in both.
    for (std::size_t i = 0; i < x.size(); ++i) {
      double largest = 0.0;
      for (const double entry : expected[i]) largest = std::max(largest, std::fabs(entry));
      for (std::size_t j = 0; j < x.size(); ++j) {
        if (expected[i][j] == 0.0) {
          EXPECT_EQ(jacobian[i][j], 0.0) << "entry (" << i << ", " << j << ")";
        } else {
          EXPECT_NEAR(jacobian[i][j], expected[i][j], 1e-8 * largest) << "entry (" << i << ", " << j << ")";
        }
      }
    }
  });
}

// The Jacobian of linear and log-linear curves reprices the OIS coupons from the discount
// factors they read, outside the instruments. Its entries must be the very differences
// of pricing each term that reads the moved node through its instrument (the whole
// residual of an instrument without terms): a last bit lost would move every curve.
TEST_F(BootstrapObjectiveOnTheExampleMarket, JacobianIsBitForBitTheMovingTermsPricedThroughTheInstruments) {
  for_each_curve({Interpolator::Linear, Interpolator::LogLinear}, [&](const BootstrapObjective& objective,
                                                                      const std::vector<double>& solved,
                                                                      const SolvedCurves& others) {
    std::vector<double> x = away_from_root(solved);
    const std::size_t n = x.size();
    const auto instruments = objective.instruments();

    // The nodes each term (or whole residual) reads, learnt on the trial curve of x.
    std::vector<std::vector<std::vector<std::uint8_t>>> reads(n);
    {
      std::vector<std::uint8_t> read(n + 1, 0);
      BootstrappedCurve trial = objective.trial_curve(x);
      trial.nodes_read = &read;
      const BootstrapStep step(curve_refs(others, trial), policy, fx, &fixings, objective.reference_date());
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t terms = std::max<std::size_t>(residual_term_count(instruments[i]), 1);
        for (std::size_t t = 0; t < terms; ++t) {
          std::fill(read.begin(), read.end(), std::uint8_t{0});
          if (residual_term_count(instruments[i]) == 0) {
            (void)calibration_residual(step, instruments[i]);
          } else {
            (void)residual_terms(step, instruments[i], std::span<const std::size_t>(&t, 1));
          }
          reads[i].push_back(read);
        }
      }
    }
    const auto residual_reading = [&](std::span<const double> moved, std::size_t node, std::size_t i) {
      BootstrappedCurve trial = objective.trial_curve(moved);
      const BootstrapStep step(curve_refs(others, trial), policy, fx, &fixings, objective.reference_date());
      if (residual_term_count(instruments[i]) == 0) return calibration_residual(step, instruments[i]);
      std::vector<std::size_t> terms;
      for (std::size_t t = 0; t < reads[i].size(); ++t) {
        if (reads[i][t][node] != 0) terms.push_back(t);
      }
      return residual_terms(step, instruments[i], terms);
    };

    const Matrix jacobian = objective.jacobian(x);
    for (std::size_t j = 0; j < n; ++j) {
      const double h =
          std::min(std::max(std::max(std::fabs(x[j]), 1.0) * 1e-6, 1e-8), std::max(0.25 * x[j], 1e-8));
      std::vector<double> up = x;
      std::vector<double> down = x;
      up[j] = x[j] + h;
      down[j] = std::max(x[j] - h, 1e-8);
      for (std::size_t i = 0; i < n; ++i) {
        const bool reads_node = std::any_of(reads[i].begin(), reads[i].end(),
                                            [&](const std::vector<std::uint8_t>& r) { return r[j + 1] != 0; });
        const double expected = reads_node ? (residual_reading(up, j + 1, i) - residual_reading(down, j + 1, i)) /
                                                 (up[j] - down[j])
                                           : 0.0;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(jacobian[i][j]), std::bit_cast<std::uint64_t>(expected))
            << "entry (" << i << ", " << j << "): " << jacobian[i][j] << " against " << expected;
      }
    }
  });
}

// The floating coupons' rates as the instruments hold them, in instrument and leg order.
std::vector<std::optional<double>> coupon_rates(std::span<const CalibrationInstrument> instruments) {
  std::vector<std::optional<double>> rates;
  for (const CalibrationInstrument& instrument : instruments) {
    std::visit(
        [&](const auto& product) {
          if constexpr (requires { product.legs(); }) {
            for (const Leg<double>& leg : product.legs()) {
              for (const CashflowType<double>& cashflow : leg.cashflows()) {
                if (const auto* coupon = cashflow.template get_if<FloatingRateCoupon<double>>()) {
                  rates.push_back(coupon->fixing());
                }
              }
            }
          }
        },
        instrument.instrument.variant());
  }
  return rates;
}

// A full evaluation leaves each floating coupon with its rate at the point evaluated. The
// solver evaluates a line search's accepted point again after the Jacobian there, which
// may price coupons on moved curves (term swaps) or not at all (OIS): either way the
// coupons end with the rates of that point, not of a moved curve.
TEST_F(BootstrapObjectiveOnTheExampleMarket, CouponsKeepTheRatesOfTheLastPointEvaluatedAcrossAJacobian) {
  const SolvedCurveSet set = solve();
  for (const MarketIndexKind kind : {MarketIndexKind::SOFR, MarketIndexKind::TermSOFR3m}) {
    const MarketIndex index(kind);
    SCOPED_TRACE(index.to_string());
    const SolvedCurves others = others_than(set, index);
    const BootstrapObjective objective = objective_over(set, index, others);
    const std::vector<double>& solved = set.curves.at(index).discount_factors;
    std::vector<double> x = away_from_root(solved);
    const std::vector<double> residuals = objective.call(x);
    const std::vector<std::optional<double>> rates = coupon_rates(objective.instruments());
    ASSERT_FALSE(rates.empty());
    (void)objective.jacobian(x);
    EXPECT_EQ(objective.call(x), residuals);
    EXPECT_EQ(coupon_rates(objective.instruments()), rates);
  }
}

// Once the first Jacobian has reduced the OIS, the solver's later residuals come from the
// reduced terms: they must be the instruments' own residuals to the bit, and leave the
// coupons with the same rates.
TEST_F(BootstrapObjectiveOnTheExampleMarket, ResidualsAfterTheFirstJacobianAreBitForBitThoseOfTheInstruments) {
  for_each_curve({Interpolator::Linear, Interpolator::LogLinear}, [&](const BootstrapObjective& objective,
                                                                      const std::vector<double>& solved,
                                                                      const SolvedCurves& others) {
    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t i = 1; i < solved.size(); ++i) {
      x.push_back(solved[i] * (1.0 - 1e-3 * static_cast<double>(i)));
      y.push_back(solved[i] * (1.0 + 2e-4 * static_cast<double>(i)));
    }
    (void)objective.jacobian(x);
    const std::vector<double> reduced = objective.call(y);
    const std::vector<std::optional<double>> reduced_rates = coupon_rates(objective.instruments());

    BootstrappedCurve trial = objective.trial_curve(y);
    const BootstrapStep step(curve_refs(others, trial), policy, fx, &fixings, objective.reference_date());
    const std::vector<double> priced = calibration_residuals(step, objective.instruments());
    ASSERT_EQ(reduced.size(), priced.size());
    for (std::size_t i = 0; i < priced.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(reduced[i]), std::bit_cast<std::uint64_t>(priced[i]))
          << "residual " << i << ": " << reduced[i] << " against " << priced[i];
    }
    EXPECT_EQ(coupon_rates(objective.instruments()), reduced_rates);
  });
}

// The FX check of the sensitivities trusts these reads to be every way an FX rate reaches
// the residuals: the OIS and term curves read none, the EUR collateral curve's FX forwards
// read the EUR/USD spot each, and nothing reads a rate its instruments never convert.
TEST_F(BootstrapObjectiveOnTheExampleMarket, FxPairsReadAreTheSpotsOfTheResidualsThatConvert) {
  const SolvedCurveSet set = solve();
  for (const MarketIndex& index : set.order) {
    SCOPED_TRACE(index.to_string());
    const SolvedCurves others = others_than(set, index);
    const BootstrapObjective objective = objective_over(set, index, others);
    const std::vector<double>& solved = set.curves.at(index).discount_factors;
    const std::vector<std::pair<Currency, Currency>> reads =
        objective.fx_pairs_read(std::vector<double>(solved.begin() + 1, solved.end()));
    if (!index.collateral_currencies()) {
      EXPECT_TRUE(reads.empty());
      continue;
    }
    EXPECT_GE(reads.size(), objective.size());
    for (const auto& [base, quote] : reads) {
      EXPECT_EQ(base, Currency::EUR);
      EXPECT_EQ(quote, Currency::USD);
    }
  }
}

// A Jacobian column reprices a yield-quoted bond whole, on a trial curve and on the flat
// curve of its yield, each checked once when formed: the nodes a Jacobian checks grow with
// the columns times the pillars and flows, never with the flows squared.
TEST_F(BootstrapObjectiveOnTheExampleMarket, JacobianChecksEachCurveOnceWhenFormed) {
  const std::string bond = "FixedRateBond_USD_SOFR_10Y_Daily_0.04";
  auto records = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  records.quotes.push_back({bond, 0.04, std::nullopt, std::nullopt});
  const QuoteStore store = QuoteStore::from_records(std::move(records));
  auto configurations = read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
  CurveConfiguration sofr = configurations.front();
  ASSERT_EQ(sofr.market_index, MarketIndex(MarketIndexKind::SOFR));
  sofr.quotes.push_back(bond);
  ResolvedCurveConfiguration resolved(sofr);
  resolved.resolve(store, Level::Mid, std::nullopt);
  const SolvedCurves none;
  const BootstrapObjective objective(resolved, none, policy, fx, &fixings);

  std::size_t flows = 0;
  for (const CalibrationInstrument& instrument : objective.instruments()) {
    if (const auto* calibration = std::get_if<BondCalibration>(&instrument.instrument.variant())) {
      flows = calibration->bond.leg().cashflows().size();
    }
  }
  ASSERT_GT(flows, 2500u);
  const std::size_t n = objective.size();
  std::vector<double> x;
  for (std::size_t i = 1; i <= n; ++i) x.push_back(std::exp(-0.04 * objective.pillar_times()[i]));
  const std::uint64_t before = bootstrapped_curve_nodes_checked();
  const Matrix jacobian = objective.jacobian(x);
  // Two sides of each column and the pass that learns which nodes each residual reads,
  // each forming at most a trial curve and the bond's flat curve.
  EXPECT_LE(bootstrapped_curve_nodes_checked() - before, (2 * n + 2) * ((n + 1) + (flows + 1)));
  EXPECT_EQ(jacobian.size(), n);
}

}  // namespace
}  // namespace corvane
