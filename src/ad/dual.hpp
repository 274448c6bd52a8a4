// Dual: corvane's AD number, a nested forward value (v, d1, d2, d12) with an optional
// reference to the tape node that recorded it on this thread's tape. Without a node it is
// a constant for the tape. Arithmetic builds expressions (ad/expr_operators.hpp); turning
// one into a Dual records it as one node. A Dual never converts to double by itself:
// value(x).
//
//   Tape::start_recording();  Dual r = 0.03;  Dual df = exp(-r * 5.0);
//   df.backward_to_mark();  double dv_dr = v_part(r.adjoint());  // -5 exp(-0.15)
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ad/expr_operators.hpp"
#include "ad/forward.hpp"
#include "ad/tape.hpp"

namespace corvane {

class RecordedGradient;

class Dual {
 public:
  // The constant 0, not on the tape.
  Dual() : value_{}, ref_{} {}
  // A constant for the tape whether or not it records: the value, no node.
  static Dual constant(double x) {
    Dual d;
    d.value_ = make_fwd2(x);
    return d;
  }
  // A number from a plain value: a new tape leaf while recording, a constant otherwise.
  // Every such number is its own leaf, also one used as a constant inside a formula;
  // write plain numbers straight into expressions (x * 2.0) to keep them off the tape.
  Dual(double x) : value_(make_fwd2(x)), ref_(Tape::new_leaf()) {}
  // A new leaf (or constant) with given forward parts, e.g. (x, 1, 0, 0) to carry a
  // direction for second-order derivatives.
  explicit Dual(const Fwd2& value) : value_(value), ref_(Tape::new_leaf()) {
    if (has_forward_parts(value) && !detail::directions_made.load(std::memory_order_relaxed)) {
      detail::directions_made.store(true, std::memory_order_relaxed);
    }
  }
  // Records the whole expression as one node (none when recording is off). Both paths
  // set the whole number, so nothing is stored before the test that picks one.
  template <class E>
    requires is_expression_v<E>
  Dual(const E& expression) {
    if (expression.directed()) [[unlikely]] {
      *this = from_directed<E>(expression.leaves());
      return;
    }
    ref_ = record(expression);
    take_value(expression.value());
  }
  // The same into this number, which the expression may read: its pairs are gathered
  // before the number changes.
  template <class E>
    requires is_expression_v<E>
  Dual& operator=(const E& expression) {
    if (expression.directed()) [[unlikely]] return *this = from_directed<E>(expression.leaves());
    const NodeRef ref = record(expression);
    take_value(expression.value());
    ref_ = ref;
    return *this;
  }
  template <class R>
    requires AdOperand<R> || PlainNumber<R>
  Dual& operator+=(const R& r) {
    return *this = *this + r;
  }
  template <class R>
    requires AdOperand<R> || PlainNumber<R>
  Dual& operator-=(const R& r) {
    return *this = *this - r;
  }
  template <class R>
    requires AdOperand<R> || PlainNumber<R>
  Dual& operator*=(const R& r) {
    return *this = *this * r;
  }
  template <class R>
    requires AdOperand<R> || PlainNumber<R>
  Dual& operator/=(const R& r) {
    return *this = *this / r;
  }

  // The plain number v.
  double value() const { return v_part(value_); }
  // The nested value (v, d1, d2, d12).
  const Fwd2& nested() const { return value_; }
  // Whether the forward parts may be non-zero: false for numbers made from plain values
  // and for results of operands that all had zero forward parts.
  bool directed() const {
    return __builtin_expect(detail::directions_made.load(std::memory_order_relaxed), false) && has_forward_parts(value_);
  }
  // Whether the number holds a node reference (live or not).
  bool has_node() const { return ref_.node != nullptr; }
  const TapeNode* node() const { return ref_.node; }

