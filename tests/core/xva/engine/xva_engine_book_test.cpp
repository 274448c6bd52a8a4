// A book of many netting sets, one per client: each set's figures are those of its run alone,
// to the bit, and the market's sensitivities those of all the sets' runs added.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/example_market_inputs.hpp"
#include "support/sofr_csa_netting_set.hpp"
#include "support/sofr_indices.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

using testing::ExampleMarketInputs;
using testing::sofr_csa;

const PricingContext& market() {
  static const PricingContext context = ExampleMarketInputs({.curves = {kSofr}}).context();
  return context;
}

XvaEngineConfig book_config(std::uint64_t n_paths) {
  XvaEngineConfig config;
  config.model_configs.push_back(
      {kSofr, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
  config.n_paths = n_paths;
  config.seed = 11;
  config.frequency = Frequency::Monthly;
  return config;
}

ContingentClaim claim_of(const std::string& trade, int leg, Date start, Date end, double notional, Side side,
                         bool floating, double rate) {
  MakeContingentClaim make = MakeContingentClaim()
                                 .with_trade_id(trade)
                                 .with_leg_id(static_cast<std::size_t>(leg))
                                 .with_payment_date(end)
                                 .with_currency(Currency::USD)
                                 .with_notional(notional)
                                 .with_side(side);
  if (!floating) {
    const double accrual = DayCounter(DayCounter::Actual360).year_fraction(start, end);
    return make.with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{rate * accrual}).build();
  }
  return make.with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter::Actual360})
      .with_market_index(kSofr)
      .with_fixing_date(start)
      .with_accrual_start(start)
      .with_accrual_end(end)
      .build();
}

// Client k's swap: quarterly floating against fixed from today, maturing on a day of its own
// between one and six years out (off the calendar but for some), a receiver or a payer.
std::vector<ContingentClaim> client_swap(Date today, int k) {
  const Date maturity = today + Period(1 + k % 6, TimeUnit::Years) + (37 * k) % 365;
  const Side fixed_side = k % 2 == 0 ? Side::LongReceive : Side::PayShort;
  const Side floating_side = k % 2 == 0 ? Side::PayShort : Side::LongReceive;
  const double notional = 1e6 * (1.0 + 0.25 * (k % 4));
  const double rate = 0.035 + 0.001 * (k % 7);
  const std::string trade = "SWP-" + std::to_string(k);
  std::vector<ContingentClaim> claims;
  for (Date start = today; start < maturity;) {
    const Date end = std::min(start + Period(3, TimeUnit::Months), maturity);
    claims.push_back(claim_of(trade, 1, start, end, notional, floating_side, true, 0.0));
    claims.push_back(claim_of(trade, 0, start, end, notional, fixed_side, false, rate));
    start = end;
  }
  return claims;
}

std::string client_name(int k) { return "C" + std::to_string(1000 + k); }

NettingSets book_of(Date today, int first, int last) {
  NettingSets sets;
  for (int k = first; k < last; ++k) {
    sets.emplace(client_name(k),
                 NettingSet::with_csa_terms(client_swap(today, k), sofr_csa(0.01 + 0.001 * (k % 5), 0.4, 0.005)));
  }
  return sets;
}

double value_of(const ExposureResult& r, const std::string& set, const std::string& measure) {
  for (const XvaValue& v : r.xva_values) {
    if (v.netting_set == set && v.measure == measure) return v.value;
  }
  return std::nan("");
}

std::map<std::string, double> sensitivities_of(const ExposureResult& r) {
  return {r.sensitivities.begin(), r.sensitivities.end()};
}

const NpvCube& cube_of(const ExposureResult& r, const std::string& set) {
  return *std::ranges::find(r.cubes, set, &NpvCube::name);
}

ExposureResult run(NettingSets sets, std::uint64_t n_paths = 48) {
  XvaEngine engine = XvaEngine::create(market(), book_config(n_paths));
  return engine.run(sets, {.keep_paths = true});
}

// Three clients of a book of 40, sampled, against their runs alone: dates, paths, numeraires,
// profiles, CVA, FVA and their own inputs' sensitivities to the bit; the market's sensitivities
// of the book those of the 40 runs alone added.
TEST(XvaEngineBook, EachClientIsItsRunAloneAndTheMarketsSensitivitiesTheirSum) {
  const Date today = market().evaluation_date();
  const ExposureResult book = run(book_of(today, 0, 40));
  ASSERT_EQ(book.cubes.size(), 40u);
  std::map<std::string, double> summed;
  for (int k = 0; k < 40; ++k) {
    const std::string name = client_name(k);
    const ExposureResult alone = run(book_of(today, k, k + 1));
    for (const auto& [label, value] : alone.sensitivities) {
      if (label.starts_with("C1")) continue;  // a set's own inputs
      summed[label] += value;
    }
    if (k != 3 && k != 17 && k != 38) continue;
    SCOPED_TRACE(name);
    const NpvCube& in_book = cube_of(book, name);
    const NpvCube& own = cube_of(alone, name);
    EXPECT_EQ(in_book.dates, own.dates);
    EXPECT_EQ(in_book.paths, own.paths);
    EXPECT_EQ(*in_book.numeraires, *own.numeraires);
    EXPECT_EQ(in_book.epe(), own.epe());
    EXPECT_EQ(in_book.ee(), own.ee());
    for (const char* measure : {"CVA", "FVA"}) {
      EXPECT_NE(value_of(alone, name, measure), 0.0) << measure;
      EXPECT_EQ(value_of(book, name, measure), value_of(alone, name, measure)) << measure;
    }
    for (const char* input : {".CVA.credit_spread", ".CVA.recovery", ".FVA.funding_spread"}) {
      EXPECT_EQ(sensitivities_of(book).at(name + input), sensitivities_of(alone).at(name + input)) << input;
    }
  }
  const std::map<std::string, double> in_book = sensitivities_of(book);
  for (const auto& [label, value] : summed) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(in_book.contains(label));
    EXPECT_NEAR(in_book.at(label), value, 1e-11 * std::max(1.0, std::abs(value)));
  }
}

// A book of 200 clients, most ending off the calendar: the same bits on one thread and on eight.
TEST(XvaEngineBook, ABookOfTwoHundredClientsGivesTheSameBitsOnAnyNumberOfThreads) {
  const Date today = market().evaluation_date();
  std::vector<ExposureResult> results;
  for (const std::size_t threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads + 1);
    results.push_back(run(book_of(today, 0, 200), 24));
  }
  ASSERT_EQ(results[0].xva_values.size(), 400u);
  for (std::size_t j = 0; j < results[0].xva_values.size(); ++j) {
    EXPECT_EQ(results[0].xva_values[j].value, results[1].xva_values[j].value);
  }
  EXPECT_EQ(results[0].sensitivities, results[1].sensitivities);
  for (std::size_t k = 0; k < results[0].cubes.size(); ++k) {
    EXPECT_EQ(results[0].cubes[k].ee(), results[1].cubes[k].ee());
    EXPECT_EQ(results[0].cubes[k].paths, results[1].cubes[k].paths);
  }
}

}  // namespace
}  // namespace corvane
