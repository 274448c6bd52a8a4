#include "scripting/visitors/domain.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "scripting/visitors/equality_tolerance.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Symbols that cancel leave the rounding of their coefficients and constants behind: a sum this
// small beside its parts is the zero it stands for, which is what a path computes up to its own
// rounding.
constexpr double kCancelledSum = 64.0 * std::numeric_limits<double>::epsilon();

// Two NaNs of different signs are two forms (same_form compares bits), and of two NaN operands
// the hardware returns the one the compiler happens to put first: the analysis takes the first
// operand's NaN itself, so that no build of it differs from another.
double added(double a, double b) { return std::isnan(a) ? a : a + b; }
double subtracted(double a, double b) { return std::isnan(a) ? a : a - b; }
double multiplied(double a, double b) { return std::isnan(a) ? a : a * b; }
double divided(double a, double b) { return std::isnan(a) ? a : a / b; }

double cancelled(double sum, double a, double b) {
  return std::fabs(sum) <= kCancelledSum * std::fmax(std::fabs(a), std::fabs(b)) ? 0.0 : sum;
}

// Each of these writes one value into a form just made, whose choices are set apart.
void set_symbol(LinearForm& out, DomainScope& scope) {
  out.exact = false;
  (void)out.terms.push_back({scope.fresh(), 1.0});
}

void set_constant(LinearForm& out, double value, bool exact) {
  out.constant = value;
  out.exact = exact;
}

LinearForm symbol_form(DomainScope& scope) {
  LinearForm out;
  set_symbol(out, scope);
  return out;
}

LinearForm constant_form(double value, bool exact) {
  LinearForm out;
  set_constant(out, value, exact);
  return out;
}

// x + y, or x - y: the constant as a path folds it, the coefficients of each symbol added. A
// sum of more symbols than a form names is left overfull, its other fields unset.
void set_sum(LinearForm& out, const LinearForm& x, const LinearForm& y, bool subtract) {
  const double sign = subtract ? -1.0 : 1.0;
  const auto add_term = [&out](const LinearForm::Term& t) {
    if (!out.terms.push_back(t)) out.overfull = true;
    return !out.overfull;
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < x.terms.size() || j < y.terms.size()) {
    if (j == y.terms.size() || (i < x.terms.size() && x.terms[i].symbol < y.terms[j].symbol)) {
      if (!add_term(x.terms[i++])) return;
    } else if (i == x.terms.size() || y.terms[j].symbol < x.terms[i].symbol) {
      if (!add_term({y.terms[j].symbol, multiplied(y.terms[j].coefficient, sign)})) return;
      ++j;
    } else {
      const double a = x.terms[i].coefficient;
      const double b = multiplied(y.terms[j].coefficient, sign);
      const double c = cancelled(added(a, b), a, b);
      if (c != 0.0 && !add_term({x.terms[i].symbol, c})) return;
      ++i;
      ++j;
    }
  }
  out.constant = subtract ? subtracted(x.constant, y.constant) : added(x.constant, y.constant);
  out.exact = x.exact && y.exact && x.is_constant() && y.is_constant();
  if (!out.exact) out.constant = cancelled(out.constant, x.constant, y.constant);
}

// x times a constant factor; false, and nothing written, for a factor that is no finite number.
bool set_scaled(LinearForm& out, const LinearForm& x, double factor) {
  if (!std::isfinite(factor)) return false;
  set_constant(out, x.constant * factor, false);
  for (const LinearForm::Term& t : x.terms) {
    // No more terms than x has.
    if (t.coefficient * factor != 0.0) (void)out.terms.push_back({t.symbol, t.coefficient * factor});
  }
  return true;
}

// min or max of two constants as the evaluators pick it: the later one only when it is
// strictly smaller (larger), so a NaN first stays and a NaN second is passed over.
void set_picked(LinearForm& out, NodeKind op, const LinearForm& x, const LinearForm& y) {
  const bool later = op == NodeKind::Min ? y.constant < x.constant : y.constant > x.constant;
  const bool exact = x.exact && y.exact && !std::isnan(x.constant) && !std::isnan(y.constant);
  set_constant(out, later ? y.constant : x.constant, exact);
}

