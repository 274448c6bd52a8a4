#include "xva/engine/exposure_result.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using Labels = std::shared_ptr<const std::vector<std::string>>;

Labels labels_of(std::vector<std::string> labels) {
  return std::make_shared<const std::vector<std::string>>(std::move(labels));
}

ChunkResult chunk_with(Labels labels, std::vector<double> sensitivities) {
  ChunkResult chunk;
  chunk.labels = std::move(labels);
  chunk.sensitivities = std::move(sensitivities);
  return chunk;
}

// Sensitivities are summed per label in chunk order from zero, whether the chunks share
// one list of labels, carry equal lists of their own, or list other labels, in another
// order or twice. The numbers make the order show: 1 + 1e16 - 1e16 is 0 in that order.
TEST(ReduceChunkResults, SumsEachLabelInChunkOrderWhateverLabelsTheChunksCarry) {
  const Labels shared = labels_of({"b", "a"});
  const struct {
    const char* name;
    std::vector<std::pair<Labels, std::vector<double>>> chunks;
  } cases[] = {
      {"one shared list", {{shared, {1.0, -0.0}}, {shared, {1e16, 2.0}}, {shared, {-1e16, 3.0}}}},
      {"equal lists of their own",
       {{labels_of({"b", "a"}), {1.0, -0.0}}, {labels_of({"b", "a"}), {1e16, 2.0}}, {shared, {-1e16, 3.0}}}},
      {"another order midway", {{shared, {1.0, 5.0}}, {labels_of({"a", "b"}), {2.0, 1e16}}, {shared, {-1e16, 3.0}}}},
      {"a label more, then fewer",
       {{shared, {1.0, 5.0}}, {labels_of({"b", "a", "c"}), {1e16, 2.0, 7.0}}, {labels_of({"b"}), {-1e16}}}},
      {"a label twice", {{labels_of({"b", "b"}), {1.0, 1e16}}, {labels_of({"b", "b"}), {-1e16, 4.0}}}},
      {"a lone negative zero", {{labels_of({"z"}), {-0.0}}}},
      {"no sensitivities", {{labels_of({}), {}}, {nullptr, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, double> expected;
    std::vector<ChunkResult> chunks;
    for (const auto& [labels, values] : c.chunks) {
      for (std::size_t i = 0; i < values.size(); ++i) expected[(*labels)[i]] += values[i];
      chunks.push_back(chunk_with(labels, values));
    }
    const ExposureResult result = reduce_chunk_results(std::move(chunks), {}, {}, {});
    const std::vector<std::pair<std::string, double>> in_label_order(expected.begin(), expected.end());
    ASSERT_EQ(result.sensitivities.size(), in_label_order.size());
    for (std::size_t i = 0; i < in_label_order.size(); ++i) {
      EXPECT_EQ(result.sensitivities[i].first, in_label_order[i].first);
      // Compared as bits: a zero's sign too.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(result.sensitivities[i].second),
                std::bit_cast<std::uint64_t>(in_label_order[i].second))
          << result.sensitivities[i].first;
    }
  }
}

TEST(ReduceChunkResults, PathsAndMeasuresFollowChunkOrder) {
  const std::vector<std::string> names{"A"};
  const std::vector<std::vector<std::string>> measures{{"CVA"}};
  const std::vector<Date> dates{Date(2025, 1, 2)};
  std::vector<ChunkResult> chunks(3);
  const double sums[] = {1.0, 1e16, -1e16};
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    chunks[c].cube = {{{static_cast<double>(2 * c)}, {static_cast<double>(2 * c + 1)}}};
    chunks[c].sums = {{sums[c]}};
  }
  const ExposureResult result = reduce_chunk_results(std::move(chunks), names, measures, dates);
  ASSERT_EQ(result.cubes.size(), 1u);
  EXPECT_EQ(result.cubes[0].paths, (std::vector<std::vector<double>>{{0.0}, {1.0}, {2.0}, {3.0}, {4.0}, {5.0}}));
  ASSERT_EQ(result.xva_values.size(), 1u);
  EXPECT_EQ(result.xva_values[0].value, 0.0);
}

TEST(ReduceChunkResults, AChunkWithoutALabelPerSensitivityIsAFault) {
  std::vector<ChunkResult> chunks;
  chunks.push_back(chunk_with(labels_of({"a"}), {1.0, 2.0}));
  EXPECT_THROW((void)reduce_chunk_results(std::move(chunks), {}, {}, {}), InternalFault);
}

// Two netting sets over two dates, every number finite.
ExposureResult finite_result() {
  const std::vector<Date> dates{Date(2025, 1, 15), Date(2025, 4, 15)};
  ExposureResult r;
  r.cubes = {NpvCube{"A", dates, {{5.0, -2.0}, {3.0, 1.0}}}, NpvCube{"B", dates, {{-1.0, 0.0}}}};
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
         r.cubes.pop_back();
         r.xva_values.resize(2);
         r.sensitivities[1].second = inf;
       },
       "Sensitivity to OIS_USD_SOFR_2Y of netting set 'A' is not finite: inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExposureResult r = finite_result();
    c.spoil(r);
    expect_cv_error([&] { r.require_finite(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

TEST(NpvCube, ProfilesCountPositiveAndNegativePartsApart) {
  const NpvCube cube{"a", {Date(2025, 1, 1)}, {{2.0}, {-3.0}, {std::numeric_limits<double>::quiet_NaN()}}};
  const auto p = cube.exposure_profiles();
  EXPECT_DOUBLE_EQ(p.epe[0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(p.ene[0], -1.0);
  EXPECT_TRUE(std::isnan(p.ee[0]));
  EXPECT_EQ(NpvCube({"a", {Date(2025, 1, 1), Date(2025, 2, 1)}, {}}).ee(), (std::vector<double>{0.0, 0.0}));
}

TEST(NpvCube, ProfilesAreDiscountedOnEachPathsNumeraireAndCarriedToTheirDate) {
  // Two paths over two dates: values 6 and -2 at the second date on numeraires 1.5 and 0.8,
  // P(0, t) = 0.9 there. EPE = (6 / 1.5) / 2 / 0.9, ENE = (-2 / 0.8) / 2 / 0.9.
  NpvCube cube{"a", {Date(2025, 1, 1), Date(2026, 1, 1)}, {{3.0, 6.0}, {3.0, -2.0}}};
  cube.numeraires = std::make_shared<const NumeraireTable>(NumeraireTable{{1.0, 1.5}, {1.0, 0.8}});
  cube.discount_factors = {1.0, 0.9};
  const auto p = cube.exposure_profiles();
  EXPECT_DOUBLE_EQ(p.epe[1], 4.0 / 2.0 / 0.9);
  EXPECT_DOUBLE_EQ(p.ene[1], -2.5 / 2.0 / 0.9);
  EXPECT_DOUBLE_EQ(p.ee[1], (4.0 - 2.5) / 2.0 / 0.9);
  // On the evaluation date the numeraire and the bond are 1: the profiles are the values'.
  EXPECT_EQ(p.ee[0], 3.0);
  cube.numeraires = std::make_shared<const NumeraireTable>(NumeraireTable{{1.0, 1.5}});
  EXPECT_THROW((void)cube.exposure_profiles(), InternalFault);
}

}  // namespace
}  // namespace corvane
