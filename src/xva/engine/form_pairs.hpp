// A form's floating and fixed parts taken as one pair of numbers, against an answer's pair
// (two numbers per answer, side by side): weighed into the answer's pair of weights, or
// priced against its pair of prices, with packed products where the machine has them. Each
// half is the same product and sum as plain statements would make, to the bit; the pairs
// halve the loads, products and stores of the loops that read every form of a path.
//
//   add_weighted(weights + 2 * form.answer, w, form);  // += w x (floating, fixed)
//   add_weighted_forms(weights, w, first, end);  // the same for each form, on its answer
//   const double value = priced_forms(first, end, prices);  // sum of floating F + fixed P
#pragma once

#include <cstddef>
#include <cstring>

#include "xva/engine/book_layout.hpp"

namespace corvane {

namespace form_pairs_detail {

using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using Lanes = long long __attribute__((vector_size(2 * sizeof(long long))));

static_assert(offsetof(BookForm, fixed) == offsetof(BookForm, floating) + sizeof(double),
              "a form's parts must sit side by side");

inline Pair load(const double* first) {
  Pair pair;
  std::memcpy(&pair, first, sizeof(pair));
  return pair;
}

}  // namespace form_pairs_detail

// weights[0] += w x form.floating, weights[1] += w x form.fixed.
inline void add_weighted(double* weights, double w, const BookForm& form) {
  using form_pairs_detail::load;
  const form_pairs_detail::Pair sum = load(weights) + w * load(&form.floating);
  std::memcpy(weights, &sum, sizeof(sum));
}

// add_weighted for each of the forms [form, end), into the pair of weights of its answer.
inline void add_weighted_forms(double* weights, double w, const BookForm* form, const BookForm* end) {
  for (; form != end; ++form) add_weighted(weights + 2 * std::size_t{form->answer}, w, *form);
}

// The amounts floating x prices[2a] + fixed x prices[2a + 1] of the forms [form, end), each
// on its answer a, summed in two running sums over alternate forms (each add waits on the
// one two forms back, not on the last), the even forms' then the odd forms'.
inline double priced_forms(const BookForm* form, const BookForm* end, const double* prices) {
  using form_pairs_detail::load;
  using form_pairs_detail::Pair;
  using Lanes = form_pairs_detail::Lanes;
  Pair sums = {0.0, 0.0};  // the even forms', the odd forms'
  for (; end - form >= 2; form += 2) {
    const Pair even = load(&form[0].floating) * load(prices + 2 * std::size_t{form[0].answer});
    const Pair odd = load(&form[1].floating) * load(prices + 2 * std::size_t{form[1].answer});
    sums += __builtin_shuffle(even, odd, Lanes{0, 2}) + __builtin_shuffle(even, odd, Lanes{1, 3});
  }
  if (form != end) {
    const Pair last = load(&form->floating) * load(prices + 2 * std::size_t{form->answer});
    sums[0] += last[0] + last[1];
  }
  return sums[0] + sums[1];
}

}  // namespace corvane