bool same_form(const LinearForm& a, const LinearForm& b) {
  return std::bit_cast<std::uint64_t>(a.constant) == std::bit_cast<std::uint64_t>(b.constant) && a.terms == b.terms;
}

using Choices = BoundedList<LinearForm::Choice, LinearForm::kMaxChoices>;

// The choices of a value made of two, in order of version, into `all`; their number, or none
// where they pick two values of one version.
using AllChoices = std::array<LinearForm::Choice, 2 * LinearForm::kMaxChoices>;
std::optional<std::size_t> merged_choices(const Choices& a, const Choices& b, AllChoices& all) {
  std::size_t n = 0;
  const LinearForm::Choice* i = a.begin();
  const LinearForm::Choice* j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (i->version < j->version) {
      all[n++] = *i++;
    } else if (j->version < i->version) {
      all[n++] = *j++;
    } else {
      if (i->alternative != j->alternative) return std::nullopt;
      all[n++] = *i++;
      ++j;
    }
  }
  while (i != a.end()) all[n++] = *i++;
  while (j != b.end()) all[n++] = *j++;
  return n;
}

// The latest kMaxChoices of `n` merged choices: forgetting a choice only lets more pairs combine.
void set_choices(LinearForm& out, const AllChoices& all, std::size_t n) {
  const std::size_t kept = std::min(n, LinearForm::kMaxChoices);
  // kMaxChoices from the first kept on lie within `all`, twice as long.
  out.choices.assign(all.data() + (n - kept), kept);
}

