#include "instruments/fx/make_fx_forward.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

MakeFxForward MakeFxForward::with_identifier(std::string identifier) const {
  return with_field(*this, &MakeFxForward::identifier_, std::move(identifier));
}
MakeFxForward MakeFxForward::with_forward_price(double price) const {
  return with_field(*this, &MakeFxForward::forward_price_, price);
}
MakeFxForward MakeFxForward::with_forward_points(double points) const {
  return with_field(*this, &MakeFxForward::forward_points_, points);
}
MakeFxForward MakeFxForward::with_delivery_date(Date date) const {
  return with_field(*this, &MakeFxForward::delivery_date_, date);
}
MakeFxForward MakeFxForward::with_day_counter(DayCounter day_counter) const {
  return with_field(*this, &MakeFxForward::day_counter_, day_counter);
}
MakeFxForward MakeFxForward::with_base_currency(Currency currency) const {
  return with_field(*this, &MakeFxForward::base_currency_, currency);
}
MakeFxForward MakeFxForward::with_quote_currency(Currency currency) const {
  return with_field(*this, &MakeFxForward::quote_currency_, currency);
}
MakeFxForward MakeFxForward::with_deliverable() const {
  MakeFxForward b = *this;
  b.settlement_currency_.reset();
  b.fixing_date_.reset();
  return b;
}
MakeFxForward MakeFxForward::with_non_deliverable(Currency settlement_currency, Date fixing_date) const {
  MakeFxForward b = *this;
  b.settlement_currency_ = settlement_currency;
  b.fixing_date_ = fixing_date;
  return b;
}

FxForward MakeFxForward::build() const {
  if (!identifier_) throw CvError::value_not_set("Identifier");
  if (!delivery_date_) throw CvError::value_not_set("Delivery date");
  if (!base_currency_) throw CvError::value_not_set("Base currency");
  if (!quote_currency_) throw CvError::value_not_set("Quote currency");
  if (!forward_price_ && !forward_points_) throw CvError::value_not_set("Either forward price or forward points");
  // An outright rate is units of one currency per unit of another, so only a positive
  // number is a price; points are a difference of rates and may take either sign.
  if (forward_price_) require_finite_positive(*forward_price_, "Forward price");
  if (forward_points_) require_finite(*forward_points_, "Forward points");
  const bool non_deliverable = settlement_currency_.has_value();
  if (non_deliverable && *fixing_date_ > *delivery_date_) {
    throw CvError::invalid_value("NDF fixing date cannot be after delivery date");
  }
  return FxForward(forward_price_, forward_points_, *identifier_, non_deliverable, settlement_currency_, fixing_date_,
                   *delivery_date_, day_counter_.value_or(DayCounter::Actual360), *base_currency_, *quote_currency_);
}

}  // namespace corvane
