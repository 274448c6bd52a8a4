// Compounding: how a quoted rate grows over time, simply, compounded f times a year,
// continuously, or one way within the first period and the other beyond it (money-market
// conventions quote short tenors simply and long ones compounded).
//
//   Compounding c = parse_compounding("Continuous");   // name(c) == "Continuous"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;
struct JsonNode;

enum class Compounding : std::uint8_t {
  Simple,
  Compounded,
  Continuous,
  SimpleThenCompounded,
  CompoundedThenSimple,
};

inline constexpr std::array<Compounding, 5> kAllCompoundings = {
    Compounding::Simple, Compounding::Compounded, Compounding::Continuous, Compounding::SimpleThenCompounded,
    Compounding::CompoundedThenSimple};

// The variant name, also its text and JSON form.
std::string_view name(Compounding compounding);

// True for the rules whose growth depends on the number of periods a year.
bool uses_frequency(Compounding compounding);

// The exact variant name (case-sensitive, no trimming); else InvalidValue
// "Invalid compounding: {text}".
Compounding parse_compounding(std::string_view text);

// Record reader hook: the name as a string (or a one-key map naming it); an unknown name
// lists the five accepted ones.
Compounding read_value(RecordReader& r, std::type_identity<Compounding>);

// Written as its name.
JsonNode write_json(Compounding compounding);

}  // namespace corvane

