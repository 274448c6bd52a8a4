#include "xva/engine/path_chunks.hpp"

#include <algorithm>

namespace corvane {

std::vector<std::pair<std::uint64_t, std::uint64_t>> path_chunks(std::uint64_t n_paths) {
  // Shrinking with the rest, the ranges number at most about 113 for any path count.
  const auto ceil_div = [](std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); };
  const std::uint64_t smallest = std::max<std::uint64_t>(1, ceil_div(n_paths, kSmallestRangeShare));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
  std::uint64_t begin = 0;
  while (begin < n_paths) {
    const std::uint64_t rest = n_paths - begin;
    std::uint64_t size = std::min(rest, std::max(smallest, ceil_div(rest, kRangeShareOfRest)));
    if (chunks.size() + 1 == kPathPartitions) size = rest;
    chunks.emplace_back(begin, begin + size);
    begin += size;
  }
  return chunks;
}

}  // namespace corvane
