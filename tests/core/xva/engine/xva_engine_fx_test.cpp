// The XVA engine over two simulated currencies: SOFR as the base curve and ESTR with an FX
// model for EUR, on the example USD and EUR curves, the EUR/USD collateral curve with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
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

// What the two-currency markets are made of, so that a test can move one input and build
// again. The EUR/USD collateral curve comes from the forward points of curves.json (the
// outright price is the spot plus the points, so the spot moves it) or from the outright
// prices of curves_eur.json (which the spot does not move).
struct UsdEurInputs {
  std::vector<FxRateRecord> fx = {{Currency::EUR, Currency::USD, 1.0305}};
  bool collateral_from_points = true;
  std::map<std::string, double> quote_shifts = {};
};

PricingContext usd_eur_market(const UsdEurInputs& in) {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  for (QuoteRecord& q : read_json_text<QuoteStoreRecords>(example_file("market/quotes_eur.json")).quotes) {
    quotes.quotes.push_back(std::move(q));
  }
  for (QuoteRecord& q : quotes.quotes) {
    if (const auto shift = in.quote_shifts.find(q.identifier); shift != in.quote_shifts.end()) q.mid = *q.mid + shift->second;
  }
  const MarketIndex collateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
  std::vector<CurveConfiguration> curves;
  for (CurveConfiguration& c : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    const bool wanted = c.market_index == MarketIndex(MarketIndexKind::SOFR) ||
                        (in.collateral_from_points && c.market_index == collateral);
    if (wanted) curves.push_back(std::move(c));
  }
  for (CurveConfiguration& c : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves_eur.json"))) {
    const bool wanted = c.market_index == MarketIndex(MarketIndexKind::ESTR) ||
                        (!in.collateral_from_points && c.market_index == collateral);
    if (wanted) curves.push_back(std::move(c));
  }
  PricingContext context = PricingContext()
                               .with_quote_store(QuoteStore::from_records(std::move(quotes)))
                               .with_fx_store(FxStore::from_records(in.fx))
                               .with_curve_configurations(std::move(curves));
  context.initialize();
  return context;
}

const MarketIndex kEurInUsd = MarketIndex::collateral(Currency::EUR, Currency::USD);

LgmModelConfig fixed_model(MarketIndex index, double lambda, double sigma) {
  return {std::move(index), lambda, GaussianParameterSource::fixed(GaussianRateModelParameters{sigma}), std::nullopt};
}

LgmModelConfig driven(MarketIndex index, MarketIndex driver) {
  return {std::move(index), std::nullopt, std::nullopt, std::move(driver)};
}

// SOFR and ESTR as in the example, the EUR/USD collateral curve moving with ESTR.
XvaEngineConfig usd_eur_config(double fx_vol) {
  XvaEngineConfig config = read_json_text<XvaEngineConfig>(example_file("xva/xva_config_usd_eur.json"));
  config.model_configs.push_back(driven(kEurInUsd, MarketIndexKind::ESTR));
  config.fx_configs.at(0).fx_vol = fx_vol;
  config.n_paths = 64;
  config.frequency = Frequency::Quarterly;
  return config;
}

