/*
 * Writes and reads dates under strftime-style formats. Both directions first compile the format
 * into a list of items, so they accept the same directives. Writing walks the items and appends
 * text; reading walks them to fill a set of optional fields, then settles the year, builds the
 * date and checks the leftover fields against it. Reading passes failures back as values, and
 * parse_date turns them into errors at the end. Items view the format's characters without copying
 * them, so the format must stay alive while they are used.
 */
#include "time/date_format.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "time/date.hpp"
#include "time/internal/civil.hpp"
#include "utils/closest_name.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// What one item writes or reads. Shorthands such as %F have no entry, since compile expands them
// into several items.
enum class Field : std::uint8_t {
  Literal,
  Space,
  Year,
  YearDiv100,
  YearMod100,
  Month,
  Day,
  DayOfYear,
  WeekdayFromMonday,
  WeekdayFromSunday,
  ShortMonthName,
  LongMonthName,
  ShortWeekdayName,
  LongWeekdayName,
};

// Affects writing alone; reading skips blanks and accepts missing zeros whichever value is set.
enum class Pad : std::uint8_t { None, Zero, Space };

// The view points into the format or at a string constant. The zero padding default serves the
// shorthand lists, which name just the field for most numbers.
struct Item {
  Field field;
  Pad pad = Pad::Zero;
  std::string_view literal{};
};

// Indexed by month minus one. The first three letters double as the abbreviation, so they must
// differ between names.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Monday first, as the weekday names are matched in that order.
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// These fields accept a padding flag; compile refuses the flag on the others.
bool is_numeric(Field f) {
  switch (f) {
    case Field::Year: case Field::YearDiv100: case Field::YearMod100: case Field::Month:
    case Field::Day: case Field::DayOfYear: case Field::WeekdayFromMonday:
    case Field::WeekdayFromSunday:
      return true;
    default:
      return false;
  }
}

// Turns the format into items, checking every directive before any input is read; none
// for a format with a directive it does not know (BadFormat).
std::optional<std::vector<Item>> compile(std::string_view format) {
  std::vector<Item> items;
  std::size_t i = 0;
  // Literal characters arrive one at a time and are joined by widening the last view, which works
  // when they are adjacent in the format. In "a%%b" the skipped percent sign breaks the run,
  // giving the items "a" and "%b".
  auto push_literal = [&](std::string_view text) {
    if (!items.empty() && items.back().field == Field::Literal &&
        items.back().literal.data() + items.back().literal.size() == text.data()) {
      items.back().literal = std::string_view(items.back().literal.data(),
                                              items.back().literal.size() + text.size());
    } else {
      items.push_back({Field::Literal, Pad::None, text});
    }
  };
  while (i < format.size()) {
    if (format[i] != '%') {
      push_literal(format.substr(i, 1));
      ++i;
      continue;
    }
    ++i;
    // A percent sign at the very end names no directive.
    if (i >= format.size()) return std::nullopt;
    std::optional<Pad> pad;
    // For the 5th of a month, "%-d" writes "5", "%_d" writes a blank and "5", and "%0e" writes
    // "05".
    if (format[i] == '-' || format[i] == '_' || format[i] == '0') {
      pad = format[i] == '-' ? Pad::None : format[i] == '_' ? Pad::Space : Pad::Zero;
      ++i;
      if (i >= format.size()) return std::nullopt;
    }
    // The index now stands past the directive letter, which is why the %% case goes back by one.
    const char c = format[i++];
    // Each answers whether the directive takes the padding flag it was given.
    auto single = [&](Field f, Pad default_pad = Pad::Zero) {
      if (pad && !is_numeric(f)) return false;
      items.push_back({f, pad.value_or(default_pad)});
      return true;
    };
    auto composite = [&](std::initializer_list<Item> parts) {
      // A shorthand has several parts with paddings of their own, so a flag on it is refused.
      if (pad) return false;
      items.insert(items.end(), parts.begin(), parts.end());
      return true;
    };
    bool padding_taken = true;
    switch (c) {
      case 'Y': padding_taken = single(Field::Year); break;
      case 'C': padding_taken = single(Field::YearDiv100); break;
      case 'y': padding_taken = single(Field::YearMod100); break;
      case 'm': padding_taken = single(Field::Month); break;
      case 'd': padding_taken = single(Field::Day); break;
      case 'e': padding_taken = single(Field::Day, Pad::Space); break;
      case 'j': padding_taken = single(Field::DayOfYear); break;
      case 'u': padding_taken = single(Field::WeekdayFromMonday); break;
      case 'w': padding_taken = single(Field::WeekdayFromSunday); break;
      case 'b': case 'h': padding_taken = single(Field::ShortMonthName); break;
      case 'B': padding_taken = single(Field::LongMonthName); break;
      case 'a': padding_taken = single(Field::ShortWeekdayName); break;
      case 'A': padding_taken = single(Field::LongWeekdayName); break;
      // Both write one space, and on reading skip a run of blanks of any length, even none.
      case 'n': case 't': padding_taken = single(Field::Space); break;
      case '%':
        padding_taken = !pad;
        push_literal(format.substr(i - 1, 1));
        break;
      case 'F':
        padding_taken = composite({{Field::Year}, {Field::Literal, Pad::None, "-"}, {Field::Month},
                                   {Field::Literal, Pad::None, "-"}, {Field::Day}});
        break;
      case 'D': case 'x':
        // 2024-02-29 is written as "02/29/24".
        padding_taken = composite({{Field::Month}, {Field::Literal, Pad::None, "/"}, {Field::Day},
                                   {Field::Literal, Pad::None, "/"}, {Field::YearMod100}});
        break;
      case 'v':
        padding_taken = composite({{Field::Day, Pad::Space}, {Field::Literal, Pad::None, "-"},
                                   {Field::ShortMonthName}, {Field::Literal, Pad::None, "-"}, {Field::Year}});
        break;
      default: return std::nullopt;
    }
    if (!padding_taken) return std::nullopt;
  }
  return items;
}

