#include "instruments/rates/make_cap_floor.hpp"

#include <utility>
#include <vector>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"
#include "time/schedule.hpp"

namespace corvane {

MakeCapFloor MakeCapFloor::with_identifier(std::string v) const {
  return with_field(*this, &MakeCapFloor::identifier_, std::move(v));
}
MakeCapFloor MakeCapFloor::with_strike(double v) const {
  return with_field(*this, &MakeCapFloor::strike_, v);
}
MakeCapFloor MakeCapFloor::with_notional(double v) const {
  return with_field(*this, &MakeCapFloor::notional_, v);
}
MakeCapFloor MakeCapFloor::with_calendar(Calendar v) const {
  return with_field(*this, &MakeCapFloor::calendar_, std::move(v));
}
MakeCapFloor MakeCapFloor::with_market_index(MarketIndex v) const {
  return with_field(*this, &MakeCapFloor::market_index_, std::move(v));
}
MakeCapFloor MakeCapFloor::with_rate_definition(RateDefinition v) const {
  return with_field(*this, &MakeCapFloor::rate_definition_, v);
}
MakeCapFloor MakeCapFloor::with_start_date(Date v) const {
  return with_field(*this, &MakeCapFloor::start_date_, v);
}
MakeCapFloor MakeCapFloor::with_maturity_date(Date v) const {
  return with_field(*this, &MakeCapFloor::maturity_date_, v);
}
MakeCapFloor MakeCapFloor::with_frequency(Frequency v) const {
  return with_field(*this, &MakeCapFloor::frequency_, v);
}
MakeCapFloor MakeCapFloor::with_cap_floor_type(CapFloorType v) const {
  return with_field(*this, &MakeCapFloor::cap_floor_type_, v);
}
MakeCapFloor MakeCapFloor::with_end_of_month(bool v) const {
  return with_field(*this, &MakeCapFloor::end_of_month_, v);
}
MakeCapFloor MakeCapFloor::with_business_day_convention(BusinessDayConvention v) const {
  return with_field(*this, &MakeCapFloor::business_day_convention_, v);
}
MakeCapFloor MakeCapFloor::with_date_generation_rule(DateGenerationRule v) const {
  return with_field(*this, &MakeCapFloor::date_generation_rule_, v);
}
MakeCapFloor MakeCapFloor::with_currency(Currency v) const {
  return with_field(*this, &MakeCapFloor::currency_, v);
}

CapFloor MakeCapFloor::build() const {
  const double notional = required(notional_, "Notional");
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const double strike = required(strike_, "Strike");
  const Currency currency = required(currency_, "Currency");
  const MarketIndex& index = required(market_index_, "Market index");
  const std::string& identifier = required(identifier_, "Identifier");
  const CapFloorType type = required(cap_floor_type_, "CapFloorType");
  require_rate_index(index);
  require_finite(strike, "Strike");
  require_finite(notional, "Notional");
  // The schedule builder keeps a single date for a maturity on or before the start; say
  // what is wrong with the terms rather than only that the schedule is short.
  if (!(maturity > start)) throw CvError::invalid_value("CapFloor maturity date must be after start date");

  const BusinessDayConvention convention = business_day_convention_.value_or(BusinessDayConvention::ModifiedFollowing);
  const Schedule schedule = MakeSchedule(start, maturity)
                                .with_frequency(frequency_.value_or(Frequency::Quarterly))
                                .with_calendar(calendar_.value_or(Calendar::null_calendar()))
                                .with_convention(convention)
                                .with_termination_date_convention(convention)
                                .with_rule(date_generation_rule_.value_or(DateGenerationRule::Backward))
                                .with_end_of_month(end_of_month_.value_or(false))
                                .build();
  const std::vector<Date>& dates = schedule.dates();
  if (dates.size() < 2) throw CvError::invalid_value("CapFloor schedule must have at least two dates");

  const CapletFloorletType payoff = type == CapFloorType::Cap ? CapletFloorletType::Caplet : CapletFloorletType::Floorlet;
  std::vector<CapletFloorlet> caplets;
  caplets.reserve(dates.size() - 1);
  for (std::size_t i = 0; i + 1 < dates.size(); ++i) {
    // No fixing or payment lag: each period fixes on its start and pays on its end.
    caplets.emplace_back(Strike::absolute(strike), identifier + ":" + dates[i].to_string() + "-" + dates[i + 1].to_string(),
                         index, dates[i], dates[i], dates[i + 1], dates[i + 1], payoff, currency);
  }
  return CapFloor(Strike::absolute(strike), identifier, std::move(caplets), index, dates.front(), dates.back(), type,
                  currency);
}

}  // namespace corvane
