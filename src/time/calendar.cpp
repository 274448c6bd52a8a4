/*
 * Decides which days are open and builds date rolling, advancing, counting and listing on that
 * answer. Days inside a fixed window are read from a table, and days outside it are worked out
 * from the calendars' rules. A plain calendar points at a table shared by its whole kind, while a
 * joint calendar, or one with edited holidays, has a null table pointer and keeps its data in
 * Extras, where its table is built on first use. Edits make a new Extras, so copies can share one.
 * Names are parsed and written in one syntax, which nests for joint calendars.
 */
#include "time/calendar.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "time/calendars/business_day_table.hpp"
#include "time/calendars/civil_day.hpp"
#include "time/calendars/japan.hpp"
#include "time/calendars/target.hpp"
#include "time/calendars/united_kingdom.hpp"
#include "time/period.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {

// Members and holiday sets, with the table that folds them in, built on first use: a
// joint calendar read from text builds no table for the members it nests, only for
// whichever calendar is actually asked. std::call_once makes the build safe from any
// thread; the table never changes afterwards.
struct Calendar::Extras {
  // Empty for a plain calendar that only has edited holidays.
  std::vector<Calendar> members;
  // A date held in both sets is closed: added wins over removed, in the table and outside its
  // window alike.
  std::vector<Date> added;    // ascending, no repeats
  std::vector<Date> removed;  // ascending, no repeats
  // Mutable so that the const table() can build on first use.
  mutable std::once_flag built;
  mutable std::unique_ptr<BusinessDayTable> table;
};

namespace {

// One slot per value standard_index can return: 3 single calendars, 7 United States markets, 2
// Brazilian ones and 3 more single calendars. It sizes the arrays indexed by that function, so the
// two must change together.
constexpr std::size_t kStandardCalendars = 15;

// Gives each plain calendar its own dense slot. The ranges must not overlap: the last United
// States market, 6, lands on 9, and Brazil begins at 10, so another United States market means
// moving all the slots after it.
std::size_t standard_index(CalendarKind kind, std::uint8_t market) {
  switch (kind) {
    case CalendarKind::NullCalendar: return 0;
    case CalendarKind::WeekendsOnly: return 1;
    case CalendarKind::TARGET: return 2;
    case CalendarKind::UnitedStates: return 3 + market;  // seven markets
    case CalendarKind::Brazil: return 10 + market;       // two markets
    case CalendarKind::Chile: return 12;
    case CalendarKind::UnitedKingdom: return 13;
    case CalendarKind::Japan: return 14;
    case CalendarKind::JointCalendar: break;
  }
  // A joint calendar has no slot. Callers test the kind or the table pointer first, as it would
  // otherwise share the slot of NullCalendar.
  return 0;
}

// The one source for a plain calendar's days: the shared tables are filled from it and days
// outside their window ask it directly, so both sides of the window's edge follow the same rule.
bool plain_rule(CalendarKind kind, std::uint8_t market, std::int64_t serial) {
  switch (kind) {
    case CalendarKind::NullCalendar: return true;
    case CalendarKind::WeekendsOnly: {
      const Weekday w = weekday_of_serial(serial);
      return w != Weekday::Saturday && w != Weekday::Sunday;
    }
    case CalendarKind::TARGET: return target_is_business_day(CivilDay::from_serial(serial));
    case CalendarKind::UnitedStates:
      return united_states_is_business_day(CivilDay::from_serial(serial),
                                           static_cast<UnitedStatesMarket>(market));
    case CalendarKind::Brazil:
      return brazil_is_business_day(CivilDay::from_serial(serial), static_cast<BrazilMarket>(market));
    case CalendarKind::Chile: return chile_is_business_day(CivilDay::from_serial(serial));
    case CalendarKind::UnitedKingdom:
      return united_kingdom_is_business_day(CivilDay::from_serial(serial));
    case CalendarKind::Japan: return japan_is_business_day(serial);
    case CalendarKind::JointCalendar: break;
  }
  return true;
}

// One table per plain calendar, built the first time a calendar of that kind is made.
const BusinessDayTable& standard_table(CalendarKind kind, std::uint8_t market) {
  // Each slot has its own flag, so building one calendar's table does not hold up another's. The
  // tables live until the program ends and are not replaced, which is what lets a Calendar keep a
  // bare pointer to one.
  static std::array<std::once_flag, kStandardCalendars> built;
  static std::array<std::unique_ptr<BusinessDayTable>, kStandardCalendars> tables;
  const std::size_t i = standard_index(kind, market);
  // If the build throws, the flag stays unset and the next call tries again.
  std::call_once(built[i], [&] {
    tables[i] = std::make_unique<BusinessDayTable>(
        BusinessDayTable::from_rule([&](std::int64_t s) { return plain_rule(kind, market, s); }));
  });
  return *tables[i];
}

// Sorting must come first because std::unique drops only neighbouring repeats. The order is also
// what the binary search in contains needs.
std::vector<Date> sorted_unique(std::vector<Date> dates) {
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates;
}

bool contains(const std::vector<Date>& sorted, std::int64_t serial) {
  // The search compares element with value and value with element, so the comparator has to take
  // the Date on either side. The branch finds out which side it is on.
  return std::binary_search(sorted.begin(), sorted.end(), serial,
                            [](const auto& a, const auto& b) {
                              if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Date>) {
                                return a.days_since_epoch() < b;
                              } else {
                                return a < b.days_since_epoch();
                              }
                            });
}

