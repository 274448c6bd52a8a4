/*
 * Checks a bond's pricing anchor and converts it to and from its one-key record. Both directions
 * depend on the enum: read() turns the matched variant's index into the kind, and to_record()
 * takes its key from name(). Neither calls validate(), which is left to the holder, as in
 * BondPosition's constructor.
 */
#include "instruments/fixedincome/bond_pricing_anchor.hpp"

#include <array>
#include <cmath>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

std::string_view name(BondPricingAnchorKind kind) {
  switch (kind) {
    case BondPricingAnchorKind::CleanPrice: return "CleanPrice";
    case BondPricingAnchorKind::DirtyPrice: return "DirtyPrice";
    case BondPricingAnchorKind::ZSpread: return "ZSpread";
    case BondPricingAnchorKind::OAS: return "OAS";
  }
  return "";
}

void BondPricingAnchor::validate() const {
  // Comes first because positive infinity would pass the price test below, and spreads get no
  // other check.
  if (!std::isfinite(value_)) throw CvError::invalid_value("Bond pricing anchor must be finite");
  const bool is_price = kind_ == BondPricingAnchorKind::CleanPrice || kind_ == BondPricingAnchorKind::DirtyPrice;
  if (is_price && !(value_ > 0.0)) throw CvError::invalid_value("Clean and dirty bond prices must be positive");
}

BondPricingAnchor BondPricingAnchor::read(RecordReader& r) {
  // Keep the order of BondPricingAnchorKind, since the index is cast straight to it (2 becomes
  // ZSpread), and the spellings of name(), or written records would not read back.
  static constexpr std::array<VariantSpec, 4> kVariants = {{{"CleanPrice", VariantShape::Newtype},
                                                            {"DirtyPrice", VariantShape::Newtype},
                                                            {"ZSpread", VariantShape::Newtype},
                                                            {"OAS", VariantShape::Newtype}}};
  auto [index, content] = r.read_variant(kVariants);
  return {static_cast<BondPricingAnchorKind>(index), content.read_double()};
}

JsonNode BondPricingAnchor::to_record() const {
  JsonNode j = json_object();
  add_member(j, std::string(name(kind_)), json_number(value_));
  return j;
}

}  // namespace corvane
