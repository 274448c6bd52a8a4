/*
 * Reads periods from text, converts them to and from payment frequencies, and does arithmetic on
 * them with range checks. Parsing decodes the text one UTF-8 character at a time, gathers numeric
 * characters until another character closes the token, and adds each token to a running total
 * through operator+. That addition therefore decides which units may be mixed in a text and what
 * unit the result has. Lengths are 32-bit, so sums and products are formed in 64 bits and
 * range-checked before they are narrowed. Failures are thrown as CvError period-operation errors.
 */
#include "time/period.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Code-point ranges that Unicode classes as numeric (general categories Nd, Nl, No).
// A period's tokens end at the first non-numeric character, so a digit of another
// script belongs to the length text, where it is then rejected.
constexpr std::pair<char32_t, char32_t> kNumericRanges[] = {
    {0x30, 0x39}, {0xB2, 0xB3}, {0xB9, 0xB9}, {0xBC, 0xBE}, {0x660, 0x669}, {0x6F0, 0x6F9},
    {0x7C0, 0x7C9}, {0x966, 0x96F}, {0x9E6, 0x9EF}, {0x9F4, 0x9F9}, {0xA66, 0xA6F},
    {0xAE6, 0xAEF}, {0xB66, 0xB6F}, {0xB72, 0xB77}, {0xBE6, 0xBF2}, {0xC66, 0xC6F},
    {0xC78, 0xC7E}, {0xCE6, 0xCEF}, {0xD58, 0xD5E}, {0xD66, 0xD78}, {0xDE6, 0xDEF},
    {0xE50, 0xE59}, {0xED0, 0xED9}, {0xF20, 0xF33}, {0x1040, 0x1049}, {0x1090, 0x1099},
    {0x1369, 0x137C}, {0x16EE, 0x16F0}, {0x17E0, 0x17E9}, {0x17F0, 0x17F9}, {0x1810, 0x1819},
    {0x1946, 0x194F}, {0x19D0, 0x19DA}, {0x1A80, 0x1A89}, {0x1A90, 0x1A99}, {0x1B50, 0x1B59},
    {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59}, {0x2070, 0x2070}, {0x2074, 0x2079},
    {0x2080, 0x2089}, {0x2150, 0x2182}, {0x2185, 0x2189}, {0x2460, 0x249B}, {0x24EA, 0x24FF},
    {0x2776, 0x2793}, {0x2CFD, 0x2CFD}, {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3038, 0x303A},
    {0x3192, 0x3195}, {0x3220, 0x3229}, {0x3248, 0x324F}, {0x3251, 0x325F}, {0x3280, 0x3289},
    {0x32B1, 0x32BF}, {0xA620, 0xA629}, {0xA6E6, 0xA6EF}, {0xA830, 0xA835}, {0xA8D0, 0xA8D9},
    {0xA900, 0xA909}, {0xA9D0, 0xA9D9}, {0xA9F0, 0xA9F9}, {0xAA50, 0xAA59}, {0xABF0, 0xABF9},
    {0xFF10, 0xFF19}, {0x10107, 0x10133}, {0x10140, 0x10178}, {0x1018A, 0x1018B},
    {0x102E1, 0x102FB}, {0x10320, 0x10323}, {0x10341, 0x10341}, {0x1034A, 0x1034A},
    {0x103D1, 0x103D5}, {0x104A0, 0x104A9}, {0x10858, 0x1085F}, {0x10879, 0x1087F},
    {0x108A7, 0x108AF}, {0x108FB, 0x108FF}, {0x10916, 0x1091B}, {0x109BC, 0x109BD},
    {0x109C0, 0x109CF}, {0x109D2, 0x109FF}, {0x10A40, 0x10A48}, {0x10A7D, 0x10A7E},
    {0x10A9D, 0x10A9F}, {0x10AEB, 0x10AEF}, {0x10B58, 0x10B5F}, {0x10B78, 0x10B7F},
    {0x10BA9, 0x10BAF}, {0x10CFA, 0x10CFF}, {0x10D30, 0x10D39}, {0x10E60, 0x10E7E},
    {0x10F1D, 0x10F26}, {0x10F51, 0x10F54}, {0x10FC5, 0x10FCB}, {0x11052, 0x1106F},
    {0x110F0, 0x110F9}, {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x111E1, 0x111F4},
    {0x112F0, 0x112F9}, {0x11450, 0x11459}, {0x114D0, 0x114D9}, {0x11650, 0x11659},
    {0x116C0, 0x116C9}, {0x11730, 0x1173B}, {0x118E0, 0x118F2}, {0x11950, 0x11959},
    {0x11C50, 0x11C6C}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11FC0, 0x11FD4},
    {0x12400, 0x1246E}, {0x16A60, 0x16A69}, {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59},
    {0x16B5B, 0x16B61}, {0x16E80, 0x16E96}, {0x1D2E0, 0x1D2F3}, {0x1D360, 0x1D378},
    {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149}, {0x1E2F0, 0x1E2F9}, {0x1E8C7, 0x1E8CF},
    {0x1E950, 0x1E959}, {0x1EC71, 0x1ECAB}, {0x1ECAD, 0x1ECAF}, {0x1ECB1, 0x1ECB4},
    {0x1ED01, 0x1ED2D}, {0x1ED2F, 0x1ED3D}, {0x1F100, 0x1F10C}, {0x1FBF0, 0x1FBF9},};

