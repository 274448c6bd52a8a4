/*
 * Adds the chunks' adjoint vectors in chunk order although threads deliver them in any order. add
 * parks a vector in its chunk's slot, raises the slot's flag and tries to become the one adder;
 * add_arrived then takes the unbroken run of arrived chunks from next_ on. Emptied vectors go
 * through spare_ back to buffer, and the destructor passes them on for a later sum.
 */
#include "xva/engine/adjoint_sum.hpp"

#include <cstdint>
#include <utility>

#include "utils/internal_fault.hpp"
#include "utils/spare_storage.hpp"

namespace corvane {

AdjointSum::AdjointSum(std::size_t n_chunks)
    : pending_(n_chunks),
      arrived_(std::make_unique<std::atomic<bool>[]>(n_chunks)),
      spare_(SharedSpareStorage<Buffers>::take()) {}

AdjointSum::~AdjointSum() {
  Buffers spare;
  {
    const std::lock_guard lock(mutex_);
    spare.swap(spare_);
    if (total_.capacity() > 0) spare.push_back(std::move(total_));
    for (std::vector<double>& p : pending_) {
      if (p.capacity() > 0) spare.push_back(std::move(p));
    }
  }
  std::uint64_t bytes = 0;
  for (const std::vector<double>& s : spare) bytes += s.capacity() * sizeof(double);
  SharedSpareStorage<Buffers>::give_back(std::move(spare), bytes);
}

std::vector<double> AdjointSum::buffer(std::size_t size) {
  std::vector<double> out;
  {
    const std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      out = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Resize zeroes only the elements it appends, so a reused vector still holds old values and the
  // caller has to overwrite every element.
  out.resize(size);
  return out;
}

bool AdjointSum::add(std::size_t c, std::vector<double> adjoints) {
  pending_[c] = std::move(adjoints);
  // Sequentially consistent, as is adding_: a call that finds the sum taken has stored its
  // flag before the adding call lets go and looks again, so one of the two adds it.
  arrived_[c].store(true);
  for (;;) {
    if (adding_.exchange(true)) return false;
    const std::size_t first = next_;
    try {
      add_arrived();
    } catch (...) {
      adding_.store(false);
      throw;
    }
    // Copied while adding_ is still held, because next_ belongs to the next holder once it is
    // released.
    const std::size_t next = next_;
    adding_.store(false);
    // A call that finds everything already added has first equal to next and returns false, so
    // only the call that moved next_ to the end reports completion.
    if (next == pending_.size()) return first < next;
    if (!arrived_[next].load()) return false;
  }
}

void AdjointSum::add_arrived() {
  while (next_ < pending_.size() && arrived_[next_].load()) {
    std::vector<double>& part = pending_[next_];
    if (total_.size() != part.size()) {
      if (next_ != 0) throw InternalFault("XVA chunks' markets have different node counts");
      total_.assign(part.size(), 0.0);
    }
    for (std::size_t i = 0; i < part.size(); ++i) total_[i] += part[i];
    {
      const std::lock_guard lock(mutex_);
      spare_.push_back(std::move(part));
    }
    part = {};
    ++next_;
  }
}

}  // namespace corvane
