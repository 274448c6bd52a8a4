// RateDefinition: the convention under which a rate is quoted (day counter, compounding
// and frequency). Every rate index, fixed coupon, zero curve and bond yield carries one.
//
//   RateDefinition def(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);
#pragma once

#include "rate_conventions/compounding.hpp"
#include "time/conventions.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

class RateDefinition {
 public:
  // A compounding that uses the frequency needs a positive number of periods a year:
  // with Once or NoFrequency the compounded factor degenerates to 1 (every discount
  // factor 1, every implied rate 0), so such a definition is an InvalidValue error.
  RateDefinition(DayCounter day_counter, Compounding compounding, Frequency frequency);

  // Record {"day_counter": "Actual365", "compounding": "Continuous", "frequency": "Annual"}
  // (or the three values as an array in JSON); unknown keys are skipped.
  static RateDefinition read(RecordReader& r);

  DayCounter day_counter() const noexcept { return day_counter_; }
  Compounding compounding() const noexcept { return compounding_; }
  Frequency frequency() const noexcept { return frequency_; }

  friend bool operator==(const RateDefinition&, const RateDefinition&) = default;

 private:
  DayCounter day_counter_;
  Compounding compounding_;
  Frequency frequency_;
};

// Written as the record RateDefinition::read reads, keys in declaration order.
JsonNode write_json(const RateDefinition& definition);

}  // namespace corvane

