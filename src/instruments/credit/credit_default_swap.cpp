/*
 * Takes over the swap's terms, then checks them in the constructor body, so a swap that breaks a
 * rule is never handed to the caller. The first failed check decides the error. The checks read
 * the members because the string and index parameters have already been moved from.
 */
#include "instruments/credit/credit_default_swap.hpp"

#include <utility>

#include "indices/index_currency.hpp"
#include "instruments/product_checks.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {

CreditDefaultSwap::CreditDefaultSwap(std::string identifier, MarketIndex credit_index, MarketIndex discount_index,
                                     Currency currency, Date start_date, Date maturity_date, double spread,
                                     double recovery, Frequency premium_frequency, DayCounter day_counter)
    : identifier_(std::move(identifier)),
      credit_index_(std::move(credit_index)),
      discount_index_(std::move(discount_index)),
      spread_(spread),
      recovery_(recovery),
      start_date_(start_date),
      maturity_date_(maturity_date),
      premium_frequency_(premium_frequency),
      day_counter_(day_counter),
      currency_(currency) {
  if (credit_index_.kind() != MarketIndexKind::Credit) {
    throw CvError::invalid_value("CDS credit index must be MarketIndex::Credit, got " + credit_index_.to_string());
  }
  require_discount_index_of_currency(discount_index_, "discount_index", currency_, "currency");
  require_maturity_after_start("CreditDefaultSwap", identifier_, start_date_, maturity_date_);
  // Written so that a NaN recovery fails too.
  if (!(recovery_ >= 0.0 && recovery_ < 1.0)) {
    // Zero is allowed but 1 is not, as the protection of one minus recovery would then pay
    // nothing; 0.4 leaves 0.6.
    throw CvError::invalid_value("CDS recovery must be in [0, 1), got " + json_float_text(recovery_));
  }
  require_finite(spread_, "CDS spread");
}

}  // namespace corvane
