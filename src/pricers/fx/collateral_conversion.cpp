/*
 * Finds the currency an FX value is converted into, lists the rates this takes and applies the
 * conversion.
 */
#include "pricers/fx/collateral_conversion.hpp"

#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/pricer_state.hpp"

namespace corvane {

std::optional<Currency> conversion_currency(const MarketIndex& quote_index) {
  const std::optional<std::pair<Currency, Currency>> currencies = quote_index.collateral_currencies();
  if (!currencies) return std::nullopt;
  return currencies->second;
}

std::vector<FxRequest> fx_product_rates(Currency base, Currency quote, std::optional<Currency> collateral) {
  std::vector<FxRequest> rates;
  rates.reserve(2);
  if (base != quote) rates.push_back({base, quote});
  // A EUR/USD product with EUR collateral reads EUR to USD, then USD to EUR; with USD collateral
  // the second rate is left out.
  if (collateral && *collateral != quote) rates.push_back({quote, *collateral});
  return rates;
}

template <Scalar T>
T in_collateral_currency(const T& value, Currency quote, std::optional<Currency> collateral, const PricerState& state) {
  if (!collateral) return value;
  // Units of the collateral currency per unit of the quote currency.
  const T rate = read_as<T>(state.get_exchange_rate(quote, *collateral));
  return value * rate;
}

// The template's body is in this source file, so the number types other sources may link against
// are instantiated here.
template double in_collateral_currency<double>(const double&, Currency, std::optional<Currency>, const PricerState&);
template Dual in_collateral_currency<Dual>(const Dual&, Currency, std::optional<Currency>, const PricerState&);

}  // namespace corvane
