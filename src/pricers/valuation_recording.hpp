// ValuationRecording: the calling thread's tape recording one closed-form valuation.
// Starting empties the tape and sets the mark at its start, so the tape holds one valuation
// at a time however many evaluations run; recording stops on every way out, a failure
// included, so a failed valuation never leaves the thread recording the caller's later
// arithmetic. The nodes stay for the sensitivity sweep.
//
//   { ValuationRecording recording;  state.put_factors_on_tape();  price = ...; }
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
