// The XVA engine over two simulated currencies: SOFR as the base curve and ESTR with an FX
// model for EUR, on the example USD and EUR curves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"
#include "models/lgm/lgm_market_model.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

using testing::example_file;

PricingContext usd_eur_market(double eur_usd) {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  for (QuoteRecord& q : read_json_text<QuoteStoreRecords>(example_file("market/quotes_eur.json")).quotes) {
    quotes.quotes.push_back(std::move(q));
  }
  std::vector<CurveConfiguration> curves;
  for (CurveConfiguration& c : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    if (c.market_index == MarketIndex(MarketIndexKind::SOFR)) curves.push_back(std::move(c));
  }
  for (CurveConfiguration& c : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves_eur.json"))) {
    curves.push_back(std::move(c));
  }
  FxStore fx;
  fx.add_fx_rate(Currency::EUR, Currency::USD, eur_usd);
  PricingContext context = PricingContext()
                               .with_quote_store(QuoteStore::from_records(std::move(quotes)))
                               .with_fx_store(std::move(fx))
                               .with_curve_configurations(std::move(curves));
  context.initialize();
  return context;
}

XvaEngineConfig usd_eur_config(double fx_vol) {
  XvaEngineConfig config = read_json_text<XvaEngineConfig>(example_file("xva/xva_config_usd_eur.json"));
  config.fx_configs.at(0).fx_vol = fx_vol;
  config.n_paths = 64;
  config.frequency = Frequency::Quarterly;
  return config;
}

NettingSets eur_deposit(Date today) {
  ContingentClaim claim = MakeContingentClaim()
                              .with_trade_id("EURDEP")
                              .with_leg_id(0)
                              .with_payment_date(today + Period(2, TimeUnit::Years))
                              .with_currency(Currency::EUR)
                              .with_notional(1e6)
                              .with_side(Side::LongReceive)
                              .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
                              .build();
  CsaTerms csa{MarketIndex(MarketIndexKind::ESTR), Currency::EUR};
  csa.credit_spread = 0.02;
  csa.recovery = 0.4;
  csa.funding_spread = 0.01;
  NettingSets sets;
  sets.emplace("E", NettingSet::with_csa_terms({claim}, csa));
  return sets;
}

double total(const ExposureResult& r) {
  double sum = 0.0;
  for (const XvaValue& v : r.xva_values) sum += v.value;
  return sum;
}

double sensitivity(const ExposureResult& r, const std::string& label) {
  double sum = 0.0;
  for (const auto& [l, v] : r.sensitivities) {
    if (l == label) sum += v;
  }
  return sum;
}

ExposureResult run(const PricingContext& context, const XvaEngineConfig& config) {
  XvaEngine engine = XvaEngine::create(context, config);
  NettingSets sets = eur_deposit(context.evaluation_date());
  return engine.run(sets);
}

TEST(XvaEngineFx, SpotAndVolatilitySensitivitiesMatchCentralDifferences) {
  const double spot = 1.0305, vol = 0.09, h = 1e-5;
  const PricingContext context = usd_eur_market(spot);
  const ExposureResult base = run(context, usd_eur_config(vol));
  EXPECT_GT(total(base), 0.0);

  const double fd_spot =
      (total(run(usd_eur_market(spot + h), usd_eur_config(vol))) - total(run(usd_eur_market(spot - h), usd_eur_config(vol)))) /
      (2 * h);
  EXPECT_NEAR(sensitivity(base, "FX.EURUSD.spot"), fd_spot, 1e-5 * std::abs(fd_spot));

  const double fd_vol =
      (total(run(context, usd_eur_config(vol + h))) - total(run(context, usd_eur_config(vol - h)))) / (2 * h);
  EXPECT_NEAR(sensitivity(base, "FX.EURUSD.vol"), fd_vol, 1e-4 * std::abs(fd_vol) + 1e-4);
}

TEST(XvaEngineFx, AForeignCurrencyNeedsItsFxModel) {
  const PricingContext context = usd_eur_market(1.0305);
  XvaEngineConfig config = usd_eur_config(0.09);
  config.fx_configs.clear();
  XvaEngine engine = XvaEngine::create(context, config);
  NettingSets sets = eur_deposit(context.evaluation_date());
  expect_cv_error([&] { (void)engine.run(sets); }, CvErrorKind::NotFound,
                  "Not found error: Currency EUR of a claim has no FX model in the XVA engine; add an FxModelConfig for it");
}

// The configuration's rho correlates the EUR/USD factor with the domestic rate factor in
// every chunk's market (factors SOFR, ESTR, EUR/USD), where the paths draw with it; a rho
// that is no correlation is refused when the engine is made, before any path.
TEST(XvaEngineFx, RhoCorrelatesTheFxSpotWithTheDomesticFactor) {
  const PricingContext context = usd_eur_market(1.0305);
  XvaEngineConfig config = usd_eur_config(0.09);
  config.fx_configs.at(0).rho = 0.5;
  const XvaEngine engine = XvaEngine::create(context, config);
  const std::vector<Date> dates = {context.evaluation_date(), Date(2026, 1, 15)};
  bool seen = false;
  engine.with_model(dates, [&](const MarketModel& model, const LabelledInputs&, std::span<const Dual>) {
    const auto& market = dynamic_cast<const LgmMarketModel&>(model);
    ASSERT_TRUE(market.correlation().has_value());
    EXPECT_EQ(*market.correlation(), (std::vector<std::vector<double>>{{1.0, 0.0, 0.5}, {0.0, 1.0, 0.0}, {0.5, 0.0, 1.0}}));
    seen = true;
  });
  EXPECT_TRUE(seen);

  config.fx_configs.at(0).rho = 1.5;
  expect_cv_error([&] { (void)XvaEngine::create(context, config); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FxModelConfig for EUR: rho must be finite and within [-1, 1], got 1.5");
}

}  // namespace
}  // namespace corvane
