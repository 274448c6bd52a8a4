// TapeNode: one recorded operation on the AD tape, i.e. the (predecessor, local partial)
// pairs of a result and its accumulated adjoint. A node lives in four parts at one index
// of a tape block: its slot (the TapeNode itself: the value part of its adjoint and its
// serial, 16 bytes), its record (the pairs, one cache line), a pointer to its extras and
// the forward parts of its adjoint. The slots of a block are dense, so a sweep adds into
// few cache lines and a rewind clears a contiguous range; records are read once per sweep
// and never cleared.
//
// The first four pairs live inline in the record, so a node only allocates when a folded
// expression has five or more leaves on the tape. Inline partials are kept as their value
// parts, which is all a partial has unless a direction reached the operation; what few
// nodes need beyond that (pairs past the fourth, partials with forward parts) sits in
// NodeExtras, which also hold the pair count of such a node. Every other node's pair
// count is in the low bits of its serial, which the sweep reads with the adjoint.
//
//   record.propagate_into(slot);  // adds adjoint x partial into every predecessor's adjoint
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ad/forward.hpp"

namespace corvane {

class TapeNode;
struct NodeRecord;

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

// What a node holds beyond its record, in a slot of its tape's own arena: the pairs past
// the fourth (a list allocated on the heap), and the four inline partials in full once one
// of them has forward parts. A node has extras exactly when it has more than four pairs or
// a partial with forward parts, so its count and whether its partials are plain sit here.
struct NodeExtras {
  Fwd2 partials[4];
  std::vector<TapePair>* overflow;  // null until a fifth pair
  std::uint32_t pair_count;
  bool full_partials;   // whether `partials` holds the inline partials
  bool plain_partials;  // whether no partial has forward parts
};

// The forward parts (d1, d2, d12) of a node's adjoint; zero on every tape whose sweeps
// never met a partial or adjoint with forward parts.
struct ForwardAdjoint {
  double d1;
  double d2;
  double d12;
};

// Where the four parts of a node sit in a tape block. A block is aligned to its own
// (power of two) size, so the other parts of a slot follow from the slot's address alone:
// no node stores where its other parts are.
namespace tape_layout {
inline constexpr std::size_t kSlots = 4096;  // nodes per block
inline constexpr std::size_t kSlotBytes = 16;
inline constexpr std::size_t kRecordBytes = 64;
inline constexpr std::size_t kRecordsOffset = kSlots * kSlotBytes;
inline constexpr std::size_t kExtrasOffset = kRecordsOffset + kSlots * kRecordBytes;
inline constexpr std::size_t kForwardOffset = kExtrasOffset + kSlots * sizeof(NodeExtras*);
inline constexpr std::size_t kUsedBytes = kForwardOffset + kSlots * sizeof(ForwardAdjoint);
inline constexpr std::size_t kBlockBytes = std::bit_ceil(kUsedBytes);
inline constexpr std::uintptr_t kOffsetMask = kBlockBytes - 1;
}  // namespace tape_layout

// The low bits of a serial, decided when the node is recorded: the pair count (0 to 4) of
// a node without extras, or kWithExtras. Slots are 16 bytes apart and serials are handed
// out from multiples of 16, so these bits are free; a recorded node's shape then costs no
// store of its own, and the sweep finds it in the slot it reads anyway.
namespace serial_code {
inline constexpr std::uint64_t kMask = 15;
inline constexpr std::uint64_t kWithExtras = 8;  // count and flags are in the node's extras
}  // namespace serial_code

// The pairs of one node. Slots of the inline arrays beyond the pair count are never read.
struct NodeRecord {
  static constexpr std::uint32_t kInlinePairs = 4;

  // The sweep step of the node whose slot is `self`; see TapeNode for what each does.
  inline void propagate_into(const TapeNode& self) const;
  // How the step on a tape without forward partials finds out that a product is not
  // finite: at each node, where it then takes the nested products; or not at all, adding
  // into a check what tells the sweep afterwards (see Tape::sweep), either the adjoint or
  // the sum of the products.
  enum class PlainCheck { kAtEachNode, kAdjoints, kProducts };
  template <PlainCheck kCheck>
  inline void propagate_into_on_plain_tape(const TapeNode& self, SweepCarry& carry, double& check) const;

