/*
 * Compares the currency an index belongs to with the currency of the flows and, when they differ,
 * composes one refusal sentence from shared clauses. The three require functions find the held
 * currency, return quietly if it is acceptable, and otherwise fill an OtherCurrency for
 * other_currency_refusal to join. The small text functions return fragments whose blanks, commas
 * and brackets are fitted to that sentence, so a change to one shows in each message that uses it.
 */
#include "indices/index_currency.hpp"

#include <string>

#include "indices/rate_index_details.hpp"

namespace corvane {

CvError other_currency_refusal(const OtherCurrency& refused) {
  // Only the joining words are added here. The clauses must come without a final full stop, and
  // `why` must read on after a comma.
  return CvError::invalid_value(refused.subject + " is " + refused.what + ", but " + refused.currency_field + " is " +
                                currency_code(refused.wanted) + ", " + refused.why + "; write " + refused.remedy);
}

std::string held_as(const MarketIndex& index, Currency held) {
  // Anything that is not a rate index is described as a curve, so the caller must already have
  // found a currency for it.
  return index.is_rate_index() ? "a " + currency_code(held) + " rate" : "a curve of " + currency_code(held) + " flows";
}

std::string no_quanto_adjustment_to(std::string_view action) {
  return "and corvane makes no quanto adjustment to " + std::string(action);
}

std::string no_quanto_forecasting(Currency wanted, Currency held) {
  return no_quanto_adjustment_to("set " + currency_code(wanted) + " flows on a " + currency_code(held) + " rate");
}

std::string no_quanto_discounting(Currency wanted, Currency held) {
  return no_quanto_adjustment_to("discount " + currency_code(wanted) + " flows on a curve of " + currency_code(held) +
                                 " flows");
}

std::optional<std::string> overnight_rate_named(Currency currency) {
  const std::optional<MarketIndex> overnight = overnight_index(currency);
  if (!overnight) return std::nullopt;
  return overnight->to_string() + ", the " + currency_code(currency) + " overnight rate";
}

std::string forward_indices_for(Currency wanted) {
  const std::optional<std::string> overnight = overnight_rate_named(wanted);
  // The leading blank belongs to the result, so the caller appends it straight after the field
  // name and an empty result leaves no stray space.
  return overnight ? " (" + *overnight + ", or another)" : std::string();
}

std::string discount_curves_for(Currency wanted, Currency held) {
  std::string curves = "(";
  // Without an overnight rate the bracket opens directly on the collateral curve, so it is never
  // empty. Callers get here only when the two currencies differ, which keeps the pair one of two
  // distinct currencies.
  if (const std::optional<std::string> overnight = overnight_rate_named(wanted)) {
    curves.append(*overnight).append(", or ");
  }
  return curves.append(MarketIndex::collateral(wanted, held).to_string())
      .append(", " + currency_code(wanted) + " flows under " + currency_code(held) + " collateral)");
}

void require_rate_index_of_currency(const MarketIndex& index, std::string_view index_field, Currency currency,
                                    std::string_view currency_field) {
  // Comes before the comparison because it also rejects an index that is not a rate index, which
  // has no currency to compare.
  const Currency held = rate_index_currency(index);
  if (held == currency) return;
  const std::string field(index_field);
  const std::string wanted = currency_code(currency);
  // The remedy offers both ways out, another index or another currency. For SOFR on EUR flows it
  // ends "or currency USD", taken from the index's own currency.
  throw other_currency_refusal(
      {field + " " + index.to_string(), held_as(index, held), std::string(currency_field), currency,
       no_quanto_forecasting(currency, held),
       "a " + wanted + " index for " + field + forward_indices_for(currency) + ", or " + std::string(currency_field) +
           " " + currency_code(held)});
}

void require_discount_index_of_currency(const std::optional<MarketIndex>& index, std::string_view index_field,
                                        Currency currency, std::string_view currency_field, std::string_view owner) {
  // No index given means nothing to check.
  if (!index) return;
  const std::optional<Currency> held = curve_currency(*index);
  // The empty test must stand first, since `held` is dereferenced right after it and again in the
  // message.
  if (!held || *held == currency) return;
  const std::string field(index_field);
  // With an owner the subject reads "{owner} discount_index SOFR"; with none it starts at the
  // field name, without a leading blank.
  const std::string subject = (owner.empty() ? std::string() : std::string(owner) + " ") + field + " " +
                              index->to_string();
  throw other_currency_refusal({subject, held_as(*index, *held), std::string(currency_field), currency,
                                no_quanto_discounting(currency, *held),
                                "a " + field + " of a " + currency_code(currency) + " curve " +
                                    discount_curves_for(currency, *held) + ", or " + std::string(currency_field) +
                                    " " + currency_code(*held)});
}

void require_collateral_index_of_currency(std::string_view owner, const MarketIndex& collateral_index,
                                          Currency collateral_currency) {
  const std::optional<Currency> held = curve_currency(collateral_index);
  if (!held || *held == collateral_currency) return;
  const std::optional<std::string> overnight = overnight_rate_named(collateral_currency);
  // The article changes with the wording: "collateral_index SOFR, the USD overnight rate" names
  // one index, while a currency without an overnight rate gets the general "a collateral_index of
  // a ... curve".
  const std::string index_to_write = overnight ? "collateral_index " + *overnight
                                               : "a collateral_index of a " + currency_code(collateral_currency) +
                                                     " curve";
  // Gives its own reason instead of a quanto clause, because the index fails in two roles here:
  // paying interest on the collateral and discounting the flows.
  throw other_currency_refusal({std::string(owner) + " collateral_index " + collateral_index.to_string(),
                                held_as(collateral_index, *held), "collateral_currency", collateral_currency,
                                "whose collateral it would remunerate and whose flows it would discount",
                                index_to_write + ", or collateral_currency " + currency_code(*held)});
}

}  // namespace corvane
