// Checks a curve's non-throwing discount read at a time against its throwing read there:
// where the throwing read answers, the same bits; where it throws, none, and its error is
// still the one given. Both reads record the same number of tape nodes (over Dual, on a
// recording tape), in the refused case too.
//
//   expect_try_read_found(curve, 1.5);
//   expect_try_read_refused(curve, -0.01, CvErrorKind::InvalidValue, "Invalid value error: Time must be non-negative");
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ad/tape.hpp"
#include "support/query_outcome.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// Both reads at t, the non-throwing one first: its outcome (the factor's bits, or "none"),
// the throwing one's, and the nodes each recorded.
struct TryReadComparison {
  QueryOutcome found;
  QueryOutcome thrown;
  std::size_t found_nodes = 0;
  std::size_t thrown_nodes = 0;
};

template <class Curve>
TryReadComparison compare_try_read(const Curve& curve, double t) {
  TryReadComparison out;
  const std::size_t start = Tape::size();
  const auto found = curve.try_discount_factor_from_time(t);
  const std::size_t middle = Tape::size();
  out.found = found ? QueryOutcome(std::bit_cast<std::uint64_t>(static_cast<double>(value(*found))))
                    : QueryOutcome(std::string("none"));
  out.thrown = query_outcome([&] { return static_cast<double>(value(curve.discount_factor_from_time(t))); });
  out.found_nodes = middle - start;
  out.thrown_nodes = Tape::size() - middle;
  return out;
}

template <class Curve>
void expect_try_read_found(const Curve& curve, double t) {
  const TryReadComparison c = compare_try_read(curve, t);
  ASSERT_EQ(c.thrown.index(), 0u) << "the throwing read failed: " << std::get<std::string>(c.thrown);
  EXPECT_EQ(c.found, c.thrown);
  EXPECT_EQ(c.found_nodes, c.thrown_nodes);
}

template <class Curve>
void expect_try_read_refused(const Curve& curve, double t, CvErrorKind kind, const std::string& text) {
  const TryReadComparison c = compare_try_read(curve, t);
  EXPECT_EQ(c.found, QueryOutcome(std::string("none")));
  EXPECT_EQ(c.thrown, QueryOutcome(std::to_string(static_cast<int>(kind)) + ": " + text));
  EXPECT_EQ(c.found_nodes, c.thrown_nodes);
}

}  // namespace corvane
