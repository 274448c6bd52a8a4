#include "ad/dual.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

class DualTest : public ::testing::Test {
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

void expect_node_not_indexed(const auto& action) {
  try {
    action();
    ADD_FAILURE() << "expected NodeNotIndexed";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::NodeNotIndexed);
    EXPECT_EQ(e.text(), "Node not indexed in tape");
  }
}

TEST_F(DualTest, DivisionSweepsToTheClosedFormAdjoints) {
  Dual a = 3.0;
  Dual b = 4.0;
  Dual q = a / b;
  q.backward_to_mark();
  EXPECT_DOUBLE_EQ(v_part(a.adjoint()), 1.0 / 4.0);
  EXPECT_DOUBLE_EQ(v_part(b.adjoint()), -3.0 / 16.0);
}

TEST_F(DualTest, ANumberWithoutNodeCannotBeSweptNorReadBack) {
  const Dual constant;
  expect_node_not_indexed([&] { constant.backward_to_mark(); });
  expect_node_not_indexed([&] { (void)constant.adjoint(); });
}

}  // namespace
}  // namespace corvane
