#include "xva/engine/form_pairs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane {
namespace {

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

// Forms on three answers with parts of mixed signs and magnitudes, so that the order of the
// products and sums shows in the last bits.
std::vector<BookForm> forms_of(std::size_t n) {
  std::vector<BookForm> forms;
  for (std::size_t f = 0; f < n; ++f) {
    const double x = static_cast<double>(f) + 1.0;
    forms.push_back({.floating = std::sin(1.7 * x) * 1.0e6 / 3.0,
                     .fixed = std::cos(0.9 * x) * 2.5e5 / 7.0,
                     .answer = static_cast<std::uint32_t>((5 * f) % 3),
                     .any_floating = true});
  }
  return forms;
}

// The pairs make the plain statements' numbers to the bit: the amounts summed in two running
// sums over alternate forms, and each weight added to its answer's, for every count of forms
// (none, odd and even), as a set's value must be the same however the run lays it out.
TEST(FormPairs, PriceAndWeighFormsAsPlainStatementsDoToTheBit) {
  const std::vector<double> prices = {0.031 * 0.97, 0.97, 0.029 * 0.91, 0.91, 0.027 * 0.83, 0.83};
  for (std::size_t n = 0; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const std::vector<BookForm> forms = forms_of(n);
    double even = 0.0;
    double odd = 0.0;
    std::vector<double> expected_weights(prices.size(), 0.125);
    for (std::size_t f = 0; f < n; ++f) {
      const BookForm& form = forms[f];
      const double amount = form.floating * prices[2 * form.answer] + form.fixed * prices[2 * form.answer + 1];
      (f % 2 == 0 ? even : odd) += amount;
      expected_weights[2 * form.answer] += 0.3 * form.floating;
      expected_weights[2 * form.answer + 1] += 0.3 * form.fixed;
    }
    EXPECT_EQ(bits(priced_forms(forms.data(), forms.data() + n, prices.data())), bits(even + odd));

    std::vector<double> weights(prices.size(), 0.125);
    add_weighted_forms(weights.data(), 0.3, forms.data(), forms.data() + n);
    for (std::size_t i = 0; i < weights.size(); ++i) EXPECT_EQ(bits(weights[i]), bits(expected_weights[i])) << i;
  }
}

// A NaN or an infinite price reaches the sum rather than vanishing in it.
TEST(FormPairs, CarryANonFinitePriceIntoTheSum) {
  const std::vector<BookForm> forms = forms_of(4);
  std::vector<double> prices = {0.03, 1.0, 0.03, 1.0, 0.03, 1.0};
  prices[1] = std::nan("");
  EXPECT_TRUE(std::isnan(priced_forms(forms.data(), forms.data() + 4, prices.data())));
  prices[1] = 1.0;
  prices[2] = INFINITY;
  EXPECT_TRUE(std::isinf(priced_forms(forms.data(), forms.data() + 4, prices.data())));
}

}  // namespace
}  // namespace corvane
