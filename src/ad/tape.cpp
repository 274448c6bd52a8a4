#include "ad/tape.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Serials are handed out in ranges from one process-wide counter, so no two nodes ever
// recorded in the process share a serial, whichever thread's tape recorded them.
constexpr std::uint64_t kSerialRange = std::uint64_t{1} << 32;
// Ranges start at multiples of kSerialRange, so every serial's low bits are free for the
// node's shape (serial_code), and none is 0.
static_assert(kSerialRange % tape_layout::kSlotBytes == 0 && serial_code::kMask < tape_layout::kSlotBytes);
std::atomic<std::uint64_t> next_serial_range{kSerialRange};

thread_local constinit bool tape_torn_down = false;

// Owns the thread's tape; its destructor runs at thread exit and releases every node.
struct TapeOwner {
  Tape* tape = nullptr;
  ~TapeOwner();
};
thread_local TapeOwner tape_owner;

// The value parts of a sweep over the nodes [begin, end) without the tests of the general
// steps (see Tape::sweep); returns the check. Run by run, each with the carry and the
// check in locals of its loop, where they can stay in registers.
template <NodeRecord::PlainCheck kCheck>
void add_plain_products_of_run(TapeNode* slots, const NodeRecord* records, std::size_t count, SweepCarry& carried,
                               double& checked) {
  SweepCarry carry = carried;
  double check = checked;
  for (std::size_t k = count; k-- > 0;) records[k].propagate_into_on_plain_tape<kCheck>(slots[k], carry, check);
  carried = carry;
  checked = check;
}

template <NodeRecord::PlainCheck kCheck>
double add_plain_products(TapeArena& arena, std::size_t begin, std::size_t end, SweepCarry& carry) {
  double check = 0.0;
  arena.for_each_run_backward(begin, end, [&carry, &check](TapeNode* slots, const NodeRecord* records, std::size_t count) {
    add_plain_products_of_run<kCheck>(slots, records, count, carry, check);
  });
  return check;
}

}  // namespace

Tape* const* detail::recording_tape_slot() { return &tls_recording_tape; }
detail::RecordingCursor* detail::recording_cursor() { return &tls_cursor; }

Tape::Hold::Hold(Tape& t) : tape_(t) {
  if ((t.state_ & kHeldBit) != 0) nested_use_fault();
  t.set_state(t.state_ | kHeldBit);
}

void Tape::nested_use_fault() {
  throw InternalFault("nested use of the AD tape: an operation needs the tape while another holds it");
}

Tape& Tape::create_local() {
  if (tape_torn_down) throw InternalFault("AD tape used after its thread tore it down");
  Tape* t = new Tape();
  tape_owner.tape = t;
  detail::tls_tape = t;
  return *t;
}

TapeOwner::~TapeOwner() {
  detail::tls_cursor = {};
  detail::tls_tape = nullptr;
  detail::tls_recording_tape = nullptr;
  tape_torn_down = true;
  delete tape;
}

Tape::~Tape() {
  for (std::size_t position : owners_) delete arena_[position].extras()->overflow;
  for (std::vector<TapePair>* list : spare_lists_) delete list;
}

std::vector<TapePair>* Tape::take_overflow_list() {
  if (spare_lists_.empty()) return new std::vector<TapePair>();
  std::vector<TapePair>* list = spare_lists_.back();
  spare_lists_.pop_back();
  spare_pairs_ -= list->capacity();
  return list;
}

void Tape::give_back_overflow_list(std::vector<TapePair>* list) {
  if (list == nullptr) return;
  if (list->capacity() > kSparePairs - spare_pairs_) {
    delete list;
    return;
  }
  list->clear();
  spare_pairs_ += list->capacity();
  spare_lists_.push_back(list);
}

void Tape::enter_block() {
  arena_.next_slot();
  // One serial per byte of the slots left: a node's serial is then its slot's address
  // plus the bias of the block entry, and committing it counts nothing.
  const std::uint64_t span = arena_.slots_left_in_block() * sizeof(TapeNode);
  if (serial_end_ - next_serial_ < span) {
    next_serial_ = next_serial_range.fetch_add(kSerialRange, std::memory_order_relaxed);
    serial_end_ = next_serial_ + kSerialRange;
  }
  TapeNode* slot = arena_.ready_slot();
  serial_bias_ = next_serial_ - reinterpret_cast<std::uintptr_t>(slot);
  constexpr std::uintptr_t kScale = tape_layout::kRecordBytes / tape_layout::kSlotBytes;
  record_shift_ = reinterpret_cast<std::uintptr_t>(&slot->record()) - reinterpret_cast<std::uintptr_t>(slot) * kScale;
  next_serial_ += span;
}

