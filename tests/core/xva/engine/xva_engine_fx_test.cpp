// The XVA engine over two simulated currencies: SOFR as the base curve and ESTR with an FX
// model for EUR, on the example USD and EUR curves.
#include <gtest/gtest.h>

#include <algorithm>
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

PricingContext usd_eur_market(FxStore fx) {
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
  PricingContext context = PricingContext()
                               .with_quote_store(QuoteStore::from_records(std::move(quotes)))
                               .with_fx_store(std::move(fx))
                               .with_curve_configurations(std::move(curves));
  context.initialize();
  return context;
}

PricingContext usd_eur_market(double eur_usd) {
  return usd_eur_market(FxStore::from_records({{Currency::EUR, Currency::USD, eur_usd}}));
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

TEST(XvaEngineFx, ASpotTheStoreDerivesIsSensitiveToTheStoredRatesItComesFrom) {
  // EUR/USD from its inverse, or through GBP: the spot is the same, and its sensitivity
  // falls on the rates stored, each labelled once by its own pair. A stored rate also moves
  // the EUR collateral curve, reported under its FX store label: the two together are what
  // moving it and building again gives.
  const struct {
    const char* name;
    std::vector<FxRateRecord> rates;
    std::vector<std::string> pairs;  // the stored pairs, "EURGBP"
  } cases[] = {
      {"inverse", {{Currency::USD, Currency::EUR, 1.0 / 1.0305}}, {"USDEUR"}},
      {"cross", {{Currency::EUR, Currency::GBP, 0.845}, {Currency::GBP, Currency::USD, 1.0305 / 0.845}},
       {"EURGBP", "GBPUSD"}},
  };
  const double direct = total(run(usd_eur_market(1.0305), usd_eur_config(0.09)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExposureResult base = run(usd_eur_market(FxStore::from_records(c.rates)), usd_eur_config(0.09));
    EXPECT_NEAR(total(base), direct, 1e-10 * direct);
    for (const auto& [label, value] : base.sensitivities) EXPECT_NE(label, "FX.EURUSD.spot");
    for (std::size_t k = 0; k < c.rates.size(); ++k) {
      SCOPED_TRACE(c.pairs[k]);
      const double h = 1e-5 * c.rates[k].rate;
      const auto moved = [&](double shift) {
        std::vector<FxRateRecord> rates = c.rates;
        rates[k].rate += shift;
        return total(run(usd_eur_market(FxStore::from_records(rates)), usd_eur_config(0.09)));
      };
      const double fd = (moved(h) - moved(-h)) / (2 * h);
      const std::string store_label = c.pairs[k].substr(0, 3) + "/" + c.pairs[k].substr(3);
      EXPECT_NE(sensitivity(base, "FX." + c.pairs[k] + ".spot"), 0.0);
      EXPECT_NEAR(sensitivity(base, "FX." + c.pairs[k] + ".spot") + sensitivity(base, store_label), fd,
                  1e-5 * std::abs(fd));
      EXPECT_EQ(std::count_if(base.sensitivities.begin(), base.sensitivities.end(),
                              [&](const auto& entry) { return entry.first == "FX." + c.pairs[k] + ".spot"; }),
                1);
    }
  }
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
  engine.with_model(dates, [&](const MarketModel& model, const LabelledInputs&) {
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
