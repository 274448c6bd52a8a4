/*
 * Checks and holds the parts of a stepped-coupon bond. The constructor takes a finished leg and
 * the definitions behind it, and throws if a part is invalid, so a constructed bond has passed
 * every check here. The call windows are tested against the leg's disbursement and last date, then
 * sorted and compared with each other. The percentage rules stand in a free function that can be
 * used without a bond.
 */
#include "instruments/fixedincome/stepped_coupon_bond.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {

void validate_notional_percentages(const std::vector<double>& percentages) {
  if (percentages.empty()) throw CvError::invalid_value("Stepped-coupon bond requires at least one notional percentage");
  for (double p : percentages) {
    if (!(std::isfinite(p) && p > 0.0 && p <= 1.0)) {
      throw CvError::invalid_value("Outstanding-notional percentages must be in (0, 1], got " + json_float_text(p));
    }
  }
  // The range check has already refused values above 1, so the tolerance only lets in a first
  // entry a hair below it.
  if (std::abs(percentages.front() - 1.0) > 1e-12) {
    throw CvError::invalid_value("The first outstanding-notional percentage must be 1.0");
  }
  for (std::size_t i = 1; i < percentages.size(); ++i) {
    if (percentages[i] > percentages[i - 1]) {
      throw CvError::invalid_value("Outstanding-notional percentages must be non-increasing");
    }
  }
}

// The arguments are moved into the members first, so the checks in the body must read the members,
// not the parameters.
SteppedCouponBond::SteppedCouponBond(std::string identifier, Leg<Dual> leg, Currency currency,
                                     std::vector<CashflowType<Dual>> coupons, std::vector<double> notional_percentages,
                                     double units, std::vector<CallScheduleEntry> call_schedule)
    : identifier_(std::move(identifier)),
      leg_(std::move(leg)),
      currency_(currency),
      coupons_(std::move(coupons)),
      notional_percentages_(std::move(notional_percentages)),
      call_schedule_(std::move(call_schedule)),
      units_(units) {
  if (!(std::isfinite(units_) && units_ > 0.0)) {
    throw CvError::invalid_value("Stepped-coupon bond units must be finite and positive");
  }
  if (coupons_.empty()) throw CvError::invalid_value("Stepped-coupon bond requires at least one coupon definition");
  for (const auto& coupon : coupons_) CashflowType<Dual>::validate_coupon(coupon);
  validate_notional_percentages(notional_percentages_);

  // The first disbursement in the leg gives the issue date that the call windows are measured
  // from.
  const auto disbursement = std::find_if(leg_.cashflows().begin(), leg_.cashflows().end(),
                                         [](const auto& c) { return c.kind() == CashflowKind::Disbursement; });
  if (disbursement == leg_.cashflows().end()) {
    throw CvError::invalid_value("Stepped-coupon bond leg requires an initial disbursement");
  }
  const Date issue = *disbursement->payment_date();
  const Date last = leg_.last_date();
  for (const CallScheduleEntry& call : call_schedule_) {
    call.validate();
    // Both comparisons are strict: a window that opens on the issue date or ends on the last date
    // is refused.
    if (!(call.start_date > issue && call.effective_end() < last)) {
      throw CvError::invalid_value("Bond call window " + call.start_date.to_string() + " through " +
                                   call.effective_end().to_string() + " must follow start " + issue.to_string() +
                                   " and precede final payment " + last.to_string());
    }
  }
  // Sorting first lets the loop below find overlaps by comparing neighbours, whatever order the
  // caller gave.
  std::stable_sort(call_schedule_.begin(), call_schedule_.end(),
                   [](const CallScheduleEntry& a, const CallScheduleEntry& b) { return a.start_date < b.start_date; });
  for (std::size_t i = 1; i < call_schedule_.size(); ++i) {
    // Both ends of a window belong to it, so sharing one day is an overlap: after a window ending
    // on 15 June, the next may start on 16 June but not on the 15th.
    if (call_schedule_[i - 1].effective_end() >= call_schedule_[i].start_date) {
      throw CvError::invalid_value("Bond call schedule contains overlapping inclusive windows");
    }
  }
}

RateDefinition SteppedCouponBond::yield_rate_definition() const {
  throw CvError::invalid_value(
      "Yield-to-maturity and modified duration are not defined for SteppedCouponBond; use price, OAS, and "
      "sensitivities");
}

}  // namespace corvane
