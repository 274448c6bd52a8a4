/*
 * Decides where on the curve an OIS quote's instrument is placed; other products keep the pillar
 * date they report themselves. That date also seeds a walk over the swap's coupons, which yields
 * three candidate dates, and the quote's conventions then choose among them.
 */
#include "quotes/calibration_pillar_date.hpp"

#include <algorithm>
#include <variant>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/cashflow_type.hpp"
#include "instruments/rates/ois_conventions.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

namespace {

struct OisDates {
  Date effective;
  Date last_relevant;
  Date maturity;
};

// Walks every coupon of both legs. The last relevant date of a floating coupon is the later
// of its payment and its last observation: the Following-adjusted accrual end moved back by
// the lookback, as the overnight fixings are read that many business days early.
OisDates scan_ois(const OvernightIndexSwap& swap, Date pillar) {
  // The pillar seeds the first two dates, so effective can only move earlier and last_relevant
  // only later. Maturity starts at the lowest date, so it comes from accrual ends alone.
  OisDates dates{pillar, pillar, Date::min()};
  for (const Leg<double>& leg : swap.legs()) {
    for (const CashflowType<double>& flow : leg.cashflows()) {
      if (const auto* fixed = std::get_if<FixedRateCoupon<double>>(&flow.variant())) {
        dates.effective = std::min(dates.effective, fixed->accrual_start_date());
        dates.maturity = std::max(dates.maturity, fixed->accrual_end_date());
      } else if (const auto* floating = std::get_if<FloatingRateCoupon<double>>(&flow.variant())) {
        dates.effective = std::min(dates.effective, floating->accrual_start_date());
        dates.maturity = std::max(dates.maturity, floating->accrual_end_date());
        const Calendar calendar = floating->market_index().rate_index_details()->calendar();
        const auto& overnight = floating->overnight_conventions();
        const std::int32_t lookback = overnight ? overnight->lookback_days : 0;
        // Adjusting comes before stepping back: with weekends as the only holidays, an accrual end
        // on Saturday 14 June 2025 moves to Monday 16 June, and a lookback of 2 then gives
        // Thursday 12 June.
        Date observed = calendar.adjust(floating->accrual_end_date(), BusinessDayConvention::Following);
        observed = calendar.advance(observed, -lookback, TimeUnit::Days, BusinessDayConvention::Unadjusted, false);
        dates.last_relevant = std::max({dates.last_relevant, observed, floating->payment_date()});
      }
    }
  }
  return dates;
}

}  // namespace

Date calibration_pillar_date(const Quote& quote, const CalibrationInstrumentType& instrument) {
  const Date pillar = instrument.pillar_date();
  const auto* ois = std::get_if<OvernightIndexSwap>(&instrument.variant());
  // The conventions are read only once both the product and the quote's kind are known to be OIS.
  if (ois == nullptr || quote.details.kind != QuoteInstrument::OIS) return pillar;

  const OisDates dates = scan_ois(*ois, pillar);
  const OisPillar choice = quote.details.ois_conventions().pillar;
  switch (choice.kind()) {
    case OisPillar::Kind::LastRelevantDate:
      return dates.last_relevant;
    case OisPillar::Kind::MaturityDate:
      return dates.maturity;
    case OisPillar::Kind::CustomDate:
      // Both bounds are inclusive, so a custom date equal to the last relevant date is accepted
      // and the day after it throws.
      if (dates.effective <= choice.date() && choice.date() <= dates.last_relevant) return choice.date();
      throw CvError::invalid_value("Custom OIS pillar must lie between effective and last relevant dates");
  }
  return dates.last_relevant;
}

}  // namespace corvane
