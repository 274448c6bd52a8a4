// The exposure on the first date of the grid, the evaluation date itself: no time has passed,
// so every path's factor is still 0 and every path holds today's curve. The expected
// exposure there is what the trade is worth today, here for claims that pay the payments of
// a script, against the script's own valuation by simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scripting/product/script_valuation.hpp"
#include "scripting/runtime/script_engine.hpp"
#include "support/example_market_inputs.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace xva_engine_first_date_test {
namespace {

constexpr double kNotional = 1e7;
constexpr double kSpread = 0.001;
constexpr double kLastAmount = 250000.0;

const PricingContext& market() {
  static const PricingContext context = testing::ExampleMarketInputs({.curves = {kSofr}}).context();
  return context;
}

// Four quarterly SOFR coupons with a spread, then a fixed amount with the last coupon.
// The payoff is linear in the rates, so its value today is the sum of today's forwards'
// coupons, discounted.
struct CouponScript {
  std::vector<Date> accrual_dates;
  ScriptedProduct product;

  CouponScript() {
    const Date today = market().evaluation_date();
    for (int q = 1; q <= 5; ++q) accrual_dates.push_back(today + Period(3 * q, TimeUnit::Months));
    product.events.push_back({today, "npv = 0;"});
    for (std::size_t k = 0; k + 1 < accrual_dates.size(); ++k) {
      const std::string start = "\"" + accrual_dates[k].to_string() + "\"";
      const std::string end = "\"" + accrual_dates[k + 1].to_string() + "\"";
      std::string code = "f = RateIndex(\"SOFR\", " + start + ", " + end + "); tau = cvg(" + start + ", " + end +
                         ", \"Actual360\"); npv pays " + std::to_string(kNotional) + " * (f + " +
                         std::to_string(kSpread) + ") * tau on " + end + ";";
      if (k + 2 == accrual_dates.size()) code += " npv pays " + std::to_string(kLastAmount) + " on " + end + ";";
      product.events.push_back({accrual_dates[k], code});
    }
    product.result_variable = "npv";
    product.models.push_back(read_json_text<PricingModelConfiguration>(
        R"({"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}})"));
  }

  // The payment dates in the order the script makes its payments.
  std::vector<Date> payment_dates() const {
    std::vector<Date> dates(accrual_dates.begin() + 1, accrual_dates.end());
    dates.push_back(accrual_dates.back());
    return dates;
  }

  // Today's value from the curve alone: each coupon pays the growth of a unit over its
  // period plus the spread accrued on SOFR's Actual/360.
  double value_today() const {
    const auto& curve = market().constructed_elements().discount_curve(kSofr)->curve();
    const auto discount = [&](Date d) { return curve.discount_factor(d).value(); };
    const DayCounter act360(DayCounter::Actual360);
    double value = 0.0;
    for (std::size_t k = 0; k + 1 < accrual_dates.size(); ++k) {
      const Date start = accrual_dates[k];
      const Date end = accrual_dates[k + 1];
      value += kNotional * (discount(start) - discount(end) + kSpread * act360.year_fraction(start, end) * discount(end));
    }
    return value + kLastAmount * discount(accrual_dates.back());
  }
};

// The script's payments as claims, each read from the script's answers on the claim's path.
class ScriptPayments final : public ScriptedClaimSource {
 public:
  explicit ScriptPayments(std::shared_ptr<const ScriptEngine> engine) : engine_(std::move(engine)) {}
  const std::vector<SimulationRequest>& requests() const override { return engine_->requests(); }
  Dual evaluate(std::size_t payment, Date exposure_date,
                std::span<const SimulationResponse<Dual>> responses) const override {
    return engine_->evaluate_payment(payment, exposure_date, {responses.begin(), responses.end()});
  }

 private:
  std::shared_ptr<const ScriptEngine> engine_;
};

std::vector<ContingentClaim> script_claims(const CouponScript& script) {
  const auto engine = std::make_shared<const ScriptEngine>(script.product.event_stream(), market().evaluation_date(),
                                                           Currency::USD, kSofr);
  const auto payments = std::make_shared<const ScriptPayments>(engine);
  const std::vector<Date> dates = script.payment_dates();
  std::vector<ContingentClaim> claims;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    claims.push_back(MakeContingentClaim()
                         .with_trade_id("SCRIPT")
                         .with_leg_id(0)
                         .with_payment_date(dates[i])
                         .with_currency(Currency::USD)
                         .with_notional(1.0)
                         .with_side(Side::LongReceive)
                         .with_evaluation_strategy(ClaimEvaluationStrategy::Scripted{ScriptedClaimPayment{payments, i}})
                         .build());
  }
  return claims;
}

double first_date_expected_exposure(std::vector<ContingentClaim> claims) {
  XvaEngineConfig config;
  config.model_configs.push_back(
      {kSofr, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
  config.n_paths = 4;
  config.frequency = Frequency::Quarterly;
  CsaTerms csa{kSofr, Currency::USD};
  csa.credit_spread = 0.01;
  csa.recovery = 0.4;
  NettingSets sets;
  sets.emplace("A", NettingSet::with_csa_terms(std::move(claims), std::move(csa)));
  XvaEngine engine = XvaEngine::create(market(), config);
  const ExposureResult result = engine.run(sets, {.keep_paths = true});
  const NpvCube& cube = result.cubes.at(0);
  EXPECT_EQ(cube.dates.front(), market().evaluation_date());
  return cube.ee().front();
}

TEST(XvaEngineFirstDate, ScriptedClaimsAreWorthTheScriptsValueWithinItsMonteCarloError) {
  const CouponScript script;
  const double exposure = first_date_expected_exposure(script_claims(script));
  EXPECT_NEAR(exposure, script.value_today(), 1e-8 * std::abs(script.value_today()));

  // The script valued by simulation under a few seeds: their spread is its Monte Carlo error.
  constexpr int kSeeds = 8;
  double sum = 0.0, square = 0.0;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    double npv = 0.0;
    for (const auto& [name, mean] : evaluate_scripted_product(script.product, market(), 256, seed).means) {
      if (name == "npv") npv = mean;
    }
    sum += npv;
    square += npv * npv;
  }
  const double mean = sum / kSeeds;
  const double standard_error = std::sqrt((square / kSeeds - mean * mean) / (kSeeds - 1));
  EXPECT_GT(standard_error, 0.0);
  EXPECT_NEAR(exposure, mean, 4.0 * standard_error);
}

}  // namespace
}  // namespace xva_engine_first_date_test
}  // namespace corvane
