/*
 * Checks which surface nodes a calibration volatility was read from, and with what weights. Each
 * case pairs a basket strike with a record that carries the volatility interpolated at that
 * strike, then compares the nonzero weights by node label. The volatility must agree with the
 * weights, otherwise the calculation reports an internal fault.
 */
#include "xva/engine/calibration_node_weights.hpp"

#include <gtest/gtest.h>

#include "quotes/quote_details.hpp"
#include "support/example_market_inputs.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace calibration_node_weights_test {
namespace {

const MarketIndex kTermSofr{MarketIndexKind::TermSOFR3m};
const std::string kNode1Y3 = "CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.03_Straddle_Black";
const std::string kNode1Y4 = "CapletFloorlet_USD_TermSOFR3m_3M_1Y_Absolute_0.04_Straddle_Black";

// Built on first use and then shared, so the tests must treat it as read-only. The reference stays
// valid because the object is static.
const PricingContext& market() {
  static const PricingContext context =
      testing::ExampleMarketInputs({.curves = {MarketIndex(MarketIndexKind::SOFR)}, .surfaces = {kTermSofr}}).context();
  return context;
}

ModelCalibrationConfiguration caplets_at(double strike) {
  return read_json_text<ModelCalibrationConfiguration>(
      R"({"source": {"Surface": {"market_index": "TermSOFR3m"}},
          "calibration_basket": {"expiries": null, "tenors": null, "strike": {"Absolute": )" +
      std::to_string(strike) + "}}}");
}

// quote_strike comes from the identifier, so it stays at 0.03 for the 3% quote whatever strike the
// basket asks for.
HullWhiteCalibrationRecord record(const std::string& identifier, double market_vol) {
  HullWhiteCalibrationRecord r;
  r.identifier = identifier;
  r.expiry = Period(1, TimeUnit::Years);
  r.market_vol = market_vol;
  r.forward_rate = 0.04;
  r.quote_strike = QuoteDetails::parse(identifier).strike;
  return r;
}

// Zero weights are dropped, so the size of the result shows that no other node contributed.
std::map<std::string, double> weights_by_label(const CalibrationNodeWeights& w, std::size_t row) {
  std::map<std::string, double> out;
  for (std::size_t q = 0; q < w.labels.size(); ++q) {
    if (w.weights.at(row).at(q) != 0.0) out[w.labels[q]] = w.weights[row][q];
  }
  return out;
}

TEST(CalibrationNodeWeights, ABasketStrikeReadsTheNodesAroundItNotTheRecordsOwnQuote) {
  const auto elements = market().constructed_elements().volatility_elements();
  const double vol_3 = 0.2953, vol_4 = 0.2703;  // the example mids of the two 1Y nodes
  // Weights are linear in strike. 0.0325 lies a quarter of the way from 0.03 to 0.04, giving 0.75
  // and 0.25, and a volatility of 0.75 * 0.2953 + 0.25 * 0.2703 = 0.28905.
  const struct {
    double strike;
    double market_vol;
    std::map<std::string, double> expected;
  } cases[] = {
      // The record is named after the 3% quote, but the calibration read the 4% node.
      {0.04, vol_4, {{kNode1Y4, 1.0}}},
      {0.035, 0.5 * (vol_3 + vol_4), {{kNode1Y3, 0.5}, {kNode1Y4, 0.5}}},
      {0.0325, 0.75 * vol_3 + 0.25 * vol_4, {{kNode1Y3, 0.75}, {kNode1Y4, 0.25}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strike);
    const std::vector<HullWhiteCalibrationRecord> records = {record(kNode1Y3, c.market_vol)};
    const auto weights = calibration_node_weights(caplets_at(c.strike), elements, records);
    ASSERT_TRUE(weights.has_value());
    EXPECT_EQ(weights->labels.size(), 15u);
    const auto got = weights_by_label(*weights, 0);
    ASSERT_EQ(got.size(), c.expected.size());
    for (const auto& [label, w] : c.expected) EXPECT_NEAR(got.at(label), w, 1e-12) << label;
  }
}

TEST(CalibrationNodeWeights, WeightsThatDoNotGiveBackTheRecordsVolatilityAreAnInternalFault) {
  const auto elements = market().constructed_elements().volatility_elements();
  // At a 4% strike the weights give back 0.2703, which does not match the 0.2953 recorded.
  const std::vector<HullWhiteCalibrationRecord> records = {record(kNode1Y3, 0.2953)};  // the 3% node, read at 4%
  EXPECT_THROW((void)calibration_node_weights(caplets_at(0.04), elements, records), InternalFault);
}

}  // namespace
}  // namespace calibration_node_weights_test
}  // namespace corvane
