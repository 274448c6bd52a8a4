#include "math/random/sobol_sampler.hpp"

// Joe and Kuo's primitive polynomials and initial direction numbers, as Boost.Random ships
// them; only this file reads the table.
#include <boost/random/detail/sobol_table.hpp>

#include <array>
#include <bit>
#include <string>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using Directions = std::array<std::array<std::uint32_t, 32>, kSobolMaxDimensions>;

Directions make_directions() {
  using Table = boost::random::detail::qrng_tables::sobol;
  static_assert(Table::num_polynomials >= kSobolMaxDimensions - 1);
  Directions directions{};
  // Dimension 0: v_i = 2^(32 - i), the van der Corput sequence.
  for (int i = 0; i < 32; ++i) directions[0][i] = 1u << (31 - i);
  for (std::uint32_t dim = 1; dim < kSobolMaxDimensions; ++dim) {
    const std::uint32_t polynomial = Table::polynomial(dim - 1);
    const int degree = std::bit_width(polynomial) - 1;
    std::array<std::uint32_t, 32> m{};
    for (int i = 0; i < degree; ++i) m[i] = Table::minit(dim - 1, i);
    // m_i = 2 a_1 m_{i-1} ^ 4 a_2 m_{i-2} ^ ... ^ 2^s m_{i-s} ^ m_{i-s}, where a_j is the
    // coefficient of x^(s-j) in the polynomial of degree s.
    for (int i = degree; i < 32; ++i) {
      std::uint32_t next = m[i - degree] ^ (m[i - degree] << degree);
      for (int j = 1; j < degree; ++j) {
        if ((polynomial >> (degree - j)) & 1u) next ^= m[i - j] << j;
      }
      m[i] = next;
    }
    for (int i = 0; i < 32; ++i) directions[dim][i] = m[i] << (31 - i);
  }
  return directions;
}

const Directions& directions() {
  static const Directions table = make_directions();
  return table;
}

std::uint32_t reverse_bits(std::uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  return (x >> 16) | (x << 16);
}

// A bijection in which each output bit depends on the same and lower input bits only, so on
// reversed bits it permutes every dyadic interval within its parent: an Owen scramble.
std::uint32_t laine_karras_permutation(std::uint32_t x, std::uint32_t seed) {
  x ^= x * 0x3d20adeau;
  x += seed;
  x *= (seed >> 16) | 1u;
  x ^= x * 0x05526c56u;
  x ^= x * 0x53a22864u;
  return x;
}

std::uint32_t nested_uniform_scramble(std::uint32_t x, std::uint32_t seed) {
  return reverse_bits(laine_karras_permutation(reverse_bits(x), seed));
}

std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

std::uint32_t hash_combine(std::uint32_t seed, std::uint32_t value) {
  return seed ^ (value + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

void check_address(std::uint32_t index, std::uint32_t dimension) {
  if (index >= kSobolMaxSamples || dimension >= kSobolMaxDimensions) {
    throw InternalFault("Sobol sample " + std::to_string(index) + " in dimension " + std::to_string(dimension) +
                        " is outside the sampler's 2^16 samples and 256 dimensions");
  }
}

// The point of any 32-bit index: shuffled indices may leave [0, 2^16), which shifts the
// point set digitally and keeps its nets.
std::uint32_t sobol_bits_unchecked(std::uint32_t index, std::uint32_t dimension) {
  const auto& v = directions()[dimension];
  std::uint32_t bits = 0;
  for (; index != 0; index &= index - 1) bits ^= v[std::countr_zero(index)];
  return bits;
}

}  // namespace

std::uint32_t sobol_bits(std::uint32_t index, std::uint32_t dimension) {
  check_address(index, dimension);
  return sobol_bits_unchecked(index, dimension);
}

float sobol_sample(std::uint32_t index, std::uint32_t dimension, std::uint32_t seed) {
  check_address(index, dimension);
  // One index shuffle per seed, shared by every dimension, so a sample stays one point.
  const std::uint32_t shuffled = nested_uniform_scramble(index, hash32(seed));
  const std::uint32_t bits = sobol_bits_unchecked(shuffled, dimension);
  const std::uint32_t scrambled = nested_uniform_scramble(bits, hash32(hash_combine(seed, dimension)));
  // The top 24 bits fit a float exactly, so the value stays below 1.
  return static_cast<float>(scrambled >> 8) * 0x1.0p-24f;
}

}  // namespace corvane
