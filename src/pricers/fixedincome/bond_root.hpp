// The bracketing root search of bond analytics, shared by the spread and the yield solves:
// the objective falls as its argument rises, the bracket is widened from a start pair
// (downwards to a floor, upwards without a cap) and then narrowed by Brent's method.
//
//   const double s = bond_root([&](double x) { return value_at(x) - target; }, {-0.05, 0.05, -10.0});
#pragma once

#include <functional>
#include <string>

namespace corvane {

struct BondRootBracket {
  double lo;
  double hi;
  double floor;  // the lower end is never widened below it
};

// The root of the decreasing `objective`, within 1e-12 of zero or a bracket narrower than
// 1e-14 (or than the resolution of the estimate). Solver "Could not bracket bond root: f({lo})={f(lo)}, f({hi})={f(hi)}" (numbers
// in plain decimal) when no sign change is found, and also when the objective is NaN at
// an end or a trial point, since a NaN would otherwise pass every comparison and a bogus root
// be reported; an infinite value keeps its sign. Solver "Bond root solve did not converge
// after 256 iterations". The objective's own errors pass through.
double bond_root(const std::function<double(double)>& objective, BondRootBracket start);

// A number as the solver messages print it: the shortest decimal that reads back to the
// same value, without exponent ("-10", "0.0000001"), or NaN, inf, -inf.
std::string plain_decimal(double value);

}  // namespace corvane
