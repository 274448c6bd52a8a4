// Exposures discounted on each path's numeraire. The five-year SOFR swap of examples/xva.py,
// received and paid under LGM, against closed forms over the Gaussian factor: on a path with
// factor x at t, a
// flow of P(t, T) is worth P(0, T) exp(-H(T) x - H(T)^2 zeta(t) / 2) in money of today, so
// the discounted positive exposure at t is the swaption into the remaining swap
// (Jamshidian: the remaining swap is monotone in x) and the discounted expected exposure is
// today's value of the flows after t. The Monte Carlo errors are the spread of independent
// seeds: one run's antithetic Sobol points say nothing of its own error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/example_market_inputs.hpp"
#include "support/seed_estimate.hpp"
#include "support/sofr_csa_netting_set.hpp"
#include "support/sofr_indices.hpp"
#include "utils/internal_fault.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/trade_claims.hpp"

namespace corvane {
namespace xva_engine_numeraire_test {
namespace {

constexpr double kLambda = 0.03, kSigma = 0.01;
// The credit and funding inputs of examples/xva/csa_terms.json.
constexpr double kCreditSpread = 0.012, kRecovery = 0.4, kFundingSpread = 0.005;
constexpr double kNotional = 1e7;

const PricingContext& market() {
  static const testing::ExampleMarketInputs inputs({.curves = {kSofr}});
  static const PricingContext context = inputs.context();
  return context;
}

double model_time(Date d) { return DayCounter(DayCounter::Actual365).year_fraction(market().evaluation_date(), d); }
double h_of(double t) { return (1.0 - std::exp(-kLambda * t)) / kLambda; }
double zeta_of(double t) { return kSigma * kSigma * (std::exp(2.0 * kLambda * t) - 1.0) / (2.0 * kLambda); }
double bond(Date d) {
  return market().constructed_elements().discount_curve(kSofr)->curve().discount_factor(d).value();
}

// 4 % fixed against SOFR on 10 million from today, five years unless said, both legs
// semiannual on Actual360.
std::vector<ContingentClaim> swap_claims(Side side, int years = 5) {
  SwapTerms terms;
  terms.identifier = (side == Side::LongReceive ? "REC-" : "PAY-") + std::to_string(years) + "Y";
  terms.notional = kNotional;
  terms.fixed_rate = 0.04;
  terms.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual);
  terms.market_index = kSofr;
  terms.currency = Currency::USD;
  terms.start_date = market().evaluation_date();
  terms.maturity_date = market().evaluation_date() + Period(years, TimeUnit::Years);
  terms.fixed_leg_frequency = Frequency::Semiannual;
  terms.floating_leg_frequency = Frequency::Semiannual;
  TradePositionTerms position;
  position.trade_date = market().evaluation_date();
  position.side = side;
  return trade_claims(terms, position);
}

// The receiver's flows after t over today's numeraire, as a function of the factor x at t:
// sum_k a_k exp(-H_k x - H_k^2 zeta / 2), each a_k a flow's value today. A SOFR coupon paid
// at the end of its period, on the curve's own day count, is worth P(t, start) - P(t, end),
// its start read on the same curve when the period has begun.
struct RemainingReceiver {
  std::vector<double> amounts;
  std::vector<double> h;
  double zeta = 0.0;

  explicit RemainingReceiver(Date t, int years = 5) : zeta(zeta_of(model_time(t))) {
    for (const ContingentClaim& claim : swap_claims(Side::LongReceive, years)) {
      if (!(claim.payment_date() > t)) continue;
      const double notional = claim.side() == Side::PayShort ? -claim.notional() : claim.notional();
      if (const auto* known = claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::KnownAmount>()) {
        add(claim.payment_date(), notional * known->amount_per_notional);
        continue;
      }
      const auto* floating = claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::FloatingRate>();
      if (floating == nullptr || floating->spread != 0.0 || claim.accrual_end() != claim.payment_date()) {
        throw InternalFault("the closed form takes fixed amounts and SOFR coupons paid at their period's end");
      }
      add(*claim.accrual_start(), notional);
      add(claim.payment_date(), -notional);
    }
  }
  void add(Date d, double notional) {
    amounts.push_back(notional * bond(d));
    h.push_back(h_of(model_time(d)));
  }

