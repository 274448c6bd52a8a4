#include "xva/engine/xva_worker_pool.hpp"

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "xva/engine/spin_wait.hpp"

namespace corvane {

namespace {

// One arena for the process, with no slot kept for the thread that enqueues: its workers
// run every chunk and the caller only waits. oneTBB counts the caller in its default limit
// and so starts one worker fewer than there are cores; the limit is raised by that one
// thread, or a run would use seven cores of eight. A lower limit a program sets itself
// still wins, as the smallest of the active limits applies.
// The process the pool was made in, 0 before. A child forked from it afterwards (the
// default start of Python's multiprocessing on Linux) inherits the arena but none of its
// worker threads: work enqueued there would never run. Such a child leaves oneTBB alone and
// runs the work itself (forked_after_pool).
std::atomic<pid_t> pool_process{0};

struct XvaPool {
  XvaPool() { pool_process.store(getpid(), std::memory_order_release); }
  tbb::global_control workers_for_every_core{tbb::global_control::max_allowed_parallelism,
                                             static_cast<std::size_t>(tbb::info::default_concurrency()) + 1};
  tbb::task_arena arena{tbb::task_arena::automatic, 0};
};

tbb::task_arena& xva_arena() {
  static XvaPool* const pool = new XvaPool;
  return pool->arena;
}

bool forked_after_pool() {
  const pid_t made_in = pool_process.load(std::memory_order_acquire);
  return made_in != 0 && made_in != getpid();
}

// Counts the evaluations that have handed their tasks to the arena, for the workers kept
// awake by wake_xva_workers.
std::atomic<std::uint64_t> dispatches{0};
constexpr std::chrono::milliseconds kWakeHold{20};
// The last wake: the evaluation count it saw and when it was, in steady-clock ticks.
struct LastWake {
  std::atomic<std::uint64_t> evaluation{UINT64_MAX};
  std::atomic<std::chrono::steady_clock::rep> at{0};
};
LastWake last_wake;
// How long the caller waits awake for the workers' last ranges (wait_for_workers).
constexpr std::chrono::milliseconds kCallerAwake{2};

// Blocks of a caller's serial work that the workers kept awake by wake_xva_workers help
// with while they wait for the evaluation (run_blocks_on_woken_workers).
struct BlockJob {
  std::size_t n_blocks;
  const std::function<void(std::size_t)>* body;
  std::vector<std::exception_ptr> errors;  // per block
  std::atomic<std::size_t> next{0};  // the first block no thread has taken
  std::atomic<std::size_t> finished{0};
};

// The one job open to the woken workers; a caller finding it taken runs its blocks alone.
// A worker counts itself in `helpers` before it reads `job` and out after its last use of
// the job, and the caller withdraws the job and waits for no helper before the job goes:
// both sequentially consistent, so that a worker counted in after the withdrawal reads no
// job.
struct BlockJobSlot {
  std::atomic<bool> taken{false};
  std::atomic<BlockJob*> job{nullptr};
  std::atomic<int> helpers{0};
};
BlockJobSlot block_jobs;

void run_blocks(BlockJob& job) {
  for (;;) {
    const std::size_t b = job.next.fetch_add(1, std::memory_order_relaxed);
    if (b >= job.n_blocks) return;
    try {
      (*job.body)(b);
    } catch (...) {
      job.errors[b] = std::current_exception();
    }
    job.finished.fetch_add(1, std::memory_order_acq_rel);
  }
}

// A woken worker's turn at the open job, if there is one.
void help_with_blocks() {
  if (block_jobs.job.load(std::memory_order_relaxed) == nullptr) return;
  block_jobs.helpers.fetch_add(1);
  if (BlockJob* job = block_jobs.job.load()) run_blocks(*job);
  block_jobs.helpers.fetch_sub(1);
}

// Shared with the enqueued tasks, which may still be leaving when the caller wakes.
struct TaskRun {
  explicit TaskRun(std::size_t workers) : done(static_cast<std::ptrdiff_t>(workers)) {}
  std::latch done;
  // Set by the first task to leave: from then on the run has at most a range per worker
  // left, and the caller waits for them awake (wait_for_workers).
  std::atomic<bool> ending{false};
};

// The caller sleeps while the workers run, and waits awake once the first of them has left,
// on the core that worker freed. Woken from sleep as the last worker leaves, it was seen to
// start a tenth of a millisecond late, after a run's last range. A tail longer than
// kCallerAwake (ranges of a path or two of a large book) is waited for asleep again.
void wait_for_workers(TaskRun& run, std::size_t workers) {
  if (workers > 0) run.ending.wait(false);
  const auto until = std::chrono::steady_clock::now() + kCallerAwake;
  spin_until([&] { return run.done.try_wait() || std::chrono::steady_clock::now() >= until; });
  run.done.wait();
}

}  // namespace

void wake_xva_workers() {
  if (forked_after_pool()) return;
  // Work in the arena makes it ask for its workers; the first run of a process creates them
  // one after another, some milliseconds each. Each worker then stays awake until an
  // evaluation has handed out its tasks, or for kWakeHold at most: one that went back to
  // sleep was seen to take its first task up to 8 ms late, when the run had long started.
  const std::uint64_t seen = dispatches.load(std::memory_order_acquire);
  // A wake for the same evaluation still holds them (creating an engine wakes them, and its
  // run again): no more tasks to spin. Two callers at once may both wake them, which
  // only adds tasks that leave with the others.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto since_last = now - std::chrono::steady_clock::duration(last_wake.at.load(std::memory_order_relaxed));
  if (last_wake.evaluation.load(std::memory_order_relaxed) == seen && since_last < kWakeHold / 2) return;
  last_wake.evaluation.store(seen, std::memory_order_relaxed);
  last_wake.at.store(now.count(), std::memory_order_relaxed);
  const int workers = xva_arena().max_concurrency();
  for (int w = 0; w < workers; ++w) {
    xva_arena().enqueue([seen] {
      const auto until = std::chrono::steady_clock::now() + kWakeHold;
      spin_until([&] {
        help_with_blocks();
        return dispatches.load(std::memory_order_acquire) != seen || std::chrono::steady_clock::now() >= until;
      });
    });
  }
}

void release_xva_workers() { dispatches.fetch_add(1, std::memory_order_acq_rel); }

void run_blocks_on_woken_workers(std::size_t n_blocks, const std::function<void(std::size_t)>& body) {
  BlockJob job{n_blocks, &body, std::vector<std::exception_ptr>(n_blocks)};
  // A forked child has no workers, and the slot may hold the parent's state at the fork.
  const bool open = !forked_after_pool() && !block_jobs.taken.exchange(true);
  if (open) block_jobs.job.store(&job);
  run_blocks(job);
  spin_until([&] { return job.finished.load(std::memory_order_acquire) == n_blocks; });
  if (open) {
    block_jobs.job.store(nullptr);
    spin_until([] { return block_jobs.helpers.load() == 0; });
    block_jobs.taken.store(false, std::memory_order_release);
  }
  for (const std::exception_ptr& error : job.errors) {
    if (error) std::rethrow_exception(error);
  }
}

std::size_t xva_worker_limit() {
  if (forked_after_pool()) return 1;
  return static_cast<std::size_t>(std::max(xva_arena().max_concurrency(), 1));
}

void run_on_xva_workers(std::size_t workers, const std::function<void()>& task,
                        const std::function<void()>& meanwhile) {
  if (forked_after_pool()) {
    // The tasks one after another on one plain thread rather than the caller's, whose tape
    // may hold its own recording; the bits are the same on any number of threads.
    std::thread worker;
    if (workers > 0) {
      worker = std::thread([workers, &task] {
        for (std::size_t w = 0; w < workers; ++w) task();
      });
    }
    meanwhile();
    if (worker.joinable()) worker.join();
    return;
  }
  const auto run = std::make_shared<TaskRun>(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    xva_arena().enqueue([run, &task] {
      task();
      if (!run->ending.exchange(true)) run->ending.notify_one();
      run->done.count_down();
    });
  }
  release_xva_workers();
  meanwhile();
  wait_for_workers(*run, workers);
}

}  // namespace corvane
