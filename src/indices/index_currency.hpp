// Whether an index is of the currency of the flows it sets or discounts, and the one sentence
// that refuses a thing of another currency. corvane makes no quanto adjustment: a flow is
// forecast and discounted only on curves of its own currency, and an equity or a credit
// curve is valued only in its own. A EUR leg forecast on SOFR, a EUR deposit discounted on
// SOFR or a EUR CDS on a credit curve stripped from USD quotes would otherwise be valued on
// the other currency's rates and come back as a number for a product the library does not
// price. Every such refusal, wherever the thing is given (a trade, a policy, a script, a
// credit curve, a quote), is written by other_currency_refusal from the clauses below, so
// that each says the same thing in the same words. The checks name the field that holds the
// index and the one that holds the currency as the terms (and the Python classes) call them.
//
//   require_rate_index_of_currency(index, "market_index", currency, "currency");
//   // "market_index SOFR is a USD rate, but currency is EUR, and corvane makes no quanto
//   // adjustment to set EUR flows on a USD rate; write a EUR index for market_index (ESTR,
//   // the EUR overnight rate, or another), or currency USD"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// The sentence: "{subject} is {what}, but {currency_field} is {wanted}, {why}; write
// {remedy}", an InvalidValue.
struct OtherCurrency {
  // What was given, as the user wrote it: "discount_index SOFR", "EQ:SPX".
  std::string subject;
  // What it is: "a USD rate" (held_as), "quoted in USD (EquityCall_USD_SPX_1Y_...)".
  std::string what;
  // Where the flows' currency was given: "currency", "collateral_currency".
  std::string currency_field;
  Currency wanted;
  // Why the two cannot meet: no_quanto_adjustment_to(...), or the reason of its own.
  std::string why;
  // What to write instead, the alternatives joined by ", or ".
  std::string remedy;
};
[[nodiscard]] CvError other_currency_refusal(const OtherCurrency& refused);

// "a USD rate" for a rate index, "a curve of USD flows" for a collateral curve.
std::string held_as(const MarketIndex& index, Currency held);
// "and corvane makes no quanto adjustment to {action}".
std::string no_quanto_adjustment_to(std::string_view action);
// "and corvane makes no quanto adjustment to set EUR flows on a USD rate".
std::string no_quanto_forecasting(Currency wanted, Currency held);
// "and corvane makes no quanto adjustment to discount EUR flows on a curve of USD flows".
std::string no_quanto_discounting(Currency wanted, Currency held);
// "ESTR, the EUR overnight rate", none for a currency without an overnight rate among the
// rate indices.
std::optional<std::string> overnight_rate_named(Currency currency);
// The indices that forecast `wanted` flows, as a remedy offers them: " (ESTR, the EUR
// overnight rate, or another)", empty for a currency without an overnight rate.
std::string forward_indices_for(Currency wanted);
// The curves that discount `wanted` flows where `held` is the currency given: "(ESTR, the EUR
// overnight rate, or COLL:EUR/USD, EUR flows under USD collateral)".
std::string discount_curves_for(Currency wanted, Currency held);

// A forward index must name a rate index with conventions (an unknown text reads as an
// Other index, and a leg forecast on it would only fail when first priced: InvalidValue
// "Index is not rate index"), of `currency`: InvalidValue "market_index SOFR is a USD rate,
// but currency is EUR, and corvane makes no quanto adjustment to set EUR flows on a USD
// rate; write a EUR index for market_index (ESTR, the EUR overnight rate, or another), or
// currency USD".
void require_rate_index_of_currency(const MarketIndex& index, std::string_view index_field, Currency currency,
                                    std::string_view currency_field);

// A discount index must be a curve of `currency`'s flows: a rate index of the currency, or a
// collateral curve whose flows are in it (COLL:EUR/USD for EUR). An index of no currency (a
// curve the context names, an Other index) passes, as it does for a CSA's collateral index.
// InvalidValue "{owner} discount_index SOFR is a USD rate, but currency is EUR, and corvane
// makes no quanto adjustment to discount EUR flows on a curve of USD flows; write a
// discount_index of a EUR curve (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows
// under USD collateral), or currency USD", the owner and its blank left out when empty (a
// trade's refusal is noted with the trade).
void require_discount_index_of_currency(const std::optional<MarketIndex>& index, std::string_view index_field,
                                        Currency currency, std::string_view currency_field,
                                        std::string_view owner = {});

// The collateral of an agreement earns its collateral index's rate, and the agreement's flows
// in the collateral currency discount on it, so the index must be a rate of that currency: a
// rate index of the currency, or a curve of the currency's flows (COLL:EUR/USD for EUR). An
// index of no currency, a curve named by the context (an Other index), is taken as the
// currency's. InvalidValue "{owner} collateral_index ESTR is a EUR rate, but
// collateral_currency is USD, whose collateral it would remunerate and whose flows it would
// discount; write collateral_index SOFR, the USD overnight rate, or collateral_currency EUR".
void require_collateral_index_of_currency(std::string_view owner, const MarketIndex& collateral_index,
                                          Currency collateral_currency);

}  // namespace corvane