  TapeNode* predecessors[kInlinePairs];
  double partials[kInlinePairs];  // value parts of the inline partials

 private:
  inline bool add_value_products(const TapeNode& self, double av) const;
  inline double value_product_sum(const TapeNode& self, double av) const;
  inline void add_value_products_unchecked(const TapeNode& self, double av) const;
  [[gnu::noinline]] inline double add_value_products_with_extras(const TapeNode& self, double av) const;
  inline void add_first(double product, SweepCarry& carry) const;
  inline void add_to_adjoint(std::uint32_t k, double product, SweepCarry& carry) const;
};

class TapeNode {
 public:
  static constexpr std::uint32_t kInlinePairs = NodeRecord::kInlinePairs;

  std::uint32_t pair_count() const {
    const std::uint64_t code = serial_ & serial_code::kMask;
    return code == serial_code::kWithExtras ? extras()->pair_count : static_cast<std::uint32_t>(code);
  }
  bool is_leaf() const { return pair_count() == 0; }
  // Pair k in the order in which the pairs were added (inline slots first, then overflow).
  const TapeNode* predecessor(std::uint32_t k) const {
    return k < kInlinePairs ? record().predecessors[k] : (*extras()->overflow)[k - kInlinePairs].predecessor;
  }
  Fwd2 partial(std::uint32_t k) const {
    const NodeExtras* e = extras();
    if (k >= kInlinePairs) return (*e->overflow)[k - kInlinePairs].partial;
    return e != nullptr && e->full_partials ? e->partials[k] : make_fwd2(record().partials[k]);
  }
  std::uint32_t overflow_count() const { return pair_count() > kInlinePairs ? pair_count() - kInlinePairs : 0; }
  Fwd2 adjoint() const {
    const ForwardAdjoint& f = forward();
    return make_fwd2(adjoint_, f.d1, f.d2, f.d12);
  }
  // Unique in the process and never reused, so a number holding (node, serial) can tell
  // whether the slot still holds the node it recorded; a rewind sets the serial of every
  // slot it drops to 0, which no node is ever given. Its low bits hold the node's shape
  // (serial_code).
  std::uint64_t serial() const { return serial_; }

  // Tested on the bit pattern: cheaper than a floating compare and branch-free.
  static bool is_finite(double x) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000;
    return (std::bit_cast<std::uint64_t>(x) & kExponent) != kExponent;
  }

  // The other parts of the node whose slot this is.
  NodeRecord& record() const {
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    const std::uintptr_t offset = address & tape_layout::kOffsetMask;
    // offset / kSlotBytes * kRecordBytes, as one scaled add of the offset
    return *reinterpret_cast<NodeRecord*>(address - offset + tape_layout::kRecordsOffset +
                                          offset * (tape_layout::kRecordBytes / tape_layout::kSlotBytes));
  }
  // The node's extras, null for most nodes.
  NodeExtras* extras() const { return extras_slot(); }
  ForwardAdjoint& forward() const {
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    const std::uintptr_t offset = address & tape_layout::kOffsetMask;
    return *reinterpret_cast<ForwardAdjoint*>(address - offset + tape_layout::kForwardOffset +
                                              offset / tape_layout::kSlotBytes * sizeof(ForwardAdjoint));
  }

 private:
  friend class Tape;
  friend class NodeWriter;
  friend struct NodeRecord;

  NodeExtras*& extras_slot() const {
    const auto address = reinterpret_cast<std::uintptr_t>(this);
    const std::uintptr_t offset = address & tape_layout::kOffsetMask;
    return *reinterpret_cast<NodeExtras**>(address - offset + tape_layout::kExtrasOffset +
                                           offset / tape_layout::kSlotBytes * sizeof(NodeExtras*));
  }
  bool plain_partials() const {
    const NodeExtras* e = extras();
    return e == nullptr || e->plain_partials;
  }

