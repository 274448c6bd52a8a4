#include "instruments/product_checks.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "indices/market_index.hpp"
#include "indices/rate_index_details.hpp"
#include "time/date.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {

void require_finite(double value, std::string_view what) {
  if (!std::isfinite(value)) {
    throw CvError::invalid_value(std::string(what) + " must be finite, got " + json_float_text(value));
  }
}

void require_finite_positive(double value, std::string_view what) {
  if (!std::isfinite(value) || value <= 0.0) {
    throw CvError::invalid_value(std::string(what) + " must be finite and positive, got " + json_float_text(value));
  }
}

namespace {

// "{product} '{identifier}': {date.name} {date} must be {relation} its {reference.name} {reference}".
[[noreturn]] void throw_dates_out_of_order(std::string_view product, std::string_view identifier, NamedDate date,
                                           std::string_view relation, NamedDate reference) {
  throw CvError::invalid_value(std::string(product) + " '" + std::string(identifier) + "': " +
                               std::string(date.name) + " " + date.date.to_string() + " must be " +
                               std::string(relation) + " its " + std::string(reference.name) + " " +
                               reference.date.to_string());
}

}  // namespace

void require_date_after(std::string_view product, std::string_view identifier, NamedDate later, NamedDate earlier) {
  if (later.date > earlier.date) return;
  throw_dates_out_of_order(product, identifier, later, "after", earlier);
}

void require_date_on_or_after(std::string_view product, std::string_view identifier, NamedDate later,
                              NamedDate earlier) {
  if (later.date >= earlier.date) return;
  throw_dates_out_of_order(product, identifier, later, "on or after", earlier);
}

void require_maturity_after_start(std::string_view product, std::string_view identifier, Date start, Date maturity) {
  require_date_after(product, identifier, {"maturity date", maturity}, {"start date", start});
}

void require_first_coupon_date_within(std::string_view product, std::string_view identifier, Date start,
                                      Date first_coupon, Date maturity) {
  const NamedDate coupon{"first coupon date", first_coupon};
  require_date_after(product, identifier, coupon, {"start date", start});
  if (first_coupon <= maturity) return;
  throw_dates_out_of_order(product, identifier, coupon, "on or before", {"maturity date", maturity});
}

void require_lognormal_strike(const Strike& strike) {
  if (strike.kind() == StrikeKind::Absolute) {
    require_finite_positive(strike.value(), "Strike");
  } else {
    require_finite(strike.value(), "Strike");
  }
}

namespace {

// "a USD rate" for a rate index, "a curve of USD flows" for a collateral curve.
std::string what_index_is(const MarketIndex& index, Currency index_currency) {
  return index.is_rate_index() ? "a " + currency_code(index_currency) + " rate"
                               : "a curve of " + currency_code(index_currency) + " flows";
}

// ", the EUR overnight rate" after ESTR, where the currency has one among the rate indices.
std::string overnight_example(Currency currency) {
  const std::optional<MarketIndex> overnight = overnight_index(currency);
  if (!overnight) return {};
  return overnight->to_string() + ", the " + currency_code(currency) + " overnight rate, or ";
}

}  // namespace

void require_rate_index_of_currency(const MarketIndex& index, std::string_view index_field, Currency currency,
                                    std::string_view currency_field) {
  const Currency index_currency = rate_index_currency(index);
  if (index_currency == currency) return;
  const std::string wanted = currency_code(currency);
  const std::string held = currency_code(index_currency);
  const std::string overnight = overnight_example(currency);
  const std::string examples = overnight.empty() ? "" : " (" + overnight + "another)";
  throw CvError::invalid_value(std::string(index_field) + " " + index.to_string() + " is a " + held +
                               " rate, but " + std::string(currency_field) + " is " + wanted +
                               ", and corvane makes no quanto adjustment to set " + wanted + " flows on a " +
                               held + " rate; write a " + wanted + " index for " + std::string(index_field) +
                               examples + ", or " + std::string(currency_field) + " " + held);
}

void require_discount_index_of_currency(const std::optional<MarketIndex>& index, std::string_view index_field,
                                        Currency currency, std::string_view currency_field) {
  if (!index) return;
  const std::optional<Currency> index_currency = curve_currency(*index);
  if (!index_currency || *index_currency == currency) return;
  const std::string wanted = currency_code(currency);
  const std::string held = currency_code(*index_currency);
  const std::string collateral_curve = MarketIndex::collateral(currency, *index_currency).to_string();
  throw CvError::invalid_value(std::string(index_field) + " " + index->to_string() + " is " +
                               what_index_is(*index, *index_currency) + ", but " + std::string(currency_field) +
                               " is " + wanted + ", and corvane makes no quanto adjustment to discount " + wanted +
                               " flows on a curve of " + held + " flows; write a " + std::string(index_field) +
                               " of a " + wanted + " curve (" + overnight_example(currency) + collateral_curve +
                               ", " + wanted + " flows under " + held + " collateral), or " +
                               std::string(currency_field) + " " + held);
}

}  // namespace corvane
