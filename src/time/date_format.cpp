#include "time/date_format.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "time/date.hpp"
#include "time/internal/civil.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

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

enum class Pad : std::uint8_t { None, Zero, Space };

struct Item {
  Field field;
  Pad pad = Pad::Zero;
  std::string_view literal{};
};

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Monday first, as the weekday names are matched in that order.
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

CvError bad_format() { return CvError::date_parsing(DateParseFailure::BadFormat); }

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

// Turns the format into items, checking every directive before any input is read.
std::vector<Item> compile(std::string_view format) {
  std::vector<Item> items;
  std::size_t i = 0;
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
    if (i >= format.size()) throw bad_format();
    std::optional<Pad> pad;
    if (format[i] == '-' || format[i] == '_' || format[i] == '0') {
      pad = format[i] == '-' ? Pad::None : format[i] == '_' ? Pad::Space : Pad::Zero;
      ++i;
      if (i >= format.size()) throw bad_format();
    }
    const char c = format[i++];
    auto single = [&](Field f, Pad default_pad = Pad::Zero) {
      if (pad && !is_numeric(f)) throw bad_format();
      items.push_back({f, pad.value_or(default_pad)});
    };
    auto composite = [&](std::initializer_list<Item> parts) {
      if (pad) throw bad_format();
      items.insert(items.end(), parts.begin(), parts.end());
    };
    switch (c) {
      case 'Y': single(Field::Year); break;
      case 'C': single(Field::YearDiv100); break;
      case 'y': single(Field::YearMod100); break;
      case 'm': single(Field::Month); break;
      case 'd': single(Field::Day); break;
      case 'e': single(Field::Day, Pad::Space); break;
      case 'j': single(Field::DayOfYear); break;
      case 'u': single(Field::WeekdayFromMonday); break;
      case 'w': single(Field::WeekdayFromSunday); break;
      case 'b': case 'h': single(Field::ShortMonthName); break;
      case 'B': single(Field::LongMonthName); break;
      case 'a': single(Field::ShortWeekdayName); break;
      case 'A': single(Field::LongWeekdayName); break;
      case 'n': case 't': single(Field::Space); break;
      case '%': if (pad) throw bad_format(); push_literal(format.substr(i - 1, 1)); break;
      case 'F':
        composite({{Field::Year}, {Field::Literal, Pad::None, "-"}, {Field::Month},
                   {Field::Literal, Pad::None, "-"}, {Field::Day}});
        break;
      case 'D': case 'x':
        composite({{Field::Month}, {Field::Literal, Pad::None, "/"}, {Field::Day},
                   {Field::Literal, Pad::None, "/"}, {Field::YearMod100}});
        break;
      case 'v':
        composite({{Field::Day, Pad::Space}, {Field::Literal, Pad::None, "-"},
                   {Field::ShortMonthName}, {Field::Literal, Pad::None, "-"}, {Field::Year}});
        break;
      default: throw bad_format();
    }
  }
  return items;
}

// Writes v in at least `width` characters (a sign counts towards the width); zeros go
// after the sign, blanks before it.
void write_number(std::string& out, std::int64_t v, std::size_t width, Pad pad, bool force_sign) {
  std::string digits = std::to_string(v < 0 ? -static_cast<std::uint64_t>(v)
                                            : static_cast<std::uint64_t>(v));
  std::string sign = v < 0 ? "-" : (force_sign ? "+" : "");
  const std::size_t len = sign.size() + digits.size();
  if (pad == Pad::None || len >= width) {
    out += sign + digits;
  } else if (pad == Pad::Zero) {
    out += sign + std::string(width - len, '0') + digits;
  } else {
    out += std::string(width - len, ' ') + sign + digits;
  }
}

}  // namespace

std::string format_date(Date date, std::string_view format) {
  const std::vector<Item> items = compile(format);
  const YearMonthDay ymd = date.year_month_day();
  const std::int64_t year = ymd.year;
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
          write_number(out, year, 5, item.pad, true);
        }
        break;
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
        out += kWeekdayNames[(weekday_from_sunday + 6) % 7].substr(0, 3);
        break;
      case Field::LongWeekdayName: out += kWeekdayNames[(weekday_from_sunday + 6) % 7]; break;
    }
  }
  return out;
}

namespace {

CvError fail(DateParseFailure kind) { return CvError::date_parsing(kind); }

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The fields read so far; a field read twice must agree with itself.
struct Fields {
  std::optional<std::int64_t> year, year_div_100, year_mod_100, month, day, day_of_year;
  std::optional<int> weekday_from_sunday;

  template <typename T>
  static void set(std::optional<T>& slot, T v) {
    if (slot && *slot != v) throw fail(DateParseFailure::Impossible);
    slot = v;
  }
};

// Up to max_digits ASCII digits, at least one.
std::int64_t scan_digits(std::string_view& s, std::size_t max_digits) {
  if (s.empty()) throw fail(DateParseFailure::TooShort);
  std::int64_t v = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < max_digits; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') break;
    if (v > (INT64_MAX - 9) / 10) throw fail(DateParseFailure::OutOfRange);
    v = v * 10 + (c - '0');
  }
  if (i == 0) throw fail(DateParseFailure::Invalid);
  s.remove_prefix(i);
  return v;
}

