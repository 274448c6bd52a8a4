// Checks that a call throws a CvError of the given kind with exactly the given text.
//
//   expect_cv_error([&] { cholesky(m); }, CvErrorKind::InvalidValue, "Invalid value error: ...");
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "utils/cv_error.hpp"

namespace corvane {

template <class Call>
void expect_cv_error(Call&& call, CvErrorKind kind, std::string_view text) {
  try {
    call();
    ADD_FAILURE() << "expected CvError \"" << text << "\", nothing was thrown";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), kind);
    EXPECT_EQ(e.text(), text);
  }
}

}  // namespace corvane
