// Checks that a call throws a CvError of the given kind with exactly the given text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "utils/cv_error.hpp"

namespace corvane::testing {

template <typename F>
void expect_cv_error(F&& call, CvErrorKind kind, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "expected CvError \"" << text << "\", nothing was thrown";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), kind);
    EXPECT_EQ(e.text(), text);
  }
}

}  // namespace corvane::testing