// Keeps of `a` the choices `b` makes too: both in order of version, each version once.
void keep_common_choices(Choices& a, const Choices& b) {
  const LinearForm::Choice* other = b.begin();
  a.keep_if([&](const LinearForm::Choice& c) {
    while (other != b.end() && other->version < c.version) ++other;
    return other != b.end() && *other == c;
  });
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

// A number whose order agrees with form_before's wherever two differ, so that a sort compares
// whole forms only where they are equal: the number of symbols, then the first symbol, or for a
// constant its value (0 and -0 alike, NaN last). It only ever loses detail, saturating a symbol
// past 60 bits and dropping a constant's last 4 bits, so it never orders two forms the other way.
std::uint64_t sort_key(const LinearForm& f) {
  constexpr std::uint64_t kLow = (std::uint64_t{1} << 60) - 1;
  if (!f.is_constant()) return (std::uint64_t{f.terms.size()} << 60) | std::min(f.terms[0].symbol, kLow);
  if (std::isnan(f.constant)) return kLow;
  const auto bits = std::bit_cast<std::uint64_t>(f.constant == 0.0 ? 0.0 : f.constant);
  // Negative numbers' bits run the other way: flipped, every number's bits grow with it.
  const std::uint64_t ordered = bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
  return ordered >> 4;
}

struct SortedForm {
  std::uint64_t key;
  LinearForm* form;
};

// The values of x op y for one pair of values, appended to `out`, without the choices.
void combine_values(NodeKind op, const LinearForm& x, const LinearForm& y, DomainScope& scope,
                    std::vector<LinearForm>& out) {
  const bool constants = x.is_constant() && y.is_constant();
  const bool exact = x.exact && y.exact;
  switch (op) {
    case NodeKind::Add:
    case NodeKind::Sub:
      set_sum(out.emplace_back(), x, y, op == NodeKind::Sub);
      return;
    case NodeKind::Mul: {
      LinearForm& product = out.emplace_back();
      if (constants) {
        set_constant(product, multiplied(x.constant, y.constant), exact);
      } else if (!(y.is_constant()   ? set_scaled(product, x, y.constant)
                   : x.is_constant() ? set_scaled(product, y, x.constant)
                                     : false)) {
        set_symbol(product, scope);
      }
      return;
    }
    case NodeKind::Div: {
      LinearForm& quotient = out.emplace_back();
      if (constants) {
        set_constant(quotient, divided(x.constant, y.constant), exact);
      } else if (!(y.is_constant() && y.constant != 0.0 && set_scaled(quotient, x, 1.0 / y.constant))) {
        set_symbol(quotient, scope);
      }
      return;
    }
    case NodeKind::Pow:
      if (constants) {
        set_constant(out.emplace_back(), std::pow(x.constant, y.constant), exact);
      } else {
        set_symbol(out.emplace_back(), scope);
      }
      return;
    case NodeKind::Min:
    case NodeKind::Max:
      // Whichever is picked, the number is one of the two.
      if (constants) {
        set_picked(out.emplace_back(), op, x, y);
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
  AllChoices all;
  const std::optional<std::size_t> n = merged_choices(x.choices, y.choices, all);
  if (!n) return;
  const std::size_t first = out.size();
  combine_values(op, x, y, scope, out);
  for (std::size_t k = first; k < out.size(); ++k) set_choices(out[k], all, *n);
}

// The alternative `c` chooses of `version`, if it names that version.
std::optional<std::size_t> alternative_of(const Choices& c, std::uint64_t version) {
  for (const LinearForm::Choice& choice : c) {
    if (choice.version == version) return choice.alternative;
  }
  return std::nullopt;
}

// The values of y that may pair with each value of x, in y's order: two values that choose
// different alternatives of one version never pair, and a domain read twice, as in
// acc + min(c, T - acc), pairs each value with itself only. Grouping y by the alternative it
// chooses of one version that both sides choose often leaves out most pairs that cannot be
// before any of them is looked at; the choices of the pairs left are still merged in full.
class PairCandidates {
 public:
  PairCandidates(std::span<const LinearForm> x, std::span<const LinearForm> y) : all_(y.size()) {
    // Below this the grouping costs more than the pairs it would leave out.
    constexpr std::size_t kGroupedPairs = 256;
    if (x.size() * y.size() < kGroupedPairs) return;
    const std::optional<std::uint64_t> version = shared_version(x, y);
    if (!version) return;
    version_ = *version;
    grouped_.reserve(y.size());
    for (std::size_t j = 0; j < y.size(); ++j) {
      const std::optional<std::size_t> a = alternative_of(y[j].choices, *version_);
      if (a) {
        grouped_.push_back({*a, j});
      } else {
        free_.push_back(j);
      }
    }
    std::sort(grouped_.begin(), grouped_.end());
  }

  // Calls f(j) for each value j of y that may pair with `a`, in increasing j.
  template <class F>
  void for_each(const LinearForm& a, F&& f) const {
    const std::optional<std::size_t> alternative = version_ ? alternative_of(a.choices, *version_) : std::nullopt;
    if (!alternative) {
      for (std::size_t j = 0; j < all_; ++j) f(j);
      return;
    }
    auto it = std::lower_bound(grouped_.begin(), grouped_.end(), std::pair<std::size_t, std::size_t>{*alternative, 0});
    auto free = free_.begin();
    while (true) {
      const bool in_group = it != grouped_.end() && it->first == *alternative;
      if (!in_group && free == free_.end()) return;
      if (in_group && (free == free_.end() || it->second < *free)) {
        f((it++)->second);
      } else {
        f(*free++);
      }
    }
  }

 private:
  // Of the versions the first value of either side chooses, the one chosen in the most pairs of
  // values: the product of the number of values of x and of y that choose it. Values made
  // alike choose alike, and a read of a variable marks every value it gives.
  static std::optional<std::uint64_t> shared_version(std::span<const LinearForm> x, std::span<const LinearForm> y) {
    AllChoices first;
    std::size_t candidates = 0;
    {
      const Choices& a = x.front().choices;
      const Choices& b = y.front().choices;
      std::size_t i = 0;
      std::size_t j = 0;
      while (i < a.size() || j < b.size()) {
        const bool from_a = j == b.size() || (i < a.size() && a[i].version <= b[j].version);
        const LinearForm::Choice c = from_a ? a[i] : b[j];
        if (from_a && j < b.size() && b[j].version == c.version) ++j;
        if (from_a) ++i; else ++j;
        first[candidates++] = c;
      }
    }
    std::array<std::uint64_t, 2 * LinearForm::kMaxChoices> x_counts{};
    std::array<std::uint64_t, 2 * LinearForm::kMaxChoices> y_counts{};
    // Counted on at most kSample values of each side, evenly spaced: enough to find the version
    // most values choose, for a fraction of the work.
    constexpr std::size_t kSample = 16;
    const auto count = [&](std::span<const LinearForm> side, std::array<std::uint64_t, 2 * LinearForm::kMaxChoices>& counts) {
      const std::size_t step = (side.size() + kSample - 1) / kSample;
      for (std::size_t s = 0; s < side.size(); s += step) {
        const LinearForm& f = side[s];
        std::size_t k = 0;
        for (const LinearForm::Choice& c : f.choices) {
          while (k < candidates && first[k].version < c.version) ++k;
          if (k < candidates && first[k].version == c.version) ++counts[k];
        }
      }
    };
    count(x, x_counts);
    count(y, y_counts);
    std::optional<std::uint64_t> best;
    std::uint64_t best_pairs = 0;
    for (std::size_t k = 0; k < candidates; ++k) {
      if (x_counts[k] * y_counts[k] > best_pairs) {
        best_pairs = x_counts[k] * y_counts[k];
        best = first[k].version;
      }
    }
    return best;
  }

  std::size_t all_;
  std::optional<std::uint64_t> version_;
  std::vector<std::pair<std::size_t, std::size_t>> grouped_;
  std::vector<std::size_t> free_;
};

using SortedForms = std::vector<SortedForm>::iterator;

void sort_forms(SortedForms first, SortedForms last) {
  std::sort(first, last, [](const SortedForm& a, const SortedForm& b) {
    return a.key != b.key ? a.key < b.key : form_before(*a.form, *b.form);
  });
}

// Two values of one form are one value: it holds where either does, exact only if both are.
void merge_into(LinearForm& first, const LinearForm& other) {
  first.exact = first.exact && other.exact;
  keep_common_choices(first.choices, other.choices);
}

// Sorts the forms and merges each run of one form into its first: the forms kept are the first
// of the range, their number returned.
std::size_t sorted_and_merged(SortedForms first, SortedForms last) {
  sort_forms(first, last);
  std::size_t kept = 0;
  for (SortedForms s = first; s != last; ++s) {
    if (kept > 0 && same_form(*first[kept - 1].form, *s->form)) {
      merge_into(*first[kept - 1].form, *s->form);
    } else {
      first[kept++].form = s->form;
    }
  }
  return kept;
}

// A hash of the bits same_form compares, each word mixed in by a multiplication.
std::uint64_t form_hash(const LinearForm& f) {
  constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15;
  std::uint64_t h = std::bit_cast<std::uint64_t>(f.constant) * kOdd;
  for (const LinearForm::Term& t : f.terms) {
    h = (h ^ t.symbol) * kOdd;
    h = (h ^ std::bit_cast<std::uint64_t>(t.coefficient)) * kOdd;
  }
  return h ^ (h >> 32);
}

// Merges the values of one form into the first seen, as sorted_and_merged does in another
// order; none once more than `limit` forms are kept, when the domain keeps none of them. The
// order merged in does not show: merging is the same in any order, and two forms equal to
// form_before are one form, as long as no coefficient is NaN (nor 0, which none is).
std::optional<std::size_t> hashed_and_merged(SortedForms first, SortedForms last, std::size_t limit) {
  const auto count = static_cast<std::size_t>(last - first);
  std::size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  // Each form's first value, as its place in the range plus one; 0 is an empty slot.
  std::vector<std::size_t> table(slots, 0);
  std::size_t kept = 0;
  for (SortedForms s = first; s != last; ++s) {
    std::size_t slot = form_hash(*s->form) & (slots - 1);
    while (table[slot] != 0 && !same_form(*first[table[slot] - 1].form, *s->form)) slot = (slot + 1) & (slots - 1);
    if (table[slot] != 0) {
      merge_into(*first[table[slot] - 1].form, *s->form);
      continue;
    }
    if (kept == limit) return std::nullopt;
    first[kept++] = *s;
    table[slot] = kept;
  }
  return kept;
}

// Where two forms are equal to form_before but not one form to same_form, which a NaN
// coefficient makes, a sort sets their order, and the forms are sorted together as they
// always were, so that it stays the same.
bool has_nan_coefficient(const LinearForm& f) {
  return std::any_of(f.terms.begin(), f.terms.end(),
                     [](const LinearForm::Term& t) { return std::isnan(t.coefficient) || t.coefficient == 0.0; });
}

// Room for `capacity` forms, in one block with its count of owners.
std::shared_ptr<LinearForm[]> storage(std::size_t capacity) { return std::make_shared<LinearForm[]>(capacity); }

}  // namespace

Domain Domain::constant(double value) {
  std::shared_ptr<LinearForm[]> forms = storage(1);
  forms[0] = constant_form(value, true);
  return Domain(std::move(forms), 1);
}

Domain Domain::any(DomainScope& scope) {
  std::shared_ptr<LinearForm[]> forms = storage(1);
  forms[0] = symbol_form(scope);
  return Domain(std::move(forms), 1);
}

// Sorted by form_before, which puts the constants first, each form once, the values of one form
// merged into one: see sorted_and_merged and hashed_and_merged.
Domain Domain::of_forms(std::vector<LinearForm>& forms, DomainScope& scope) {
  if (forms.empty()) throw InternalFault("a domain of no value");
  for (LinearForm& f : forms) {
    if (f.overfull) f = symbol_form(scope);
  }
  std::vector<SortedForm> order;
  order.reserve(forms.size());
  for (LinearForm& f : forms) order.push_back({sort_key(f), &f});
  // The constants kept are order[0, points), the forms with symbols order[spread, spread + kept).
  std::size_t points = 0;
  std::size_t spread = 0;
  std::optional<std::size_t> kept;
  if (order.size() <= kMaxForms || std::any_of(forms.begin(), forms.end(), has_nan_coefficient)) {
    const std::size_t all = sorted_and_merged(order.begin(), order.end());
    while (points < all && order[points].form->is_constant()) ++points;
    spread = points;
    kept = all - points;
  } else {
    spread = static_cast<std::size_t>(
        std::partition(order.begin(), order.end(), [](const SortedForm& s) { return s.form->is_constant(); }) -
        order.begin());
    points = sorted_and_merged(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(spread));
    if (points <= kMaxForms) {
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(spread);
      kept = hashed_and_merged(first, order.end(), kMaxForms - points);
      if (kept) sort_forms(first, first + static_cast<std::ptrdiff_t>(*kept));
    }
  }
  if (kept && points + *kept <= kMaxForms) {
    std::shared_ptr<LinearForm[]> out = storage(points + *kept);
    for (std::size_t k = 0; k < points; ++k) out[k] = *order[k].form;
    for (std::size_t k = 0; k < *kept; ++k) out[points + k] = *order[spread + k].form;
    return Domain(std::move(out), points + *kept);
  }
  // The points are what the comparisons need; the forms with symbols, spread over the paths,
  // are one unknown number as well as many.
  if (points >= kMaxForms) points = 0;
  std::shared_ptr<LinearForm[]> out = storage(points + 1);
  for (std::size_t k = 0; k < points; ++k) out[k] = *order[k].form;
  out[points] = symbol_form(scope);
  return Domain(std::move(out), points + 1);
}

Domain Domain::read_as(std::uint64_t version) const {
  // One value is no choice.
  if (size_ == 1) return *this;
  std::shared_ptr<LinearForm[]> read = storage(size_);
  for (std::size_t k = 0; k < size_; ++k) {
    read[k] = forms_[k];
    Choices& choices = read[k].choices;
    // By version, the new choice before the first later one; the earliest goes past the bound.
    std::array<LinearForm::Choice, kMaxChoices + 1> all;
    std::size_t n = 0;
    bool placed = false;
    for (const LinearForm::Choice& c : choices) {
      if (!placed && c.version > version) {
        all[n++] = {version, k};
        placed = true;
      }
      all[n++] = c;
    }
    if (!placed) all[n++] = {version, k};
    const std::size_t kept = std::min(n, kMaxChoices);
    // kMaxChoices from the first kept on lie within `all`, one longer.
    choices.assign(all.data() + (n - kept), kept);
  }
  return Domain(std::move(read), size_);
}

// A domain's forms are sorted and each there once: the two lists are merged as they stand, a
// form in both merged into one, rather than sorted again. Where a NaN coefficient could make
// two forms equal to form_before but not one form, they are sorted together as they always were.
Domain Domain::join(const Domain& a, const Domain& b, DomainScope& scope) {
  const std::span<const LinearForm> x = a.forms();
  const std::span<const LinearForm> y = b.forms();
  if (std::any_of(x.begin(), x.end(), has_nan_coefficient) || std::any_of(y.begin(), y.end(), has_nan_coefficient)) {
    std::vector<LinearForm>& forms = scope.made();
    forms.assign(x.begin(), x.end());
    forms.insert(forms.end(), y.begin(), y.end());
    return of_forms(forms, scope);
  }
  std::shared_ptr<LinearForm[]> merged = storage(x.size() + y.size());
  std::size_t n = 0;
  auto i = x.begin();
  auto j = y.begin();
  while (i != x.end() && j != y.end()) {
    if (form_before(*i, *j)) {
      merged[n++] = *i++;
    } else if (form_before(*j, *i)) {
      merged[n++] = *j++;
    } else {
      merged[n] = *i++;
      merge_into(merged[n++], *j++);
    }
  }
  for (; i != x.end(); ++i) merged[n++] = *i;
  for (; j != y.end(); ++j) merged[n++] = *j;
  if (n <= kMaxForms) return Domain(std::move(merged), n);
  // Bounded as of_forms bounds a domain: the points kept, the forms with symbols one new symbol.
  std::size_t points = 0;
  while (points < n && merged[points].is_constant()) ++points;
  if (points >= kMaxForms) points = 0;
  merged[points] = symbol_form(scope);
  return Domain(std::move(merged), points + 1);
}

std::optional<double> Domain::known() const {
  const LinearForm& first = forms_[0];
  if (size_ != 1 || !first.is_constant() || !first.exact) return std::nullopt;
  return first.constant;
}

bool Domain::exact_constants() const {
  const std::span<const LinearForm> all = forms();
  return std::all_of(all.begin(), all.end(), [](const LinearForm& f) { return f.is_constant() && f.exact; });
}

Domain combine(NodeKind op, const Domain& x, const Domain& y, DomainScope& scope) {
  // At most kMaxForms squared pairs, within what the analysis may still spend.
  if (!scope.spend(x.forms().size() * y.forms().size())) return Domain::any(scope);
  std::vector<LinearForm>& out = scope.made();
  out.clear();
  const PairCandidates candidates(x.forms(), y.forms());
  for (const LinearForm& a : x.forms()) {
    candidates.for_each(a, [&](std::size_t j) { combine_pair(op, a, y.forms()[j], scope, out); });
  }
  // Choices that rule out every pair come from no path the analysis can name.
  if (out.empty()) return Domain::any(scope);
  return Domain::of_forms(out, scope);
}

Domain apply(NodeKind op, const Domain& x, DomainScope& scope) {
  std::vector<LinearForm>& out = scope.made();
  out.clear();
  for (const LinearForm& f : x.forms()) {
    switch (op) {
      case NodeKind::Neg: {
        LinearForm negated = f;
        negated.constant = -f.constant;
        for (LinearForm::Term& t : negated.terms) t.coefficient = -t.coefficient;
        out.push_back(negated);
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
  return Domain::of_forms(out, scope);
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
    const bool at_zero = kind == NodeKind::Equal ? std::fabs(c) < kEqualityTolerance : c == 0.0;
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
