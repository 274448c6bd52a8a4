/*
 * Pins down how calendars are named, parsed, combined and asked about dates, with exact dates and
 * exact error texts as the expected values. Name tests go from text to calendar and back, since
 * the text form is what a calendar is stored and reported by. Date tests compare one operation
 * with another (steps with counts, counts with lists, joint calendars with their members), so a
 * fault in one shows as a disagreement. Many of them use dates on both sides of 1900 and 2300,
 * where answers change over from a precomputed table to the holiday rules. Limits are tested at
 * the last accepted value and just beyond it.
 */
#include "time/calendar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/text_mutator.hpp"
#include "time/period.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

using BDC = BusinessDayConvention;

// Closed days of one whole year, 1 January and 31 December included, without weekends. The dates
// come in ascending order, which the set_union in the join test needs.
std::vector<Date> weekday_holidays(const Calendar& calendar, std::int32_t year) {
  return calendar.holiday_list(Date(year, 1, 1), Date(year, 12, 31), false);
}

// The kind alone does not tell the markets of one country apart: seven cases share
// CalendarKind::UnitedStates. The name comparison is what shows that the market in the brackets
// was read and kept.
TEST(Calendar, EveryTextFormParsesBackToItsName) {
  const struct {
    std::string text;
    CalendarKind kind;
  } cases[] = {
      {"NullCalendar", CalendarKind::NullCalendar},
      {"WeekendsOnly", CalendarKind::WeekendsOnly},
      {"TARGET", CalendarKind::TARGET},
      {"UnitedStates(Settlement)", CalendarKind::UnitedStates},
      {"UnitedStates(LiborImpact)", CalendarKind::UnitedStates},
      {"UnitedStates(Nyse)", CalendarKind::UnitedStates},
      {"UnitedStates(GovernmentBond)", CalendarKind::UnitedStates},
      {"UnitedStates(Nerc)", CalendarKind::UnitedStates},
      {"UnitedStates(FederalReserve)", CalendarKind::UnitedStates},
      {"UnitedStates(Sofr)", CalendarKind::UnitedStates},
      {"Brazil(Settlement)", CalendarKind::Brazil},
      {"Brazil(Exchange)", CalendarKind::Brazil},
      {"Chile(SSE)", CalendarKind::Chile},
      {"UnitedKingdom(Settlement)", CalendarKind::UnitedKingdom},
      {"Japan", CalendarKind::Japan},
      {"JointCalendar(JoinHolidays,TARGET,UnitedStates(Sofr))", CalendarKind::JointCalendar},
      {"JointCalendar(JoinBusinessDays,JointCalendar(JoinHolidays,TARGET,Japan),Brazil(Exchange))",
       CalendarKind::JointCalendar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Calendar calendar = Calendar::parse(c.text);
    EXPECT_EQ(calendar.kind(), c.kind);
    EXPECT_EQ(calendar.name(), c.text);
    // A second round through parse shows that a written name is itself a readable text, for nested
    // joint calendars too.
    EXPECT_EQ(Calendar::parse(calendar.name()).name(), c.text);
  }
}

// The words a refused name's note shows: each plain name in them reads back as itself.
TEST(Calendar, AcceptedNamesListWhatParseReads) {
  const std::string text = Calendar::accepted_names();
  const std::size_t joint = text.find("; or ");
  // This must stop the test: with joint at npos the loop below would wrap start round to 1 after
  // the last name and never end.
  ASSERT_NE(joint, std::string::npos) << text;
  std::vector<std::string> names;
  for (std::size_t start = 0; start < joint;) {
    // The search for a comma may run into the joint part or find nothing. Taking the smaller of
    // the two positions ends the last plain name at joint, and start = joint + 2 then ends the
    // loop.
    const std::size_t end = std::min(text.find(", ", start), joint);
    names.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // The count matches the plain forms in the test above: three without a country, seven for the
  // United States, two for Brazil, and one each for Chile, the United Kingdom and Japan.
  EXPECT_EQ(names.size(), 15u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Calendar::parse(name).name(), name);
  }
  EXPECT_EQ(text.substr(joint),
            "; or JointCalendar(JoinHolidays,A,B,...) or JointCalendar(JoinBusinessDays,A,B,...) over two or more "
            "of these");
}

TEST(Calendar, ConstructorsNameTheirMarkets) {
  // Without an argument the factory picks a market, Sofr here and Settlement for Brazil below.
  // Changing such a default changes the calendar of callers that pass nothing, so it is fixed
  // here.
  EXPECT_EQ(Calendar::united_states().name(), "UnitedStates(Sofr)");
  EXPECT_EQ(Calendar::united_states(UnitedStatesMarket::LiborImpact).name(),
            "UnitedStates(LiborImpact)");
  EXPECT_EQ(Calendar::brazil().name(), "Brazil(Settlement)");
  EXPECT_EQ(Calendar::chile().name(), "Chile(SSE)");
  EXPECT_EQ(Calendar::united_kingdom().name(), "UnitedKingdom(Settlement)");
  // A default-constructed calendar is the null calendar, on which all days are open, weekends too.
  EXPECT_EQ(Calendar().name(), "NullCalendar");
  const Calendar joint = Calendar::joint({Calendar::target(), Calendar::united_kingdom()},
                                         JointCalendarRule::JoinHolidays);
  EXPECT_EQ(joint.name(), "JointCalendar(JoinHolidays,TARGET,UnitedKingdom(Settlement))");
}

TEST(Calendar, JointTextKeepsItsMembersInOrder) {
  const Calendar joint = Calendar::parse("JointCalendar(JoinHolidays,TARGET,UnitedStates(Sofr))");
  EXPECT_EQ(joint.joint_rule(), JointCalendarRule::JoinHolidays);
  // Stops the test on a wrong size, because the lines below index the members directly.
  ASSERT_EQ(joint.members().size(), 2U);
  EXPECT_EQ(joint.members()[0].kind(), CalendarKind::TARGET);
  EXPECT_EQ(joint.members()[1].kind(), CalendarKind::UnitedStates);
  EXPECT_EQ(joint.members()[1].united_states_market(), UnitedStatesMarket::Sofr);
}

// Parsing is exact: a leading blank, lower case or a missing market is refused, not repaired.
// Errors in the joint form itself quote that whole joint text, while an error inside a member
// quotes just the member.
TEST(Calendar, MalformedTextsFailWithTheWholeText) {
  // The bracket cases differ in how they fail to balance: one never closes, one closes before the
  // end of the text and leaves ",Japan)" over, one opens an extra bracket inside a member. A comma
  // before the closing bracket counts as one more member, an empty one, which then fails as a
  // calendar name.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {" TARGET", "Invalid value error: Invalid calendar:  TARGET"},
      {"target", "Invalid value error: Invalid calendar: target"},
      {"UnitedStates", "Invalid value error: Invalid calendar: UnitedStates"},
      {"Brazil", "Invalid value error: Invalid calendar: Brazil"},
      {"Chile", "Invalid value error: Invalid calendar: Chile"},
      {"UnitedKingdom", "Invalid value error: Invalid calendar: UnitedKingdom"},
      {"", "Invalid value error: Invalid calendar: "},
      {"JointCalendar(JoinHolidays,TARGET)",
       "Invalid value error: JointCalendar requires at least two calendars"},
      {"JointCalendar(JoinAll,TARGET,Japan)",
       "Invalid value error: Invalid joint calendar: JointCalendar(JoinAll,TARGET,Japan)"},
      {"JointCalendar()", "Invalid value error: Invalid joint calendar: JointCalendar()"},
      {"JointCalendar(", "Invalid value error: Invalid joint calendar: JointCalendar("},
      {"JointCalendar(JoinHolidays,TARGET,Japan",
       "Invalid value error: Invalid joint calendar: JointCalendar(JoinHolidays,TARGET,Japan"},
      {"JointCalendar(JoinHolidays,TARGET),Japan)",
       "Invalid value error: Invalid joint calendar: JointCalendar(JoinHolidays,TARGET),Japan)"},
      {"JointCalendar(JoinHolidays,TARGET,(Japan)",
       "Invalid value error: Invalid joint calendar: JointCalendar(JoinHolidays,TARGET,(Japan)"},
      // A member reports its own error, blanks included.
      {"JointCalendar(JoinHolidays, TARGET,Japan)", "Invalid value error: Invalid calendar:  TARGET"},
      {"JointCalendar(JoinHolidays,TARGET,Japn)", "Invalid value error: Invalid calendar: Japn"},
      {"JointCalendar(JoinHolidays,TARGET,JointCalendar(JoinHolidays,Japan))",
       "Invalid value error: JointCalendar requires at least two calendars"},
      {"JointCalendar(JoinHolidays,TARGET,JointCalendar(Join,Japan,TARGET))",
       "Invalid value error: Invalid joint calendar: JointCalendar(Join,Japan,TARGET)"},
      {"JointCalendar(JoinHolidays,TARGET,Japan,)", "Invalid value error: Invalid calendar: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)Calendar::parse(c.text); }, CvErrorKind::InvalidValue, c.message);
  }
}

// Building in code obeys the same minimum as parsing, with the same message, under either rule and
// for an empty list as well as a single member.
TEST(Calendar, JointCalendarNeedsTwoMembers) {
  expect_cv_error([] { (void)Calendar::joint({Calendar::target()}, JointCalendarRule::JoinHolidays); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: JointCalendar requires at least two calendars");
  expect_cv_error([] { (void)Calendar::joint({}, JointCalendarRule::JoinBusinessDays); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: JointCalendar requires at least two calendars");
}

// Two levels give "JointCalendar(JoinHolidays,TARGET,JointCalendar(JoinHolidays,TARGET,Japan))";
// zero levels give plain "Japan". The number of closing brackets equals the number of levels, so
// the text is well formed at any depth.
std::string nested_joint_text(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "JointCalendar(JoinHolidays,TARGET,";
  text += "Japan";
  text.append(static_cast<std::size_t>(levels), ')');
  return text;
}

TEST(Calendar, NestingIsBoundedInTextAndInCode) {
  // Exactly kMaxJointDepth levels are still accepted. TARGET is open on 8 January 2024, so the
  // closed answer below has to travel up from Japan through all the levels.
  const Calendar deepest = Calendar::parse(nested_joint_text(Calendar::kMaxJointDepth));
  EXPECT_FALSE(deepest.is_business_day(Date(2024, 1, 8)));   // Coming of Age Day, innermost
  EXPECT_FALSE(deepest.is_business_day(Date(2024, 4, 1)));   // Easter Monday
  EXPECT_TRUE(deepest.is_business_day(Date(2024, 4, 2)));

  // The 129th "JointCalendar(" starts after 128 copies of "JointCalendar(JoinHolidays,TARGET,".
  const std::size_t position = 128 * std::string("JointCalendar(JoinHolidays,TARGET,").size();
  // One level too many is a Parsing error with a position, unlike the InvalidValue errors of
  // malformed names. The repeated piece is 34 characters long, so the position is 128 * 34 = 4352,
  // counted from zero.
  expect_cv_error([] { (void)Calendar::parse(nested_joint_text(Calendar::kMaxJointDepth + 1)); },
                  CvErrorKind::Parsing,
                  "Parsing error: JointCalendar nested deeper than 128 levels at position " +
                      std::to_string(position));
  // Ten thousand levels report the same position as 129: the reader gives up at the first opening
  // beyond the limit, so the depth of its work does not grow with the text.
  expect_cv_error([] { (void)Calendar::parse(nested_joint_text(10000)); }, CvErrorKind::Parsing,
                  "Parsing error: JointCalendar nested deeper than 128 levels at position " +
                      std::to_string(position));
  // Putting the deepest calendar inside another one in code hits the same limit. There is no text
  // here, so the error is InvalidValue and names no position.
  expect_cv_error(
      [&] { (void)Calendar::joint({Calendar::target(), deepest}, JointCalendarRule::JoinHolidays); },
      CvErrorKind::InvalidValue, "Invalid value error: JointCalendar nested deeper than 128 levels");
}

// Each member brings its own leading comma: joint_text(2) gives
// "JointCalendar(JoinHolidays,TARGET,TARGET)". A member may itself be a joint text.
std::string joint_text(std::size_t members, const std::string& member = "TARGET") {
  std::string text = "JointCalendar(JoinHolidays";
  for (std::size_t i = 0; i < members; ++i) text += "," + member;
  return text + ")";
}

// The limit is on direct members, and repeats count: the same calendar 64 times fills it. Nested
// members have a limit of their own, tested next.
TEST(Calendar, JointCalendarMembersAreBoundedInTextAndInCode) {
  const std::size_t limit = Calendar::kMaxJointMembers;
  const std::vector<Calendar> at_limit(limit, Calendar::japan());
  const Calendar from_code = Calendar::joint(at_limit, JointCalendarRule::JoinHolidays);
  const Calendar from_text = Calendar::parse(joint_text(limit, "Japan"));
  // Both ways of building must give the same size and the same answers. 3 January 2400 is a
  // Monday, so its closure comes from Japan's holidays and not from a weekend.
  for (const Calendar& c : {from_code, from_text}) {
    EXPECT_EQ(c.members().size(), limit);
    EXPECT_FALSE(c.is_business_day(Date(2024, 1, 8)));  // Coming of Age Day
    EXPECT_FALSE(c.is_business_day(Date(2400, 1, 3)));  // past the precomputed years
  }

  const std::string message = "Invalid value error: JointCalendar takes at most 64 member calendars, got ";
  std::vector<Calendar> one_above = at_limit;
  one_above.push_back(Calendar::target());
  expect_cv_error([&] { (void)Calendar::joint(one_above, JointCalendarRule::JoinBusinessDays); },
                  CvErrorKind::InvalidValue, message + "65");
  expect_cv_error([] { (void)Calendar::parse(joint_text(65)); }, CvErrorKind::InvalidValue, message + "65");
  // Counted before any member is read: a bad member past the limit is not what is reported.
  std::string bad_last_member = joint_text(4999);
  // Inserting before the last character puts the unknown name inside the closing bracket, which
  // makes 4999 + 1 = 5000 members. The message gives that count and does not mention Nowhere.
  bad_last_member.insert(bad_last_member.size() - 1, ",Nowhere");
  expect_cv_error([&] { (void)Calendar::parse(bad_last_member); }, CvErrorKind::InvalidValue, message + "5000");
}

TEST(Calendar, JointCalendarsHoldABoundedNumberOfPlainCalendarsThroughNesting) {
  // Four members of 64 each reach the limit of 256; a shared member counts each time.
  const Calendar sixty_four = Calendar::parse(joint_text(64));
  // Each of the four has 64 members, so 4 * 64 = 256 plain calendars while the outer calendar has
  // just four members. The limit on direct members alone would not stop this growth.
  const std::vector<Calendar> four(4, sixty_four);
  const Calendar at_limit = Calendar::joint(four, JointCalendarRule::JoinBusinessDays);
  // All the plain calendars inside are TARGET, so even the rule that opens when any member is open
  // has to answer closed.
  EXPECT_FALSE(at_limit.is_business_day(Date(2450, 12, 25)));
  EXPECT_EQ(Calendar::parse(at_limit.name()).name(), at_limit.name());

  const std::string message =
      "Invalid value error: JointCalendar holds at most 256 calendars counting nested members, got ";
  std::vector<Calendar> above = four;
  // One plain calendar more gives 256 + 1 = 257. The total is refused although five direct members
  // are far below 64.
  above.push_back(Calendar::japan());
  expect_cv_error([&] { (void)Calendar::joint(above, JointCalendarRule::JoinHolidays); },
                  CvErrorKind::InvalidValue, message + "257");
  // The same limit through text: five inner calendars of 64 make 320. Each of them is valid by
  // itself, so the refusal comes from the outer calendar's total.
  const std::string inner = joint_text(64);
  expect_cv_error([&] { (void)Calendar::parse("JointCalendar(JoinHolidays," + inner + "," + inner + "," +
                                              inner + "," + inner + "," + inner + ")"); },
                  CvErrorKind::InvalidValue, message + "320");
  // Doubling a calendar through nesting stops long before its questions grow costly.
  Calendar doubled = Calendar::target();
  // Each level holds twice the plain calendars of the one before: 2 after the first, 256 after the
  // eighth, which is still accepted. The ninth would hold 512 and is refused, at a depth far below
  // 128.
  for (int level = 1; level <= 8; ++level) {
    doubled = Calendar::joint({doubled, doubled}, JointCalendarRule::JoinHolidays);
  }
  expect_cv_error([&] { (void)Calendar::joint({doubled, doubled}, JointCalendarRule::JoinHolidays); },
                  CvErrorKind::InvalidValue, message + "512");
}

TEST(Calendar, RandomAndMutatedNamesGiveOnlyCalendarErrors) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated. The pieces
  // include bytes that are not whole UTF-8 characters. The zero byte is built with std::string(1,
  // '\0') because the literal "\0" would turn into an empty string.
  TextMutator mutator(
      20241212,
      {"TARGET", "Japan", "UnitedStates(Sofr)", "Brazil(Exchange)", "Chile(SSE)", "",
       "JointCalendar(JoinHolidays,TARGET,Japan)",
       "JointCalendar(JoinBusinessDays,JointCalendar(JoinHolidays,TARGET,Japan),Brazil(Exchange))"},
      {"(", ")", ",", " ", "JointCalendar(", "JoinHolidays,", "JoinBusinessDays", "TARGET",
       "NullCalendar", "\xE2\x82\xAC", "\xFF", "\xC2", std::string(1, '\0'), "))))", "(((("});
  int parsed = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string text = mutator.next();
    try {
      const Calendar calendar = Calendar::parse(text);
      // Whatever parse accepts must be written back unchanged, so no mutated spelling may slip
      // through as a near match.
      EXPECT_EQ(calendar.name(), text);
      ++parsed;
    } catch (const CvError& e) {
      // The depth and member limits are left out on purpose of this list: five edits can add only
      // a few brackets or commas to these short seeds. Any other exception type escapes the
      // handler and fails the test.
      const bool documented =
          e.text().starts_with("Invalid value error: Invalid calendar: ") ||
          e.text().starts_with("Invalid value error: Invalid joint calendar: ") ||
          e.text() == "Invalid value error: JointCalendar requires at least two calendars";
      EXPECT_TRUE(documented) << e.text();
      // The message quotes the refused text, which may hold broken bytes. If utf8_lossy leaves the
      // message as it is, the message was already valid UTF-8.
      EXPECT_EQ(utf8_lossy(e.text()), e.text());
    }
  }
  // Without this the loop could pass with every text refused. The mutator makes no edit in about
  // one of six calls and then returns a seed as it stands.
  EXPECT_GT(parsed, 0);
}

TEST(Calendar, AdjustMovesOntoBusinessDaysUnderEveryConvention) {
  const Calendar target = Calendar::target();
  // Nearest counts calendar days and may leave the month: from 30 March, 28 March is two days back
  // and 2 April three ahead, so it goes back; from 30 June it goes on to 1 July. The modified
  // conventions turn round at a month's end. HalfMonthModifiedFollowing also turns round when it
  // would pass from the 15th into the second half, which is why 15 June goes back to the 14th but
  // 16 June goes on to the 17th.
  const struct {
    Date date;
    BDC convention;
    Date expected;
  } cases[] = {
      // Easter Saturday 2024: Good Friday 29 March and Easter Monday 1 April are closed.
      {Date(2024, 3, 30), BDC::Following, Date(2024, 4, 2)},
      {Date(2024, 3, 30), BDC::ModifiedFollowing, Date(2024, 3, 28)},
      {Date(2024, 3, 30), BDC::Preceding, Date(2024, 3, 28)},
      {Date(2024, 3, 30), BDC::ModifiedPreceding, Date(2024, 3, 28)},
      {Date(2024, 3, 30), BDC::Unadjusted, Date(2024, 3, 30)},
      {Date(2024, 3, 30), BDC::HalfMonthModifiedFollowing, Date(2024, 3, 28)},
      {Date(2024, 3, 30), BDC::Nearest, Date(2024, 3, 28)},
      // Saturday 1 June 2024: preceding would leave the month.
      {Date(2024, 6, 1), BDC::Following, Date(2024, 6, 3)},
      {Date(2024, 6, 1), BDC::ModifiedFollowing, Date(2024, 6, 3)},
      {Date(2024, 6, 1), BDC::Preceding, Date(2024, 5, 31)},
      {Date(2024, 6, 1), BDC::ModifiedPreceding, Date(2024, 6, 3)},
      {Date(2024, 6, 1), BDC::HalfMonthModifiedFollowing, Date(2024, 6, 3)},
      {Date(2024, 6, 1), BDC::Nearest, Date(2024, 5, 31)},
      // Saturday 15 June 2024: following would cross the middle of the month.
      {Date(2024, 6, 15), BDC::ModifiedFollowing, Date(2024, 6, 17)},
      {Date(2024, 6, 15), BDC::HalfMonthModifiedFollowing, Date(2024, 6, 14)},
      {Date(2024, 6, 16), BDC::HalfMonthModifiedFollowing, Date(2024, 6, 17)},
      {Date(2024, 6, 16), BDC::Nearest, Date(2024, 6, 17)},
      // Sunday 30 June 2024.
      {Date(2024, 6, 30), BDC::Following, Date(2024, 7, 1)},
      {Date(2024, 6, 30), BDC::ModifiedFollowing, Date(2024, 6, 28)},
      {Date(2024, 6, 30), BDC::HalfMonthModifiedFollowing, Date(2024, 6, 28)},
      {Date(2024, 6, 30), BDC::Nearest, Date(2024, 7, 1)},
      // Labour Day, Wednesday 1 May 2024: Thursday and Tuesday tie, the later one wins.
      {Date(2024, 5, 1), BDC::Nearest, Date(2024, 5, 2)},
      {Date(2024, 5, 1), BDC::ModifiedPreceding, Date(2024, 5, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.to_string() + " " + std::string(name(c.convention)));
    EXPECT_EQ(target.adjust(c.date, c.convention), c.expected);
  }
  // A date that is already a business day stays put under every convention; 11 June 2024 is a
  // plain Tuesday.
  for (const BDC convention : kAllBusinessDayConventions) {
    SCOPED_TRACE(name(convention));
    EXPECT_EQ(target.adjust(Date(2024, 6, 11), convention), Date(2024, 6, 11));
  }
  EXPECT_EQ(target.adjust(Date(2024, 3, 30)), Date(2024, 4, 2));  // Following by default
}

TEST(Calendar, WeekendsOnlyAdjustsOverWeekends) {
  const Calendar weekends = Calendar::weekends_only();
  // With weekends alone, Nearest splits them: Saturday goes back to Friday and Sunday on to
  // Monday, one day each. Saturday 31 May 2025 goes back to Friday, since Monday is already 2
  // June.
  const struct {
    Date date;
    BDC convention;
    Date expected;
  } cases[] = {
      {Date(2024, 6, 16), BDC::Nearest, Date(2024, 6, 17)},  // Sunday
      {Date(2024, 6, 15), BDC::Nearest, Date(2024, 6, 14)},  // Saturday
      {Date(2025, 5, 31), BDC::ModifiedFollowing, Date(2025, 5, 30)},
      {Date(2024, 6, 15), BDC::Following, Date(2024, 6, 17)},
      {Date(2024, 6, 15), BDC::HalfMonthModifiedFollowing, Date(2024, 6, 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.to_string() + " " + std::string(name(c.convention)));
    EXPECT_EQ(weekends.adjust(c.date, c.convention), c.expected);
  }
}

TEST(Calendar, EndOfMonthLooksAtTheNextBusinessDay) {
  const Calendar weekends = Calendar::weekends_only();
  // The question is whether the next business day after the date falls in another month, so a
  // closed Saturday counts as month end just as the Friday before it does.
  EXPECT_TRUE(weekends.is_end_of_month(Date(2025, 11, 29)));   // Saturday
  EXPECT_TRUE(weekends.is_end_of_month(Date(2025, 11, 28)));   // Friday, next is 1 December
  EXPECT_FALSE(weekends.is_end_of_month(Date(2025, 11, 27)));  // Thursday
  EXPECT_TRUE(Calendar::null_calendar().is_end_of_month(Date(2025, 11, 30)));
  // With all days open the next day is 30 November, still the same month, so only the last
  // calendar day qualifies.
  EXPECT_FALSE(Calendar::null_calendar().is_end_of_month(Date(2025, 11, 29)));
}

// Days are counted in business days, while weeks, months and years move on the calendar first and
// are then adjusted by the convention.
TEST(Calendar, AdvanceByEveryUnit) {
  const Calendar target = Calendar::target();
  const Calendar weekends = Calendar::weekends_only();
  // Day steps pay no heed to the convention: Saturday plus one day is Monday even under Preceding,
  // and zero days leave the Saturday alone. The end-of-month flag moves a month-end start to the
  // last business day of the target month: 30 April 2024 less one month gives 28 March even when
  // Unadjusted, as the 29th is Good Friday and a weekend follows. A day the target month lacks
  // becomes its last day, so 29 February 2024 plus a year gives 28 February 2025.
  const struct {
    const Calendar* calendar;
    Date date;
    std::int32_t n;
    TimeUnit unit;
    BDC convention;
    bool end_of_month;
    Date expected;
  } cases[] = {
      {&weekends, Date(2023, 2, 28), 1, TimeUnit::Months, BDC::Following, true, Date(2023, 3, 31)},
      {&weekends, Date(2023, 2, 28), 1, TimeUnit::Months, BDC::Following, false, Date(2023, 3, 28)},
      {&weekends, Date(2024, 6, 15), 0, TimeUnit::Days, BDC::Following, false, Date(2024, 6, 15)},
      {&weekends, Date(2024, 6, 15), 1, TimeUnit::Days, BDC::Preceding, false, Date(2024, 6, 17)},
      {&weekends, Date(2024, 6, 17), -1, TimeUnit::Days, BDC::Following, false, Date(2024, 6, 14)},
      {&target, Date(2024, 3, 28), 1, TimeUnit::Days, BDC::Following, false, Date(2024, 4, 2)},
      {&target, Date(2024, 4, 2), -1, TimeUnit::Days, BDC::Following, false, Date(2024, 3, 28)},
      {&target, Date(2024, 3, 22), 1, TimeUnit::Weeks, BDC::Following, false, Date(2024, 4, 2)},
      {&target, Date(2024, 3, 22), 1, TimeUnit::Weeks, BDC::Unadjusted, true, Date(2024, 3, 29)},
      {&target, Date(2024, 1, 31), 1, TimeUnit::Months, BDC::Following, false, Date(2024, 2, 29)},
      {&target, Date(2024, 5, 31), 1, TimeUnit::Months, BDC::Following, true, Date(2024, 6, 28)},
      {&target, Date(2024, 5, 31), 1, TimeUnit::Months, BDC::Following, false, Date(2024, 7, 1)},
      {&target, Date(2024, 5, 31), 1, TimeUnit::Months, BDC::ModifiedFollowing, false,
       Date(2024, 6, 28)},
      {&target, Date(2024, 4, 30), -1, TimeUnit::Months, BDC::Unadjusted, true, Date(2024, 3, 28)},
      {&target, Date(2024, 2, 29), 1, TimeUnit::Years, BDC::Following, false, Date(2025, 2, 28)},
      {&target, Date(2024, 12, 24), 2, TimeUnit::Years, BDC::Following, false, Date(2026, 12, 24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.to_string() + " " + std::to_string(c.n) + " " + std::string(name(c.unit)));
    EXPECT_EQ(c.calendar->advance(c.date, c.n, c.unit, c.convention, c.end_of_month), c.expected);
  }
  // The Period form must step like the form with a count and a unit: "1D" is one business day,
  // here over the whole Easter break.
  EXPECT_EQ(target.advance(Date(2024, 3, 28), Period::parse("1D")), Date(2024, 4, 2));
}

TEST(Calendar, AdvanceByBusinessDaysAgreesWithTheCount) {
  // Starts on both sides of the years that are precomputed, so walks cross from the table
  // into the holiday rules and back.
  const Calendar calendars[] = {
      Calendar::target(), Calendar::japan(),
      Calendar::parse("JointCalendar(JoinHolidays,UnitedKingdom(Settlement),Brazil(Exchange))")};
  const Date starts[] = {Date(1899, 12, 20), Date(1900, 1, 3), Date(2024, 6, 12), Date(2299, 12, 1),
                         Date(2300, 1, 4)};
  for (const Calendar& calendar : calendars) {
    for (const Date start : starts) {
      for (const std::int32_t n : {1, 17, 64, 65, 130, 1000, 5000, -1, -64, -5000}) {
        SCOPED_TRACE(calendar.name() + " " + start.to_string() + " " + std::to_string(n));
        const Date end = calendar.advance(start, n, TimeUnit::Days);
        // The end has to be open before the count is compared, because the count includes the end
        // only if it is a business day.
        ASSERT_TRUE(calendar.is_business_day(end));
        // Leaving out the start and including the end counts exactly the days stepped onto, so the
        // result is n, negative for backward walks. A closed start, such as 3 January in Japan,
        // does no harm.
        EXPECT_EQ(calendar.business_days_between(start, end, false, true), n);
      }
    }
  }
}

TEST(Calendar, AdvanceRefusesCountsBeyondItsBound) {
  const Calendar target = Calendar::target();
  // The bound itself is allowed. TARGET has about 256 business days a year, so a million of them
  // take some 3,900 years and end near the year 5900, inside the two checks below.
  const Date far = target.advance(Date(2000, 1, 3), Calendar::kMaxWalkDays, TimeUnit::Days);
  EXPECT_GT(far.year(), 5800);
  EXPECT_LT(far.year(), 6000);
  expect_cv_error([&] { (void)target.advance(Date(2000, 1, 3), 1'000'001, TimeUnit::Days); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Cannot advance by 1000001 business days: at most 1000000 "
                  "either way");
  // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int.
  // Its absolute value does not fit either, so a bound check that simply negates the count would
  // overflow here.
  expect_cv_error(
      [&] { (void)target.advance(Date(2000, 1, 3), -2147483647 - 1, TimeUnit::Days); },
      CvErrorKind::InvalidValue,
      "Invalid value error: Cannot advance by -2147483648 business days: at most 1000000 either "
      "way");
}

// The null date is refused before any walk, by adjust and by month steps alike, with one shared
// message.
TEST(Calendar, NullDateCannotBeAdjustedOrAdvanced) {
  const Calendar target = Calendar::target();
  expect_cv_error([&] { (void)target.adjust(Date::null()); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Cannot adjust or advance the null date");
  expect_cv_error([&] { (void)target.advance(Date::null(), 1, TimeUnit::Months); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Cannot adjust or advance the null date");
}

TEST(Calendar, StepsPastTheLastDateAreErrors) {
  // The last date a Date holds is closed, so no business day follows it inside the range.
  const Date last = Date::max();
  // Every day is open but the very last one, so each forward search that starts at or just before
  // it has to run off the range.
  const Calendar closed_last = Calendar::null_calendar().with_added_holidays({last});
  const std::string beyond = "Invalid value error: Date out of range: 95026237 days from 1970-01-01";
  expect_cv_error([&] { (void)closed_last.adjust(last, BDC::Following); }, CvErrorKind::InvalidValue,
                  beyond);
  expect_cv_error([&] { (void)closed_last.advance(last - 1, 1, TimeUnit::Days); },
                  CvErrorKind::InvalidValue, beyond);
  // ModifiedFollowing and Nearest can still answer by going back, so running out of dates ahead is
  // no error for them.
  EXPECT_EQ(closed_last.adjust(last, BDC::ModifiedFollowing), last - 1);
  EXPECT_EQ(closed_last.adjust(last, BDC::Nearest), last - 1);
  // Here the month step itself leaves the range, before any adjustment; just the exception type is
  // checked.
  EXPECT_THROW((void)closed_last.advance(last, 1, TimeUnit::Months), CvError);
}

// The two flags decide whether the first and the last date count. From Monday 10 to Monday 17 June
// that gives 4 days with neither, 5 with one and 6 with both; swapping the dates turns the sign.
// The default gives 5, so it counts one end.
TEST(Calendar, BusinessDaysBetweenCountsEachEndOnlyWhenAsked) {
  const Calendar weekends = Calendar::weekends_only();
  const Date monday(2024, 6, 10);
  const Date next_monday(2024, 6, 17);
  EXPECT_EQ(weekends.business_days_between(monday, next_monday, true, false), 5);
  EXPECT_EQ(weekends.business_days_between(next_monday, monday, true, false), -5);
  EXPECT_EQ(weekends.business_days_between(monday, next_monday, false, false), 4);
  EXPECT_EQ(weekends.business_days_between(monday, next_monday, true, true), 6);
  EXPECT_EQ(weekends.business_days_between(next_monday, monday, false, true), -5);
  EXPECT_EQ(weekends.business_days_between(monday, next_monday), 5);
  // A range of a single day counts it once, and only if both flags are set; on a Saturday the
  // answer is 0 even then.
  EXPECT_EQ(weekends.business_days_between(monday, monday, true, true), 1);
  EXPECT_EQ(weekends.business_days_between(monday, monday, true, false), 0);
  EXPECT_EQ(weekends.business_days_between(Date(2024, 6, 15), Date(2024, 6, 15), true, true), 0);
  EXPECT_EQ(Calendar::null_calendar().business_days_between(monday, next_monday), 7);
}

TEST(Calendar, CountsAndListsAgreeAcrossCenturies) {
  const Calendar calendars[] = {Calendar::target(), Calendar::chile(),
                                Calendar::united_states(UnitedStatesMarket::Sofr)};
  // The first range lies inside the precomputed years, the next two cross their lower and upper
  // edges, and the last uses negative years, far outside the table.
  const struct {
    Date from, to;
  } ranges[] = {{Date(2023, 1, 1), Date(2025, 12, 31)},
                {Date(1890, 3, 1), Date(1910, 2, 1)},
                {Date(2290, 6, 1), Date(2310, 6, 1)},
                {Date(-4000, 1, 1), Date(-3990, 1, 1)}};
  for (const Calendar& calendar : calendars) {
    for (const auto& r : ranges) {
      SCOPED_TRACE(calendar.name() + " " + r.from.to_string());
      const std::vector<Date> business = calendar.business_day_list(r.from, r.to);
      const std::vector<Date> closed = calendar.holiday_list(r.from, r.to, true);
      // Lists include both ends of the range, so the count has to be asked with both flags set to
      // be comparable.
      EXPECT_EQ(calendar.business_days_between(r.from, r.to, true, true),
                static_cast<std::int64_t>(business.size()));
      // Each day is either open or closed, so the two lists together must fill the range; the + 1
      // is there because both ends belong to it. This needs the weekends in the closed list.
      EXPECT_EQ(static_cast<std::int64_t>(business.size() + closed.size()), r.to - r.from + 1);
      EXPECT_TRUE(std::is_sorted(business.begin(), business.end()));
    }
  }
}

TEST(Calendar, HolidayListsShowWeekendsOnlyWhenAsked) {
  const Calendar target = Calendar::target();
  const std::vector<Date> without = weekday_holidays(target, 2024);
  const std::vector<Date> with = target.holiday_list(Date(2024, 1, 1), Date(2024, 12, 31), true);
  EXPECT_EQ(without, (std::vector<Date>{Date(2024, 1, 1), Date(2024, 3, 29), Date(2024, 4, 1),
                                        Date(2024, 5, 1), Date(2024, 12, 25), Date(2024, 12, 26)}));
  // The sum holds because none of the six holidays of 2024 falls on a weekend; one that did would
  // not be listed without weekends.
  EXPECT_EQ(with.size(), without.size() + 104);  // 2024 has 52 Saturdays and 52 Sundays
  for (const Date d : without) EXPECT_FALSE(target.is_weekend(d.weekday()));
  // A range whose end comes before its start gives an empty list and not an error, unlike the
  // count, which turns negative.
  EXPECT_TRUE(target.holiday_list(Date(2024, 2, 1), Date(2024, 1, 1), true).empty());
}

TEST(Calendar, NullAndWeekendsOnlyOpenSevenAndFiveDaysAWeek) {
  const Date monday(2024, 6, 10);
  const Date sunday(2024, 6, 16);
  EXPECT_EQ(Calendar::null_calendar().business_day_list(monday, sunday).size(), 7U);
  EXPECT_EQ(Calendar::weekends_only().business_day_list(monday, sunday).size(), 5U);
  // The null calendar has no weekend at all, so asking for weekends adds nothing to its empty
  // list.
  EXPECT_TRUE(Calendar::null_calendar().holiday_list(monday, sunday, true).empty());
  EXPECT_TRUE(Calendar::weekends_only().holiday_list(monday, sunday, false).empty());
  EXPECT_EQ(Calendar::weekends_only().holiday_list(monday, sunday, true),
            (std::vector<Date>{Date(2024, 6, 15), sunday}));
  EXPECT_FALSE(Calendar::null_calendar().is_weekend(Weekday::Sunday));
  EXPECT_TRUE(Calendar::weekends_only().is_weekend(Weekday::Saturday));
  EXPECT_FALSE(Calendar::weekends_only().is_weekend(Weekday::Friday));
  EXPECT_TRUE(Calendar::weekends_only().business_day_list(sunday, monday).empty());
}

TEST(Calendar, WalksOverTooWideARangeAreRefused) {
  const Calendar target = Calendar::target();
  const Date from(2000, 1, 1);
  // One day more than the limit. This bound is on the calendar days between the two dates, whereas
  // advance applies the same number to business days.
  const Date to = from + (Calendar::kMaxWalkDays + 1);
  const std::string message =
      "Invalid value error: Calendar TARGET: the range from 2000-01-01 to " + to.to_string() +
      " spans more than 1000000 days";
  expect_cv_error([&] { (void)target.business_days_between(from, to); }, CvErrorKind::InvalidValue,
                  message);
  // At the limit itself the count must go through; only its sign is checked.
  EXPECT_EQ(target.business_days_between(from, from + Calendar::kMaxWalkDays, false, false) > 0, true);
}

TEST(Calendar, ListsOverTooWideARangeAreRefused) {
  const Calendar target = Calendar::target();
  const Date from(2000, 1, 1);
  // Lists have a smaller bound than counts, 200,000 days against 1,000,000, so a range may be
  // counted though it cannot be listed.
  const Date to = from + (Calendar::kMaxListDays + 1);
  const std::string message =
      "Invalid value error: Calendar TARGET: the range from 2000-01-01 to " + to.to_string() +
      " spans more than 200000 days";
  expect_cv_error([&] { (void)target.business_day_list(from, to); }, CvErrorKind::InvalidValue, message);
  expect_cv_error([&] { (void)target.holiday_list(from, to, false); }, CvErrorKind::InvalidValue, message);
  // At the limit the list is still built in full, and its length must equal the count with both
  // ends included.
  EXPECT_EQ(target.business_day_list(from, from + Calendar::kMaxListDays).size(),
            static_cast<std::size_t>(target.business_days_between(from, from + Calendar::kMaxListDays, true, true)));
}

TEST(Calendar, JoinHolidaysClosesOnAnyMembersHoliday) {
  const Calendar target = Calendar::target();
  const Calendar japan = Calendar::japan();
  const Calendar joint = Calendar::joint({target, japan}, JointCalendarRule::JoinHolidays);
  std::vector<Date> expected;
  const std::vector<Date> a = weekday_holidays(target, 2024);
  const std::vector<Date> b = weekday_holidays(japan, 2024);
  // The union expects both inputs sorted and keeps a shared date such as 1 January once, just as
  // the joint calendar lists it.
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
  EXPECT_EQ(weekday_holidays(joint, 2024), expected);
  // Repeating members, directly or inside a nested calendar with the same rule, must not change
  // the answers.
  const Calendar repeated =
      Calendar::parse("JointCalendar(JoinHolidays,TARGET,Japan,TARGET,JointCalendar(JoinHolidays,Japan,TARGET))");
  EXPECT_EQ(weekday_holidays(repeated, 2024), expected);
  EXPECT_TRUE(joint.is_weekend(Weekday::Saturday));
  EXPECT_FALSE(joint.is_weekend(Weekday::Monday));
}

TEST(Calendar, JoinBusinessDaysOpensWhenAnyMemberIsOpen) {
  // The null calendar is open on all days, so under this rule it opens the joint calendar on all
  // days too. Sunday is then no weekend, since that takes all members to agree.
  const Calendar with_null = Calendar::parse("JointCalendar(JoinBusinessDays,TARGET,NullCalendar)");
  EXPECT_TRUE(with_null.holiday_list(Date(2024, 1, 1), Date(2024, 12, 31), true).empty());
  EXPECT_FALSE(with_null.is_weekend(Weekday::Sunday));

  const Calendar both =
      Calendar::parse("JointCalendar(JoinBusinessDays,TARGET,UnitedKingdom(Settlement))");
  // Only dates on which both are closed remain. TARGET's 1 May drops out because the United
  // Kingdom is open, and the United Kingdom's own bank holidays drop out because TARGET is open.
  EXPECT_EQ(weekday_holidays(both, 2024),
            (std::vector<Date>{Date(2024, 1, 1), Date(2024, 3, 29), Date(2024, 4, 1),
                               Date(2024, 12, 25), Date(2024, 12, 26)}));
  EXPECT_TRUE(both.is_weekend(Weekday::Sunday));
  // Both members closed on weekends: listed only when weekends are asked for.
  EXPECT_EQ(both.holiday_list(Date(2024, 6, 10), Date(2024, 6, 16), true),
            (std::vector<Date>{Date(2024, 6, 15), Date(2024, 6, 16)}));
}

TEST(Calendar, JointCalendarsAnswerAlikeInsideAndOutsideThePrecomputedYears) {
  const Calendar target = Calendar::target();
  const Calendar uk = Calendar::united_kingdom();
  const Calendar holidays = Calendar::joint({target, uk}, JointCalendarRule::JoinHolidays);
  const Calendar business = Calendar::joint({target, uk}, JointCalendarRule::JoinBusinessDays);
  // 1,500 days are a little over four years, so the walks run into 1902 and 2302 and cross both
  // edges of the precomputed years.
  for (const Date start : {Date(1898, 1, 1), Date(2298, 1, 1)}) {
    for (Date d = start; d < start + 1500; d += 1) {
      SCOPED_TRACE(d.to_string());
      // JoinHolidays needs all members open and JoinBusinessDays at least one. The members are
      // asked directly, so the joint answer is checked against the definition on both sides of the
      // edge.
      ASSERT_EQ(holidays.is_business_day(d), target.is_business_day(d) && uk.is_business_day(d));
      ASSERT_EQ(business.is_business_day(d), target.is_business_day(d) || uk.is_business_day(d));
    }
  }
}

TEST(Calendar, AddedAndRemovedHolidaysOverrideTheRule) {
  // 11 June 2024 is put in both sets to show which one wins. The dates in 2400 are weekdays past
  // the precomputed years, so the sets must be looked up there as well.
  const Calendar target = Calendar::target()
                              .with_added_holidays({Date(2024, 6, 11), Date(2400, 6, 13)})
                              .with_removed_holidays({Date(2024, 12, 25), Date(2024, 6, 11),
                                                      Date(2400, 12, 25)});
  EXPECT_FALSE(target.is_business_day(Date(2024, 6, 11)));  // added wins over removed
  EXPECT_TRUE(target.is_business_day(Date(2024, 12, 25)));
  EXPECT_FALSE(target.is_business_day(Date(2400, 6, 13)));
  EXPECT_TRUE(target.is_business_day(Date(2400, 12, 25)));
  // The rule alone ignores both sets: Christmas is still closed by rule and 11 June still open.
  EXPECT_FALSE(target.is_business_day_by_rule(Date(2024, 12, 25)));
  EXPECT_TRUE(target.is_business_day_by_rule(Date(2024, 6, 11)));
  EXPECT_EQ(weekday_holidays(target, 2024),
            (std::vector<Date>{Date(2024, 1, 1), Date(2024, 3, 29), Date(2024, 4, 1),
                               Date(2024, 5, 1), Date(2024, 6, 11), Date(2024, 12, 26)}));
  EXPECT_EQ(target.added_holidays().size(), 2U);
  // The removed set keeps 11 June although the added set overrides it; neither set is trimmed by
  // the other.
  EXPECT_EQ(target.removed_holidays().size(), 3U);
  // The name does not show the added and removed dates, so a calendar parsed from it comes back
  // without them.
  EXPECT_EQ(target.name(), "TARGET");
  // The changes live in the returned calendar; a fresh TARGET must not see them.
  EXPECT_TRUE(Calendar::target().added_holidays().empty());

  // A member's own sets count inside a joint calendar, and the joint calendar's own on top.
  const Calendar joint =
      Calendar::joint({target, Calendar::japan()}, JointCalendarRule::JoinBusinessDays)
          .with_added_holidays({Date(2024, 6, 12)});
  // Both members are open on 12 June, so this closure can come only from the joint calendar's own
  // added date.
  EXPECT_FALSE(joint.is_business_day(Date(2024, 6, 12)));
  EXPECT_TRUE(joint.is_business_day(Date(2024, 6, 11)));  // Japan is open
  EXPECT_EQ(joint.members().size(), 2U);
}

TEST(Calendar, CopiesAnswerFromAnyThread) {
  const Calendar joint = Calendar::parse(
      "JointCalendar(JoinHolidays,JointCalendar(JoinBusinessDays,Japan,Chile(SSE)),TARGET)");
  // Sized before the threads start, so the vector never reallocates and each thread writes an
  // element of its own without a lock.
  std::vector<std::int64_t> counts(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The index is captured by value because the loop changes it while the thread runs; a
    // reference would make threads write to the wrong element.
    threads.emplace_back([&, i] {
      // The copy is made inside the thread, so copying from the shared calendar is tested at the
      // same time as asking it.
      const Calendar copy = joint;
      counts[i] = copy.business_days_between(Date(1990, 1, 1), Date(2080, 12, 31));
    });
  }
  // All threads must be joined before the counts are read, and a std::thread destroyed while still
  // joinable ends the program.
  for (std::thread& t : threads) t.join();
  for (const std::int64_t c : counts) EXPECT_EQ(c, counts.front());
  // Equal counts could all be zero. Ninety-one years at well over 220 business days each must give
  // more than 20,000.
  EXPECT_GT(counts.front(), 20000);
}

}  // namespace
}  // namespace corvane
