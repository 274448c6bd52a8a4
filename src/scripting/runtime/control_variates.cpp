#include "scripting/runtime/control_variates.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

ControlBetas estimate_control_betas(const std::vector<PilotRow>& rows) {
  if (rows.size() <= 1) return {};
  const double r = static_cast<double>(rows.size());
  double mean_y = 0.0;
  double mean_1 = 0.0;
  double mean_2 = 0.0;
  for (const PilotRow& row : rows) {
    mean_y += row.result / r;
    mean_1 += row.bond / r;
    mean_2 += row.forward / r;
  }
  double s_y1 = 0.0;
  double s_y2 = 0.0;
  double s_12 = 0.0;
  double s_11 = 0.0;
  double s_22 = 0.0;
  for (const PilotRow& row : rows) {
    const double dy = row.result - mean_y;
    const double d1 = row.bond - mean_1;
    const double d2 = row.forward - mean_2;
    s_y1 += dy * d1;
    s_y2 += dy * d2;
    s_12 += d1 * d2;
    s_11 += d1 * d1;
    s_22 += d2 * d2;
  }
  constexpr double kDegenerate = 1e-14;
  const double sigma_1 = std::sqrt(s_11);
  const double sigma_2 = std::sqrt(s_22);
  const bool has_1 = sigma_1 > kDegenerate;
  const bool has_2 = sigma_2 > kDegenerate;
  if (has_1 && has_2) {
    const double rho = std::clamp(s_12 / (sigma_1 * sigma_2), -0.999999, 0.999999);
    const double d = 1.0 - rho * rho + 1e-6;
    const double a1 = s_y1 / sigma_1;
    const double a2 = s_y2 / sigma_2;
    return {(a1 - rho * a2) / (d * sigma_1), (a2 - rho * a1) / (d * sigma_2)};
  }
  if (has_1) return {s_y1 / s_11, 0.0};
  if (has_2) return {0.0, s_y2 / s_22};
  return {};
}

}  // namespace corvane
