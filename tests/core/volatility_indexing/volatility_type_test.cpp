/*
 * Checks that parsing a volatility type accepts the exact variant names and refuses other case, a
 * trailing blank and empty text, repeating the input in the error.
 */
#include "volatility_indexing/volatility_type.hpp"

#include <gtest/gtest.h>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

TEST(VolatilityType, ParseReadsExactlyTheVariantNames) {
  EXPECT_EQ(parse_volatility_type("Black"), VolatilityType::Black);
  EXPECT_EQ(parse_volatility_type("Normal"), VolatilityType::Normal);
  for (const char* text : {"black", "Normal ", "", "Bachelier"}) {
    SCOPED_TRACE(text);
    try {
      parse_volatility_type(text);
      // FAIL returns from the test, so later texts go unchecked.
      FAIL() << "no error";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue);
      EXPECT_EQ(e.text(), std::string("Invalid value error: Unknown volatility type: ") + text);
    }
  }
}

}  // namespace
}  // namespace corvane
