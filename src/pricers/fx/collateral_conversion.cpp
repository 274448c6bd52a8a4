#include "pricers/fx/collateral_conversion.hpp"

#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/pricer_state.hpp"

namespace corvane {

std::optional<Currency> conversion_currency(const MarketIndex& quote_index) {
  const std::optional<std::pair<Currency, Currency>> currencies = quote_index.collateral_currencies();
  if (!currencies) return std::nullopt;
  return currencies->second;
}

std::vector<FxRequest> fx_product_rates(Currency base, Currency quote, const std::optional<MarketIndex>& quote_index) {
  std::vector<FxRequest> rates = spot_rate_request(base, quote);
  if (const std::optional<Currency> collateral = quote_index ? conversion_currency(*quote_index) : std::nullopt) {
    for (FxRequest& rate : spot_rate_request(quote, *collateral)) rates.push_back(rate);
  }
  return rates;
}

template <Scalar T>
T in_collateral_currency(const T& value, Currency quote, const MarketIndex& quote_index, const PricerState& state) {
  const std::optional<Currency> collateral = conversion_currency(quote_index);
  if (!collateral) return value;
  // Units of the collateral currency per unit of the quote currency.
  const T rate = read_as<T>(state.get_exchange_rate(quote, *collateral));
  return value * rate;
}

template double in_collateral_currency<double>(const double&, Currency, const MarketIndex&, const PricerState&);
template Dual in_collateral_currency<Dual>(const Dual&, Currency, const MarketIndex&, const PricerState&);

}  // namespace corvane