// Writes v in at least `width` characters (a sign counts towards the width); zeros go
// after the sign, blanks before it.
void write_number(std::string& out, std::int64_t v, std::size_t width, Pad pad, bool force_sign) {
  // The magnitude is taken in unsigned arithmetic, where negating the smallest 64-bit value is
  // well defined.
  std::string digits = std::to_string(v < 0 ? -static_cast<std::uint64_t>(v)
                                            : static_cast<std::uint64_t>(v));
  std::string sign = v < 0 ? "-" : (force_sign ? "+" : "");
  const std::size_t len = sign.size() + digits.size();
  if (pad == Pad::None || len >= width) {
    out += sign + digits;
  } else if (pad == Pad::Zero) {
    // With width 5, -44 becomes "-0044": the sign and two digits take three places and two zeros
    // fill the rest.
    out += sign + std::string(width - len, '0') + digits;
  } else {
    out += std::string(width - len, ' ') + sign + digits;
  }
}

}  // namespace

std::string format_date(Date date, std::string_view format) {
  // The whole format is compiled before any output, so a bad directive throws without yielding
  // partial text.
  const std::optional<std::vector<Item>> compiled = compile(format);
  if (!compiled) throw CvError::date_parsing(DateParseFailure::BadFormat);
  const std::vector<Item>& items = *compiled;
  const YearMonthDay ymd = date.year_month_day();
  const std::int64_t year = ymd.year;
  // Weekday counts Sunday as 1; here Sunday is 0 and Saturday 6.
  const int weekday_from_sunday = static_cast<int>(date.weekday()) - 1;
  std::string out;
  out.reserve(format.size() + 16);
  for (const Item& item : items) {
    switch (item.field) {
      case Field::Literal: out += item.literal; break;
      case Field::Space: out += ' '; break;
      case Field::Year:
        // Years outside 0-9999 carry an explicit sign, so that they read back.
        if (year >= 0 && year <= 9999) {
          write_number(out, year, 4, item.pad, false);
        } else {
          // The width of 5 makes room for the sign, so year -5 is written as "-0005" under zero
          // padding and 12345 as "+12345".
          write_number(out, year, 5, item.pad, true);
        }
        break;
      // Rounds down so that the two-digit part stays within 0 to 99: year -44 splits into -1 and
      // 56.
      case Field::YearDiv100: write_number(out, internal::floor_div(year, 100), 2, item.pad, false); break;
      case Field::YearMod100:
        write_number(out, year - internal::floor_div(year, 100) * 100, 2, item.pad, false);
        break;
      case Field::Month: write_number(out, ymd.month, 2, item.pad, false); break;
      case Field::Day: write_number(out, ymd.day, 2, item.pad, false); break;
      case Field::DayOfYear: write_number(out, date.day_of_year(), 3, item.pad, false); break;
      case Field::WeekdayFromMonday:
        write_number(out, weekday_from_sunday == 0 ? 7 : weekday_from_sunday, 1, item.pad, false);
        break;
      case Field::WeekdayFromSunday: write_number(out, weekday_from_sunday, 1, item.pad, false); break;
      case Field::ShortMonthName: out += kMonthNames[ymd.month - 1].substr(0, 3); break;
      case Field::LongMonthName: out += kMonthNames[ymd.month - 1]; break;
      case Field::ShortWeekdayName:
        // The name table starts on Monday, so Monday's 1 maps to index 0 and Sunday's 0 to index
        // 6.
        out += kWeekdayNames[(weekday_from_sunday + 6) % 7].substr(0, 3);
        break;
      case Field::LongWeekdayName: out += kWeekdayNames[(weekday_from_sunday + 6) % 7]; break;
    }
  }
  return out;
}

