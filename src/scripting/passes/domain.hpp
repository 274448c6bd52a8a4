// Domain: what the analysis of a script's numbers (DomainProcessor) knows of one number: a linear
// form c + a1 s1 + ... + ak sk in symbols, each a number the analysis does not follow (a market
// read, a payment's value, what a loop, a min or max or two branches leave). Two reads of one
// variable share its symbols, so acc + (T - acc) comes out as T: a comparison whose sides move
// alike is known to compare a constant.
//
// A domain is bounded: a form of more than kMaxTerms symbols, or a product of two unknown numbers,
// is a new symbol. The analysis then knows less, never something wrong.
//
//   DomainScope scope;
//   const Domain s = Domain::any(scope);
//   combine(NodeKind::Add, s, combine(NodeKind::Sub, Domain::constant(0.05), s, scope), scope).known();  // 0.05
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

  LinearForm linear;
  friend bool operator==(const Domain&, const Domain&) = default;
};

// x op y for op Add, Sub, Mul, Div, Pow, Min and Max: a product of two unknown numbers, a quotient
// by one, a power of one, a min or max of one are new symbols.
Domain combine(NodeKind op, const Domain& x, const Domain& y, DomainScope& scope);
// op x for Exp, Log and Neg.
Domain apply(NodeKind op, const Domain& x, DomainScope& scope);

// The constant a difference is on every path, its sides moving alike or not at all, 0 where what
// is left is rounding of numbers that cancel; none when it moves.
std::optional<double> fixed_difference(const Domain& d);

}  // namespace corvane
