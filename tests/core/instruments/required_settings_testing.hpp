// Checks the order in which a builder reports missing settings: starting from the given
// builder, build() must fail with "Value not set error: {name}" for each step's name, and
// succeed once every step's setter has been applied.
//
//   expect_required_in_order(MakeFxForward(), {{"Identifier", [](auto b) { return b.with_identifier("x"); }}, ...});
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {

template <class B>
struct RequiredSetting {
  std::string name;
  std::function<B(const B&)> set;
};

template <class B>
void expect_required_in_order(B builder, const std::vector<RequiredSetting<B>>& settings) {
  for (const RequiredSetting<B>& setting : settings) {
    SCOPED_TRACE(setting.name);
    expect_cv_error([&] { (void)builder.build(); }, CvErrorKind::ValueNotSet, "Value not set error: " + setting.name);
    builder = setting.set(builder);
  }
  EXPECT_NO_THROW((void)builder.build());
}

}  // namespace corvane
