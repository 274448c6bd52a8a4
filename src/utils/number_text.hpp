// The texts of a double in corvane's messages, representations and reports, each the
// shortest digits that read back to the same value, laid out in one of a few forms:
//
//   number_text(1e-12) == "1e-12"            plain_number_text(1e-7) == "0.0000001"
//   debug_number_text(1.0) == "1.0"          json_float_text(1.5e-7) == "1.5e-7"
//
// Every form is written here, so a message prints a number the same way wherever it is made.
#pragma once

#include <string>

namespace corvane {

// Whichever of plain and exponent notation is shorter, as std::to_chars gives it ("0.1",
// "1e-12", "1e+20"); "nan", "inf", "-inf". The math module's messages print numbers so.
std::string number_text(double x);
// The same digits with NaN spelt "NaN", for messages that print a user's value as given
// ("Interest rate must be finite, got NaN").
std::string display_number_text(double x);
// number_text's digits with ".0" after a whole number ("1.0", "0.25", "1e+20"), and a NaN
// printed with its sign ("nan", "-nan"): how a strike shows its level.
std::string pointed_number_text(double x);
// Never in exponent form: "-10", "0.0000001", "150000000000000000000"; "NaN", "inf",
// "-inf". For a solver's bracket, a trade's representation and a script's literals.
std::string plain_number_text(double x);
// Always with a fractional part or an exponent, in exponent form below 1e-4 and from 1e16
// on, the exponent without '+' or leading zeros: "1.0", "0.0001", "2.5e-5", "1e16"; "NaN",
// "inf", "-inf". How a debug representation shows a number.
std::string debug_number_text(double x);
// To `digits` significant digits, plain or in exponent form as is shorter, as std::to_chars
// writes them: "150", "0.015", "1.38e+12"; "NaN", "inf", "-inf". For a figure a message
// gives to be read at a glance (a percentage, a variance, a repriced quote), not to the
// last bit.
std::string rounded_number_text(double x, int digits);
// Plain notation up to sixteen integer digits and down to four leading fraction zeros,
// exponent form beyond, without '+' or a padded exponent: "1.0", "0.0001", "1234.5",
// "1e30", "1.5e-7", "-0.0"; "NaN", "inf", "-inf". How the JSON readers' messages and the
// input checks print a value.
std::string json_float_text(double x);

}  // namespace corvane
