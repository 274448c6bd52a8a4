/*
 * Arithmetic on linear forms, in which a symbol present in both operands can cancel. Two constants
 * are folded directly; a sum, or a product with or quotient by a constant, is worked out term by
 * term; the rest gets a fresh symbol from the caller's DomainScope. Domains that are combined must
 * come from one scope, or unrelated numbers could share a symbol and cancel. Each result also
 * carries a rounding scale and an exactness flag, which fixed_difference and exact() rely on.
 */
#include "scripting/passes/domain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {
namespace {

// A coefficient or a constant this small beside the numbers it came from is what rounding
// left of numbers that cancel.
constexpr double kCancelled = 1e-12;

// The bound is inclusive, so 0 beside magnitude 0 counts as cancelled; a NaN never does.
bool cancelled(double value, double magnitude) { return std::fabs(value) <= kCancelled * magnitude; }

// a + factor * b, or nothing when the sum names more symbols than a form holds.
std::optional<LinearForm> sum(const LinearForm& a, const LinearForm& b, double factor) {
  LinearForm out;
  out.constant = a.constant + factor * b.constant;
  out.exact = a.exact && b.exact && a.terms.empty() && b.terms.empty();
  out.magnitude = std::fmax(std::fmax(a.magnitude, std::fabs(factor) * b.magnitude), std::fabs(out.constant));
  out.terms.reserve(a.terms.size() + b.terms.size());
  auto i = a.terms.begin();
  auto j = b.terms.begin();
  // A merge of two lists sorted by symbol, which leaves the result sorted and free of duplicates.
  // Unsorted input would let a shared symbol pass unmatched and appear twice.
  while (i != a.terms.end() || j != b.terms.end()) {
    if (j == b.terms.end() || (i != a.terms.end() && i->symbol < j->symbol)) {
      out.terms.push_back(*i++);
    } else if (i == a.terms.end() || j->symbol < i->symbol) {
      out.terms.push_back({j->symbol, factor * j->coefficient});
      ++j;
    } else {
      const double c = i->coefficient + factor * j->coefficient;
      // Coefficients 0.3 and -(0.1 + 0.2) leave about -5.6e-17; keeping that term would make a
      // constant look as if it moved.
      if (!cancelled(c, std::fmax(std::fabs(i->coefficient), std::fabs(factor * j->coefficient)))) {
        out.terms.push_back({i->symbol, c});
      }
      ++i;
      ++j;
    }
  }
  if (out.terms.size() > LinearForm::kMaxTerms) return std::nullopt;
  return out;
}

LinearForm times(const LinearForm& a, double factor) {
  LinearForm out;
  out.constant = a.constant * factor;
  out.exact = a.exact && a.terms.empty();
  out.magnitude = a.magnitude * std::fabs(factor);
  out.terms.reserve(a.terms.size());
  for (const LinearForm::Term& t : a.terms) out.terms.push_back({t.symbol, t.coefficient * factor});
  return out;
}

// x times a number the same on every path.
Domain scaled(const Domain& x, double factor, DomainScope& scope) {
  if (!std::isfinite(factor)) return Domain::any(scope);
  // Scaling the terms by 0 would leave zero coefficients, which a form must not hold, so the
  // symbols are dropped here.
  if (factor == 0.0) return Domain::constant(x.known() ? *x.known() * factor : 0.0);
  Domain out;
  out.linear = times(x.linear, factor);
  return out;
}

Domain added(const Domain& x, const Domain& y, double factor, DomainScope& scope) {
  std::optional<LinearForm> linear = sum(x.linear, y.linear, factor);
  if (!linear) return Domain::any(scope);
  Domain out;
  out.linear = std::move(*linear);
  return out;
}

// The smaller or larger of two numbers, a NaN passed over, as the evaluators take them.
double folded_min_max(bool is_min, double a, double b) { return is_min ? std::fmin(a, b) : std::fmax(a, b); }

}  // namespace

Domain Domain::constant(double value) {
  Domain d;
  d.linear.constant = value;
  d.linear.magnitude = std::fabs(value);
  return d;
}

Domain Domain::any(DomainScope& scope) {
  Domain d;
  d.linear.terms.push_back({scope.fresh(), 1.0});
  return d;
}

std::optional<double> Domain::exact() const {
  if (!linear.exact) return std::nullopt;
  return known();
}

std::optional<double> Domain::known() const {
  if (!linear.is_constant()) return std::nullopt;
  return linear.constant;
}

namespace {

Domain combined(NodeKind op, const Domain& x, const Domain& y, DomainScope& scope) {
  const std::optional<double> a = x.known();
  const std::optional<double> b = y.known();
  switch (op) {
    case NodeKind::Add:
      if (a && b) return Domain::constant(*a + *b);
      return added(x, y, 1.0, scope);
    case NodeKind::Sub:
      if (a && b) return Domain::constant(*a - *b);
      return added(x, y, -1.0, scope);
    case NodeKind::Mul:
      if (a && b) return Domain::constant(*a * *b);
      if (a) return scaled(y, *a, scope);
      if (b) return scaled(x, *b, scope);
      return Domain::any(scope);
    case NodeKind::Div:
      if (a && b) return Domain::constant(*a / *b);
      // Only a constant divisor keeps the form linear. An unknown over 0 becomes a new symbol,
      // while a constant over 0 was folded above to an infinity or NaN.
      if (b && *b != 0.0) return scaled(x, 1.0 / *b, scope);
      return Domain::any(scope);
    case NodeKind::Pow:
      if (a && b) return Domain::constant(std::pow(*a, *b));
      return Domain::any(scope);
    case NodeKind::Min:
    case NodeKind::Max:
      if (a && b) return Domain::constant(folded_min_max(op == NodeKind::Min, *a, *b));
      return Domain::any(scope);
    default:
      return Domain::any(scope);
  }
}

}  // namespace

Domain combine(NodeKind op, const Domain& x, const Domain& y, DomainScope& scope) {
  Domain out = combined(op, x, y, scope);
  // Domain::constant marks its result exact whatever it was folded from. With s + (0.05 - s) known
  // as 0.05 but inexact, adding 1 folds to 1.05, which must stay inexact or a comparison would be
  // decided on it.
  if (!x.linear.exact || !y.linear.exact) out.linear.exact = false;
  return out;
}

Domain apply(NodeKind op, const Domain& x, DomainScope& scope) {
  if (op == NodeKind::Neg) return scaled(x, -1.0, scope);
  const std::optional<double> a = x.known();
  if (!a || (op != NodeKind::Exp && op != NodeKind::Log)) return Domain::any(scope);
  Domain out = Domain::constant(op == NodeKind::Exp ? std::exp(*a) : std::log(*a));
  out.linear.exact = x.linear.exact;
  return out;
}

std::optional<double> fixed_difference(const Domain& d) {
  if (!d.linear.is_constant()) return std::nullopt;
  // For (s + (0.1 + 0.2)) - (s + 0.3) the constant left is about 5.6e-17 beside a magnitude of
  // 0.3, within the 3e-13 allowed, so the answer is 0.
  return cancelled(d.linear.constant, d.linear.magnitude) ? 0.0 : d.linear.constant;
}

}  // namespace corvane
