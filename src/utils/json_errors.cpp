#include "utils/json_errors.hpp"

#include <charconv>
#include <cmath>

#include "utils/utf8.hpp"

namespace corvane {
namespace {

std::string backquoted(std::string_view name) {
  std::string text(1, '`');
  text.append(utf8_lossy(name)).push_back('`');
  return text;
}

}  // namespace

// The shortest digits that read back to the value, laid out as JSON tooling prints them:
// plain notation up to sixteen integer digits and down to four leading fraction zeros,
// scientific beyond, with no '+' and no padded exponent.
std::string json_float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out = value < 0 ? "-" : "";
  const std::size_t start = value < 0 ? 1 : 0;
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (std::size_t k = start; k < e_pos; ++k) {
    if (sci[k] != '.') digits.push_back(sci[k]);
  }
  int sci_exponent = 0;
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), sci_exponent);
  const int length = static_cast<int>(digits.size());
  const int k = sci_exponent - (length - 1);  // value = digits * 10^k
  const int kk = length + k;                  // position of the decimal point
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<std::size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk)) + "." + digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

CvError json_invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return CvError::deserialization("invalid type: " + std::string(unexpected) + ", expected " +
                                  std::string(expected));
}

CvError json_invalid_value(std::string_view unexpected, std::string_view expected) {
  return CvError::deserialization("invalid value: " + std::string(unexpected) + ", expected " +
                                  std::string(expected));
}

CvError json_invalid_length(std::size_t length, std::string_view expected) {
  return CvError::deserialization("invalid length " + std::to_string(length) + ", expected " +
                                  std::string(expected));
}

CvError json_unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
  std::string text = "unknown variant " + backquoted(name) + ", ";
  if (accepted.empty()) {
    text += "there are no variants";
  } else if (accepted.size() == 1) {
    text += "expected " + backquoted(accepted[0]);
  } else if (accepted.size() == 2) {
    text += "expected " + backquoted(accepted[0]) + " or " + backquoted(accepted[1]);
  } else {
    text += "expected one of ";
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      if (i > 0) text += ", ";
      text += backquoted(accepted[i]);
    }
  }
  return CvError::deserialization(std::move(text));
}

CvError json_missing_field(std::string_view name) {
  return CvError::deserialization("missing field " + backquoted(name));
}

}  // namespace corvane
