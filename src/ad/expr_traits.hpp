// What an AD operand is: a Dual or an expression node over Duals (ad/expr_nodes.hpp),
// and how many Dual leaves it has, known at compile time. The functors, the nodes and the
// operators are all constrained by these.
//
//   static_assert(leaf_count<decltype(a * b + c)> == 3);  // a, b, c Duals
#pragma once

#include <type_traits>

namespace corvane {

class Dual;
template <class Op, class L, class R>
class BinExpr;
template <class Op, class A>
class UnExpr;

template <class T>
inline constexpr bool is_expression_v = false;
template <class Op, class L, class R>
inline constexpr bool is_expression_v<BinExpr<Op, L, R>> = true;
template <class Op, class A>
inline constexpr bool is_expression_v<UnExpr<Op, A>> = true;

// A Dual or an expression over Duals.
template <class T>
concept AdOperand = is_expression_v<std::remove_cvref_t<T>> || std::is_same_v<std::remove_cvref_t<T>, Dual>;
template <class T>
concept PlainNumber = std::is_arithmetic_v<std::remove_cvref_t<T>>;
// Operand pairs of the AD operators: at least one side is AD, the other AD or plain.
template <class L, class R>
concept AdOperands = (AdOperand<L> && (AdOperand<R> || PlainNumber<R>)) || (PlainNumber<L> && AdOperand<R>);

// Number of Dual leaves of an operand, known at compile time.
template <class T>
inline constexpr int leaf_count = 0;
template <>
inline constexpr int leaf_count<Dual> = 1;
template <class Op, class L, class R>
inline constexpr int leaf_count<BinExpr<Op, L, R>> = leaf_count<L> + leaf_count<R>;
template <class Op, class A>
inline constexpr int leaf_count<UnExpr<Op, A>> = leaf_count<A>;

}  // namespace corvane
