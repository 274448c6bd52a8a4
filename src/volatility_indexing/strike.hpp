// Strike: how an option quote or a calibration basket names its strike: an absolute level,
// at the money, or an offset relative to the at-the-money level.
//
//   Strike k = Strike::absolute(0.04);  // k.debug_string() == "Absolute(0.04)"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace corvane {

class RecordReader;
struct JsonNode;

enum class StrikeKind : std::uint8_t { Absolute, Atm, Relative };

class Strike {
 public:
  static Strike absolute(double value) { return Strike(StrikeKind::Absolute, value); }
  static Strike atm() { return Strike(StrikeKind::Atm, 0.0); }
  static Strike relative(double offset) { return Strike(StrikeKind::Relative, offset); }

  StrikeKind kind() const { return kind_; }
  // The level of an Absolute strike, the offset of a Relative one, 0 for Atm.
  double value() const { return value_; }

  // "Absolute(0.04)", "Atm", "Relative(-0.01)".
  std::string debug_string() const;

  friend bool operator==(const Strike&, const Strike&) = default;

 private:
  Strike(StrikeKind kind, double value) : kind_(kind), value_(value) {}
  StrikeKind kind_;
  double value_;
};

// "None", or "Some(" + the strike's debug text + ")", as messages show an optional strike.
std::string debug_string(const std::optional<Strike>& strike);

// Records: "Atm", {"Absolute": 0.01}, {"Relative": -0.5}. A value that is not finite is
// written as null, which does not read back. A bare "Absolute" or "Relative" fails: those
// variants carry a value.
JsonNode write_json(const Strike& strike);
// An absent strike as null (None in a dict), the key always written.
JsonNode write_json(const std::optional<Strike>& strike);
Strike read_value(RecordReader& r, std::type_identity<Strike>);

}  // namespace corvane
