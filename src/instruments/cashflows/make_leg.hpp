// MakeLeg: the builder of every leg of a swap, deposit, note or bond. From a few terms
// (dates or tenor, payment frequency, calendar and conventions, a notional with its
// payment structure, and a fixed rate, or an index with a spread and optional caplet and
// floorlet strikes) it generates the schedule, the notional profile and the cash flows.
//
//   Leg<double> leg = MakeLeg<double>(AssetClass::InterestRate)
//                         .with_start_date(Date(2024, 1, 15)).with_tenor(Period(5, TimeUnit::Years))
//                         .with_payment_frequency(Frequency::Annual).with_notional(1e6)
//                         .with_payment_structure(PaymentStructure::Bullet).with_rate_type(RateType::Fixed)
//                         .with_rate(rate).with_side(Side::LongReceive).with_currency(Currency::EUR).build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"
#include "instruments/asset_class.hpp"
#include "instruments/side.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "time/calendar.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/period.hpp"

namespace corvane {

// The kind of rate a leg is asked for.
enum class RateType : std::uint8_t { Fixed, Floating };
// The kind of coupons a leg gets: a floating leg with a caplet or floorlet strike is
// OptionEmbedded.
enum class LegType : std::uint8_t { Fixed, Floating, OptionEmbedded };

template <Scalar T>
class MakeLeg {
 public:
  // Every setting but the asset class starts unset.
  explicit MakeLeg(AssetClass asset_class);

  // Each setter replaces one setting. Defaults applied by build: leg id 0, the null
  // calendar, Unadjusted, no end-of-month rolling, the Forward rule for Bullet legs and
  // Backward for the others, end date = start date + tenor, no discount index.
  [[nodiscard]] MakeLeg with_start_date(Date date) const;
  [[nodiscard]] MakeLeg with_end_date(Date date) const;
  [[nodiscard]] MakeLeg with_tenor(Period tenor) const;
  [[nodiscard]] MakeLeg with_first_coupon_date(Date date) const;
  [[nodiscard]] MakeLeg with_payment_frequency(Frequency frequency) const;
  // Nothing clears the calendar (and the indices below).
  [[nodiscard]] MakeLeg with_calendar(std::optional<Calendar> calendar) const;
  [[nodiscard]] MakeLeg with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeLeg with_date_generation_rule(DateGenerationRule rule) const;
  [[nodiscard]] MakeLeg with_end_of_month(bool end_of_month) const;
  // True: every flow is paid on its schedule date moved to a business day by the calendar
  // and business-day convention, while the periods accrue between the schedule dates as
  // they stand. The schedule adjusts every date but its last, so what moves is what falls
  // due on an end date that is no business day. Unset: flows are paid on the schedule dates.
  [[nodiscard]] MakeLeg with_payments_on_business_days(bool on_business_days) const;
  [[nodiscard]] MakeLeg with_notional(double notional) const;
  [[nodiscard]] MakeLeg with_payment_structure(PaymentStructure structure) const;
  [[nodiscard]] MakeLeg with_rate_type(RateType rate_type) const;
  // Fixed coupons accrue under the rate definition's day counter; the leg keeps the rate.
  [[nodiscard]] MakeLeg with_rate(InterestRate<T> rate) const;
  // Over Dual the leg's spread and every coupon's spread are this one number.
  [[nodiscard]] MakeLeg with_spread(T spread) const;
  // Strikes bound the index fixing before the spread is added.
  [[nodiscard]] MakeLeg with_floorlet_strike(double strike) const;
  [[nodiscard]] MakeLeg with_caplet_strike(double strike) const;
  [[nodiscard]] MakeLeg with_forward_index(std::optional<MarketIndex> index) const;
  [[nodiscard]] MakeLeg with_discount_index(std::optional<MarketIndex> index) const;
  // Explicit principal flows of an Other leg, by payment date.
  [[nodiscard]] MakeLeg with_disbursements(std::map<Date, double> disbursements) const;
  [[nodiscard]] MakeLeg with_redemptions(std::map<Date, double> redemptions) const;
  [[nodiscard]] MakeLeg with_side(Side side) const;
  [[nodiscard]] MakeLeg with_currency(Currency currency) const;
  [[nodiscard]] MakeLeg with_leg_id(std::size_t leg_id) const;

  // From the rate type and the strikes: ValueNotSet "Rate type"; InvalidValue "Caplet and
  // floorlet strikes should not be set for fixed rate leg"; "Equal payments structure is
  // not compatible with floating rate leg".
  LegType check_leg_type() const;

  // The leg, or the first failure: CvError::ValueNotSet for a missing setting, by name,
  // in this order: "Structure", "Payment frequency", "Side", "Currency", "Rate type",
  // "Start date", "Tenor" (without an end date), "Notional", "Schedule dates", then
  // "Rate", "Spread" and "Forward Market Index" where the coupons need them, and
  // "Disbursements" and "Redemptions" for an Other leg; CvError::InvalidValue for a bad
  // combination: check_leg_type's, "End date {end} is before start date {start}", "First
  // coupon date must be after start date", "Notional must be finite, got {}", "Redemption
  // count exceeds u32", "Notional and redemption must be equal"; the schedule builder's
  // and the generators' errors pass through unchanged.
  //
  // Cash-flow order: Bullet: disbursement, redemption, coupons. EqualRedemptions and
  // EqualPayments: disbursement, coupons, one redemption per period. Zero: disbursement
  // and redemption. Other: disbursements then redemptions, each in date order.
  Leg<T> build() const;

 private:
  // A copy of the builder with one setting replaced: the body of every setter.
  template <class Field, class V>
  MakeLeg with(std::optional<Field> MakeLeg::*setting, V&& value) const {
    MakeLeg builder = *this;
    builder.*setting = std::forward<V>(value);
    return builder;
  }

  std::vector<Date> schedule_dates(PaymentStructure structure) const;
  std::vector<Date> payment_dates(const std::vector<Date>& dates) const;
  double required_notional() const;
  void append_coupons(std::vector<CashflowType<T>>& cashflows, LegType leg_type, const std::vector<Date>& dates,
                      const std::vector<Date>& payment_dates, const std::vector<double>& notionals) const;
  Leg<T> build_explicit(Currency currency, Side side, std::size_t leg_id) const;

  AssetClass asset_class_;
  std::optional<Date> start_date_;
  std::optional<Date> end_date_;
  std::optional<Period> tenor_;
  std::optional<Date> first_coupon_date_;
  std::optional<Frequency> payment_frequency_;
  std::optional<Calendar> calendar_;
  std::optional<BusinessDayConvention> business_day_convention_;
  std::optional<DateGenerationRule> date_generation_rule_;
  std::optional<bool> end_of_month_;
  std::optional<bool> payments_on_business_days_;
  std::optional<double> notional_;
  std::optional<PaymentStructure> payment_structure_;
  std::optional<RateType> rate_type_;
  std::optional<InterestRate<T>> rate_;
  std::optional<T> spread_;
  std::optional<double> floorlet_strike_;
  std::optional<double> caplet_strike_;
  std::optional<MarketIndex> forward_index_;
  std::optional<MarketIndex> discount_index_;
  std::optional<std::map<Date, double>> disbursements_;
  std::optional<std::map<Date, double>> redemptions_;
  std::optional<Side> side_;
  std::optional<Currency> currency_;
  std::optional<std::size_t> leg_id_;
};

extern template class MakeLeg<double>;
extern template class MakeLeg<Dual>;

}  // namespace corvane
