// PaymentStructure: how a leg's notional is drawn and paid back, and so on which notional
// each of its coupons accrues: in full to the end (Bullet), as an annuity of level
// payments (EqualPayments), in equal parts each period (EqualRedemptions), without
// coupons (Zero), or as explicit dated principal flows (Other).
//
//   PaymentStructure s = PaymentStructure::EqualRedemptions;  // name(s) == "EqualRedemptions"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class PaymentStructure : std::uint8_t {
  Bullet,
  EqualPayments,
  EqualRedemptions,
  Zero,
  Other,
};

inline constexpr std::array<PaymentStructure, 5> kAllPaymentStructures = {
    PaymentStructure::Bullet, PaymentStructure::EqualPayments, PaymentStructure::EqualRedemptions,
    PaymentStructure::Zero, PaymentStructure::Other};

// The variant name.
std::string_view name(PaymentStructure structure);

}  // namespace corvane