void scan_numeric(std::string_view& s, Field field, Fields& f) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  auto in = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
    if (v < lo || v > hi) throw fail(DateParseFailure::OutOfRange);
    return v;
  };
  switch (field) {
    case Field::Year: {
      // An explicit sign admits any number of digits; without one, four at most.
      std::int64_t v;
      if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        const bool negative = s.front() == '-';
        s.remove_prefix(1);
        v = scan_digits(s, SIZE_MAX);
        if (negative) v = -v;
      } else {
        v = scan_digits(s, 4);
      }
      Fields::set(f.year, in(v, INT32_MIN, INT32_MAX));
      break;
    }
    case Field::YearDiv100: Fields::set(f.year_div_100, in(scan_digits(s, 2), 0, INT32_MAX)); break;
    case Field::YearMod100: Fields::set(f.year_mod_100, in(scan_digits(s, 2), 0, 99)); break;
    case Field::Month: Fields::set(f.month, in(scan_digits(s, 2), 1, 12)); break;
    case Field::Day: Fields::set(f.day, in(scan_digits(s, 2), 1, 31)); break;
    case Field::DayOfYear: Fields::set(f.day_of_year, in(scan_digits(s, 3), 1, 366)); break;
    case Field::WeekdayFromMonday: {
      const auto v = static_cast<int>(in(scan_digits(s, 1), 1, 7));
      Fields::set(f.weekday_from_sunday, v % 7);
      break;
    }
    case Field::WeekdayFromSunday:
      Fields::set(f.weekday_from_sunday, static_cast<int>(in(scan_digits(s, 1), 0, 6)));
      break;
    default: break;
  }
}

// A three-letter abbreviation (any case), followed by the rest of the full name when
// `allow_long` and the text has it.
std::size_t scan_name(std::string_view& s, const std::array<std::string_view, 12>& names,
                      std::size_t count, bool allow_long) {
  if (s.size() < 3) throw fail(DateParseFailure::TooShort);
  for (std::size_t k = 0; k < count; ++k) {
    if (!iequals(s.substr(0, 3), names[k].substr(0, 3))) continue;
    s.remove_prefix(3);
    const std::string_view rest = names[k].substr(3);
    if (allow_long && !rest.empty() && s.size() >= rest.size() &&
        iequals(s.substr(0, rest.size()), rest)) {
      s.remove_prefix(rest.size());
    }
    return k;
  }
  throw fail(DateParseFailure::Invalid);
}

std::int64_t resolve_year(const Fields& f) {
  const auto& y = f.year;
  const auto& q = f.year_div_100;
  const auto& r = f.year_mod_100;
  if (!q && !r) {
    if (!y) throw fail(DateParseFailure::NotEnough);
    return *y;
  }
  if (y) {
    if (*y < 0) throw fail(DateParseFailure::Impossible);
    if ((q && *q != *y / 100) || (r && *r != *y % 100)) throw fail(DateParseFailure::Impossible);
    return *y;
  }
  if (q && r) return *q * 100 + *r;
  if (r) return *r + (*r < 70 ? 2000 : 1900);  // the usual two-digit-year window
  throw fail(DateParseFailure::NotEnough);
}

}  // namespace

Date parse_date(std::string_view text, std::string_view format) {
  const std::vector<Item> items = compile(format);
  std::string_view s = text;
  Fields f;
  std::array<std::string_view, 12> weekday_names{};
  for (std::size_t k = 0; k < kWeekdayNames.size(); ++k) weekday_names[k] = kWeekdayNames[k];
  for (const Item& item : items) {
    switch (item.field) {
      case Field::Literal:
        if (s.size() < item.literal.size()) throw fail(DateParseFailure::TooShort);
        if (s.substr(0, item.literal.size()) != item.literal) throw fail(DateParseFailure::Invalid);
        s.remove_prefix(item.literal.size());
        break;
      case Field::Space:
        while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
        break;
      case Field::ShortMonthName:
      case Field::LongMonthName: {
        const auto k = scan_name(s, kMonthNames, 12, item.field == Field::LongMonthName);
        Fields::set(f.month, static_cast<std::int64_t>(k + 1));
        break;
      }
      case Field::ShortWeekdayName:
      case Field::LongWeekdayName: {
        const auto k = scan_name(s, weekday_names, 7, item.field == Field::LongWeekdayName);
        Fields::set(f.weekday_from_sunday, static_cast<int>((k + 1) % 7));
        break;
      }
      default: scan_numeric(s, item.field, f); break;
    }
  }
  if (!s.empty()) throw fail(DateParseFailure::TooLong);

  const std::int64_t year = resolve_year(f);
  const bool have_month_day = f.month && f.day;
  if (!have_month_day && !f.day_of_year) throw fail(DateParseFailure::NotEnough);
  Date date;
  if (have_month_day) {
    if (!Date::is_valid(year, *f.month, *f.day)) throw fail(DateParseFailure::OutOfRange);
    date = Date(static_cast<std::int32_t>(year), static_cast<std::uint32_t>(*f.month),
                static_cast<std::uint32_t>(*f.day));
    if (f.day_of_year && *f.day_of_year != date.day_of_year()) {
      throw fail(DateParseFailure::Impossible);
    }
  } else {
    if (!Date::is_valid(year, 1, 1) ||
        *f.day_of_year > (is_leap_year(year) ? 366 : 365)) {
      throw fail(DateParseFailure::OutOfRange);
    }
    date = Date(static_cast<std::int32_t>(year), 1, 1) + (*f.day_of_year - 1);
  }
  if (f.weekday_from_sunday &&
      *f.weekday_from_sunday != static_cast<int>(date.weekday()) - 1) {
    throw fail(DateParseFailure::Impossible);
  }
  return date;
}

}  // namespace corvane