// Binary search over kNumericRanges, which must stay sorted and free of overlaps. upper_bound
// finds the first range starting beyond `c`, so only the range before it can hold `c`: for U+00B4
// that is {0xB2, 0xB3}, whose end lies below it, and the answer is false.
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  const auto* end = std::end(kNumericRanges);
  const auto* it = std::upper_bound(std::begin(kNumericRanges), end, c,
                                    [](char32_t v, const auto& r) { return v < r.first; });
  return it != std::begin(kNumericRanges) && c <= std::prev(it)->second;
}

// Decodes one character at the front of `s`: its code point and its byte length. A
// malformed sequence counts as one character of one byte, U+FFFD.
std::pair<char32_t, std::size_t> decode(std::string_view s) {
  // `s` must not be empty; parse guarantees this by decoding only while `i` is below the text
  // size.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // `min` is the smallest code point that needs this many bytes. It lets the final check refuse
  // overlong forms: C0 AF would decode to 0x2F, below 0x80.
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return {0xFFFD, 1};
  // Must come before the loop, which reads `len` bytes without a further bounds check.
  if (s.size() < len) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Consuming just one byte makes the caller resume at the next one, so a valid character after
    // a broken lead byte is still read by itself.
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

CvError length_error(const std::string& text) {
  return CvError::period_operation("Invalid period length (" + text + ")");
}

// Digits of other scripts reach this function as multi-byte text and fail the '0' to '9' test.
// Leading zeros are accepted.
std::int32_t read_length(const std::string& text) {
  if (text.empty()) throw length_error(text);
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw length_error(text);
    v = v * 10 + (c - '0');
    // Checked after every digit, so `v` is at most INT32_MAX before the next step and cannot
    // overflow 64 bits however long the text is.
    if (v > INT32_MAX) throw length_error(text);
  }
  return static_cast<std::int32_t>(v);
}

TimeUnit read_unit(const std::string& text) {
  if (text == "D") return TimeUnit::Days;
  if (text == "W") return TimeUnit::Weeks;
  if (text == "M") return TimeUnit::Months;
  if (text == "Y") return TimeUnit::Years;
  throw CvError::period_operation("Invalid time unit (" + text + ")");
}

bool is_day_based(TimeUnit u) { return u == TimeUnit::Days || u == TimeUnit::Weeks; }

// Brings a period to the smaller unit of its family: 2W gives 14 and 1Y gives 12, while days and
// months pass through. The result does not say whether it counts days or months, so two results
// may be added only after is_day_based agrees for both periods.
std::int64_t in_days_or_months(Period p) {
  const std::int64_t scale = (p.units() == TimeUnit::Weeks) ? 7 : (p.units() == TimeUnit::Years) ? 12 : 1;
  return scale * std::int64_t{p.length()};
}

}  // namespace

// For "1Y6M", Y closes the token "1" and 0D + 1Y gives 1Y; M then closes "6" and 1Y + 6M gives
// 18M. Empty text gives 0D.
Period Period::parse(std::string_view text) {
  Period total;
  std::string length_text;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [cp, size] = decode(text.substr(i));
    if (is_numeric(cp)) {
      length_text.append(text.substr(i, size));
    } else {
      // A malformed byte is replaced by the UTF-8 encoding of U+FFFD, which keeps the raw byte out
      // of the error message. A genuine U+FFFD has size 3 and is copied as it stands.
      const std::string unit_text =
          cp == 0xFFFD && size == 1 ? std::string("\xEF\xBF\xBD") : std::string(text.substr(i, size));
      // The length is read before the unit, so a text such as "X" reports an invalid length rather
      // than an invalid unit.
      const std::int32_t length = read_length(length_text);
      // The total starts as 0D, and a zero left operand yields the right one, so the first token
      // may have any unit.
      total = total + Period(length, read_unit(unit_text));
      length_text.clear();
    }
    i += size;
  }
  return total;
}

