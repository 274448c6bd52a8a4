// The outcome of a query as one comparable value: the exact bits of the number it gave, or
// the kind and text of the CvError it threw. Two ways of answering one query (a Dual
// lookup's value part and its plain twin) then agree in one EXPECT_EQ, errors included.
//
//   EXPECT_EQ(query_outcome([&] { return curve.plain_discount_factor(d); }),
//             query_outcome([&] { return curve.discount_factor(d).value(); }));
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <variant>

#include "utils/cv_error.hpp"

namespace corvane {

using QueryOutcome = std::variant<std::uint64_t, std::string>;

template <class Query>
QueryOutcome query_outcome(Query&& query) {
  try {
    const double result = query();
    return std::bit_cast<std::uint64_t>(result);
  } catch (const CvError& e) {
    return std::to_string(static_cast<int>(e.kind())) + ": " + e.text();
  }
}

}  // namespace corvane
