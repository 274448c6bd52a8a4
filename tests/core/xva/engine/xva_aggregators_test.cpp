/*
 * Checks what one simulated path adds to CVA and FVA, and the derivatives of those sums with
 * respect to credit and funding inputs. A factory makes a bundle of an aggregator and its labelled
 * inputs, and the aggregator turns a path's discounted values into one contribution. The
 * derivative tests share the static Tape and depend on its order: record, create the bundle, mark,
 * aggregate and sweep, propagate to the start, read adjoints, rewind. The curve-based factories
 * are then compared with central differences, for which they are rebuilt with one input moved at a
 * time.
 */
#include "xva/engine/xva_aggregators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "ad/tape.hpp"

namespace corvane {
namespace {

// The two intervals are 181 and 184 days, so on Actual365 they are 181/365 and 184/365 and add up
// to exactly one year.
const std::vector<Date> kDates = {Date(2025, 1, 1), Date(2025, 7, 1), Date(2026, 1, 1)};

double act365(Date a, Date b) { return DayCounter(DayCounter::Actual365).year_fraction(a, b); }

TEST(CreditCurveCvaFactory, SurvivalIsLogLinearInTime) {
  const std::vector<double> times = {1.0, 3.0};
  const std::vector<Dual> survival = {Dual::constant(0.9), Dual::constant(0.7)};
  const double slope = (std::log(0.7) - std::log(0.9)) / 2.0;
  // Before the first node the line in ln S starts from S = 1 at time 0, so t = 0.5 gives the
  // square root of 0.9, about 0.9487. Between nodes t = 2 gives the square root of 0.9 x 0.7,
  // about 0.7937. Beyond the last node the final slope goes on: t = 5 gives 0.7 x 0.7 / 0.9, about
  // 0.5444. Negative times give 1.
  const struct {
    double t;
    double expected;
  } cases[] = {
      {-1.0, 1.0},
      {0.0, 1.0},
      {0.5, std::exp(0.5 * std::log(0.9))},
      {1.0, 0.9},
      {2.0, std::exp(std::log(0.9) + slope)},
      {3.0, 0.7},
      {5.0, std::exp(std::log(0.7) + 2.0 * slope)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(CreditCurveCvaFactory::survival_at(times, survival, c.t).value(), c.expected, 1e-15) << c.t;
  }
  // One node: ln S decays at ln S0 / T0 on both sides.
  const std::vector<double> one_time = {2.0};
  const std::vector<Dual> one = {Dual::constant(0.8)};
  // Twice the node's time squares its survival: 0.8 x 0.8 = 0.64.
  EXPECT_NEAR(CreditCurveCvaFactory::survival_at(one_time, one, 4.0).value(), 0.64, 1e-15);
  // Without nodes there is no default risk, so survival is 1 at any time asked for here.
  EXPECT_EQ(CreditCurveCvaFactory::survival_at({}, {}, 4.0).value(), 1.0);
}

TEST(FundingCurveFvaFactory, SpreadIsLinearWithFlatEnds) {
  const std::vector<double> times = {1.0, 3.0};
  const std::vector<Dual> spreads = {Dual::constant(0.01), Dual::constant(0.03)};
  // Unlike survival, the spread is not extrapolated: t = 0 and t = 9 take the end nodes' values,
  // and t = 2, halfway between nodes, gives 0.02.
  const struct {
    double t;
    double expected;
  } cases[] = {{0.0, 0.01}, {1.0, 0.01}, {2.0, 0.02}, {3.0, 0.03}, {9.0, 0.03}};
  for (const auto& c : cases) {
    EXPECT_NEAR(FundingCurveFvaFactory::spread_at(times, spreads, c.t).value(), c.expected, 1e-15) << c.t;
  }
  EXPECT_EQ(FundingCurveFvaFactory::spread_at({}, {}, 1.0).value(), 0.0);
  const std::vector<double> one_time = {2.0};
  const std::vector<Dual> one = {Dual::constant(0.05)};
  // With one node the same spread holds on both sides of it, so exact equality can be asked for.
  EXPECT_EQ(FundingCurveFvaFactory::spread_at(one_time, one, 0.1).value(), 0.05);
  EXPECT_EQ(FundingCurveFvaFactory::spread_at(one_time, one, 7.0).value(), 0.05);
}

TEST(CvaFactory, PathContributionAndItsDerivatives) {
  // Recording starts before the bundle is created so that its inputs are on the tape and can
  // receive adjoints.
  Tape::start_recording();
  const CvaFactory factory(0.02, 0.4, 4);
  const AggregatorBundle bundle = factory.create_aggregator(kDates[0], kDates);
  // The mark parts the factory's inputs from the nodes of the path recorded after it.
  Tape::set_mark();
  // Discounted exposures: each path's already over its numeraire.
  const std::vector<Dual> values = {Dual(5.0), Dual(9.9), Dual(-3.0)};
  const Dual c = bundle.aggregator->aggregate_path(values, kDates);
  // The hazard rate is the spread over the loss given default, 0.02 / 0.6, or about 0.0333. Over
  // 181/365 of a year survival falls to about 0.9836, and 0.6 / 4 x 9.9 x 0.0164 gives a
  // contribution of about 0.0243.
  const double h = 0.02 / 0.6;
  const double s1 = std::exp(-h * act365(kDates[0], kDates[1]));
  // Only date 1 counts: date 0 is the evaluation date and date 2 is negative.
  const double expected = 0.6 / 4.0 * 9.9 * (1.0 - s1);
  EXPECT_NEAR(c.value(), expected, 1e-15);
  // The first sweep stops at the mark, and the second carries what arrived there on to the inputs.
  // Both must run before the inputs' adjoints are read.
  c.backward_to_mark();
  Tape::propagate_mark_to_start();
  EXPECT_EQ(v_part(values[0].adjoint()), 0.0);
  // A positive exposure enters linearly, so its derivative is the contribution divided by the
  // exposure.
  EXPECT_NEAR(v_part(values[1].adjoint()), expected / 9.9, 1e-15);
  EXPECT_EQ(v_part(values[2].adjoint()), 0.0);
  ASSERT_EQ(bundle.params.size(), 2u);
  EXPECT_EQ(bundle.params[0].first, "CVA.credit_spread");
  // dCVA/ds = (1 - R)/N D S1 t1 / (1 - R).
  EXPECT_NEAR(v_part(bundle.params[0].second.adjoint()), 9.9 * s1 * act365(kDates[0], kDates[1]) / 4.0, 1e-12);
  Tape::rewind_to_init();
  Tape::stop_recording();
}

TEST(FvaFactory, NegativeValuesReduceFvaAndOneDateContributesNothing) {
  const FvaFactory factory(0.01, 1);
  const AggregatorBundle bundle = factory.create_aggregator(kDates[0], kDates);
  const std::vector<Dual> values = {Dual(1.0), Dual(-4.0), Dual(-2.0)};
  // Each value is weighted by the interval that ends on its date, so the value on the first date,
  // 1.0, drops out. There is no floor at zero: -4 x 181/365 - 2 x 184/365, times 0.01, is about
  // -0.0299.
  const double expected = 0.01 * (-4.0 * act365(kDates[0], kDates[1]) - 2.0 * act365(kDates[1], kDates[2]));
  EXPECT_NEAR(bundle.aggregator->aggregate_path(values, kDates).value(), expected, 1e-15);
  // A single date closes no interval, so the sum is empty whatever the values are.
  EXPECT_EQ(bundle.aggregator->aggregate_path(values, std::span(kDates).first(1)).value(), 0.0);
}

// Central differences of the aggregated paths against the adjoints of the factory's inputs:
// the survival nodes and recovery of a credit curve, the forward spreads and the funding
// curve's pillars. The grid runs before the first node, between nodes and beyond the last.
const std::vector<Date> kGrid = {Date(2025, 1, 1), Date(2025, 4, 1), Date(2025, 10, 1), Date(2026, 7, 1),
                                 Date(2027, 3, 1), Date(2028, 6, 1), Date(2029, 1, 1)};
// One value per date of kGrid. The values stay fixed while inputs are moved, so no exposure
// changes sign between two runs and a floor at zero cannot disturb the differences.
const std::vector<std::vector<double>> kPaths = {{3.0, 8.0, -2.0, 5.0, 4.0, 1.5, 0.7},
                                                 {-1.0, 2.0, 6.0, -3.0, 9.0, 2.5, 0.0}};

// Runs without recording, for values only. The sum is not divided here because the 1/N weight is
// already in each contribution, as the CvaFactory test shows.
double aggregate(const PfeAggregatorFactory& factory) {
  const AggregatorBundle bundle = factory.create_aggregator(kGrid[0], kGrid);
  double sum = 0.0;
  for (const auto& path : kPaths) {
    const std::vector<Dual> values(path.begin(), path.end());
    sum += bundle.aggregator->aggregate_path(values, kGrid).value();
  }
  return sum;
}

// Each input's adjoint after sweeping from every path's contribution, by label.
std::map<std::string, double> input_adjoints(const PfeAggregatorFactory& factory) {
  Tape::start_recording();
  const AggregatorBundle bundle = factory.create_aggregator(kGrid[0], kGrid);
  Tape::set_mark();
  for (const auto& path : kPaths) {
    std::vector<Dual> values;
    // The path values are constants, since only the factory's inputs are differentiated here.
    for (const double v : path) values.push_back(Dual::constant(v));
    bundle.aggregator->aggregate_path(values, kGrid).backward_to_mark();
    // Drops this path's nodes once they are swept, while the inputs recorded before the mark keep
    // adding up adjoints over the paths.
    Tape::rewind_to_mark();
  }
  // Runs once, after the last path: inside the loop it would carry the earlier paths' adjoints to
  // the inputs again.
  Tape::propagate_mark_to_start();
  std::map<std::string, double> out;
  // A repeated label would overwrite the earlier entry, which the callers' checks on the map's
  // size would show. The adjoints are copied out before the tape is rewound.
  for (const auto& [label, input] : bundle.params) out[label] = v_part(input.adjoint());
  Tape::rewind_to_init();
  Tape::stop_recording();
  return out;
}

CreditCurveCvaFactory credit_curve_cva(std::vector<double> survival, double recovery) {
  return CreditCurveCvaFactory({Date(2025, 7, 1), Date(2026, 1, 1), Date(2027, 1, 1), Date(2028, 1, 1)},
                               std::move(survival), {"S6M", "S1Y", "S2Y", "S3Y"}, recovery, 2, DayCounter::Actual360);
}

TEST(CreditCurveCvaFactory, SurvivalNodeAndRecoveryAdjointsMatchCentralDifferences) {
  const std::vector<double> survival = {0.99, 0.975, 0.95, 0.92};
  const double recovery = 0.35, h = 1e-7;
  const auto adjoints = input_adjoints(credit_curve_cva(survival, recovery));
  // Four survival nodes and the recovery.
  ASSERT_EQ(adjoints.size(), 5u);
  const char* labels[] = {"CVA.S6M", "CVA.S1Y", "CVA.S2Y", "CVA.S3Y"};
  for (std::size_t k = 0; k < survival.size(); ++k) {
    std::vector<double> up = survival, down = survival;
    up[k] += h;
    down[k] -= h;
    const double fd = (aggregate(credit_curve_cva(up, recovery)) - aggregate(credit_curve_cva(down, recovery))) / (2 * h);
    // The tolerance below is relative to the difference, so a zero difference would let an input
    // without effect pass with a zero adjoint.
    EXPECT_NE(fd, 0.0) << labels[k];
    EXPECT_NEAR(adjoints.at(labels[k]), fd, 1e-6 * std::abs(fd)) << labels[k];
  }
  const double fd = (aggregate(credit_curve_cva(survival, recovery + h)) -
                     aggregate(credit_curve_cva(survival, recovery - h))) / (2 * h);
  EXPECT_NEAR(adjoints.at("CVA.recovery"), fd, 1e-6 * std::abs(fd));
}

ZeroRateTermStructure<double> funding_curve(std::vector<double> rates) {
  return ZeroRateTermStructure<double>(kGrid[0], {Date(2026, 1, 1), Date(2028, 1, 1)}, std::move(rates),
                                       RateDefinition(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual),
                                       Interpolator::Linear, true);
}

// The spread has three sources: a flat one, forward spreads at three dates, and a curve with two
// pillars. That makes the six adjoints the test counts.
FundingCurveFvaFactory funding_fva(std::vector<double> spreads, std::vector<double> curve_rates, double flat = 0.005) {
  return FundingCurveFvaFactory(flat, {Date(2025, 6, 1), Date(2026, 6, 1), Date(2027, 6, 1)}, std::move(spreads),
                                {"F1", "F2", "F3"}, funding_curve(std::move(curve_rates)), 2, DayCounter::Actual360);
}

TEST(FundingCurveFvaFactory, FlatSpreadForwardSpreadAndCurvePillarAdjointsMatchCentralDifferences) {
  const std::vector<double> spreads = {0.004, 0.007, 0.006}, rates = {0.002, 0.003};
  const double h = 1e-7;
  const auto adjoints = input_adjoints(funding_fva(spreads, rates));
  ASSERT_EQ(adjoints.size(), 6u);
  // The flat spread is added on every date: the FVA moves with it as with a spread of one.
  const double flat_fd = (aggregate(funding_fva(spreads, rates, 0.005 + h)) -
                          aggregate(funding_fva(spreads, rates, 0.005 - h))) / (2 * h);
  EXPECT_NE(flat_fd, 0.0);
  EXPECT_NEAR(adjoints.at("FVA.funding_spread"), flat_fd, 1e-6 * std::abs(flat_fd));
  // FVA is linear in the flat spread, so the run without it plus 0.005 times the derivative must
  // give back the full figure.
  EXPECT_NEAR(aggregate(funding_fva(spreads, rates, 0.0)) + 0.005 * flat_fd, aggregate(funding_fva(spreads, rates)),
              1e-12);
  const char* labels[] = {"FVA.F1", "FVA.F2", "FVA.F3"};
  for (std::size_t k = 0; k < spreads.size(); ++k) {
    std::vector<double> up = spreads, down = spreads;
    up[k] += h;
    down[k] -= h;
    const double fd = (aggregate(funding_fva(up, rates)) - aggregate(funding_fva(down, rates))) / (2 * h);
    EXPECT_NE(fd, 0.0) << labels[k];
    EXPECT_NEAR(adjoints.at(labels[k]), fd, 1e-6 * std::abs(fd)) << labels[k];
  }
  // The curve's pillars share the flat spread's label and add their date to it, which keeps them
  // apart in the map.
  const std::string pillars[] = {"FVA.funding_spread." + Date(2026, 1, 1).to_string(),
                                 "FVA.funding_spread." + Date(2028, 1, 1).to_string()};
  for (std::size_t k = 0; k < rates.size(); ++k) {
    std::vector<double> up = rates, down = rates;
    up[k] += h;
    down[k] -= h;
    const double fd = (aggregate(funding_fva(spreads, up)) - aggregate(funding_fva(spreads, down))) / (2 * h);
    EXPECT_NE(fd, 0.0) << pillars[k];
    EXPECT_NEAR(adjoints.at(pillars[k]), fd, 1e-6 * std::abs(fd)) << pillars[k];
  }
}

TEST(InversePathCount, CapsAtTwoToTheThirtyTwoMinusOne) {
  EXPECT_EQ(inverse_path_count(4), 0.25);
  // 2^40 paths exceed the cap, so the result is the inverse of 2^32 - 1 and not of the count
  // passed in.
  EXPECT_EQ(inverse_path_count(std::uint64_t{1} << 40), 1.0 / 4294967295.0);
}

}  // namespace
}  // namespace corvane
