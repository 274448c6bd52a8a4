// Gauss-Legendre quadrature for tests that check a closed form against an integral: the n
// nodes and weights on [0, 1], by Newton's method on the Legendre polynomial. Exact for
// polynomials of degree 2n - 1, and to rounding for the smooth exponentials the tests meet
// once their intervals are short against the exponent.
//
//   const auto rule = testing::gauss_legendre(24);
//   double integral = 0.0;  for (std::size_t i = 0; i < rule.nodes.size(); ++i) integral += rule.weights[i] * f(rule.nodes[i]);
#pragma once

#include <cmath>
#include <vector>

namespace corvane::testing {

struct QuadratureRule {
  std::vector<double> nodes;
  std::vector<double> weights;
};

inline QuadratureRule gauss_legendre(int n) {
  QuadratureRule rule{std::vector<double>(n), std::vector<double>(n)};
  for (int i = 0; i < n; ++i) {
    double x = std::cos(M_PI * (i + 0.75) / (n + 0.5));
    double derivative = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    rule.nodes[i] = 0.5 * (1.0 - x);
    rule.weights[i] = 1.0 / ((1.0 - x * x) * derivative * derivative);
  }
  return rule;
}

}  // namespace corvane::testing
