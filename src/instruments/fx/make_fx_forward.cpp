#include "instruments/fx/make_fx_forward.hpp"

#include <utility>

#include "indices/fx_pair.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

FxForward MakeFxForward::build() const {
  if (!terms_.identifier) throw CvError::value_not_set("Identifier");
  if (!terms_.delivery_date) throw CvError::value_not_set("Delivery date");
  if (!terms_.base_currency) throw CvError::value_not_set("Base currency");
  if (!terms_.quote_currency) throw CvError::value_not_set("Quote currency");
  // One currency makes no exchange: refused as an FX option on it is, by its pair.
  (void)FxPair(*terms_.base_currency, *terms_.quote_currency);
  if (!terms_.forward_price && !terms_.forward_points) throw CvError::value_not_set("Either forward price or forward points");
  // An outright rate is units of one currency per unit of another, so only a positive
  // number is a price; points are a difference of rates and may take either sign.
  if (terms_.forward_price) require_finite_positive(*terms_.forward_price, "Forward price");
  if (terms_.forward_points) require_finite(*terms_.forward_points, "Forward points");
  const bool non_deliverable = terms_.settlement_currency.has_value();
  if (non_deliverable && *terms_.fixing_date > *terms_.delivery_date) {
    throw CvError::invalid_value("NDF fixing date cannot be after delivery date");
  }
  return FxForward(terms_.forward_price, terms_.forward_points, *terms_.identifier, non_deliverable, terms_.settlement_currency, terms_.fixing_date,
                   *terms_.delivery_date, terms_.day_counter.value_or(DayCounter::Actual360), *terms_.base_currency, *terms_.quote_currency);
}

}  // namespace corvane
