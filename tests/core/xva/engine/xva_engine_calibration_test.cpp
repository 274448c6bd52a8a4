// Calibration-volatility sensitivities of an XVA run against re-runs with one quote moved:
// the context is rebuilt, so the moved quote reaches the surface and the recalibrated sigma.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/example_market_inputs.hpp"
#include "support/sofr_csa_netting_set.hpp"
#include "support/sofr_indices.hpp"
#include "support/sofr_swap_claims.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace xva_engine_calibration_test {
namespace {

const MarketIndex kTermSofr{MarketIndexKind::TermSOFR3m};

std::string caplet(const char* expiry, const char* strike) {
  return std::string("CapletFloorlet_USD_TermSOFR3m_3M_") + expiry + "_Absolute_" + strike + "_Straddle_Black";
}

const testing::ExampleMarketInputs& inputs() {
  static const testing::ExampleMarketInputs market({.curves = {kSofr}, .surfaces = {kTermSofr}, .cubes = {kSofr}});
  return market;
}

XvaEngineConfig calibrated_config(const std::string& calibration) {
  XvaEngineConfig config;
  config.model_configs.push_back(
      {kSofr, 0.03, GaussianParameterSource::calibrated(read_json_text<ModelCalibrationConfiguration>(calibration)),
       std::nullopt});
  config.n_paths = 32;
  config.seed = 11;
  config.frequency = Frequency::Quarterly;
  return config;
}

// A two-year payer of quarterly SOFR coupons against 4 % fixed.
NettingSets payer_swap(Date today) {
  return testing::one_netting_set("A", testing::quarterly_sofr_swap_claims(today, "SWP", 8, 0.04, Side::PayShort));
}

ExposureResult run(const testing::ExampleMarketInputs& market, const std::string& calibration) {
  const PricingContext context = market.context();
  XvaEngine engine = XvaEngine::create(context, calibrated_config(calibration));
  NettingSets sets = payer_swap(context.evaluation_date());
  return engine.run(sets);
}

double total(const ExposureResult& r) {
  double sum = 0.0;
  for (const XvaValue& v : r.xva_values) sum += v.value;
  return sum;
}

TEST(XvaEngineCalibration, VolatilitySensitivitiesMatchRecalibratedReRunsUnderTheQuotesActuallyRead) {
  const struct {
    const char* source;
    std::string calibration;
    std::vector<std::string> read;  // quotes around the basket strike at one pillar
    std::string unread;             // a quote of that pillar the calibration never read
  } cases[] = {
      // Caplets at 3.5 %, midway between the 3 % and 4 % quotes of each expiry: the record is
      // named after the first quote of its pillar, the 3 % one, but reads both.
      {"surface",
       R"({"source": {"Surface": {"market_index": "TermSOFR3m"}},
           "calibration_basket": {"expiries": null, "tenors": null, "strike": {"Absolute": 0.035}}})",
       {caplet("1Y", "0.03"), caplet("1Y", "0.04")},
       caplet("1Y", "0.05")},
      // Swaptions at 4 %: the cube keys its quotes by their offset from the forward (3.94 % for
      // 1Y into 1Y), so 4 % reads between the ATM node and the one 1 % above it.
      {"cube",
       R"({"source": {"Cube": {"market_index": "SOFR"}},
           "calibration_basket": {"expiries": ["1Y", "2Y"], "tenors": ["1Y"], "strike": {"Absolute": 0.04}}})",
       {"Swaption_USD_SOFR_1Y_1Y_ATM_Normal", "Swaption_USD_SOFR_1Y_1Y_Relative_0.01_Normal"},
       "Swaption_USD_SOFR_1Y_1Y_Relative_-0.01_Normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const ExposureResult base = run(inputs(), c.calibration);
    const std::map<std::string, double> ad(base.sensitivities.begin(), base.sensitivities.end());
    const double h = 1e-5;
    const auto central = [&](const std::string& quote) {
      const double mid = *inputs().quote_mid(quote);
      return (total(run(inputs().with_quote_mid(quote, mid + h), c.calibration)) -
              total(run(inputs().with_quote_mid(quote, mid - h), c.calibration))) /
             (2 * h);
    };
    for (const std::string& quote : c.read) {
      SCOPED_TRACE(quote);
      ASSERT_TRUE(ad.contains(quote));
      const double fd = central(quote);
      EXPECT_NE(fd, 0.0);
      EXPECT_NEAR(ad.at(quote), fd, 2e-3 * std::abs(fd));
    }
    // A quote the calibration never read has no sensitivity, and moving it changes nothing.
    EXPECT_FALSE(ad.contains(c.unread));
    EXPECT_EQ(central(c.unread), 0.0);
  }
}

}  // namespace
}  // namespace xva_engine_calibration_test
}  // namespace corvane
