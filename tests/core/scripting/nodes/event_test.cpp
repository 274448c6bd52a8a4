/*
 * Checks how a list of dated code strings becomes an event stream: entries stay in the order
 * given, each string is parsed into a tree of its own, and a failure is wrapped in a Context error
 * that names the event's date.
 */
#include "scripting/nodes/event.hpp"

#include <gtest/gtest.h>

#include "support/expect_cv_error.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

TEST(EventStream, ParsesEventsInTheirOrderWithoutCheckingDates) {
  EXPECT_TRUE(EventStream::from_coded({}).empty());
  // The second date lies a year before the first, so a stream that sorted or refused backward
  // dates would fail here.
  const EventStream stream =
      EventStream::from_coded({{Date(2026, 1, 2), "x = 1;"}, {Date(2025, 1, 2), "pays x;"}});
  ASSERT_EQ(stream.size(), 2u);
  EXPECT_EQ(stream.events()[0].date, Date(2026, 1, 2));
  EXPECT_EQ(stream.events()[1].root.children()[0].kind(), NodeKind::Pays);
}

// Each event's code is read on its own: its lines count from its own first line.
TEST(EventStream, AFailingEventIsNamedByItsDateAndItsLinesCountFromItsOwnStart) {
  expect_cv_error([] { (void)EventStream::from_coded({{Date(2025, 1, 2), "x = 1;"}, {Date(2025, 6, 30), "x = $;"}}); },
                  CvErrorKind::Context,
                  "parsing script event dated 2025-06-30: Parsing error: Invalid character: $ at line 1, column 5");
  expect_cv_error(
      [] {
        (void)EventStream::from_coded(
            {{Date(2025, 1, 2), "x = 1;\ny = 2;\nz = 3;"}, {Date(2025, 6, 30), "a = 1;\nb = a +\n  2 2;"}});
      },
      CvErrorKind::Context,
      "parsing script event dated 2025-06-30: Parsing error: Error at line 3, column 5: "
      "Expected token Semicolon, found Value(Some(2.0), None)");
}

}  // namespace corvane
