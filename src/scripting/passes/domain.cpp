#include "scripting/passes/domain.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {
namespace {

// A coefficient or a constant this small beside the numbers it came from is what rounding
// left of numbers that cancel.
constexpr double kCancelled = 1e-12;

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
  while (i != a.terms.end() || j != b.terms.end()) {
    if (j == b.terms.end() || (i != a.terms.end() && i->symbol < j->symbol)) {
      out.terms.push_back(*i++);
    } else if (i == a.terms.end() || j->symbol < i->symbol) {
      out.terms.push_back({j->symbol, factor * j->coefficient});
      ++j;
    } else {
      const double c = i->coefficient + factor * j->coefficient;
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

Domain of_form(LinearForm form) {
  Domain d;
  d.linear = std::move(form);
  return d;
}

// x times a number the same on every path: every coefficient, the capped term's included.
Domain scaled(const Domain& x, double factor, DomainScope& scope) {
  if (!std::isfinite(factor)) return Domain::any(scope);
  if (factor == 0.0 && x.known()) return Domain::constant(*x.known() * factor);
  if (factor == 0.0) return Domain::constant(0.0);
  Domain out;
  out.linear = times(x.linear, factor);
  out.capped = x.capped;
  if (out.capped) out.capped->scale *= factor;
  if (x.whole) out.whole = times(*x.whole, factor);
  return out;
}

// The older of two capped terms, by node number, is read as its number's whole.
Domain added(const Domain& x, const Domain& y, double factor, DomainScope& scope) {
  if (x.capped && y.capped) {
    const bool x_older = x.capped->node < y.capped->node;
    const std::optional<LinearForm> older = x_older ? x.flat() : y.flat();
    if (!older) return Domain::any(scope);
    return x_older ? added(of_form(*older), y, factor, scope) : added(x, of_form(*older), factor, scope);
  }
  std::optional<LinearForm> linear = sum(x.linear, y.linear, factor);
  if (!linear) return Domain::any(scope);
  Domain out;
  out.linear = std::move(*linear);
  if (x.capped) out.capped = x.capped;
  if (y.capped) {
    out.capped = y.capped;
    out.capped->scale *= factor;
  }
  const std::optional<LinearForm> flat_x = x.flat();
  const std::optional<LinearForm> flat_y = y.flat();
  if (out.capped && flat_x && flat_y) out.whole = sum(*flat_x, *flat_y, factor);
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

std::optional<LinearForm> Domain::flat() const {
  if (!capped) return linear;
  return whole;
}

std::optional<double> Domain::exact() const {
  if (!linear.exact) return std::nullopt;
  return known();
}

std::optional<double> Domain::known() const {
  if (capped || !linear.is_constant()) return std::nullopt;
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

Domain min_max(NodeKind op, const Domain& x, const Domain& y, std::size_t node, DomainScope& scope) {
  if (x.known() && y.known()) return combine(op, x, y, scope);
  std::optional<LinearForm> first = x.flat();
  std::optional<LinearForm> second = y.flat();
  if (!first || !second) return Domain::any(scope);
  Domain out;
  out.capped = CappedTerm{node, op == NodeKind::Min, 1.0, std::move(*first), std::move(*second)};
  return out;
}

// A whole of one symbol is kept, so that a copy of the variable cancels against it; a longer one
// would grow by a symbol with every coupon a TARN accrues, and is replaced.
Domain stored(Domain value, DomainScope& scope) {
  const bool one_symbol =
      value.whole && value.whole->constant == 0.0 && value.whole->terms.size() == 1 && value.whole->terms[0].coefficient == 1.0;
  if (value.capped && !one_symbol) value.whole = Domain::any(scope).linear;
  return value;
}

// With K = L + s A_j a constant k: d = L + s min(A_i, A_j) = k + s min(A_i - A_j, 0), and as
// much with max; a negative s turns one into the other.
std::optional<DifferenceShape> difference_shape(const Domain& d) {
  if (!d.capped) {
    if (!d.linear.is_constant()) return std::nullopt;
    const double k = cancelled(d.linear.constant, d.linear.magnitude) ? 0.0 : d.linear.constant;
    return DifferenceShape{DifferenceShape::Kind::Fixed, k, 1.0, 1.0, 0};
  }
  const CappedTerm& cap = *d.capped;
  if (cap.scale == 0.0 || !std::isfinite(cap.scale)) return std::nullopt;
  for (const bool second_is_cap : {true, false}) {
    const LinearForm& cap_form = second_is_cap ? cap.second : cap.first;
    const std::optional<LinearForm> k_form = sum(d.linear, cap_form, cap.scale);
    if (!k_form || !k_form->is_constant() || !std::isfinite(k_form->constant)) continue;
    const double k = cancelled(k_form->constant, k_form->magnitude) ? 0.0 : k_form->constant;
    const bool positive = cap.scale > 0.0;
    DifferenceShape shape;
    shape.kind = cap.is_min == positive ? DifferenceShape::Kind::Capped : DifferenceShape::Kind::Floored;
    shape.offset = k;
    shape.scale = std::fabs(cap.scale);
    shape.sign = (second_is_cap ? 1.0 : -1.0) * (positive ? 1.0 : -1.0);
    shape.margin = cap.node;
    return shape;
  }
  return std::nullopt;
}

}  // namespace corvane
