#include "results/sensitivity_map.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>

namespace corvane {

SensitivityMap SensitivityMap::with_instrument_keys(std::vector<std::string> keys) && {
  instrument_keys_ = std::move(keys);
  return std::move(*this);
}

SensitivityMap SensitivityMap::with_exposure(std::vector<double> exposure) && {
  exposure_ = std::move(exposure);
  return std::move(*this);
}

SensitivityMap SensitivityMap::aggregate() && {
  const std::size_t n = std::min(instrument_keys_.size(), exposure_.size());
  std::map<std::string, double> sums;  // ordered by label: the reported order
  for (std::size_t i = 0; i < n; ++i) sums[std::move(instrument_keys_[i])] += exposure_[i];
  SensitivityMap out;
  out.instrument_keys_.reserve(sums.size());
  out.exposure_.reserve(sums.size());
  for (auto& [key, sum] : sums) {
    out.instrument_keys_.push_back(key);
    out.exposure_.push_back(sum);
  }
  return out;
}

}  // namespace corvane
