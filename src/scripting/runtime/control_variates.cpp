/*
 * Fits how much of two control values, bond and forward, to subtract from a result, and tests
 * whether doing so steadies it. estimate_control_betas regresses the result on both controls over
 * pilot rows. ControlBatches sums the result and the controls over consecutive runs of paths, and
 * correction_pays applies the betas to those sums, so the paths must have gone through add first.
 */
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
  // These sums are left undivided by the row count, which cancels in the betas.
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
    // The clamp and the added 1e-6 keep the divisor positive when the controls move together: a
    // rho of 1 becomes 0.999999 and d about 3e-6 instead of 0.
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

ControlBatches::ControlBatches(std::uint64_t n_paths)
    : batches_(static_cast<std::size_t>(std::min<std::uint64_t>(kMaxBatches, n_paths / 2))) {
  // The length is rounded down to an even number, so paths 2k and 2k+1 share a batch. With 10
  // batches and 1010 paths it is 2 * (1010 / 20) = 100, and add ignores the last 10 paths.
  if (batches_ > 0) batch_paths_ = 2 * (n_paths / (2 * batches_));
}

void ControlBatches::add(std::uint64_t path, double result, double bond, double forward) {
  if (batch_paths_ == 0) return;
  const std::uint64_t batch = path / batch_paths_;
  if (batch >= batches_) return;
  std::array<double, 3>& sums = sums_[static_cast<std::size_t>(batch)];
  sums[0] += result;
  sums[1] += bond;
  sums[2] += forward;
}

bool ControlBatches::correction_pays(const ControlBetas& betas) const {
  if (batches_ < 2) return false;
  const double count = static_cast<double>(batches_);
  const double paths = static_cast<double>(batch_paths_);
  // The runs' means of the result and of the corrected result; the controls' expectations
  // shift every corrected mean alike and leave the spread as it is.
  std::array<double, kMaxBatches> plain{};
  std::array<double, kMaxBatches> corrected{};
  double plain_mean = 0.0;
  double corrected_mean = 0.0;
  for (std::size_t b = 0; b < batches_; ++b) {
    const std::array<double, 3>& sums = sums_[b];
    plain[b] = sums[0] / paths;
    corrected[b] = (sums[0] - betas.bond * sums[1] - betas.forward * sums[2]) / paths;
    plain_mean += plain[b] / count;
    corrected_mean += corrected[b] / count;
  }
  double plain_spread = 0.0;
  double corrected_spread = 0.0;
  for (std::size_t b = 0; b < batches_; ++b) {
    plain_spread += (plain[b] - plain_mean) * (plain[b] - plain_mean);
    corrected_spread += (corrected[b] - corrected_mean) * (corrected[b] - corrected_mean);
  }
  // The first test is written as a negation so that a NaN spread is refused along with a zero one.
  if (!(plain_spread > 0.0) || !std::isfinite(corrected_spread)) return false;
  // The spreads are sums of squares, hence the squared factor: were it 0.9, the corrected sum
  // could be at most 0.81 of the plain one.
  return corrected_spread <= kPayingSpread * kPayingSpread * plain_spread;
}

}  // namespace corvane
