#include "volatility/interpolated_volatility_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/query_outcome.hpp"

namespace corvane {
namespace {
namespace interpolated_volatility_surface_test {

const Date kToday(2025, 1, 15);
const MarketIndex kEurUsd = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));
constexpr Period k6M(6, TimeUnit::Months);
constexpr Period k1Y(1, TimeUnit::Years);
constexpr Period k2Y(2, TimeUnit::Years);

// Expiries 6M, 1Y and 2Y; the 1Y smile has a third key, so the smiles differ in range.
class InterpolatedVolatilitySurfaceTest : public ::testing::Test {
 protected:
  static InterpolatedVolatilitySurface surface(ExtrapolationPolicy policy) {
    VolatilitySurfaceNodes nodes;
    nodes[k6M] = {{F64Key(1.0), Dual(0.12)}, {F64Key(1.2), Dual(0.10)}};
    nodes[k1Y] = {{F64Key(1.0), Dual(0.14)}, {F64Key(1.2), Dual(0.11)}, {F64Key(1.4), Dual(0.13)}};
    nodes[k2Y] = {{F64Key(1.0), Dual(0.15)}, {F64Key(1.2), Dual(0.13)}};
    return InterpolatedVolatilitySurface(kEurUsd, nodes, kToday, VolatilityType::Black, policy, SmileType::Strike)
        .with_labels({"1Y_1.0", "1Y_1.2", "1Y_1.4", "2Y_1.0", "2Y_1.2", "6M_1.0", "6M_1.2"});
  }
  static double blend(double a, double b, double w) { return a + (b - a) * w; }

