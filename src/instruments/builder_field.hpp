// The body of every builder setter: a copy of the builder with one setting replaced.
//
//   MakeSwap<T> MakeSwap<T>::with_notional(double n) const { return with_field(*this, &MakeSwap::notional_, n); }
#pragma once

#include <utility>

namespace corvane {

template <class B, class M, class V>
B with_field(const B& builder, M B::*field, V&& value) {
  B copy = builder;
  copy.*field = std::forward<V>(value);
  return copy;
}

}  // namespace corvane