  // The nested adjoint, read and written part by part.
  Fwd2 full_adjoint() const { return adjoint(); }
  void add_nested(const Fwd2& x) {
    Fwd2 sum = full_adjoint();
    sum += x;
    adjoint_ = v_part(sum);
    ForwardAdjoint& f = forward();
    f.d1 = d1_part(sum);
    f.d2 = d2_part(sum);
    f.d12 = d12_part(sum);
  }

  double adjoint_;
  std::uint64_t serial_;
};

static_assert(sizeof(TapeNode) == tape_layout::kSlotBytes);
static_assert(sizeof(NodeRecord) == tape_layout::kRecordBytes);
static_assert(tape_layout::kRecordBytes % tape_layout::kSlotBytes == 0);

// The sweep step: adds adjoint x partial into each predecessor's adjoint, pairs in the
// order they were added. When no partial and not the adjoint has forward parts (every
// tape without directions) and every product of value parts is finite, the nested
// products would only add zeros to forward parts that can never be -0, so only the
// value parts are multiplied: the same bits at a quarter of the arithmetic. A product
// that is not finite (a non-finite partial or adjoint, or an overflow) takes the full
// nested products, which turn the forward parts NaN where a factor is not finite.
void NodeRecord::propagate_into(const TapeNode& self) const {
  const Fwd2 a = self.full_adjoint();
  if (self.plain_partials() && !has_forward_parts(a) && add_value_products(self, v_part(a))) return;
  const std::uint32_t count = self.pair_count();
  const std::uint32_t inline_count = std::min(count, kInlinePairs);
  for (std::uint32_t k = 0; k < inline_count; ++k) predecessors[k]->add_nested(self.partial(k) * a);
  if (count > kInlinePairs) {
    for (const TapePair& p : *self.extras()->overflow) p.predecessor->add_nested(p.partial * a);
  }
}

// The sweep step on a tape where no partial has forward parts: there an adjoint only
// gets forward parts from a nested product with a non-finite factor, which leaves its
// value part non-finite for good, so finite products of value parts show a plain step.
// Their sum is tested: it is finite only when every product is (an overflowing sum
// merely takes the nested route, which gives the same bits). Without the test (the other
// checks) the step adds the products of value parts whatever they are, and of a node with
// extras the value parts that propagate_into adds when they are finite.
//
// The carry holds the first predecessor of a recent step (the running value of a chain
// is usually an expression's first operand) unless it already holds a later node; every
// add into the carried node updates it, and a step that takes the nested route drops it.
template <NodeRecord::PlainCheck kCheck>
void NodeRecord::propagate_into_on_plain_tape(const TapeNode& self, SweepCarry& carry, double& check) const {
  constexpr bool kTested = kCheck == PlainCheck::kAtEachNode;
  constexpr bool kSums = kCheck == PlainCheck::kProducts;
  double av;
  if (carry.node == &self) {
    av = carry.value;
    carry.node = nullptr;
  } else {
    av = self.adjoint_;
  }
  if constexpr (kCheck == PlainCheck::kAdjoints) check += av;
  {
    // One branch on the count instead of a test per pair; pairs stay in their order,
    // which decides the bits where two share a predecessor. A node with extras (more
    // pairs, or partials kept in full) takes the general step.
    const std::uint64_t code = self.serial_ & serial_code::kMask;
    switch (code) {
      case 4: {
        const double p0 = partials[0] * av, p1 = partials[1] * av, p2 = partials[2] * av, p3 = partials[3] * av;
        if constexpr (kTested) {
          if (!TapeNode::is_finite(p0 + p1 + p2 + p3)) break;
        }
        add_first(p0, carry);
        add_to_adjoint(1, p1, carry);
        add_to_adjoint(2, p2, carry);
        add_to_adjoint(3, p3, carry);
        if constexpr (kSums) check += p0 + p1 + p2 + p3;
        return;
      }
      case 3: {
        const double p0 = partials[0] * av, p1 = partials[1] * av, p2 = partials[2] * av;
        if constexpr (kTested) {
          if (!TapeNode::is_finite(p0 + p1 + p2)) break;
        }
        add_first(p0, carry);
        add_to_adjoint(1, p1, carry);
        add_to_adjoint(2, p2, carry);
        if constexpr (kSums) check += p0 + p1 + p2;
        return;
      }
      case 2: {
        const double p0 = partials[0] * av, p1 = partials[1] * av;
        if constexpr (kTested) {
          if (!TapeNode::is_finite(p0 + p1)) break;
        }
        add_first(p0, carry);
        add_to_adjoint(1, p1, carry);
        if constexpr (kSums) check += p0 + p1;
        return;
      }
      case 1: {
        const double p0 = partials[0] * av;
        if constexpr (kTested) {
          if (!TapeNode::is_finite(p0)) break;
        }
        add_first(p0, carry);
        if constexpr (kSums) check += p0;
        return;
      }
      default:
        // Kept out of the cases: four of them make a chain of compares, five a jump table,
        // which costs more than the compares it saves.
        if (code == 0) return;
        break;
    }
  }
  carry.node = nullptr;
  carry.nested = true;
  if constexpr (kTested) {
    propagate_into(self);
  } else {
    const double sum = add_value_products_with_extras(self, av);
    if constexpr (kSums) check += sum;
  }
}

