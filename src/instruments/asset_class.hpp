// AssetClass: the market a discountable position belongs to. Discount policies pick the
// curve of a leg or product by it (fixed-income positions discount differently from
// swaps or FX), so every leg carries the value its product's builder gives it.
//
//   AssetClass a = AssetClass::InterestRate;  // name(a) == "InterestRate"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class AssetClass : std::uint8_t {
  FixedIncome,
  InterestRate,
  Equity,
  Fx,
  Credit,
};

inline constexpr std::array<AssetClass, 5> kAllAssetClasses = {
    AssetClass::FixedIncome, AssetClass::InterestRate, AssetClass::Equity, AssetClass::Fx, AssetClass::Credit};

// The variant name, also its text form.
std::string_view name(AssetClass value);

}  // namespace corvane