Date to_date(std::int64_t serial) { return Date::from_days_since_epoch(serial); }

void refuse_null_date(Date date) {
  if (date.is_null()) throw CvError::invalid_value("Cannot adjust or advance the null date");
}

struct NamedCalendar {
  std::string_view text;
  CalendarKind kind;
  std::uint8_t market;
};

constexpr std::uint8_t us(UnitedStatesMarket m) { return static_cast<std::uint8_t>(m); }

// The exact texts the parser accepts, matched whole, with no trimming or change of case. What
// append_name writes for a plain calendar must stay equal to its entry here, or a written name no
// longer reads back.
constexpr NamedCalendar kNamedCalendars[] = {
    {"NullCalendar", CalendarKind::NullCalendar, 0},
    {"WeekendsOnly", CalendarKind::WeekendsOnly, 0},
    {"TARGET", CalendarKind::TARGET, 0},
    {"UnitedStates(Settlement)", CalendarKind::UnitedStates, us(UnitedStatesMarket::Settlement)},
    {"UnitedStates(LiborImpact)", CalendarKind::UnitedStates, us(UnitedStatesMarket::LiborImpact)},
    {"UnitedStates(Nyse)", CalendarKind::UnitedStates, us(UnitedStatesMarket::Nyse)},
    {"UnitedStates(GovernmentBond)", CalendarKind::UnitedStates,
     us(UnitedStatesMarket::GovernmentBond)},
    {"UnitedStates(Nerc)", CalendarKind::UnitedStates, us(UnitedStatesMarket::Nerc)},
    {"UnitedStates(FederalReserve)", CalendarKind::UnitedStates,
     us(UnitedStatesMarket::FederalReserve)},
    {"UnitedStates(Sofr)", CalendarKind::UnitedStates, us(UnitedStatesMarket::Sofr)},
    {"Brazil(Settlement)", CalendarKind::Brazil, static_cast<std::uint8_t>(BrazilMarket::Settlement)},
    {"Brazil(Exchange)", CalendarKind::Brazil, static_cast<std::uint8_t>(BrazilMarket::Exchange)},
    {"Chile(SSE)", CalendarKind::Chile, static_cast<std::uint8_t>(ChileMarket::SSE)},
    {"UnitedKingdom(Settlement)", CalendarKind::UnitedKingdom, 0},
    {"Japan", CalendarKind::Japan, 0},
};

constexpr std::string_view kJointPrefix = "JointCalendar(";

// Called by the parser before it reads the members and again by joint(), which can also be reached
// without any text.
void refuse_too_many_members(std::size_t count) {
  if (count > Calendar::kMaxJointMembers) {
    throw CvError::invalid_value("JointCalendar takes at most " +
                                 std::to_string(Calendar::kMaxJointMembers) + " member calendars, got " +
                                 std::to_string(count));
  }
}

}  // namespace

std::string_view name(JointCalendarRule rule) {
  return rule == JointCalendarRule::JoinBusinessDays ? "JoinBusinessDays" : "JoinHolidays";
}

// Making the first calendar of a kind builds that kind's table; later ones only look up the
// pointer.
Calendar::Calendar(CalendarKind kind, std::uint8_t market)
    : kind_(kind), market_(market), table_(&standard_table(kind, market)) {}

Calendar::Calendar() : Calendar(CalendarKind::NullCalendar, 0) {}

