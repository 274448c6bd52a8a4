// The collateral currency of an FX product's value. An FX forward or option is valued in
// its quote currency; where the discount policy discounts that currency on the collateral
// curve of another (Collateral(quote, collateral)), the value is converted into the
// collateral currency at the spot rate, as the swap family converts a leg in a foreign
// currency. A pair quoted in the collateral currency needs no conversion.
//
//   const std::optional<Currency> collateral = conversion_currency(quote_index);
//   request = request.with_fx_request(fx_product_rates(base, quote, quote_index));
//   const T value = in_collateral_currency<T>(value_in_quote, quote, quote_index, state);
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

// The FX rates an FX product on (base, quote) reads: the spot base to quote, then the rate
// converting the quote currency into its collateral currency where `quote_index` (the
// policy's index for the quote currency, none where the policy refused it) asks for one.
std::vector<FxRequest> fx_product_rates(Currency base, Currency quote, const std::optional<MarketIndex>& quote_index);

// `value`, in the quote currency, in the collateral currency: times the state's rate from
// the quote currency to conversion_currency(quote_index), or `value` itself where there is
// none. The state's errors for a missing rate unchanged.
template <Scalar T>
T in_collateral_currency(const T& value, Currency quote, const MarketIndex& quote_index, const PricerState& state);

}  // namespace corvane