namespace {

// The range from tab to carriage return also covers newline, vertical tab and form feed.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Each step of the reading answers the failure that ends it, or none to go on: a text that
// fixes no date is an answer of the reading, which parse_date alone turns into an error.
using Failure = std::optional<DateParseFailure>;

// The fields read so far; a field read twice must agree with itself (else Impossible).
struct Fields {
  std::optional<std::int64_t> year, year_div_100, year_mod_100, month, day, day_of_year;
  std::optional<int> weekday_from_sunday;

  // Lets several directives fill one slot: "%m %B" reads "02 February" but finds "02 March"
  // Impossible.
  template <typename T>
  static Failure set(std::optional<T>& slot, T v) {
    if (slot && *slot != v) return DateParseFailure::Impossible;
    slot = v;
    return std::nullopt;
  }
};

// Up to max_digits ASCII digits, at least one, into v.
Failure scan_digits(std::string_view& s, std::size_t max_digits, std::int64_t& v) {
  // Text that has run out is TooShort, while a character that is no digit where a number should
  // start is Invalid.
  if (s.empty()) return DateParseFailure::TooShort;
  v = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < max_digits; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') break;
    // Stops before the next digit could overflow 64 bits. This matters for a signed year, the one
    // number read without a digit limit.
    if (v > (INT64_MAX - 9) / 10) return DateParseFailure::OutOfRange;
    v = v * 10 + (c - '0');
  }
  if (i == 0) return DateParseFailure::Invalid;
  s.remove_prefix(i);
  return std::nullopt;
}

// v, which must lie in [lo, hi], as the field's reading.
template <typename T>
Failure set_in_range(std::optional<T>& slot, std::int64_t v, std::int64_t lo, std::int64_t hi) {
  // The check comes before the cast, so a narrower slot type never receives a value it cannot
  // hold.
  if (v < lo || v > hi) return DateParseFailure::OutOfRange;
  return Fields::set(slot, static_cast<T>(v));
}

// Up to max_digits digits, which must lie in [lo, hi], as the field's reading.
template <typename T>
Failure scan_field(std::string_view& s, std::size_t max_digits, std::optional<T>& slot, std::int64_t lo,
                   std::int64_t hi) {
  std::int64_t v = 0;
  if (Failure failure = scan_digits(s, max_digits, v)) return failure;
  return set_in_range(slot, v, lo, hi);
}

