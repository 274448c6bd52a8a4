#include "scripting/visitors/domain.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// The tolerance of == in the evaluators.
constexpr double kPointTolerance = std::numeric_limits<double>::epsilon();
// Symbols that cancel leave the rounding of their coefficients and constants behind: a sum this
// small beside its parts is the zero it stands for, which is what a path computes up to its own
// rounding.
constexpr double kCancelledSum = 64.0 * std::numeric_limits<double>::epsilon();

double cancelled(double sum, double a, double b) {
  return std::fabs(sum) <= kCancelledSum * std::fmax(std::fabs(a), std::fabs(b)) ? 0.0 : sum;
}

LinearForm symbol_form(DomainScope& scope) { return {0.0, {{scope.fresh(), 1.0}}, {}, false}; }

LinearForm constant_form(double value, bool exact) { return {value, {}, {}, exact}; }

// x + y, or x - y: the constant as a path folds it, the coefficients of each symbol added.
LinearForm sum(const LinearForm& x, const LinearForm& y, bool subtract) {
  LinearForm out;
  const double sign = subtract ? -1.0 : 1.0;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < x.terms.size() || j < y.terms.size()) {
    if (j == y.terms.size() || (i < x.terms.size() && x.terms[i].symbol < y.terms[j].symbol)) {
      out.terms.push_back(x.terms[i++]);
    } else if (i == x.terms.size() || y.terms[j].symbol < x.terms[i].symbol) {
      out.terms.push_back({y.terms[j].symbol, sign * y.terms[j].coefficient});
      ++j;
    } else {
      const double a = x.terms[i].coefficient;
      const double b = sign * y.terms[j].coefficient;
      const double c = cancelled(a + b, a, b);
      if (c != 0.0) out.terms.push_back({x.terms[i].symbol, c});
      ++i;
      ++j;
    }
  }
  out.constant = subtract ? x.constant - y.constant : x.constant + y.constant;
  out.exact = x.exact && y.exact && x.is_constant() && y.is_constant();
  if (!out.exact) out.constant = cancelled(out.constant, x.constant, y.constant);
  return out;
}

// x times a constant factor; none for a factor that is no finite number.
std::optional<LinearForm> scaled(const LinearForm& x, double factor) {
  if (!std::isfinite(factor)) return std::nullopt;
  LinearForm out{x.constant * factor, {}, {}, false};
  for (const LinearForm::Term& t : x.terms) {
    if (t.coefficient * factor != 0.0) out.terms.push_back({t.symbol, t.coefficient * factor});
  }
  return out;
}

// min or max of two constants as the evaluators pick it: the later one only when it is
// strictly smaller (larger), so a NaN first stays and a NaN second is passed over.
LinearForm picked(NodeKind op, const LinearForm& x, const LinearForm& y) {
  const bool later = op == NodeKind::Min ? y.constant < x.constant : y.constant > x.constant;
  const bool exact = x.exact && y.exact && !std::isnan(x.constant) && !std::isnan(y.constant);
  return constant_form(later ? y.constant : x.constant, exact);
}

bool same_form(const LinearForm& a, const LinearForm& b) {
  return std::bit_cast<std::uint64_t>(a.constant) == std::bit_cast<std::uint64_t>(b.constant) && a.terms == b.terms;
}

// The choices of a value made of two: none where they pick two values of one version.
std::optional<std::vector<LinearForm::Choice>> merged_choices(const std::vector<LinearForm::Choice>& a,
                                                              const std::vector<LinearForm::Choice>& b) {
  std::vector<LinearForm::Choice> out;
  out.reserve(a.size() + b.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].version < b[j].version)) {
      out.push_back(a[i++]);
    } else if (i == a.size() || b[j].version < a[i].version) {
      out.push_back(b[j++]);
    } else {
      if (a[i].alternative != b[j].alternative) return std::nullopt;
      out.push_back(a[i]);
      ++i;
      ++j;
    }
  }
  // Forgetting a choice only lets more pairs combine.
  if (out.size() > Domain::kMaxChoices) out.erase(out.begin(), out.end() - Domain::kMaxChoices);
  return out;
}

// The choices two merged values share.
std::vector<LinearForm::Choice> common_choices(const std::vector<LinearForm::Choice>& a,
                                               const std::vector<LinearForm::Choice>& b) {
  std::vector<LinearForm::Choice> out;
  for (const LinearForm::Choice& c : a) {
    if (std::find(b.begin(), b.end(), c) != b.end()) out.push_back(c);
  }
  return out;
}

