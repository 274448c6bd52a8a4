/*
 * Throws when the option quote the market returns for an equity names a currency other than the
 * one asked for, and otherwise returns without effect.
 */
#include "pricers/equity/equity_currency.hpp"

#include <string>

#include "context/market_data_provider.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

void require_equity_currency(const MarketIndex& equity, Currency currency, const MarketDataProvider& market) {
  const Quote* quote = market.equity_option_quote(equity, currency);
  // No quote, a quote without a currency and a matching one all pass: with USD held, USD returns
  // here and EUR goes on to the error.
  if (quote == nullptr || !quote->details.currency || *quote->details.currency == currency) return;
  const std::string held(as_str(*quote->details.currency));
  const std::string wanted(as_str(currency));
  throw CvError::invalid_value(equity.to_string() + " is quoted in " + held + " (" + quote->identifier() +
                               "), but currency is " + wanted +
                               ", and corvane makes no quanto adjustment to value a " + held + " equity in " +
                               wanted + "; write currency " + held);
}

}  // namespace corvane
