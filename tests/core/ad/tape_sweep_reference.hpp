// What the tape's tests compare a sweep with: an adjoint's parts as bits, the adjoints a
// sweep written out the plain way gives, and the adjoints before the mark cleared between
// rounds of paths.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "ad/dual.hpp"
#include "ad/tape.hpp"

namespace corvane::testing {

// The adjoints before the mark set back to zero, what they held handed over and dropped.
inline void clear_adjoints_before_mark() {
  std::vector<double> handed(Tape::mark());
  Tape::take_adjoints_to_mark(handed);
}

// An adjoint's four parts as bits, so two sweeps compare exactly, NaNs and signed zeros included.
inline std::array<std::uint64_t, 4> adjoint_bits(const Fwd2& f) {
  return {std::bit_cast<std::uint64_t>(v_part(f)), std::bit_cast<std::uint64_t>(d1_part(f)),
          std::bit_cast<std::uint64_t>(d2_part(f)), std::bit_cast<std::uint64_t>(d12_part(f))};
}

// The adjoints of a sweep from `root` over the whole tape written the plain way, nested
// products at every step: what the tape's own sweep must give, bit for bit.
inline std::map<const TapeNode*, Fwd2> nested_reference_sweep(const Dual& root) {
  std::map<const TapeNode*, Fwd2> reference;
  reference[root.node()] = make_fwd2(1.0);
  for (std::size_t i = Tape::size(); i-- > 0;) {
    const TapeNode& node = Tape::node_at(i);
    const Fwd2 adjoint = reference[&node];
    for (std::uint32_t k = 0; k < node.pair_count(); ++k) {
      reference[node.predecessor(k)] += node.partial(k) * adjoint;
    }
  }
  return reference;
}

}  // namespace corvane::testing
