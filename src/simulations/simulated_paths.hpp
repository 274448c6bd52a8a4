// SimulatedPaths: the plain values of a simulation, path after path in one block (row p is
// path p, column i the value at grid date i): one allocation however many paths.
//
//   SimulatedPaths paths(n_paths, n_dates);  std::span<double> first = paths[0];
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

namespace corvane {

class SimulatedPaths {
 public:
  // Zero-filled; the caller has checked that n_paths * n_dates fits.
  SimulatedPaths(std::size_t n_paths, std::size_t n_dates)
      : n_paths_(n_paths), n_dates_(n_dates), values_(std::make_unique<double[]>(n_paths * n_dates)) {}
  // The same, left unset for a caller that writes every value: the generators, which would
  // otherwise write the block twice.
  static SimulatedPaths for_overwrite(std::size_t n_paths, std::size_t n_dates) {
    return {n_paths, n_dates, std::make_unique_for_overwrite<double[]>(n_paths * n_dates)};
  }

  std::size_t size() const { return n_paths_; }
  bool empty() const { return n_paths_ == 0; }
  std::size_t n_dates() const { return n_dates_; }
  std::span<const double> operator[](std::size_t path) const { return {values_.get() + path * n_dates_, n_dates_}; }
  std::span<double> operator[](std::size_t path) { return {values_.get() + path * n_dates_, n_dates_}; }
  // Every value, path after path.
  std::span<const double> values() const { return {values_.get(), n_paths_ * n_dates_}; }

 private:
  SimulatedPaths(std::size_t n_paths, std::size_t n_dates, std::unique_ptr<double[]> values)
      : n_paths_(n_paths), n_dates_(n_dates), values_(std::move(values)) {}

  std::size_t n_paths_;
  std::size_t n_dates_;
  std::unique_ptr<double[]> values_;
};

}  // namespace corvane
