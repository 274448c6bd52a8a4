// ValuationRecording: the stretch of the calling thread's tape that one AD valuation
// records. Starting it empties the tape and puts the mark at its start, so the
// tape holds one valuation at a time however many evaluations run; it stops recording on
// every way out, a failure included, so a failed valuation never leaves the thread
// recording the caller's later arithmetic.
//
//   { ValuationRecording recording;  state.put_factors_on_tape();  price = ...; }  // recording off here
#pragma once

#include "ad/tape.hpp"

namespace corvane {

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

}  // namespace corvane
