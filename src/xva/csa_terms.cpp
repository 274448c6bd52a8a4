/*
 * Checks a client's collateral agreement as it is made, read or validated, and words the warning
 * for margin amounts that have no effect. The rule on the collateral index runs on both ways in,
 * the constructor and read. The funding index is set after construction, so its rule runs at the
 * end of read and again in validate. Read leaves the margin amounts unchecked: only validate makes
 * sure that they are finite and non-negative.
 */
#include "xva/csa_terms.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "indices/index_currency.hpp"
#include "indices/rate_index_details.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Positive infinity satisfies the comparison, so it takes the isfinite test to refuse it.
void require_margin_amount(double amount, const char* field) {
  // -0.0 >= 0.0 holds, so a negative zero passes; NaN fails the comparison.
  if (!std::isfinite(amount) || !(amount >= 0.0)) {
    throw CvError::invalid_value(std::string("CSA ") + field + " must be finite and non-negative");
  }
}

// The funding spread is what the funding curve pays beyond the collateral curve, both rates of
// the collateral currency: a EUR rate beyond a USD one is the gap between two currencies'
// rates, no cost of funding. An index of no currency (a curve the context names) is taken as
// the collateral currency's, as a collateral index is.
void require_funding_index_of_collateral_currency(const CsaTerms& terms) {
  if (!terms.funding_index) return;
  const std::optional<Currency> currency = curve_currency(*terms.funding_index);
  if (!currency || *currency == terms.collateral_currency) return;
  const std::string what = held_as(*terms.funding_index, *currency);
  throw other_currency_refusal(
      {"CSA funding_index " + terms.funding_index->to_string(), what, "collateral_currency", terms.collateral_currency,
       "and the funding spread is the funding curve's forward rate beyond that of the collateral curve " +
           terms.collateral_index.to_string() + ", so " + what + " beyond a " +
           currency_code(terms.collateral_currency) + " rate is the gap between two currencies' rates, not a cost " +
           "of funding",
       "a funding_index of a " + currency_code(terms.collateral_currency) +
           " curve, or give the spread as funding_spread or funding_spread_curve"});
}

}  // namespace

CsaTerms::CsaTerms(MarketIndex collateral_index, Currency collateral_currency)
    : collateral_index(std::move(collateral_index)), collateral_currency(collateral_currency) {
  // The parameters hide the members of the same names, and the index parameter has been moved from
  // by now, so the check must go through this.
  require_collateral_index_of_currency("CSA", this->collateral_index, this->collateral_currency);
}

CsaTerms CsaTerms::read(RecordReader& r) {
  std::optional<MarketIndex> collateral_index;
  std::optional<Currency> collateral_currency;
  // The constructor needs an index and a currency that agree, so a matching pair holds the place
  // until the values read replace it. Those go into optionals first, and both are required fields,
  // which is what the dereferences below rest on.
  CsaTerms terms{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
  r.read_struct("CsaTerms",
                {required_field("collateral_index", collateral_index),
                 required_field("collateral_currency", collateral_currency),
                 defaulted_field("variation_margin", terms.variation_margin),
                 defaulted_field("counterparty_threshold", terms.counterparty_threshold),
                 defaulted_field("own_threshold", terms.own_threshold),
                 defaulted_field("minimum_transfer_amount", terms.minimum_transfer_amount),
                 required_field("credit_spread", terms.credit_spread), required_field("recovery", terms.recovery),
                 defaulted_field("funding_spread", terms.funding_spread),
                 optional_field("funding_spread_curve", terms.funding_spread_curve),
                 optional_field("funding_index", terms.funding_index),
                 optional_field("credit_index", terms.credit_index)});
  require_collateral_index_of_currency("CSA", *collateral_index, *collateral_currency);
  terms.collateral_index = std::move(*collateral_index);
  terms.collateral_currency = *collateral_currency;
  // Comes after the collateral currency is assigned, since the rule compares with it; any earlier
  // and a funding index would be held against the placeholder USD.
  require_funding_index_of_collateral_currency(terms);
  return terms;
}

void CsaTerms::validate() const {
  require_margin_amount(counterparty_threshold, "counterparty_threshold");
  require_margin_amount(own_threshold, "own_threshold");
  require_margin_amount(minimum_transfer_amount, "minimum_transfer_amount");
  require_funding_index_of_collateral_currency(*this);
}

std::optional<std::string> CsaTerms::unused_margin_amounts() const {
  if (variation_margin) return std::nullopt;
  std::vector<std::string> given;
  const auto note = [&](const char* field, double amount) {
    // Negative zero compares equal to 0.0 and is left out, while NaN differs from every number and
    // is listed.
    if (amount != 0.0) given.push_back(std::string(field) + "=" + plain_number_text(amount));
  };
  note("counterparty_threshold", counterparty_threshold);
  note("own_threshold", own_threshold);
  note("minimum_transfer_amount", minimum_transfer_amount);
  if (given.empty()) return std::nullopt;
  std::string text = given.front();
  // The separator depends on whether the entry is the last: two entries read "a and b", three read
  // "a, b and c".
  for (std::size_t i = 1; i < given.size(); ++i) text += (i + 1 == given.size() ? " and " : ", ") + given[i];
  const bool one = given.size() == 1;
  return text + (one ? " is" : " are") +
         " not applied: variation_margin is false, so no collateral is called; set variation_margin to true to "
         "apply " + (one ? "it" : "them");
}

}  // namespace corvane
