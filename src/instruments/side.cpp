/*
 * Turns a Side into text, empty for a value outside the enum.
 */
#include "instruments/side.hpp"

namespace corvane {

std::string_view name(Side value) {
  switch (value) {
    case Side::PayShort: return "PayShort";
    case Side::LongReceive: return "LongReceive";
  }
  return "";
}

}  // namespace corvane
