#include "utils/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace corvane {
namespace {

// The values that tell the forms apart: a whole number, the exponent thresholds at 1e-4,
// 1e-5 and 1e16, a negative zero and the non-finite values.
TEST(NumberText, EachFormLaysTheShortestDigitsOutByItsOwnRule) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    std::string_view shortest;
    std::string_view pointed;
    std::string_view plain;
    std::string_view debug;
    std::string_view json;
  } cases[] = {
      {1.0, "1", "1.0", "1", "1.0", "1.0"},
      {1234.5, "1234.5", "1234.5", "1234.5", "1234.5", "1234.5"},
      {0.0001, "1e-04", "1e-04", "0.0001", "0.0001", "0.0001"},
      {0.00001, "1e-05", "1e-05", "0.00001", "1e-5", "0.00001"},
      {1.5e-7, "1.5e-07", "1.5e-07", "0.00000015", "1.5e-7", "1.5e-7"},
      {1e16, "1e+16", "1e+16", "10000000000000000", "1e16", "1e16"},
      {-0.0, "-0", "-0.0", "-0", "-0.0", "-0.0"},
      {kNaN, "nan", "nan", "NaN", "NaN", "NaN"},
      {-kInf, "-inf", "-inf", "-inf", "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(number_text(c.x), c.shortest);
    EXPECT_EQ(pointed_number_text(c.x), c.pointed);
    EXPECT_EQ(plain_number_text(c.x), c.plain);
    EXPECT_EQ(debug_number_text(c.x), c.debug);
    EXPECT_EQ(json_float_text(c.x), c.json);
  }
  EXPECT_EQ(display_number_text(kNaN), "NaN");
  EXPECT_EQ(display_number_text(0.1), "0.1");
}

// A figure read at a glance: its leading digits, the rounding error of a product left out.
TEST(RoundedNumberText, KeepsTheLeadingDigitsInTheShorterForm) {
  EXPECT_EQ(rounded_number_text(1.5 * 100.0, 6), "150");
  EXPECT_EQ(rounded_number_text(4.1 / 100.0, 6), "0.041");
  EXPECT_EQ(rounded_number_text(1.375e12, 3), "1.38e+12");
  EXPECT_EQ(rounded_number_text(0.0851437, 4), "0.08514");
  EXPECT_EQ(rounded_number_text(std::numeric_limits<double>::quiet_NaN(), 4), "NaN");
  EXPECT_EQ(rounded_number_text(-std::numeric_limits<double>::infinity(), 4), "-inf");
}

TEST(PlainNumberText, WritesTheShortestRoundTripWithoutExponent) {
  EXPECT_EQ(plain_number_text(-10.0), "-10");
  EXPECT_EQ(plain_number_text(1e-7), "0.0000001");
  EXPECT_EQ(plain_number_text(1.5e20), "150000000000000000000");
  EXPECT_EQ(plain_number_text(0.1), "0.1");
}

}  // namespace
}  // namespace corvane
