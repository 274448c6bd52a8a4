// BondPricingAnchor: the market observation a bond position is valued from: a clean or a
// dirty price (per the bond's units), a Z-spread or an option-adjusted spread.
//
//   BondPricingAnchor a = BondPricingAnchor::clean_price(99.5);  a.validate();
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

class RecordReader;
struct JsonNode;

enum class BondPricingAnchorKind : std::uint8_t { CleanPrice, DirtyPrice, ZSpread, OAS };

// The variant name, also its key in the record form.
std::string_view name(BondPricingAnchorKind kind);

class BondPricingAnchor {
 public:
  BondPricingAnchor(BondPricingAnchorKind kind, double value) : kind_(kind), value_(value) {}
  static BondPricingAnchor clean_price(double v) { return {BondPricingAnchorKind::CleanPrice, v}; }
  static BondPricingAnchor dirty_price(double v) { return {BondPricingAnchorKind::DirtyPrice, v}; }
  static BondPricingAnchor z_spread(double v) { return {BondPricingAnchorKind::ZSpread, v}; }
  static BondPricingAnchor oas(double v) { return {BondPricingAnchorKind::OAS, v}; }

  BondPricingAnchorKind kind() const noexcept { return kind_; }
  double value() const noexcept { return value_; }

  // InvalidValue "Bond pricing anchor must be finite" (any kind), then "Clean and dirty
  // bond prices must be positive"; spreads may be zero or negative.
  void validate() const;

  // Record: a one-key map from the variant name to the number, {"CleanPrice": 99.5}; an
  // unknown name or a bare name without a value is refused by the reader. Not validated.
  static BondPricingAnchor read(RecordReader& r);
  JsonNode to_record() const;

  friend bool operator==(const BondPricingAnchor&, const BondPricingAnchor&) = default;

 private:
  BondPricingAnchorKind kind_;
  double value_;
};

}  // namespace corvane