// Blanks are skipped before any numeric field, so a space-padded day reads back under %d as well
// as %e.
Failure scan_numeric(std::string_view& s, Field field, Fields& f) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  switch (field) {
    case Field::Year: {
      // An explicit sign admits any number of digits; without one, four at most.
      std::int64_t v = 0;
      // Under "%Y-%m-%d", "12345-01-01" fails because the year stops at 1234 and a 5 stands where
      // the dash should be; "+12345-01-01" reads in full.
      if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        const bool negative = s.front() == '-';
        s.remove_prefix(1);
        if (Failure failure = scan_digits(s, SIZE_MAX, v)) return failure;
        if (negative) v = -v;
      } else if (Failure failure = scan_digits(s, 4, v)) {
        return failure;
      }
      // These bounds make the later cast to 32 bits exact. Whether the year fits the narrower Date
      // range is decided once the date is put together.
      return set_in_range(f.year, v, INT32_MIN, INT32_MAX);
    }
    case Field::YearDiv100: return scan_field(s, 2, f.year_div_100, 0, INT32_MAX);
    case Field::YearMod100: return scan_field(s, 2, f.year_mod_100, 0, 99);
    case Field::Month: return scan_field(s, 2, f.month, 1, 12);
    case Field::Day: return scan_field(s, 2, f.day, 1, 31);
    case Field::DayOfYear: return scan_field(s, 3, f.day_of_year, 1, 366);
    case Field::WeekdayFromMonday: {
      std::int64_t v = 0;
      if (Failure failure = scan_digits(s, 1, v)) return failure;
      if (v < 1 || v > 7) return DateParseFailure::OutOfRange;
      // Turns Sunday's 7 into 0, so that %u and %w share a slot and have to agree.
      return Fields::set(f.weekday_from_sunday, static_cast<int>(v) % 7);
    }
    case Field::WeekdayFromSunday: return scan_field(s, 1, f.weekday_from_sunday, 0, 6);
    default: return std::nullopt;
  }
}

// A three-letter abbreviation (any case), followed by the rest of the full name when
// `allow_long` and the text has it; k is the name's place in `names`.
Failure scan_name(std::string_view& s, const std::array<std::string_view, 12>& names, std::size_t count,
                  bool allow_long, std::size_t& k) {
  if (s.size() < 3) return DateParseFailure::TooShort;
  // The count keeps the search off the empty entries that fill up the weekday array.
  for (k = 0; k < count; ++k) {
    if (!equal_ignoring_case(s.substr(0, 3), names[k].substr(0, 3))) continue;
    s.remove_prefix(3);
    const std::string_view rest = names[k].substr(3);
    // The long form is optional: %B takes "Sep" as well as "September". A partial rest is left in
    // the text, so "Sept" leaves a "t" for the next item to trip over.
    if (allow_long && !rest.empty() && s.size() >= rest.size() &&
        equal_ignoring_case(s.substr(0, rest.size()), rest)) {
      s.remove_prefix(rest.size());
    }
    return std::nullopt;
  }
  return DateParseFailure::Invalid;
}

// Settles the year from the full year, the century and the two-digit year. A full year wins but
// must agree with the others, and a century alone is NotEnough.
Failure resolve_year(const Fields& f, std::int64_t& year) {
  const auto& y = f.year;
  const auto& q = f.year_div_100;
  const auto& r = f.year_mod_100;
  if (!q && !r) {
    if (!y) return DateParseFailure::NotEnough;
    year = *y;
    return std::nullopt;
  }
  if (y) {
    if (*y < 0) return DateParseFailure::Impossible;
    // 2024 splits into 20 and 24. Negative years were refused above, so truncating division is
    // right here.
    if ((q && *q != *y / 100) || (r && *r != *y % 100)) return DateParseFailure::Impossible;
    year = *y;
    return std::nullopt;
  }
  if (q && r) {
    year = *q * 100 + *r;
    return std::nullopt;
  }
  if (r) {
    // 69 becomes 2069 and 70 becomes 1970.
    year = *r + (*r < 70 ? 2000 : 1900);  // the usual two-digit-year window
    return std::nullopt;
  }
  return DateParseFailure::NotEnough;
}

