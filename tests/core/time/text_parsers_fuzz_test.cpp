// Feeds the date, period, convention and IMM-code readers random and mutated texts:
// whatever the input, the only failure that may come out is a CvError.
#include <gtest/gtest.h>

#include <string>

#include "support/text_mutator.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/imm.hpp"
#include "time/period.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// A call passes by returning or by throwing a CvError. CvError is itself a std::exception, so its
// handler has to stand first or every expected error would be reported as a failure. Another
// exception is recorded with the input that caused it, and the test goes on to the next text.
template <typename F>
void expect_only_cv_errors(const std::string& input, F&& call) {
  try {
    call();
  } catch (const CvError&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << "input \"" << input << "\" raised a non-CvError: " << e.what();
  }
}

TEST(TextParsers, OnlyCvErrorsComeOutOfRandomAndMutatedTexts) {
  // The empty seed grows into random texts made of the pieces.
  TextMutator texts(20240315,
                    {"", "2024-03-15", "1Y6M", "-262143-01-01", "+262142-12-31", "H5", "Quarterly",
                     "2147483647D", "11/11/2025", "Thu 2024-02-29", "99999999999999999999"},
                    {"0", "7", "99", "2147483648", "D", "W", "M", "Y", "m", "-", "+", " ", "/", ":",
                     "\xD9\xA3", "\xE2\x85\xA0", "\xC3\xA9", "\xFF", std::string(1, '\0'), "Feb",
                     "september", "Thu"});
  // The NUL piece is built by length because a plain literal would end at the NUL and add an empty
  // string. The formats mix date fields with %H, for which a date has no value.
  TextMutator formats(31415,
                      {"", "%Y-%m-%d", "%e %B %Y", "%a %F %j", "%C%y-%m-%d", "%D", "%-d/%_m/%0Y"},
                      {"%", "%Y", "%m", "%d", "%e", "%j", "%b", "%B", "%a", "%A", "%u", "%w", "%C",
                       "%y", "%F", "%D", "%x", "%v", "%n", "%t", "%%", "%-", "%_", "%0", "%H", "%Q",
                       "-", " ", std::string(1, '\0')});
  // Text and format are drawn separately, so each round pairs them anew.
  for (int i = 0; i < 4000; ++i) {
    const std::string text = texts.next();
    const std::string format = formats.next();
    expect_only_cv_errors(text, [&] { (void)Period::parse(text); });
    expect_only_cv_errors(text, [&] { (void)Date::parse(text); });
    expect_only_cv_errors(text + " | " + format, [&] { (void)Date::parse(text, format); });
    // The leap day and both ends of the date range go through the same format, which covers years
    // of unusual width and sign.
    expect_only_cv_errors(format, [&] { (void)Date(2024, 2, 29).to_str(format); });
    expect_only_cv_errors(format, [&] { (void)Date::min().to_str(format); });
    expect_only_cv_errors(format, [&] { (void)Date::max().to_str(format); });
    expect_only_cv_errors(text, [&] { (void)parse_frequency(text); });
    expect_only_cv_errors(text, [&] { (void)IMM::date(text, Date(2024, 1, 1)); });
    // Arithmetic runs only for texts that parse as a period, since a failed parse leaves the
    // lambda at once. Overflow must come out as a CvError too: 2147483647D added to itself no
    // longer fits in 32 bits.
    expect_only_cv_errors(text, [&] {
      const Period p = Period::parse(text);
      (void)(Date(2024, 1, 31) + p);
      (void)(Date::max() - p);
      (void)p.frequency();
      (void)(-p);
      (void)(p + p);
    });
  }
}

}  // namespace
}  // namespace corvane
