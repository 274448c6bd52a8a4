#include "conv/extract_swaption_type.hpp"

#include <array>

#include "enums/enum_traits.hpp"

namespace corvane {
namespace {

// The core value of each Python variant, in Python order (Payer, Receiver).
constexpr std::array<SwaptionType, 2> kCoreTypes = {SwaptionType::Payer, SwaptionType::Receiver};

}  // namespace

SwaptionType extract_swaption_type(pybind11::handle obj) {
  return kCoreTypes.at(EnumClass<SwaptionTypeTraits>::extract(obj));
}

pybind11::object swaption_type_object(SwaptionType type) {
  for (std::size_t i = 0; i < kCoreTypes.size(); ++i) {
    if (kCoreTypes[i] == type) return EnumClass<SwaptionTypeTraits>::object(i);
  }
  throw InternalFault("core swaption type without a SwaptionType variant");
}

}  // namespace corvane
