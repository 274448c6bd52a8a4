// Tape scopes: what a stretch of code does to the calling thread's tape, undone on every
// way out, a failure included. Code outside src/ad/ switches recording, rewinds or marks
// the tape only through these, so that no error path can leave a thread recording the
// caller's later arithmetic or holding another computation's nodes.
//
//   { const ValuationRecording recording;  inputs.put_on_tape();  price = ...; }  // off here
//   { const RecordingPause pause;  return curve.discount_factor(date).value(); }   // as before
#pragma once

#include <cstddef>
#include <span>

#include "ad/dual.hpp"
#include "ad/tape.hpp"

namespace corvane {

// One AD valuation: the tape emptied, the mark at its start and recording on; recording
// off afterwards. The tape holds one valuation at a time however many evaluations run.
class ValuationRecording {
 public:
  ValuationRecording() {
    Tape::start_recording();
    Tape::set_mark();
  }
  ~ValuationRecording() { Tape::stop_recording(); }
  ValuationRecording(const ValuationRecording&) = delete;
  ValuationRecording& operator=(const ValuationRecording&) = delete;
};

// Plain arithmetic inside whatever the caller records: recording off for the scope, then
// back on exactly when it was on, with nodes and mark untouched.
class RecordingPause {
 public:
  RecordingPause() : was_recording_(Tape::is_recording()) {
    if (was_recording_) Tape::stop_recording();
  }
  ~RecordingPause() {
    if (was_recording_) Tape::resume_recording();
  }
  RecordingPause(const RecordingPause&) = delete;
  RecordingPause& operator=(const RecordingPause&) = delete;

 private:
  bool was_recording_;
};

// Recording off for good: for a road that computes on plain numbers until one of its own
// valuations turns recording on (the native pricing road). Unlike RecordingPause nothing
// is restored, since what the caller had recorded must not grow afterwards either.
class RecordingOff {
 public:
  RecordingOff() { Tape::stop_recording(); }
  RecordingOff(const RecordingOff&) = delete;
  RecordingOff& operator=(const RecordingOff&) = delete;
};

// The tape handed back as long as it was found: nodes recorded inside the scope are
// discarded, so repeated calls inside one recording do not pile up their leaves.
class TapeLengthGuard {
 public:
  TapeLengthGuard() : length_(Tape::size()) {}
  ~TapeLengthGuard() { Tape::rewind_to(length_); }
  TapeLengthGuard(const TapeLengthGuard&) = delete;
  TapeLengthGuard& operator=(const TapeLengthGuard&) = delete;

 private:
  std::size_t length_;
};

// A stretch of work on a tape of its own: it starts empty (recording or not, as asked)
// and is handed back empty and not recording, so that nothing later on the thread records
// into its nodes.
class FreshTape {
 public:
  explicit FreshTape(bool record) {
    Tape::rewind_to_init();
    if (record) {
      Tape::start_recording();
    } else {
      Tape::stop_recording();
    }
  }
  ~FreshTape() {
    Tape::rewind_to_init();
    Tape::stop_recording();
  }
  FreshTape(const FreshTape&) = delete;
  FreshTape& operator=(const FreshTape&) = delete;
};

// Paths recorded one at a time above a mark: the mark set where the tape stands, so what
// lies below it (the inputs and their set-up) is recorded once and kept, while each path is
// recorded above it, swept back to it and rewound before the next. The sweeps add up in the
// nodes below the mark. On the way out the mark goes back where it was (no higher than the
// tape then reaches), so a caller's own stretch of paths finds its mark again.
//
//   const MarkedPaths paths;  for (p...) { paths.rewind();  Dual y = ...;  y.backward_to_mark(); }
class MarkedPaths {
 public:
  MarkedPaths() : previous_mark_(Tape::mark()) { Tape::set_mark(); }
  ~MarkedPaths() { Tape::restore_mark(previous_mark_); }
  MarkedPaths(const MarkedPaths&) = delete;
  MarkedPaths& operator=(const MarkedPaths&) = delete;

  // Discards the nodes at and after the mark (the last path's), so the next path records in
  // their place.
  void rewind() const { Tape::rewind_to_mark(); }
  // One reverse sweep over the nodes below the mark: what the paths swept back to it,
  // carried to the tape's start.
  void sweep_to_start() const { Tape::propagate_mark_to_start(); }
  // Hands the adjoints of the nodes below the mark to `out` (mark() long) and sets them back
  // to zero, discarding the last path: the nodes below then serve more paths as if just
  // recorded (Tape::take_adjoints_to_mark).
  void take_adjoints(std::span<double> out) const { Tape::take_adjoints_to_mark(out); }
  // Sets the adjoints of the nodes below the mark to `adjoints` (mark() long), discarding
  // the last path, and sweeps them to the tape's start: adjoints taken from several rounds
  // of paths and added up, swept once.
  void sweep_to_start_from(std::span<const double> adjoints) const {
    Tape::set_adjoints_to_mark(adjoints);
    Tape::propagate_mark_to_start();
  }

 private:
  std::size_t previous_mark_;
};

// Stretches recorded one after another where the tape stands when the scope begins, each swept
// back to there and rewound before the next: their adjoints collect in the nodes recorded before
// (unswept), for one later sweep to carry on, and the tape never holds more than one stretch.
//
//   const TapeStretches branches;  for (b...) { Dual y = ...;  branches.sweep(y);  branches.rewind(); }
class TapeStretches {
 public:
  TapeStretches() : start_(Tape::size()) {}
  TapeStretches(const TapeStretches&) = delete;
  TapeStretches& operator=(const TapeStretches&) = delete;

  // Seeds y's node and sweeps the stretch back to its start; nothing for a number without a node.
  void sweep(const Dual& y) const {
    if (y.has_node()) y.backward_to(start_);
  }
  // Discards the stretch.
  void rewind() const { Tape::rewind_to(start_); }

 private:
  std::size_t start_;
};

// The paths' adjoints carried from the mark to the tape's start when the scope ends, a
// failure included: whichever way a stretch of paths ends, the inputs then hold what every
// path swept before it ended, and nothing is left half-way at the mark.
//
//   const MarkedPaths paths;  { const SweepToStart sweep(paths);  for (p...) { ... } }
class SweepToStart {
 public:
  explicit SweepToStart(const MarkedPaths& paths) : paths_(paths) {}
  ~SweepToStart() { paths_.sweep_to_start(); }
  SweepToStart(const SweepToStart&) = delete;
  SweepToStart& operator=(const SweepToStart&) = delete;

 private:
  const MarkedPaths& paths_;
};

}  // namespace corvane
