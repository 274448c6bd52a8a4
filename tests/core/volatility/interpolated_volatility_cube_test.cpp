/*
 * Checks how a volatility cube answers lookups by expiry, tenor and strike, using nine SOFR nodes
 * built afresh for a given extrapolation policy. A lookup blends along the strike inside a smile,
 * then across tenors, then across expiries, and the tests rebuild that result by hand in the same
 * order. Outside the nodes, Flat clamps to the nearest quoted point, while Reject throws an error
 * whose full text is compared. The last test records on the tape and sweeps back from one lookup
 * to the node volatilities.
 */
#include "volatility/interpolated_volatility_cube.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {
namespace interpolated_volatility_cube_test {

// Expiry dates in the error texts count from here: 1Y gives 2026-01-15 and 9M gives 2025-10-15.
const Date kToday(2025, 1, 15);
constexpr Period k6M(6, TimeUnit::Months);
constexpr Period k1Y(1, TimeUnit::Years);
constexpr Period k2Y(2, TimeUnit::Years);
constexpr Period k5Y(5, TimeUnit::Years);
constexpr Period k10Y(10, TimeUnit::Years);

// The weight belongs to b, so w = 0 gives a. Results are compared with EXPECT_EQ, so an
// algebraically equal form such as a * (1 - w) + b * w could differ in the last bit and fail.
double blend(double a, double b, double w) { return a + (b - a) * w; }

// Expiries 1Y and 2Y, tenors 5Y and 10Y, keys 0 and 0.01: a full grid of eight nodes, and
// one 6M expiry with a single node.
InterpolatedVolatilityCube cube(ExtrapolationPolicy policy) {
  VolatilityCubeNodes nodes;
  nodes[k1Y][k5Y] = {{F64Key(0.0), Dual(0.0100)}, {F64Key(0.01), Dual(0.0110)}};
  nodes[k1Y][k10Y] = {{F64Key(0.0), Dual(0.0090)}, {F64Key(0.01), Dual(0.0095)}};
  nodes[k2Y][k5Y] = {{F64Key(0.0), Dual(0.0105)}, {F64Key(0.01), Dual(0.0112)}};
  nodes[k2Y][k10Y] = {{F64Key(0.0), Dual(0.0093)}, {F64Key(0.01), Dual(0.0101)}};
  // This expiry gives the Reject cases a missing 10Y tenor and a smile quoted at 0 alone.
  nodes[k6M][k5Y] = {{F64Key(0.0), Dual(0.0120)}};
  // Labels pair with nodes by position in the cube's own order, which puts 6M after 2Y.
  return InterpolatedVolatilityCube(MarketIndexKind::SOFR, nodes, kToday, VolatilityType::Normal, policy,
                                    SmileType::Strike)
      .with_labels({"1Y5Y0", "1Y5Y1", "1Y10Y0", "1Y10Y1", "2Y5Y0", "2Y5Y1", "2Y10Y0", "2Y10Y1", "6M5Y0"});
}

TEST(InterpolatedVolatilityCube, ReadsNodesExactlyAndBlendsKeyThenTenorThenExpiry) {
  const auto c = cube(ExtrapolationPolicy::Reject);
  EXPECT_EQ(c.volatility_from_period(k2Y, k10Y, 0.01).value(), 0.0101);
  // 24 months has the year fraction 2, the same as 2Y, so it lands on that node despite the other
  // unit.
  EXPECT_EQ(c.volatility_from_period(Period(24, TimeUnit::Months), k10Y, 0.01).value(), 0.0101);
  // Both wk and wt are 0.4, and 18M lies halfway between 1Y and 2Y. At 1Y the strike blends give
  // 0.0104 and 0.0092, hence 0.00992 across tenors; at 2Y they give 0.01078 and 0.00962, hence
  // 0.010316. The expected volatility is their midpoint, 0.010118.
  const double wk = 0.004 / 0.01;
  const double wt = (7.0 - 5.0) / (10.0 - 5.0);
  const double we = 0.5;
  const double at_1y = blend(blend(0.0100, 0.0110, wk), blend(0.0090, 0.0095, wk), wt);
  const double at_2y = blend(blend(0.0105, 0.0112, wk), blend(0.0093, 0.0101, wk), wt);
  EXPECT_EQ(c.volatility_from_period(Period(18, TimeUnit::Months), Period(7, TimeUnit::Years), 0.004).value(),
            blend(at_1y, at_2y, we));
  // By date: 730 days is 2Y exactly (730 / 365).
  EXPECT_EQ(c.volatility_from_date(kToday + 730, k5Y, 0.0).value(), 0.0105);
}

TEST(InterpolatedVolatilityCube, BeyondTheNodesFlatClampsAndRejectFailsNamingTheLookup) {
  const auto flat = cube(ExtrapolationPolicy::Flat);
  // All three coordinates clamp: 3M to 6M, 10Y to that expiry's sole tenor 5Y, and 0.02 to its
  // sole strike 0.
  EXPECT_EQ(flat.volatility_from_period(Period(3, TimeUnit::Months), k10Y, 0.02).value(), 0.0120);
  EXPECT_EQ(flat.volatility_from_period(Period(30, TimeUnit::Years), Period(30, TimeUnit::Years), 0.02).value(),
            0.0101);
  const auto reject = cube(ExtrapolationPolicy::Reject);
  expect_cv_error([&] { (void)reject.volatility_from_period(k1Y, Period(20, TimeUnit::Years), 0.0); },
                  CvErrorKind::Interpolation,
                  "Interpolation error: Volatility cube for SOFR has no volatility for tenor 20Y (year fraction 20) at "
                  "expiry 2026-01-15 (1Y, year fraction 1): the expiry 1Y (year fraction 1) quotes tenors from 5Y to "
                  "10Y, and extrapolation_policy Reject reads nothing outside them; extrapolation_policy Flat would "
                  "read it at the nearest quoted tenor");
  expect_cv_error([&] { (void)reject.volatility_from_period(k1Y, k5Y, 0.02); }, CvErrorKind::Interpolation,
                  "Interpolation error: Volatility cube for SOFR has no volatility for strike 0.02 at expiry 2026-01-15 "
                  "(1Y, year fraction 1) and tenor 5Y: the smile at 1Y x 5Y is quoted from 0 to 0.01, and "
                  "extrapolation_policy Reject reads nothing outside it; extrapolation_policy Flat would read it at its "
                  "nearest quoted strike, 0.01");
  EXPECT_EQ(flat.volatility_from_period(k1Y, k5Y, 0.02).value(), 0.0110);
  // The strike lies inside the 1Y smile, but 9M also needs the 6M smile, which stops at 0, so the
  // lookup is refused.
  expect_cv_error([&] { (void)reject.volatility_from_period(Period(9, TimeUnit::Months), k5Y, 0.005); },
                  CvErrorKind::Interpolation,
                  "Interpolation error: Volatility cube for SOFR has no volatility for strike 0.005 at expiry "
                  "2025-10-15 (9M, year fraction 0.75) and tenor 5Y: the smiles it lies between are quoted at 0 alone "
                  "at 6M x 5Y and from 0 to 0.01 at 1Y x 5Y, and extrapolation_policy Reject reads nothing outside "
                  "them; extrapolation_policy Flat would read each smile at its nearest quoted strike");
  expect_cv_error([&] { (void)reject.volatility_from_period(Period(3, TimeUnit::Years), k10Y, 0.0); },
                  CvErrorKind::Interpolation,
                  "Interpolation error: Volatility cube for SOFR has no volatility for expiry 2028-01-15 (3Y, year "
                  "fraction 3) and tenor 10Y: it lies after the last node, 2Y (year fraction 2), and "
                  "extrapolation_policy Reject reads nothing outside the nodes; extrapolation_policy Flat would read it "
                  "at the 2Y nodes");
  // Between 6M and 1Y the 6M expiry has no 10Y tenor.
  expect_cv_error([&] { (void)reject.volatility_from_period(Period(9, TimeUnit::Months), k10Y, 0.0); },
                  CvErrorKind::Interpolation,
                  "Interpolation error: Volatility cube for SOFR has no volatility for tenor 10Y (year fraction 10) at "
                  "expiry 2025-10-15 (9M, year fraction 0.75): the expiry 6M (year fraction 0.5) quotes the tenor 5Y "
                  "alone, and extrapolation_policy Reject reads nothing outside it; extrapolation_policy Flat would "
                  "read it at the nearest quoted tenor");
}

TEST(InterpolatedVolatilityCube, PillarsComeInPeriodOrderAndASweepFindsTheBlendedNodes) {
  Tape::start_recording();
  auto c = cube(ExtrapolationPolicy::Reject);
  c.put_pillars_on_tape();
  // The mark goes after the pillars become leaves, so the sweep covers the lookup and stops with
  // the adjoints at the pillars.
  Tape::set_mark();
  const auto pillars = *c.pillars();
  std::vector<double> values;
  for (const auto& [label, vol] : pillars) values.push_back(vol.value());
  EXPECT_EQ(values, (std::vector<double>{0.0100, 0.0110, 0.0090, 0.0095, 0.0105, 0.0112, 0.0093, 0.0101, 0.0120}));
  // The strike is a node, so just the tenor is blended: (6 - 5) / (10 - 5) = 0.2 goes to 1Y10Y1
  // and 0.8 to 1Y5Y1.
  const Dual vol = c.volatility_from_period(k1Y, Period(6, TimeUnit::Years), 0.01);
  vol.backward_to_mark();
  const std::vector<double> expected = {0, 0.8, 0, 0.2, 0, 0, 0, 0, 0};
  for (std::size_t k = 0; k < pillars.size(); ++k) {
    SCOPED_TRACE(pillars[k].first);
    EXPECT_NEAR(v_part(pillars[k].second.adjoint()), expected[k], 1e-15);
  }
  // There is no fixture to tidy the tape here. The EXPECT checks above do not return on failure,
  // so these two calls still run.
  Tape::stop_recording();
  Tape::rewind_to_init();
}

}  // namespace interpolated_volatility_cube_test
}  // namespace
}  // namespace corvane