Calendar Calendar::null_calendar() { return {CalendarKind::NullCalendar, 0}; }
Calendar Calendar::weekends_only() { return {CalendarKind::WeekendsOnly, 0}; }
Calendar Calendar::target() { return {CalendarKind::TARGET, 0}; }
Calendar Calendar::united_states(UnitedStatesMarket market) {
  return {CalendarKind::UnitedStates, static_cast<std::uint8_t>(market)};
}
Calendar Calendar::brazil(BrazilMarket market) {
  return {CalendarKind::Brazil, static_cast<std::uint8_t>(market)};
}
Calendar Calendar::chile(ChileMarket market) {
  return {CalendarKind::Chile, static_cast<std::uint8_t>(market)};
}
Calendar Calendar::united_kingdom() { return {CalendarKind::UnitedKingdom, 0}; }
Calendar Calendar::japan() { return {CalendarKind::Japan, 0}; }

// Joins calendars after checking the member count, the plain calendars in the whole tree and the
// nesting depth. Plain calendars are counted with repeats: joining two joint calendars that hold 2
// and 3 gives 5, even if some are the same.
Calendar Calendar::joint(std::vector<Calendar> members, JointCalendarRule rule) {
  if (members.size() < 2) {
    throw CvError::invalid_value("JointCalendar requires at least two calendars");
  }
  refuse_too_many_members(members.size());
  int depth = 0;
  std::size_t plain_calendars = 0;
  for (const Calendar& m : members) {
    depth = std::max<int>(depth, m.depth_);
    plain_calendars += m.plain_calendars_;
  }
  if (plain_calendars > kMaxJointCalendars) {
    throw CvError::invalid_value("JointCalendar holds at most " + std::to_string(kMaxJointCalendars) +
                                 " calendars counting nested members, got " +
                                 std::to_string(plain_calendars));
  }
  if (depth + 1 > kMaxJointDepth) {
    throw CvError::invalid_value("JointCalendar nested deeper than " +
                                 std::to_string(kMaxJointDepth) + " levels");
  }
  Calendar out;
  out.kind_ = CalendarKind::JointCalendar;
  out.rule_ = rule;
  // The casts come after the limits were checked, so they see only values within them.
  out.depth_ = static_cast<std::uint8_t>(depth + 1);
  out.plain_calendars_ = static_cast<std::uint16_t>(plain_calendars);
  // The object began as a NullCalendar and still points at that table. Left in place, table()
  // would return it and the members would be ignored.
  out.table_ = nullptr;
  auto extras = std::make_shared<Extras>();
  extras->members = std::move(members);
  out.extras_ = std::move(extras);
  return out;
}

// Adding a date does not take it out of the removed set, and the other way round. A date given to
// both calls stays closed, whichever call came last.
Calendar Calendar::with_added_holidays(std::vector<Date> dates) const {
  return with_holidays(std::move(dates), &Extras::added);
}

Calendar Calendar::with_removed_holidays(std::vector<Date> dates) const {
  return with_holidays(std::move(dates), &Extras::removed);
}

// A copy whose set `which` also holds `dates`; the table is rebuilt on first use.
Calendar Calendar::with_holidays(std::vector<Date> dates, std::vector<Date> Extras::*which) const {
  // A new Extras is filled rather than the old one changed, because other calendars may share the
  // old one and its table may already be built. It cannot be copied as a whole either, since a
  // std::once_flag is not copyable; only the three lists are carried over.
  auto extras = std::make_shared<Extras>();
  if (extras_) {
    extras->members = extras_->members;
    extras->added = extras_->added;
    extras->removed = extras_->removed;
  }
  std::vector<Date>& set = (*extras).*which;
  set.insert(set.end(), dates.begin(), dates.end());
  set = sorted_unique(std::move(set));
  Calendar out = *this;
  // Sends table() to the new Extras. With the plain calendar's shared table still set, the edited
  // dates would have no effect.
  out.table_ = nullptr;
  out.extras_ = std::move(extras);
  return out;
}

// The span looks into the shared Extras, so it is valid only while some calendar holding that
// Extras is alive. The two holiday accessors below work the same way.
std::span<const Calendar> Calendar::members() const {
  return extras_ ? std::span<const Calendar>(extras_->members) : std::span<const Calendar>();
}
std::span<const Date> Calendar::added_holidays() const {
  return extras_ ? std::span<const Date>(extras_->added) : std::span<const Date>();
}
std::span<const Date> Calendar::removed_holidays() const {
  return extras_ ? std::span<const Date>(extras_->removed) : std::span<const Date>();
}

