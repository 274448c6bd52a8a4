// The leaves of an AD expression as one flat tuple (a pointer per Dual, the value of each
// Const, in leaf order), and the expression built again from them. The directed path of a
// recorded expression takes the leaves rather than the expression: the values the common
// path computed never have to be kept in memory for it.
//
//   auto leaves = expression_leaves(a * 2.0);                    // (&a, 2.0)
//   auto again = rebuild_expression<decltype(a * 2.0), 0>(leaves);  // a * 2.0
#pragma once

#include <cstddef>
#include <tuple>

#include "ad/constant.hpp"
#include "ad/expr_traits.hpp"

namespace corvane {

// Number of tuple slots of an operand: one per Dual and per Const.
template <class T>
inline constexpr std::size_t leaf_slots = 1;
template <class Op, class L, class R>
inline constexpr std::size_t leaf_slots<BinExpr<Op, L, R>> = leaf_slots<L> + leaf_slots<R>;
template <class Op, class A>
inline constexpr std::size_t leaf_slots<UnExpr<Op, A>> = leaf_slots<A>;

template <class T>
auto expression_leaves(const T& operand) {
  if constexpr (std::is_same_v<T, Dual>) {
    return std::tuple<const Dual*>(&operand);
  } else if constexpr (std::is_same_v<T, Const>) {
    return std::tuple<double>(operand.value());
  } else {
    return operand.leaves();
  }
}

// The operand of type T whose leaves start at slot I: a Dual by reference, as held.
template <class T, std::size_t I, class Tuple>
decltype(auto) rebuild_expression(const Tuple& leaves) {
  if constexpr (std::is_same_v<T, Dual>) {
    return static_cast<const Dual&>(*std::get<I>(leaves));
  } else if constexpr (std::is_same_v<T, Const>) {
    return Const(std::get<I>(leaves));
  } else {
    return T::template rebuild<I>(leaves);
  }
}

}  // namespace corvane
