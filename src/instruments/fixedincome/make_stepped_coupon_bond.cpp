/*
 * Builds a stepped-coupon bond from settings gathered one at a time. The with_ methods record
 * values and check nothing; build() does all the checking, rolls the dates, stretches the coupon
 * and percentage lists to one entry per period, and walks the periods to make the cash flows. The
 * dates must come first, since the number of periods decides how long the lists may be. The
 * finished leg goes to SteppedCouponBond together with the lists as the caller gave them, and its
 * constructor makes the last checks.
 */
#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The index a floating (or floored and capped) coupon definition forecasts on; null for a
// fixed one.
const MarketIndex* coupon_forward_index(const CashflowType<Dual>& coupon) {
  // The pointer returned refers into the coupon passed in, so it is valid only as long as that
  // coupon is.
  if (const auto* f = coupon.get_if<FloatingRateCoupon<Dual>>()) return &f->market_index();
  if (const auto* o = coupon.get_if<OptionEmbeddedCoupon<Dual>>()) return &o->market_index();
  return nullptr;
}

}  // namespace

// Stretches or cuts a list to an exact length: {0.04, 0.05} with count 4 gives 0.04, 0.05, 0.05,
// 0.05, while {1.0, 0.5, 0.25} with count 2 gives 1.0, 0.5. The cut is silent, so build() refuses
// lists that are too long before calling it.
template <class V>
std::vector<V> repeat_last(const std::vector<V>& values, std::size_t count) {
  if (values.empty()) throw CvError::invalid_value("Schedule list cannot be empty");
  std::vector<V> out;
  out.reserve(count);
  // Past the end of the list the index stays on the last entry. The empty check above keeps size()
  // - 1 from wrapping round.
  for (std::size_t i = 0; i < count; ++i) out.push_back(values[std::min(i, values.size() - 1)]);
  return out;
}

// The template body lives in this source file, so other sources can link to these two element
// types only; a new one needs its own line here.
template std::vector<double> repeat_last(const std::vector<double>&, std::size_t);
template std::vector<CashflowType<Dual>> repeat_last(const std::vector<CashflowType<Dual>>&, std::size_t);