// Receive 1 million EUR in two years, pay 1.03 million USD then: an FX forward, in a USD
// netting set, its EUR flow discounted on the EUR/USD collateral curve.
NettingSets fx_forward(Date today) {
  const auto flow = [&](Currency currency, double notional, Side side) {
    return MakeContingentClaim()
        .with_trade_id("FXFWD")
        .with_leg_id(currency == Currency::EUR ? 0 : 1)
        .with_payment_date(today + Period(2, TimeUnit::Years))
        .with_currency(currency)
        .with_notional(notional)
        .with_side(side)
        .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
        .build();
  };
  CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
  csa.credit_spread = 0.02;
  csa.recovery = 0.4;
  csa.funding_spread = 0.01;
  NettingSets sets;
  sets.emplace("F", NettingSet::with_csa_terms(
                        {flow(Currency::EUR, 1e6, Side::LongReceive), flow(Currency::USD, 1.03e6, Side::PayShort)}, csa));
  // And the EUR flow alone under EUR collateral, discounted on ESTR: converted at the spot,
  // whose forward the collateral curve carries on every date before it.
  CsaTerms eur_csa{MarketIndex(MarketIndexKind::ESTR), Currency::EUR};
  eur_csa.credit_spread = 0.02;
  eur_csa.recovery = 0.4;
  eur_csa.funding_spread = 0.01;
  sets.emplace("E", NettingSet::with_csa_terms({flow(Currency::EUR, 1e6, Side::LongReceive)}, eur_csa));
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

std::size_t count_of(const ExposureResult& r, const std::string& label) {
  return static_cast<std::size_t>(
      std::ranges::count_if(r.sensitivities, [&](const auto& entry) { return entry.first == label; }));
}

ExposureResult run(const PricingContext& context, const XvaEngineConfig& config) {
  XvaEngine engine = XvaEngine::create(context, config);
  NettingSets sets = fx_forward(context.evaluation_date());
  return engine.run(sets);
}

// Each stored rate a spot derives from is one input, reported once under the FX store's label
// of its pair: the paths' spot and the collateral curve the forward points build from it
// both read it, and their parts add up to moving the rate and building everything again.
// The store may hold EUR/USD itself, its inverse, or a cross through GBP.
TEST(XvaEngineFx, AStoredRateIsOneInputUnderItsOwnLabelAndMatchesCentralDifferences) {
  const struct {
    const char* name;
    std::vector<FxRateRecord> rates;
  } cases[] = {
      {"direct", {{Currency::EUR, Currency::USD, 1.0305}}},
      {"inverse", {{Currency::USD, Currency::EUR, 1.0 / 1.0305}}},
      {"cross", {{Currency::EUR, Currency::GBP, 0.845}, {Currency::GBP, Currency::USD, 1.0305 / 0.845}}},
  };
  const XvaEngineConfig config = usd_eur_config(0.09);
  const double direct = total(run(usd_eur_market({}), config));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExposureResult base = run(usd_eur_market({.fx = c.rates}), config);
    EXPECT_NEAR(total(base), direct, 1e-10 * direct);
    for (std::size_t k = 0; k < c.rates.size(); ++k) {
      const std::string label = fx_pillar_label(c.rates[k].base, c.rates[k].quote);
      SCOPED_TRACE(label);
      const double h = 1e-6 * c.rates[k].rate;
      const auto moved = [&](double shift) {
        std::vector<FxRateRecord> rates = c.rates;
        rates[k].rate += shift;
        return total(run(usd_eur_market({.fx = rates}), config));
      };
      const double fd = (moved(h) - moved(-h)) / (2 * h);
      EXPECT_EQ(count_of(base, label), 1u);
      EXPECT_NEAR(sensitivity(base, label), fd, 1e-4 * std::abs(fd));
    }
    for (const auto& [label, value] : base.sensitivities) EXPECT_FALSE(label.ends_with(".spot")) << label;
  }
}

// The forward points build the curve the FX forward grows on, so they reach the measures
// through the paths; the volatility through the spots' law.
TEST(XvaEngineFx, ForwardPointsAndTheVolatilityMatchCentralDifferences) {
  const XvaEngineConfig config = usd_eur_config(0.09);
  const ExposureResult base = run(usd_eur_market({}), config);
  for (const std::string quote : {"FxForward_EURUSD_6M_AnchorForwardPoints", "FxForward_EURUSD_2Y_AnchorForwardPoints"}) {
    SCOPED_TRACE(quote);
    const double h = 1e-6;
    const double fd = (total(run(usd_eur_market({.quote_shifts = {{quote, h}}}), config)) -
                       total(run(usd_eur_market({.quote_shifts = {{quote, -h}}}), config))) /
                      (2 * h);
    EXPECT_GT(std::abs(fd), 1e3);
    EXPECT_NEAR(sensitivity(base, quote), fd, 1e-4 * std::abs(fd));
  }
  const PricingContext context = usd_eur_market({});
  const double h = 1e-5;
  const double fd_vol = (total(run(context, usd_eur_config(0.09 + h))) - total(run(context, usd_eur_config(0.09 - h)))) /
                        (2 * h);
  EXPECT_NEAR(sensitivity(base, "FX.EURUSD.vol"), fd_vol, 1e-4 * std::abs(fd_vol) + 1e-4);
}

