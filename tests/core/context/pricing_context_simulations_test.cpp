/*
 * Runs PricingContext::initialize on example SOFR inputs with one simulation configured and checks
 * what the run leaves in constructed_elements. Both tests empty the elements first, so what they
 * find afterwards was built by that one run. One test takes a calibrated model through to a
 * finished simulation; the other makes the simulation stage fail and checks what survives.
 */
#include <gtest/gtest.h>

#include "context/pricing_context.hpp"
#include "models/hull_white_calibration_quality.hpp"
#include "simulations/monte_carlo_simulation.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {
namespace pricing_context_simulations_test {

const MarketIndex kTerm3m = MarketIndexKind::TermSOFR3m;

// The default horizon of one year gives a usable monthly grid; passing a zero-day horizon is how
// the failure test gets a grid without dates.
SimulationConfiguration sofr_simulation(ModelConfiguration model, Period horizon = Period(1, TimeUnit::Years)) {
  return {kSofr, std::move(model), 20, 42, horizon, Frequency::Monthly, DayCounter::Actual365};
}

// The simulations are built last, so a calibration reads the surface built in the same run.
TEST(PricingContextSimulations, AreBuiltLastFromTheElementsOfTheSameRun) {
  // The third filter pins the basket to an absolute strike of 0.04; the first two stay open.
  const ModelCalibrationConfiguration caplets{CalibrationSource::surface(kTerm3m),
                                              {std::nullopt, std::nullopt, Strike::absolute(0.04)}};
  PricingContext context = testing::ExampleMarketInputs({.curves = {kSofr}, .surfaces = {kTerm3m}}).context();
  context.replace_constructed_elements({});
  context = std::move(context).with_simulation_configurations(
      {sofr_simulation(ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(caplets)})});
  context.initialize();
  const MonteCarloSimulationElement& element = context.constructed_elements().simulations.at(kSofr);
  EXPECT_EQ(element.market_index(), kSofr);
  EXPECT_EQ(element.object().n_paths(), 20u);
  // Fatal on null, because the next line dereferences the pointer.
  ASSERT_NE(element.calibration_records, nullptr);
  EXPECT_FALSE(element.calibration_records->empty());
  ASSERT_EQ(context.simulation_configurations().size(), 1u);
}

TEST(PricingContextSimulations, AFailureIsWrappedInTheStageTextAndKeepsTheEarlierStages) {
  PricingContext context = testing::ExampleMarketInputs({.curves = {kSofr}}).context();
  context.replace_constructed_elements({});
  context = std::move(context).with_simulation_configurations(
      {sofr_simulation(ModelConfiguration::Lgm{0.01, GaussianParameterSource::fixed({0.01})}, Period(0, TimeUnit::Days))});
  // The expected text is the stage name followed by the whole inner message, including that
  // message's own kind prefix.
  expect_cv_error([&] { context.initialize(); }, CvErrorKind::Context,
                  "building Monte Carlo simulations: Invalid value error: Simulation for SOFR has an empty date grid");
  // The curve was stored before the simulation stage threw, and the failure does not roll it back.
  EXPECT_EQ(context.constructed_elements().discount_curves.size(), 1u);
  EXPECT_TRUE(context.constructed_elements().simulations.empty());
}

}  // namespace pricing_context_simulations_test
}  // namespace
}  // namespace corvane