void Tape::open_cursor_here() {
  TapeNode* slot = next_node();
  *detail::recording_cursor() = {slot, slot + arena_.slots_left_in_block(), serial_bias_, record_shift_};
}

void Tape::start_recording() {
  Tape& t = local();
  Hold hold(t);
  t.discard_from(0);
  t.mark_ = 0;
  t.set_state(t.state_ | kRecordingBit);
}

void Tape::stop_recording() {
  Tape& t = local();
  Hold hold(t);
  t.set_state(t.state_ & static_cast<std::uint8_t>(~kRecordingBit));
}

void Tape::resume_recording() {
  Tape& t = local();
  Hold hold(t);
  t.set_state(t.state_ | kRecordingBit);
}

void Tape::set_mark() {
  Tape& t = local();
  Hold hold(t);
  t.mark_ = t.arena_.size();
}

void Tape::reset_mark() {
  Tape& t = local();
  Hold hold(t);
  t.mark_ = 0;
}

void Tape::restore_mark(std::size_t position) {
  Tape& t = local();
  Hold hold(t);
  t.mark_ = std::min(position, t.arena_.size());
}

void Tape::rewind_to_init() {
  Tape& t = local();
  Hold hold(t);
  t.discard_from(0);
  t.mark_ = 0;
}

void Tape::rewind_to_mark() {
  Tape& t = local();
  Hold hold(t);
  t.discard_from(t.mark_);
}

namespace {

// Rewrites the value parts of the adjoints of positions [0, end), run by run:
// f(slots, position of the first, count). Forward parts go back to zero where the tape may
// hold some.
template <class F>
void rewrite_adjoints(TapeArena& arena, std::size_t end, bool forward, F f) {
  std::size_t position = 0;
  arena.for_each_run(0, end, [&](TapeNode* slots, ForwardAdjoint* forwards, std::size_t count) {
    f(slots, position, count);
    position += count;
    if (forward) std::memset(static_cast<void*>(forwards), 0, count * sizeof(ForwardAdjoint));
  });
}

void check_adjoint_count(std::size_t given, std::size_t mark) {
  if (given != mark) {
    throw InternalFault(std::to_string(given) + " adjoints given for the " + std::to_string(mark) +
                        " nodes before the mark");
  }
}

}  // namespace

void Tape::take_adjoints_to_mark(std::span<double> out) {
  Tape& t = local();
  Hold hold(t);
  check_adjoint_count(out.size(), t.mark_);
  t.discard_from(t.mark_);
  rewrite_adjoints(t.arena_, t.mark_, t.forward_adjoints_, [out](TapeNode* slots, std::size_t first, std::size_t count) {
    double* to = out.data() + first;
    for (std::size_t i = 0; i < count; ++i) {
      to[i] = slots[i].adjoint_;
      slots[i].adjoint_ = 0.0;
    }
  });
  t.adjoints_zero_ = true;
}

void Tape::set_adjoints_to_mark(std::span<const double> adjoints) {
  Tape& t = local();
  Hold hold(t);
  check_adjoint_count(adjoints.size(), t.mark_);
  t.discard_from(t.mark_);
  rewrite_adjoints(t.arena_, t.mark_, t.forward_adjoints_,
                   [adjoints](TapeNode* slots, std::size_t first, std::size_t count) {
                     const double* from = adjoints.data() + first;
                     for (std::size_t i = 0; i < count; ++i) slots[i].adjoint_ = from[i];
                   });
  t.adjoints_zero_ = false;
}

void Tape::rewind_to(std::size_t position) {
  Tape& t = local();
  Hold hold(t);
  if (position >= t.arena_.size()) return;
  t.discard_from(position);
  t.mark_ = std::min(t.mark_, position);
}

void Tape::discard_from(std::size_t n) {
  const std::size_t size = arena_.size();
  std::size_t extras_kept = extras_arena_.size();
  // Only the nodes listed as owners have extras; every other slot's pointer is null.
  while (!owners_.empty() && owners_.back() >= n) {
    NodeExtras*& owner = arena_[owners_.back()].extras_slot();
    give_back_overflow_list(owner->overflow);
    owner->overflow = nullptr;
    owner = nullptr;
    --extras_kept;
    owners_.pop_back();
  }
  extras_arena_.rewind_to(extras_kept);
  // Zeroing the dropped slots (serial and adjoint value, side by side in one dense run)
  // takes the adjoint's store off the recording. The forward parts need zeroing only where
  // a sweep may have written some; most tapes never have any.
  const bool forward = forward_adjoints_;
  arena_.for_each_run(n, size, [forward](TapeNode* slots, ForwardAdjoint* forwards, std::size_t count) {
    std::memset(static_cast<void*>(slots), 0, count * sizeof(TapeNode));
    if (forward) std::memset(static_cast<void*>(forwards), 0, count * sizeof(ForwardAdjoint));
  });
  arena_.rewind_to(n);
  if (n == 0) {
    mixed_partials_ = false;
    forward_adjoints_ = false;
    adjoints_zero_ = true;
  }
}