// Which factor each curve moves with is settled when the engine is made, before any path:
// a curve without a factor of its own moves with its currency's, by that factor's law, and
// what cannot is refused naming the curve, the factor and what to write instead.
TEST(XvaEngineFx, EachCurveMovesWithAFactorOfItsCurrencyOrIsRefused) {
  const PricingContext context =
      usd_eur_market({.fx = {{Currency::EUR, Currency::USD, 1.0305}, {Currency::GBP, Currency::USD, 1.2212}}});
  const auto with_models = [](std::vector<LgmModelConfig> extra, std::vector<FxModelConfig> fx = {{Currency::EUR, 0.09, 0.0}},
                              bool with_estr = true) {
    XvaEngineConfig config = read_json_text<XvaEngineConfig>(example_file("xva/xva_config_usd_eur.json"));
    if (!with_estr) config.model_configs.erase(config.model_configs.begin() + 1, config.model_configs.end());
    for (LgmModelConfig& m : extra) config.model_configs.push_back(std::move(m));
    config.fx_configs = std::move(fx);
    config.n_paths = 4;
    return config;
  };
  const struct {
    const char* name;
    XvaEngineConfig config;
    std::string error;  // empty: accepted
  } cases[] = {
      {"collateral curve driven by ESTR", with_models({driven(kEurInUsd, MarketIndexKind::ESTR)}), ""},
      {"collateral curve with ESTR's own law", with_models({fixed_model(kEurInUsd, 0.02, 0.008)}), ""},
      {"collateral curve with a law of its own", with_models({fixed_model(kEurInUsd, 0.03, 0.01)}),
       "Invalid value error: LgmModelConfig for COLL:EUR/USD gives it lambda 0.03 and sigma 0.01, but a run simulates "
       "one rate factor per currency and COLL:EUR/USD moves with ESTR's, by its law (lambda 0.02 and sigma 0.008), "
       "as a fixed spread to ESTR; give it `driver` ESTR instead of its own `lambda` and `parameter_source`"},
      {"EUR curve driven by SOFR", with_models({driven(kEurInUsd, MarketIndexKind::SOFR)}),
       "Invalid value error: LgmModelConfig for COLL:EUR/USD: a EUR curve cannot move with the factor of SOFR, a USD "
       "curve; give it `driver` ESTR, the EUR rate factor"},
      {"EUR curve without an FX model", with_models({}, {}),
       "Invalid value error: LgmModelConfig for ESTR: the run simulates no EUR rate factor for this EUR curve to move "
       "with, which only an FxModelConfig for EUR brings; add one, or leave ESTR out of model_configs"},
      {"EUR model without a EUR curve model", with_models({}, {{Currency::EUR, 0.09, 0.0}}, false),
       "Not found error: FxModelConfig for EUR needs a rate model of EUR for its spot to move with: add an "
       "LgmModelConfig for ESTR with its own `lambda` and `parameter_source`"},
      {"GBP model in a market without a GBP curve",
       with_models({}, {{Currency::EUR, 0.09, 0.0}, {Currency::GBP, 0.1, 0.0}}),
       "Not found error: FxModelConfig for GBP needs a rate model of GBP for its spot to move with: bootstrap the "
       "curve of a GBP rate index in the context and add an LgmModelConfig for it with its own `lambda` and "
       "`parameter_source`"},
      {"GBP curve driven by ESTR",
       with_models({driven(MarketIndexKind::SONIA, MarketIndexKind::ESTR)}),
       "Invalid value error: LgmModelConfig for SONIA: the run simulates no GBP rate factor for this GBP curve to "
       "move with, which only an FxModelConfig for GBP brings; add one, or leave SONIA out of model_configs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error.empty()) {
      expect_cv_error([&] { (void)XvaEngine::create(context, c.config); },
                      c.error.starts_with("Not found") ? CvErrorKind::NotFound : CvErrorKind::InvalidValue, c.error);
      continue;
    }
    // Accepted: the collateral curve is no factor of its own, and answers on ESTR's.
    const XvaEngine engine = XvaEngine::create(context, c.config);
    EXPECT_EQ(engine.market().model_params().at(kEurInUsd).driver, MarketIndex(MarketIndexKind::ESTR));
    engine.with_model(std::vector<Date>{context.evaluation_date(), Date(2026, 1, 15)},
                      [&](const MarketModel& model, const LabelledInputs&) {
                        const auto& market = dynamic_cast<const LgmMarketModel&>(model);
                        EXPECT_FALSE(market.layout().error);
                        EXPECT_EQ(market.layout().rate_indices,
                                  (std::vector<MarketIndex>{MarketIndexKind::SOFR, MarketIndexKind::ESTR}));
                      });
  }
}

// The configuration's rho correlates the EUR/USD factor with the domestic rate factor in
// every chunk's market (factors SOFR, ESTR, EUR/USD), where the paths draw with it; a rho
// that is no correlation is refused when the engine is made, before any path.
TEST(XvaEngineFx, RhoCorrelatesTheFxSpotWithTheDomesticFactor) {
  const PricingContext context = usd_eur_market({});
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
