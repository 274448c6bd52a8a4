// RecordingPause: the element views answer plain values, so their queries record nothing.
// A built element's numbers may refer to nodes of a tape rewound since (its context was left
// and another entered on this thread), and recording an operation on them would be a fault.
// A recording in progress goes on afterwards as it was.
//
//   const RecordingPause pause;  // after the argument conversions, which may run the caller's code
//   return curve.discount_factor(date).value();
#pragma once

#include "ad/tape.hpp"

namespace corvane {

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

}  // namespace corvane