Calendar Calendar::parse(std::string_view text) { return parse_at(text, 0, 0); }

// Builds the list from the parser's own table, so a new entry there appears here by itself. It
// ends in "; or JointCalendar(JoinHolidays,A,B,...) or JointCalendar(JoinBusinessDays,A,B,...)
// over two or more of these".
std::string Calendar::accepted_names() {
  std::string out;
  for (const NamedCalendar& named : kNamedCalendars) out.append(out.empty() ? "" : ", ").append(named.text);
  for (const JointCalendarRule rule : {JointCalendarRule::JoinHolidays, JointCalendarRule::JoinBusinessDays}) {
    out.append(rule == JointCalendarRule::JoinHolidays ? "; or " : " or ")
        .append(kJointPrefix)
        .append(corvane::name(rule))
        .append(",A,B,...)");
  }
  return out.append(" over two or more of these");
}

// `position` is where `text` starts in the whole input and `depth` how many joint
// calendars enclose it, so a too-deep nesting is reported where it happens.
Calendar Calendar::parse_at(std::string_view text, std::size_t position, int depth) {
  // Plain names are tried first, since some of them contain parentheses too and need no splitting.
  for (const NamedCalendar& named : kNamedCalendars) {
    if (text == named.text) return Calendar(named.kind, named.market);
  }
  if (!text.starts_with(kJointPrefix)) {
    throw CvError::invalid_value("Invalid calendar: " + utf8_lossy(text));
  }
  // Tested before the text is split, so the recursion stops at the limit however deep the input
  // nests.
  if (depth >= kMaxJointDepth) {
    throw CvError::parsing("JointCalendar nested deeper than " + std::to_string(kMaxJointDepth) +
                           " levels at position " + std::to_string(position));
  }
  const auto invalid_joint = [&] {
    return CvError::invalid_value("Invalid joint calendar: " + utf8_lossy(text));
  };
  // The size test also keeps the length computed below from wrapping: with nothing after the
  // prefix, it would subtract one from zero.
  if (text.size() == kJointPrefix.size() || text.back() != ')') throw invalid_joint();

  const std::size_t inner_start = kJointPrefix.size();
  const std::string_view inner = text.substr(inner_start, text.size() - inner_start - 1);
  std::vector<std::pair<std::size_t, std::string_view>> pieces;  // offset in `text`, piece
  std::size_t piece_start = 0;
  std::size_t parens = 0;
  // Splits only at commas outside any parentheses, so a nested joint calendar stays in one piece.
  // "JoinHolidays,TARGET,JointCalendar(JoinBusinessDays,Japan,TARGET)" gives three pieces, and the
  // last is split by its own call.
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '(') {
      ++parens;
    } else if (c == ')') {
      // A closing parenthesis with none open would take the unsigned counter below zero.
      if (parens == 0) throw invalid_joint();
      --parens;
    } else if (c == ',' && parens == 0) {
      pieces.emplace_back(inner_start + piece_start, inner.substr(piece_start, i - piece_start));
      piece_start = i + 1;
    }
  }
  if (parens != 0) throw invalid_joint();
  // The text after the last comma. It may be empty: with nothing in the parentheses the rule check
  // refuses it, and after a trailing comma the empty member name is refused.
  pieces.emplace_back(inner_start + piece_start, inner.substr(piece_start));

  JointCalendarRule rule;
  // The first piece is the rule, not a calendar, which is why the member count and the loop below
  // leave it out.
  if (pieces.front().second == "JoinHolidays") {
    rule = JointCalendarRule::JoinHolidays;
  } else if (pieces.front().second == "JoinBusinessDays") {
    rule = JointCalendarRule::JoinBusinessDays;
  } else {
    throw invalid_joint();
  }
  refuse_too_many_members(pieces.size() - 1);
  std::vector<Calendar> members;
  members.reserve(pieces.size() - 1);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    // The piece's offset is added to this text's own start, so an error gives the place in the
    // whole input. In "JointCalendar(JoinHolidays,TARGET)" the prefix takes 14 characters and the
    // rule with its comma 13, so TARGET starts at 27.
    members.push_back(parse_at(pieces[i].second, position + pieces[i].first, depth + 1));
  }
  return joint(std::move(members), rule);
}

std::string Calendar::name() const {
  std::string out;
  append_name(out);
  return out;
}

