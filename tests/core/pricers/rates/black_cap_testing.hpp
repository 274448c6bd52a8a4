// What the Black cap and caplet pricer tests share: the trade date of the example market,
// the SOFR collateral policy they discount under, and the check that a short position is
// the long one negated.
//
//   expect_negated(evaluate(trade(cap, Side::PayShort), both, context), evaluate(trade(cap), both, context));
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "results/evaluation_results.hpp"
#include "support/sofr_indices.hpp"
#include "time/date.hpp"

namespace corvane {

inline const Date kTradeDate(2025, 1, 15);

inline std::unique_ptr<DiscountPolicy> sofr_csa() {
  return std::make_unique<SingleCurveCSADiscountPolicy>(kSofr, Currency::USD);
}

// Value and sensitivities of `short_one` are those of `long_one` negated, label by label.
inline void expect_negated(const EvaluationResults& short_one, const EvaluationResults& long_one) {
  EXPECT_NEAR(*short_one.price, -*long_one.price, 1e-10);
  ASSERT_EQ(short_one.sensitivities->instrument_keys(), long_one.sensitivities->instrument_keys());
  bool some_sensitivity = false;
  for (std::size_t i = 0; i < long_one.sensitivities->values().size(); ++i) {
    SCOPED_TRACE(long_one.sensitivities->instrument_keys()[i]);
    EXPECT_NEAR(short_one.sensitivities->values()[i], -long_one.sensitivities->values()[i], 1e-10);
    some_sensitivity = some_sensitivity || long_one.sensitivities->values()[i] != 0.0;
  }
  EXPECT_TRUE(some_sensitivity);
}

}  // namespace corvane
