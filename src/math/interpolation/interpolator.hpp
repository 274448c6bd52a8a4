// Interpolator: which one-dimensional scheme a curve uses over its pillars, and the one
// entry point that runs it. Written and read by variant name ("Linear", "LogLinear",
// "CubicSpline") in text and JSON.
//
//   const double df = interpolate(Interpolator::LogLinear, t, times, discount_factors, true);
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string_view>

namespace corvane {

enum class Interpolator : std::uint8_t { Linear = 0, LogLinear = 1, CubicSpline = 2 };

std::string_view to_text(Interpolator interpolator);
// Exact, case-sensitive names; anything else throws CvError::Deserialization.
Interpolator parse_interpolator(std::string_view text);

void to_json(nlohmann::json& json, const Interpolator& interpolator);
// Reads "Linear" or {"Linear": null}.
void from_json(const nlohmann::json& json, Interpolator& interpolator);

// Runs the scheme the interpolator names (LinearInterpolator, LogLinearInterpolator or
// CubicSplineInterpolator); errors are theirs.
template <class T>
T interpolate(Interpolator interpolator, const T& x, std::span<const T> xs, std::span<const T> ys,
              bool enable_extrapolation);

extern template double interpolate<double>(Interpolator, const double&, std::span<const double>,
                                           std::span<const double>, bool);

}  // namespace corvane
