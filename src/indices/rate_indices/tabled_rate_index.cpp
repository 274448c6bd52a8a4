/*
 * Answers the name and rate definition from the derived type's row, with compounding fixed to
 * Simple.
 */
#include "indices/rate_indices/tabled_rate_index.hpp"

namespace corvane {

std::string_view TabledRateIndex::name() const { return kind_name(row().index); }

RateDefinition TabledRateIndex::rate_definition() const {
  return RateDefinition(row().day_counter, Compounding::Simple, row().frequency);
}

}  // namespace corvane
