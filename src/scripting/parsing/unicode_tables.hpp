// The Unicode character classes the script lexer reads words and blanks by, from tables
// generated out of the Unicode Character Database (generate_unicode_tables.py).
//
//   bool blank = is_unicode_white_space(U'\u3000');   // true
#pragma once

namespace corvane {

// The White_Space property (ASCII blanks, NBSP, the U+2000 spaces, U+3000, ...).
bool is_unicode_white_space(char32_t c);
// The Alphabetic property.
bool is_unicode_alphabetic(char32_t c);
// The numeric general categories Nd, Nl and No.
bool is_unicode_numeric(char32_t c);

}  // namespace corvane
