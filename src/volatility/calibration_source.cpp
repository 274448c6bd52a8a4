/*
 * Reads and writes a calibration source as a one-key object whose key names the kind. The variant
 * index from the reader is cast straight to CalibrationSourceKind, and the kind is cast back to an
 * index to find its name, so kVariants and kRecordNames must both keep the order of that
 * enumeration.
 */
#include "volatility/calibration_source.hpp"

#include <array>
#include <optional>

#include "utils/record_reader.hpp"

namespace corvane {
namespace {

constexpr std::array<VariantSpec, 2> kVariants = {{
    {"Surface", VariantShape::Struct},
    {"Cube", VariantShape::Struct},
}};

constexpr std::array<std::string_view, 2> kRecordNames = {"CalibrationSource::Surface", "CalibrationSource::Cube"};

std::string_view variant_name(CalibrationSourceKind kind) { return kVariants.at(static_cast<std::size_t>(kind)).name; }

}  // namespace

CalibrationSource CalibrationSource::read(RecordReader& r) {
  auto [index, content] = r.read_variant(kVariants);
  // Empty until the record is read; the dereference in the return relies on the field being
  // required.
  std::optional<MarketIndex> market_index;
  content.read_struct_variant(kRecordNames.at(index), {required_field("market_index", market_index)},
                              UnknownFields::Reject);
  return {static_cast<CalibrationSourceKind>(index), std::move(*market_index)};
}

std::string CalibrationSource::debug_string() const {
  return std::string(variant_name(kind)) + " { market_index: " + market_index.debug_string() + " }";
}

JsonNode write_json(const CalibrationSource& source) {
  JsonNode fields = json_object();
  add_member(fields, "market_index", write_json(source.market_index));
  JsonNode j = json_object();
  add_member(j, std::string(variant_name(source.kind)), std::move(fields));
  return j;
}

}  // namespace corvane
