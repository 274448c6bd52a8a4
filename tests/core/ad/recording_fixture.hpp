// A fixture that gives each test an empty recording tape with the mark at its start, and
// the check of the one error of the AD core.
#pragma once

#include <gtest/gtest.h>

#include "ad/tape.hpp"
#include "utils/cv_error.hpp"

namespace corvane::testing {

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tape::start_recording();
    Tape::set_mark();
  }
  void TearDown() override {
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
};

template <class Action>
void expect_node_not_indexed(const Action& action) {
  try {
    action();
    ADD_FAILURE() << "expected NodeNotIndexed";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::NodeNotIndexed);
    EXPECT_EQ(e.text(), "Node not indexed in tape");
  }
}

}  // namespace corvane::testing
