#include "instruments/fixedincome/bond_pricing_anchor.hpp"

#include <cmath>

#include "utils/cv_error.hpp"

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
  if (!std::isfinite(value_)) throw CvError::invalid_value("Bond pricing anchor must be finite");
  const bool is_price = kind_ == BondPricingAnchorKind::CleanPrice || kind_ == BondPricingAnchorKind::DirtyPrice;
  if (is_price && !(value_ > 0.0)) throw CvError::invalid_value("Clean and dirty bond prices must be positive");
}

}  // namespace corvane
