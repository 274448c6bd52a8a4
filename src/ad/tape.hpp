// Tape: the reverse-mode half of corvane's AD. Each thread has its own tape, created on
// first use; while it records, every AD operation appends one node, and a reverse sweep
// carries adjoints from a result back to the tape's leaves (the market inputs).
//
//   Tape::start_recording();  Tape::set_mark();  Dual x = 2.0;  Dual y = x * x;
//   y.backward_to_mark();  // x.adjoint() is now (4, 0, 0, 0)
//
// Every operation is a static function acting on the calling thread's tape. Marks split
// the tape into a part recorded once and kept (inputs and their set-up, before the mark)
// and a part recorded, swept and rewound repeatedly (at and after the mark). Sweeps add
// into adjoints and never clear them, so several stretches swept one at a time after the
// mark collect in the nodes before it, and one propagate_mark_to_start() carries their
// sum to the inputs. A tape operation run while the tape is held by another (with_tape)
// is an InternalFault; so is a use of the tape while its thread is being torn down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ad/block_list.hpp"
#include "ad/forward.hpp"
#include "ad/tape_arena.hpp"
#include "ad/tape_node.hpp"

namespace corvane {

// A reference to a recorded node together with the serial it was recorded under; the
// serial tells a live node from a slot reused after a rewind. NodeRef{} is no node; the
// parts have no initialisers of their own, so a number whose every path sets its
// reference stores it only once.
struct NodeRef {
  TapeNode* node;
  std::uint64_t serial;
};

class Tape;

namespace detail {
// The calling thread's tape, null until first use and again once the thread tears it down.
inline thread_local constinit Tape* tls_tape = nullptr;
// The same while it records and no operation holds it, null otherwise: what an AD
// operation asks when the recording cursor (below) is closed.
inline thread_local constinit Tape* tls_recording_tape = nullptr;
// Where the thread's recording cursor and tls_recording_tape live. Their addresses stay the
// same for the life of the thread, so the lookups are declared const and kept out of line:
// a function recording many operations finds the cursor once and then reaches it with
// plain loads. A thread_local read in place costs, in position-independent code, a call to
// the TLS resolver per operation, which the compiler must assume clobbers every
// floating-point register, so the values of the formula around it would go through memory.
struct RecordingCursor;
[[gnu::const, gnu::noinline]] RecordingCursor* recording_cursor();
[[gnu::const, gnu::noinline]] Tape* const* recording_tape_slot();

// The slot of the next node while the thread's tape records and no operation holds it, in
// the block being filled, with what turns a slot's address into its serial and its record
// there. Recording a node is then one compare, the writes and one store of the position:
// `next` != `end` says both that the tape records and that the block has room. Otherwise
// (not recording, held, no block entered or the block full) `next` == `end`, and the
// operation takes the tape's slower path, which finds out which it is.
//
// While the cursor is open (`end` not null) it holds the tape's position and the tape's own
// is behind; every tape operation other than recording a node closes it first, handing the
// position back (Tape::local, Tape::recording_tape).
struct RecordingCursor {
  TapeNode* next;
  TapeNode* end;
  std::uint64_t serial_bias;
  std::uintptr_t record_shift;
};
inline thread_local constinit RecordingCursor tls_cursor{};
}  // namespace detail

class Tape {
 public:
  // Discards all nodes, sets the mark to 0 and turns recording on; always an empty tape.
  static void start_recording();
  // Turns recording off; nodes and mark stay.
  static void stop_recording();
  // Turns recording back on after stop_recording; nodes and mark stay, so a stretch of
  // plain computation can sit inside a recording without disturbing it.
  static void resume_recording();
  // Mark := number of recorded nodes.
  static void set_mark();
  static void reset_mark();
  // Mark := position, or the number of recorded nodes when fewer: a mark read earlier
  // (mark()) put back, wherever rewinds have left the tape since.
  static void restore_mark(std::size_t position);
  // Discards all nodes and sets the mark to 0; recording unchanged.
  static void rewind_to_init();
  // Discards the nodes at and after the mark; the next node recorded gets position mark.
  static void rewind_to_mark();
  // Discards the nodes at and after `position` (nothing when the tape is shorter), so a
  // caller can hand the tape back as long as it found it; a mark above it moves down to it.
  static void rewind_to(std::size_t position);
  // Reverse sweep over the nodes at and after the mark, last first.
  static void propagate_to_mark();
  // Reverse sweep over the nodes before the mark, last first.
  static void propagate_mark_to_start();
  // Hands the value parts of the adjoints of the nodes before the mark to `out`, one per
  // node in order, and sets those adjoints back to zero (+0, forward parts too), keeping the
  // nodes: what was recorded before the mark can then serve another round of sweeps as if it
  // had just been recorded, and a caller can add up several rounds' adjoints and sweep their
  // sum once (set_adjoints_to_mark). Nodes at and after the mark are discarded. An
  // InternalFault when `out` is not mark() long, before anything changes.
  static void take_adjoints_to_mark(std::span<double> out);
  // Sets the adjoints of the nodes before the mark to `adjoints` (value parts; forward parts
  // zero), discarding the nodes at and after it; an InternalFault when `adjoints` is not
  // mark() long, before anything changes.
  static void set_adjoints_to_mark(std::span<const double> adjoints);

