#include "instruments/equity/make_equity_forward.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

MakeEquityForward MakeEquityForward::with_identifier(std::string v) const {
  return with_field(*this, &MakeEquityForward::identifier_, std::move(v));
}
MakeEquityForward MakeEquityForward::with_market_index(MarketIndex v) const {
  return with_field(*this, &MakeEquityForward::market_index_, std::move(v));
}
MakeEquityForward MakeEquityForward::with_delivery_date(Date v) const {
  return with_field(*this, &MakeEquityForward::delivery_date_, v);
}
MakeEquityForward MakeEquityForward::with_strike(double v) const {
  return with_field(*this, &MakeEquityForward::strike_, v);
}
MakeEquityForward MakeEquityForward::with_day_counter(DayCounter v) const {
  return with_field(*this, &MakeEquityForward::day_counter_, v);
}
MakeEquityForward MakeEquityForward::with_currency(Currency v) const {
  return with_field(*this, &MakeEquityForward::currency_, v);
}

EquityForward MakeEquityForward::build() const {
  if (!identifier_) throw CvError::value_not_set("Identifier");
  if (!market_index_) throw CvError::value_not_set("Market index");
  if (!delivery_date_) throw CvError::value_not_set("Delivery date");
  if (!strike_) throw CvError::value_not_set("Strike");
  if (!currency_) throw CvError::value_not_set("Currency");
  require_finite(*strike_, "Strike");
  return EquityForward(*identifier_, *market_index_, *strike_, *delivery_date_,
                       day_counter_.value_or(DayCounter::Actual360), *currency_);
}

}  // namespace corvane
