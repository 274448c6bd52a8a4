// UTF-8 helpers for parsers that read user text: trimming Unicode white space, finding
// character boundaries, and making any byte string safe to quote in an error message.
//
//   auto code = trim_white_space(" \u00a0EUR\t");   // "EUR"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Strips leading and trailing characters of the Unicode White_Space property (ASCII
// blanks, NBSP, the U+2000 spaces, line and paragraph separators, ideographic space...).
// Bytes that are not valid UTF-8 are never white space, so they are kept.
std::string_view trim_white_space(std::string_view text);

// The length in bytes of the well-formed character starting at text[pos] (no overlong
// forms, no surrogates, at most U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8_char_length(std::string_view text, std::size_t pos);

// True when byte `index` starts a character (or is the end): it is not a continuation byte.
bool is_char_boundary(std::string_view text, std::size_t index);

// The text with every invalid UTF-8 sequence replaced by U+FFFD, so that error messages
// quoting user input are always valid UTF-8.
std::string utf8_lossy(std::string_view text);

// The text in double quotes, with backslash escapes for quotes, backslashes and control
// characters (\n, \r, \t, \0, else \u{hex}); invalid UTF-8 is replaced as by utf8_lossy.
std::string debug_quoted(std::string_view text);

}  // namespace corvane
