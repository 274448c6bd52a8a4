// Checks that an action throws a CvError of the given kind with exactly the given text.
//
//   expect_cv_error([&] { (void)parse_currency("usd"); }, CvErrorKind::InvalidValue, "Invalid value error: ...");
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "utils/cv_error.hpp"

namespace corvane {

template <class Action>
void expect_cv_error(Action&& action, CvErrorKind kind, const std::string& text) {
  try {
    action();
    ADD_FAILURE() << "no error thrown, expected: " << text;
  } catch (const CvError& e) {
    EXPECT_EQ(static_cast<int>(e.kind()), static_cast<int>(kind)) << e.text();
    EXPECT_EQ(e.text(), text);
  }
}

}  // namespace corvane
