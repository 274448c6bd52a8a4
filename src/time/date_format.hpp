// Writing and reading dates with strftime-style formats, through the library's own
// directive table rather than the C library's (whose unknown directives are undefined
// behaviour and whose strings stop at an embedded NUL). Supported directives:
//   %Y year (signed, 4 digits when unsigned)  %C year / 100  %y year % 100 (00-69 read
//   as 20xx, 70-99 as 19xx)  %m month  %d day  %e day, blank-padded  %j day of year
//   %b %h abbreviated month name  %B full month name  %a abbreviated weekday name
//   %A full weekday name  %u weekday 1-7 from Monday  %w weekday 0-6 from Sunday
//   %F = %Y-%m-%d  %D %x = %m/%d/%y  %v = %e-%b-%Y  %n %t white space  %% a percent sign
// Numeric directives take a padding flag: %-d (none), %_d (blanks), %0d (zeros).
// Anything else after a percent sign, including time-of-day directives (a Date has no
// time) and a lone trailing percent sign, is CvError::DateParsing with BadFormat.
//
//   Date d = parse_date("11/11/2025", "%m/%d/%Y");  // format_date(d, "%A") == "Tuesday"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace corvane {

class Date;
enum class DateParseFailure : std::uint8_t;

std::string format_date(Date date, std::string_view format);

// The whole text must match the format and fix exactly one date. Failures are
// CvError::DateParsing of the kind that describes them: OutOfRange (a field or the date
// outside its range, such as month 13 or 29 February 2023), Impossible (conflicting
// fields), NotEnough (fields that fix no date), Invalid (unexpected character),
// TooShort (text ended early), TooLong (text left over), BadFormat.
Date parse_date(std::string_view text, std::string_view format);
// The same reading without the throw, for a caller to whom a text that is no date is an
// answer: the date, or the kind of failure parse_date reports for it.
std::variant<Date, DateParseFailure> parse_date_or_failure(std::string_view text, std::string_view format);

}  // namespace corvane
