// AdPaths: the paths of a generated simulation read as AD numbers, path()[p][i] being path p
// at grid date i. A simulation keeps its plain values and, only when it was built while its
// thread recorded, the tape leaves made of them; a value without a leaf reads as a constant,
// which is what an AD number made from a plain value is when nothing records.
//
//   for (const AdPath path : simulation.path()) total += path.front().value();
#pragma once

#include <cstddef>
#include <span>

#include "ad/dual.hpp"
#include "simulations/simulated_paths.hpp"

namespace corvane {

// Walks a row or a table by index, handing out what its operator[] returns.
template <class Range, class Value>
class IndexIterator {
 public:
  IndexIterator(const Range* range, std::size_t index) : range_(range), index_(index) {}
  Value operator*() const { return (*range_)[index_]; }
  IndexIterator& operator++() {
    ++index_;
    return *this;
  }
  bool operator==(const IndexIterator& other) const { return index_ == other.index_; }

 private:
  const Range* range_;
  std::size_t index_;
};

class AdPath {
 public:
  // leaves: empty, or one AD number per value.
  AdPath(std::span<const double> values, std::span<const Dual> leaves) : values_(values), leaves_(leaves) {}

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  Dual operator[](std::size_t i) const { return leaves_.empty() ? Dual::constant(values_[i]) : leaves_[i]; }
  Dual front() const { return (*this)[0]; }
  Dual back() const { return (*this)[size() - 1]; }
  IndexIterator<AdPath, Dual> begin() const { return {this, 0}; }
  IndexIterator<AdPath, Dual> end() const { return {this, size()}; }

 private:
  std::span<const double> values_;
  std::span<const Dual> leaves_;
};

class AdPaths {
 public:
  // leaves: empty, or one AD number per value, path after path.
  AdPaths(const SimulatedPaths& values, std::span<const Dual> leaves) : values_(&values), leaves_(leaves) {}

  std::size_t size() const { return values_->size(); }
  bool empty() const { return values_->empty(); }
  AdPath operator[](std::size_t p) const {
    const std::size_t n = values_->n_dates();
    return {(*values_)[p], leaves_.empty() ? leaves_ : leaves_.subspan(p * n, n)};
  }
  IndexIterator<AdPaths, AdPath> begin() const { return {this, 0}; }
  IndexIterator<AdPaths, AdPath> end() const { return {this, size()}; }

 private:
  const SimulatedPaths* values_;
  std::span<const Dual> leaves_;
};

}  // namespace corvane
