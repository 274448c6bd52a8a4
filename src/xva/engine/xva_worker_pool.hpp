// The XVA worker pool: the process-wide oneTBB arena whose workers run the path ranges of
// an exposure evaluation. An engine wakes them ahead of a run, so that their start-up
// overlaps its serial set-up, and lends them meanwhile to that set-up's parallel blocks.
//
// The pool decides no number: the caller addresses each piece of work (a block, a range)
// and merges the pieces in its own order, so results are the same bits whichever worker
// runs what, and on any number of threads. The calling thread runs no worker task (its tape
// may hold its own recording): it sleeps while they run and waits awake for the last ones.
// oneTBB stays inside this unit. A process forked after the pool was made inherits none of
// its workers: there the caller runs the blocks, and one plain thread the tasks.
//
//   wake_xva_workers();  // before serial set-up
//   run_blocks_on_woken_workers(n_blocks, [&](std::size_t b) { merge_block(b); });
//   run_on_xva_workers(std::min(n_ranges, xva_worker_limit()), take_ranges, [] {});
#pragma once

#include <cstddef>
#include <functional>

namespace corvane {

// Wakes the workers of the process-wide XVA arena, starting them on first use, and returns
// at once: a caller with serial work to do before evaluate_with_margin overlaps their
// start-up with it. They run nothing of the caller's but its blocks
// (run_blocks_on_woken_workers), and stay awake until the next evaluation hands out its
// work or some milliseconds have passed; a second call meanwhile changes nothing.
void wake_xva_workers();
// Lets the workers kept awake by wake_xva_workers sleep again, for a caller whose run ended
// before evaluate_with_margin (which lets them go itself).
void release_xva_workers();
// Runs body(b) for every block b in [0, n_blocks) on the calling thread and on the workers
// kept awake by wake_xva_workers, which join while they wait; returns once every block has
// run, rethrowing the first failing block's exception. Without awake workers, or while
// another caller's blocks are open to them, the caller runs them all. The blocks must touch
// no tape.
void run_blocks_on_woken_workers(std::size_t n_blocks, const std::function<void(std::size_t)>& body);

// The most tasks the pool runs at once (at least one): its arena's concurrency, which a
// limit the program sets lowers.
std::size_t xva_worker_limit();
// Runs task() once on each of `workers` workers and lets the woken workers go (their wait
// ends with the handing out); the calling thread then runs meanwhile() and waits for every
// task to return. Neither may throw: a task keeps its failure for the caller to report.
void run_on_xva_workers(std::size_t workers, const std::function<void()>& task,
                        const std::function<void()>& meanwhile);

}  // namespace corvane
