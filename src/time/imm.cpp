/*
 * Finds third Wednesdays: tests a date for being one, steps to the next one, and resolves a month
 * letter and year digit against a reference date. Both searches reject a null date first, then
 * build candidates through one helper and compare them with the date given.
 */
#include "time/imm.hpp"

#include <string>

#include "time/internal/civil.hpp"
#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

Date third_wednesday(std::uint32_t month, std::int32_t year) {
  return Date::nth_weekday(3, Weekday::Wednesday, month, year);
}

void require_reference(Date date) {
  if (date.is_null()) throw CvError::invalid_value("No reference date provided");
}

}  // namespace

bool IMM::is_imm_date(Date date) {
  // A third Wednesday falls on the 15th at the earliest, when the month starts on a Wednesday, and
  // on the 21st at the latest.
  return date.weekday() == Weekday::Wednesday && date.day() >= 15 && date.day() <= 21;
}

Date IMM::next_date(Date date, bool main_cycle) {
  require_reference(date);
  const std::uint32_t step = main_cycle ? 3 : 1;
  // At most two rounds: a date on or after the month's third Wednesday moves to the
  // next cycle month, whose third Wednesday is always later.
  for (;;) {
    std::int32_t year = date.year();
    std::uint32_t month = date.month();
    if (month % step != 0 || date.day() > 21) {
      // Moves to the next multiple of step: with step 3, May becomes June, and late December
      // becomes 15, wrapped to March of the next year.
      month += step - month % step;
      if (month > 12) {
        month -= 12;
        ++year;
      }
    }
    const Date candidate = third_wednesday(month, year);
    if (candidate > date) return candidate;
    // The 22nd forces the day test above to advance the month next round: from 19 March 2025 on
    // the main cycle, the answer is 18 June.
    date = Date(year, month, 22);
  }
}

Date IMM::date(std::string_view code, Date reference) {
  require_reference(reference);
  if (code.size() < 2) throw CvError::invalid_value("Invalid IMM code: " + utf8_lossy(code));
  char letter = code[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const auto position = kMonthLetters.find(letter);
  if (position == std::string_view::npos) throw CvError::invalid_value("Invalid IMM month letter");
  const char digit = code[1];
  if (digit < '0' || digit > '9') {
    throw CvError::invalid_value("Invalid IMM year number: invalid digit found in string");
  }
  const auto month = static_cast<std::uint32_t>(position + 1);
  std::int64_t y = digit - '0';
  const std::int64_t reference_year = reference.year();
  if (y == 0 && reference_year < 1910) y = 10;
  // Flooring puts a negative reference year in the decade below it: -3 gives -10, so digit 7 lands
  // on -3.
  std::int64_t year = y + internal::floor_div(reference_year, 10) * 10;
  auto imm_in = [&](std::int64_t yr) {
    // Checked on the 64-bit year, before the narrowing cast below.
    if (!Date::is_valid(yr, month, 1)) {
      throw CvError::invalid_value("Date out of range: IMM code " + utf8_lossy(code.substr(0, 2)) +
                                   " after " + reference.to_string());
    }
    return third_wednesday(month, static_cast<std::int32_t>(yr));
  };
  const Date result = imm_in(year);
  // A date equal to the reference is kept. "H5" from 1 June 2025 gives 19 March 2025, which is
  // earlier, so the result is 21 March 2035.
  return result < reference ? imm_in(year + 10) : result;
}

}  // namespace corvane
