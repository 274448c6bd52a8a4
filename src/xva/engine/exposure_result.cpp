#include "xva/engine/exposure_result.hpp"

#include <map>

namespace corvane {

NpvCube::Profiles NpvCube::exposure_profiles() const {
  const std::size_t n = dates.size();
  Profiles p{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  if (paths.empty()) return p;
  for (const std::vector<double>& path : paths) {
    for (std::size_t i = 0; i < n && i < path.size(); ++i) {
      const double v = path[i];
      if (v > 0.0) p.epe[i] += v;
      if (v < 0.0) p.ene[i] += v;
      p.ee[i] += v;
    }
  }
  const double inv = 1.0 / static_cast<double>(paths.size());
  for (std::size_t i = 0; i < n; ++i) {
    p.epe[i] *= inv;
    p.ene[i] *= inv;
    p.ee[i] *= inv;
  }
  return p;
}

ExposureResult reduce_chunk_results(std::vector<ChunkResult> chunks, std::span<const std::string> names,
                                    std::span<const std::vector<std::string>> measure_names,
                                    std::span<const Date> dates) {
  std::vector<std::vector<double>> totals;
  for (const auto& measures : measure_names) totals.emplace_back(measures.size(), 0.0);
  std::map<std::string, double> sensitivities;
  ExposureResult result;
  for (const std::string& name : names) result.cubes.push_back(NpvCube{name, {dates.begin(), dates.end()}, {}});
  for (ChunkResult& chunk : chunks) {
    for (std::size_t k = 0; k < chunk.sums.size() && k < totals.size(); ++k) {
      for (std::size_t j = 0; j < chunk.sums[k].size() && j < totals[k].size(); ++j) totals[k][j] += chunk.sums[k][j];
    }
    for (const auto& [label, value] : chunk.sensitivities) sensitivities[label] += value;
    for (std::size_t k = 0; k < chunk.cube.size() && k < result.cubes.size(); ++k) {
      auto& paths = result.cubes[k].paths;
      for (auto& path : chunk.cube[k]) paths.push_back(std::move(path));
    }
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    for (std::size_t j = 0; j < measure_names[k].size(); ++j) {
      result.xva_values.push_back({names[k], measure_names[k][j], totals[k][j]});
    }
  }
  result.sensitivities.assign(sensitivities.begin(), sensitivities.end());
  return result;
}

}  // namespace corvane
