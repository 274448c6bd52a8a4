// closest_name: the accepted name that a name nobody accepts most likely misspells, for
// messages that point a user from a typo to what they meant ("did you mean
// 'funding_spread'?"). Names are compared by their edit distance, letter case aside.
//
//   const std::array<std::string_view, 2> keys{"funding_spread", "recovery"};
//   closest_name("funding_sprd", keys);  // "funding_spread"
//   closest_name("notional", keys);      // none: nothing accepted is near
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace corvane {

// Whether `a` and `b` are the same text, ASCII letters compared without regard to case.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The edits (insertion, deletion, substitution of one byte, or swap of two adjacent bytes)
// that turn `a` into `b`, ASCII letters compared without regard to case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The most edits a name of `length` bytes may be away from an accepted one to be taken as
// its misspelling.
std::size_t misspelling_reach(std::size_t length);

// The candidate nearest to `name` within misspelling_reach of it, the first of them in
// `candidates` order on a tie; none when every candidate is farther.
std::optional<std::string_view> closest_name(std::string_view name, std::span<const std::string_view> candidates);

}  // namespace corvane
