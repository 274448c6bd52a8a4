// The collateral currency of an FX product's value. An FX forward or option is valued in
// its quote currency; where the discount policy discounts that currency on the collateral
// curve of another (Collateral(quote, collateral)), the value is converted into the
// collateral currency at the spot rate, as the swap family converts a leg in a foreign
// currency. A pair quoted in the collateral currency needs no conversion.
//
//   const std::optional<Currency> collateral = conversion_currency(quote_index);
//   request = request.with_fx_request(fx_product_rates(base, quote, collateral));
//   const T value = in_collateral_currency<T>(value_in_quote, quote, collateral, state);
#pragma once

#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "context/market_data_request.hpp"
#include "indices/market_index.hpp"

namespace corvane {

class PricerState;

// The currency a value in the quote currency, discounted on `quote_index`, is converted
// into: the collateral currency of a Collateral index; none for any other index.
std::optional<Currency> conversion_currency(const MarketIndex& quote_index);

// The FX rates an FX product on (base, quote) reads: the spot base to quote (none for one
// currency, whose rate is 1 and no input), then, where the quote currency is converted
// into `collateral`, the rate from the one to the other.
std::vector<FxRequest> fx_product_rates(Currency base, Currency quote, std::optional<Currency> collateral);

// `value`, in the quote currency, in the collateral currency: times the state's rate from
// the quote currency to `collateral`, or `value` itself without one. The state's errors for
// a missing rate unchanged.
template <Scalar T>
T in_collateral_currency(const T& value, Currency quote, std::optional<Currency> collateral, const PricerState& state);

}  // namespace corvane
