// MakeCapFloor: the builder of a cap or floor: it rolls the schedule from the start to
// the maturity date and makes one caplet or floorlet per period, fixing and accruing from
// the period's start and paying at its end.
//
//   CapFloor cap = MakeCapFloor().with_identifier("USD-CAP-1Y").with_notional(1e7).with_strike(0.05)
//                      .with_start_date(Date(2024, 1, 15)).with_maturity_date(Date(2025, 1, 15))
//                      .with_currency(Currency::USD).with_market_index(MarketIndexKind::TermSOFR3m)
//                      .with_cap_floor_type(CapFloorType::Cap).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "instruments/rates/cap_floor_terms.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"

namespace corvane {

class MakeCapFloor {
 public:
  MakeCapFloor() = default;
  explicit MakeCapFloor(CapFloorTerms terms) : terms_(std::move(terms)) {}
  const CapFloorTerms& terms() const { return terms_; }

  [[nodiscard]] MakeCapFloor with_identifier(std::string identifier) const {
    return with_term(*this, &CapFloorTerms::identifier, std::move(identifier));
  }
  // Rates may be negative, so any finite strike is accepted.
  [[nodiscard]] MakeCapFloor with_strike(double strike) const { return with_strike(Strike::absolute(strike)); }
  // Each caplet's strike by this rule: Atm at its forward F, Relative(x) at F (1 + x).
  [[nodiscard]] MakeCapFloor with_strike(Strike strike) const {
    return with_term(*this, &CapFloorTerms::strike, strike);
  }
  // Required, but kept by the position rather than the cap.
  [[nodiscard]] MakeCapFloor with_notional(double notional) const {
    return with_term(*this, &CapFloorTerms::notional, notional);
  }
  [[nodiscard]] MakeCapFloor with_calendar(Calendar calendar) const {
    return with_term(*this, &CapFloorTerms::calendar, std::move(calendar));
  }
  [[nodiscard]] MakeCapFloor with_market_index(MarketIndex index) const {
    return with_term(*this, &CapFloorTerms::market_index, std::move(index));
  }
  // Accepted for symmetry with the other rate builders; the caplets carry none.
  [[nodiscard]] MakeCapFloor with_rate_definition(RateDefinition definition) const {
    return with_term(*this, &CapFloorTerms::rate_definition, definition);
  }
  [[nodiscard]] MakeCapFloor with_start_date(Date date) const {
    return with_term(*this, &CapFloorTerms::start_date, date);
  }
  [[nodiscard]] MakeCapFloor with_maturity_date(Date date) const {
    return with_term(*this, &CapFloorTerms::maturity_date, date);
  }
  // Quarterly when unset.
  [[nodiscard]] MakeCapFloor with_frequency(Frequency frequency) const {
    return with_term(*this, &CapFloorTerms::frequency, frequency);
  }
  [[nodiscard]] MakeCapFloor with_cap_floor_type(CapFloorType type) const {
    return with_term(*this, &CapFloorTerms::cap_floor_type, type);
  }
  [[nodiscard]] MakeCapFloor with_end_of_month(bool end_of_month) const {
    return with_term(*this, &CapFloorTerms::end_of_month, end_of_month);
  }
  // ModifiedFollowing when unset, for every date including the last.
  [[nodiscard]] MakeCapFloor with_business_day_convention(BusinessDayConvention convention) const {
    return with_term(*this, &CapFloorTerms::business_day_convention, convention);
  }
  // Backward when unset.
  [[nodiscard]] MakeCapFloor with_date_generation_rule(DateGenerationRule rule) const {
    return with_term(*this, &CapFloorTerms::date_generation_rule, rule);
  }
  [[nodiscard]] MakeCapFloor with_currency(Currency currency) const {
    return with_term(*this, &CapFloorTerms::currency, currency);
  }

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Strike",
  // "Currency", "Market index", "Identifier", "CapFloorType". InvalidValue "Index is not
  // rate index", a market index of another currency (require_rate_index_of_currency),
  // "Strike must be finite, got {}", "Notional must be finite, got {}", "CapFloor
  // '{identifier}': maturity date {} must be after its start date {}", "CapFloor schedule
  // must have at least two dates"; the schedule builder's errors pass through. Caplet
  // identifiers read "{cap}:{start}-{end}".
  CapFloor build() const;

 private:
  CapFloorTerms terms_;
};

}  // namespace corvane
