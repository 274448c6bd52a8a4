#include "pricers/exposure_list.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "pricers/valuation_recording.hpp"

namespace corvane {
namespace {

// Inputs added one at a time (each its own run), labels repeating across runs and out of
// order: the list must give what aggregate gives over the same entries in the same order,
// bit for bit. The exposures 1e16, 1 and -1e16 under one label sum to 0 in that order and
// to 1 in others, so an entry merged out of turn shows.
TEST(ExposureList, MergesRunsAsAggregateSumsTheEntriesInOrder) {
  const std::vector<std::pair<std::string, double>> entries = {
      {"SOFR 2Y", 1e16}, {"EURUSD 1Y ATM", 3.0}, {"SOFR 2Y", 1.0}, {"A", -0.0},
      {"SOFR 10Y", 2.5}, {"SOFR 2Y", -1e16},     {"EURUSD 1Y ATM", 4.0}, {"SOFR 1Y", 7.0},
  };
  std::vector<Dual> inputs;
  Dual price;
  {
    ValuationRecording recording;
    Dual total = Dual::constant(0.0);
    for (const auto& [label, exposure] : entries) {
      const Dual input(1.0);  // a leaf, as the tape records
      total = total + input * exposure;
      inputs.push_back(input);
    }
    price = total;
  }
  price.backward_to_mark();

  ExposureList list;
  std::vector<std::string> labels;
  std::vector<double> exposures;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    list.add_input(entries[i].first, inputs[i]);
    labels.push_back(entries[i].first);
    exposures.push_back(v_part(inputs[i].adjoint()));
  }
  const SensitivityMap merged = std::move(list).to_map();
  const SensitivityMap expected = SensitivityMap().with_instrument_keys(labels).with_exposure(exposures).aggregate();
  EXPECT_EQ(merged.instrument_keys(), expected.instrument_keys());
  ASSERT_EQ(merged.exposure().size(), expected.exposure().size());
  for (std::size_t i = 0; i < merged.exposure().size(); ++i) {
    SCOPED_TRACE(merged.instrument_keys()[i]);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(merged.exposure()[i]), std::bit_cast<std::uint64_t>(expected.exposure()[i]));
  }
  EXPECT_EQ(merged.exposure().back(), 0.0);  // "SOFR 2Y": the order 1e16, 1, -1e16
}

}  // namespace
}  // namespace corvane