// Writes the syntax parse_at reads, with joint members nested in their given order. Added and
// removed holidays are not written, so calendars that differ only in those have the same name.
void Calendar::append_name(std::string& out) const {
  switch (kind_) {
    case CalendarKind::NullCalendar: out += "NullCalendar"; return;
    case CalendarKind::WeekendsOnly: out += "WeekendsOnly"; return;
    case CalendarKind::TARGET: out += "TARGET"; return;
    case CalendarKind::UnitedStates:
      out.append("UnitedStates(").append(united_states_market_name(united_states_market())) += ')';
      return;
    case CalendarKind::Brazil:
      out.append("Brazil(").append(brazil_market_name(brazil_market())) += ')';
      return;
    case CalendarKind::Chile:
      out.append("Chile(").append(chile_market_name(static_cast<ChileMarket>(market_))) += ')';
      return;
    case CalendarKind::UnitedKingdom: out += "UnitedKingdom(Settlement)"; return;
    case CalendarKind::Japan: out += "Japan"; return;
    case CalendarKind::JointCalendar:
      out.append(kJointPrefix).append(corvane::name(rule_));
      for (const Calendar& m : members()) {
        out += ',';
        m.append_name(out);
      }
      out += ')';
      return;
  }
}

const BusinessDayTable& Calendar::table() const {
  // The pointer is set only for a plain calendar without edits. All others have Extras, so the
  // code below may use it without a test.
  if (table_ != nullptr) return *table_;
  std::call_once(extras_->built, [this] {
    // Filled as a local and stored only when complete. If filling throws, nothing is stored and
    // the next call builds again.
    auto table = std::make_unique<BusinessDayTable>();
    fill_table(*table);
    extras_->table = std::move(table);
  });
  return *extras_->table;
}

// Members' tables are computed into scratch space rather than through their own caches,
// so a joint calendar costs one table, not one per nested member.
void Calendar::fill_table(BusinessDayTable& out) const {
  // A plain calendar gets here because it has edited holidays: it takes a copy of the shared
  // table, which the edits below then change.
  if (kind_ != CalendarKind::JointCalendar) {
    out = standard_table(kind_, market_);
  } else {
    const bool join_holidays = rule_ == JointCalendarRule::JoinHolidays;
    // Starts from the value that leaves the first member unchanged: all days open when tables are
    // intersected, all closed when they are united.
    out.fill(join_holidays);
    // Reused for every member that needs it. No clearing is needed, as fill_table begins by
    // overwriting the whole table.
    BusinessDayTable scratch;
    std::array<bool, kStandardCalendars> plain_seen{};
    for (const Calendar& m : members()) {
      const BusinessDayTable* member_table = m.table_;
      // Only members without edits have this pointer, so only they are skipped as repeats. A plain
      // calendar with edited holidays shares a slot number with the unedited one but can differ
      // from it, so it goes through the scratch table.
      if (member_table != nullptr) {
        // A plain calendar repeated among the members changes nothing the second time.
        bool& seen = plain_seen[standard_index(m.kind_, m.market_)];
        if (seen) continue;
        seen = true;
      } else {
        m.fill_table(scratch);
        member_table = &scratch;
      }
      if (join_holidays) {
        out.intersect(*member_table);
      } else {
        out.unite(*member_table);
      }
    }
  }
  // The calendar's own edits go on after the members are combined, so they override whatever the
  // members say.
  if (!extras_) return;
  // Removed holidays are opened first and added ones closed after, so a date in both ends up
  // closed. outside_table checks the sets in the order that gives the same answer.
  for (const Date d : extras_->removed) {
    // The table has no place for dates outside its window; outside_table finds those in the sets
    // themselves.
    if (BusinessDayTable::covers(d.days_since_epoch())) out.set(d.days_since_epoch(), true);
  }
  for (const Date d : extras_->added) {
    if (BusinessDayTable::covers(d.days_since_epoch())) out.set(d.days_since_epoch(), false);
  }
}

// Answers without this calendar's own added and removed holidays. Those of the members of a joint
// calendar still count, because members are asked through their full answer.
bool Calendar::rule_at(std::int64_t serial) const {
  if (!BusinessDayTable::covers(serial)) {
    std::array<std::int8_t, kStandardCalendars> answers{};
    return rule_outside_table(serial, answers);
  }
  if (kind_ != CalendarKind::JointCalendar) {
    // A plain calendar with edits has no table pointer, so the shared table of its kind, which is
    // free of edits, is fetched instead.
    return (table_ != nullptr ? *table_ : standard_table(kind_, market_)).test(serial);
  }
  const auto open = [&](const Calendar& m) { return m.is_business_day_at(serial); };
  const auto ms = members();
  return rule_ == JointCalendarRule::JoinHolidays ? std::all_of(ms.begin(), ms.end(), open)
                                                  : std::any_of(ms.begin(), ms.end(), open);
}

