// TapeNode: one recorded operation on the AD tape, i.e. the (predecessor, local partial)
// pairs of a result and its accumulated adjoint. The first four pairs live inline, so a
// node only allocates when a folded expression has five or more leaves on the tape.
// Inline partials are kept as their value parts, which is all a partial has unless a
// direction reached the operation; what few nodes need beyond that (pairs past the
// fourth, partials with forward parts) sits in NodeExtras, so a node is two cache lines.
//
//   node.propagate_into();  // adds adjoint x partial into every predecessor's adjoint
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "ad/forward.hpp"

namespace corvane {

class TapeNode;

// The value part of one node's adjoint, kept in a register by the sweep from the step that
// adds into it to the step that reads it. A chain of results (a running total updated
// statement by statement) otherwise makes every step wait for the previous step's store to
// come back from memory. The carried value always equals the one stored, so reading it
// instead changes no bits.
struct SweepCarry {
  const TapeNode* node = nullptr;  // none carried
  double value = 0.0;
  // Whether a step took the nested route, which may leave forward parts in adjoints.
  bool nested = false;
};

struct TapePair {
  TapeNode* predecessor;
  Fwd2 partial;
};

// What a node holds beyond its two cache lines, in a slot of its tape's own arena: the
// pairs past the fourth (a list allocated on the heap), and the four inline partials in
// full once one of them has forward parts.
struct NodeExtras {
  Fwd2 partials[4];
  std::vector<TapePair>* overflow;  // null until a fifth pair
  bool full_partials;               // whether `partials` holds the inline partials
};

class TapeNode {
 public:
  static constexpr std::uint32_t kInlinePairs = 4;
  static constexpr std::uint64_t kPlainPartials = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kValueSweep = std::uint64_t{1} << 33;

  std::uint32_t pair_count() const { return static_cast<std::uint32_t>(shape_); }
  bool is_leaf() const { return pair_count() == 0; }
  // Pair k in the order in which the pairs were added (inline slots first, then overflow).
  const TapeNode* predecessor(std::uint32_t k) const {
    return k < kInlinePairs ? predecessors_[k] : (*extras_->overflow)[k - kInlinePairs].predecessor;
  }
  Fwd2 partial(std::uint32_t k) const {
    if (k >= kInlinePairs) return (*extras_->overflow)[k - kInlinePairs].partial;
    return extras_ != nullptr && extras_->full_partials ? extras_->partials[k] : make_fwd2(partials_[k]);
  }
  std::uint32_t overflow_count() const { return pair_count() > kInlinePairs ? pair_count() - kInlinePairs : 0; }
  const Fwd2& adjoint() const { return adjoint_; }
  // Unique in the process and never reused, so a number holding (node, serial) can tell
  // whether the slot still holds the node it recorded; a rewind sets the serial of every
  // slot it drops to 0, which no node is ever given.
  std::uint64_t serial() const { return serial_; }

  // The sweep step: adds adjoint x partial into each predecessor's adjoint, pairs in the
  // order they were added. When no partial and not the adjoint has forward parts (every
  // tape without directions) and every product of value parts is finite, the nested
  // products would only add zeros to forward parts that can never be -0, so only the
  // value parts are multiplied: the same bits at a quarter of the arithmetic. A product
  // that is not finite (a non-finite partial or adjoint, or an overflow) takes the full
  // nested products, which turn the forward parts NaN where a factor is not finite.
  void propagate_into() const {
    const Fwd2 a = adjoint_;
    if ((shape_ & kPlainPartials) != 0 && !has_forward_parts(a) && add_value_products(v_part(a))) return;
    const std::uint32_t inline_count = std::min(pair_count(), kInlinePairs);
    for (std::uint32_t k = 0; k < inline_count; ++k) predecessors_[k]->adjoint_ += partial(k) * a;
    if (pair_count() > kInlinePairs) {
      for (const TapePair& p : *extras_->overflow) p.predecessor->adjoint_ += p.partial * a;
    }
  }