  // Makes this number a fresh tape leaf while recording, a constant otherwise; the value
  // stays.
  void put_on_tape() { ref_ = Tape::new_leaf(); }
  // Seeds this number's node and sweeps back to the mark. CvError::node_not_indexed()
  // when the number has no node, or its node was discarded or belongs to another thread.
  void backward_to_mark() const { Tape::seed_and_propagate_to_mark(ref_); }
  // The same over the nodes at and after `position` alone (Tape::seed_and_propagate_to).
  void backward_to(std::size_t position) const { Tape::seed_and_propagate_to(ref_, position); }
  // The nested adjoint of this number's node; the same errors as backward_to_mark().
  Fwd2 adjoint() const { return Tape::adjoint_of(ref_); }
  // Whether this number's node is live on the calling thread's tape, where adjoint() and
  // backward_to_mark() would find it.
  bool node_is_live() const { return Tape::is_live(ref_); }

  // Whether the forward parts are other than zero, whatever directions_made says.
  bool has_forward_parts_now() const { return has_forward_parts(value_); }

  // Fills pair slot I with this number's node (none for a constant) and partial.
  template <int I, class P, class W>
  void push_adj(P& pairs, const W& w) const {
    pairs.refs[I] = ref_;
    pairs.partials[I] = as_weight(w);
  }

 private:
  // Records a node of many pairs for a number it computed itself (ad/recorded_gradient.hpp).
  friend class RecordedGradient;

  // Half by half: a plain result's forward parts are zeros the compiler stores as such,
  // where a nested copy would go through memory; the value with its zero tangent goes in
  // one store, the two zeros of the second direction in another. Reads are part by part,
  // so none spans two stores.
  void take_value(double v) {
#if defined(__SSE2__)
    _mm_storeu_pd(&value_.value.value, _mm_set_sd(v));
#else
    const double first[2] = {v, 0.0};
    std::memcpy(static_cast<void*>(&value_.value), first, sizeof first);
#endif
    constexpr double zeros[2] = {0.0, 0.0};
    std::memcpy(static_cast<void*>(&value_.tangent), zeros, sizeof zeros);
  }

  // The pairs of an expression without forward parts, recorded while the tape records: at
  // the cursor up to four leaves, through a writer beyond. They are gathered only once the
  // tape is known to record, so plain arithmetic computes no partials.
  template <class E>
  static NodeRef record(const E& expression) {
    GatheredPairs<double, leaf_count<E>> pairs;
    if constexpr (leaf_count<E> <= TapeNode::kInlinePairs) {
      detail::RecordingCursor* cursor = Tape::open_cursor();
      if (cursor == nullptr) return {};
      expression.template push_adj<0>(pairs, PlainWeight{1.0});
      return NodeWriter::record(*cursor, pairs);
    } else {
      Tape* tape = Tape::recording_tape();
      if (tape == nullptr) return {};
      expression.template push_adj<0>(pairs, PlainWeight{1.0});
      return NodeWriter::record(*tape, pairs);
    }
  }

  // A directed expression, in nested numbers throughout. Out of line, and given the
  // expression's leaves, from which it is built again: the common path then never has to
  // keep the expression in memory.
  template <class E, class Leaves>
  [[gnu::noinline]] static Dual from_directed(const Leaves& leaves) {
    const E expression = E::template rebuild<0>(leaves);
    Dual result;
    if (Tape* tape = Tape::recording_tape()) {
      GatheredPairs<Fwd2, leaf_count<E>> pairs;
      expression.template push_adj<0>(pairs, UnitWeight{});
      result.ref_ = NodeWriter::record(*tape, pairs);
    }
    result.value_ = expression.nested();
    return result;
  }

  Fwd2 value_;
  NodeRef ref_;
};

// Two Duals would otherwise also match std::max / std::min.
inline BinExpr<MaxOp, Dual, Dual> max(const Dual& l, const Dual& r) { return {l, r}; }
inline BinExpr<MinOp, Dual, Dual> min(const Dual& l, const Dual& r) { return {l, r}; }

// Records an expression as one node; the same as converting it to Dual.
template <class E>
  requires is_expression_v<E>
Dual flatten(const E& expression) {
  return Dual(expression);
}

}  // namespace corvane
