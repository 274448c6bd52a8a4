/*
 * Trimming, repair and quoting all rest on one decoder that reads a single character at a given
 * position. It reports a malformed byte as kInvalid with length 1, so a forward scan moves on by
 * at least one byte whatever the input holds. Quoting runs the repair first and then escapes the
 * result byte by byte.
 */
#include "utils/utf8.hpp"

#include <cstdint>

namespace corvane {
namespace {

// Lies above U+10FFFF, so no decoded character equals it, and is_white_space is false for it,
// which stops a trim at a malformed byte.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one well-formed character at text[pos] (no overlongs, no surrogates, at most
// U+10FFFF); returns kInvalid and length 1 for anything else.
char32_t decode(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t need;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 could only start overlong forms, so they are refused below together with stray
  // continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  // pos + need is the index of the last byte needed: a three-byte character at 3 needs byte 5, so
  // a size of 5 is too short.
  if (pos + need >= text.size()) return kInvalid;
  for (std::size_t i = 1; i <= need; ++i) {
    const std::uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below its minimum of
  // 0x800, and ED A0 80 decodes to the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  length = need + 1;
  return cp;
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

// pos must be below text.size(), because the lead byte is read before any length check.
std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
  std::size_t length = 0;
  return decode(text, pos, length) == kInvalid ? 0 : length;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length;
    if (!is_white_space(decode(text, begin, length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // The last character starts at most three continuation bytes before the end.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && !is_char_boundary(text, start)) --start;
    std::size_t length;
    const char32_t cp = decode(text, start, length);
    // The character found must reach exactly to end. For "A", a space and a stray 0x80, the step
    // back lands on the space, whose length of 1 stops short of end, so nothing is trimmed.
    if (start + length != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_char_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) return index == text.size();
  return (static_cast<std::uint8_t>(text[index]) & 0xC0) != 0x80;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length;
    if (decode(text, pos, length) == kInvalid) {
      // Each malformed byte is replaced on its own, so a text ending in the cut-off sequence E2 82
      // gets two replacement characters.
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // After the repair, bytes of 0x80 and above belong to well-formed characters, so the default
  // branch can copy them one at a time.
  const std::string clean = utf8_lossy(text);
  std::string out;
  out.reserve(clean.size() + 2);
  out.push_back('"');
  for (const char c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out.append("\\u{");
          if (byte >= 0x10) out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
          out.push_back('}');
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace corvane
