/*
 * Checks that a calendar's JSON form is a plain string holding its name, and that parsing this
 * string gives back the same name, nested joint calendars and bracketed markets included.
 */
#include "time/calendar_json.hpp"

#include <gtest/gtest.h>

#include "utils/json_text.hpp"

namespace corvane {
namespace {

TEST(CalendarJson, WritesTheTextFormThatParsesBack) {
  const Calendar joint =
      Calendar::parse("JointCalendar(JoinHolidays,TARGET,JointCalendar(JoinBusinessDays,Japan,Chile(SSE)))");
  const JsonNode plain = write_json(joint);
  EXPECT_EQ(plain.text, joint.name());
  EXPECT_EQ(json_dump(write_json(Calendar::united_states(UnitedStatesMarket::Nyse))), "\"UnitedStates(Nyse)\"");
  EXPECT_EQ(Calendar::parse(plain.text).name(), joint.name());
}

}  // namespace
}  // namespace corvane