bool Calendar::is_business_day_outside_table(std::int64_t serial) const {
  // Zero means not asked yet, so every call starts with a fresh set of answers for its one day.
  std::array<std::int8_t, kStandardCalendars> answers{};
  return outside_table(serial, answers);
}

bool Calendar::outside_table(std::int64_t serial, std::span<std::int8_t> answers) const {
  if (extras_) {
    // Added is looked at before removed so that a date in both is closed, as in the table. Either
    // set settles the day before any rule or member is asked.
    if (contains(extras_->added, serial)) return false;
    if (contains(extras_->removed, serial)) return true;
  }
  return rule_outside_table(serial, answers);
}

// Outside the table's years the members' own tables cannot help, so none is built; and a
// plain calendar's rule is asked once per day however often it appears in the tree, so a
// joint calendar costs at most one rule per plain calendar kind, plus a lookup per member.
bool Calendar::rule_outside_table(std::int64_t serial, std::span<std::int8_t> answers) const {
  if (kind_ != CalendarKind::JointCalendar) {
    std::int8_t& answer = answers[standard_index(kind_, market_)];  // 0 unknown, 1 open, 2 closed
    // Keeps the bare rule's answer without any edits, which is why members with different edits
    // can share it: each checks its own sets in outside_table first.
    if (answer == 0) answer = plain_rule(kind_, market_, serial) ? 1 : 2;
    return answer == 1;
  }
  const auto open = [&](const Calendar& m) { return m.outside_table(serial, answers); };
  const auto ms = members();
  return rule_ == JointCalendarRule::JoinHolidays ? std::all_of(ms.begin(), ms.end(), open)
                                                  : std::any_of(ms.begin(), ms.end(), open);
}

bool Calendar::is_business_day_at(std::int64_t serial) const {
  const BusinessDayTable& t = table();
  if (BusinessDayTable::covers(serial)) return t.test(serial);
  return is_business_day_outside_table(serial);
}

bool Calendar::is_business_day(Date date) const { return is_business_day_at(date.days_since_epoch()); }

bool Calendar::is_business_day_by_rule(Date date) const { return rule_at(date.days_since_epoch()); }

// Follows the rule of a joint calendar by weekday: when holidays are joined, one member's weekend
// is enough; when business days are joined, all members must have it. Joining business days with a
// NullCalendar therefore leaves no weekend at all. Edited holidays play no part.
bool Calendar::is_weekend(Weekday weekday) const {
  switch (kind_) {
    case CalendarKind::NullCalendar: return false;
    case CalendarKind::JointCalendar: {
      const auto weekend = [weekday](const Calendar& m) { return m.is_weekend(weekday); };
      const auto ms = members();
      return rule_ == JointCalendarRule::JoinHolidays ? std::any_of(ms.begin(), ms.end(), weekend)
                                                      : std::all_of(ms.begin(), ms.end(), weekend);
    }
    default: return weekday == Weekday::Saturday || weekday == Weekday::Sunday;
  }
}

// Searches step one day at a time: every calendar has a business day within days of any
// date (the longest closures are a handful of days, plus any added holidays), so these
// loops are short. Serials past the date range are still answered by the rules; only
// turning such a serial into a Date fails.
std::int64_t Calendar::following(std::int64_t serial) const {
  while (!is_business_day_at(serial)) ++serial;
  return serial;
}

std::int64_t Calendar::preceding(std::int64_t serial) const {
  while (!is_business_day_at(serial)) --serial;
  return serial;
}

// True when the next business day falls in another month, so closed days at the end count as well.
// With weekends closed and Friday the 29th in a month of 31 days, the next open day is Monday the
// 1st, and the 29th, 30th and 31st all qualify.
bool Calendar::is_end_of_month(Date date) const {
  const std::int64_t s = date.days_since_epoch();
  return CivilDay::from_serial(following(s + 1)).month != CivilDay::from_serial(s).month;
}

