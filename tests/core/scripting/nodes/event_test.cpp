#include "scripting/nodes/event.hpp"

#include <gtest/gtest.h>

#include "support/expect_cv_error.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

TEST(EventStream, ParsesEventsInTheirOrderWithoutCheckingDates) {
  EXPECT_TRUE(EventStream::from_coded({}).empty());
  const EventStream stream =
      EventStream::from_coded({{Date(2026, 1, 2), "x = 1;"}, {Date(2025, 1, 2), "pays x;"}});
  ASSERT_EQ(stream.size(), 2u);
  EXPECT_EQ(stream.events()[0].date, Date(2026, 1, 2));
  EXPECT_EQ(stream.events()[1].root.children()[0].kind(), NodeKind::Pays);
}

TEST(EventStream, AFailingEventIsNamedByItsDate) {
  expect_cv_error([] { (void)EventStream::from_coded({{Date(2025, 1, 2), "x = 1;"}, {Date(2025, 6, 30), "x = $;"}}); },
                  CvErrorKind::Context,
                  "parsing script event dated 2025-06-30: Parsing error: Invalid character: $ at line 1, column 5");
}

}  // namespace corvane
