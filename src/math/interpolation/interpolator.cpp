/*
 * Dispatches each operation on a curve's scheme to the interpolator struct that implements it, and
 * converts the enum to and from its name. The numeric entry points pass their arguments on
 * unchanged and keep nothing between calls. interpolate checks the nodes and evaluates in one
 * call; a caller with fixed nodes runs check_nodes or node_fault once and then
 * interpolate_on_checked_nodes per query, with the same interpolator both times.
 */
#include "math/interpolation/interpolator.hpp"

#include <array>
#include <string>

#include "utils/json_text.hpp"
#include "utils/variant_json.hpp"
#include "math/interpolation/cubic_spline.hpp"
#include "math/interpolation/linear.hpp"
#include "math/interpolation/log_linear.hpp"
#include "math/internal/interpolation_nodes.hpp"
#include "utils/internal_fault.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The order must follow the enumerators: to_text indexes this array by the enum's numeric value,
// and both readers cast the lookup's result straight back. "LogLinear" sits at 1 because
// Interpolator::LogLinear is 1; swapping entries would still compile and change which scheme
// stored names select.
constexpr std::array<std::string_view, 3> kInterpolatorNames = {"Linear", "LogLinear", "CubicSpline"};

}  // namespace

// The index is not bounds-checked, so the argument must be one of the declared enumerators.
std::string_view to_text(Interpolator interpolator) {
  return kInterpolatorNames[static_cast<std::size_t>(interpolator)];
}

Interpolator parse_interpolator(std::string_view text) {
  return static_cast<Interpolator>(read_variant_name(text, kInterpolatorNames));
}

JsonNode write_json(Interpolator interpolator) { return json_string(std::string(to_text(interpolator))); }

Interpolator read_value(RecordReader& reader, std::type_identity<Interpolator>) {
  return static_cast<Interpolator>(reader.read_unit_variant(kInterpolatorNames));
}

template <Scalar T>
T interpolate(Interpolator interpolator, const T& x, std::span<const T> xs, std::span<const T> ys,
              bool enable_extrapolation) {
  switch (interpolator) {
    case Interpolator::Linear: return LinearInterpolator<T>::interpolate(x, xs, ys, enable_extrapolation);
    case Interpolator::LogLinear: return LogLinearInterpolator<T>::interpolate(x, xs, ys, enable_extrapolation);
    case Interpolator::CubicSpline:
      return CubicSplineInterpolator<T>::interpolate(x, xs, ys, enable_extrapolation);
  }
  // Reached only when the enum holds a value without an enumerator, such as a cast from 3. The
  // switch has no default label, which lets a compiler warn when a new enumerator lacks a case.
  throw InternalFault("Interpolator out of range");
}

// Built on node_fault, so the throwing and the reporting check cannot disagree about which nodes
// are acceptable.
template <Scalar T>
void check_nodes(Interpolator interpolator, std::span<const T> xs, std::span<const T> ys) {
  throw_if_node_fault(node_fault(interpolator, xs, ys));
}

template <Scalar T>
std::optional<std::string> node_fault(Interpolator interpolator, std::span<const T> xs, std::span<const T> ys) {
  switch (interpolator) {
    case Interpolator::Linear: return LinearInterpolator<T>::node_fault(xs, ys);
    case Interpolator::LogLinear: return LogLinearInterpolator<T>::node_fault(xs, ys);
    case Interpolator::CubicSpline: return CubicSplineInterpolator<T>::node_fault(xs, ys);
  }
  throw InternalFault("Interpolator out of range");
}

// Passing another scheme's check is not enough: ordinates 1.0 and -0.5 suit Linear, but LogLinear
// would then take the logarithm of -0.5 and return NaN.
template <Scalar T>
T interpolate_on_checked_nodes(Interpolator interpolator, const T& x, std::span<const T> xs, std::span<const T> ys,
                               bool enable_extrapolation) {
  switch (interpolator) {
    case Interpolator::Linear:
      return LinearInterpolator<T>::interpolate_on_checked_nodes(x, xs, ys, enable_extrapolation);
    case Interpolator::LogLinear:
      return LogLinearInterpolator<T>::interpolate_on_checked_nodes(x, xs, ys, enable_extrapolation);
    case Interpolator::CubicSpline:
      return CubicSplineInterpolator<T>::interpolate_on_checked_nodes(x, xs, ys, enable_extrapolation);
  }
  throw InternalFault("Interpolator out of range");
}

// The header declares these instantiations extern, so other translation units link to the ones
// made here. Another scalar type needs its own line for each template.
template double interpolate<double>(Interpolator, const double&, std::span<const double>, std::span<const double>,
                                    bool);
template Dual interpolate<Dual>(Interpolator, const Dual&, std::span<const Dual>, std::span<const Dual>, bool);
template void check_nodes<double>(Interpolator, std::span<const double>, std::span<const double>);
template void check_nodes<Dual>(Interpolator, std::span<const Dual>, std::span<const Dual>);
template std::optional<std::string> node_fault<double>(Interpolator, std::span<const double>,
                                                       std::span<const double>);
template std::optional<std::string> node_fault<Dual>(Interpolator, std::span<const Dual>, std::span<const Dual>);
template double interpolate_on_checked_nodes<double>(Interpolator, const double&, std::span<const double>,
                                                     std::span<const double>, bool);
template Dual interpolate_on_checked_nodes<Dual>(Interpolator, const Dual&, std::span<const Dual>,
                                                 std::span<const Dual>, bool);

}  // namespace corvane