  // While recording: records a node without pairs and returns it; otherwise none.
  static inline NodeRef new_leaf();
  // While recording: the cursor, open at a slot ready for a node; otherwise null. The cursor
  // is open on most calls, which then cost one compare.
  static inline detail::RecordingCursor* open_cursor();
  // While recording: records a node with the given pairs, in order; otherwise none.
  static NodeRef record_node(std::span<const TapePair> pairs);

  // Seeds the node with adjoint one (replacing what it held) and sweeps back to the mark.
  // Throws CvError::node_not_indexed() when ref is not a live node of this thread's tape.
  static void seed_and_propagate_to_mark(NodeRef ref);
  // The same over the nodes at and after `position` alone (a position at or above the mark):
  // the adjoints it carries collect in the nodes before `position`, unswept, so several
  // stretches recorded one after another at `position`, each swept and rewound in turn, add
  // up there and one later sweep carries their sum on. Throws as above; an InternalFault
  // when `position` is below the mark or beyond the tape.
  static void seed_and_propagate_to(NodeRef ref, std::size_t position);
  // The node's adjoint; CvError::node_not_indexed() as above.
  static Fwd2 adjoint_of(NodeRef ref);
  // Whether ref is a live node of this thread's tape: recorded there and not discarded since
  // (false for no node).
  static bool is_live(NodeRef ref);

  static bool is_recording();
  static std::size_t size();
  static std::size_t mark();
  static std::size_t block_count();
  // The node at a position below size(); an InternalFault otherwise.
  static const TapeNode& node_at(std::size_t position);

  // Runs action() with this thread's tape held: any tape operation inside it is a fault.
  template <class F>
  static decltype(auto) with_tape(F&& action) {
    Hold hold(local());
    return action();
  }

  // The calling thread's tape when it records, null otherwise (without creating a tape).
  // Closes the recording cursor: the caller may use the tape's own position.
  static Tape* recording_tape() {
    Tape* t = *detail::recording_tape_slot();
    if (t == nullptr) {
      const Tape* any = detail::tls_tape;
      if (any != nullptr && (any->state_ & kHeldBit) != 0) nested_use_fault();
      return nullptr;
    }
    t->close_cursor();
    return t;
  }

  Tape(const Tape&) = delete;
  Tape& operator=(const Tape&) = delete;
  ~Tape();

 private:
  friend class NodeWriter;

  static constexpr std::uint8_t kRecordingBit = 1;
  static constexpr std::uint8_t kHeldBit = 2;

  // Marks the tape held for one operation; a second hold is nested use.
  class Hold {
   public:
    explicit Hold(Tape& t);
    ~Hold() { tape_.set_state(tape_.state_ & static_cast<std::uint8_t>(~kHeldBit)); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Tape& tape_;
  };

  Tape() = default;

  static Tape& local() {
    Tape* t = detail::tls_tape;
    if (t == nullptr) return create_local();
    t->close_cursor();
    return *t;
  }
  // Hands the cursor's position back to the arena and closes it, when it is open.
  void close_cursor() {
    detail::RecordingCursor& c = *detail::recording_cursor();
    if (c.end != nullptr) {
      arena_.commit_slots_to(c.next);
      c = {};
    }
  }
  // Opens the cursor at the next slot, entering a block when the last is full.
  [[gnu::noinline]] void open_cursor_here();
  static Tape& create_local();
  [[noreturn]] static void nested_use_fault();

