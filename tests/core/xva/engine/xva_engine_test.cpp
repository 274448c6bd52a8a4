/*
 * Runs the XVA engine end to end and checks its CVA, FVA, exposure cubes, sensitivities and error
 * texts. Small builders turn a day and a notional into claims, the claims and CSA terms into
 * netting sets, and a volatility and path count into a config; a new engine then runs the sets and
 * lookup helpers read the result by set, measure or label. Expected figures come from closed
 * forms, numerical integration, central differences of repeated runs, or bit-for-bit comparison of
 * two runs. One market is built on first use and shared, while tests that move a quote or need
 * other curves build a context of their own. The config's fixed seed makes repeated runs draw the
 * same paths, which the difference and bit checks rest on.
 */
#include "xva/engine/xva_engine.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/sofr_csa_netting_set.hpp"
#include "support/sofr_indices.hpp"
#include "xva/engine/xva_aggregators.hpp"
#include "xva/make_contingent_claim.hpp"
#include "xva/netting_set_failure.hpp"

namespace corvane {
namespace {

using testing::ExampleMarketInputs;
using testing::one_netting_set;
using testing::sofr_csa;

// The credit curve the shared market carries; a CSA uses it by setting `credit_index`, and its
// quotes carry labels starting with "Cds_ACME_".
const MarketIndex kAcme = MarketIndex::credit("ACME");

// Built on the first call and kept for the whole process. It is const, so a test moves a quote by
// taking the result of with_quote_mid and building a context from that, leaving the shared inputs
// as they were.
const ExampleMarketInputs& market_inputs() {
  static const ExampleMarketInputs inputs({.curves = {kSofr}, .credit_curves = {kAcme}});
  return inputs;
}

// Also built once, on the first call, so tests share one evaluation date and one set of curves. A
// test that records on the tape must call this before recording starts, or the building of the
// curves would fall inside the recording.
const PricingContext& market() {
  static const PricingContext context = market_inputs().context();
  return context;
}

// Gives SOFR its own lambda of 0.03 and a fixed sigma, with no driver. Several tests repeat that
// 0.03 in their formulas, configs or expected messages, so a change here must be made there too.
XvaEngineConfig config_with_sigma(double sigma, std::uint64_t n_paths, Frequency frequency = Frequency::Quarterly) {
  XvaEngineConfig config;
  config.model_configs.push_back(
      {kSofr, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{sigma}), std::nullopt});
  config.n_paths = n_paths;
  // The same seed for each config: two runs that differ by a small bump then see the same random
  // draws, and their difference measures the bump rather than sampling noise.
  config.seed = 7;
  config.frequency = frequency;
  return config;
}

// A payment of `notional` times 1.0 on `pay`, whatever the simulated rate. The side gives the
// sign: LongReceive adds to the set's value and PayShort takes from it.
ContingentClaim known_amount(Date pay, double notional, Side side = Side::LongReceive) {
  return MakeContingentClaim()
      .with_trade_id("DEP")
      .with_leg_id(0)
      .with_payment_date(pay)
      .with_currency(Currency::USD)
      .with_notional(notional)
      .with_side(side)
      .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
      .build();
}

// A floating coupon on SOFR: its value moves with the simulated rate.
ContingentClaim sofr_coupon(Date start, Date end, double notional, Side side, const MarketIndex& index = kSofr) {
  // The rate fixes on the first accrual day and is paid on the last, so a coupon starting after
  // today depends on a forward that has to be simulated. The index defaults to SOFR; tests of Term
  // SOFR pass theirs.
  return MakeContingentClaim()
      .with_trade_id("SWP")
      .with_leg_id(1)
      .with_payment_date(end)
      .with_currency(Currency::USD)
      .with_notional(notional)
      .with_side(side)
      .with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter::Actual360})
      .with_market_index(index)
      .with_fixing_date(start)
      .with_accrual_start(start)
      .with_accrual_end(end)
      .build();
}

// A receiver swap's floating side against fixed amounts over five years, quarterly.
std::vector<ContingentClaim> swap_claims(Date today, double notional) {
  // Twenty quarters give 40 claims, a floating coupon and a fixed amount for each quarter. With a
  // notional of 1e6 the fixed amount is 1e6 * 0.04 * 0.25 = 10,000. A negative notional changes
  // the sign of both legs, which turns the swap around.
  std::vector<ContingentClaim> claims;
  for (int q = 0; q < 20; ++q) {
    // Both ends are counted from today rather than from the previous end, so coupon q ends exactly
    // where coupon q + 1 starts and an adjustment at a short month does not carry into later
    // dates. The last end is 60 months out.
    const Date start = today + Period(3 * q, TimeUnit::Months);
    const Date end = today + Period(3 * (q + 1), TimeUnit::Months);
    claims.push_back(sofr_coupon(start, end, notional, Side::LongReceive));
    claims.push_back(known_amount(end, notional * 0.04 * 0.25, Side::PayShort));
  }
  return claims;
}

// Creates a new engine on the shared market for each call, so no engine state passes from one run
// to the next. Paths are kept by default because several tests read the cubes path by path.
ExposureResult run(const XvaEngineConfig& config, NettingSets sets,
                   ExposureEvaluationOptions options = {.keep_paths = true}) {
  XvaEngine engine = XvaEngine::create(market(), config);
  return engine.run(sets, options);
}

// Finds a value by set and measure. ADD_FAILURE marks the test failed without leaving it, so a NaN
// is returned: later equality and tolerance checks on it fail too, instead of passing on a made-up
// number.
double value_of(const ExposureResult& r, const std::string& set, const std::string& measure) {
  for (const XvaValue& v : r.xva_values) {
    if (v.netting_set == set && v.measure == measure) return v.value;
  }
  ADD_FAILURE() << "no " << measure << " for " << set;
  return std::nan("");
}

// Labels take two forms: a set's own input is "set.measure.input", such as "A.CVA.recovery", and a
// market quote goes by its bare name. A missing label is handled as in value_of, with a recorded
// failure and a NaN.
double sensitivity_of(const ExposureResult& r, const std::string& label) {
  for (const auto& [l, v] : r.sensitivities) {
    if (l == label) return v;
  }
  ADD_FAILURE() << "no sensitivity " << label;
  return std::nan("");
}

TEST(XvaEngine, DepositUnderZeroVolatilityMatchesClosedForms) {
  // With sigma 0 every path is the curve: V_i DF_i = N' P(0, T) on each date before T, so
  // CVA = (1 - R) N' P(0, T) (1 - S(t_{n-2})) and FVA = s N' P(0, T) t_{n-2}.
  const Date today = market().evaluation_date();
  const Date pay = today + Period(2, TimeUnit::Years);
  const double notional = 1e6;
  const double s = 0.02, recovery = 0.4, funding = 0.01;
  // Sixteen paths are enough, since without volatility they are all the same and averaging adds no
  // sampling error.
  const ExposureResult r = run(config_with_sigma(0.0, 16), one_netting_set("A", {known_amount(pay, notional)}, sofr_csa(s, recovery, funding)));

  const std::vector<Date>& dates = r.cubes.at(0).dates;
  // The next lines index the last date but one, so the test stops here if the grid is too short.
  ASSERT_GE(dates.size(), 3u);
  EXPECT_EQ(dates.front(), today);
  EXPECT_EQ(dates.back(), pay);
  // The last interval adds nothing, because the exposure at its end, the payment date, is zero.
  // Default and funding therefore count up to the date before, about 1.75 years out on the
  // quarterly grid.
  const double t = DayCounter(DayCounter::Actual365).year_fraction(today, dates[dates.size() - 2]);
  const double p = market().constructed_elements().discount_curve(kSofr)->curve().discount_factor(pay).value();
  // The default rate is the spread over the loss given default: 0.02 / 0.6 = 0.0333 a year. At t =
  // 1.75 survival is about 0.9433, so the CVA is about 600,000 * 0.0567 = 34,000 times P(0, T),
  // and the FVA about 17,500 times P(0, T).
  const double survival = std::exp(-s / (1.0 - recovery) * t);
  EXPECT_NEAR(value_of(r, "A", "CVA"), (1.0 - recovery) * notional * p * (1.0 - survival), 1e-6);
  EXPECT_NEAR(value_of(r, "A", "FVA"), funding * notional * p * t, 1e-6);
  // The claim paid on the last date no longer counts there.
  EXPECT_EQ(r.cubes.at(0).ee().back(), 0.0);
}

