/*
 * Looks up a discount index by currency in an ordered table and, where the table has no entry,
 * builds an error that shows the call to write. with_risk_free_index fills the table and checks
 * each index's currency on entry, so index_for can return an entry without checking it again.
 * index_for tests the asset class first, then the thing's own index if preferred, then the table.
 * The refusal text is assembled from the same table, so its example keeps the entries already
 * configured.
 */
#include "discounting/fixed_income_discount_policy.hpp"

#include <optional>
#include <string>

#include "indices/index_currency.hpp"
#include "indices/rate_index_details.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

FixedIncomeDiscountPolicy FixedIncomeDiscountPolicy::with_risk_free_index(Currency currency, MarketIndex index) && {
  // An index of no currency gives an empty optional and passes. The check comes before the
  // insertion, so a refused index leaves the table as it was.
  if (const std::optional<Currency> held = curve_currency(index); held && *held != currency) {
    throw other_currency_refusal({"FixedIncomeDiscountPolicy risk-free index " + index.to_string(),
                                  held_as(index, *held), "the currency it is given for", currency,
                                  no_quanto_discounting(currency, *held),
                                  "a risk-free index of a " + currency_code(currency) + " curve for " +
                                      currency_code(currency) + " " + discount_curves_for(currency, *held)});
  }
  risk_free_indices_.insert_or_assign(currency, std::move(index));
  return std::move(*this);
}

FixedIncomeDiscountPolicy FixedIncomeDiscountPolicy::with_risk_free_index(Currency currency,
                                                                          MarketIndex index) const& {
  // Works on a copy, a temporary that selects the && overload, so this policy keeps its own table
  // whether the call succeeds or throws.
  return FixedIncomeDiscountPolicy(*this).with_risk_free_index(currency, std::move(index));
}

namespace {

// The risk-free indices with `currency` added on its overnight rate, as the Python call that
// makes such a policy writes them; none where the currency has no overnight rate or an entry
// is no rate index (a collateral curve's display text is not a name the call reads).
template <class Entries>
std::optional<std::string> policy_call_with(const Entries& entries, Currency currency, const MarketIndex& overnight) {
  std::string call = "FixedIncomeDiscountPolicy({";
  const auto add_entry = [&call](Currency code, const MarketIndex& index) {
    call.append("\"").append(as_str(code)).append("\": \"").append(index.to_string()).append("\"");
  };
  for (const auto& [code, index] : entries) {
    // One entry that cannot be written gives up the whole example, since leaving it out would
    // suggest a policy that loses a configured currency.
    if (!index.is_rate_index()) return std::nullopt;
    add_entry(code, index);
    call.append(", ");
  }
  // Added last and without a search for a duplicate: index_for gets here only after the table had
  // no entry for this currency. With USD on SOFR held and EUR missing, the call lists USD first
  // and EUR second.
  add_entry(currency, overnight);
  return call.append("})");
}

}  // namespace

CvError FixedIncomeDiscountPolicy::no_risk_free_index(Currency currency) const {
  const std::string code(as_str(currency));
  std::string text = "No risk-free index configured for currency " + code +
                     ": give the PricingContext a fixed_income_policy that names one for " + code;
  if (const std::optional<MarketIndex> overnight = overnight_index(currency)) {
    // Both conditions must hold for the example to appear; otherwise the sentence continues
    // directly with the discount_index alternative and still reads whole.
    if (const std::optional<std::string> call = policy_call_with(risk_free_indices_, currency, *overnight)) {
      text += ", such as " + *call + " (" + overnight->to_string() + " being the " + code + " overnight rate)";
    }
  }
  text += ", or give the instrument its own discount_index";
  // Without the preference the instrument's own index is never read.
  if (!prefer_instrument_index_) text += " under a fixed_income_policy with prefer_instrument_index=True";
  return CvError::invalid_value(std::move(text) + " (a curve the context bootstraps, in either case)");
}

std::variant<MarketIndex, CvError> FixedIncomeDiscountPolicy::index_for(const Discountable& thing) const {
  const AssetClass asset_class = thing.asset_class();
  if (asset_class != AssetClass::FixedIncome) {
    return CvError::invalid_value("Unsupported asset class for FixedIncomeDiscountPolicy: " +
                                  std::string(name(asset_class)));
  }
  if (prefer_instrument_index_) {
    // Returned ahead of the table, so a thing with its own index is answered even when its
    // currency has no entry. Without one, control falls through to the table.
    if (std::optional<MarketIndex> own = thing.discount_index()) return std::move(*own);
  }
  const Currency currency = thing.currency();
  const auto found = risk_free_indices_.find(currency);
  if (found == risk_free_indices_.end()) {
    return no_risk_free_index(currency);
  }
  // Returns a copy, so the caller may move from the answer without touching the table.
  return found->second;
}

std::vector<MarketIndex> FixedIncomeDiscountPolicy::discount_indices() const {
  std::vector<MarketIndex> indices;
  indices.reserve(risk_free_indices_.size());
  for (const auto& [currency, index] : risk_free_indices_) indices.push_back(index);
  return indices;
}

}  // namespace corvane
