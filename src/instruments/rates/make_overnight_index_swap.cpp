/*
 * Builds an overnight index swap whose fixed leg receives and whose overnight leg pays. The
 * constructor takes default conventions from the index, and build() checks the index and the
 * bounds before any date is moved. It then derives dates in a chain, from trade date to spot to
 * effective date to maturity. One lambda rolls both legs from those same two end dates, so the
 * legs differ only in frequency, schedule calendar, side, id and kind of coupon.
 */
#include "instruments/rates/make_overnight_index_swap.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "instruments/builder_field.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The longest forward start accepted, in units of its own period.
std::int64_t forward_start_limit(TimeUnit unit) {
  const std::int64_t years = OisConventions::kMaxForwardStartYears;
  switch (unit) {
    // 366 days and 53 weeks round a year up, so a start within the allowed years is not refused
    // for being quoted in short units: ten years would allow 3660 days, while ten calendar years
    // hold at most 3653.
    case TimeUnit::Days: return years * 366;
    case TimeUnit::Weeks: return years * 53;
    case TimeUnit::Months: return years * 12;
    case TimeUnit::Years: return years;
  }
  return years;
}

// Holds its calendar by reference, so that calendar must outlive the roll. Call sites fill the
// fields by position, which makes their order matter.
struct LegRoll {
  bool fixed;
  Frequency frequency;
  const Calendar& schedule_calendar;
  Side side;
  std::size_t leg_id;
};

}  // namespace

MakeOvernightIndexSwap::MakeOvernightIndexSwap(MarketIndex market_index, Date trade_date, Period tenor,
                                               double fixed_rate)
    : terms_{.market_index = std::move(market_index),
             .trade_date = trade_date,
             .tenor = tenor,
             .fixed_rate = fixed_rate,
             .conventions = {},
             .end_date = std::nullopt} {
  // Reads the index from terms_ because the parameter has already been moved from.
  terms_.conventions = OisConventions::for_index(terms_.market_index);
}