// A total order of forms, for sorting them out of the order they were made in: constants
// first, by value (NaN last), then the rest by their symbols. Values of one form are neighbours
// whatever their choices.
bool form_before(const LinearForm& a, const LinearForm& b) {
  if (a.terms.size() != b.terms.size()) return a.terms.size() < b.terms.size();
  for (std::size_t k = 0; k < a.terms.size(); ++k) {
    if (a.terms[k].symbol != b.terms[k].symbol) return a.terms[k].symbol < b.terms[k].symbol;
    const auto ca = std::bit_cast<std::uint64_t>(a.terms[k].coefficient);
    const auto cb = std::bit_cast<std::uint64_t>(b.terms[k].coefficient);
    if (ca != cb) return ca < cb;
  }
  if (std::isnan(a.constant) || std::isnan(b.constant)) {
    if (!std::isnan(a.constant)) return true;
    if (!std::isnan(b.constant)) return false;
  } else if (a.constant != b.constant) {
    return a.constant < b.constant;
  }
  return std::bit_cast<std::uint64_t>(a.constant) < std::bit_cast<std::uint64_t>(b.constant);
}

// The values of x op y for one pair of values, appended to `out`, without the choices.
void combine_values(NodeKind op, const LinearForm& x, const LinearForm& y, DomainScope& scope,
                    std::vector<LinearForm>& out) {
  const bool constants = x.is_constant() && y.is_constant();
  const bool exact = x.exact && y.exact;
  switch (op) {
    case NodeKind::Add:
    case NodeKind::Sub:
      out.push_back(sum(x, y, op == NodeKind::Sub));
      return;
    case NodeKind::Mul: {
      if (constants) {
        out.push_back(constant_form(x.constant * y.constant, exact));
        return;
      }
      std::optional<LinearForm> product = y.is_constant() ? scaled(x, y.constant)
                                          : x.is_constant() ? scaled(y, x.constant)
                                                            : std::nullopt;
      out.push_back(product ? std::move(*product) : symbol_form(scope));
      return;
    }
    case NodeKind::Div: {
      if (constants) {
        out.push_back(constant_form(x.constant / y.constant, exact));
        return;
      }
      std::optional<LinearForm> quotient =
          y.is_constant() && y.constant != 0.0 ? scaled(x, 1.0 / y.constant) : std::nullopt;
      out.push_back(quotient ? std::move(*quotient) : symbol_form(scope));
      return;
    }
    case NodeKind::Pow:
      out.push_back(constants ? constant_form(std::pow(x.constant, y.constant), exact) : symbol_form(scope));
      return;
    case NodeKind::Min:
    case NodeKind::Max:
      // Whichever is picked, the number is one of the two.
      if (constants) {
        out.push_back(picked(op, x, y));
      } else {
        out.push_back(x);
        if (!same_form(x, y)) out.push_back(y);
      }
      return;
    default:
      throw InternalFault("no domain of a " + std::string(name(op)) + " node of two operands");
  }
}

// The values of x op y for one pair of values, under the choices of both; none when they
// cannot be the values of one path.
void combine_pair(NodeKind op, const LinearForm& x, const LinearForm& y, DomainScope& scope,
                  std::vector<LinearForm>& out) {
  std::optional<std::vector<LinearForm::Choice>> choices = merged_choices(x.choices, y.choices);
  if (!choices) return;
  const std::size_t first = out.size();
  combine_values(op, x, y, scope, out);
  for (std::size_t k = first; k < out.size(); ++k) out[k].choices = *choices;
}

}  // namespace

Domain Domain::constant(double value) {
  Domain d;
  d.forms_.push_back(constant_form(value, true));
  return d;
}

Domain Domain::any(DomainScope& scope) {
  Domain d;
  d.forms_.push_back(symbol_form(scope));
  return d;
}

