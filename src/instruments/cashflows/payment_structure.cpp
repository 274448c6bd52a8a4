/*
 * Gives each payment structure the exact spelling of its enumerator as text.
 */
#include "instruments/cashflows/payment_structure.hpp"

namespace corvane {

std::string_view name(PaymentStructure structure) {
  switch (structure) {
    case PaymentStructure::Bullet: return "Bullet";
    case PaymentStructure::EqualPayments: return "EqualPayments";
    case PaymentStructure::EqualRedemptions: return "EqualRedemptions";
    case PaymentStructure::Zero: return "Zero";
    case PaymentStructure::Other: return "Other";
  }
  // Reached only by a value outside the enumerators, such as 5 cast to the type.
  return "";
}

}  // namespace corvane