Date Calendar::adjust(Date date, BusinessDayConvention convention) const {
  refuse_null_date(date);
  const std::int64_t s = date.days_since_epoch();
  const auto month_of = [](std::int64_t serial) { return CivilDay::from_serial(serial).month; };
  switch (convention) {
    case BusinessDayConvention::Unadjusted: return date;
    case BusinessDayConvention::Following: return to_date(following(s));
    case BusinessDayConvention::Preceding: return to_date(preceding(s));
    case BusinessDayConvention::ModifiedFollowing: {
      const std::int64_t f = following(s);
      // Rolls back only when rolling forward leaves the month: Saturday the 30th of a 31-day month
      // would reach Monday the 1st, so it becomes Friday the 29th.
      return to_date(month_of(f) == month_of(s) ? f : preceding(s));
    }
    case BusinessDayConvention::ModifiedPreceding: {
      const std::int64_t p = preceding(s);
      // The mirror case: Sunday the 1st would fall back into the previous month, so it goes
      // forward to Monday the 2nd.
      return to_date(month_of(p) == month_of(s) ? p : following(s));
    }
    case BusinessDayConvention::HalfMonthModifiedFollowing: {
      // Also rolls back rather than cross the middle of the month, as for semi-monthly
      // payment dates.
      const std::int64_t f = following(s);
      const CivilDay start = CivilDay::from_serial(s);
      const CivilDay next = CivilDay::from_serial(f);
      // Saturday the 14th would roll to Monday the 16th and cross the middle, so it goes back to
      // Friday the 13th. A start on the 16th or later is held only by the end of the month.
      const bool crosses_half = start.day <= 15 && next.day >= 16;
      return to_date(next.month == start.month && !crosses_half ? f : preceding(s));
    }
    case BusinessDayConvention::Nearest: {
      if (is_business_day_at(s)) return date;
      // A later candidate past the last representable date does not exist, so it cannot win.
      const std::int64_t last = Date::max().days_since_epoch();
      // Looks outward one day at a time, the later day first, so a tie goes forward: a single
      // closed Wednesday becomes Thursday. With weekends closed, a Saturday becomes Friday and a
      // Sunday becomes Monday.
      for (std::int64_t k = 1;; ++k) {
        if (s + k <= last && is_business_day_at(s + k)) return to_date(s + k);
        if (is_business_day_at(s - k)) return to_date(s - k);
      }
    }
  }
  return date;
}

// Moves by n business days, backwards when n is negative. The starting day is not counted, open or
// not: with weekends closed, one day on from Friday or from Saturday is Monday.
std::int64_t Calendar::advance_business_days(std::int64_t serial, std::int64_t n) const {
  const std::int64_t step = n > 0 ? 1 : -1;
  const BusinessDayTable& t = table();
  while (n != 0) {
    // Looks at the next day, not the current one, so a walk that starts outside the window uses
    // the table as soon as it steps in, and one that reaches the edge goes on by rule with the
    // count still left.
    if (BusinessDayTable::covers(serial + step)) {
      const BusinessDayTable::Walk w = t.walk(serial, n);
      serial = w.serial;
      n = w.remaining;
      continue;
    }
    serial += step;
    // Taking away the step brings n towards zero in both directions; closed days leave it
    // unchanged.
    if (is_business_day_outside_table(serial)) n -= step;
  }
  return serial;
}

Date Calendar::advance(Date date, std::int32_t n, TimeUnit unit, BusinessDayConvention convention,
                       bool end_of_month) const {
  refuse_null_date(date);
  switch (unit) {
    case TimeUnit::Days: {
      // Moving by zero days returns the date as it is, even on a holiday, and does not apply the
      // convention.
      if (n == 0) return date;
      if (n > kMaxWalkDays || n < -kMaxWalkDays) {
        throw CvError::invalid_value("Cannot advance by " + std::to_string(n) +
                                     " business days: at most " + std::to_string(kMaxWalkDays) +
                                     " either way");
      }
      // The convention and the end-of-month flag are not used for days, since the walk already
      // ends on a business day.
      return to_date(advance_business_days(date.days_since_epoch(), n));
    }
    case TimeUnit::Weeks: return adjust(date.advance(n, TimeUnit::Weeks), convention);
    case TimeUnit::Months:
    case TimeUnit::Years: {
      const Date moved = date.advance(n, unit);
      // A date at the end of its month stays at the end: Thursday 28 February plus one month goes
      // to 31 March, not 28 March. If the 31st is a Sunday the result is Friday the 29th, because
      // Preceding replaces the caller's convention here and keeps it in the month.
      if (end_of_month && is_end_of_month(date)) {
        return adjust(moved.end_of_month(), BusinessDayConvention::Preceding);
      }
      return adjust(moved, convention);
    }
  }
  return date;
}

