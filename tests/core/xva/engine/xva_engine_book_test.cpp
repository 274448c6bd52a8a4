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
namespace xva_engine_book_test {
namespace {

using testing::ExampleMarketInputs;
using testing::sofr_csa;

const MarketIndex kEstr(MarketIndexKind::ESTR);

const PricingContext& market() {
  static const PricingContext context = ExampleMarketInputs({.curves = {kSofr}}).context();
  return context;
}

// SOFR and ESTR, for clients posting EUR collateral, and the EUR/USD collateral curve ESTR's
// quotes discount on.
const ExampleMarketInputs& two_currencies() {
  static const ExampleMarketInputs inputs({.curves = {kSofr, kEstr, MarketIndex::collateral(Currency::EUR, Currency::USD)}});
  return inputs;
}

const PricingContext& two_currency_market() {
  static const PricingContext context = two_currencies().context();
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

XvaEngineConfig two_currency_config(std::uint64_t n_paths) {
  XvaEngineConfig config = book_config(n_paths);
  config.model_configs.push_back(
      {kEstr, 0.02, GaussianParameterSource::fixed(GaussianRateModelParameters{0.008}), std::nullopt});
  config.fx_configs.push_back({Currency::EUR, 0.09, 0.1});
  return config;
}

ContingentClaim claim_of(const std::string& trade, int leg, Date start, Date end, double notional, Side side,
                         bool floating, double rate, Currency currency) {
  MakeContingentClaim make = MakeContingentClaim()
                                 .with_trade_id(trade)
                                 .with_leg_id(static_cast<std::size_t>(leg))
                                 .with_payment_date(end)
                                 .with_currency(currency)
                                 .with_notional(notional)
                                 .with_side(side);
  if (!floating) {
    const double accrual = DayCounter(DayCounter::Actual360).year_fraction(start, end);
    return make.with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{rate * accrual}).build();
  }
  return make.with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter::Actual360})
      .with_market_index(currency == Currency::EUR ? kEstr : kSofr)
      .with_fixing_date(start)
      .with_accrual_start(start)
      .with_accrual_end(end)
      .build();
}

