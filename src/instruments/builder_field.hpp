// The bodies of the builder setters: a copy of the builder with one setting replaced.
// A product builder keeps its settings in a terms record and is rebuilt from the edited
// copy; the leg builder edits its own members.
//
//   [[nodiscard]] MakeSwap with_notional(double n) const { return with_term(*this, &SwapTerms::notional, n); }
#pragma once

#include <utility>

namespace corvane {

template <class B, class M, class V>
B with_field(const B& builder, M B::*field, V&& value) {
  B copy = builder;
  copy.*field = std::forward<V>(value);
  return copy;
}

// `builder` made again from its terms with one field replaced.
template <class B, class Terms, class M, class V>
B with_term(const B& builder, M Terms::*field, V&& value) {
  Terms terms = builder.terms();
  terms.*field = std::forward<V>(value);
  return B(std::move(terms));
}

// The same for one schedule setting of the terms' leg conventions.
template <class B, class Conventions, class M, class V>
B with_convention(const B& builder, M Conventions::*field, V&& value) {
  auto terms = builder.terms();
  terms.conventions.*field = std::forward<V>(value);
  return B(std::move(terms));
}

}  // namespace corvane
