/*
 * Turns a set of cap or floor terms into a CapFloor. The mandatory terms are all read first, then
 * values are checked, and only then are the optional terms given defaults and the dates generated.
 * The rolled dates, not the requested ones, set the caplet periods and the two end dates handed to
 * the finished product.
 */
#include "instruments/rates/make_cap_floor.hpp"

#include <utility>
#include <vector>

#include "indices/index_currency.hpp"
#include "instruments/product_checks.hpp"
#include "time/schedule.hpp"

namespace corvane {


CapFloor MakeCapFloor::build() const {
  const double notional = required(terms_.notional, "Notional");
  const Date start = required(terms_.start_date, "Start date");
  const Date maturity = required(terms_.maturity_date, "Maturity date");
  const Strike strike = required(terms_.strike, "Strike");
  const Currency currency = required(terms_.currency, "Currency");
  const MarketIndex& index = required(terms_.market_index, "Market index");
  const std::string& identifier = required(terms_.identifier, "Identifier");
  const CapFloorType type = required(terms_.cap_floor_type, "CapFloorType");
  // Runs after all the required() reads, so a missing term is reported ahead of an index of the
  // wrong currency or a NaN strike.
  require_rate_index_of_currency(index, "market_index", currency, "currency");
  require_finite(strike.value(), "Strike");
  require_finite(notional, "Notional");
  require_maturity_after_start("CapFloor", identifier, start, maturity);

  const BusinessDayConvention convention = terms_.business_day_convention.value_or(BusinessDayConvention::ModifiedFollowing);
  const Schedule schedule = MakeSchedule(start, maturity)
                                .with_frequency(terms_.frequency.value_or(Frequency::Quarterly))
                                .with_calendar(terms_.calendar.value_or(Calendar::null_calendar()))
                                .with_convention(convention)
                                .with_termination_date_convention(convention)
                                .with_rule(terms_.date_generation_rule.value_or(DateGenerationRule::Backward))
                                .with_end_of_month(terms_.end_of_month.value_or(false))
                                .build();
  const std::vector<Date>& dates = schedule.dates();
  // Two dates make one period. The check also keeps size() - 1 below from wrapping around on an
  // empty list, and front() and back() valid.
  if (dates.size() < 2) throw CvError::invalid_value("CapFloor schedule must have at least two dates");

  const CapletFloorletType payoff = type == CapFloorType::Cap ? CapletFloorletType::Caplet : CapletFloorletType::Floorlet;
  std::vector<CapletFloorlet> caplets;
  caplets.reserve(dates.size() - 1);
  // The bound pairs each date with its successor: five dates give four periods, the last from
  // dates[3] to dates[4].
  for (std::size_t i = 0; i + 1 < dates.size(); ++i) {
    // No fixing or payment lag: each period fixes on its start and pays on its end.
    caplets.emplace_back(strike, identifier + ":" + dates[i].to_string() + "-" + dates[i + 1].to_string(),
                         index, dates[i], dates[i], dates[i + 1], dates[i + 1], payoff, currency);
  }
  return CapFloor(strike, identifier, std::move(caplets), index, dates.front(), dates.back(), type,
                  currency);
}

}  // namespace corvane
