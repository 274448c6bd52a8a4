/*
 * Checks Period, a 32-bit length with one time unit: parsing, printing, arithmetic and the mapping
 * to and from frequencies. Parsing reads number-and-unit tokens and adds them up, so the rules for
 * mixing units and for overflow show up in both the parsing and the arithmetic tests. Errors are
 * compared word for word, including the debug form of the operands.
 */
#include "time/period.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {


// Years and months combine into months, weeks and days into days, and equal units stay as they
// are: 2W3D is 2 x 7 + 3 = 17D, while 1Y1Y remains 2Y. A zero total takes the unit of the next
// token, so 0D3M is 3M. Digits with no unit after them add nothing, which makes 1Y6 equal to 1Y.
TEST(Period, ParsesSumsOfTokensAndPrintsOneUnit) {
  const struct { std::string text; Period expected; std::string printed; } cases[] = {
      {"3M", Period(3, TimeUnit::Months), "3M"},
      {"10Y", Period(10, TimeUnit::Years), "10Y"},
      {"1Y6M", Period(18, TimeUnit::Months), "18M"},
      {"6M1Y", Period(18, TimeUnit::Months), "18M"},
      {"2W3D", Period(17, TimeUnit::Days), "17D"},
      {"1W2D", Period(9, TimeUnit::Days), "9D"},
      {"0D3M", Period(3, TimeUnit::Months), "3M"},
      {"1Y1Y", Period(2, TimeUnit::Years), "2Y"},
      {"007D", Period(7, TimeUnit::Days), "7D"},
      {"", Period(0, TimeUnit::Days), "0D"},
      {"7", Period(0, TimeUnit::Days), "0D"},
      {"1Y6", Period(1, TimeUnit::Years), "1Y"},
      {"2147483647D", Period(INT32_MAX, TimeUnit::Days), "2147483647D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Period p = Period::parse(c.text);
    EXPECT_EQ(p, c.expected);
    EXPECT_EQ(p.to_string(), c.printed);
  }
  EXPECT_EQ(Period(-2, TimeUnit::Days).to_string(), "-2D");
  EXPECT_EQ(Period(1, TimeUnit::Days).debug_string(), "Period { length: 1, units: Days }");
  // Equality compares length and unit, so periods of equal duration in different units are
  // distinct.
  EXPECT_NE(Period(12, TimeUnit::Months), Period(1, TimeUnit::Years));
}

// Text has no sign: in -1M no digits precede the minus, so the reported length is blank, and the
// printed form of a negative period cannot be parsed back. Non-ASCII numerals are gathered into
// the length and then refused. A zero on the right gets no exemption from the unit rule, so 3M0D
// fails where 0D3M succeeds. 306783379 weeks are 2147483653 days, already past the 32-bit limit
// before the extra day is added.
TEST(Period, MalformedTextsFailWithTheOffendingToken) {
  const std::string len = "Period operation error: Invalid period length (";
  const std::string unit = "Period operation error: Invalid time unit (";
  const std::string add = "Period operation error: impossible addition between ";
  const struct { std::string text; std::string error; } cases[] = {
      {"5X", unit + "X)"},
      {"1m", unit + "m)"},
      {"-", len + ")"},
      {"-1M", len + ")"},
      {" 1M", len + ")"},
      {"1M ", len + ")"},
      {"M", len + ")"},
      {"3000000000D", len + "3000000000)"},
      {"99999999999Y", len + "99999999999)"},
      {"\xD9\xA3M", len + "\xD9\xA3)"},       // ARABIC-INDIC DIGIT THREE is numeric
      {"1\xE2\x85\xA0Y", len + "1\xE2\x85\xA0)"},  // ROMAN NUMERAL ONE too
      {"1\xC3\xA9", unit + "\xC3\xA9)"},
      {"1\xFF", unit + "\xEF\xBF\xBD)"},      // a malformed byte is never echoed raw
      {"3M0D", add + "Period { length: 3, units: Months } and Period { length: 0, units: Days }"},
      {"1Y1D", add + "Period { length: 1, units: Years } and Period { length: 1, units: Days }"},
      {"2147483647D1D", "Period operation error: overflowing addition between "
                        "Period { length: 2147483647, units: Days } and "
                        "Period { length: 1, units: Days }"},
      {"306783379W1D", "Period operation error: overflowing addition between "
                       "Period { length: 306783379, units: Weeks } and "
                       "Period { length: 1, units: Days }"},
      {"1Y2147483647M", "Period operation error: overflowing addition between "
                        "Period { length: 1, units: Years } and "
                        "Period { length: 2147483647, units: Months }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)Period::parse(c.text); }, CvErrorKind::PeriodOperation, c.error);
  }
}

// Intermediate results need 64 bits, and only the final length has to fit 32. Adding 2 years and 3
// months gives 24 + 3 = 27 months.
TEST(Period, ArithmeticIsCheckedInSixtyFourBits) {
  EXPECT_EQ(Period(2, TimeUnit::Years) + Period(3, TimeUnit::Months), Period(27, TimeUnit::Months));
  EXPECT_EQ(Period(0, TimeUnit::Years) + Period(3, TimeUnit::Days), Period(3, TimeUnit::Days));
  EXPECT_EQ(-Period(3, TimeUnit::Months), Period(-3, TimeUnit::Months));
  EXPECT_EQ(4 * Period(3, TimeUnit::Months), Period(12, TimeUnit::Months));
  EXPECT_EQ(Period(-3, TimeUnit::Months) * -5, Period(15, TimeUnit::Months));
  // The factor itself may be huge; it is the product that is checked, and here that is zero.
  EXPECT_EQ(INT64_MAX * Period(0, TimeUnit::Days), Period(0, TimeUnit::Days));
  // The negation would be 2147483648, one more than a 32-bit length can hold.
  expect_cv_error([] { (void)(-Period(INT32_MIN, TimeUnit::Days)); }, CvErrorKind::PeriodOperation,
                  "Period operation error: overflowing negation of "
                  "Period { length: -2147483648, units: Days }");
  // 3000 x 1000000 is 3000000000, above the limit of 2147483647.
  expect_cv_error([] { (void)(1000000 * Period(3000, TimeUnit::Months)); },
                  CvErrorKind::PeriodOperation,
                  "Period operation error: overflowing multiplication of "
                  "Period { length: 3000, units: Months } by 1000000");
  expect_cv_error([] { (void)(INT64_MIN * Period(1, TimeUnit::Days)); },
                  CvErrorKind::PeriodOperation,
                  "Period operation error: overflowing multiplication of "
                  "Period { length: 1, units: Days } by -9223372036854775808");
}

// Each frequency that has a period must come back unchanged from it; OtherFrequency stands for no
// particular period, so it yields none.
TEST(Period, MapsToAndFromFrequencies) {
  for (Frequency f : kAllFrequencies) {
    SCOPED_TRACE(std::string(name(f)));
    const auto p = Period::from_frequency(f);
    if (f == Frequency::OtherFrequency) {
      EXPECT_FALSE(p.has_value());
    } else {
      // Must be an ASSERT, because the next line dereferences the optional.
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(p->frequency(), f);
    }
  }
  // The sign is ignored, so -3 months is quarterly. For a zero length the unit decides: 0 years is
  // Once, 0 months is NoFrequency. The INT32_MIN rows matter because their magnitude does not fit
  // 32 bits, so dropping the sign there needs a wider type.
  const struct { Period p; Frequency f; } cases[] = {
      {Period(-3, TimeUnit::Months), Frequency::Quarterly},
      {Period(5, TimeUnit::Months), Frequency::OtherFrequency},
      {Period(24, TimeUnit::Months), Frequency::OtherFrequency},
      {Period(2, TimeUnit::Years), Frequency::OtherFrequency},
      {Period(3, TimeUnit::Weeks), Frequency::OtherFrequency},
      {Period(0, TimeUnit::Years), Frequency::Once},
      {Period(0, TimeUnit::Months), Frequency::NoFrequency},
      {Period(INT32_MIN, TimeUnit::Months), Frequency::OtherFrequency},
      {Period(INT32_MIN, TimeUnit::Days), Frequency::OtherFrequency},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p.to_string());
    EXPECT_EQ(c.p.frequency(), c.f);
  }
}

}  // namespace
}  // namespace corvane
