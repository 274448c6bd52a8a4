#include "xva/engine/fx_correlation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/lgm_test_market.hpp"

namespace corvane {
namespace {

FxModelConfig fx_config(Currency currency, double rho) { return FxModelConfig{currency, 0.1, rho}; }

TEST(FxCorrelation, RefusesARhoOutsideItsRangeAndRhosThatAreNotACorrelation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::vector<FxModelConfig> configs;
    std::string text;
  } cases[] = {
      {{fx_config(Currency::EUR, 1.5)}, "FxModelConfig for EUR: rho must be finite and within [-1, 1], got 1.5"},
      {{fx_config(Currency::GBP, 0.2), fx_config(Currency::EUR, nan)},
       "FxModelConfig for EUR: rho must be finite and within [-1, 1], got NaN"},
      {{fx_config(Currency::EUR, -INFINITY)}, "FxModelConfig for EUR: rho must be finite and within [-1, 1], got -inf"},
      // Each FX factor correlated with the domestic one: positive definite while the squares
      // of the rhos stay below 1.
      {{fx_config(Currency::GBP, 0.8), fx_config(Currency::EUR, -0.7)},
       "FxModelConfig for EUR and GBP: the correlations rho = -0.7 and 0.8 with the domestic rate factor make a "
       "correlation matrix that is not positive definite; their squares must sum to less than 1"},
      {{fx_config(Currency::EUR, 1.0)},
       "FxModelConfig for EUR: the correlation rho = 1 with the domestic rate factor makes a correlation matrix that is "
       "not positive definite; its square must be less than 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { check_fx_correlations(c.configs); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
  EXPECT_NO_THROW(check_fx_correlations({}));
  EXPECT_NO_THROW(check_fx_correlations({{fx_config(Currency::EUR, 0.7), fx_config(Currency::GBP, -0.7)}}));
  // A later configuration of a currency replaces an earlier one, as in the market.
  EXPECT_NO_THROW(check_fx_correlations({{fx_config(Currency::EUR, 0.9), fx_config(Currency::GBP, 0.5),
                                          fx_config(Currency::EUR, 0.1)}}));
}

// In the layout's factor order (USD, EUR and GBP rate factors, then the EUR and GBP spots),
// each spot correlated with the domestic rate factor by its rho, nothing else.
TEST(FxCorrelation, PutsEachRhoBetweenItsSpotAndTheDomesticFactor) {
  const LgmTestMarket market({Currency::GBP, Currency::EUR});
  const auto correlation =
      fx_correlation(market.model->layout(), {{fx_config(Currency::GBP, -0.4), fx_config(Currency::EUR, 0.5)}});
  const std::vector<std::vector<double>> expected = {{1.0, 0.0, 0.0, 0.5, -0.4},
                                                     {0.0, 1.0, 0.0, 0.0, 0.0},
                                                     {0.0, 0.0, 1.0, 0.0, 0.0},
                                                     {0.5, 0.0, 0.0, 1.0, 0.0},
                                                     {-0.4, 0.0, 0.0, 0.0, 1.0}};
  EXPECT_EQ(correlation, expected);
}

}  // namespace
}  // namespace corvane