TEST(XvaEngine, RefusesZeroPathsRatherThanReportZeros) {
  // The refusal comes from create, before there is an engine to run; an average over zero paths
  // would have no meaning.
  expect_cv_error([&] { (void)XvaEngine::create(market(), config_with_sigma(0.01, 0)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: XVA n_paths must be positive");
}

TEST(XvaEngine, WithoutClaimsTheGridRunsTwelveMonths) {
  const Date today = market().evaluation_date();
  // With no claims there is no last payment date to end the grid, so its length has to come from a
  // default.
  const ExposureResult r = run(config_with_sigma(0.01, 4, Frequency::Monthly), one_netting_set("A", {}));
  EXPECT_EQ(r.cubes.at(0).dates.front(), today);
  EXPECT_EQ(r.cubes.at(0).dates.back(), today + Period(12, TimeUnit::Months));
  // Twelve monthly steps plus today itself.
  EXPECT_EQ(r.cubes.at(0).dates.size(), 13u);
}

// Tells whether two runs gave identical values, sensitivities and paths. The counts of values are
// compared first so that the loop below can index both results with one counter.
bool same_bits(const ExposureResult& a, const ExposureResult& b) {
  if (a.xva_values.size() != b.xva_values.size() || a.sensitivities != b.sensitivities) return false;
  for (std::size_t i = 0; i < a.xva_values.size(); ++i) {
    // memcmp compares the stored bits, so it tells 0.0 from -0.0, which == would take as equal,
    // and it accepts two NaNs of the same pattern, which == would not.
    if (std::memcmp(&a.xva_values[i].value, &b.xva_values[i].value, sizeof(double)) != 0) return false;
  }
  for (std::size_t k = 0; k < a.cubes.size(); ++k) {
    if (a.cubes[k].paths != b.cubes[k].paths) return false;
  }
  return true;
}

TEST(XvaEngine, ResultsAreTheSameBitsOnAnyNumberOfThreads) {
  const Date today = market().evaluation_date();
  // A lambda, so that each run gets newly built sets. B has twice A's notional with the sign
  // turned and other CSA terms, which keeps a mix-up between the two sets from going unnoticed.
  const auto sets = [&] {
    NettingSets s = one_netting_set("A", swap_claims(today, 1e6));
    s.emplace("B", NettingSet::with_csa_terms(swap_claims(today, -2e6), sofr_csa(0.03, 0.3, 0.02)));
    return s;
  };
  std::vector<ExposureResult> results;
  for (const std::size_t threads : {1, 2, 8}) {
    // The limit lasts until the end of the loop body. It has to be gone before the next round,
    // since TBB applies the smallest of the limits alive at one time and a surviving limit of 1
    // would hold the later runs to one thread.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    results.push_back(run(config_with_sigma(0.01, 200), sets()));
  }
  // Two runs full of zeros would also have the same bits, so first make sure there is a CVA to
  // compare.
  EXPECT_GT(value_of(results[0], "A", "CVA"), 0.0);
  EXPECT_TRUE(same_bits(results[0], results[1]));
  EXPECT_TRUE(same_bits(results[0], results[2]));

  // A netting set's values do not depend on the others run with it.
  const ExposureResult alone = run(config_with_sigma(0.01, 200), one_netting_set("A", swap_claims(today, 1e6)));
  // Cubes are ordered by set name, so index 0 is A in both runs. Equality is exact: adding B must
  // not shift the random draws that A sees.
  EXPECT_EQ(alone.cubes.at(0).paths, results[0].cubes.at(0).paths);
  EXPECT_EQ(value_of(alone, "A", "CVA"), value_of(results[0], "A", "CVA"));
  EXPECT_EQ(value_of(alone, "A", "FVA"), value_of(results[0], "A", "FVA"));
}

TEST(XvaEngine, NettingSetsAreListedByNameCvaThenFva) {
  const Date today = market().evaluation_date();
  // "b" goes in before "a" on purpose, so the order expected below cannot come from the order of
  // insertion.
  NettingSets sets = one_netting_set("b", swap_claims(today, 1e6));
  sets.emplace("a", NettingSet::with_csa_terms(swap_claims(today, 1e6), sofr_csa()));
  const ExposureResult r = run(config_with_sigma(0.01, 8), std::move(sets));
  ASSERT_EQ(r.xva_values.size(), 4u);
  // Joining the set's name and the measure checks both in one comparison: "a" and "CVA" give
  // "aCVA".
  EXPECT_EQ(r.xva_values[0].netting_set + r.xva_values[0].measure, "aCVA");
  EXPECT_EQ(r.xva_values[1].netting_set + r.xva_values[1].measure, "aFVA");
  EXPECT_EQ(r.xva_values[2].netting_set + r.xva_values[2].measure, "bCVA");
  EXPECT_EQ(r.cubes[0].name, "a");
}

// Central differences of re-runs with the same seed against the run's own sensitivities.
TEST(XvaEngine, AggregatorSensitivitiesMatchCentralDifferences) {
  const Date today = market().evaluation_date();
  const XvaEngineConfig config = config_with_sigma(0.01, 64);
  // The bump h is applied up and down, so each estimate divides by 2e-6. The error of such a
  // difference falls with h squared, while h stays large enough for the change in the total to
  // stand clear of rounding.
  const double s = 0.02, recovery = 0.4, funding = 0.01, h = 1e-6;
  const ExposureResult base = run(config, one_netting_set("A", swap_claims(today, 1e6), sofr_csa(s, recovery, funding)));
  // Bumps are measured on CVA plus FVA, so an input that moved the other measure as well would
  // show up as a mismatch.
  const auto total = [&](const CsaTerms& csa) {
    const ExposureResult r = run(config, one_netting_set("A", swap_claims(today, 1e6), csa));
    return value_of(r, "A", "CVA") + value_of(r, "A", "FVA");
  };
  const double d_spread = (total(sofr_csa(s + h, recovery, funding)) - total(sofr_csa(s - h, recovery, funding))) / (2 * h);
  // Recovery acts twice, through the loss 1 - R and through the default rate s / (1 - R), and the
  // two nearly cancel. For a flat exposure the CVA goes as (1 - R)(1 - exp(-s t / (1 - R))), whose
  // slope in R is about -(s t)^2 / (2 (1 - R)^2): some -0.0017 at s = 0.02 and t = 1.75.
  const double d_recovery = (total(sofr_csa(s, recovery + h, funding)) - total(sofr_csa(s, recovery - h, funding))) / (2 * h);
  const double d_funding = (total(sofr_csa(s, recovery, funding + h)) - total(sofr_csa(s, recovery, funding - h))) / (2 * h);
  // The tolerance is relative with a small fixed part: a derivative of 50,000 may be off by 5.001.
  // The fixed part keeps the check usable when a derivative is close to zero.
  EXPECT_NEAR(sensitivity_of(base, "A.CVA.credit_spread"), d_spread, 1e-4 * std::abs(d_spread) + 1e-3);
  EXPECT_NEAR(sensitivity_of(base, "A.CVA.recovery"), d_recovery, 1e-4 * std::abs(d_recovery) + 1e-3);
  EXPECT_NEAR(sensitivity_of(base, "A.FVA.funding_spread"), d_funding, 1e-4 * std::abs(d_funding) + 1e-3);
}

TEST(XvaEngine, CurveQuoteSensitivityMatchesCentralDifferences) {
  const Date today = market().evaluation_date();
  const XvaEngineConfig config = config_with_sigma(0.01, 32);
  const ExposureResult base = run(config, one_netting_set("A", swap_claims(today, 1e6)));
  // The sensitivity of the largest magnitude among the curve's quotes.
  std::string label;
  // Starts at zero and is replaced on a strictly larger magnitude, so `label` stays empty if no
  // quote has a sensitivity.
  double ad = 0.0;
  for (const auto& [l, v] : base.sensitivities) {
    // quote_mid gives a value for market quotes and none for the set's own inputs such as
    // "A.CVA.recovery", which keeps those out of the choice. Taking the largest keeps the relative
    // tolerance below away from a derivative near zero.
    if (market_inputs().quote_mid(l) && std::abs(v) > std::abs(ad)) {
      label = l;
      ad = v;
    }
  }
  // Stops here if no quote was chosen, since the next line dereferences the optional for this
  // label.
  ASSERT_FALSE(label.empty());
  const double mid = *market_inputs().quote_mid(label);
  const double h = 1e-5;
  const auto total = [&](double quote) {
    // A quote acts through the curves built from it, so each bump needs a whole new context. That
    // is also why this does not go through run(), which is tied to the shared market.
    const PricingContext moved = market_inputs().with_quote_mid(label, quote).context();
    XvaEngine engine = XvaEngine::create(moved, config);
    NettingSets sets = one_netting_set("A", swap_claims(today, 1e6));
    const ExposureResult r = engine.run(sets);
    return value_of(r, "A", "CVA") + value_of(r, "A", "FVA");
  };
  const double fd = (total(mid + h) - total(mid - h)) / (2 * h);
  // A relative tolerance with no fixed part is enough, because the quote was picked for its large
  // derivative.
  EXPECT_NEAR(ad, fd, 1e-3 * std::abs(fd)) << label;
}

TEST(XvaEngine, CreditCurveCvaSensitivitiesFollowTheCdsAndDiscountQuotes) {
  // The survival nodes move with the credit curve's pillars: its CDS quotes, the set's own
  // inputs "A.CVA.{quote}", and the SOFR quotes it was stripped over, market quotes whose one
  // row adds that share to the share through the exposures and discounting.
  const Date today = market().evaluation_date();
  CsaTerms csa = sofr_csa();
  // With a credit index set, the set's survival is read from the ACME curve, whose pillars the run
  // then reports as inputs.
  csa.credit_index = kAcme;
  const XvaEngineConfig config = config_with_sigma(0.01, 16);
  const ExposureResult base = run(config, one_netting_set("A", swap_claims(today, 1e6), csa));
  EXPECT_GT(value_of(base, "A", "CVA"), 0.0);
  // Copied into a map for lookup by label, with `contains` for the checks that a label is absent.
  const std::map<std::string, double> ad(base.sensitivities.begin(), base.sensitivities.end());
  const auto labels = market().constructed_elements().credit_curves.at(kAcme).curve().pillar_labels();
  ASSERT_TRUE(labels.has_value());
  for (const std::string& label : *labels) {
    // Each pillar must appear under exactly one of two names. "Cds_ACME_USD_1Y" is expected as
    // "A.CVA.Cds_ACME_USD_1Y" and not bare, while "OIS_USD_SOFR_2Y" is expected bare and not with
    // the set's prefix.
    const bool own = label.starts_with("Cds_ACME_");
    EXPECT_EQ(ad.contains("A.CVA." + label), own) << label;
    EXPECT_EQ(ad.contains(label), !own) << label;
  }
  const auto total_of = [](const ExposureResult& r) { return value_of(r, "A", "CVA") + value_of(r, "A", "FVA"); };
  const double h = 1e-6;
  for (const std::string quote : {"Cds_ACME_USD_1Y", "Cds_ACME_USD_3Y", "Cds_ACME_USD_5Y", "OIS_USD_SOFR_2Y"}) {
    SCOPED_TRACE(quote);
    const double mid = *market_inputs().quote_mid(quote);
    const auto moved = [&](double q) {
      // Rebuilding the context strips the credit curve again over the moved quotes. For the OIS
      // quote the difference therefore holds both the change in survival and the change in
      // exposures and discounting.
      const PricingContext context = market_inputs().with_quote_mid(quote, q).context();
      XvaEngine engine = XvaEngine::create(context, config);
      NettingSets sets = one_netting_set("A", swap_claims(today, 1e6), csa);
      return total_of(engine.run(sets));
    };
    const double fd = (moved(mid + h) - moved(mid - h)) / (2 * h);
    // Looks the quote up under the form of label checked above; `at` throws if it is missing.
    const double reported = quote.starts_with("Cds_") ? ad.at("A.CVA." + quote) : ad.at(quote);
    // Without this, a quote that had no effect would pass the next check as zero against zero.
    EXPECT_NE(fd, 0.0);
    EXPECT_NEAR(reported, fd, 1e-4 * std::abs(fd));
  }
}

TEST(XvaEngine, RunLeavesTheCallersRecordingIntact) {
  const Date today = market().evaluation_date();  // the market is built before recording starts
  // Sets up a caller that is in the middle of its own recording: x lies before the mark and y
  // after it, so both parts of the tape and the mark itself have something to lose if the run
  // disturbs them.
  Tape::start_recording();
  const Dual x = 3.0;
  Tape::set_mark();
  const Dual y = x * x;
  // Taken after y is recorded, so the run must bring the tape back to exactly this length,
  // whatever it records for its own sensitivities.
  const std::size_t size = Tape::size();
  (void)run(config_with_sigma(0.01, 8), one_netting_set("A", swap_claims(today, 1e6)));
  EXPECT_TRUE(Tape::is_recording());
  EXPECT_EQ(Tape::size(), size);
  // The sweep is made in two steps, from y back to the mark and then from the mark to the start.
  // With y = x * x at x = 3 the adjoint of x must be 2 * 3 = 6, which needs the mark to be where
  // the caller put it.
  y.backward_to_mark();
  Tape::propagate_mark_to_start();
  EXPECT_EQ(v_part(x.adjoint()), 6.0);
  // The tape is cleared and recording stopped so that the tests that follow do not run inside this
  // recording.
  Tape::rewind_to_init();
  Tape::stop_recording();
}

TEST(XvaEngine, RejectsBadCreditAndFundingInputs) {
  const Date today = market().evaluation_date();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case spoils one input and gives the text expected for it. Recovery may be 0 but not 1, as
  // the default rate s / (1 - R) has no value there. The funding spread has only to be finite,
  // while the credit spread must also not be negative.
  const struct {
    CsaTerms csa;
    std::string text;
  } cases[] = {
      {sofr_csa(0.02, 1.0), "Invalid value error: CSA recovery must be finite and in [0, 1), got 1"},
      {sofr_csa(0.02, -0.1), "Invalid value error: CSA recovery must be finite and in [0, 1), got -0.1"},
      {sofr_csa(0.02, nan), "Invalid value error: CSA recovery must be finite and in [0, 1), got NaN"},
      {sofr_csa(inf, 0.4), "Invalid value error: CSA credit_spread must be finite and non-negative, got inf"},
      {sofr_csa(nan, 0.4), "Invalid value error: CSA credit_spread must be finite and non-negative, got NaN"},
      // A negative spread is a negative default probability, which would report a gain as CVA.
      {sofr_csa(-0.01, 0.4), "Invalid value error: CSA credit_spread must be finite and non-negative, got -0.01"},
      {sofr_csa(0.02, 0.4, nan), "Invalid value error: CSA funding_spread must be finite, got NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // This first run checks the kind and the text. The same input is run once more below, to catch
    // the error as a NettingSetFailure and read the set it names.
    expect_cv_error([&] { (void)run(config_with_sigma(0.01, 4), one_netting_set("A", swap_claims(today, 1e6), c.csa)); },
                    CvErrorKind::InvalidValue, c.text);
    // The run names the netting set whose terms it refused.
    try {
      (void)run(config_with_sigma(0.01, 4), one_netting_set("A", swap_claims(today, 1e6), c.csa));
    } catch (const NettingSetFailure& failure) {
      EXPECT_EQ(failure.netting_set(), "A");
      // The terms belong to the netting set as a whole, so no trade is named.
      EXPECT_FALSE(failure.trade_id().has_value());
    }
  }
  // A spread of zero is no default: a CVA of 0.
  EXPECT_EQ(value_of(run(config_with_sigma(0.01, 4), one_netting_set("A", swap_claims(today, 1e6), sofr_csa(0.0, 0.4))),
                     "A", "CVA"),
            0.0);
}

TEST(XvaEngine, RejectsMarketsItDoesNotSimulate) {
  const Date today = market().evaluation_date();
  const MarketIndex term{MarketIndexKind::TermSOFR3m};
  // The coupon fixes ten days from now, so its forward would have to be simulated, and the config
  // has a model for SOFR alone. The engine is created without trouble; the refusal comes from the
  // run, where the claims are first seen.
  expect_cv_error(
      [&] {
        (void)run(config_with_sigma(0.01, 4),
                  one_netting_set("A", {sofr_coupon(today + 10, today + 100, 1e6, Side::LongReceive, term)}));
      },
      CvErrorKind::NotFound,
      "Not found error: Forward index " + term.to_string() +
          " of a claim is not simulated in the XVA engine; bootstrap TermSOFR3m in the context and add an "
          "LgmModelConfig for TermSOFR3m with `driver` SOFR, the USD rate factor");
  // Built by hand because known_amount is fixed to USD. The amount itself needs no rate, so what
  // fails is the discounting of a EUR flow.
  ContingentClaim eur = MakeContingentClaim()
                            .with_trade_id("EUR")
                            .with_leg_id(0)
                            .with_payment_date(today + 100)
                            .with_currency(Currency::EUR)
                            .with_notional(1.0)
                            .with_side(Side::LongReceive)
                            .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
                            .build();
  // A EUR payment under a USD CSA is discounted on the EUR-in-USD collateral curve, which
  // no model simulates, and which needs a EUR factor to move with.
  expect_cv_error([&] { (void)run(config_with_sigma(0.01, 4), one_netting_set("A", {eur})); }, CvErrorKind::NotFound,
                  "Not found error: Discount curve COLL:EUR/USD resolved by a CSA discount policy is not configured in "
                  "the XVA engine; the run simulates no EUR rate factor for COLL:EUR/USD to move with, which only an "
                  "FxModelConfig for EUR brings; add one, with an LgmModelConfig of `lambda` and `parameter_source` "
                  "for a EUR curve as its factor, and bootstrap COLL:EUR/USD in the context and add an LgmModelConfig "
                  "for COLL:EUR/USD with that factor as `driver`, unless COLL:EUR/USD is the factor");
}

TEST(XvaEngine, ConstructionErrors) {
  // Each block starts from a valid config and changes one thing, so the error can be traced to
  // that change. These faults are found by create, with no netting sets involved.
  XvaEngineConfig other = config_with_sigma(0.01, 4);
  other.frequency = Frequency::OtherFrequency;
  expect_cv_error([&] { (void)XvaEngine::create(market(), other); }, CvErrorKind::InvalidValue,
                  "Invalid value error: XVA exposure frequency OtherFrequency has no date step; use one of Daily, "
                  "Weekly, Biweekly, EveryFourthWeek, Monthly, Bimonthly, Quarterly, EveryFourthMonth, Semiannual or "
                  "Annual");

  XvaEngineConfig same_currency = config_with_sigma(0.01, 4);
  // USD is the base currency here, so an FX model for it would describe a rate that is 1 by
  // definition.
  same_currency.fx_configs.push_back({Currency::USD, 0.1, 0.0});
  expect_cv_error([&] { (void)XvaEngine::create(market(), same_currency); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FxModelConfig foreign currency USD is the base currency, whose flows need no "
                  "FX model; leave it out of fx_configs");

  // An FX model needs the spot it starts from.
  XvaEngineConfig no_spot = config_with_sigma(0.01, 4);
  no_spot.fx_configs.push_back({Currency::CHF, 0.1, 0.0});
  expect_cv_error([&] { (void)XvaEngine::create(market(), no_spot); }, CvErrorKind::NotFound,
                  "Not found error: FX spot not found for CHF/USD; add a CHF/USD rate (or rates it derives from) to the "
                  "context's FX store");

  // Even the smallest step below zero is refused, and so is NaN, for which every ordered
  // comparison is false and which a plain test for a negative value would let through.
  for (const double sigma : {-1e-12, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW((void)XvaEngine::create(market(), config_with_sigma(sigma, 4)), CvError);
  }
  // Negative zero compares equal to zero, so it counts as no volatility and is accepted.
  EXPECT_NO_THROW((void)XvaEngine::create(market(), config_with_sigma(-0.0, 4)));

  XvaEngineConfig driver_and_lambda = config_with_sigma(0.01, 4);
  // Sets a lambda together with a driver. A driven curve takes its dynamics from the driver, so
  // even a lambda without a parameter source is a contradiction.
  driver_and_lambda.model_configs.push_back({MarketIndex(MarketIndexKind::TermSOFR3m), 0.01, std::nullopt, kSofr});
  expect_cv_error([&] { (void)XvaEngine::create(market(), driver_and_lambda); }, CvErrorKind::InvalidValue,
                  "Invalid value error: LgmModelConfig for TermSOFR3m: `driver` is mutually exclusive with `lambda` "
                  "and `parameter_source` because the curve inherits its driver's dynamics");

  XvaEngineConfig missing_curve = config_with_sigma(0.01, 4);
  // The shared market was built with SOFR as its one rate curve, so the context has no ESTR curve
  // for this model to start from.
  missing_curve.model_configs[0].market_index = MarketIndex(MarketIndexKind::ESTR);
  EXPECT_THROW((void)XvaEngine::create(market(), missing_curve), CvError);
}

// A run has one rate factor per currency. Term SOFR given SOFR's own lambda and sigma
// moves with SOFR's factor as if configured with `driver`, to the bit; given a law of its
// own it is refused before any path, being no factor of its own to move by it.
TEST(XvaEngine, ACurveOfTheBaseCurrencyFollowsItsFactorOrIsRefused) {
  // The shared market has no Term SOFR curve, so this test keeps its own, again built once.
  static const ExampleMarketInputs inputs({.curves = {kSofr, MarketIndexKind::TermSOFR3m}});
  const PricingContext context = inputs.context();
  const MarketIndex term(MarketIndexKind::TermSOFR3m);
  const Date today = context.evaluation_date();
  std::vector<ContingentClaim> claims;
  for (int q = 0; q < 8; ++q) {
    const Date start = today + Period(3 * q, TimeUnit::Months);
    const Date end = today + Period(3 * (q + 1), TimeUnit::Months);
    // Eight quarters of paying Term SOFR against a fixed 1e7 * 0.04 * 0.25 = 100,000, received on
    // the same dates.
    claims.push_back(sofr_coupon(start, end, 1e7, Side::PayShort, term));
    claims.push_back(known_amount(end, 1e7 * 0.04 * 0.25, Side::LongReceive));
  }
  // Adds the given Term SOFR model next to SOFR's own, which has lambda 0.03 and sigma 0.01. The
  // runs below differ in this one entry and in nothing else.
  const auto run_with = [&](LgmModelConfig term_model) {
    XvaEngineConfig config = config_with_sigma(0.01, 64);
    config.model_configs.push_back(std::move(term_model));
    XvaEngine engine = XvaEngine::create(context, config);
    NettingSets sets = one_netting_set("A", claims);
    return engine.run(sets);
  };
  const auto fixed = [&](double sigma) {
    return LgmModelConfig{term, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{sigma}), std::nullopt};
  };
  // The driven form leaves out both lambda and parameter source and names SOFR instead.
  const ExposureResult driven = run_with({term, std::nullopt, std::nullopt, kSofr});
  // Repeats SOFR's law exactly, 0.03 and 0.01. It must be treated as following SOFR's factor, so
  // the results are compared with EXPECT_EQ and no tolerance.
  const ExposureResult own = run_with(fixed(0.01));
  ASSERT_GT(value_of(driven, "A", "CVA"), 0.0);
  for (std::size_t i = 0; i < driven.xva_values.size(); ++i) {
    EXPECT_EQ(own.xva_values[i].value, driven.xva_values[i].value);
  }
  EXPECT_EQ(own.sensitivities, driven.sensitivities);
  EXPECT_EQ(own.cubes.at(0).paths, driven.cubes.at(0).paths);

  // The sigma alone now differs, 0.02 against 0.01, which is enough for the law to be a different
  // one.
  expect_cv_error([&] { (void)run_with(fixed(0.02)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: LgmModelConfig for TermSOFR3m gives it lambda 0.03 and sigma 0.02, but a run "
                  "simulates one rate factor per currency and TermSOFR3m moves with SOFR's, by its law (lambda 0.03 "
                  "and sigma 0.01), as a fixed spread to SOFR; give it `driver` SOFR instead of its own `lambda` and "
                  "`parameter_source`");
}

TEST(XvaEngine, RefusesACubeAboveTheCapBeforeAllocating) {
  const Date today = market().evaluation_date();
  // 2^40 paths on the 21 quarterly dates of five years would be about 2.3e13 doubles, some 185
  // terabytes. Expecting a CvError shows that the size is checked first; an attempt to allocate
  // would end in another exception or exhaust the memory.
  XvaEngineConfig huge = config_with_sigma(0.01, std::uint64_t{1} << 40);
  EXPECT_THROW((void)run(huge, one_netting_set("A", swap_claims(today, 1e6))), CvError);
}

TEST(XvaEngine, RejectsACreditCurveThatWasNotBootstrapped) {
  const Date today = market().evaluation_date();
  CsaTerms csa = sofr_csa();
  csa.credit_index = MarketIndex::credit("NOBODY");
  // Creating the engine does not involve the CSA, so an unknown credit curve comes to light when
  // the set is run, and the message names the set.
  expect_cv_error([&] { (void)run(config_with_sigma(0.01, 4), one_netting_set("A", swap_claims(today, 1e6), csa)); },
                  CvErrorKind::NotFound,
                  "Not found error: Netting set 'A' references credit curve " + csa.credit_index->to_string() +
                      ", but it was not bootstrapped in the pricing context");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Builds a CSA funded at a curve with three pillars, at 365, 1095 and 2555 days. `moved_pillar` is
// an index from 0 to 2 and `shift` is added to that rate: 1 with 1e-6 turns 0.006 into 0.006001.
CsaTerms curve_funded_csa(Date today, double moved_pillar, double shift) {
  CsaTerms csa = sofr_csa();
  std::vector<double> rates = {0.004, 0.006, 0.008};
  rates[static_cast<std::size_t>(moved_pillar)] += shift;
  // The last argument turns extrapolation on. It is needed because the exposure dates start today,
  // a year before the first pillar.
  csa.funding_spread_curve.emplace(today, std::vector<Date>{today + 365, today + 3 * 365, today + 7 * 365}, rates,
                                   RateDefinition(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual),
                                   Interpolator::Linear, true);
  return csa;
}

TEST(XvaEngine, FundingCurvePillarSensitivityMatchesCentralDifferences) {
  const Date today = market().evaluation_date();
  const XvaEngineConfig config = config_with_sigma(0.01, 32);
  // A shift of zero gives the unmoved curve, built by the same code as the bumped ones.
  const ExposureResult base = run(config, one_netting_set("A", swap_claims(today, 1e6), curve_funded_csa(today, 1, 0.0)));
  const double h = 1e-6;
  const auto fva = [&](double shift) {
    return value_of(run(config, one_netting_set("A", swap_claims(today, 1e6), curve_funded_csa(today, 1, shift))), "A", "FVA");
  };
  const double fd = (fva(h) - fva(-h)) / (2 * h);
  EXPECT_NE(fd, 0.0);
  // The label ends in the pillar's date, so this expression must stay equal to the second pillar
  // in curve_funded_csa, the one that index 1 moves.
  EXPECT_NEAR(sensitivity_of(base, "A.FVA.funding_spread." + (today + 3 * 365).to_string()), fd, 1e-4 * std::abs(fd));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(XvaEngine, MarginWithoutTransferAmountClipsExposuresToTheThresholds) {
  // Collateral in the base currency, called on each date to the value beyond the
  // thresholds: the margined exposure is the value clipped to [-H_o, H_c].
  const Date today = market().evaluation_date();
  const double s = 0.02, recovery = 0.4, h_c = 20000.0, h_o = 10000.0;
  CsaTerms csa = sofr_csa(s, recovery, 0.01);
  csa.variation_margin = true;
  // The counterparty's threshold limits the positive value left uncovered and the own threshold
  // the negative one. They differ so that swapping them would change the result.
  csa.counterparty_threshold = h_c;
  csa.own_threshold = h_o;
  const std::uint64_t n = 32;
  const ExposureResult r = run(config_with_sigma(0.01, n), one_netting_set("A", swap_claims(today, 1e7), csa));
  const NpvCube& cube = r.cubes.at(0);
  ASSERT_TRUE(cube.numeraires);
  const DayCounter act365 = DayCounter::Actual365;
  double expected = 0.0;
  // Records whether a value was cut at least once. Without that, an engine that ignored the margin
  // would give the same CVA and pass.
  bool clipped = false;
  for (std::size_t p = 0; p < cube.paths.size(); ++p) {
    const std::vector<double>& path = cube.paths[p];
    // Starts at 1 because each term covers the interval from the date before to this one, with the
    // exposure taken at its end.
    for (std::size_t i = 1; i < cube.dates.size(); ++i) {
      // A value of 35,000 becomes 20,000, one of 5,000 stays as it is, and -15,000 becomes
      // -10,000, which the positive part below then turns into 0.
      const double v = std::clamp(path[i], -h_o, h_c);
      clipped = clipped || v != path[i];
      const double s0 = std::exp(-s / (1 - recovery) * act365.year_fraction(today, cube.dates[i - 1]));
      const double s1 = std::exp(-s / (1 - recovery) * act365.year_fraction(today, cube.dates[i]));
      // Each path is discounted by its own numeraire on that date, then weighted by the
      // probability of default within the interval.
      expected += std::max(v, 0.0) / (*cube.numeraires)[p][i] * (s0 - s1);
    }
  }
  // The loss given default and the average over paths are the same for each term, so they are
  // applied once at the end.
  expected *= (1 - recovery) / static_cast<double>(n);
  EXPECT_TRUE(clipped);
  EXPECT_NEAR(value_of(r, "A", "CVA"), expected, 1e-9 * expected);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(XvaEngine, ExposureMatchesQuadratureOverTheGaussianFactor) {
  // Receive N at T2, pay K at T1: on a path V(t, x) = N P(t, T2 | x) - K P(t, T1 | x) with
  // P(t, T | x) = P(0, T) / P(0, t) exp(-(H(T) - H(t)) x - (H(T)^2 - H(t)^2) zeta(t) / 2),
  // x ~ N(0, zeta(t)), and the numeraire N(t, x) = exp(H(t) x + H(t)^2 zeta(t) / 2) / P(0, t).
  // EPE at t is E[max(V, 0) / N] / P(0, t), here integrated by Simpson's rule.
  const Date today = market().evaluation_date();
  const Date t1 = today + Period(3, TimeUnit::Years);
  const Date t2 = today + Period(5, TimeUnit::Years);
  // Lambda and sigma must be those of the simulated model. Sigma is passed on to the config below,
  // but lambda repeats the value fixed in config_with_sigma.
  const double lambda = 0.03, sigma = 0.01, n2 = 1.1e6, k1 = 1.0e6;
  const auto& curve = market().constructed_elements().discount_curve(kSofr)->curve();
  const auto p0 = [&](Date d) { return curve.discount_factor(d).value(); };
  const auto time = [&](Date d) { return DayCounter(DayCounter::Actual365).year_fraction(today, d); };
  // H(t), the weight with which the factor acts on bonds and numeraire; at one year it is (1 -
  // exp(-0.03)) / 0.03 = 0.985.
  const auto h = [&](double t) { return (1.0 - std::exp(-lambda * t)) / lambda; };

  XvaEngineConfig config = config_with_sigma(sigma, 4000);
  const ExposureResult r =
      run(config, one_netting_set("A", {known_amount(t2, n2), known_amount(t1, k1, Side::PayShort)}));
  const NpvCube& cube = r.cubes.at(0);
  // Index 0 is today, so the fourth step of three months is one year out, before both payments.
  const std::size_t i = 4;  // one year out, quarterly grid
  const Date t = cube.dates.at(i);
  // The variance of x at t, the integral of sigma^2 exp(2 lambda s) from 0 to t. At one year it is
  // 1e-4 * (exp(0.06) - 1) / 0.06, about 1.03e-4, a standard deviation of about 0.0102.
  const double zeta = sigma * sigma * (std::exp(2.0 * lambda * time(t)) - 1.0) / (2.0 * lambda);
  // Gives the value at t divided by the numeraire, for one value of the factor. The numeraire is
  // positive, so dividing before or after taking the positive part makes no difference.
  const auto value = [&](double x) {
    double v = 0.0;
    for (const auto& [pay, amount] : {std::pair{t2, n2}, std::pair{t1, -k1}}) {
      const double ht = h(time(t)), hT = h(time(pay));
      v += amount * p0(pay) / p0(t) * std::exp(-(hT - ht) * x - 0.5 * (hT * hT - ht * ht) * zeta);
    }
    const double ht = h(time(t));
    // Multiplying by P(0, t) exp(-H x - H^2 zeta / 2) is the division by the numeraire given
    // above.
    return v * p0(t) * std::exp(-ht * x - 0.5 * ht * ht * zeta);
  };
  const double sd = std::sqrt(zeta);
  const int steps = 2000;
  // Covers eight standard deviations on each side, beyond which the density is negligible.
  // Simpson's rule works on pairs of steps, so `steps` must stay even.
  const double a = -8.0 * sd, width = 16.0 * sd / steps;
  double epe = 0.0;
  for (int j = 0; j <= steps; ++j) {
    const double x = a + j * width;
    // Simpson weights 1, 4, 2, 4, ..., 4, 1; the common factor of a third of the step is applied
    // after the loop.
    const double w = (j == 0 || j == steps) ? 1.0 : (j % 2 == 1 ? 4.0 : 2.0);
    epe += w * std::max(value(x), 0.0) * std::exp(-0.5 * x * x / zeta) / (sd * std::sqrt(2.0 * M_PI));
  }
  epe *= width / 3.0 / p0(t);

  ASSERT_TRUE(cube.numeraires);
  // Averages the stored paths by hand, for two uses: the spread of the path values gives the error
  // to allow against the integral, and their mean is compared with the cube's own epe().
  double mean = 0.0, square = 0.0;
  for (std::size_t p = 0; p < cube.paths.size(); ++p) {
    const double e = std::max(cube.paths[p][i] / (*cube.numeraires)[p][i], 0.0) / p0(t);
    mean += e;
    square += e * e;
  }
  const double n = static_cast<double>(cube.paths.size());
  mean /= n;
  // The standard error of the mean: the variance of the path values over the number of paths,
  // square-rooted. Four times as many paths would halve it.
  const double standard_error = std::sqrt((square / n - mean * mean) / n);
  EXPECT_GT(standard_error, 0.0);
  // Three standard errors allow for sampling error. As the seed is fixed, the outcome is the same
  // on each run rather than failing now and then.
  EXPECT_NEAR(cube.epe()[i], epe, 3.0 * standard_error);
  // Both are means over the same paths, so the difference may be rounding alone and the tolerance
  // is far tighter.
  EXPECT_NEAR(cube.epe()[i], mean, 1e-12 * mean);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Two clients whose books end on different days: A a five-year receiver, paid quarterly on
// today's day of the month, and B a swap ending six years and 17 days out, so that B alone
// lays out other dates than A alone on any grid.
std::vector<ContingentClaim> client_a(Date today) { return swap_claims(today, 1e7); }

// One long period: B pays floating on 4e6 from day 30 to the end and receives a single 4e6 * 0.4 =
// 1,600,000 on the last day.
std::vector<ContingentClaim> client_b(Date today) {
  const Date end = today + Period(6, TimeUnit::Years) + 17;
  return {sofr_coupon(today + 30, end, 4e6, Side::PayShort), known_amount(end, 4e6 * 0.4)};
}

// Terms with variation margin: up to 50,000 of the counterparty's debt and 20,000 of the own stays
// uncovered, and smaller calls than `minimum_transfer` are not made. Tests that take differences
// pass 0, because a call that switches on or off makes the value jump.
CsaTerms margined_csa(double minimum_transfer = 10'000.0) {
  CsaTerms csa = sofr_csa(0.015, 0.35, 0.006);
  csa.variation_margin = true;
  csa.counterparty_threshold = 50'000.0;
  csa.own_threshold = 20'000.0;
  csa.minimum_transfer_amount = minimum_transfer;
  return csa;
}

// Builds both clients or either one from the same terms, so a run of one set alone can be held
// against the joint run. The caller chooses A's terms; B's are fixed and without margin.
NettingSets clients(Date today, const CsaTerms& a_csa, bool with_a = true, bool with_b = true) {
  NettingSets sets;
  if (with_a) sets.emplace("A", NettingSet::with_csa_terms(client_a(today), a_csa));
  if (with_b) sets.emplace("B", NettingSet::with_csa_terms(client_b(today), sofr_csa(0.03, 0.4, 0.004)));
  return sets;
}

// Finds a cube by name, as the index of a set depends on which others are in the run. It returns a
// reference into `r`, so the result must outlive it. With no cube to refer to it throws, where
// value_of can return a NaN.
const NpvCube& cube_of(const ExposureResult& r, const std::string& set) {
  for (const NpvCube& cube : r.cubes) {
    if (cube.name == set) return cube;
  }
  throw std::runtime_error("no cube for " + set);
}

// A set's figures are those of a run of it alone, to the bit, whichever other clients
// share the run: its dates, paths, numeraires, CVA, FVA and its own inputs' sensitivities;
// the market's sensitivities are those of the clients' runs added.
TEST(XvaEngine, ANettingSetsFiguresAreThoseOfItsOwnRunWhateverSharesTheRun) {
  const Date today = market().evaluation_date();
  // Margin and the spacing of the dates vary together, since the grid decides on which dates
  // collateral is called.
  const struct {
    const char* name;
    CsaTerms csa;
    Frequency frequency;
  } cases[] = {{"unmargined, quarterly", sofr_csa(0.015, 0.35, 0.006), Frequency::Quarterly},
               {"margined, monthly", margined_csa(), Frequency::Monthly},
               {"margined, annual", margined_csa(), Frequency::Annual}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const XvaEngineConfig config = config_with_sigma(0.01, 64, c.frequency);
    const ExposureResult both = run(config, clients(today, c.csa));
    const ExposureResult a = run(config, clients(today, c.csa, true, false));
    const ExposureResult b = run(config, clients(today, c.csa, false, true));
    // Each set keeps its own last payment as the end of its grid, which the joint run must not
    // stretch to the later of the two.
    EXPECT_EQ(cube_of(a, "A").dates.back(), today + Period(5, TimeUnit::Years));
    EXPECT_EQ(cube_of(b, "B").dates.back(), today + Period(6, TimeUnit::Years) + 17);
    EXPECT_NE(cube_of(a, "A").dates, cube_of(b, "B").dates);
    // The pairs hold pointers so that the results, with all their paths, are not copied.
    for (const auto& [set, alone] : {std::pair{"A", &a}, std::pair{"B", &b}}) {
      SCOPED_TRACE(set);
      const NpvCube& beside = cube_of(both, set);
      EXPECT_EQ(beside.dates, cube_of(*alone, set).dates);
      EXPECT_EQ(beside.paths, cube_of(*alone, set).paths);
      // Both optionals are dereferenced on the next line, so a missing one stops the test first.
      ASSERT_TRUE(beside.numeraires && cube_of(*alone, set).numeraires);
      EXPECT_EQ(*beside.numeraires, *cube_of(*alone, set).numeraires);
      for (const char* measure : {"CVA", "FVA"}) {
        // Equal zeros would prove nothing, so each measure must have a value before the
        // comparison.
        EXPECT_NE(value_of(*alone, set, measure), 0.0) << measure;
        EXPECT_EQ(value_of(both, set, measure), value_of(*alone, set, measure)) << measure;
      }
      const std::string spread = std::string(set) + ".CVA.credit_spread";
      // The spread is an input of this set alone, so the other set adds nothing to it and equality
      // is exact.
      EXPECT_EQ(sensitivity_of(both, spread), sensitivity_of(*alone, spread));
    }
    ASSERT_EQ(both.xva_values.size(), 4u);
    EXPECT_EQ(both.xva_values[1].netting_set + both.xva_values[1].measure, "AFVA");
    EXPECT_EQ(both.xva_values[2].netting_set + both.xva_values[2].measure, "BCVA");
    const double quote = sensitivity_of(both, "OIS_USD_SOFR_5Y");
    // A market quote is shared, so its row is the sum over both sets. The joint run may add the
    // parts in another order than this sum does, hence a tolerance at the level of rounding
    // instead of equality.
    EXPECT_NEAR(quote, sensitivity_of(a, "OIS_USD_SOFR_5Y") + sensitivity_of(b, "OIS_USD_SOFR_5Y"),
                1e-12 * std::abs(quote));
  }
}

// Three sets on their own dates (one margined): the same bits on one thread and on eight.
TEST(XvaEngine, SetsOnTheirOwnDatesGiveTheSameBitsOnAnyNumberOfThreads) {
  const Date today = market().evaluation_date();
  const auto sets = [&] {
    NettingSets s = clients(today, margined_csa());
    // A third grid, ending three years and 40 days out, with a coupon of negative notional that
    // ends at day 400.
    s.emplace("C", NettingSet::with_csa_terms({known_amount(today + Period(3, TimeUnit::Years) + 40, 1e6),
                                               sofr_coupon(today + 5, today + 400, -2e6, Side::LongReceive)},
                                              sofr_csa()));
    return s;
  };
  std::vector<ExposureResult> results;
  for (const std::size_t threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    results.push_back(run(config_with_sigma(0.01, 100, Frequency::Monthly), sets()));
  }
  ASSERT_EQ(results[0].cubes.size(), 3u);
  // Cubes come in name order, so these are A and C. Their dates must differ, or the test would not
  // exercise sets on separate grids.
  EXPECT_NE(results[0].cubes[0].dates, results[0].cubes[2].dates);
  EXPECT_TRUE(same_bits(results[0], results[1]));
  // same_bits compares paths but not averages. A mean whose order of summation varied with the
  // threads could differ although each path agrees, so the profiles are compared as well.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(results[0].cubes[k].epe(), results[1].cubes[k].epe());
}

// The sensitivities of a run of two sets on their own dates are the derivatives of its total
// re-run on the same paths: each set's own inputs, and a curve quote with the context rebuilt.
// A's margin has no minimum transfer amount, whose calls would make the total jump between
// the bumps.
TEST(XvaEngine, SensitivitiesOfSetsOnTheirOwnDatesMatchCentralDifferences) {
  const Date today = market().evaluation_date();
  const XvaEngineConfig config = config_with_sigma(0.01, 32, Frequency::Monthly);
  // Adds both measures of both sets, as a quote's sensitivity covers the whole run.
  const auto total_of = [](const ExposureResult& r) {
    double total = 0.0;
    for (const XvaValue& v : r.xva_values) total += v.value;
    return total;
  };
  // Opens up one input of each set, A's credit spread and B's funding spread, and holds the rest
  // fixed.
  const auto with_csa = [&](double a_spread, double b_funding) {
    NettingSets sets;
    CsaTerms a = margined_csa(0.0);
    a.credit_spread = a_spread;
    sets.emplace("A", NettingSet::with_csa_terms(client_a(today), a));
    sets.emplace("B", NettingSet::with_csa_terms(client_b(today), sofr_csa(0.03, 0.4, b_funding)));
    return sets;
  };
  // The spread is read from margined_csa, 0.015, so the base point follows if that helper changes.
  const double spread = margined_csa().credit_spread, funding = 0.004, h = 1e-6;
  const ExposureResult base = run(config, with_csa(spread, funding));
  const double d_spread =
      (total_of(run(config, with_csa(spread + h, funding))) - total_of(run(config, with_csa(spread - h, funding)))) /
      (2 * h);
  const double d_funding =
      (total_of(run(config, with_csa(spread, funding + h))) - total_of(run(config, with_csa(spread, funding - h)))) /
      (2 * h);
  EXPECT_NEAR(sensitivity_of(base, "A.CVA.credit_spread"), d_spread, 1e-5 * std::abs(d_spread));
  EXPECT_NEAR(sensitivity_of(base, "B.FVA.funding_spread"), d_funding, 1e-5 * std::abs(d_funding));

  const std::string quote = "OIS_USD_SOFR_5Y";
  const double mid = *market_inputs().quote_mid(quote);
  const auto moved = [&](double q) {
    // Uses a new context for each quote, as a moved quote changes the curves. The config is the
    // same, and with it the seed and the paths.
    XvaEngine engine = XvaEngine::create(market_inputs().with_quote_mid(quote, q).context(), config);
    NettingSets sets = with_csa(spread, funding);
    return total_of(engine.run(sets));
  };
  // A's thresholds put kinks in the total: the quote's bump is small enough that no path's
  // call crosses one between the two runs (at 1e-6 one does, by 0.1 %).
  const double bump = 1e-7;
  const double fd = (moved(mid + bump) - moved(mid - bump)) / (2 * bump);
  EXPECT_NE(fd, 0.0);
  EXPECT_NEAR(sensitivity_of(base, quote), fd, 1e-6 * std::abs(fd));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

CsaTerms spread_curve_funded_csa(Date reference, std::vector<Date> pillars, bool extrapolate) {
  CsaTerms csa = sofr_csa();
  // The rates are sized from `pillars` before it is moved on the next line, so the two statements
  // cannot change places. The curve is flat at 0.005, as the tests look at its reach and not at
  // its level.
  std::vector<double> rates(pillars.size(), 0.005);
  csa.funding_spread_curve.emplace(reference, std::move(pillars), std::move(rates),
                                   RateDefinition(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual),
                                   Interpolator::Linear, extrapolate);
  return csa;
}

// A spread curve is read on every exposure date of its set: one that does not reach a date is
// refused before any path, naming the set, the field, the date and the two ways out, each of
// which then runs.
TEST(XvaEngine, AFundingSpreadCurveThatDoesNotReachAnExposureDateIsRefusedNamingIt) {
  const Date today = market().evaluation_date();
  const Date horizon = today + Period(5, TimeUnit::Years);
  // Starts a year late and stops two days early, so without extrapolation it misses exposure dates
  // at both ends; the message names the earliest one missed.
  const std::vector<Date> from_one_year = {today + Period(1, TimeUnit::Years), horizon - 2};
  // The third case is refused even with extrapolation on, because that extends a curve beyond its
  // pillars but not to dates before its reference date. The texts hold literal dates, so they
  // depend on the example market's evaluation date of 2025-01-15.
  const struct {
    const char* name;
    CsaTerms csa;
    const char* text;  // none where the run succeeds
  } cases[] = {
      {"from 1Y, not extrapolated", spread_curve_funded_csa(today, from_one_year, false),
       "Invalid value error: Netting set 'A' is funded at its funding_spread_curve, which does not reach 2025-01-15, "
       "an exposure date of the run: its pillars run from 2026-01-15 to 2030-01-13 and its extrapolation is "
       "disabled, while the run's exposure dates of the set run from 2025-01-15 to 2030-01-15; extend its pillars to "
       "cover 2025-01-15 to 2030-01-15, or enable its extrapolation (enable_extrapolation=True)"},
      {"from today, short of the horizon", spread_curve_funded_csa(today, {today, horizon - 2}, false),
       "Invalid value error: Netting set 'A' is funded at its funding_spread_curve, which does not reach 2030-01-15, "
       "an exposure date of the run: its pillars run from 2025-01-15 to 2030-01-13 and its extrapolation is "
       "disabled, while the run's exposure dates of the set run from 2025-01-15 to 2030-01-15; extend its pillars to "
       "cover 2025-01-15 to 2030-01-15, or enable its extrapolation (enable_extrapolation=True)"},
      {"starting after today", spread_curve_funded_csa(today + 30, {today + 30 + 365, horizon}, true),
       "Invalid value error: Netting set 'A' is funded at its funding_spread_curve, which starts on its reference "
       "date 2025-02-14, after 2025-01-15, an exposure date of the run; give it a reference date on or before "
       "2025-01-15 (the run's exposure dates of the set run from 2025-01-15 to 2030-01-15)"},
      {"from 1Y, extrapolated", spread_curve_funded_csa(today, from_one_year, true), nullptr},
      {"extended over the run", spread_curve_funded_csa(today, {today, horizon}, false), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto measure = [&] {
      return run(config_with_sigma(0.01, 4), one_netting_set("A", swap_claims(today, 1e6), c.csa));
    };
    // No text means that the run must go through. These are the two remedies the message offers,
    // so the test also shows that the advice works.
    if (c.text == nullptr) {
      EXPECT_TRUE(std::isfinite(value_of(measure(), "A", "FVA")));
      continue;
    }
    expect_cv_error([&] { (void)measure(); }, CvErrorKind::InvalidValue, c.text);
  }
}

// A model whose paths pass what a double carries is refused naming the factor whose lambda and
// sigma were written, a curve moving with it having none of its own, and the last date a book
// may reach: a book paying its last on that date runs, and one paying a day later is refused.
TEST(XvaEngine, ANumeraireBeyondADoubleNamesTheFactorAndTheLastDateABookMayReach) {
  static const ExampleMarketInputs inputs(
      {.curves = {kSofr, MarketIndexKind::ESTR, MarketIndex::collateral(Currency::EUR, Currency::USD)}});
  const PricingContext context = inputs.context();
  const Date today = context.evaluation_date();
  XvaEngineConfig config = config_with_sigma(0.01, 4);
  // ESTR gets a law of its own with a lambda of 1.5, large enough for the variance to pass the
  // limit within about six years. SOFR's model stays as it is, so the message has to pick out the
  // right one.
  config.model_configs.push_back({MarketIndexKind::ESTR, 1.5,
                                  GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
  // The collateral curve moves with ESTR and has no lambda or sigma. A message that named this
  // curve would send the reader to a setting that is not there.
  config.model_configs.push_back(
      {MarketIndex::collateral(Currency::EUR, Currency::USD), std::nullopt, std::nullopt, MarketIndexKind::ESTR});
  config.fx_configs.push_back(FxModelConfig{Currency::EUR, 0.09, 0.1});
  const auto run_to = [&](Date last_payment) {
    XvaEngine engine = XvaEngine::create(context, config);
    // The two amounts are known and in USD, so the book does not depend on ESTR; the last payment
    // just sets how far the paths run.
    NettingSets sets = one_netting_set("A", {known_amount(today + 365, 1e6), known_amount(last_payment, 1e6)});
    return engine.run(sets);
  };
  // The term's variance is H(t)^2 zeta(t), with H and zeta as in the quadrature test. On
  // 2031-01-15, 2191 days or 6.0027 years out, H is about 0.6666 and zeta about 2207, which gives
  // 981. That date is the first on the quarterly grid beyond the limit, while the date advised is
  // found to the day.
  expect_cv_error([&] { (void)run_to(Date(2035, 1, 15)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: XVA paths on 2031-01-15 are beyond what a double carries: under the model of "
                  "ESTR (lambda 1.5 and sigma 0.01) the factor term H(t) x(t), which the paths' discount factors and "
                  "numeraire carry, has a variance of 981 there; give the model of ESTR a smaller lambda or sigma "
                  "(lambda is a rate per year: 1.5 is 150 %, and 1.5 % is 0.015), or simulate a book whose last "
                  "payment falls on or before 2031-01-12");
  // The advised date itself must run, where the variance is about 957. One day later it is 965 and
  // refused, so the limit named in the message is exact and not merely on the cautious side.
  EXPECT_TRUE(std::isfinite(value_of(run_to(Date(2031, 1, 12)), "A", "CVA")));
  expect_cv_error([&] { (void)run_to(Date(2031, 1, 13)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: XVA paths on 2031-01-13 are beyond what a double carries: under the model of "
                  "ESTR (lambda 1.5 and sigma 0.01) the factor term H(t) x(t), which the paths' discount factors and "
                  "numeraire carry, has a variance of 965 there; give the model of ESTR a smaller lambda or sigma "
                  "(lambda is a rate per year: 1.5 is 150 %, and 1.5 % is 0.015), or simulate a book whose last "
                  "payment falls on or before 2031-01-12");
}

}  // namespace
}  // namespace corvane
