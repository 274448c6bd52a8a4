// TapeNode: one recorded operation on the AD tape, i.e. the (predecessor, local partial)
// pairs of a result and its accumulated adjoint. The first four pairs live inline, so a
// node only allocates when a folded expression has five or more leaves on the tape.
//
//   node.propagate_into();  // adds adjoint x partial into every predecessor's adjoint
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

  // The sweep step when every partial on the tape is finite with zero forward parts: then
  // an adjoint with a finite value part has zero forward parts too, the nested products
  // would only add zeros to them, and the value parts are computed exactly as in
  // propagate_into(). A node whose adjoint is not finite takes the full step, so the
  // result is the same to the last bit; a zero adjoint adds nothing and is skipped.
  void propagate_value_parts_into() const {
    const double a = v_part(adjoint_);
    if (a == 0.0) return;
    if (!(std::abs(a) <= std::numeric_limits<double>::max())) {
      propagate_into();
      return;
    }
    const std::uint32_t inline_count = std::min(pair_count_, kInlinePairs);
    for (std::uint32_t k = 0; k < inline_count; ++k) {
      predecessors_[k]->adjoint_.value.value += v_part(partials_[k]) * a;
    }
    if (overflow_ != nullptr) {
      for (const TapePair& p : *overflow_) p.predecessor->adjoint_.value.value += v_part(p.partial) * a;
    }
  }

  void propagate_into() const {
    const Fwd2 a = adjoint_;
    const std::uint32_t inline_count = std::min(pair_count_, kInlinePairs);
    for (std::uint32_t k = 0; k < inline_count; ++k) predecessors_[k]->adjoint_ += partials_[k] * a;
    if (overflow_ != nullptr) {
      for (const TapePair& p : *overflow_) p.predecessor->adjoint_ += p.partial * a;
    }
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
};

}  // namespace corvane
