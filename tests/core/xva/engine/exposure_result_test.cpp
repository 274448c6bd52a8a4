/*
 * Checks hand-built results, with no model or engine run, in two respects. The first test spoils
 * one or two numbers of a finite result and pins which one require_finite names in its error. The
 * others pin how a cube gets its EPE, ENE and EE: from its path values, divided by each path's
 * numeraire where there is a table, or from profiles already summed, then divided by the date's
 * discount factor where there are any.
 */
#include "xva/engine/exposure_result.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Two netting sets over two dates, every number finite.
ExposureResult finite_result() {
  const std::vector<Date> dates{Date(2025, 1, 15), Date(2025, 4, 15)};
  ExposureResult r;
  // Paths are indexed by path, then date: A has two paths and B one, so a spoiled paths[0][1] of B
  // falls on 2025-04-15.
  r.cubes = {NpvCube{"A", dates, {{5.0, -2.0}, {3.0, 1.0}}}, NpvCube{"B", dates, {{-1.0, 0.0}}}};
  // The cases below pick these entries by position: index 2 is B's CVA, and the first two are A's.
  r.xva_values = {{"A", "CVA", 1.0}, {"A", "FVA", -0.5}, {"B", "CVA", 0.0}, {"B", "FVA", 0.0}};
  r.sensitivities = {{"A.CVA.recovery", -2.0}, {"OIS_USD_SOFR_2Y", 30.0}};
  return r;
}

TEST(ExposureResult, RefusesTheFirstNumberThatIsNotFiniteNamingItsMeasureAndNettingSet) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  EXPECT_NO_THROW(finite_result().require_finite());
  const struct {
    const char* name;
    std::function<void(ExposureResult&)> spoil;
    std::string text;
  } cases[] = {
      {"a CVA", [&](ExposureResult& r) { r.xva_values[2].value = nan; },
       "CVA of netting set 'B' is not finite: nan"},
      {"an FVA before a later exposure", [&](ExposureResult& r) {
         // Both a measure and an exposure are spoiled here; the error must name the FVA, so the
         // measures are checked before the cubes.
         r.xva_values[1].value = -inf;
         r.cubes[0].paths[0][0] = nan;
       },
       "FVA of netting set 'A' is not finite: -inf"},
      // A NaN path value is skipped by EPE and ENE but carried by EE.
      {"a NaN value on a path", [&](ExposureResult& r) { r.cubes[1].paths[0][1] = nan; },
       "EE on 2025-04-15 of netting set 'B' is not finite: nan"},
      {"an infinite value on a path", [&](ExposureResult& r) { r.cubes[0].paths[1][0] = inf; },
       "EPE on 2025-01-15 of netting set 'A' is not finite: inf"},
      {"a sensitivity of one netting set's measure, named by all the run's sets",
       [&](ExposureResult& r) { r.sensitivities[0].second = nan; },
       "Sensitivity to A.CVA.recovery of netting sets 'A', 'B' is not finite: nan"},
      {"a market sensitivity of a single set", [&](ExposureResult& r) {
         // With B's cube and its two measures gone, the message names A alone, in the singular.
         r.cubes.pop_back();
         r.xva_values.resize(2);
         r.sensitivities[1].second = inf;
       },
       "Sensitivity to OIS_USD_SOFR_2Y of netting set 'A' is not finite: inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh result, so no earlier case's number can be the first one found.
    ExposureResult r = finite_result();
    c.spoil(r);
    expect_cv_error([&] { r.require_finite(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

TEST(NpvCube, ProfilesCountPositiveAndNegativePartsApart) {
  // The NaN path still counts in the divisor: EPE is 2 / 3 and ENE -3 / 3, not halves.
  const NpvCube cube{"a", {Date(2025, 1, 1)}, {{2.0}, {-3.0}, {std::numeric_limits<double>::quiet_NaN()}}};
  const auto p = cube.exposure_profiles();
  EXPECT_DOUBLE_EQ(p.epe[0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(p.ene[0], -1.0);
  EXPECT_TRUE(std::isnan(p.ee[0]));
  // A cube without paths gives a zero for each date instead of dividing by a path count of zero.
  EXPECT_EQ(NpvCube({"a", {Date(2025, 1, 1), Date(2025, 2, 1)}, {}}).ee(), (std::vector<double>{0.0, 0.0}));
}

TEST(NpvCube, ARunsSummedProfilesAreCarriedToTheirDateLikeThePaths) {
  NpvCube cube{"a", {Date(2025, 1, 1), Date(2026, 1, 1)}, {}};
  // There are no paths to average, so 2.0 is divided by 0.9 alone.
  cube.summed = NpvCube::Profiles{{3.0, 2.0}, {0.0, -1.25}, {3.0, 0.75}};
  cube.discount_factors = {1.0, 0.9};
  const auto p = cube.exposure_profiles();
  EXPECT_EQ(p.epe, (std::vector<double>{3.0, 2.0 / 0.9}));
  EXPECT_EQ(p.ene, (std::vector<double>{0.0, -1.25 / 0.9}));
  EXPECT_EQ(p.ee, (std::vector<double>{3.0, 0.75 / 0.9}));
}

TEST(NpvCube, ProfilesAreDiscountedOnEachPathsNumeraireAndCarriedToTheirDate) {
  // Two paths over two dates: values 6 and -2 at the second date on numeraires 1.5 and 0.8,
  // P(0, t) = 0.9 there. EPE = (6 / 1.5) / 2 / 0.9, ENE = (-2 / 0.8) / 2 / 0.9.
  NpvCube cube{"a", {Date(2025, 1, 1), Date(2026, 1, 1)}, {{3.0, 6.0}, {3.0, -2.0}}};
  // Dividing path by path matters: EE is (4 - 2.5) / 2 / 0.9, about 0.83, while mean value over
  // mean numeraire would give 2 / 1.15 / 0.9, about 1.93.
  cube.numeraires = std::make_shared<const NumeraireTable>(NumeraireTable{{1.0, 1.5}, {1.0, 0.8}});
  cube.discount_factors = {1.0, 0.9};
  const auto p = cube.exposure_profiles();
  EXPECT_DOUBLE_EQ(p.epe[1], 4.0 / 2.0 / 0.9);
  EXPECT_DOUBLE_EQ(p.ene[1], -2.5 / 2.0 / 0.9);
  EXPECT_DOUBLE_EQ(p.ee[1], (4.0 - 2.5) / 2.0 / 0.9);
  // On the evaluation date the numeraire and the bond are 1: the profiles are the values'.
  EXPECT_EQ(p.ee[0], 3.0);
  // One numeraire row for two paths must be refused.
  cube.numeraires = std::make_shared<const NumeraireTable>(NumeraireTable{{1.0, 1.5}});
  EXPECT_THROW((void)cube.exposure_profiles(), InternalFault);
}

}  // namespace
}  // namespace corvane
