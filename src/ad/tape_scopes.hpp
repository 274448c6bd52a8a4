// Tape scopes: what a stretch of code does to the calling thread's tape, undone on every
// way out, a failure included. Code outside src/ad/ switches recording, rewinds or marks
// the tape only through these, so that no error path can leave a thread recording the
// caller's later arithmetic or holding another computation's nodes.
//
//   { const ValuationRecording recording;  inputs.put_on_tape();  price = ...; }  // off here
//   { const RecordingPause pause;  return curve.discount_factor(date).value(); }   // as before
#pragma once

#include <cstddef>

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

}  // namespace corvane
