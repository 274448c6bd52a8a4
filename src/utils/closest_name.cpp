#include "utils/closest_name.hpp"

#include <algorithm>
#include <vector>

namespace corvane {
namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t length_gap(std::string_view a, std::string_view b) {
  return a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, folded, folded);
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Optimal string alignment over three rows: `before` two rows up, `above` one row up.
  std::vector<std::size_t> before(b.size() + 1), above(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) above[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = folded(a[i - 1]) == folded(b[j - 1]);
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, above);
    std::swap(above, row);
  }
  return above[b.size()];
}

std::size_t misspelling_reach(std::size_t length) {
  // A misspelling keeps most of its word: a third of the letters may be wrong. A short name
  // still gets one edit (`rte` for `rate`), and no name more than three: farther than that,
  // any short key is within reach of the name (every three-letter key is three edits from
  // `bid`), and the suggestion would be a guess, not a correction.
  return std::clamp<std::size_t>(length / 3, 1, 3);
}

std::optional<std::string_view> closest_name(std::string_view name, std::span<const std::string_view> candidates) {
  const std::size_t reach = misspelling_reach(name.size());
  std::optional<std::string_view> best;
  std::size_t best_distance = reach + 1;
  for (const std::string_view candidate : candidates) {
    // Names whose lengths differ by more than the reach are farther than it: skipped before
    // any work, so a long name costs nothing.
    if (length_gap(name, candidate) > reach) continue;
    const std::size_t distance = edit_distance(name, candidate);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace corvane
