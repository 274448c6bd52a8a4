// Domain: what the analysis of a script's numbers (DomainProcessor) knows of one number: a
// linear form c + a1 s1 + ... + ak sk in symbols, each a number the analysis does not follow (a
// market read, a payment's value, what a loop or two branches leave), and at most one capped
// term b min(x, y) or b max(x, y) of two such forms. Two reads of one variable share its
// symbols, so acc + (T - acc) comes out as T, and a TARN's acc + min(c, T - acc) as
// T + min(acc + c - T, 0): the comparison of that sum with T is the comparison of acc + c with
// T, which is what the cap hides from a path.
//
// A number with a capped term that a variable holds also gets a symbol of its own for the whole
// of it, `whole`: where a second capped term meets it, in a sum or as the argument of another
// min or max, the older one is read as its whole, and the same for every read of the variable,
// so that a TARN's coupons accrued over many dates still cancel against themselves.
//
// A domain is bounded: a form of more than kMaxTerms symbols, a capped term that has no whole
// to stand for it where another meets it, or a product of two unknown numbers is a new
// symbol. The analysis then knows less, never something wrong.
//
//   DomainScope scope;
//   const Domain acc = Domain::any(scope);
//   const Domain paid = combine(NodeKind::Add, acc, capped(NodeKind::Min, c, T - acc, 0, scope), scope);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "scripting/nodes/node.hpp"

namespace corvane {

struct LinearForm {
  static constexpr std::size_t kMaxTerms = 8;

  struct Term {
    std::uint64_t symbol;
    double coefficient;
    friend bool operator==(const Term&, const Term&) = default;
  };

  double constant = 0.0;
  // By symbol, none twice, no zero coefficient, at most kMaxTerms.
  std::vector<Term> terms;
  // The largest constant that went into `constant`: the scale of its rounding, so that a
  // difference of constants that rounding alone keeps from 0 can be read as 0.
  double magnitude = 0.0;
  // Whether `constant` is the very number a path computes: folded from constants alone, by the
  // evaluators' own operations. Otherwise symbols cancelled on the way, and a path's number may
  // differ from it by rounding.
  bool exact = true;

  bool is_constant() const { return terms.empty(); }
  friend bool operator==(const LinearForm& a, const LinearForm& b) {
    return a.constant == b.constant && a.terms == b.terms;
  }
};

// scale * min(first, second) or scale * max(first, second), made by the min or max node the
// analysis numbered `node`.
struct CappedTerm {
  std::size_t node = 0;
  bool is_min = true;
  double scale = 1.0;
  LinearForm first;
  LinearForm second;
  friend bool operator==(const CappedTerm&, const CappedTerm&) = default;
};

// The numbering of new symbols, shared by the domains of one analysis.
class DomainScope {
 public:
  std::uint64_t fresh() { return next_++; }

 private:
  std::uint64_t next_ = 1;
};

struct Domain {
  static Domain constant(double value);
  // A number the analysis does not follow: a new symbol.
  static Domain any(DomainScope& scope);

  // The constant the number is, if that is all it can be.
  std::optional<double> known() const;
  // The same, where every path computes that very number.
  std::optional<double> exact() const;

  // The number as one linear form: the linear part where there is no capped term, else its
  // whole, if it has one.
  std::optional<LinearForm> flat() const;

  LinearForm linear;
  std::optional<CappedTerm> capped;
  // The number as a linear form in symbols that stand for whole capped numbers, when known.
  std::optional<LinearForm> whole;
  friend bool operator==(const Domain&, const Domain&) = default;
};

// x op y for op Add, Sub, Mul, Div and Pow, and for Min and Max of two constants: a product of
// two unknown numbers, a quotient by one, a power of one are new symbols.
Domain combine(NodeKind op, const Domain& x, const Domain& y, DomainScope& scope);
// op x for Exp, Log and Neg.
Domain apply(NodeKind op, const Domain& x, DomainScope& scope);
// min(x, y) or max(x, y) (op Min or Max) made by the node numbered `node`: folded when both are
// constants, else a capped term of the two as flat forms, a new symbol where one has none.
Domain min_max(NodeKind op, const Domain& x, const Domain& y, std::size_t node, DomainScope& scope);

// What a variable holds of `value`: a capped number gets a new symbol for its whole.
Domain stored(Domain value, DomainScope& scope);

// How the comparison of a difference d with 0 reads, as the smoothed evaluator is to take it:
// Fixed when d is a constant though it moves with the market's numbers (its sides cancel),
// Capped or Floored when d is a constant plus a capped term whose other argument cancels the
// rest, v = first - second of that term, or second - first. `margin` is the capped term's node
// number, for the caller to turn into a margin slot. None when d is neither.
std::optional<DifferenceShape> difference_shape(const Domain& d);

}  // namespace corvane
