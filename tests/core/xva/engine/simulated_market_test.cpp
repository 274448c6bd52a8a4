// What a run's simulated market refuses before any path when a model config asks for what the
// context lacks, or a curve is given a driver it cannot follow: the config named, and what to
// add or write instead.
#include "xva/engine/simulated_market.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The test's context is asked for a SOFR curve alone, so a model on this index has all its
// parameters and fails only for want of its curve.
const MarketIndex kSonia{MarketIndexKind::SONIA};

// A model with parameters of its own: lambda and a constant sigma, so it reads no volatility from
// the context. The last field stays empty here. The table's entries that set it to kSofr do the
// reverse and leave lambda and the parameter source empty.
LgmModelConfig fixed(MarketIndex index, double lambda, double sigma) {
  return {std::move(index), lambda, GaussianParameterSource::fixed(GaussianRateModelParameters{sigma}), std::nullopt};
}

// Every case expects create to throw, so the path count and frequency show up in no message and
// stay the same throughout.
XvaEngineConfig with_models(std::vector<LgmModelConfig> models) {
  XvaEngineConfig config;
  config.model_configs = std::move(models);
  config.n_paths = 4;
  config.frequency = Frequency::Quarterly;
  return config;
}

TEST(SimulatedMarket, AModelNeedingWhatTheContextLacksNamesItsConfigAndWhatToAdd) {
  // All cases share this context, so what differs from one to the next is the model configs alone.
  const PricingContext context =
      testing::ExampleMarketInputs({.curves = {MarketIndex(MarketIndexKind::SOFR)}}).context();
  // Lambda is set and SOFR has its curve, so the volatility cube is the one thing this model
  // lacks.
  LgmModelConfig calibrated{kSofr, 0.03,
                            GaussianParameterSource::calibrated(read_json_text<ModelCalibrationConfiguration>(
                                R"({"source": {"Cube": {"market_index": "SOFR"}}})")),
                            std::nullopt};
  // The copy still models SOFR but calibrates to TermSOFR3m, so the message has to keep the two
  // indices apart: it asks for a surface of TermSOFR3m, or for a Fixed source for SOFR.
  LgmModelConfig on_a_surface = calibrated;
  on_a_surface.parameter_source = GaussianParameterSource::calibrated(
      read_json_text<ModelCalibrationConfiguration>(R"({"source": {"Surface": {"market_index": "TermSOFR3m"}}})"));
  // Each error is the full text expected. Where a case holds two models, the SOFR one comes first
  // and is complete, so the message must name the second.
  const struct {
    const char* name;
    XvaEngineConfig config;
    std::string error;
  } cases[] = {
      {"a calibration without its cube", with_models({calibrated}),
       "Not found error: LgmModelConfig for SOFR calibrates to the volatility cube of SOFR, which the context has not "
       "built; build it in the context (a VolatilityCubeConfiguration for SOFR), or give SOFR a `Fixed` "
       "parameter_source"},
      {"a calibration without its surface", with_models({on_a_surface}),
       "Not found error: LgmModelConfig for SOFR calibrates to the volatility surface of TermSOFR3m, which the "
       "context has not built; build it in the context (a VolatilitySurfaceConfiguration for TermSOFR3m), or give "
       "SOFR a `Fixed` parameter_source"},
      {"a curve the context has not bootstrapped", with_models({fixed(kSofr, 0.03, 0.01), fixed(kSonia, 0.02, 0.009)}),
       "Not found error: LgmModelConfig for SONIA simulates the curve of SONIA, which the context has not "
       "bootstrapped; bootstrap SONIA in the context (a CurveConfiguration for SONIA), or leave SONIA out of "
       "model_configs"},
      {"a derived curve the context has not bootstrapped",
       with_models({fixed(kSofr, 0.03, 0.01), {MarketIndexKind::TermSOFR3m, std::nullopt, std::nullopt, kSofr}}),
       "Not found error: LgmModelConfig for TermSOFR3m simulates the curve of TermSOFR3m, which the context has not "
       "bootstrapped; bootstrap TermSOFR3m in the context (a CurveConfiguration for TermSOFR3m), or leave TermSOFR3m "
       "out of model_configs"},
      // The context discounts under USD collateral: none of its instruments discounts a USD
      // flow under EUR collateral, so it cannot bootstrap that curve.
      {"a curve of another collateral",
       with_models({fixed(kSofr, 0.03, 0.01),
                    {MarketIndex::collateral(Currency::USD, Currency::EUR), std::nullopt, std::nullopt, kSofr}}),
       "Not found error: LgmModelConfig for COLL:USD/EUR simulates the curve of COLL:USD/EUR, which the context has "
       "not bootstrapped; the context, whose CSA policy holds collateral in USD, cannot bootstrap COLL:USD/EUR: only "
       "a context whose CSA policy holds collateral in EUR (SingleCurveCSADiscountPolicy(EUR, ESTR)) discounts USD "
       "flows under EUR collateral, and so builds their curve; leave COLL:USD/EUR out of model_configs, or run in "
       "such a context"},
      {"the base curve without lambda",
       with_models({{kSofr, std::nullopt, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}),
                     std::nullopt}}),
       "Invalid value error: LgmModelConfig for SOFR must set `lambda`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected kind is taken from the start of the message: text beginning "Not found" means
    // NotFound, and anything else means InvalidValue. A new case that fails with a third kind
    // needs this choice extended.
    expect_cv_error([&] { (void)SimulatedMarket::create(context, c.config); },
                    c.error.starts_with("Not found") ? CvErrorKind::NotFound : CvErrorKind::InvalidValue, c.error);
  }
}

}  // namespace
}  // namespace corvane