// Returns the sum of the products, for the check.
double NodeRecord::add_value_products_with_extras(const TapeNode& self, double av) const {
  const double sum = value_product_sum(self, av);
  add_value_products_unchecked(self, av);
  return sum;
}

// The carry is updated by selects rather than branches: whether a predecessor is the
// carried node follows no pattern a branch predictor could learn on every tape.
void NodeRecord::add_to_adjoint(std::uint32_t k, double product, SweepCarry& carry) const {
  TapeNode* predecessor = predecessors[k];
  const double sum = predecessor->adjoint_ + product;
  predecessor->adjoint_ = sum;
  carry.value = predecessor == carry.node ? sum : carry.value;
}

// Pair 0, whose predecessor becomes the carried node unless the carry holds a later one
// (which the sweep reaches first). Slots of one block are compared by address; across
// blocks the order is arbitrary, which only decides what is carried. Addresses are compared
// as integers, a total order also between slots of different blocks, where comparing the
// pointers themselves would be unspecified.
void NodeRecord::add_first(double product, SweepCarry& carry) const {
  TapeNode* predecessor = predecessors[0];
  const double sum = predecessor->adjoint_ + product;
  predecessor->adjoint_ = sum;
  const bool later = reinterpret_cast<std::uintptr_t>(predecessor) >= reinterpret_cast<std::uintptr_t>(carry.node);
  carry.node = later ? predecessor : carry.node;
  carry.value = later ? sum : carry.value;
}

// Adds the products of the value parts when all are finite; adds nothing otherwise.
bool NodeRecord::add_value_products(const TapeNode& self, double av) const {
  if (!TapeNode::is_finite(value_product_sum(self, av))) return false;
  add_value_products_unchecked(self, av);
  return true;
}

double NodeRecord::value_product_sum(const TapeNode& self, double av) const {
  const std::uint32_t count = self.pair_count();
  const std::uint32_t inline_count = std::min(count, kInlinePairs);
  double sum = 0.0;
  for (std::uint32_t k = 0; k < inline_count; ++k) sum += partials[k] * av;
  if (count > kInlinePairs) {
    for (const TapePair& p : *self.extras()->overflow) sum += v_part(p.partial) * av;
  }
  return sum;
}

void NodeRecord::add_value_products_unchecked(const TapeNode& self, double av) const {
  const std::uint32_t count = self.pair_count();
  const std::uint32_t inline_count = std::min(count, kInlinePairs);
  for (std::uint32_t k = 0; k < inline_count; ++k) predecessors[k]->adjoint_ += partials[k] * av;
  if (count > kInlinePairs) {
    for (const TapePair& p : *self.extras()->overflow) p.predecessor->adjoint_ += v_part(p.partial) * av;
  }
}

}  // namespace corvane