// Client k's swap: quarterly floating against fixed from today, maturing on a day of its own
// between one and six years out (off the calendar but for some), a receiver or a payer; on
// SOFR, or on ESTR in EUR.
std::vector<ContingentClaim> client_swap(Date today, int k, Currency currency = Currency::USD) {
  const Date maturity = today + Period(1 + k % 6, TimeUnit::Years) + (37 * k) % 365;
  const Side fixed_side = k % 2 == 0 ? Side::LongReceive : Side::PayShort;
  const Side floating_side = k % 2 == 0 ? Side::PayShort : Side::LongReceive;
  const double notional = 1e6 * (1.0 + 0.25 * (k % 4));
  const double rate = (currency == Currency::EUR ? 0.022 : 0.035) + 0.001 * (k % 7);
  const std::string trade = "SWP-" + std::to_string(k);
  std::vector<ContingentClaim> claims;
  for (Date start = today; start < maturity;) {
    const Date end = std::min(start + Period(3, TimeUnit::Months), maturity);
    claims.push_back(claim_of(trade, 1, start, end, notional, floating_side, true, 0.0, currency));
    claims.push_back(claim_of(trade, 0, start, end, notional, fixed_side, false, rate, currency));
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

// Client k margined with thresholds of its own and a minimum transfer; every third holds a
// EUR swap and posts EUR collateral earning ESTR, the others a USD swap under SOFR.
NettingSets margined_book_of(Date today, int first, int last, double minimum_transfer = 50'000.0) {
  NettingSets sets;
  for (int k = first; k < last; ++k) {
    const bool eur = k % 3 == 0;
    CsaTerms csa = eur ? CsaTerms(kEstr, Currency::EUR) : CsaTerms(kSofr, Currency::USD);
    csa.credit_spread = 0.01 + 0.001 * (k % 5);
    csa.recovery = 0.4;
    csa.funding_spread = 0.005;
    csa.variation_margin = true;
    csa.counterparty_threshold = 100'000.0 + 50'000.0 * (k % 3);
    csa.own_threshold = 150'000.0;
    csa.minimum_transfer_amount = minimum_transfer;
    sets.emplace(client_name(k), NettingSet::with_csa_terms(
                                     client_swap(today, k, eur ? Currency::EUR : Currency::USD), std::move(csa)));
  }
  return sets;
}

double value_of(const ExposureResult& r, const std::string& set, const std::string& measure) {
  for (const XvaValue& v : r.xva_values) {
    if (v.netting_set == set && v.measure == measure) return v.value;
  }
  return std::nan("");
}

double total(const ExposureResult& r) {
  double sum = 0.0;
  for (const XvaValue& v : r.xva_values) sum += v.value;
  return sum;
}

std::map<std::string, double> sensitivities_of(const ExposureResult& r) {
  std::map<std::string, double> by_label;
  for (const auto& [label, value] : r.sensitivities) by_label[label] += value;
  return by_label;
}

const NpvCube& cube_of(const ExposureResult& r, const std::string& set) {
  return *std::ranges::find(r.cubes, set, &NpvCube::name);
}

ExposureResult run(NettingSets sets, std::uint64_t n_paths = 48) {
  XvaEngine engine = XvaEngine::create(market(), book_config(n_paths));
  return engine.run(sets, {.keep_paths = true});
}

ExposureResult run_margined(NettingSets sets, std::uint64_t n_paths = 48,
                            const PricingContext& context = two_currency_market()) {
  XvaEngine engine = XvaEngine::create(context, two_currency_config(n_paths));
  return engine.run(sets, {.keep_paths = true});
}

// Three clients of a book of 40, sampled, against their runs alone: dates, paths, numeraires,
// profiles, CVA, FVA and their own inputs' sensitivities to the bit; the market's sensitivities
// of the book those of the 40 runs alone added.
void expect_each_client_is_its_run_alone(NettingSets (*book)(Date, int, int), ExposureResult (*run_of)(NettingSets)) {
  const Date today = market().evaluation_date();
  const ExposureResult in_book = run_of(book(today, 0, 40));
  ASSERT_EQ(in_book.cubes.size(), 40u);
  std::map<std::string, double> summed;
  for (int k = 0; k < 40; ++k) {
    const std::string name = client_name(k);
    const ExposureResult alone = run_of(book(today, k, k + 1));
    for (const auto& [label, value] : alone.sensitivities) {
      if (label.starts_with("C1")) continue;  // a set's own inputs
      summed[label] += value;
    }
    if (k != 3 && k != 17 && k != 38) continue;
    SCOPED_TRACE(name);
    const NpvCube& set = cube_of(in_book, name);
    const NpvCube& own = cube_of(alone, name);
    EXPECT_EQ(set.dates, own.dates);
    EXPECT_EQ(set.paths, own.paths);
    EXPECT_EQ(*set.numeraires, *own.numeraires);
    EXPECT_EQ(set.epe(), own.epe());
    EXPECT_EQ(set.ee(), own.ee());
    for (const char* measure : {"CVA", "FVA"}) {
      EXPECT_NE(value_of(alone, name, measure), 0.0) << measure;
      EXPECT_EQ(value_of(in_book, name, measure), value_of(alone, name, measure)) << measure;
    }
    for (const char* input : {".CVA.credit_spread", ".CVA.recovery", ".FVA.funding_spread"}) {
      EXPECT_EQ(sensitivities_of(in_book).at(name + input), sensitivities_of(alone).at(name + input)) << input;
    }
  }
  const std::map<std::string, double> market_sensitivities = sensitivities_of(in_book);
  for (const auto& [label, value] : summed) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(market_sensitivities.contains(label));
    EXPECT_NEAR(market_sensitivities.at(label), value, 1e-11 * std::max(1.0, std::abs(value)));
  }
}

TEST(XvaEngineBook, EachClientIsItsRunAloneAndTheMarketsSensitivitiesTheirSum) {
  expect_each_client_is_its_run_alone(book_of, [](NettingSets sets) { return run(std::move(sets)); });
}

// The same with every client margined, some in EUR: a client's account reads the collateral
// rate and FX rate every other client reads, answered once for all.
TEST(XvaEngineBook, EachMarginedClientIsItsRunAloneAndTheMarketsSensitivitiesTheirSum) {
  expect_each_client_is_its_run_alone([](Date today, int first, int last) { return margined_book_of(today, first, last); },
                                      [](NettingSets sets) { return run_margined(std::move(sets)); });
}

// A margined book's market sensitivities against rerunning with an input moved either way and
// the context rebuilt: a SOFR quote (the USD swaps, the numeraire, the SOFR collateral's
// remuneration), an ESTR quote (the EUR swaps and the EUR collateral's remuneration) and the
// EUR/USD rate (the EUR swaps' values and the EUR collateral). Without a minimum transfer the
// run's derivatives are the calls' own, within what the thresholds' kinks move the differences
// (some 1e-5); with one they are the smoothed calls', within what their jumps move the
// measures on these paths (some 0.5 %).
TEST(XvaEngineBook, AMarginedBooksSensitivitiesAreThoseOfRerunningWithTheMarketRebuilt) {
  const Date today = market().evaluation_date();
  const struct {
    double minimum_transfer;
    double bump;
    double tolerance;  // relative
  } cases[] = {{0.0, 1e-6, 1e-4}, {50'000.0, 1e-4, 0.02}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minimum_transfer);
    const auto total_with = [&](const ExampleMarketInputs& inputs) {
      return total(run_margined(margined_book_of(today, 0, 40, c.minimum_transfer), 400, inputs.context()));
    };
    const std::map<std::string, double> ad =
        sensitivities_of(run_margined(margined_book_of(today, 0, 40, c.minimum_transfer), 400));
    const ExampleMarketInputs& base = two_currencies();
    const double spot = base.fx_rate(Currency::EUR, Currency::USD);
    const struct {
      std::string label;
      ExampleMarketInputs up, down;
      double step;
    } inputs[] = {
        {"OIS_USD_SOFR_5Y", base.with_quote_mid("OIS_USD_SOFR_5Y", *base.quote_mid("OIS_USD_SOFR_5Y") + c.bump),
         base.with_quote_mid("OIS_USD_SOFR_5Y", *base.quote_mid("OIS_USD_SOFR_5Y") - c.bump), c.bump},
        {"OIS_EUR_ESTR_3Y", base.with_quote_mid("OIS_EUR_ESTR_3Y", *base.quote_mid("OIS_EUR_ESTR_3Y") + c.bump),
         base.with_quote_mid("OIS_EUR_ESTR_3Y", *base.quote_mid("OIS_EUR_ESTR_3Y") - c.bump), c.bump},
        {"EUR/USD", base.with_fx_rate(Currency::EUR, Currency::USD, spot + 100 * c.bump),
         base.with_fx_rate(Currency::EUR, Currency::USD, spot - 100 * c.bump), 100 * c.bump},
    };
    for (const auto& input : inputs) {
      SCOPED_TRACE(input.label);
      const double rerun = (total_with(input.up) - total_with(input.down)) / (2.0 * input.step);
      EXPECT_NE(rerun, 0.0);
      EXPECT_NEAR(ad.at(input.label), rerun, c.tolerance * std::abs(rerun));
    }
  }
}

// A book of 200 clients, most ending off the calendar, without margin and margined: the same
// bits on one thread and on eight.
TEST(XvaEngineBook, ABookOfTwoHundredClientsGivesTheSameBitsOnAnyNumberOfThreads) {
  const Date today = market().evaluation_date();
  for (const bool margined : {false, true}) {
    SCOPED_TRACE(margined ? "margined" : "without margin");
    std::vector<ExposureResult> results;
    for (const std::size_t threads : {1, 8}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads + 1);
      results.push_back(margined ? run_margined(margined_book_of(today, 0, 200), 24) : run(book_of(today, 0, 200), 24));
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
}

// 400 margined clients without trades on a daily calendar, each on its own year of dates,
// beside one holding a deposit of 5,000 days: the run asks for what each account reads on its
// own dates, not on the deposit's, and runs.
TEST(XvaEngineBook, MarginedClientsCountTheirOwnDatesNotTheRuns) {
  const Date today = market().evaluation_date();
  NettingSets sets;
  for (int k = 0; k < 400; ++k) {
    CsaTerms csa = sofr_csa();
    csa.variation_margin = true;
    sets.emplace(client_name(k), NettingSet::with_csa_terms({}, std::move(csa)));
  }
  const Date end = today + 5000;
  sets.emplace("DEPOSIT", NettingSet::with_csa_terms(
                              {claim_of("DEP", 0, today, end, 1e6, Side::LongReceive, false, 0.04, Currency::USD)},
                              sofr_csa()));
  XvaEngineConfig config = book_config(2);
  config.frequency = Frequency::Daily;
  XvaEngine engine = XvaEngine::create(market(), config);
  const ExposureResult r = engine.run(sets);
  ASSERT_EQ(r.cubes.size(), 401u);
  EXPECT_EQ(cube_of(r, "DEPOSIT").dates.size(), 5001u);
  EXPECT_EQ(cube_of(r, client_name(0)).dates.size(), 366u);
}

}  // namespace
}  // namespace xva_engine_book_test
}  // namespace corvane