// NoFrequency and Once both have length zero and differ only in their unit, which frequency() uses
// to tell them apart again.
std::optional<Period> Period::from_frequency(Frequency frequency) {
  switch (frequency) {
    case Frequency::NoFrequency: return Period(0, TimeUnit::Days);
    case Frequency::Once: return Period(0, TimeUnit::Years);
    case Frequency::Annual: return Period(1, TimeUnit::Years);
    case Frequency::Semiannual: return Period(6, TimeUnit::Months);
    case Frequency::EveryFourthMonth: return Period(4, TimeUnit::Months);
    case Frequency::Quarterly: return Period(3, TimeUnit::Months);
    case Frequency::Bimonthly: return Period(2, TimeUnit::Months);
    case Frequency::Monthly: return Period(1, TimeUnit::Months);
    case Frequency::EveryFourthWeek: return Period(4, TimeUnit::Weeks);
    case Frequency::Biweekly: return Period(2, TimeUnit::Weeks);
    case Frequency::Weekly: return Period(1, TimeUnit::Weeks);
    case Frequency::Daily: return Period(1, TimeUnit::Days);
    case Frequency::OtherFrequency: return std::nullopt;
  }
  return std::nullopt;
}

Frequency Period::frequency() const {
  // In 64 bits: the most negative length has no 32-bit absolute value.
  const std::int64_t n = std::llabs(std::int64_t{length_});
  // Handling zero here also protects the months case below, where `n` is a divisor.
  if (n == 0) return units_ == TimeUnit::Years ? Frequency::Once : Frequency::NoFrequency;
  switch (units_) {
    case TimeUnit::Days: return n == 1 ? Frequency::Daily : Frequency::OtherFrequency;
    case TimeUnit::Weeks:
      return n == 1 ? Frequency::Weekly
             : n == 2 ? Frequency::Biweekly
             : n == 4 ? Frequency::EveryFourthWeek
                      : Frequency::OtherFrequency;
    case TimeUnit::Months:
      // The cast relies on these Frequency enumerators having the number of payments per year as
      // their value: 3M gives 12 / 3 = 4. A length that does not divide 12, such as 5M, has no
      // match.
      return (n <= 12 && 12 % n == 0) ? static_cast<Frequency>(12 / n) : Frequency::OtherFrequency;
    case TimeUnit::Years: return n == 1 ? Frequency::Annual : Frequency::OtherFrequency;
  }
  return Frequency::OtherFrequency;
}

std::string Period::to_string() const { return std::to_string(length_) + unit_letter(units_); }

std::string Period::debug_string() const {
  return "Period { length: " + std::to_string(length_) + ", units: " + std::string(name(units_)) +
         " }";
}

// INT32_MIN has no positive counterpart in 32 bits, so negating it would be undefined behaviour.
Period Period::operator-() const {
  if (length_ == INT32_MIN) {
    throw CvError::period_operation("overflowing negation of " + debug_string());
  }
  return Period(-length_, units_);
}

// Only a zero on the left skips the unit check: 0D + 3M is 3M, but 3M + 0D throws. Equal units are
// kept as they are, so 6M + 6M is 12M, not 1Y.
Period operator+(Period a, Period b) {
  if (a.length() == 0) return b;
  std::int64_t sum = 0;
  TimeUnit units = a.units();
  if (a.units() == b.units()) {
    sum = std::int64_t{a.length()} + b.length();
  } else if (is_day_based(a.units()) == is_day_based(b.units())) {
    units = is_day_based(a.units()) ? TimeUnit::Days : TimeUnit::Months;
    sum = in_days_or_months(a) + in_days_or_months(b);
  } else {
    throw CvError::period_operation("impossible addition between " + a.debug_string() + " and " +
                                    b.debug_string());
  }
  // Conversion to the smaller unit can leave the range even when both lengths fit: 200000000Y + 1M
  // would be 2400000001M.
  if (sum < INT32_MIN || sum > INT32_MAX) {
    throw CvError::period_operation("overflowing addition between " + a.debug_string() + " and " +
                                    b.debug_string());
  }
  return Period(static_cast<std::int32_t>(sum), units);
}

Period operator*(std::int64_t k, Period p) {
  // Both factors below 2^31 in magnitude keep the product inside 2^62.
  const std::int64_t len = p.length();
  // A `k` outside 32 bits is not multiplied, since that could overflow even 64 bits. It gives 0
  // for a zero length and otherwise INT64_MAX, which the range check below turns into the error.
  const std::int64_t product = (k > INT32_MAX || k < -std::int64_t{INT32_MAX} - 1) ? (len == 0 ? 0 : INT64_MAX) : k * len;
  if (product < INT32_MIN || product > INT32_MAX) {
    throw CvError::period_operation("overflowing multiplication of " + p.debug_string() + " by " +
                                    std::to_string(k));
  }
  return Period(static_cast<std::int32_t>(product), p.units());
}

}  // namespace corvane
