// AdjointSum: how the path ranges of an exposure evaluation reach its sensitivities. Each
// worker records one market (the same nodes on every worker) and runs its ranges on it,
// each from zero adjoints; a range hands over the adjoints its paths left on the market's
// nodes, and the sum adds them up in range order as ranges end in whatever order. A sweep
// through the market is linear in these adjoints, so one sweep of their sum, through any
// worker's market, gives the run's sensitivities: a range then hands over its adjoints
// instead of sweeping the market itself, which cost most of a range's overhead. The sum,
// and so every bit of the result, depends on the range list alone, not on which worker ran
// which range.
//
//   AdjointSum sum(n_ranges);
//   std::vector<double> adjoints = sum.buffer(Tape::mark());  paths.take_adjoints(adjoints);  // MarkedPaths
//   if (sum.add(range, std::move(adjoints))) sweep(sum.total());  // this call added the last
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace corvane {

class AdjointSum {
 public:
  // The buffers are the last run's where there are some (SharedSpareStorage): a run of a
  // large book keeps a few chunks' adjoints of some hundred kilobytes each, which allocated
  // afresh faulted in every page.
  explicit AdjointSum(std::size_t n_chunks);
  ~AdjointSum();
  AdjointSum(const AdjointSum&) = delete;
  AdjointSum& operator=(const AdjointSum&) = delete;

  // Storage for a chunk's adjoints, from a finished chunk's or the last run's where there is one.
  std::vector<double> buffer(std::size_t size);

  // Hands over chunk c's adjoints; the chunks are added in chunk order by whichever call
  // finds the sum free. A call that finds it taken leaves its chunk to the one adding,
  // which looks again for chunks handed over meanwhile before it lets go: no worker waits
  // while another adds, where a large early chunk ending late has many later ones to add.
  // True for exactly one call, the one that adds the last chunk: the sum is then complete
  // (total()). An InternalFault when two chunks' markets differ in length.
  bool add(std::size_t c, std::vector<double> adjoints);
  std::span<const double> total() const { return total_; }

 private:
  using Buffers = std::vector<std::vector<double>>;

  // Adds the chunks handed over from next_ on, in order, by the call holding adding_.
  void add_arrived();

  std::mutex mutex_;  // guards spare_
  Buffers pending_;  // per chunk, until added
  // Per chunk: handed over (an empty market hands over nothing).
  std::unique_ptr<std::atomic<bool>[]> arrived_;
  std::atomic<bool> adding_{false};
  Buffers spare_;
  // Read and written only by the call holding adding_.
  std::vector<double> total_;
  std::size_t next_ = 0;  // the first chunk not yet added
};

}  // namespace corvane