// The items read from the text into fields, the whole text consumed.
Failure scan_items(std::string_view s, const std::vector<Item>& items, Fields& f) {
  // scan_name takes an array of twelve, so the seven weekday names are copied into one of that
  // size.
  std::array<std::string_view, 12> weekday_names{};
  for (std::size_t k = 0; k < kWeekdayNames.size(); ++k) weekday_names[k] = kWeekdayNames[k];
  for (const Item& item : items) {
    switch (item.field) {
      case Field::Literal:
        if (s.size() < item.literal.size()) return DateParseFailure::TooShort;
        // Literals must match exactly, including case and blanks, unlike the names of months and
        // weekdays.
        if (s.substr(0, item.literal.size()) != item.literal) return DateParseFailure::Invalid;
        s.remove_prefix(item.literal.size());
        break;
      case Field::Space:
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
        break;
      case Field::ShortMonthName:
      case Field::LongMonthName: {
        std::size_t k = 0;
        if (Failure failure = scan_name(s, kMonthNames, 12, item.field == Field::LongMonthName, k)) return failure;
        if (Failure failure = Fields::set(f.month, static_cast<std::int64_t>(k + 1))) return failure;
        break;
      }
      case Field::ShortWeekdayName:
      case Field::LongWeekdayName: {
        std::size_t k = 0;
        if (Failure failure = scan_name(s, weekday_names, 7, item.field == Field::LongWeekdayName, k)) {
          return failure;
        }
        // Index 0 is Monday and becomes 1; index 6 is Sunday and wraps to 0, the numbering of the
        // shared slot.
        if (Failure failure = Fields::set(f.weekday_from_sunday, static_cast<int>((k + 1) % 7))) return failure;
        break;
      }
      default:
        if (Failure failure = scan_numeric(s, item.field, f)) return failure;
        break;
    }
  }
  // Trailing characters, blanks included, make the reading fail.
  if (!s.empty()) return DateParseFailure::TooLong;
  return std::nullopt;
}

}  // namespace

std::variant<Date, DateParseFailure> parse_date_or_failure(std::string_view text, std::string_view format) {
  const std::optional<std::vector<Item>> items = compile(format);
  if (!items) return DateParseFailure::BadFormat;
  Fields f;
  if (Failure failure = scan_items(text, *items, f)) return *failure;

  std::int64_t year = 0;
  if (Failure failure = resolve_year(f, year)) return *failure;
  const bool have_month_day = f.month && f.day;
  // The year needs either a month with a day or a day of the year; "%Y-%m" alone fixes no date.
  if (!have_month_day && !f.day_of_year) return DateParseFailure::NotEnough;
  Date date;
  if (have_month_day) {
    // Day 29 passes the scan's limit of 31, so 2023-02-29 is caught here. The test also keeps the
    // constructor below from throwing, which would bypass the failure value.
    if (!Date::is_valid(year, *f.month, *f.day)) return DateParseFailure::OutOfRange;
    date = Date(static_cast<std::int32_t>(year), static_cast<std::uint32_t>(*f.month),
                static_cast<std::uint32_t>(*f.day));
    if (f.day_of_year && *f.day_of_year != date.day_of_year()) return DateParseFailure::Impossible;
  } else {
    // Testing 1 January checks the year alone, ahead of the narrowing cast. Day 366 of 2023 is
    // OutOfRange.
    if (!Date::is_valid(year, 1, 1) ||
        *f.day_of_year > (is_leap_year(year) ? 366 : 365)) {
      return DateParseFailure::OutOfRange;
    }
    // Day 60 of 2024 is 1 January plus 59 days, which is 29 February.
    date = Date(static_cast<std::int32_t>(year), 1, 1) + (*f.day_of_year - 1);
  }
  // A weekday never helps to choose the date; it can confirm or contradict one already found.
  if (f.weekday_from_sunday &&
      *f.weekday_from_sunday != static_cast<int>(date.weekday()) - 1) {
    return DateParseFailure::Impossible;
  }
  return date;
}

// The throwing form of the same reading, carrying the failure kind into the error.
Date parse_date(std::string_view text, std::string_view format) {
  const std::variant<Date, DateParseFailure> read = parse_date_or_failure(text, format);
  if (const DateParseFailure* failure = std::get_if<DateParseFailure>(&read)) throw CvError::date_parsing(*failure);
  return std::get<Date>(read);
}

}  // namespace corvane