// Like the other with_ methods, this is const and hands back a builder with the one field set, so
// the result must be kept; the builder it is called on stays as it was.
MakeSteppedCouponBond MakeSteppedCouponBond::with_units(double v) const {
  return with_field(*this, &MakeSteppedCouponBond::units_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_notional(double v) const {
  return with_field(*this, &MakeSteppedCouponBond::notional_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_coupons(std::vector<CashflowType<Dual>> v) const {
  return with_field(*this, &MakeSteppedCouponBond::coupons_, std::move(v));
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_notional_percentages(std::vector<double> v) const {
  return with_field(*this, &MakeSteppedCouponBond::notional_percentages_, std::move(v));
}
// build() does not look at the calls itself; SteppedCouponBond's constructor validates them, sorts
// them and refuses overlaps.
MakeSteppedCouponBond MakeSteppedCouponBond::with_call_schedule(std::vector<CallScheduleEntry> v) const {
  return with_field(*this, &MakeSteppedCouponBond::call_schedule_, std::move(v));
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_identifier(std::string v) const {
  return with_field(*this, &MakeSteppedCouponBond::identifier_, std::move(v));
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_calendar(Calendar v) const {
  return with_field(*this, &MakeSteppedCouponBond::calendar_, std::move(v));
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_start_date(Date v) const {
  return with_field(*this, &MakeSteppedCouponBond::start_date_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_maturity_date(Date v) const {
  return with_field(*this, &MakeSteppedCouponBond::maturity_date_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_first_coupon_date(Date v) const {
  return with_field(*this, &MakeSteppedCouponBond::first_coupon_date_, v);
}
// Unlike the first coupon date, this one gets no range check of its own in build(); it goes
// straight to the schedule builder.
MakeSteppedCouponBond MakeSteppedCouponBond::with_next_to_last_coupon_date(Date v) const {
  return with_field(*this, &MakeSteppedCouponBond::next_to_last_coupon_date_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_payment_frequency(Frequency v) const {
  return with_field(*this, &MakeSteppedCouponBond::payment_frequency_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_end_of_month(bool v) const {
  return with_field(*this, &MakeSteppedCouponBond::end_of_month_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_coupon_day_counter(DayCounter v) const {
  return with_field(*this, &MakeSteppedCouponBond::coupon_day_counter_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_business_day_convention(BusinessDayConvention v) const {
  return with_field(*this, &MakeSteppedCouponBond::business_day_convention_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_termination_date_convention(BusinessDayConvention v) const {
  return with_field(*this, &MakeSteppedCouponBond::termination_date_convention_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_date_generation_rule(DateGenerationRule v) const {
  return with_field(*this, &MakeSteppedCouponBond::date_generation_rule_, v);
}
MakeSteppedCouponBond MakeSteppedCouponBond::with_currency(Currency v) const {
  return with_field(*this, &MakeSteppedCouponBond::currency_, v);
}

// Works in four stages: required terms and simple checks, the schedule, the two lists fitted to
// its periods, then the cash flows and the leg. Later stages index by period without further
// bounds checks, so they depend on the size checks made before them.
SteppedCouponBond MakeSteppedCouponBond::build() const {
  const Date start = required(start_date_, "Start date");
  const Date maturity = required(maturity_date_, "Maturity date");
  const double notional = required(notional_, "Notional");
  const std::string& identifier = required(identifier_, "Identifier");
  const Currency currency = required(currency_, "Currency");
  require_maturity_after_start("SteppedCouponBond", identifier, start, maturity);
  require_first_coupon_date_within("SteppedCouponBond", identifier, start, first_coupon_date_, maturity);
  // A positive notional also matters further down, where a redemption is added only if its amount
  // is above zero.
  if (!(std::isfinite(notional) && notional > 0.0)) {
    throw CvError::invalid_value("Stepped-coupon bond notional must be finite and positive");
  }
  // Runs over the list as given, before it is stretched, so the number in the message is the
  // position in the caller's own list and a repeated definition is checked once.
  for (std::size_t k = 0; k < coupons_.size(); ++k) {
    if (const MarketIndex* index = coupon_forward_index(coupons_[k])) {
      require_rate_index_of_currency(*index, "coupons[" + std::to_string(k) + "] index", currency, "currency");
    }
  }

  // Resolved once because the termination date falls back to this same value: setting just the
  // business-day convention governs the maturity date too.
  const BusinessDayConvention convention = business_day_convention_.value_or(BusinessDayConvention::Unadjusted);
  MakeSchedule schedule = MakeSchedule(start, maturity)
                              .with_frequency(payment_frequency_.value_or(Frequency::Semiannual))
                              .with_calendar(calendar_.value_or(Calendar::null_calendar()))
                              .with_convention(convention)
                              .with_termination_date_convention(termination_date_convention_.value_or(convention))
                              .with_rule(date_generation_rule_.value_or(DateGenerationRule::Backward))
                              .with_end_of_month(end_of_month_.value_or(false));
  if (first_coupon_date_) schedule = schedule.with_first_date(*first_coupon_date_);
  if (next_to_last_coupon_date_) schedule = schedule.with_next_to_last_date(*next_to_last_coupon_date_);
  // Copied into a local because the schedule it comes from is a temporary that ends with this
  // statement.
  const std::vector<Date> dates = schedule.build().dates();
  // N dates bound N - 1 periods, so five dates make four. The check keeps the subtraction below
  // from wrapping and guarantees that dates[1] exists when the leg is made.
  if (dates.size() < 2) throw CvError::invalid_value("Stepped-coupon bond requires at least one coupon period");
  const std::size_t periods = dates.size() - 1;

  if (coupons_.empty()) throw CvError::invalid_value("Stepped-coupon bond requires at least one coupon definition");
  if (notional_percentages_.empty()) {
    throw CvError::invalid_value("Stepped-coupon bond requires at least one notional percentage");
  }
  // Without this check, repeat_last would quietly drop the extra definitions.
  if (coupons_.size() > periods) {
    throw CvError::invalid_value("Coupon list has " + std::to_string(coupons_.size()) + " entries but the bond has only " +
                                 std::to_string(periods) + " payment periods");
  }
  if (notional_percentages_.size() > periods) {
    throw CvError::invalid_value("Notional-percentage list has " + std::to_string(notional_percentages_.size()) +
                                 " entries but the bond has only " + std::to_string(periods) + " payment periods");
  }
  // The disbursement pays out the full notional, so the first period has to start with all of it
  // outstanding.
  if (std::abs(notional_percentages_.front() - 1.0) > 1e-12) {
    throw CvError::invalid_value("The first outstanding-notional percentage must be 1.0");
  }
  const std::vector<CashflowType<Dual>> coupons = repeat_last(coupons_, periods);
  const std::vector<double> percentages = repeat_last(notional_percentages_, periods);
  // Equal neighbours pass, as the repeated last entry requires; {1.0, 0.5, 0.75} fails at k = 2. A
  // rise would make the redemption below negative, and it would be skipped, leaving flows that no
  // longer add up to the notional. The (0, 1] range of each percentage is checked later, by
  // SteppedCouponBond.
  for (std::size_t k = 1; k < periods; ++k) {
    if (percentages[k] > percentages[k - 1]) {
      throw CvError::invalid_value("Outstanding-notional percentages must be non-increasing");
    }
  }

  // The leg forecasts on an index only when every floating definition names the same one.
  std::set<std::string> index_keys;
  std::optional<MarketIndex> forward_index;
  for (const auto& c : coupons_) {
    const MarketIndex* index = coupon_forward_index(c);
    // insert() reports true only for a key not seen before, so two coupons on the same index count
    // once. Fixed coupons give a null index and add no key.
    if (index != nullptr && index_keys.insert(index->debug_string()).second) forward_index = *index;
  }
  // No key means an all-fixed bond and two or more mean mixed indices; in both cases the leg
  // carries no forward index.
  if (index_keys.size() != 1) forward_index.reset();

  const std::optional<RateDefinition> coupon_definition =
      coupon_day_counter_ ? std::optional<RateDefinition>(RateDefinition(*coupon_day_counter_, Compounding::Simple,
                                                                         Frequency::Annual))
                          : std::nullopt;
  std::vector<CashflowType<Dual>> cashflows;
  // The most there can be: one disbursement, plus a coupon and a redemption for each period, so 9
  // for four periods.
  cashflows.reserve(2 * periods + 1);
  cashflows.emplace_back(Disbursement(notional, start));
  bool is_linear = true;
  // With notional 1,000,000 and percentages 1.0, 0.5 over four periods, the first coupon is on
  // 1,000,000 and 500,000 is redeemed at dates[1]. The next three coupons are on 500,000, and the
  // remaining 500,000 is redeemed at dates[4].
  for (std::size_t k = 0; k < periods; ++k) {
    CashflowType<Dual> coupon =
        coupons[k].for_period(dates[k], dates[k + 1], dates[k + 1], coupon_definition, percentages[k] * notional);
    // A single coupon with an embedded option makes the whole leg non-linear. The kind is read
    // here because the next line moves the coupon away.
    is_linear = is_linear && coupon.kind() != CashflowKind::OptionEmbeddedCoupon;
    cashflows.push_back(std::move(coupon));
    // After the last period nothing stays outstanding, so the final redemption repays whatever is
    // left.
    const double next = k + 1 < periods ? percentages[k + 1] : 0.0;
    const double redemption = (percentages[k] - next) * notional;
    // A period whose percentage does not drop gets no redemption, rather than one of zero.
    if (redemption > 0.0) cashflows.emplace_back(Redemption(redemption, dates[k + 1]));
  }
  Leg<Dual> leg(std::move(cashflows), currency, Side::LongReceive, AssetClass::FixedIncome, std::nullopt, forward_index,
                std::nullopt, std::nullopt, 0, dates[1], dates.back(), is_linear);
  // The bond keeps the lists as given, not the stretched ones, so coupons() may return fewer
  // entries than there are periods.
  return SteppedCouponBond(identifier, std::move(leg), currency, coupons_, notional_percentages_,
                           units_.value_or(100.0), call_schedule_);
}

}  // namespace corvane