// A sweep that starts from zero adjoints (the seed aside) can be done again from scratch.
// There it first goes without the steps' tests, which decide per node between products of
// value parts and nested products: they only differ where a product is not finite, and
// such a product leaves some adjoint non-finite for good. When none is, the untested
// sweep has left the same bits; otherwise the adjoints go back to zero and the sweep is
// done again with the tests. (Finite products whose sum overflows take the nested
// products too, which add only zeros to the forward parts: the same bits either way.)
void Tape::sweep(std::size_t begin, std::size_t end, TapeNode* seed) {
  const bool from_zero = adjoints_zero_;
  adjoints_zero_ = false;
  if (mixed_partials_) {
    forward_adjoints_ = true;
    arena_.for_each_backward(begin, end, [](const TapeNode& node, const NodeRecord& record) { record.propagate_into(node); });
    return;
  }
  if (from_zero && begin < end) {
    bool nested = false;
    if (sweep_without_tests(begin, end, nested)) [[likely]] {
      forward_adjoints_ = forward_adjoints_ | nested;
      return;
    }
    arena_.for_each_run(0, end, [](TapeNode* slots, ForwardAdjoint*, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) slots[i].adjoint_ = 0.0;
    });
    if (seed != nullptr) seed->adjoint_ = 1.0;
  }
  // A carry of this loop's own, which nothing out of line sees, so it stays in registers.
  SweepCarry carry;
  double unused = 0.0;
  arena_.for_each_backward(begin, end, [&carry, &unused](const TapeNode& node, const NodeRecord& record) {
    record.propagate_into_on_plain_tape<NodeRecord::PlainCheck::kAtEachNode>(node, carry, unused);
  });
  forward_adjoints_ = forward_adjoints_ | carry.nested;
}

// Whether every product of the untested sweep was finite. The check adds up the adjoints
// the sweep reads: an adjoint that a non-finite product reached is either one of them or
// one before `begin`, which are looked at afterwards. Where only the mark is far from the
// start, looking at all of those would cost more than the sweep, and the check adds up
// each node's products instead.
bool Tape::sweep_without_tests(std::size_t begin, std::size_t end, bool& nested) {
  SweepCarry carry;
  bool settled;
  if (begin <= end - begin) {
    settled = TapeNode::is_finite(add_plain_products<NodeRecord::PlainCheck::kAdjoints>(arena_, begin, end, carry)) &&
              adjoints_finite_before(begin);
  } else {
    settled = TapeNode::is_finite(add_plain_products<NodeRecord::PlainCheck::kProducts>(arena_, begin, end, carry));
  }
  nested = carry.nested;
  return settled;
}

bool Tape::adjoints_finite_before(std::size_t n) {
  bool finite = true;
  arena_.for_each_run(0, n, [&finite](TapeNode* slots, ForwardAdjoint*, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) finite = finite & TapeNode::is_finite(slots[i].adjoint_);
  });
  return finite;
}

void Tape::propagate_to_mark() {
  Tape& t = local();
  Hold hold(t);
  t.sweep(t.mark_, t.arena_.size());
}

void Tape::propagate_mark_to_start() {
  Tape& t = local();
  Hold hold(t);
  t.sweep(0, t.mark_);
}

NodeRef Tape::record_node(std::span<const TapePair> pairs) {
  Tape* t = recording_tape();
  if (t == nullptr) return {};
  // A raw predecessor carries no serial, so it is checked by address: it must be a node in
  // use on this thread's tape.
  for (const TapePair& p : pairs) {
    if (!t->arena_.position_of(p.predecessor)) {
      throw InternalFault("a recorded node's predecessor is not a node of this thread's tape");
    }
  }
  NodeWriter writer(*t);
  for (const TapePair& p : pairs) writer.add({p.predecessor, p.predecessor->serial()}, p.partial);
  return writer.commit();
}

TapeNode* Tape::find_live(NodeRef ref) const {
  if (ref.node == nullptr) return nullptr;
  if (!arena_.holds(ref.node)) return nullptr;
  return ref.node->serial_ == ref.serial ? ref.node : nullptr;
}

void Tape::seed_and_propagate_to_mark(NodeRef ref) {
  if (ref.node == nullptr) throw CvError::node_not_indexed();
  Tape& t = local();
  Hold hold(t);
  TapeNode* node = t.find_live(ref);
  if (node == nullptr) throw CvError::node_not_indexed();
  node->adjoint_ = 1.0;
  node->forward() = ForwardAdjoint{0.0, 0.0, 0.0};
  t.sweep(t.mark_, t.arena_.size(), node);
}

