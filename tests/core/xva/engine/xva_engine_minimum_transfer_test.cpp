// Sensitivities of a book margined with a minimum transfer amount: the calls jump at the
// minimum, so each path's collateral jumps, and the run takes the derivative through the
// rule's smoothed twin while the values stay the rule's. The book and agreement of
// examples/xva.py (three SOFR swaps; thresholds 250,000, minimum transfer 50,000), against
// re-running with a quote moved on the same paths.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/example_market_inputs.hpp"
#include "support/sofr_indices.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/trade_claims.hpp"

namespace corvane {
namespace xva_engine_minimum_transfer_test {
namespace {

const testing::ExampleMarketInputs& inputs() {
  static const testing::ExampleMarketInputs market({.curves = {kSofr}});
  return market;
}

std::vector<ContingentClaim> swap(const std::string& id, int years, double notional, double rate, Side side) {
  const Date today = inputs().reference_date();
  SwapTerms terms;
  terms.identifier = id;
  terms.notional = notional;
  terms.fixed_rate = rate;
  terms.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual);
  terms.market_index = kSofr;
  terms.currency = Currency::USD;
  terms.start_date = today;
  terms.maturity_date = today + Period(years, TimeUnit::Years);
  terms.fixed_leg_frequency = Frequency::Semiannual;
  terms.floating_leg_frequency = Frequency::Semiannual;
  TradePositionTerms position;
  position.trade_date = today;
  position.side = side;
  return trade_claims(terms, position);
}

NettingSets book(double minimum_transfer_amount) {
  std::vector<ContingentClaim> claims;
  for (std::vector<ContingentClaim> trade : {swap("REC-5Y", 5, 1e7, 0.04, Side::LongReceive),
                                             swap("PAY-10Y", 10, 5e6, 0.0405, Side::PayShort),
                                             swap("REC-2Y", 2, 2e7, 0.041, Side::LongReceive)}) {
    for (ContingentClaim& claim : trade) claims.push_back(std::move(claim));
  }
  CsaTerms csa{kSofr, Currency::USD};
  csa.variation_margin = true;
  csa.counterparty_threshold = 250000.0;
  csa.own_threshold = 250000.0;
  csa.minimum_transfer_amount = minimum_transfer_amount;
  csa.credit_spread = 0.012;
  csa.recovery = 0.4;
  csa.funding_spread = 0.005;
  NettingSets sets;
  sets.emplace("client", NettingSet::with_csa_terms(std::move(claims), std::move(csa)));
  return sets;
}

ExposureResult run(const PricingContext& context, NettingSets sets, ExposureEvaluationOptions options = {},
                   std::uint64_t n_paths = 2000) {
  XvaEngineConfig config;
  config.model_configs.push_back(
      {kSofr, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
  config.n_paths = n_paths;
  config.seed = 42;
  config.frequency = Frequency::Monthly;
  XvaEngine engine = XvaEngine::create(context, config);
  return engine.run(sets, options);
}

ExposureResult run(const PricingContext& context, double minimum_transfer_amount,
                   ExposureEvaluationOptions options = {}) {
  return run(context, book(minimum_transfer_amount), options);
}

double total(const ExposureResult& r) {
  double sum = 0.0;
  for (const XvaValue& v : r.xva_values) sum += v.value;
  return sum;
}

// The quotes the book's sensitivities are largest to, each against re-running with it moved
// by `bump` either way; the largest gap as a fraction of the largest sensitivity.
double worst_gap_to_rerunning(double minimum_transfer_amount, double bump) {
  const ExposureResult base = run(inputs().context(), minimum_transfer_amount);
  const std::map<std::string, double> ad(base.sensitivities.begin(), base.sensitivities.end());
  double largest = 0.0, worst = 0.0;
  for (const std::string quote : {"OIS_USD_SOFR_2Y", "OIS_USD_SOFR_5Y", "OIS_USD_SOFR_10Y"}) {
    largest = std::max(largest, std::abs(ad.at(quote)));
  }
  for (const std::string quote : {"OIS_USD_SOFR_2Y", "OIS_USD_SOFR_5Y", "OIS_USD_SOFR_10Y"}) {
    const double mid = *inputs().quote_mid(quote);
    const double fd = (total(run(inputs().with_quote_mid(quote, mid + bump).context(), minimum_transfer_amount)) -
                       total(run(inputs().with_quote_mid(quote, mid - bump).context(), minimum_transfer_amount))) /
                      (2.0 * bump);
    worst = std::max(worst, std::abs(ad.at(quote) - fd) / largest);
  }
  return worst;
}

// A pathwise derivative of the rule itself missed what the jumps do: 12 % to 34 % off
// re-running at these paths (the 5Y and 10Y quotes some 20 % of the largest). Through the
// twin the gap is under 2 %, and some 0.5 % at 20,000 paths.
TEST(XvaEngineMinimumTransfer, CurveSensitivitiesFollowReRunningAcrossTheMinimum) {
  EXPECT_LT(worst_gap_to_rerunning(50000.0, 1e-4), 0.05);
}

// Without a minimum transfer the calls have no jump and the twin is the rule.
TEST(XvaEngineMinimumTransfer, WithoutAMinimumSensitivitiesAreThoseOfReRunning) {
  EXPECT_LT(worst_gap_to_rerunning(0.0, 1e-5), 1e-4);
}

// The measures' own inputs move no call: their sensitivities are the rule's, those of
// re-running with the input moved.
TEST(XvaEngineMinimumTransfer, TheMeasuresOwnInputsKeepTheRulesSensitivities) {
  const PricingContext context = inputs().context();
  const auto with_terms = [&](double credit_spread, double recovery, double funding_spread) {
    NettingSets sets = book(50000.0);
    CsaTerms csa = *sets.at("client").csa_terms();
    csa.credit_spread = credit_spread;
    csa.recovery = recovery;
    csa.funding_spread = funding_spread;
    NettingSets moved;
    moved.emplace("client", NettingSet::with_csa_terms(sets.at("client").claims(), std::move(csa)));
    return run(context, std::move(moved), {}, 200);
  };
  const ExposureResult base = with_terms(0.012, 0.4, 0.005);
  const std::map<std::string, double> ad(base.sensitivities.begin(), base.sensitivities.end());
  const double h = 1e-6;
  const struct {
    const char* label;
    double up, down;
  } cases[] = {
      {"client.CVA.credit_spread", total(with_terms(0.012 + h, 0.4, 0.005)), total(with_terms(0.012 - h, 0.4, 0.005))},
      {"client.CVA.recovery", total(with_terms(0.012, 0.4 + h, 0.005)), total(with_terms(0.012, 0.4 - h, 0.005))},
      {"client.FVA.funding_spread", total(with_terms(0.012, 0.4, 0.005 + h)), total(with_terms(0.012, 0.4, 0.005 - h))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const double fd = (c.up - c.down) / (2.0 * h);
    EXPECT_NE(fd, 0.0);
    EXPECT_NEAR(ad.at(c.label), fd, 1e-6 * std::abs(fd));
  }
}

TEST(XvaEngineMinimumTransfer, ValuesAreTheRulesWhetherOrNotSensitivitiesAreTaken) {
  const PricingContext context = inputs().context();
  const ExposureResult with = run(context, 50000.0);
  const ExposureResult without = run(context, 50000.0, {.sensitivities = false});
  ASSERT_EQ(with.xva_values.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(with.xva_values[k].value, without.xva_values[k].value);
  EXPECT_FALSE(with.sensitivities.empty());
}

}  // namespace
}  // namespace xva_engine_minimum_transfer_test
}  // namespace corvane