  // The sweep step on a tape where no partial has forward parts: there an adjoint only
  // gets forward parts from a nested product with a non-finite factor, which leaves its
  // value part non-finite for good, so finite products of value parts show a plain step.
  // Their sum is tested: it is finite only when every product is (an overflowing sum
  // merely takes the nested route, which gives the same bits).
  //
  // The carry holds the first predecessor of a recent step (the running value of a chain
  // is usually an expression's first operand) unless it already holds a later node; every
  // add into the carried node updates it, and a step that takes the nested route drops it.
  void propagate_into_on_plain_tape(SweepCarry& carry) const {
    double av;
    if (carry.node == this) {
      av = carry.value;
      carry.node = nullptr;
    } else {
      av = v_part(adjoint_);
    }
    if ((shape_ & kValueSweep) != 0) {
      // One branch on the count instead of a test per pair; pairs stay in their order,
      // which decides the bits where two share a predecessor.
      switch (pair_count()) {
        case 4: {
          const double p0 = partials_[0] * av, p1 = partials_[1] * av, p2 = partials_[2] * av,
                       p3 = partials_[3] * av;
          if (!is_finite(p0 + p1 + p2 + p3)) break;
          add_first(p0, carry);
          add_to_adjoint(1, p1, carry);
          add_to_adjoint(2, p2, carry);
          add_to_adjoint(3, p3, carry);
          return;
        }
        case 3: {
          const double p0 = partials_[0] * av, p1 = partials_[1] * av, p2 = partials_[2] * av;
          if (!is_finite(p0 + p1 + p2)) break;
          add_first(p0, carry);
          add_to_adjoint(1, p1, carry);
          add_to_adjoint(2, p2, carry);
          return;
        }
        case 2: {
          const double p0 = partials_[0] * av, p1 = partials_[1] * av;
          if (!is_finite(p0 + p1)) break;
          add_first(p0, carry);
          add_to_adjoint(1, p1, carry);
          return;
        }
        case 1: {
          const double p0 = partials_[0] * av;
          if (!is_finite(p0)) break;
          add_first(p0, carry);
          return;
        }
        default:
          return;
      }
    }
    carry.node = nullptr;
    carry.nested = true;
    propagate_into();
  }

  // Tested on the bit pattern: cheaper than a floating compare and branch-free.
  static bool is_finite(double x) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000;
    return (std::bit_cast<std::uint64_t>(x) & kExponent) != kExponent;
  }

 private:
  friend class Tape;
  friend class NodeWriter;

  void add_to_adjoint(std::uint32_t k, double product) const { predecessors_[k]->adjoint_.value.value += product; }
  void add_to_adjoint(std::uint32_t k, double product, SweepCarry& carry) const {
    TapeNode* predecessor = predecessors_[k];
    const double sum = predecessor->adjoint_.value.value + product;
    predecessor->adjoint_.value.value = sum;
    if (predecessor == carry.node) [[unlikely]] carry.value = sum;
  }
  // Pair 0, whose predecessor becomes the carried node unless the carry holds a later one
  // (which the sweep reaches first). Nodes of one block are compared by address; across
  // blocks the order is arbitrary, which only decides what is carried.
  void add_first(double product, SweepCarry& carry) const {
    TapeNode* predecessor = predecessors_[0];
    const double sum = predecessor->adjoint_.value.value + product;
    predecessor->adjoint_.value.value = sum;
    if (std::greater_equal<const TapeNode*>{}(predecessor, carry.node)) {
      carry.node = predecessor;
      carry.value = sum;
    }
  }

  // Adds the products of the value parts when all are finite; adds nothing otherwise.
  bool add_value_products(double av) const {
    const std::uint32_t inline_count = std::min(pair_count(), kInlinePairs);
    double sum = 0.0;
    for (std::uint32_t k = 0; k < inline_count; ++k) sum += partials_[k] * av;
    if (pair_count() > kInlinePairs) {
      for (const TapePair& p : *extras_->overflow) sum += v_part(p.partial) * av;
    }
    if (!is_finite(sum)) return false;
    for (std::uint32_t k = 0; k < inline_count; ++k) add_to_adjoint(k, partials_[k] * av);
    if (pair_count() > kInlinePairs) {
      for (const TapePair& p : *extras_->overflow) p.predecessor->adjoint_.value.value += v_part(p.partial) * av;
    }
    return true;
  }

  TapeNode* predecessors_[kInlinePairs];  // slots beyond pair_count() are never read
  double partials_[kInlinePairs];         // value parts of the inline partials
  Fwd2 adjoint_;
  NodeExtras* extras_;  // null for most nodes
  std::uint64_t serial_;
  // The pair count in the low half, and two flags decided when the node is recorded:
  // kPlainPartials (no partial has forward parts) and kValueSweep (that, with all pairs
  // inline). One word, so recording a node writes it with one store.
  std::uint64_t shape_;
};

}  // namespace corvane