Date Calendar::advance(Date date, const Period& period, BusinessDayConvention convention,
                       bool end_of_month) const {
  return advance(date, period.length(), period.units(), convention, end_of_month);
}

void Calendar::check_walk(Date from, Date to, std::int64_t max_days) const {
  // The distance is taken without its sign, so the limit holds for reversed ranges too. A span of
  // exactly max_days passes.
  const std::int64_t span = to > from ? to - from : from - to;
  if (span > max_days) {
    throw CvError::invalid_value("Calendar " + name() + ": the range from " + from.to_string() +
                                 " to " + to.to_string() + " spans more than " +
                                 std::to_string(max_days) + " days");
  }
}

// Counts the days strictly between the two dates, adds each end if asked for and open, and makes
// the result negative when from is after to. Monday to Friday of a week without holidays gives 3,
// or 5 with both ends; Friday to Monday with both ends gives -5.
std::int64_t Calendar::business_days_between(Date from, Date to, bool include_first,
                                             bool include_last) const {
  const std::int64_t a = from.days_since_epoch();
  const std::int64_t b = to.days_since_epoch();
  // Handled apart because both flags would otherwise count the same day twice. It counts once, and
  // only if both flags are set.
  if (a == b) return include_first && include_last && is_business_day_at(a) ? 1 : 0;
  check_walk(from, to);
  const std::int64_t lo = std::min(a, b) + 1;
  const std::int64_t hi = std::max(a, b) - 1;
  // The part inside the table by popcount, the rest day by day.
  const std::int64_t window_lo = std::max(lo, BusinessDayTable::kFirstSerial);
  const std::int64_t window_hi =
      std::min(hi, BusinessDayTable::kFirstSerial + BusinessDayTable::kDays - 1);
  std::int64_t count = 0;
  // Counts the window with both its ends, matching the stretch the loop below skips. For
  // neighbouring dates lo is above hi and neither part adds anything.
  if (window_lo <= window_hi) count += table().count(window_lo, window_hi);
  for (std::int64_t s = lo; s <= hi; ++s) {
    if (s == window_lo && window_lo <= window_hi) {
      // Jumps to the window's last day, and the loop's increment then moves past it. Every day
      // that reaches the rule below is therefore outside the table.
      s = window_hi;
      continue;
    }
    if (is_business_day_outside_table(s)) ++count;
  }
  if (include_first && is_business_day_at(a)) ++count;
  if (include_last && is_business_day_at(b)) ++count;
  return a < b ? count : -count;
}

std::vector<Date> Calendar::holiday_list(Date from, Date to, bool include_weekends) const {
  std::vector<Date> out;
  if (to < from) return out;
  // Checked before the walk, so a range over the limit fails at once instead of filling a long
  // list.
  check_walk(from, to, kMaxListDays);
  // Worked out once per weekday, because for a joint calendar is_weekend asks the members each
  // time. Unless weekends are wanted, a holiday that falls on one is left out too.
  std::array<bool, 8> listed_weekday{};
  for (const Weekday w : kAllWeekdays) {
    listed_weekday[static_cast<std::size_t>(w)] = include_weekends || !is_weekend(w);
  }
  for (std::int64_t s = from.days_since_epoch(); s <= to.days_since_epoch(); ++s) {
    if (!is_business_day_at(s) && listed_weekday[static_cast<std::size_t>(weekday_of_serial(s))]) {
      out.push_back(to_date(s));
    }
  }
  return out;
}

std::vector<Date> Calendar::business_day_list(Date from, Date to) const {
  std::vector<Date> out;
  if (to < from) return out;
  check_walk(from, to, kMaxListDays);
  // Room for every day of the range, both ends included. It comes after check_walk, which bounds
  // the size asked for.
  out.reserve(static_cast<std::size_t>(to - from + 1));
  // The table is looked up once for the whole range: overnight coupons list every
  // business day of their accrual period.
  const BusinessDayTable& t = table();
  for (std::int64_t s = from.days_since_epoch(); s <= to.days_since_epoch(); ++s) {
    // The same choice as in is_business_day_at, using the table already at hand.
    if (BusinessDayTable::covers(s) ? t.test(s) : is_business_day_outside_table(s)) out.push_back(to_date(s));
  }
  return out;
}

}  // namespace corvane
