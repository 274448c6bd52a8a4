/*
 * Checks the bootstrap that turns Black volatilities quoted per expiry into a piecewise constant
 * volatility over time. Each expiry fixes a total variance vol^2 * t, and the volatility between
 * two expiries is the square root of the variance gained divided by the time between them. The
 * tests build small surfaces and cubes, name quotes by instrument id and compare the resulting
 * schedule of (start time, volatility) pairs, or the exact error text. The last test reaches the
 * same bootstrap through a calibration configuration, which picks the source and the basket of
 * quotes.
 */
#include "volatility/black_term_volatility.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "volatility/interpolated_volatility_cube.hpp"
#include "volatility/interpolated_volatility_surface.hpp"
#include "volatility/model_calibration_configuration.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {
namespace {
namespace black_term_volatility_test {

const Date kToday(2025, 1, 15);  // 365 days to 1Y, 730 to 2Y: Actual365 times 1 and 2
// Equal to the strike in the default id of caplet(), so those quotes read a volatility straight
// from a node of the surface.
constexpr double kStrike = 0.04;

// With the defaults, "1Y" gives CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle_Black.
// The strike and type parts can be replaced to form quotes the bootstrap must reject.
std::string caplet(const std::string& expiry, const std::string& strike = "Absolute_0.04",
                   const std::string& type = "Black") {
  return "CapletFloorlet_USD_TermSOFR3m_3M_" + expiry + "_" + strike + "_Straddle_" + type;
}

// A caplet surface quoting Black volatilities at kStrike (and one more key for the blend).
InterpolatedVolatilitySurface caplet_surface(const std::vector<std::pair<Period, double>>& vols,
                                             VolatilityType type = VolatilityType::Black) {
  VolatilitySurfaceNodes nodes;
  for (const auto& [expiry, vol] : vols) nodes[expiry] = {{F64Key(kStrike), Dual(vol)}, {F64Key(0.05), Dual(vol)}};
  return InterpolatedVolatilitySurface(MarketIndexKind::TermSOFR3m, nodes, kToday, type, ExtrapolationPolicy::Reject,
                                       SmileType::Strike);
}

// The integral of vol^2 from 0 to t under the schedule.
double integrated_variance(const PiecewiseConstantVolatility& sigma, double t) {
  const auto& schedule = sigma.schedule();
  double total = 0.0;
  for (std::size_t k = 0; k < schedule.size(); ++k) {
    const double start = schedule[k].first;
    // An entry holds only its start, so it ends where the next one begins; the last has no
    // successor and runs to t.
    const double end = k + 1 < schedule.size() ? schedule[k + 1].first : t;
    // Starts ascend, so no later segment can contribute either. Without this stop, a segment
    // beginning after t would add a negative length.
    if (start >= t) break;
    total += schedule[k].second * schedule[k].second * (std::min(end, t) - start);
  }
  return total;
}

TEST(BlackTermVolatility, ReproducesEveryBlackTotalVarianceAtItsExpiry) {
  const std::vector<std::pair<Period, double>> vols = {
      {Period(1, TimeUnit::Years), 0.20}, {Period(2, TimeUnit::Years), 0.25}, {Period(5, TimeUnit::Years), 0.24}};
  const auto surface = caplet_surface(vols);
  // Listed out of time order: the bootstrap sorts by expiry time.
  const std::vector<std::string> ids = {caplet("5Y"), caplet("1Y"), caplet("2Y")};
  // No basket strike is given, so each quote is read at the strike in its own id.
  const auto sigma = bootstrap_black_term_volatility(ids, std::nullopt, surface, kToday, DayCounter::Actual365);
  ASSERT_EQ(sigma.schedule().size(), 3u);
  EXPECT_EQ(sigma.schedule()[0], (std::pair<double, double>{0.0, 0.20}));
  // Total variance grows from 0.04 at 1Y to 0.125 at 2Y, a gain of 0.085 over one year. The
  // literal carries the rounding of that subtraction because the comparison is exact.
  EXPECT_EQ(sigma.schedule()[1].second, std::sqrt(0.08499999999999999));
  for (const auto& [expiry, s] : vols) {
    // The 5Y period crosses 29 February 2028, so its time is 1826 / 365, slightly more than 5.
    // Taking it from the day counter keeps the expected variance on the same time as the
    // bootstrap.
    const double t = DayCounter(DayCounter::Actual365).year_fraction(kToday, kToday + expiry);
    SCOPED_TRACE(t);
    EXPECT_NEAR(integrated_variance(sigma, t), s * s * t, 1e-15);
  }
}

TEST(BlackTermVolatility, EqualTotalVariancesGiveAZeroForwardVolatilityDespiteRounding) {
  // Chosen so that s2^2 * 2 equals 0.2^2 * 1 mathematically: both expiries have total variance
  // 0.04.
  const double s2 = 0.2 / std::sqrt(2.0);
  // Guards the premise of the test: unless the difference comes out below zero, the case of a tiny
  // negative variance is not exercised.
  ASSERT_LT(2.0 * (s2 * s2) - 0.2 * 0.2, 0.0);  // what rounding leaves
  const auto surface = caplet_surface({{Period(1, TimeUnit::Years), 0.2}, {Period(2, TimeUnit::Years), s2}});
  const std::vector<std::string> ids = {caplet("1Y"), caplet("2Y")};
  const auto sigma = bootstrap_black_term_volatility(ids, std::nullopt, surface, kToday, DayCounter::Actual365);
  // The second segment must be exactly zero; the square root of the raw negative difference would
  // be NaN.
  EXPECT_EQ(sigma.schedule()[1], (std::pair<double, double>{1.0, 0.0}));
}

// Total variance falls from 0.30^2 * 1 = 0.09 to 0.20^2 * 2 = 0.08. A drop of 0.01 is far beyond
// rounding, so it is reported with its interval instead of being set to zero.
TEST(BlackTermVolatility, ARealDecreaseOfTotalVarianceFails) {
  const auto surface = caplet_surface({{Period(1, TimeUnit::Years), 0.30}, {Period(2, TimeUnit::Years), 0.20}});
  const std::vector<std::string> ids = {caplet("1Y"), caplet("2Y")};
  expect_cv_error(
      [&] { (void)bootstrap_black_term_volatility(ids, std::nullopt, surface, kToday, DayCounter::Actual365); },
      CvErrorKind::InvalidValue, "Invalid value error: Negative forward variance -0.009999999999999981 on (1, 2]");
}

TEST(BlackTermVolatility, QuotesItCannotUseFailNamingTheQuote) {
  const auto black = caplet_surface({{Period(1, TimeUnit::Years), 0.2}, {Period(2, TimeUnit::Years), 0.25}});
  const auto normal =
      caplet_surface({{Period(1, TimeUnit::Years), 0.01}}, VolatilityType::Normal);
  // Takes the same Black volatilities but keys the smile by distance from the forward, so that
  // only the keying can be the reason for rejection.
  const auto by_offset =
      InterpolatedVolatilitySurface(caplet_surface({{Period(1, TimeUnit::Years), 0.2}})).with_smile_keying(
          SmileKeying::ForwardOffset);
  const std::string atm = caplet("1Y", "ATM");
  const struct {
    const char* name;
    std::string id;
    const VolatilitySurface* surface;
    // When set, it takes the place of the strike in the id: the relative case fails although its
    // quote has an absolute strike of its own.
    std::optional<Strike> basket_strike;
    std::string text;
  } cases[] = {
      {"normal quote", caplet("1Y", "Absolute_0.04", "Normal"), &black, std::nullopt,
       "Black term-vol bootstrap requires Black (lognormal) vols, got a Normal quote: " +
           caplet("1Y", "Absolute_0.04", "Normal")},
      {"atm strike", atm, &black, std::nullopt,
       "Black term-vol bootstrap requires absolute strikes (no forward curve available to resolve moneyness), got "
       "Some(Atm) for " + atm},
      {"relative basket strike", caplet("1Y"), &black, Strike::relative(0.01),
       "Black term-vol bootstrap requires absolute strikes (no forward curve available to resolve moneyness), got "
       "Some(Relative(0.01)) for " + caplet("1Y")},
      {"normal surface", caplet("1Y"), &normal, std::nullopt,
       "Black term-vol bootstrap requires a Black (lognormal) surface, but the surface for TermSOFR3m is Normal"},
      // The absolute basket strike would be read as that far from the money.
      {"absolute basket strike on a surface keyed by offset", atm, &by_offset, Strike::absolute(0.04),
       "Black term-vol bootstrap requires absolute strikes (no forward curve available to resolve moneyness), but "
       "the surface for TermSOFR3m is keyed by offset from the forward"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> ids = {c.id};
    expect_cv_error(
        [&] { (void)bootstrap_black_term_volatility(ids, c.basket_strike, *c.surface, kToday, DayCounter::Actual365); },
        CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

// The 0.03 node holds 0.3 at both expiries while the 0.04 node holds 0.2 and 0.25, so the
// volatility in the schedule reveals which strike was read.
TEST(BlackTermVolatility, CubeQuotesNeedATenorAndABasketStrikeKeepsOneQuotePerExpiryAndTenor) {
  VolatilityCubeNodes nodes;
  nodes[Period(1, TimeUnit::Years)][Period(5, TimeUnit::Years)] = {{F64Key(0.03), Dual(0.3)}, {F64Key(0.04), Dual(0.2)}};
  nodes[Period(2, TimeUnit::Years)][Period(5, TimeUnit::Years)] = {{F64Key(0.03), Dual(0.3)}, {F64Key(0.04), Dual(0.25)}};
  const InterpolatedVolatilityCube cube(MarketIndexKind::SOFR, nodes, kToday, VolatilityType::Black,
                                        ExtrapolationPolicy::Reject, SmileType::Strike);
  const std::vector<std::string> ids = {"Swaption_USD_SOFR_1Y_5Y_Absolute_0.03_Black",
                                        "Swaption_USD_SOFR_1Y_5Y_Absolute_0.04_Black",
                                        "Swaption_USD_SOFR_2Y_5Y_Absolute_0.04_Black"};
  const auto sigma =
      bootstrap_black_term_volatility(ids, Strike::absolute(0.04), cube, kToday, DayCounter::Actual365);
  ASSERT_EQ(sigma.schedule().size(), 2u);
  // 0.2 is the volatility at 0.04; reading the first id at its own strike would have given 0.3.
  EXPECT_EQ(sigma.schedule()[0].second, 0.2);
  // Without a basket strike both 1Y quotes are taken, at one expiry time.
  expect_cv_error(
      [&] { (void)bootstrap_black_term_volatility(ids, std::nullopt, cube, kToday, DayCounter::Actual365); },
      CvErrorKind::InvalidValue, "Invalid value error: Duplicate calibration expiry at t = 1");
  // A caplet id carries an expiry but no swap tenor, which a surface lookup can do without and a
  // cube lookup cannot.
  const std::vector<std::string> no_tenor = {caplet("1Y")};
  expect_cv_error(
      [&] { (void)bootstrap_black_term_volatility(no_tenor, std::nullopt, cube, kToday, DayCounter::Actual365); },
      CvErrorKind::InvalidValue,
      "Invalid value error: Calibration quote " + caplet("1Y") + " has no tenor (required for cube lookup)");
}

// Runs the whole path from configuration to schedule: the source selects the cube, the cube
// supplies its calibration ids, the basket filters them by expiry, and the basket strike sets
// where volatilities are read.
TEST(BlackTermVolatility, AConfigurationBootstrapsItsResolvedBasketFromItsSourceWithTheBasketStrike) {
  VolatilityCubeNodes nodes;
  for (const auto& [expiry, vol] : {std::pair{1, 0.2}, std::pair{2, 0.25}, std::pair{3, 0.24}}) {
    // The 0.03 node is 0.5 at every expiry, far from the values expected below, so a read at the
    // wrong strike cannot pass unnoticed.
    nodes[Period(expiry, TimeUnit::Years)][Period(5, TimeUnit::Years)] = {{F64Key(0.03), Dual(0.5)},
                                                                           {F64Key(0.04), Dual(vol)}};
  }
  const std::vector<std::string> ids = {
      "Swaption_USD_SOFR_1Y_5Y_Absolute_0.03_Black", "Swaption_USD_SOFR_1Y_5Y_Absolute_0.04_Black",
      "Swaption_USD_SOFR_2Y_5Y_Absolute_0.03_Black", "Swaption_USD_SOFR_2Y_5Y_Absolute_0.04_Black",
      "Swaption_USD_SOFR_3Y_5Y_Absolute_0.04_Black"};
  // Left empty so that the surface source further down has nothing to find.
  const VolatilitySurfaceElements surfaces;
  VolatilityCubeElements cubes;
  cubes.emplace(MarketIndexKind::SOFR,
                VolatilityCubeElement(MarketIndexKind::SOFR,
                                      std::make_shared<InterpolatedVolatilityCube>(
                                          InterpolatedVolatilityCube(MarketIndexKind::SOFR, nodes, kToday,
                                                                     VolatilityType::Black, ExtrapolationPolicy::Reject,
                                                                     SmileType::Strike)
                                              .with_calibration_instrument_ids(ids))));
  const VolatilityElementsView elements{surfaces, cubes};
  // The basket keeps 1Y and 2Y; its strike reads 0.04 where each quote's own strike would not.
  const ModelCalibrationConfiguration configuration{
      CalibrationSource::cube(MarketIndexKind::SOFR),
      {std::vector<Period>{Period(2, TimeUnit::Years), Period(1, TimeUnit::Years)}, std::nullopt, Strike::absolute(kStrike)}};
  const auto sigma = bootstrap_black_term_volatility(configuration, elements, kToday, DayCounter::Actual365);
  // Two entries show that the 3Y quote was dropped and that the two strikes per expiry were
  // reduced to one. The basket lists 2Y before 1Y, yet the schedule is in time order.
  ASSERT_EQ(sigma.schedule().size(), 2u);
  EXPECT_EQ(sigma.schedule()[0], (std::pair<double, double>{0.0, 0.2}));
  EXPECT_EQ(sigma.schedule()[1], (std::pair<double, double>{1.0, std::sqrt(0.08499999999999999)}));

  // SOFR exists here only as a cube. Asking for it as a surface must fail with NotFound and not
  // fall back to the cube of the same index.
  const ModelCalibrationConfiguration on_a_surface{CalibrationSource::surface(MarketIndexKind::SOFR), {}};
  expect_cv_error([&] { (void)bootstrap_black_term_volatility(on_a_surface, elements, kToday, DayCounter::Actual365); },
                  CvErrorKind::NotFound, "Not found error: Volatility surface not found for index SOFR");
  // Without the basket strike the 1Y quotes at 0.03 and 0.04 meet at one expiry time.
  const ModelCalibrationConfiguration own_strikes{CalibrationSource::cube(MarketIndexKind::SOFR), {}};
  expect_cv_error([&] { (void)bootstrap_black_term_volatility(own_strikes, elements, kToday, DayCounter::Actual365); },
                  CvErrorKind::InvalidValue, "Invalid value error: Duplicate calibration expiry at t = 1");
}

}  // namespace black_term_volatility_test
}  // namespace
}  // namespace corvane
