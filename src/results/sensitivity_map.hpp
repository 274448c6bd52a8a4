// SensitivityMap: a value's derivatives with respect to the market inputs, as parallel
// lists of pillar labels and exposures. Pricers fill it from the adjoints of a backward
// sweep and hand it out aggregated: one entry per label, sorted by the label's text, so
// two runs print and sum in the same order whatever order the inputs were visited in.
//
//   auto map = SensitivityMap().with_instrument_keys({"SOFR 1Y", "SOFR 2Y"}).with_exposure({-95.1, -180.2});
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane {

class SensitivityMap {
 public:
  // Replaces the labels (not extended).
  [[nodiscard]] SensitivityMap with_instrument_keys(std::vector<std::string> keys) &&;
  // Replaces the exposures (not extended).
  [[nodiscard]] SensitivityMap with_exposure(std::vector<double> exposure) &&;
  // One entry per distinct label, in ascending byte order of the label; each exposure is
  // the sum of its label's entries added in list order from 0.0. Entries past the shorter
  // of the two lists are dropped.
  [[nodiscard]] SensitivityMap aggregate() &&;

  const std::vector<std::string>& instrument_keys() const { return instrument_keys_; }
  const std::vector<double>& exposure() const { return exposure_; }
  // Hands the labels over, leaving this map without them (the exposures stay).
  [[nodiscard]] std::vector<std::string> take_instrument_keys() && { return std::move(instrument_keys_); }

  friend bool operator==(const SensitivityMap&, const SensitivityMap&) = default;

 private:
  std::vector<std::string> instrument_keys_;
  std::vector<double> exposure_;
};

}  // namespace corvane
