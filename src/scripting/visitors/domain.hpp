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

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "scripting/nodes/node.hpp"

namespace corvane {

// At most N values, held in place: the analysis makes a form for every pair of values it
// combines, and a form that kept its symbols and choices on the heap cost more to make and copy
// than the arithmetic. Storage past the values held is never set nor read as values; a push
// past N is refused, and the caller says what that means.
template <class T, std::size_t N>
class BoundedList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  BoundedList() {}
  // The whole storage as bytes, of a size the compiler knows: cheaper than copying the values
  // held one by one, and bytes never set are only copied, never read as values.
  BoundedList(const BoundedList& other) : size_(other.size_) { std::memcpy(&items_, &other.items_, sizeof items_); }
  BoundedList& operator=(const BoundedList& other) {
    if (this == &other) return *this;
    size_ = other.size_;
    std::memcpy(&items_, &other.items_, sizeof items_);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + size_; }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + size_; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T& operator[](std::size_t i) { return items_[i]; }

  // False, and nothing added, when the list is full.
  [[nodiscard]] bool push_back(const T& value) {
    if (size_ == N) return false;
    items_[size_++] = value;
    return true;
  }
  void clear() { size_ = 0; }
  // The `count` values from `first` on in place of those held; count is at most N, and N
  // values from `first` on may be read (set or not): a copy of a size the compiler knows.
  void assign(const T* first, std::size_t count) {
    size_ = count;
    std::memcpy(&items_, first, sizeof items_);
  }
  // Keeps the values `keep` accepts, in order.
  template <class Keep>
  void keep_if(Keep&& keep) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < size_; ++k) {
      if (keep(items_[k])) items_[kept++] = items_[k];
    }
    size_ = kept;
  }

  friend bool operator==(const BoundedList& a, const BoundedList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // The count first, beside the form's constant: a sort reads both and the first values,
  // which then share a cache line.
  std::size_t size_ = 0;
  std::array<T, N> items_;
};

struct LinearForm {
  static constexpr std::size_t kMaxTerms = 8;
  static constexpr std::size_t kMaxChoices = 8;

  struct Term {
    std::uint64_t symbol;
    double coefficient;
    friend bool operator==(const Term&, const Term&) = default;
  };

  // Which value `alternative` of a variable's version `version` this value stands for.
  struct Choice {
    std::uint64_t version;
    std::size_t alternative;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  // Provided, so that a form made in place (emplace_back) is not first cleared whole: only the
  // fields below are set, and the lists' storage is left for the values pushed.
  LinearForm() {}

  double constant = 0.0;
  // By symbol, none twice, no zero coefficient.
  BoundedList<Term, kMaxTerms> terms;
  // By version, none twice: the latest versions kept.
  BoundedList<Choice, kMaxChoices> choices;
  // Whether the constant is the very number a path computes: folded from constants alone by
  // the evaluators' own operations. Otherwise symbols cancelled on the way, and a path's number
  // may differ from it by rounding.
  bool exact = true;
  // A sum of more symbols than a form names, whose terms stop at kMaxTerms: a combination
  // makes it a new symbol in the domain it returns, so no domain holds one.
  bool overfull = false;

  bool is_constant() const { return terms.empty(); }
};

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
  // The values a combination makes before they are sorted into a domain: kept from one
  // combination to the next, so that an analysis allocates it once.
  std::vector<LinearForm>& made() { return made_; }

 private:
  std::uint64_t next_ = 1;
  std::uint64_t spent_ = 0;
  std::vector<LinearForm> made_;
};

class Domain {
 public:
  static constexpr std::size_t kMaxForms = 64;
  static constexpr std::size_t kMaxTerms = LinearForm::kMaxTerms;
  static constexpr std::size_t kMaxChoices = LinearForm::kMaxChoices;

  // An exact constant.
  static Domain constant(double value);
  // A number the analysis does not follow: a new symbol.
  static Domain any(DomainScope& scope);
  // The values of either.
  static Domain join(const Domain& a, const Domain& b, DomainScope& scope);
  // The given values, bounded as every domain is. `forms` is worked on in place and left
  // holding them in no particular shape.
  static Domain of_forms(std::vector<LinearForm>& forms, DomainScope& scope);

  // The values as a read of the variable whose version `version` holds them gives them: each
  // marked as that version's alternative.
  Domain read_as(std::uint64_t version) const;

  // Never empty; in form order (the constants first, by value), each form once, which a join
  // relies on.
  std::span<const LinearForm> forms() const { return {forms_.get(), size_}; }
  // The one exact constant the number is, if that is all it can be.
  std::optional<double> known() const;
  // Whether every value is an exact constant: comparisons of such numbers can be decided.
  bool exact_constants() const;

 private:
  Domain(std::shared_ptr<const LinearForm[]> forms, std::size_t size) : forms_(std::move(forms)), size_(size) {}

  // A domain never changes once made: copies, which the analysis makes of every value it keeps
  // and every variable it reads, share its forms, held with their count of owners in one block.
  std::shared_ptr<const LinearForm[]> forms_;
  std::size_t size_ = 0;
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
