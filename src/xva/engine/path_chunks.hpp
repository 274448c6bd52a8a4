// path_chunks: how an exposure evaluation cuts its paths into ranges for its workers. The
// ranges are a function of the path count alone, and a run merges their results in range
// order, so the numbers are the same bits on any machine and any number of threads. The
// workers take the ranges in order, and the ranges shrink as the paths left do, so that
// the workers run out of work at nearly the same time.
//
//   for (const auto& [begin, end] : path_chunks(1000)) { ... }  // 102 ranges, 42 paths down to 1
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

// Most path ranges an evaluation is cut into.
inline constexpr std::uint64_t kPathPartitions = 128;
// A range takes this share of the paths not yet in a range...
inline constexpr std::uint64_t kRangeShareOfRest = 24;
// ...and at least this share of all paths (one path at least).
inline constexpr std::uint64_t kSmallestRangeShare = 1024;

// [start, end) path ranges: each ceil(rest / kRangeShareOfRest) paths of the rest, but at
// least ceil(n / kSmallestRangeShare) and at most the rest; a kPathPartitions-th range
// would take the rest (the shrinking stops short of that). For 1,000 paths: 102 ranges from
// 42 paths down to 1, the last 23 of one path, so that workers ending a run wait for a path
// at most, not for two.
std::vector<std::pair<std::uint64_t, std::uint64_t>> path_chunks(std::uint64_t n_paths);

}  // namespace corvane