  void TearDown() override {
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
};

TEST_F(InterpolatedVolatilitySurfaceTest, AtANodeReturnsTheNodeItself) {
  Tape::start_recording();
  auto s = surface(ExtrapolationPolicy::Reject);
  s.put_pillars_on_tape();
  const Dual vol = s.volatility_from_period(k1Y, 1.2);
  EXPECT_EQ(vol.value(), 0.11);
  EXPECT_EQ(vol.node(), (*s.pillars())[1].second.node());
}

TEST_F(InterpolatedVolatilitySurfaceTest, BetweenNodesBlendsTheKeyWithinEachExpiryThenTheExpiry) {
  const auto s = surface(ExtrapolationPolicy::Reject);
  const double w_key = (1.1 - 1.0) / (1.2 - 1.0);
  const double w_expiry = (0.75 - 0.5) / (1.0 - 0.5);
  const double expected = blend(blend(0.12, 0.10, w_key), blend(0.14, 0.11, w_key), w_expiry);
  EXPECT_EQ(s.volatility_from_period(Period(9, TimeUnit::Months), 1.1).value(), expected);
  // By date: 365 days is the 1Y expiry exactly (365 / 365).
  EXPECT_EQ(s.volatility_from_date(kToday + 365, 1.2).value(), 0.11);
}

TEST_F(InterpolatedVolatilitySurfaceTest, BeyondTheNodesFlatClampsAndRejectFails) {
  const auto flat = surface(ExtrapolationPolicy::Flat);
  EXPECT_EQ(flat.volatility_from_period(k1Y, 2.0).value(), 0.13);
  EXPECT_EQ(flat.volatility_from_period(Period(5, TimeUnit::Years), 1.2).value(), 0.13);
  EXPECT_EQ(flat.volatility_from_period(Period(1, TimeUnit::Months), 0.5).value(), 0.12);
  // The reference date is expiry 0D, below every node: the first expiry's smile.
  EXPECT_EQ(flat.volatility_from_date(kToday, 1.1).value(), blend(0.12, 0.10, (1.1 - 1.0) / (1.2 - 1.0)));

  const auto reject = surface(ExtrapolationPolicy::Reject);
  expect_cv_error([&] { (void)reject.volatility_from_period(k1Y, std::numeric_limits<double>::infinity()); },
                  CvErrorKind::Interpolation,
                  "Interpolation error: Could not bilinearly interpolate volatility for expiry 1Y and key inf on "
                  "FX:EURUSD");
}

// A key outside the smiles a lookup is read between says which smiles those are, what they
// quote and which policy would read it; under Flat the same lookup reads each smile at its
// nearest quoted key.
TEST_F(InterpolatedVolatilitySurfaceTest, RejectNamesTheQuotedStrikesOfTheSmilesALookupLiesBetween) {
  const auto reject = surface(ExtrapolationPolicy::Reject);
  const auto flat = surface(ExtrapolationPolicy::Flat);
  const std::string lead = "Interpolation error: Volatility surface for FX:EURUSD has no volatility for strike ";
  const struct {
    Period expiry;
    double key;
    std::string text;
    double flat;
  } cases[] = {
      {k1Y, 1.5,
       lead + "1.5 at expiry 2026-01-15 (1Y, year fraction 1): the smile at 1Y (year fraction 1) is quoted from 1 to "
              "1.4, and extrapolation_policy Reject reads nothing outside it; extrapolation_policy Flat would read it "
              "at its nearest quoted strike, 1.4",
       0.13},
      // Inside the 1Y smile but beyond the 2Y one, which the blend also needs.
      {Period(18, TimeUnit::Months), 1.3,
       lead + "1.3 at expiry 2026-07-15 (18M, year fraction 1.5): the smiles it lies between are quoted from 1 to 1.4 "
              "at 1Y (year fraction 1) and from 1 to 1.2 at 2Y (year fraction 2), and extrapolation_policy Reject "
              "reads nothing outside them; extrapolation_policy Flat would read each smile at its nearest quoted "
              "strike",
       blend(blend(0.11, 0.13, 0.5), 0.13, 0.5)},
      {Period(9, TimeUnit::Months), 0.9,
       lead + "0.9 at expiry 2025-10-15 (9M, year fraction 0.75): the smiles it lies between are quoted from 1 to 1.2 "
              "at 6M (year fraction 0.5) and from 1 to 1.4 at 1Y (year fraction 1), and extrapolation_policy Reject "
              "reads nothing outside them; extrapolation_policy Flat would read each smile at its nearest quoted "
              "strike",
       blend(0.12, 0.14, 0.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)reject.volatility_from_period(c.expiry, c.key); }, CvErrorKind::Interpolation, c.text);
    EXPECT_DOUBLE_EQ(flat.volatility_from_period(c.expiry, c.key).value(), c.flat);
  }
}

// An expiry outside the node expiries says which date it is, how far it lies in the year
// fractions the lookup compares, where the nodes end and which policy would read it: an
// option expiring on the 6M date (181 days) lies before a 6M node (half a year).
TEST_F(InterpolatedVolatilitySurfaceTest, RejectNamesTheExpiryTheEdgeNodeAndThePolicyThatWouldReadIt) {
  const auto reject = surface(ExtrapolationPolicy::Reject);
  const std::string before =
      "it lies before the first node, 6M (year fraction 0.5), and extrapolation_policy Reject reads nothing outside "
      "the nodes; extrapolation_policy Flat would read it at the 6M nodes";
  const struct {
    Period expiry;
    std::string text;
  } cases[] = {
      {Period(181, TimeUnit::Days), "expiry 2025-07-15 (181D, year fraction 0.4958904109589041): " + before},
      {Period(0, TimeUnit::Days), "expiry 2025-01-15 (0D, year fraction 0): " + before},
      {Period(-3, TimeUnit::Days), "expiry 2025-01-12 (-3D, year fraction -0.00821917808219178): " + before},
      {Period(3, TimeUnit::Years),
       "expiry 2028-01-15 (3Y, year fraction 3): it lies after the last node, 2Y (year fraction 2), and "
       "extrapolation_policy Reject reads nothing outside the nodes; extrapolation_policy Flat would read it at the "
       "2Y nodes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = "Interpolation error: Volatility surface for FX:EURUSD has no volatility for " + c.text;
    expect_cv_error([&] { (void)reject.volatility_from_period(c.expiry, 1.1); }, CvErrorKind::Interpolation, text);
    // A lookup by date is one by the period of days from the reference date.
    if (c.expiry.units() == TimeUnit::Days) {
      expect_cv_error([&] { (void)reject.volatility_from_date(kToday + c.expiry.length(), 1.1); },
                      CvErrorKind::Interpolation, text);
    }
  }
  // Under Flat the same lookups read the edge smile.
  const auto flat = surface(ExtrapolationPolicy::Flat);
  EXPECT_EQ(flat.volatility_from_date(kToday + 181, 1.0).value(), 0.12);
}

// The plain lookup must be the Dual lookup's value part to the bit, failing where it fails
// with the same text: on and between nodes, beyond them under either policy, at keys that
// are not finite, by period and by date, and with the nodes on the tape.
TEST_F(InterpolatedVolatilitySurfaceTest, PlainLookupsGiveTheDualValuesBitForBitWithTheSameErrors) {
  const Period expiries[] = {Period(0, TimeUnit::Days), Period(1, TimeUnit::Months), k6M, Period(9, TimeUnit::Months),
                             k1Y, Period(17, TimeUnit::Months), k2Y, Period(5, TimeUnit::Years)};
  const double keys[] = {0.5, 1.0, 1.07, 1.2, 1.33, 1.4, 1.9, std::numeric_limits<double>::infinity(), std::nan("")};
  for (const ExtrapolationPolicy policy : {ExtrapolationPolicy::Flat, ExtrapolationPolicy::Reject}) {
    auto s = surface(policy);
    for (const bool on_tape : {false, true}) {
      if (on_tape) {
        Tape::start_recording();
        s.put_pillars_on_tape();
      }
      for (const Period& expiry : expiries) {
        for (const double key : keys) {
          SCOPED_TRACE(expiry.to_string() + " " + std::to_string(key));
          EXPECT_EQ(query_outcome([&] { return s.plain_volatility_from_period(expiry, key); }),
                    query_outcome([&] { return s.volatility_from_period(expiry, key).value(); }));
        }
      }
      for (const int days : {-10, 0, 100, 365, 500, 1000}) {
        SCOPED_TRACE(days);
        EXPECT_EQ(query_outcome([&] { return s.plain_volatility_from_date(kToday + days, 1.15); }),
                  query_outcome([&] { return s.volatility_from_date(kToday + days, 1.15).value(); }));
      }
    }
    Tape::stop_recording();
  }
}

// A run of lookups through one hint must answer each as a lookup without one does, errors
// included, whatever the run does: expiries that grow (the caplets of a cap), repeat, fall
// back or jump, a key that stays or changes, on smiles that differ per expiry (the
// fixture) and on smiles that share their keys, and a hint moved to another surface.
TEST_F(InterpolatedVolatilitySurfaceTest, HintedLookupsAnswerAsUnhintedOnesInAnyOrder) {
  VolatilitySurfaceNodes grid_nodes;
  for (const auto& [expiry, level] : {std::pair{k6M, 0.12}, std::pair{k1Y, 0.14}, std::pair{k2Y, 0.15}}) {
    grid_nodes[expiry] = {
        {F64Key(1.0), Dual(level)}, {F64Key(1.2), Dual(level - 0.02)}, {F64Key(1.4), Dual(level + 0.01)}};
  }
  const auto shared_keys = [&](ExtrapolationPolicy policy) {
    return InterpolatedVolatilitySurface(kEurUsd, grid_nodes, kToday, VolatilityType::Black, policy,
                                         SmileType::Strike);
  };
  const int growing[] = {-10, 0, 30, 182, 183, 200, 365, 365, 400, 600, 730, 731, 900};
  const int wandering[] = {400, 100, 900, 0, 730, 365, 182, 600, -5, 250};
  const double keys[] = {0.9, 1.0, 1.1, 1.2, 1.33, 1.4, 1.5};
  for (const ExtrapolationPolicy policy : {ExtrapolationPolicy::Flat, ExtrapolationPolicy::Reject}) {
    const InterpolatedVolatilitySurface surfaces[] = {surface(policy), shared_keys(policy)};
    for (const auto& s : surfaces) {
      for (const double key : keys) {
        VolatilityLookupHint hint;
        for (const auto& run : {std::span<const int>(growing), std::span<const int>(wandering)}) {
          for (const int days : run) {
            SCOPED_TRACE(std::to_string(days) + " days, key " + std::to_string(key));
            EXPECT_EQ(query_outcome([&] { return s.plain_volatility_from_date(kToday + days, key, hint); }),
                      query_outcome([&] { return s.plain_volatility_from_date(kToday + days, key); }));
          }
        }
      }
      // One hint across keys that change from one lookup to the next, and infinite ones.
      VolatilityLookupHint hint;
      for (const int days : growing) {
        for (const double key : {1.1, 1.4, 1.1, std::numeric_limits<double>::infinity(), 0.5}) {
          SCOPED_TRACE(std::to_string(days) + " days, changing key " + std::to_string(key));
          EXPECT_EQ(query_outcome([&] { return s.plain_volatility_from_date(kToday + days, key, hint); }),
                    query_outcome([&] { return s.plain_volatility_from_date(kToday + days, key); }));
        }
      }
    }
    // A hint last used on one surface serves another as a fresh one.
    VolatilityLookupHint hint;
    const Period nine_months(9, TimeUnit::Months);
    EXPECT_EQ(surfaces[1].plain_volatility_from_period(k2Y, 1.3, hint),
              surfaces[1].plain_volatility_from_period(k2Y, 1.3));
    EXPECT_EQ(surfaces[0].plain_volatility_from_period(nine_months, 1.1, hint),
              surfaces[0].volatility_from_period(nine_months, 1.1).value());
  }
}

TEST_F(InterpolatedVolatilitySurfaceTest, PillarsComeInPeriodOrderOneYearBeforeSixMonths) {
  const auto s = surface(ExtrapolationPolicy::Reject);
  const auto pillars = s.pillars();
  ASSERT_TRUE(pillars.has_value());
  std::vector<double> values;
  for (const auto& [label, vol] : *pillars) values.push_back(vol.value());
  EXPECT_EQ(values, (std::vector<double>{0.14, 0.11, 0.13, 0.15, 0.13, 0.12, 0.10}));
  EXPECT_EQ(s.pillar_labels()->front(), "1Y_1.0");
  EXPECT_FALSE(s.calibration_instrument_ids().has_value());
  // Fewer labels than nodes: the pairs stop at the labels.
  EXPECT_EQ(surface(ExtrapolationPolicy::Reject).with_labels({"a", "b"}).pillars()->size(), 2u);
}

TEST_F(InterpolatedVolatilitySurfaceTest, ASweepFromABlendReachesTheFourBlendedNodesWithBilinearWeights) {
  Tape::start_recording();
  auto s = surface(ExtrapolationPolicy::Reject);
  s.put_pillars_on_tape();
  Tape::set_mark();
  const Dual vol = s.volatility_from_period(Period(9, TimeUnit::Months), 1.15);
  vol.backward_to_mark();
  const double w_key = (1.15 - 1.0) / (1.2 - 1.0);
  const double w_expiry = 0.5;
  const std::vector<double> expected = {
      w_expiry * (1 - w_key), w_expiry * w_key, 0.0,                          // 1Y
      0.0, 0.0,                                                               // 2Y
      (1 - w_expiry) * (1 - w_key), (1 - w_expiry) * w_key};                  // 6M
  const auto pillars = *s.pillars();
  ASSERT_EQ(pillars.size(), expected.size());
  for (std::size_t k = 0; k < pillars.size(); ++k) {
    SCOPED_TRACE(pillars[k].first);
    EXPECT_NEAR(v_part(pillars[k].second.adjoint()), expected[k], 1e-15);
  }
}

TEST_F(InterpolatedVolatilitySurfaceTest, PuttingPillarsOnTheTapeWithoutRecordingMakesConstants) {
  Tape::start_recording();
  auto s = surface(ExtrapolationPolicy::Reject);
  Tape::stop_recording();
  s.put_pillars_on_tape();
  const auto constants = s.pillars();
  for (const auto& [label, vol] : *constants) EXPECT_FALSE(vol.has_node()) << label;
  Tape::resume_recording();
  const std::size_t before = Tape::size();
  s.put_pillars_on_tape();
  EXPECT_EQ(Tape::size(), before + 7);
  const auto leaves = s.pillars();
  for (const auto& [label, vol] : *leaves) EXPECT_TRUE(vol.has_node()) << label;
}

TEST_F(InterpolatedVolatilitySurfaceTest, NodesNoLookupCouldServeAreRefusedAtConstruction) {
  VolatilitySurfaceNodes clash;
  clash[Period(12, TimeUnit::Months)] = {{F64Key(1.0), Dual(0.1)}};
  clash[k1Y] = {{F64Key(1.0), Dual(0.2)}};
  VolatilitySurfaceNodes nan_vol;
  nan_vol[k1Y] = {{F64Key(1.0), Dual(std::nan(""))}};
  const VolatilitySurfaceNodes empty;
  for (const VolatilitySurfaceNodes* nodes : std::vector<const VolatilitySurfaceNodes*>{&clash, &nan_vol, &empty}) {
    expect_cv_error(
        [&] {
          (void)InterpolatedVolatilitySurface(kEurUsd, *nodes, kToday, VolatilityType::Black,
                                              ExtrapolationPolicy::Flat, SmileType::Strike);
        },
        CvErrorKind::InvalidValue,
        "Invalid value error: Volatility surface for FX:EURUSD needs at least one node, finite keys and volatilities, "
        "and distinct coordinates in year fractions");
  }
}

}  // namespace interpolated_volatility_surface_test
}  // namespace
}  // namespace corvane
