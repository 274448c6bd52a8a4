// The curve elements of a pricing context: discount, dividend and credit curves, each an AD
// curve under the market index it was built for.
//
//   const DiscountCurveElement& sofr = curves.at(MarketIndexKind::SOFR);  const Dual df = sofr.curve().discount_factor(d);
#pragma once

#include <memory>

#include "currencies/currency.hpp"
#include "indices/market_element.hpp"
#include "rates/ad_curve_element.hpp"

namespace corvane {

struct DiscountCurveElement : MarketElement<ADCurveElement> {
  using MarketElement::MarketElement;
  const ADCurveElement& curve() const { return object(); }
  ADCurveElement& curve_mut() const { return object_mut(); }
};

struct DividendCurveElement : MarketElement<ADCurveElement> {
  using MarketElement::MarketElement;
  const ADCurveElement& curve() const { return object(); }
  ADCurveElement& curve_mut() const { return object_mut(); }
};

// Survival probabilities, held as a discount-factor curve, with the recovery rate the
// curve was stripped with (pricing a CDS on the curve with another recovery would not
// reprice the quotes it came from) and the currency of those quotes (a CDS of another
// currency on it would be a quanto CDS, which corvane does not price).
struct CreditCurveElement : MarketElement<ADCurveElement> {
  CreditCurveElement(MarketIndex market_index, std::shared_ptr<ADCurveElement> curve, double recovery,
                     Currency currency)
      : MarketElement(std::move(market_index), std::move(curve)), recovery_(recovery), currency_(currency) {}
  const ADCurveElement& curve() const { return object(); }
  ADCurveElement& curve_mut() const { return object_mut(); }
  double recovery() const { return recovery_; }
  Currency currency() const { return currency_; }

 private:
  double recovery_;
  Currency currency_;
};

}  // namespace corvane