void Tape::seed_and_propagate_to(NodeRef ref, std::size_t position) {
  if (ref.node == nullptr) throw CvError::node_not_indexed();
  Tape& t = local();
  Hold hold(t);
  if (position < t.mark_ || position > t.arena_.size()) {
    throw InternalFault("a sweep to position " + std::to_string(position) + " of a tape of " +
                        std::to_string(t.arena_.size()) + " nodes marked at " + std::to_string(t.mark_));
  }
  TapeNode* node = t.find_live(ref);
  if (node == nullptr) throw CvError::node_not_indexed();
  node->adjoint_ = 1.0;
  node->forward() = ForwardAdjoint{0.0, 0.0, 0.0};
  t.sweep(position, t.arena_.size(), node);
}

Fwd2 Tape::adjoint_of(NodeRef ref) {
  if (ref.node == nullptr) throw CvError::node_not_indexed();
  // A read runs nothing that could use the tape, so it only checks that none holds it.
  const Tape& t = local();
  if ((t.state_ & kHeldBit) != 0) nested_use_fault();
  const TapeNode* node = t.find_live(ref);
  if (node == nullptr) throw CvError::node_not_indexed();
  // Until a sweep leaves forward parts somewhere they are all zero, and reading them would
  // touch a cache line per node that nothing else of a plain tape does.
  return t.forward_adjoints_ ? node->adjoint() : make_fwd2(node->adjoint_);
}

bool Tape::is_live(NodeRef ref) {
  if (ref.node == nullptr) return false;
  const Tape& t = local();
  if ((t.state_ & kHeldBit) != 0) nested_use_fault();
  return t.find_live(ref) != nullptr;
}

bool Tape::is_recording() { return (local().state_ & kRecordingBit) != 0; }
std::size_t Tape::size() { return local().arena_.size(); }
std::size_t Tape::mark() { return local().mark_; }
std::size_t Tape::block_count() { return local().arena_.block_count(); }

const TapeNode& Tape::node_at(std::size_t position) {
  Tape& t = local();
  if (position >= t.arena_.size()) {
    throw InternalFault("tape position " + std::to_string(position) + " beyond " +
                        std::to_string(t.arena_.size()) + " nodes");
  }
  return t.arena_[position];
}

namespace {

NodeExtras* open_extras(BlockList<NodeExtras>& arena, NodeExtras*& slot) {
  NodeExtras* extras = arena.next_slot();
  extras->overflow = nullptr;
  extras->full_partials = false;
  slot = extras;
  return extras;
}

}  // namespace

std::vector<TapePair>& NodeWriter::open_overflow(Tape& tape, TapeNode& node, NodeExtras*& extras,
                                                 std::size_t reserved) {
  if (extras == nullptr) extras = open_extras(tape.extras_arena_, node.extras_slot());
  if (extras->overflow == nullptr) {
    extras->overflow = tape.take_overflow_list();
    if (reserved > TapeNode::kInlinePairs) extras->overflow->reserve(reserved - TapeNode::kInlinePairs);
  }
  return *extras->overflow;
}

NodeExtras* NodeWriter::add_overflow(Tape& tape, TapeNode& node, NodeExtras* extras, TapeNode* predecessor,
                                     const Fwd2& partial, std::size_t reserved) {
  open_overflow(tape, node, extras, reserved).push_back({predecessor, partial});
  return extras;
}

NodeExtras* NodeWriter::add_overflow(Tape& tape, TapeNode& node, NodeExtras* extras, TapeNode* predecessor,
                                     double partial, std::size_t reserved) {
  open_overflow(tape, node, extras, reserved).push_back({predecessor, make_fwd2(partial)});
  return extras;
}

NodeExtras* NodeWriter::hold_full_partials(Tape& tape, TapeNode& node, NodeExtras* extras, std::uint32_t count) {
  if (extras == nullptr) extras = open_extras(tape.extras_arena_, node.extras_slot());
  const NodeRecord& record = node.record();
  for (std::uint32_t k = 0; k < count; ++k) extras->partials[k] = make_fwd2(record.partials[k]);
  extras->full_partials = true;
  return extras;
}

void NodeWriter::keep_extras(Tape& tape) {
  tape.owners_.push_back(tape.arena_.size());
  tape.extras_arena_.commit_slot();
}

void NodeWriter::abandon(NodeExtras& extras) {
  delete extras.overflow;
  extras.overflow = nullptr;
}

void NodeWriter::stale_operand_fault() {
  throw InternalFault("AD number used after its tape node was discarded by a rewind");
}

}  // namespace corvane
