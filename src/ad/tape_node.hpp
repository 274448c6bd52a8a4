// TapeNode: one recorded operation on the AD tape, i.e. the (predecessor, local partial)
// pairs of a result and its accumulated adjoint. The first four pairs live inline, so a
// node only allocates when a folded expression has five or more leaves on the tape.
//
//   node.propagate_into();  // adds adjoint x partial into every predecessor's adjoint
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "ad/forward.hpp"

namespace corvane {

class TapeNode;

struct TapePair {
  TapeNode* predecessor;
  Fwd2 partial;
};

class TapeNode {
 public:
  static constexpr std::uint32_t kInlinePairs = 4;

  std::uint32_t pair_count() const { return pair_count_; }
  bool is_leaf() const { return pair_count_ == 0; }
  // Pair k in the order in which the pairs were added (inline slots first, then overflow).
  const TapeNode* predecessor(std::uint32_t k) const {
    return k < kInlinePairs ? predecessors_[k] : (*overflow_)[k - kInlinePairs].predecessor;
  }
  const Fwd2& partial(std::uint32_t k) const {
    return k < kInlinePairs ? partials_[k] : (*overflow_)[k - kInlinePairs].partial;
  }
  std::uint32_t overflow_count() const {
    return overflow_ == nullptr ? 0 : static_cast<std::uint32_t>(overflow_->size());
  }
  const Fwd2& adjoint() const { return adjoint_; }
  // Never reused by the tape that recorded the node, and 0 once the node is discarded, so a
  // number holding (node, serial) can tell whether its node is still the one it recorded.
  std::uint64_t serial() const { return serial_; }

  // The sweep step: adds adjoint x partial into each predecessor's adjoint, pairs in the
  // order they were added. When the adjoint and all partials are finite with zero forward
  // parts (every tape without directions), the nested products would only add zeros to
  // forward parts that can never be -0, so only the value parts are multiplied: the same
  // bits at a quarter of the arithmetic. Anything else takes the full nested products.
  void propagate_into() const {
    const Fwd2 a = adjoint_;
    const std::uint32_t inline_count = std::min(pair_count_, kInlinePairs);
    if (plain_partials_ && is_plain(a)) {
      const double av = v_part(a);
      for (std::uint32_t k = 0; k < inline_count; ++k) {
        predecessors_[k]->adjoint_.value.value += v_part(partials_[k]) * av;
      }
      if (overflow_ != nullptr) {
        for (const TapePair& p : *overflow_) p.predecessor->adjoint_.value.value += v_part(p.partial) * av;
      }
      return;
    }
    for (std::uint32_t k = 0; k < inline_count; ++k) predecessors_[k]->adjoint_ += partials_[k] * a;
    if (overflow_ != nullptr) {
      for (const TapePair& p : *overflow_) p.predecessor->adjoint_ += p.partial * a;
    }
  }

  // Finite value part and forward parts of +0 or -0, tested on the bit patterns: floating
  // compares of the four parts cost more than the products they would save.
  static bool is_plain(const Fwd2& x) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000;
    const std::uint64_t forward = std::bit_cast<std::uint64_t>(d1_part(x)) | std::bit_cast<std::uint64_t>(d2_part(x)) |
                                  std::bit_cast<std::uint64_t>(d12_part(x));
    return ((forward << 1) == 0) & ((std::bit_cast<std::uint64_t>(v_part(x)) & kExponent) != kExponent);
  }

 private:
  friend class Tape;
  friend class NodeWriter;
  template <class T>
  friend class BlockList;

  // Releases what the node owns and marks it discarded; run when the tape drops the node.
  void release() {
    delete overflow_;
    overflow_ = nullptr;
    serial_ = 0;
  }

  TapeNode* predecessors_[kInlinePairs];  // slots beyond pair_count_ are never read
  Fwd2 partials_[kInlinePairs];
  Fwd2 adjoint_;
  std::vector<TapePair>* overflow_;  // pairs beyond the fourth; null for most nodes
  std::uint64_t serial_;
  std::uint32_t pair_count_;
  bool plain_partials_;  // every partial passes is_plain(); decided when recorded
};

}  // namespace corvane