Domain Domain::of_forms(std::vector<LinearForm> forms, DomainScope& scope) {
  if (forms.empty()) throw InternalFault("a domain of no value");
  for (LinearForm& f : forms) {
    if (f.terms.size() > kMaxTerms) f = symbol_form(scope);
  }
  std::sort(forms.begin(), forms.end(), form_before);
  std::vector<LinearForm> unique;
  unique.reserve(forms.size());
  for (LinearForm& f : forms) {
    if (!unique.empty() && same_form(unique.back(), f)) {
      unique.back().exact = unique.back().exact && f.exact;
      unique.back().choices = common_choices(unique.back().choices, f.choices);
    } else {
      unique.push_back(std::move(f));
    }
  }
  if (unique.size() > kMaxForms) {
    // The points are what the comparisons need; the forms with symbols, spread over the
    // paths, are one unknown number as well as many.
    std::vector<LinearForm> points;
    for (LinearForm& f : unique) {
      if (f.is_constant()) points.push_back(std::move(f));
    }
    if (points.size() >= kMaxForms) points.clear();
    points.push_back(symbol_form(scope));
    unique = std::move(points);
  }
  Domain d;
  d.forms_ = std::move(unique);
  return d;
}

Domain Domain::read_as(std::uint64_t version) const {
  Domain read = *this;
  // One value is no choice.
  if (read.forms_.size() == 1) return read;
  for (std::size_t k = 0; k < read.forms_.size(); ++k) {
    std::vector<LinearForm::Choice>& choices = read.forms_[k].choices;
    const auto at = std::find_if(choices.begin(), choices.end(),
                                 [&](const LinearForm::Choice& c) { return c.version > version; });
    choices.insert(at, {version, k});
    if (choices.size() > kMaxChoices) choices.erase(choices.begin());
  }
  return read;
}

Domain Domain::join(const Domain& a, const Domain& b, DomainScope& scope) {
  std::vector<LinearForm> forms = a.forms_;
  forms.insert(forms.end(), b.forms_.begin(), b.forms_.end());
  return of_forms(std::move(forms), scope);
}

std::optional<double> Domain::known() const {
  if (forms_.size() != 1 || !forms_.front().is_constant() || !forms_.front().exact) return std::nullopt;
  return forms_.front().constant;
}

bool Domain::exact_constants() const {
  return std::all_of(forms_.begin(), forms_.end(), [](const LinearForm& f) { return f.is_constant() && f.exact; });
}

Domain combine(NodeKind op, const Domain& x, const Domain& y, DomainScope& scope) {
  // At most kMaxForms squared pairs, within what the analysis may still spend.
  if (!scope.spend(x.forms().size() * y.forms().size())) return Domain::any(scope);
  std::vector<LinearForm> out;
  out.reserve(x.forms().size() * y.forms().size());
  for (const LinearForm& a : x.forms()) {
    for (const LinearForm& b : y.forms()) combine_pair(op, a, b, scope, out);
  }
  // Choices that rule out every pair come from no path the analysis can name.
  if (out.empty()) return Domain::any(scope);
  return Domain::of_forms(std::move(out), scope);
}

Domain apply(NodeKind op, const Domain& x, DomainScope& scope) {
  std::vector<LinearForm> out;
  out.reserve(x.forms().size());
  for (const LinearForm& f : x.forms()) {
    switch (op) {
      case NodeKind::Neg: {
        LinearForm negated{-f.constant, f.terms, f.choices, f.exact};
        for (LinearForm::Term& t : negated.terms) t.coefficient = -t.coefficient;
        out.push_back(std::move(negated));
        break;
      }
      case NodeKind::Exp:
      case NodeKind::Log:
        out.push_back(f.is_constant()
                          ? constant_form(op == NodeKind::Exp ? std::exp(f.constant) : std::log(f.constant), f.exact)
                          : symbol_form(scope));
        out.back().choices = f.choices;
        break;
      default:
        throw InternalFault("no domain of a " + std::string(name(op)) + " node of one operand");
    }
  }
  return Domain::of_forms(std::move(out), scope);
}

ThresholdPoints threshold_points(NodeKind kind, const Domain& difference) {
  ThresholdPoints points;
  points.only_points = true;
  for (const LinearForm& f : difference.forms()) {
    if (!f.is_constant()) {
      points.only_points = false;
      continue;
    }
    const double c = f.constant;
    if (!std::isfinite(c)) return {};
    const bool at_zero = kind == NodeKind::Equal ? std::fabs(c) < kPointTolerance : c == 0.0;
    if (at_zero) {
      points.at_zero = true;
    } else if (c < 0.0) {
      points.below = points.below ? std::fmax(*points.below, c) : c;
    } else {
      points.above = points.above ? std::fmin(*points.above, c) : c;
    }
  }
  return points;
}

}  // namespace corvane
