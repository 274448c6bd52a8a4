/*
 * Turns a netting set's sums or kept paths into exposure profiles, and refuses a result holding a
 * number that is not finite. exposure_profiles() takes the ready means when there are some and
 * walks the paths otherwise, dividing by the date's discount factor in both cases.
 * require_finite() goes through the whole result, rebuilds each set's profiles from its cube and
 * throws at the first bad number.
 */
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
  // The means are of values already divided by the numeraire, so only the discount factor is left
  // to apply. A date past the end of a list keeps its zero.
  if (summed) {
    for (std::size_t i = 0; i < n; ++i) {
      const double bond = i < discount_factors.size() ? discount_factors[i] : 1.0;
      if (i < summed->epe.size()) p.epe[i] = summed->epe[i] / bond;
      if (i < summed->ene.size()) p.ene[i] = summed->ene[i] / bond;
      if (i < summed->ee.size()) p.ee[i] = summed->ee[i] / bond;
    }
    return p;
  }
  if (paths.empty()) return p;
  // The loop below reads the numeraires by path index, so both tables must have the same number of
  // paths.
  if (numeraires && numeraires->size() != paths.size()) {
    throw InternalFault("NpvCube of " + std::to_string(paths.size()) + " paths with " +
                        std::to_string(numeraires->size()) + " paths of numeraires");
  }
  for (std::size_t path = 0; path < paths.size(); ++path) {
    const std::vector<double>& values = paths[path];
    // A path shorter than the dates adds nothing to the later ones, yet it still counts in the
    // divisor below.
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
    // With two paths worth 110 and -44, numeraire 1.1 and discount factor 0.8, the discounted
    // values are 100 and -40, so EPE = 50 / 0.8 = 62.5, ENE = -20 / 0.8 = -25 and EE = 30 / 0.8 =
    // 37.5.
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
  // Computed once per cube, because epe(), ene() and ee() would each rebuild all three profiles.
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

}  // namespace corvane