OvernightIndexSwap MakeOvernightIndexSwap::build() const {
  const auto details = terms_.market_index.rate_index_details();
  if (!details->is_in_arrears() || details->rate_definition().compounding() != Compounding::Simple) {
    throw CvError::invalid_value("OIS requires a simple overnight rate index");
  }
  const OisConventions& c = terms_.conventions;
  // The conventions are a plain value that callers may fill by hand, so the bounds the
  // quote reader applies are checked again here: every lag is walked business day by
  // business day, and a forward start of centuries leaves the calendars' range.
  const bool lags_ok = c.spot_lag >= 0 && c.spot_lag <= OisConventions::kMaxLagDays && c.payment_lag >= 0 &&
                       c.payment_lag <= OisConventions::kMaxLagDays && c.overnight.lookback_days >= 0 &&
                       c.overnight.lookback_days <= OvernightConventions::kMaxLookbackDays &&
                       (!c.forward_start ||
                        std::abs(std::int64_t{c.forward_start->length()}) <= forward_start_limit(c.forward_start->units()));
  // The negated form also refuses a NaN notional. Zero and negative notionals fail too: direction
  // comes from the leg sides, not from the sign.
  if (!(std::isfinite(terms_.notional) && terms_.notional > 0.0) || !std::isfinite(terms_.fixed_rate) || !lags_ok) {
    throw CvError::invalid_value("Invalid OIS notional, rate, or lag");
  }

  // Kept as a local because the four references below may bind to it and are used until both legs
  // are rolled.
  const Calendar index_calendar = details->calendar();
  const Calendar& spot_calendar = c.spot_calendar ? *c.spot_calendar : index_calendar;
  const Calendar& fixed_calendar = c.fixed_calendar ? *c.fixed_calendar : index_calendar;
  const Calendar& floating_calendar = c.floating_calendar ? *c.floating_calendar : index_calendar;
  const Calendar& payment_calendar = c.payment_calendar ? *c.payment_calendar : index_calendar;

  // A zero lag keeps the trade date even on a holiday; the adjustment on the floating calendar
  // below then moves it.
  const Date spot = c.spot_lag == 0 ? terms_.trade_date : spot_calendar.advance(terms_.trade_date, c.spot_lag, TimeUnit::Days);
  const bool backwards = c.forward_start && c.forward_start->length() < 0;
  // A backward start rolls further back, not towards spot. From spot 15 July 2024, minus one month
  // gives Saturday 15 June, which becomes Friday 14 June rather than Monday 17 June.
  const Date effective = floating_calendar.adjust(c.forward_start ? spot + *c.forward_start : spot,
                                                  backwards ? BusinessDayConvention::Preceding
                                                            : BusinessDayConvention::Following);
  const bool end_of_month = c.end_of_month.value_or(floating_calendar.is_end_of_month(effective));
  Date maturity;
  // An explicit end date overrides the tenor and skips the month-end step.
  if (terms_.end_date) {
    maturity = *terms_.end_date;
  } else {
    maturity = effective + terms_.tenor;
    const bool monthly = terms_.tenor.units() == TimeUnit::Months || terms_.tenor.units() == TimeUnit::Years;
    // Keeps a month-end start on month ends: 29 February 2024 plus three months is 29 May, moved
    // here to Friday 31 May.
    if (monthly && end_of_month) {
      maturity = floating_calendar.adjust(maturity.end_of_month(), BusinessDayConvention::Preceding);
    }
  }
  if (!(maturity > effective)) throw CvError::invalid_value("OIS maturity must follow its effective date");

  const RateDefinition fixed_definition(c.day_counter ? *c.day_counter : details->rate_definition().day_counter(),
                                        Compounding::Simple, c.fixed_frequency);

  const auto roll_leg = [&](const LegRoll& roll) {
    MakeSchedule schedule = MakeSchedule(effective, maturity)
                                .with_frequency(roll.frequency)
                                .with_calendar(roll.schedule_calendar)
                                .with_convention(c.business_day_convention)
                                .with_termination_date_convention(
                                    c.termination_business_day_convention.value_or(c.business_day_convention))
                                .with_rule(c.date_generation_rule)
                                .with_end_of_month(end_of_month);
    if (c.first_date) schedule = schedule.with_first_date(*c.first_date);
    if (c.next_to_last_date) schedule = schedule.with_next_to_last_date(*c.next_to_last_date);
    // Copied, since the Schedule returned by build() is a temporary that ends with this statement.
    const std::vector<Date> dates = schedule.build().dates();

    // Only fills the date slots of the pattern coupon; for_period below is given the real dates
    // and notional.
    const Date placeholder(1970, 1, 1);
    const CashflowType<double> coupon_definition =
        roll.fixed ? fixed_cashflow<double>(InterestRate<double>(terms_.fixed_rate, fixed_definition), placeholder,
                                            placeholder, placeholder, 1.0)
                   : CashflowType<double>::floating(terms_.market_index, 0.0, std::nullopt, std::nullopt);
    if (dates.size() < 2) throw CvError::invalid_value("Empty OIS schedule");

    std::vector<CashflowType<double>> coupons;
    coupons.reserve(dates.size() - 1);
    for (std::size_t i = 0; i + 1 < dates.size(); ++i) {
      const Date end = dates[i + 1];
      // The lag counts business days from the period end. The adjustment that follows still
      // matters at zero lag, when the end may be a holiday on the payment calendar.
      const Date lagged = c.payment_lag == 0 ? end : payment_calendar.advance(end, c.payment_lag, TimeUnit::Days);
      const Date payment = payment_calendar.adjust(lagged, c.payment_business_day_convention);
      CashflowType<double> coupon = coupon_definition.for_period(dates[i], end, payment, fixed_definition, terms_.notional);
      // get_if yields null for the fixed leg's coupons, so they pass through untouched.
      if (auto* floating = std::get_if<FloatingRateCoupon<double>>(&coupon.variant())) {
        floating->set_overnight_conventions(c.overnight);
      }
      coupons.push_back(std::move(coupon));
    }
    const Date first_payment = *coupons.front().payment_date();
    const Date last_payment = *coupons.back().payment_date();
    // The legs fill opposite optionals: the fixed leg passes its InterestRate and leaves the
    // second index and the 0.0 empty, while the overnight leg does the reverse.
    return Leg<double>(std::move(coupons), details->currency(), roll.side, AssetClass::InterestRate, terms_.market_index,
                       roll.fixed ? std::nullopt : std::optional<MarketIndex>(terms_.market_index),
                       roll.fixed ? std::optional<InterestRate<double>>(InterestRate<double>(terms_.fixed_rate, fixed_definition))
                                  : std::nullopt,
                       roll.fixed ? std::nullopt : std::optional<double>(0.0), roll.leg_id, first_payment, last_payment);
  };

  // The sides are set here and not read from the terms, so the swap is always built as fixed
  // receiver.
  Leg<double> fixed_leg = roll_leg({true, c.fixed_frequency, fixed_calendar, Side::LongReceive, 0});
  Leg<double> overnight_leg = roll_leg({false, c.floating_frequency, floating_calendar, Side::PayShort, 1});
  return OvernightIndexSwap(terms_.identifier, std::move(fixed_leg), std::move(overnight_leg), terms_.market_index,
                            details->currency());
}

}  // namespace corvane
