// FixedIncomeDiscountPolicy: per-currency risk-free curves for bonds, notes and deposits,
// optionally overridden by the instrument's own discount index. Only fixed-income things
// are accepted: a swap or an option discounts under the CSA policy instead.
//
//   auto policy = FixedIncomeDiscountPolicy(true).with_risk_free_index(Currency::USD, MarketIndexKind::SOFR);
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "discounting/discount_policy.hpp"

namespace corvane {

class FixedIncomeDiscountPolicy final : public DiscountPolicy {
 public:
  explicit FixedIncomeDiscountPolicy(bool prefer_instrument_index) : prefer_instrument_index_(prefer_instrument_index) {}

  // Sets the risk-free index of `currency`, replacing an earlier one. The index must be a
  // curve of the currency's flows, as an instrument's own discount index must: a rate index
  // of the currency, a collateral curve of its flows (COLL:EUR/USD for EUR), or an index of
  // no currency (a curve the context names). Another currency's is refused, since a bond,
  // note or deposit in the currency would be discounted on it: InvalidValue
  // "FixedIncomeDiscountPolicy risk-free index SOFR is a USD rate, but the currency it is
  // given for is EUR, and corvane makes no quanto adjustment to discount EUR flows on a curve
  // of USD flows; write a risk-free index of a EUR curve for EUR (ESTR, the EUR overnight
  // rate, or COLL:EUR/USD, EUR flows under USD collateral)".
  [[nodiscard]] FixedIncomeDiscountPolicy with_risk_free_index(Currency currency, MarketIndex index) &&;
  [[nodiscard]] FixedIncomeDiscountPolicy with_risk_free_index(Currency currency, MarketIndex index) const&;

  // One index per configured currency, in ascending order of the currency code.
  std::vector<MarketIndex> discount_indices() const override;

  bool prefer_instrument_index() const { return prefer_instrument_index_; }

 private:
  // Refuses with InvalidValue "Unsupported asset class for FixedIncomeDiscountPolicy:
  // {class}" a thing that is not FixedIncome, and with "No risk-free index configured for
  // currency {code}: ..." one that neither its own index (if preferred) nor the table answers.
  std::variant<MarketIndex, CvError> index_for(const Discountable& thing) const override;
  // That refusal, with what to configure: "No risk-free index configured for currency EUR:
  // give the PricingContext a fixed_income_policy that names one for EUR, such as
  // FixedIncomeDiscountPolicy({"USD": "SOFR", "EUR": "ESTR"}) (ESTR being the EUR overnight
  // rate), or give the instrument its own discount_index (a curve the context bootstraps, in
  // either case)", the example left out for a currency without an overnight rate, and " under
  // a fixed_income_policy with prefer_instrument_index=True" before the parenthesis where the
  // instrument's own index is not preferred.
  CvError no_risk_free_index(Currency currency) const;

  // Ordered by code so that discount_indices reads the same in every run.
  struct CodeOrder {
    bool operator()(Currency a, Currency b) const { return as_str(a) < as_str(b); }
  };
  std::map<Currency, MarketIndex, CodeOrder> risk_free_indices_;
  bool prefer_instrument_index_;
};

}  // namespace corvane
