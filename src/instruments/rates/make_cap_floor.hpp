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

#include "instruments/rates/cap_floor.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"

namespace corvane {

class MakeCapFloor {
 public:
  [[nodiscard]] MakeCapFloor with_identifier(std::string identifier) const;
  // Rates may be negative, so any finite strike is accepted.
  [[nodiscard]] MakeCapFloor with_strike(double strike) const;
  // Required, but kept by the position rather than the cap.
  [[nodiscard]] MakeCapFloor with_notional(double notional) const;
  [[nodiscard]] MakeCapFloor with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeCapFloor with_market_index(MarketIndex index) const;
  // Accepted for symmetry with the other rate builders; the caplets carry none.
  [[nodiscard]] MakeCapFloor with_rate_definition(RateDefinition definition) const;
  [[nodiscard]] MakeCapFloor with_start_date(Date date) const;
  [[nodiscard]] MakeCapFloor with_maturity_date(Date date) const;
  // Quarterly when unset.
  [[nodiscard]] MakeCapFloor with_frequency(Frequency frequency) const;
  [[nodiscard]] MakeCapFloor with_cap_floor_type(CapFloorType type) const;
  [[nodiscard]] MakeCapFloor with_end_of_month(bool end_of_month) const;
  // ModifiedFollowing when unset, for every date including the last.
  [[nodiscard]] MakeCapFloor with_business_day_convention(BusinessDayConvention convention) const;
  // Backward when unset.
  [[nodiscard]] MakeCapFloor with_date_generation_rule(DateGenerationRule rule) const;
  [[nodiscard]] MakeCapFloor with_currency(Currency currency) const;

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Strike",
  // "Currency", "Market index", "Identifier", "CapFloorType". InvalidValue "Index is not rate index", "Strike must
  // be finite, got {}", "Notional must be finite, got {}", "CapFloor maturity date must
  // be after start date", "CapFloor schedule must have at least two dates"; the schedule
  // builder's errors pass through. Caplet identifiers read "{cap}:{start}-{end}".
  CapFloor build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> strike_;
  std::optional<double> notional_;
  std::optional<Calendar> calendar_;
  std::optional<MarketIndex> market_index_;
  std::optional<RateDefinition> rate_definition_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Frequency> frequency_;
  std::optional<CapFloorType> cap_floor_type_;
  std::optional<bool> end_of_month_;
  std::optional<BusinessDayConvention> business_day_convention_;
  std::optional<DateGenerationRule> date_generation_rule_;
  std::optional<Currency> currency_;
};

}  // namespace corvane
