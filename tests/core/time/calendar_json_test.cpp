#include "time/calendar_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvane {
namespace {

TEST(CalendarJson, WritesTheTextFormThatParsesBack) {
  const Calendar joint =
      Calendar::parse("JointCalendar(JoinHolidays,TARGET,JointCalendar(JoinBusinessDays,Japan,Chile(SSE)))");
  const nlohmann::json plain = joint;
  const nlohmann::ordered_json ordered = Calendar::united_states(UnitedStatesMarket::Nyse);
  EXPECT_EQ(plain.get<std::string>(), joint.name());
  EXPECT_EQ(ordered.dump(), "\"UnitedStates(Nyse)\"");
  EXPECT_EQ(Calendar::parse(plain.get<std::string>()).name(), joint.name());
}

}  // namespace
}  // namespace corvane
