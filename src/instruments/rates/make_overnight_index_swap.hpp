// MakeOvernightIndexSwap: rolls an overnight-index swap from a trade date, a tenor and
// the conventions of its index (OisConventions: lags, calendars, frequencies, date rules,
// overnight observation): the fixed leg receives and the overnight leg pays, both on the
// builder's notional, the overnight coupons without spread.
//
//   OvernightIndexSwap ois = MakeOvernightIndexSwap(MarketIndexKind::SOFR, Date(2024, 1, 12),
//                                                   Period(10, TimeUnit::Years), 0.0385).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/rates/overnight_index_swap_terms.hpp"
#include "instruments/rates/ois_conventions.hpp"
#include "instruments/rates/overnight_index_swap.hpp"
#include "time/period.hpp"

namespace corvane {

class MakeOvernightIndexSwap {
 public:
  // Identifier "OIS", notional 1, the index's default conventions, no end date.
  MakeOvernightIndexSwap(MarketIndex market_index, Date trade_date, Period tenor, double fixed_rate);
  explicit MakeOvernightIndexSwap(OvernightIndexSwapTerms terms) : terms_(std::move(terms)) {}
  const OvernightIndexSwapTerms& terms() const { return terms_; }


  [[nodiscard]] MakeOvernightIndexSwap with_identifier(std::string identifier) const {
    return with_term(*this, &OvernightIndexSwapTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeOvernightIndexSwap with_notional(double notional) const {
    return with_term(*this, &OvernightIndexSwapTerms::notional, notional);
  }
  [[nodiscard]] MakeOvernightIndexSwap with_conventions(OisConventions conventions) const {
    return with_term(*this, &OvernightIndexSwapTerms::conventions, std::move(conventions));
  }
  // The maturity, in place of the one the tenor gives.
  [[nodiscard]] MakeOvernightIndexSwap with_end_date(Date date) const {
    return with_term(*this, &OvernightIndexSwapTerms::end_date, date);
  }

  // Errors, in this order: the index's "Index is not rate index"; InvalidValue "OIS
  // requires a simple overnight rate index"; "Invalid OIS notional, rate, or lag" for a
  // notional not finite and positive, a non-finite rate, a spot or payment lag outside
  // [0, OisConventions::kMaxLagDays], a lookback outside [0,
  // OvernightConventions::kMaxLookbackDays] or a forward start beyond
  // OisConventions::kMaxForwardStartYears; date arithmetic leaving the date range
  // (InvalidValue from Date and Calendar); "OIS maturity must follow its effective date";
  // the schedule builder's errors; "Empty OIS schedule"; the coupons' own errors.
  //
  // Every business-day walk is bounded: at most kMaxLagDays steps for the spot date and
  // for each payment date, so building takes time linear in the number of periods (which
  // the schedule builder caps).
  OvernightIndexSwap build() const;

 private:
  OvernightIndexSwapTerms terms_;
};

}  // namespace corvane
