// spin_until: waits on the calling thread, awake, for a flag another thread of an XVA run
// sets within milliseconds (a claim table laid out, a block finished, the run's last
// range). A thread put to sleep on a futex for such a wait was seen to wake several
// milliseconds after the flag, a tenth of a run.
//
//   spin_until([&] { return finished.load(std::memory_order_acquire) == n_blocks; });
#pragma once

#include <thread>

namespace corvane {

// Polls done() until it holds, yielding the core after the first few polls.
template <class Done>
void spin_until(Done done) {
  for (int spins = 0; !done(); ++spins) {
    if (spins >= 64) std::this_thread::yield();
  }
}

}  // namespace corvane
