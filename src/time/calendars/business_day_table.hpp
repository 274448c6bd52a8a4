// BusinessDayTable: one bit per day (set on a business day) over the years 1900 to 2299,
// so a calendar answers a business-day question with one bit test, counts business days
// with popcounts and steps over whole 64-day words. Built once and never changed; dates
// outside the window fall back to the holiday rule.
//
//   const BusinessDayTable table = BusinessDayTable::from_rule([](std::int64_t s) { return s % 7 != 2; });
#pragma once

#include <cstdint>
#include <vector>

#include "time/calendars/civil_day.hpp"

namespace corvane {

class BusinessDayTable {
 public:
  static constexpr std::int64_t kFirstSerial = serial_from_civil(1900, 1, 1);
  static constexpr std::int64_t kDays = serial_from_civil(2300, 1, 1) - kFirstSerial;

  // Every day of the window a holiday.
  BusinessDayTable();

  template <class Rule>
  static BusinessDayTable from_rule(Rule&& is_business_day) {
    BusinessDayTable table;
    for (std::int64_t i = 0; i < kDays; ++i) {
      if (is_business_day(kFirstSerial + i)) table.set(kFirstSerial + i, true);
    }
    return table;
  }

  static bool covers(std::int64_t serial) {
    return static_cast<std::uint64_t>(serial - kFirstSerial) < static_cast<std::uint64_t>(kDays);
  }
  // `serial` must be covered.
  bool test(std::int64_t serial) const {
    const std::uint64_t i = static_cast<std::uint64_t>(serial - kFirstSerial);
    return (words_[i >> 6] >> (i & 63)) & 1U;
  }
  void set(std::int64_t serial, bool business_day);
  void fill(bool business_day);
  void intersect(const BusinessDayTable& other);
  void unite(const BusinessDayTable& other);

  // Business days d with first <= d <= last, both covered.
  std::int64_t count(std::int64_t first, std::int64_t last) const;

  // Walks from `from` (excluded) towards later dates when `remaining` > 0, earlier ones
  // when < 0, counting business days off `remaining` while inside the window. Stops on
  // the business day that brings `remaining` to zero, or on the last covered day passed.
  struct Walk {
    std::int64_t serial;
    std::int64_t remaining;
  };
  Walk walk(std::int64_t from, std::int64_t remaining) const;

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace corvane