  // Every change of the state goes through here, which keeps the recording pointer in step.
  void set_state(unsigned state) {
    state_ = static_cast<std::uint8_t>(state);
    detail::tls_recording_tape = state_ == kRecordingBit ? this : nullptr;
  }

  // The slot of the next node. Serials are taken where a block is entered (after every
  // rewind too), enough for the whole block, so committing a node needs no test of them
  // and no count: its serial follows from its slot's address.
  TapeNode* next_node() {
    if (!arena_.slot_ready()) [[unlikely]] enter_block();
    return arena_.ready_slot();
  }
  void enter_block();
  // The record of a slot in the block entered last: one scaled add, where finding it from
  // the slot's address alone takes four steps.
  NodeRecord& record_of(TapeNode* node) const {
    constexpr std::uintptr_t kScale = tape_layout::kRecordBytes / tape_layout::kSlotBytes;
    return *reinterpret_cast<NodeRecord*>(reinterpret_cast<std::uintptr_t>(node) * kScale + record_shift_);
  }

  // A node with extras keeps its count and flags there; any other has plain partials, at
  // most four pairs, and its count in its serial.
  NodeRef commit(TapeNode* node, std::uint32_t pair_count, bool plain_partials, bool with_extras) {
    mixed_partials_ = mixed_partials_ | !plain_partials;
    return commit_coded(node, with_extras ? serial_code::kWithExtras : pair_count);
  }
  // A node whose shape is `code` (serial_code). The slot's adjoint is zero already and its
  // extras null unless the writer gave it some (see discard_from).
  NodeRef commit_coded(TapeNode* node, std::uint64_t code) {
    const std::uint64_t serial = serial_bias_ + reinterpret_cast<std::uintptr_t>(node) + code;
    node->serial_ = serial;
    arena_.commit_slot();
    return {node, serial};
  }
  TapeNode* find_live(NodeRef ref) const;
  // Sweeps the nodes [begin, end), last first; `seed` is the node given adjoint one for it.
  void sweep(std::size_t begin, std::size_t end, TapeNode* seed = nullptr);
  // The sweep from zero adjoints without tests; whether it left the bits of the tested one.
  bool sweep_without_tests(std::size_t begin, std::size_t end, bool& nested);
  bool adjoints_finite_before(std::size_t n);
  // Drops the nodes at positions n and above with what they own, and sets their serials to
  // 0: a number still holding one of them then fails the one test of its serial. It also
  // readies the slots for reuse (adjoint zero, no extras), as a new block's slots are: the
  // slots at and after size() are always so, and recording a node writes neither.
  void discard_from(std::size_t n);
  // An empty overflow list for a node's pairs past the inline ones: one a discarded node
  // left, when there is one, else a new one. Paths recorded and discarded one after another
  // then reuse the same few lists instead of allocating and freeing them path by path, which
  // the allocator may answer by returning the pages to the system and faulting them in again.
  std::vector<TapePair>* take_overflow_list();
  void give_back_overflow_list(std::vector<TapePair>* list);

