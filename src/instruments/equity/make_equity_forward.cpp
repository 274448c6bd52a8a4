#include "instruments/equity/make_equity_forward.hpp"

#include <utility>

#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

MakeEquityForward MakeEquityForward::with_identifier(std::string identifier) const {
  MakeEquityForward b = *this;
  b.identifier_ = std::move(identifier);
  return b;
}
MakeEquityForward MakeEquityForward::with_market_index(MarketIndex index) const {
  MakeEquityForward b = *this;
  b.market_index_ = std::move(index);
  return b;
}
MakeEquityForward MakeEquityForward::with_delivery_date(Date date) const {
  MakeEquityForward b = *this;
  b.delivery_date_ = date;
  return b;
}
MakeEquityForward MakeEquityForward::with_strike(double strike) const {
  MakeEquityForward b = *this;
  b.strike_ = strike;
  return b;
}
MakeEquityForward MakeEquityForward::with_day_counter(DayCounter day_counter) const {
  MakeEquityForward b = *this;
  b.day_counter_ = day_counter;
  return b;
}
MakeEquityForward MakeEquityForward::with_currency(Currency currency) const {
  MakeEquityForward b = *this;
  b.currency_ = currency;
  return b;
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
