// Domain: what the compile-time analysis of a script (DomainProcessor) knows of a number: the
// values it can take on a path, each a constant or a linear form in opaque numbers. A symbol
// stands for a number the analysis does not follow (a market read, a payment's value, what a
// loop changes), and two reads of one variable share its symbols, so that acc + (T - acc)
// comes out as T. The blends of these values that smoothed ifs make lie between them.
//
// A constant value is a point the number sits on with positive probability: a count, a value
// set to a constant in a branch, a capped or floored value. A form with symbols is a number
// spread over the paths, a rate say, which sits on no point but by chance.
//
// A value read from a variable remembers which of the variable's values it stands for, and
// values combine only with values of the same choices: acc + (T - acc) pairs each value of acc
// with itself, so that the target comes out as T alone and not beside every difference of two
// values of acc, which would crowd the domain.
//
// A domain is bounded: beyond kMaxForms values its forms with symbols become one new symbol,
// and beyond kMaxForms constants it becomes a new symbol alone ("any"); a form of more than
// kMaxTerms symbols becomes a new symbol too. The analysis then knows less, never something
// wrong.
//
//   DomainScope scope;
//   const Domain count = Domain::join(Domain::constant(0), Domain::constant(1), scope);
//   combine(NodeKind::Sub, count, Domain::constant(1), scope);   // the values -1 and 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "scripting/nodes/node.hpp"

namespace corvane {

// What the domains of one analysis share: the numbering of new symbols, in the order they are
// made, and the pairs of values the analysis may still combine. A script's text is untrusted:
// past kMaxPairs every combination is a new symbol, and the analysis costs at most that many
// pairs, however long the script.
class DomainScope {
 public:
  static constexpr std::uint64_t kMaxPairs = std::uint64_t{1} << 22;

  std::uint64_t fresh() { return next_++; }
  // Whether `pairs` more fit; if they do, they are counted.
  bool spend(std::uint64_t pairs) {
    if (pairs > kMaxPairs - spent_) return false;
    spent_ += pairs;
    return true;
  }

 private:
  std::uint64_t next_ = 1;
  std::uint64_t spent_ = 0;
};

struct LinearForm {
  struct Term {
    std::uint64_t symbol = 0;
    double coefficient = 0.0;
    friend bool operator==(const Term&, const Term&) = default;
  };

  // Which value `alternative` of a variable's version `version` this value stands for.
  struct Choice {
    std::uint64_t version = 0;
    std::size_t alternative = 0;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  double constant = 0.0;
  // By symbol, none twice, no zero coefficient.
  std::vector<Term> terms;
  // By version, none twice, at most kMaxChoices: the latest versions kept.
  std::vector<Choice> choices;
  // Whether the constant is the very number a path computes: folded from constants alone by
  // the evaluators' own operations. Otherwise symbols cancelled on the way, and a path's number
  // may differ from it by rounding.
  bool exact = true;

  bool is_constant() const { return terms.empty(); }
};

class Domain {
 public:
  static constexpr std::size_t kMaxForms = 64;
  static constexpr std::size_t kMaxTerms = 8;
  static constexpr std::size_t kMaxChoices = 8;

  // An exact constant.
  static Domain constant(double value);
  // A number the analysis does not follow: a new symbol.
  static Domain any(DomainScope& scope);
  // The values of either.
  static Domain join(const Domain& a, const Domain& b, DomainScope& scope);
  // The given values, bounded as every domain is.
  static Domain of_forms(std::vector<LinearForm> forms, DomainScope& scope);

  // The values as a read of the variable whose version `version` holds them gives them: each
  // marked as that version's alternative.
  Domain read_as(std::uint64_t version) const;

  // Never empty.
  const std::vector<LinearForm>& forms() const { return forms_; }
  // The one exact constant the number is, if that is all it can be.
  std::optional<double> known() const;
  // Whether every value is an exact constant: comparisons of such numbers can be decided.
  bool exact_constants() const;

 private:
  Domain() = default;

  std::vector<LinearForm> forms_;
};

// The values of x op y, op one of Add, Sub, Mul, Div, Pow, Min and Max, for every pair of
// their values that make no two choices of one version: a product of two forms with symbols,
// a quotient by one, a power of one are new symbols. A new symbol alone once the scope has
// spent its pairs.
Domain combine(NodeKind op, const Domain& x, const Domain& y, DomainScope& scope);
// The values of op x, op one of Exp, Log and Neg.
Domain apply(NodeKind op, const Domain& x, DomainScope& scope);

// Where a smoothed comparison's difference, of domain `difference`, can sit exactly, for a
// comparison of kind `kind` (Equal, Superior or SuperiorOrEqual): nothing for a difference that
// may be infinite or NaN, whose shape the centred ramp keeps.
ThresholdPoints threshold_points(NodeKind kind, const Domain& difference);

}  // namespace corvane
