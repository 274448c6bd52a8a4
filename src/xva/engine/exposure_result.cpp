#include "xva/engine/exposure_result.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/number_text.hpp"

namespace corvane {

NpvCube::Profiles NpvCube::exposure_profiles() const {
  const std::size_t n = dates.size();
  Profiles p{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  if (paths.empty()) return p;
  if (numeraires && numeraires->size() != paths.size()) {
    throw InternalFault("NpvCube of " + std::to_string(paths.size()) + " paths with " +
                        std::to_string(numeraires->size()) + " paths of numeraires");
  }
  for (std::size_t path = 0; path < paths.size(); ++path) {
    const std::vector<double>& values = paths[path];
    const std::size_t dated = std::min(n, values.size());
    const std::vector<double>* numeraire = numeraires ? &(*numeraires)[path] : nullptr;
    if (numeraire != nullptr && numeraire->size() < dated) {
      throw InternalFault("NpvCube path without a numeraire per date");
    }
    for (std::size_t i = 0; i < dated; ++i) {
      const double v = numeraire != nullptr ? values[i] / (*numeraire)[i] : values[i];
      if (v > 0.0) p.epe[i] += v;
      if (v < 0.0) p.ene[i] += v;
      p.ee[i] += v;
    }
  }
  const double inv = 1.0 / static_cast<double>(paths.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double bond = i < discount_factors.size() ? discount_factors[i] : 1.0;
    p.epe[i] = p.epe[i] * inv / bond;
    p.ene[i] = p.ene[i] * inv / bond;
    p.ee[i] = p.ee[i] * inv / bond;
  }
  return p;
}

namespace {

CvError not_finite(std::string_view what, std::string_view netting_sets, double number) {
  return CvError::invalid_value(std::string(what) + " of " + std::string(netting_sets) +
                                " is not finite: " + number_text(number));
}

std::string netting_set_text(const std::string& name) { return "netting set '" + name + "'"; }

// "netting set 'A'", or "netting sets 'A', 'B'" for a run of several.
std::string netting_sets_text(std::span<const NpvCube> cubes) {
  if (cubes.size() == 1) return netting_set_text(cubes.front().name);
  std::string text = "netting sets";
  for (std::size_t k = 0; k < cubes.size(); ++k) text += (k == 0 ? " '" : ", '") + cubes[k].name + "'";
  return text;
}

void require_finite_profiles(const NpvCube& cube) {
  const NpvCube::Profiles profiles = cube.exposure_profiles();
  for (std::size_t i = 0; i < cube.dates.size(); ++i) {
    const std::pair<const char*, double> measures[] = {
        {"EPE", profiles.epe[i]}, {"ENE", profiles.ene[i]}, {"EE", profiles.ee[i]}};
    for (const auto& [measure, number] : measures) {
      if (!std::isfinite(number)) {
        throw not_finite(std::string(measure) + " on " + cube.dates[i].to_string(), netting_set_text(cube.name),
                         number);
      }
    }
  }
}

}  // namespace

void ExposureResult::require_finite() const {
  for (const XvaValue& v : xva_values) {
    if (!std::isfinite(v.value)) throw not_finite(v.measure, netting_set_text(v.netting_set), v.value);
  }
  for (const NpvCube& cube : cubes) require_finite_profiles(cube);
  for (const auto& [label, value] : sensitivities) {
    if (!std::isfinite(value)) throw not_finite("Sensitivity to " + label, netting_sets_text(cubes), value);
  }
}

namespace {

// Each label's values summed in chunk order, as a map from label to sum would, starting
// from zero. Every chunk of a run reports the same labels in the same order (its market's
// inputs, then its measures' parameters), so while they match the sums are kept by
// position: a chunk on the same list of labels as the last adds its numbers alone. A
// chunk that reports other labels, or a label twice, moves the sums into a map, where a
// label's sum is the same number so far.
class LabelSums {
 public:
  void add(const ChunkResult& chunk) {
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& labels = chunk.labels ? *chunk.labels : kNone;
    if (labels.size() != chunk.sensitivities.size()) {
      throw InternalFault("XVA chunk with " + std::to_string(chunk.sensitivities.size()) + " sensitivities for " +
                          std::to_string(labels.size()) + " labels");
    }
    // Paths whose adjoints were summed and swept elsewhere.
    if (labels.empty()) return;
    if (!by_label_ && !started_) {
      started_ = true;
      if (labels_unique(labels)) {
        labels_ = chunk.labels;
        for (std::size_t i = 0; i < labels.size(); ++i) by_position_.emplace_back(labels[i], 0.0 + chunk.sensitivities[i]);
        return;
      }
      by_label_.emplace();
    }
    if (!by_label_ && (chunk.labels == labels_ || matches(labels))) {
      labels_ = chunk.labels;
      for (std::size_t i = 0; i < labels.size(); ++i) by_position_[i].second += chunk.sensitivities[i];
      return;
    }
    if (!by_label_) {
      by_label_.emplace();
      for (auto& [label, sum] : by_position_) by_label_->emplace(std::move(label), sum);
      by_position_.clear();
    }
    for (std::size_t i = 0; i < labels.size(); ++i) (*by_label_)[labels[i]] += chunk.sensitivities[i];
  }

  // The sums in label order.
  std::vector<std::pair<std::string, double>> take() {
    if (by_label_) return {by_label_->begin(), by_label_->end()};
    std::ranges::sort(by_position_, {}, [](const auto& entry) -> const std::string& { return entry.first; });
    return std::move(by_position_);
  }

 private:
  static bool labels_unique(const std::vector<std::string>& labels) {
    std::vector<const std::string*> sorted;
    sorted.reserve(labels.size());
    for (const std::string& label : labels) sorted.push_back(&label);
    std::ranges::sort(sorted, [](const std::string* a, const std::string* b) { return *a < *b; });
    return std::ranges::adjacent_find(sorted, [](const std::string* a, const std::string* b) { return *a == *b; }) ==
           sorted.end();
  }
  bool matches(const std::vector<std::string>& labels) const {
    if (labels.size() != by_position_.size()) return false;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (labels[i] != by_position_[i].first) return false;
    }
    return true;
  }

  bool started_ = false;
  std::shared_ptr<const std::vector<std::string>> labels_;  // the last chunk's, while by position
  std::vector<std::pair<std::string, double>> by_position_;
  std::optional<std::map<std::string, double>> by_label_;
};

}  // namespace

ExposureResult merge_exposure_results(std::vector<ExposureResult> results) {
  if (results.size() == 1) return std::move(results.front());
  ExposureResult merged;
  std::map<std::string, double> sensitivities;
  for (ExposureResult& result : results) {
    std::ranges::move(result.cubes, std::back_inserter(merged.cubes));
    std::ranges::move(result.xva_values, std::back_inserter(merged.xva_values));
    for (const auto& [label, value] : result.sensitivities) {
      const auto [at, added] = sensitivities.try_emplace(label, value);
      if (!added) at->second += value;
    }
  }
  std::ranges::sort(merged.cubes, {}, &NpvCube::name);
  std::ranges::stable_sort(merged.xva_values, {}, &XvaValue::netting_set);
  merged.sensitivities.assign(sensitivities.begin(), sensitivities.end());
  return merged;
}

ExposureResult reduce_chunk_results(std::vector<ChunkResult> chunks, std::span<const std::string> names,
                                    std::span<const std::vector<std::string>> measure_names,
                                    std::span<const Date> dates) {
  std::vector<std::vector<double>> totals;
  for (const auto& measures : measure_names) totals.emplace_back(measures.size(), 0.0);
  LabelSums sensitivities;
  ExposureResult result;
  for (const std::string& name : names) result.cubes.push_back(NpvCube{name, {dates.begin(), dates.end()}, {}});
  for (std::size_t k = 0; k < result.cubes.size(); ++k) {
    std::size_t n_paths = 0;
    for (const ChunkResult& chunk : chunks) n_paths += k < chunk.cube.size() ? chunk.cube[k].size() : 0;
    result.cubes[k].paths.reserve(n_paths);
  }
  NumeraireTable numeraires;
  for (ChunkResult& chunk : chunks) {
    for (auto& path : chunk.numeraires) numeraires.push_back(std::move(path));
    for (std::size_t k = 0; k < chunk.sums.size() && k < totals.size(); ++k) {
      for (std::size_t j = 0; j < chunk.sums[k].size() && j < totals[k].size(); ++j) totals[k][j] += chunk.sums[k][j];
    }
    sensitivities.add(chunk);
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
  result.sensitivities = sensitivities.take();
  if (!numeraires.empty()) {
    const auto shared = std::make_shared<const NumeraireTable>(std::move(numeraires));
    for (NpvCube& cube : result.cubes) cube.numeraires = shared;
  }
  return result;
}

}  // namespace corvane
