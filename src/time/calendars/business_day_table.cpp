/*
 * Packs one yes-or-no answer per day into 64-bit words, so that combining, counting and stepping
 * work a word at a time. Each method turns a serial into an offset from kFirstSerial, whose upper
 * bits pick the word and whose low six bits pick the day in it. Nothing here checks that range, so
 * callers pass covered serials.
 */
#include "time/calendars/business_day_table.hpp"

#include <bit>

namespace corvane {
namespace {

constexpr std::size_t kWords = static_cast<std::size_t>((BusinessDayTable::kDays + 63) / 64);

// Bits lo..hi (inclusive) of a word.
constexpr std::uint64_t bit_range(unsigned lo, unsigned hi) {
  // Shifting a 64-bit value by 64 is undefined, so hi == 63 gets its own case. For example, bits
  // 2..4 give 0b11111 & ~0b11 = 0b11100.
  const std::uint64_t upto_hi = hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1;
  return upto_hi & ~((std::uint64_t{1} << lo) - 1);
}

}  // namespace

BusinessDayTable::BusinessDayTable() : words_(kWords, 0) {}

void BusinessDayTable::set(std::int64_t serial, bool business_day) {
  const std::uint64_t i = static_cast<std::uint64_t>(serial - kFirstSerial);
  const std::uint64_t bit = std::uint64_t{1} << (i & 63);
  if (business_day) {
    words_[i >> 6] |= bit;
  } else {
    words_[i >> 6] &= ~bit;
  }
}

void BusinessDayTable::fill(bool business_day) {
  // Going day by day keeps the spare bits past kDays in the last word at zero.
  for (std::int64_t i = 0; i < kDays; ++i) set(kFirstSerial + i, business_day);
}

void BusinessDayTable::intersect(const BusinessDayTable& other) {
  for (std::size_t w = 0; w < kWords; ++w) words_[w] &= other.words_[w];
}

void BusinessDayTable::unite(const BusinessDayTable& other) {
  for (std::size_t w = 0; w < kWords; ++w) words_[w] |= other.words_[w];
}

std::int64_t BusinessDayTable::count(std::int64_t first, std::int64_t last) const {
  if (last < first) return 0;
  const std::uint64_t lo = static_cast<std::uint64_t>(first - kFirstSerial);
  const std::uint64_t hi = static_cast<std::uint64_t>(last - kFirstSerial);
  const std::uint64_t lo_word = lo >> 6;
  const std::uint64_t hi_word = hi >> 6;
  if (lo_word == hi_word) {
    // With both ends in one word, a single mask must trim both sides, or days would be counted
    // twice.
    return std::popcount(words_[lo_word] & bit_range(lo & 63, hi & 63));
  }
  std::int64_t total = std::popcount(words_[lo_word] & bit_range(lo & 63, 63));
  for (std::uint64_t w = lo_word + 1; w < hi_word; ++w) total += std::popcount(words_[w]);
  total += std::popcount(words_[hi_word] & bit_range(0, hi & 63));
  return total;
}

BusinessDayTable::Walk BusinessDayTable::walk(std::int64_t from, std::int64_t remaining) const {
  const std::int64_t step = remaining > 0 ? 1 : -1;
  std::int64_t i = from - kFirstSerial;
  // Whole words are skipped while the business days they hold do not finish the walk.
  while (remaining != 0) {
    const std::int64_t next = i + step;
    if (next < 0 || next >= kDays) break;
    const bool word_start = step > 0 ? (next & 63) == 0 : (next & 63) == 63;
    const bool whole_word_inside = step > 0 ? next + 63 < kDays : next - 63 >= 0;
    if (word_start && whole_word_inside) {
      const std::int64_t in_word = std::popcount(words_[static_cast<std::size_t>(next >> 6)]);
      // Strictly less: when the word holds exactly the days still needed, the walk must stop on
      // the last of them, so it goes day by day.
      if (in_word < remaining * step) {
        remaining -= in_word * step;
        // Lands on the far end of the skipped word, so the next step starts a new word.
        i = next + 63 * step;
        continue;
      }
    }
    i = next;
    if ((words_[static_cast<std::size_t>(i >> 6)] >> (i & 63)) & 1U) remaining -= step;
  }
  return {kFirstSerial + i, remaining};
}

}  // namespace corvane
