// SimulatedPaths: the plain values of a simulation, path after path in one block (row p is
// path p, column i the value at grid date i): one allocation however many paths.
//
//   SimulatedPaths paths(n_paths, n_dates);  std::span<double> first = paths[0];
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace corvane {

class SimulatedPaths {
 public:
  // Zero-filled; the caller has checked that n_paths * n_dates fits.
  SimulatedPaths(std::size_t n_paths, std::size_t n_dates)
      : n_paths_(n_paths), n_dates_(n_dates), values_(n_paths * n_dates, 0.0) {}

  std::size_t size() const { return n_paths_; }
  bool empty() const { return n_paths_ == 0; }
  std::size_t n_dates() const { return n_dates_; }
  std::span<const double> operator[](std::size_t path) const { return {values_.data() + path * n_dates_, n_dates_}; }
  std::span<double> operator[](std::size_t path) { return {values_.data() + path * n_dates_, n_dates_}; }

 private:
  std::size_t n_paths_;
  std::size_t n_dates_;
  std::vector<double> values_;
};

}  // namespace corvane
