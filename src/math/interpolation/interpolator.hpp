// Interpolator: which one-dimensional scheme a curve uses over its pillars, and the one
// entry point that runs it. Written and read by variant name ("Linear", "LogLinear",
// "CubicSpline") in text, JSON and records.
//
//   const double df = interpolate(Interpolator::LogLinear, t, times, discount_factors, true);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "ad/scalar.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

enum class Interpolator : std::uint8_t { Linear = 0, LogLinear = 1, CubicSpline = 2 };

std::string_view to_text(Interpolator interpolator);
// Exact, case-sensitive names; anything else throws CvError::Deserialization
// ("unknown variant `linear`, expected one of `Linear`, `LogLinear`, `CubicSpline`").
Interpolator parse_interpolator(std::string_view text);

// Written as its name.
JsonNode write_json(Interpolator interpolator);
// The record reader's hook: the interpolator as a field of a record.
Interpolator read_value(RecordReader& reader, std::type_identity<Interpolator>);

// Runs the scheme the interpolator names (LinearInterpolator, LogLinearInterpolator or
// CubicSplineInterpolator); errors are theirs.
template <Scalar T>
T interpolate(Interpolator interpolator, const T& x, std::span<const T> xs, std::span<const T> ys,
              bool enable_extrapolation);

extern template double interpolate<double>(Interpolator, const double&, std::span<const double>,
                                           std::span<const double>, bool);
extern template Dual interpolate<Dual>(Interpolator, const Dual&, std::span<const Dual>, std::span<const Dual>, bool);

// The node checks of the scheme alone, with its errors.
template <Scalar T>
void check_nodes(Interpolator interpolator, std::span<const T> xs, std::span<const T> ys);
// The same checks for a caller to whom faulty nodes are an answer, not a failure: the
// first fault's text (the detail of check_nodes' Interpolation error), else none.
template <Scalar T>
[[nodiscard]] std::optional<std::string> node_fault(Interpolator interpolator, std::span<const T> xs,
                                                    std::span<const T> ys);

// `interpolate` over nodes that passed `check_nodes` for this scheme and have not changed
// since: a curve queried many times over fixed nodes checks them once, not per query.
template <Scalar T>
T interpolate_on_checked_nodes(Interpolator interpolator, const T& x, std::span<const T> xs, std::span<const T> ys,
                               bool enable_extrapolation);

extern template void check_nodes<double>(Interpolator, std::span<const double>, std::span<const double>);
extern template void check_nodes<Dual>(Interpolator, std::span<const Dual>, std::span<const Dual>);
extern template std::optional<std::string> node_fault<double>(Interpolator, std::span<const double>,
                                                              std::span<const double>);
extern template std::optional<std::string> node_fault<Dual>(Interpolator, std::span<const Dual>,
                                                            std::span<const Dual>);
extern template double interpolate_on_checked_nodes<double>(Interpolator, const double&, std::span<const double>,
                                                            std::span<const double>, bool);
extern template Dual interpolate_on_checked_nodes<Dual>(Interpolator, const Dual&, std::span<const Dual>,
                                                        std::span<const Dual>, bool);

}  // namespace corvane