  double at(double x) const {
    double f = 0.0;
    for (std::size_t k = 0; k < amounts.size(); ++k) f += amounts[k] * std::exp(-h[k] * x - 0.5 * h[k] * h[k] * zeta);
    return f;
  }
  // E[f(x)], x ~ N(0, zeta).
  double forward_value() const {
    double f = 0.0;
    for (const double a : amounts) f += a;
    return f;
  }
  // E[max(f(x), 0)]: f falls in x, so it is positive below its root x*, and under the
  // measure of the flow at T_k the factor is N(-H_k zeta, zeta).
  double receiver_swaption() const {
    if (amounts.empty()) return 0.0;
    const double sd = std::sqrt(zeta);
    double low = -60.0 * sd, high = 60.0 * sd;
    for (int i = 0; i < 200; ++i) {
      const double mid = 0.5 * (low + high);
      (at(mid) > 0.0 ? low : high) = mid;
    }
    const double root = 0.5 * (low + high);
    double value = 0.0;
    for (std::size_t k = 0; k < amounts.size(); ++k) {
      value += amounts[k] * 0.5 * std::erfc(-(root + h[k] * zeta) / (sd * std::sqrt(2.0)));
    }
    return value;
  }
  double payer_swaption() const { return receiver_swaption() - forward_value(); }  // parity
};

XvaEngineConfig config_of(std::uint64_t seed, std::uint64_t n_paths, Frequency frequency) {
  XvaEngineConfig config;
  config.model_configs.push_back(
      {kSofr, kLambda, GaussianParameterSource::fixed(GaussianRateModelParameters{kSigma}), std::nullopt});
  config.n_paths = n_paths;
  config.seed = seed;
  config.frequency = frequency;
  return config;
}

ExposureResult run(std::uint64_t seed, std::uint64_t n_paths) {
  const CsaTerms csa = testing::sofr_csa(kCreditSpread, kRecovery, kFundingSpread);
  NettingSets sets = testing::one_netting_set("payer", swap_claims(Side::PayShort), csa);
  sets.emplace("receiver", NettingSet::with_csa_terms(swap_claims(Side::LongReceive), csa));
  XvaEngine engine = XvaEngine::create(market(), config_of(seed, n_paths, Frequency::Monthly));
  return engine.run(sets, {.keep_paths = true});
}

double survival(Date d) { return std::exp(-kCreditSpread / (1.0 - kRecovery) * model_time(d)); }

// The measures' closed forms over the run's dates: (1 - R) sum_i C(t_i) (S_{i-1} - S_i) and
// s sum_i tau_i F(t_i), with C the swaption and F the forward value of the remaining swap.
struct ClosedForms {
  double cva = 0.0;
  double fva = 0.0;
};

ClosedForms closed_forms(const std::vector<Date>& dates, bool receiver) {
  ClosedForms c;
  for (std::size_t i = 1; i < dates.size(); ++i) {
    const RemainingReceiver swap(dates[i]);
    const double option = receiver ? swap.receiver_swaption() : swap.payer_swaption();
    const double forward = receiver ? swap.forward_value() : -swap.forward_value();
    c.cva += (1.0 - kRecovery) * option * (survival(dates[i - 1]) - survival(dates[i]));
    c.fva += kFundingSpread * DayCounter(DayCounter::Actual365).year_fraction(dates[i - 1], dates[i]) * forward;
  }
  return c;
}

using Estimate = testing::SeedEstimate;

const NpvCube& cube_of(const ExposureResult& r, const std::string& name) {
  for (const NpvCube& cube : r.cubes) {
    if (cube.name == name) return cube;
  }
  throw std::runtime_error("no cube " + name);
}

double measure_of(const ExposureResult& r, const std::string& name, const std::string& measure) {
  for (const XvaValue& v : r.xva_values) {
    if (v.netting_set == name && v.measure == measure) return v.value;
  }
  throw std::runtime_error("no " + measure + " of " + name);
}

// 16 seeds of 512 paths, within 4 standard errors: which paths a seed draws changes with
// any change to how paths are drawn. At 16 seeds of 2,048 paths every figure here lies
// within one standard error; exposures undiscounted on the curve instead (P(0, t) E[V(t)])
// were 5 standard errors off the swaption three and a half years out, and the FVA 60 %.
TEST(XvaEngineNumeraire, DiscountedExposuresAndMeasuresAreTheSwaptionsAndForwardValuesOfTheRemainingSwap) {
  const Date today = market().evaluation_date();
  const std::vector<Date> checked = {today + Period(12, TimeUnit::Months), today + Period(24, TimeUnit::Months),
                                     today + Period(42, TimeUnit::Months)};
  struct HeldSide {
    std::string name;
    bool receiver;
    std::vector<Estimate> discounted_epe = std::vector<Estimate>(3);
    Estimate cva = {};
    Estimate fva = {};
  } sides[] = {{"receiver", true}, {"payer", false}};
  std::vector<Date> dates;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    const ExposureResult r = run(seed, 512);
    for (HeldSide& side : sides) {
      const NpvCube& cube = cube_of(r, side.name);
      dates = cube.dates;
      const std::vector<double> epe = cube.epe();
      for (std::size_t j = 0; j < checked.size(); ++j) {
        const auto at = std::find(dates.begin(), dates.end(), checked[j]);
        ASSERT_NE(at, dates.end());
        const auto i = static_cast<std::size_t>(at - dates.begin());
        side.discounted_epe[j].runs.push_back(epe[i] * bond(checked[j]));
      }
      side.cva.runs.push_back(measure_of(r, side.name, "CVA"));
      side.fva.runs.push_back(measure_of(r, side.name, "FVA"));
      // On the evaluation date every path holds today's curve: the expected exposure is
      // the swap's value.
      const double value = (side.receiver ? 1.0 : -1.0) * RemainingReceiver(today).forward_value();
      EXPECT_NEAR(cube.ee().front(), value, 1e-10 * std::abs(value));
    }
  }
  for (const HeldSide& side : sides) {
    SCOPED_TRACE(side.name);
    for (std::size_t j = 0; j < checked.size(); ++j) {
      const RemainingReceiver swap(checked[j]);
      const double swaption = side.receiver ? swap.receiver_swaption() : swap.payer_swaption();
      EXPECT_LT(std::abs(side.discounted_epe[j].z(swaption)), 4.0)
          << checked[j].to_string() << ": " << side.discounted_epe[j].mean() << " against " << swaption;
    }
    const ClosedForms expected = closed_forms(dates, side.receiver);
    EXPECT_LT(std::abs(side.cva.z(expected.cva)), 4.0) << side.cva.mean() << " against " << expected.cva;
    EXPECT_LT(std::abs(side.fva.z(expected.fva)), 4.0) << side.fva.mean() << " against " << expected.fva;
  }
}

TEST(XvaEngineNumeraire, CvaAndFvaFollowFromTheReportedProfiles) {
  // CVA = (1 - R) sum_i EPE_i P(0, t_i) (S_{i-1} - S_i), FVA = s sum_i tau_i EE_i P(0, t_i):
  // the profiles, in money of each date, give back the measures once discounted.
  const ExposureResult r = run(3, 64);
  for (const std::string name : {"receiver", "payer"}) {
    SCOPED_TRACE(name);
    const NpvCube& cube = cube_of(r, name);
    const NpvCube::Profiles profiles = cube.exposure_profiles();
    double cva = 0.0, fva = 0.0;
    for (std::size_t i = 1; i < cube.dates.size(); ++i) {
      const double p = bond(cube.dates[i]);
      cva += (1.0 - kRecovery) * profiles.epe[i] * p * (survival(cube.dates[i - 1]) - survival(cube.dates[i]));
      fva += kFundingSpread * DayCounter(DayCounter::Actual365).year_fraction(cube.dates[i - 1], cube.dates[i]) *
             profiles.ee[i] * p;
    }
    EXPECT_NEAR(measure_of(r, name, "CVA"), cva, 1e-12 * std::abs(cva));
    EXPECT_NEAR(measure_of(r, name, "FVA"), fva, 1e-12 * std::abs(fva));
  }
}

// A receiver fifty years long, on an annual grid: decades out the paths still reprice today
// and give the swaptions into the swap left, 16 seeds of 512 paths within 4 standard errors,
// the standard error below 12 % of the swaption. Deflated by the model's own numeraire
// instead, the same paths were 20 standard errors off in 2070 (the few paths that carry the
// mean were not drawn), and the standard error in 2055 was 27 % of the swaption.
TEST(XvaEngineNumeraire, AFiftyYearSwapsDiscountedExposuresDecadesOutAreItsForwardValuesAndSwaptions) {
  const Date today = market().evaluation_date();
  const std::vector<Date> checked = {today + Period(10, TimeUnit::Years), today + Period(30, TimeUnit::Years),
                                     today + Period(45, TimeUnit::Years)};
  std::vector<Estimate> discounted_ee(checked.size()), discounted_epe(checked.size());
  Estimate cva;
  std::vector<Date> dates;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    const CsaTerms csa = testing::sofr_csa(kCreditSpread, kRecovery, kFundingSpread);
    NettingSets sets = testing::one_netting_set("receiver", swap_claims(Side::LongReceive, 50), csa);
    const ExposureResult r = XvaEngine::create(market(), config_of(seed, 512, Frequency::Annual)).run(sets);
    const NpvCube& cube = cube_of(r, "receiver");
    dates = cube.dates;
    const std::vector<double> ee = cube.ee(), epe = cube.epe();
    for (std::size_t j = 0; j < checked.size(); ++j) {
      const auto i = static_cast<std::size_t>(std::find(dates.begin(), dates.end(), checked[j]) - dates.begin());
      ASSERT_LT(i, dates.size());
      discounted_ee[j].add(ee[i] * bond(checked[j]));
      discounted_epe[j].add(epe[i] * bond(checked[j]));
    }
    cva.add(measure_of(r, "receiver", "CVA"));
  }
  const auto within = [](const Estimate& estimate, double expected, double scale) {
    EXPECT_LT(std::abs(estimate.z(expected)), 4.0) << estimate.mean() << " against " << expected;
    EXPECT_LT(estimate.standard_error(), 0.12 * scale);
  };
  for (std::size_t j = 0; j < checked.size(); ++j) {
    SCOPED_TRACE(checked[j].to_string());
    const RemainingReceiver swap(checked[j], 50);
    const double swaption = swap.receiver_swaption();
    within(discounted_ee[j], swap.forward_value(), swaption);
    within(discounted_epe[j], swaption, swaption);
  }
  double expected_cva = 0.0;
  for (std::size_t i = 1; i < dates.size(); ++i) {
    expected_cva += (1.0 - kRecovery) * RemainingReceiver(dates[i], 50).receiver_swaption() *
                    (survival(dates[i - 1]) - survival(dates[i]));
  }
  within(cva, expected_cva, expected_cva);
}

