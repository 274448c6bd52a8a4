/*
 * Turns doubles into text in several styles that differ in how they spell NaN, when they use an
 * exponent and whether a whole number gets a decimal point. Except for rounded_number_text, they
 * rest on std::to_chars without a precision, which gives the shortest digits that read back to the
 * same double. The result does not depend on the locale.
 */
#include "utils/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace corvane {
namespace {

// 400 characters hold the longest form of a double, the fixed one of the largest: 309
// digits and a sign.
std::string chars_text(double x) {
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  return std::string(buffer.data(), result.ptr);
}

std::string chars_text(double x, std::chars_format format) {
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, format);
  return std::string(buffer.data(), result.ptr);
}

// "2.5e-05" and "1e+16" as "2.5e-5" and "1e16".
std::string compact_exponent(const std::string& text) {
  // Text without an exponent, such as "inf", comes back unchanged.
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string_view exponent = std::string_view(text).substr(e + 1);
  const bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  return text.substr(0, e) + "e" + (negative ? "-" : "") + std::string(exponent);
}

}  // namespace

std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  return chars_text(x);
}

// Differs from number_text only in the spelling of NaN.
std::string display_number_text(double x) { return std::isnan(x) ? "NaN" : number_text(x); }

std::string pointed_number_text(double x) {
  std::string text = chars_text(x);
  // The 'n' in the set leaves "inf" and "nan" without a point, while 3.0 becomes "3.0".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Here digits counts significant digits, not decimals: 1234.5678 with 6 gives "1234.57".
std::string rounded_number_text(double x, int digits) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  std::array<char, 400> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::general, digits);
  return std::string(buffer.data(), result.ptr);
}

// Never uses an exponent, so 1e20 is written out as a 1 and twenty zeros.
std::string plain_number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  return chars_text(x, std::chars_format::fixed);
}

std::string debug_number_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  const double magnitude = std::fabs(x);
  // Zero is excluded by name, as it would otherwise count as tiny; it gives "0.0". The bounds send
  // 1e16 to "1e16" but keep 0.0001 in fixed form.
  if (magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4)) {
    return compact_exponent(chars_text(x, std::chars_format::scientific));
  }
  std::string text = chars_text(x, std::chars_format::fixed);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Takes the shortest digits and exponent from the scientific form, then places the decimal point
// itself. 1234.5 gives digits "12345" and exponent 3, so k is -1, kk is 4 and the text is
// "1234.5".
std::string json_float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Handled apart so that the sign of negative zero is kept.
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  const std::string scientific = chars_text(value, std::chars_format::scientific);
  const std::string_view sci(scientific);
  std::string out = value < 0 ? "-" : "";
  const std::size_t start = value < 0 ? 1 : 0;
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (std::size_t k = start; k < e_pos; ++k) {
    if (sci[k] != '.') digits.push_back(sci[k]);
  }
  int sci_exponent = 0;
  // std::from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), sci_exponent);
  const int length = static_cast<int>(digits.size());
  const int k = sci_exponent - (length - 1);  // value = digits * 10^k
  const int kk = length + k;                  // position of the decimal point
  // A whole number of at most 16 digits: 1200 has digits "12" and k 2, giving "1200.0".
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Small values get -kk zeros after the point: 0.00012 has kk -3 and 1e-5 has kk -4, giving
    // "0.00001", while 1e-6 falls through to "1e-6".
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    // With one digit before the point, the exponent is kk - 1, without a plus sign or padding, as
    // in "1.5e300".
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

}  // namespace corvane
