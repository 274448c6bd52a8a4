// The root of a decreasing scalar objective from a start bracket that need not hold it: the
// bracket is widened (the lower end downwards to a floor, the upper end upwards without a
// cap) until the objective changes sign, then narrowed by Brent's method, a bisection that
// takes an interpolation step wherever that lands well inside the bracket.
//
//   const double s = widening_root([&](double x) { return value_at(x) - target; }, {-0.05, 0.05, -10.0}, "bond root");
#pragma once

#include <functional>
#include <string_view>

namespace corvane {

struct WideningBracket {
  double lower;
  double upper;
  double floor;  // the lower end is never widened below it
};

// The root within 1e-12 of zero or a bracket narrower than 1e-14 (or than the resolution of
// the estimate). `subject` names the root in the messages: Solver "Could not bracket
// {subject}: f({lower})={f(lower)}, f({upper})={f(upper)}" (numbers in plain decimal) when
// no sign change is found, and also when the objective is NaN at an end or a trial point,
// since a NaN would otherwise pass every comparison and a bogus root be reported; an
// infinite value keeps its sign. Solver "{Subject} solve did not converge after 256
// iterations". The objective's own errors pass through.
double widening_root(const std::function<double(double)>& objective, WideningBracket start, std::string_view subject);

}  // namespace corvane