// The fifty-year receiver's CVA and FVA moved by a quote is the run again with the quote moved
// and the context rebuilt, for quotes that set its discounting today and decades out.
TEST(XvaEngineNumeraire, AFiftyYearSwapsSensitivitiesAreRerunsWithTheQuoteMoved) {
  const testing::ExampleMarketInputs inputs({.curves = {kSofr}});
  const CsaTerms csa = testing::sofr_csa(kCreditSpread, kRecovery, kFundingSpread);
  const auto total = [&](const PricingContext& context, ExposureResult* kept) {
    NettingSets sets = testing::one_netting_set("receiver", swap_claims(Side::LongReceive, 50), csa);
    ExposureResult r = XvaEngine::create(context, config_of(7, 64, Frequency::Annual)).run(sets);
    double sum = 0.0;
    for (const XvaValue& v : r.xva_values) sum += v.value;
    if (kept) *kept = std::move(r);
    return sum;
  };
  ExposureResult base;
  (void)total(inputs.context(), &base);
  for (const std::string quote : {"OIS_USD_SOFR_12M", "OIS_USD_SOFR_30Y", "OIS_USD_SOFR_50Y"}) {
    SCOPED_TRACE(quote);
    const std::optional<double> mid = inputs.quote_mid(quote);
    ASSERT_TRUE(mid);
    const double h = 1e-6;
    const double fd = (total(inputs.with_quote_mid(quote, *mid + h).context(), nullptr) -
                       total(inputs.with_quote_mid(quote, *mid - h).context(), nullptr)) /
                      (2 * h);
    double sensitivity = 0.0;
    for (const auto& [label, value] : base.sensitivities) {
      if (label == quote) sensitivity = value;
    }
    EXPECT_NE(fd, 0.0);
    EXPECT_NEAR(sensitivity, fd, 1e-6 * std::abs(fd));
  }
}

}  // namespace
}  // namespace xva_engine_numeraire_test
}  // namespace corvane