  TapeArena arena_;
  BlockList<NodeExtras> extras_arena_;  // in the order of the nodes that hold them
  std::vector<std::size_t> owners_;     // positions of the nodes with extras, ascending
  // Emptied overflow lists kept for reuse, holding at most kSparePairs pairs' room in all, so
  // that a tape left idle keeps a bounded amount.
  static constexpr std::size_t kSparePairs = std::size_t{1} << 19;
  std::vector<std::vector<TapePair>*> spare_lists_;
  std::size_t spare_pairs_ = 0;
  std::size_t mark_ = 0;
  // Whether a node recorded since the tape was last emptied has a partial with forward
  // parts; until then the sweep tests adjoints on their value parts alone.
  bool mixed_partials_ = false;
  // Whether a sweep since the tape was last emptied may have left forward parts in an
  // adjoint; until then discarding a node zeroes only the value part of its adjoint.
  bool forward_adjoints_ = false;
  // Whether every adjoint on the tape is zero, forward parts too: no sweep since the tape
  // was last emptied or its adjoints cleared.
  bool adjoints_zero_ = true;
  // The serials not yet handed to a block entry, and what turns a slot's address into
  // its serial in the block entered last.
  std::uint64_t next_serial_ = 0;
  std::uint64_t serial_end_ = 0;
  std::uint64_t serial_bias_ = 0;
  // What turns a slot's address into its record's in that block (arithmetic that wraps).
  std::uintptr_t record_shift_ = 0;
  std::uint8_t state_ = 0;
};

// The pairs of one expression, gathered before its node is written: one slot per Dual
// leaf in leaf order, the slot's place known when the expression type is; a leaf without
// node (a constant) leaves its reference empty. Filling slots at fixed places keeps the
// expression's parts in registers; the node is then written from the slots in one step.
template <class Partial, int N>
struct GatheredPairs {
  NodeRef refs[N];
  Partial partials[N];
};

// Fills the next slot of a recording tape with the pairs of one operation and records it.
// Used by the AD number types; nothing else may record on the tape while a writer is open.
//
// Each predecessor is checked to be in use: the number holding it must not outlive a
// rewind that dropped its node. Its slot's serial must be the one the number recorded: a
// rewind sets the serials of the slots it drops to 0 and a reused slot gets a new one. The
// check reads only the predecessor, never the tape, whose fields the compiler would have
// to load again after every store into the node.
class NodeWriter {
 public:
  explicit NodeWriter(Tape& tape) : tape_(tape), node_(tape.next_node()), record_(&tape.record_of(node_)) {}
  NodeWriter(const NodeWriter&) = delete;
  NodeWriter& operator=(const NodeWriter&) = delete;
  // A node never committed leaves its slot as it found it: no extras.
  ~NodeWriter() {
    if (node_ != nullptr && extras_ != nullptr) {
      abandon(*extras_);
      node_->extras_slot() = nullptr;
    }
  }

  // The number of pairs the node will have, when known before the first is added: the
  // pairs past the inline ones then take one allocation instead of one per growth.
  void reserve(std::size_t count) { reserved_ = count; }

  // A partial without forward parts: the pair of every operation no direction reached.
  void add(const NodeRef& predecessor, double partial) {
    check(predecessor);
    if (count_ < TapeNode::kInlinePairs) {
      record_->predecessors[count_] = predecessor.node;
      record_->partials[count_] = partial;
      if (extras_ != nullptr && extras_->full_partials) extras_->partials[count_] = make_fwd2(partial);
    } else {
      extras_ = add_overflow(tape_, *node_, extras_, predecessor.node, partial, reserved_);
    }
    ++count_;
  }

  void add(const NodeRef& predecessor, const Fwd2& partial) {
    const bool full = extras_ != nullptr && extras_->full_partials;
    if (count_ < TapeNode::kInlinePairs && !full && !has_forward_parts(partial)) {
      add(predecessor, v_part(partial));
      return;
    }
    check(predecessor);
    plain_ = plain_ & !has_forward_parts(partial);
    if (count_ < TapeNode::kInlinePairs) {
      if (!full) extras_ = hold_full_partials(tape_, *node_, extras_, count_);
      record_->predecessors[count_] = predecessor.node;
      record_->partials[count_] = v_part(partial);
      extras_->partials[count_] = partial;
    } else {
      extras_ = add_overflow(tape_, *node_, extras_, predecessor.node, partial, reserved_);
    }
    ++count_;
  }

  // Records one node with the gathered pairs whose leaves have nodes, in slot order.
  // Plain partials of at most four leaves, the pairs of nearly every operation, go straight
  // into the node's inline slots: no overflow and no extras can arise.
  //
  // When every leaf has a node (constants inside formulas are rare), pair i goes to slot i
  // and the count is N: the stores need no running index and the node's shape is a
  // constant; only the rest count the leaves with nodes as they go.
  //
  // Written at the open cursor (Tape::open_cursor); its fields are read before the first
  // store into the node, which the compiler could not otherwise tell apart from them.
  template <int N>
    requires(N <= TapeNode::kInlinePairs)
  static NodeRef record(detail::RecordingCursor& cursor, const GatheredPairs<double, N>& pairs) {
    TapeNode* node = cursor.next;
    const std::uint64_t serial_base = cursor.serial_bias + reinterpret_cast<std::uintptr_t>(node);
    NodeRecord& record = record_at(cursor, node);
    if (all_have_nodes(pairs.refs, std::make_integer_sequence<int, N>{})) [[likely]] {
      for (int i = 0; i < N; ++i) {
        check(pairs.refs[i]);
        record.predecessors[i] = pairs.refs[i].node;
        record.partials[i] = pairs.partials[i];
      }
      return commit_at(cursor, node, serial_base + N);
    }
    std::uint32_t count = 0;
    for (int i = 0; i < N; ++i) {
      const NodeRef& ref = pairs.refs[i];
      if (ref.node == nullptr) continue;
      check(ref);
      record.predecessors[count] = ref.node;
      record.partials[count] = pairs.partials[i];
      ++count;
    }
    return commit_at(cursor, node, serial_base + count);
  }

