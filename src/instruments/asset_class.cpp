/*
 * Turns an AssetClass into its text; the switch has no default, so compilers can warn about an
 * unhandled enumerator.
 */
#include "instruments/asset_class.hpp"

namespace corvane {

std::string_view name(AssetClass value) {
  switch (value) {
    case AssetClass::FixedIncome: return "FixedIncome";
    case AssetClass::InterestRate: return "InterestRate";
    case AssetClass::Equity: return "Equity";
    case AssetClass::Fx: return "Fx";
    case AssetClass::Credit: return "Credit";
  }
  return "";
}

}  // namespace corvane