  template <class Partial, int N>
  static NodeRef record(Tape& tape, const GatheredPairs<Partial, N>& pairs) {
    NodeWriter writer(tape);
    for (int i = 0; i < N; ++i) {
      if (pairs.refs[i].node != nullptr) writer.add(pairs.refs[i], pairs.partials[i]);
    }
    return writer.commit();
  }

  // Commits the cursor's slot as a node with the given serial (its shape in the low bits).
  static NodeRef commit_at(detail::RecordingCursor& cursor, TapeNode* node, std::uint64_t serial) {
    node->serial_ = serial;
    cursor.next = node + 1;
    return {node, serial};
  }

  NodeRef commit() {
    if (extras_ != nullptr) {
      extras_->pair_count = count_;
      extras_->plain_partials = plain_;
      keep_extras(tape_);
    }
    const NodeRef ref = tape_.commit(node_, count_, plain_, extras_ != nullptr);
    node_ = nullptr;
    return ref;
  }

 private:
  template <int... I>
  static bool all_have_nodes(const NodeRef* refs, std::integer_sequence<int, I...>) {
    return (true && ... && (refs[I].node != nullptr));
  }
  // The record of the cursor's slot: one scaled add (see Tape::record_of).
  static NodeRecord& record_at(const detail::RecordingCursor& cursor, TapeNode* node) {
    constexpr std::uintptr_t kScale = tape_layout::kRecordBytes / tape_layout::kSlotBytes;
    return *reinterpret_cast<NodeRecord*>(reinterpret_cast<std::uintptr_t>(node) * kScale + cursor.record_shift);
  }
  static void check(const NodeRef& predecessor) {
    if (predecessor.node->serial_ != predecessor.serial) stale_operand_fault();
  }
  // Out of line and without `this`, so the writer's fields can stay in registers. Each
  // takes the node's extras (null before the first need) and returns them.
  static NodeExtras* add_overflow(Tape& tape, TapeNode& node, NodeExtras* extras, TapeNode* predecessor,
                                  const Fwd2& partial, std::size_t reserved);
  // The same for a plain partial, passed in a register: a Fwd2 built in the caller's frame
  // and read back at once as wider loads waits for its stores to retire.
  static NodeExtras* add_overflow(Tape& tape, TapeNode& node, NodeExtras* extras, TapeNode* predecessor,
                                  double partial, std::size_t reserved);
  // The overflow list of `node`, opened with its extras on first need.
  static std::vector<TapePair>& open_overflow(Tape& tape, TapeNode& node, NodeExtras*& extras, std::size_t reserved);
  // Switches the inline partials to full ones, holding the `count` partials added so far.
  static NodeExtras* hold_full_partials(Tape& tape, TapeNode& node, NodeExtras* extras, std::uint32_t count);
  // Registers the extras of the node about to be committed with the tape.
  static void keep_extras(Tape& tape);
  // Releases what the extras of a node never committed took.
  static void abandon(NodeExtras& extras);
  [[noreturn]] static void stale_operand_fault();

  Tape& tape_;
  TapeNode* node_;
  NodeRecord* record_;
  NodeExtras* extras_ = nullptr;
  std::size_t reserved_ = 0;
  std::uint32_t count_ = 0;
  bool plain_ = true;
};

detail::RecordingCursor* Tape::open_cursor() {
  detail::RecordingCursor* cursor = detail::recording_cursor();
  if (cursor->next == cursor->end) [[unlikely]] {
    Tape* t = recording_tape();
    if (t == nullptr) return nullptr;
    t->open_cursor_here();
  }
  return cursor;
}

NodeRef Tape::new_leaf() {
  detail::RecordingCursor* cursor = open_cursor();
  if (cursor == nullptr) return {};
  // A leaf has no pairs, so nothing of a writer is needed: no extras, no check.
  TapeNode* node = cursor->next;
  return NodeWriter::commit_at(*cursor, node, cursor->serial_bias + reinterpret_cast<std::uintptr_t>(node));
}

}  // namespace corvane
