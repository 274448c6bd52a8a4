// FVA funded on a funding curve of the context: the forward spreads between the netting set's
// collateral curve and the funding curve over the funding curve's nodes, plus a flat spread,
// the value against the one computed here from the cube, and quote sensitivities through the
// spreads against moved quotes, in one currency and under EUR collateral in a two-currency run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/example_market_inputs.hpp"
#include "support/sofr_csa_netting_set.hpp"
#include "support/sofr_indices.hpp"
#include "support/sofr_swap_claims.hpp"
#include "xva/engine/xva_engine.hpp"
#include "utils/record_reader.hpp"
#include "xva/make_contingent_claim.hpp"
#include "xva/netting_set_failure.hpp"

namespace corvane {
namespace xva_engine_funding_test {
namespace {

const MarketIndex kTerm{MarketIndexKind::TermSOFR3m};

const testing::ExampleMarketInputs& inputs() {
  static const testing::ExampleMarketInputs market({.curves = {kSofr, kTerm}});
  return market;
}

XvaEngineConfig config() {
  XvaEngineConfig c;
  c.model_configs.push_back({kSofr, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
  c.n_paths = 32;
  c.seed = 5;
  c.frequency = Frequency::Quarterly;
  return c;
}

const double kFlatSpread = 0.005;

// A three-year receiver: quarterly SOFR coupons against 3 % fixed, funded at term SOFR plus a
// flat spread.
NettingSets receiver(Date today) {
  CsaTerms csa = testing::sofr_csa(0.02, 0.4, kFlatSpread);
  csa.funding_index = kTerm;
  return testing::one_netting_set(
      "A", testing::quarterly_sofr_swap_claims(today, "RCV", 12, 0.03, Side::LongReceive), std::move(csa));
}

struct FundedRun {
  ExposureResult result;
  double fva = 0.0;
};

// A quote's row, the whole of its sensitivity (through the exposures and discounting, the
// funding spreads and a credit curve's strip); no netting set's row carries the quote.
double market_row(const ExposureResult& r, const std::string& quote) {
  double row = 0.0;
  int rows = 0;
  for (const auto& [label, value] : r.sensitivities) {
    EXPECT_FALSE(label.ends_with("." + quote)) << label;
    if (label == quote) {
      row = value;
      ++rows;
    }
  }
  EXPECT_LE(rows, 1) << quote;
  return row;
}

FundedRun run(const PricingContext& context) {
  XvaEngine engine = XvaEngine::create(context, config());
  NettingSets sets = receiver(context.evaluation_date());
  FundedRun r{engine.run(sets, {.keep_paths = true})};
  for (const XvaValue& v : r.result.xva_values) {
    if (v.measure == "FVA") r.fva = v.value;
  }
  return r;
}

// The forward spreads over the funding curve's nodes after the evaluation date, computed
// from the two bootstrapped curves.
struct Spreads {
  std::vector<Date> dates;
  std::vector<double> times;
  std::vector<double> values;
};

Spreads forward_spreads(const PricingContext& context, const MarketIndex& collateral_index,
                        const MarketIndex& funding_index) {
  const auto& collateral = context.constructed_elements().discount_curve(collateral_index)->curve();
  const auto& funding = context.constructed_elements().discount_curve(funding_index)->curve();
  const DayCounter dc = funding.day_counter();
  const Date today = context.evaluation_date();
  Spreads out;
  Date prev = today;
  const auto nodes = funding.nodes();  // held: a range-for over *funding.nodes() would dangle
  for (const auto& [p, df] : *nodes) {
    if (!(p > prev)) continue;
    const double tau = dc.year_fraction(prev, p);
    const double c = collateral.discount_factor(p).value() / collateral.discount_factor(prev).value();
    const double f = funding.discount_factor(p).value() / funding.discount_factor(prev).value();
    out.dates.push_back(p);
    out.times.push_back(dc.year_fraction(today, p));
    out.values.push_back(std::log(c / f) / tau);
    prev = p;
  }
  return out;
}

double spread_at(const Spreads& s, double t) {
  if (t <= s.times.front()) return s.values.front();
  for (std::size_t k = 1; k < s.times.size(); ++k) {
    if (t <= s.times[k]) {
      const double w = (t - s.times[k - 1]) / (s.times[k] - s.times[k - 1]);
      return s.values[k - 1] + (s.values[k] - s.values[k - 1]) * w;
    }
  }
  return s.values.back();
}

// The FVA of a cube without margin funded at the forward spreads plus a flat spread: per path
// and date after the first, the discounted value times the spread there times the period.
double fva_of_cube(const NpvCube& cube, const Spreads& spreads, double flat, DayCounter funding_dc, Date today) {
  const DayCounter act365 = DayCounter::Actual365;
  double fva = 0.0;
  for (std::size_t p = 0; p < cube.paths.size(); ++p) {
    for (std::size_t i = 1; i < cube.dates.size(); ++i) {
      fva += cube.paths[p][i] / (*cube.numeraires)[p][i] *
             (flat + spread_at(spreads, funding_dc.year_fraction(today, cube.dates[i]))) *
             act365.year_fraction(cube.dates[i - 1], cube.dates[i]);
    }
  }
  return fva / static_cast<double>(cube.paths.size());
}

// Funded at term SOFR plus 50 bp, the set pays both: the cube funded at the forward spreads
// plus the flat spread, whose own row is the cube funded at a spread of one.
TEST(XvaEngineFunding, FvaOnAFundingCurveIsTheCubeFundedAtTheForwardSpreadsPlusTheFlatSpread) {
  const PricingContext context = inputs().context();
  const FundedRun r = run(context);
  const Spreads spreads = forward_spreads(context, kSofr, kTerm);
  ASSERT_GE(spreads.values.size(), 2u);
  const DayCounter funding_dc = context.constructed_elements().discount_curve(kTerm)->curve().day_counter();
  const NpvCube& cube = r.result.cubes.at(0);
  ASSERT_TRUE(cube.numeraires);
  const Date today = context.evaluation_date();
  const double expected = fva_of_cube(cube, spreads, kFlatSpread, funding_dc, today);
  const double curve_alone = fva_of_cube(cube, spreads, 0.0, funding_dc, today);
  EXPECT_GT(std::abs(expected - curve_alone), 0.1 * std::abs(curve_alone));
  EXPECT_NEAR(r.fva, expected, 1e-9 * std::abs(expected));
  const Spreads none{{today}, {0.0}, {0.0}};
  const double per_unit = fva_of_cube(cube, none, 1.0, funding_dc, today);
  const std::map<std::string, double> ad(r.result.sensitivities.begin(), r.result.sensitivities.end());
  EXPECT_NEAR(ad.at("A.FVA.funding_spread"), per_unit, 1e-9 * std::abs(per_unit));
}

double total(const ExposureResult& r) {
  double sum = 0.0;
  for (const XvaValue& v : r.xva_values) sum += v.value;
  return sum;
}



// A 7-year receiver funded at term SOFR plus 50 bp beside a 5-year payer whose CVA reads the
// ACME credit curve, stripped over SOFR: a SOFR quote moves the paths, both funding curves'
// spreads and the credit curve, a term SOFR quote the spreads alone. Each quote has one row,
// the whole of it, which is re-running with the context rebuilt around the moved quote; the
// sets' rows are their own inputs, each set's as in its run alone.
const MarketIndex kAcme = MarketIndex::credit("ACME");

const testing::ExampleMarketInputs& credit_inputs() {
  static const testing::ExampleMarketInputs market({.curves = {kSofr, kTerm}, .credit_curves = {kAcme}});
  return market;
}

NettingSets funded_beside_credit(Date today, const std::vector<std::string>& names) {
  CsaTerms funded = testing::sofr_csa(0.02, 0.4, kFlatSpread);
  funded.funding_index = kTerm;
  CsaTerms credit = testing::sofr_csa(0.0, 0.4, 0.0);
  credit.credit_index = kAcme;
  NettingSets sets;
  for (const std::string& name : names) {
    if (name == "A") {
      sets.emplace(name, NettingSet::with_csa_terms(
                             testing::quarterly_sofr_swap_claims(today, "RCV-7Y", 28, 0.035, Side::LongReceive), funded));
    } else {
      sets.emplace(name, NettingSet::with_csa_terms(
                             testing::quarterly_sofr_swap_claims(today, "PAY-5Y", 20, 0.036, Side::PayShort), credit));
    }
  }
  return sets;
}

ExposureResult run_sets(const PricingContext& context, const std::vector<std::string>& names) {
  XvaEngine engine = XvaEngine::create(context, config());
  NettingSets sets = funded_beside_credit(context.evaluation_date(), names);
  return engine.run(sets);
}

std::vector<std::pair<std::string, double>> rows_of_set(const ExposureResult& r, const std::string& name) {
  std::vector<std::pair<std::string, double>> rows;
  for (const auto& row : r.sensitivities) {
    if (row.first.starts_with(name + ".")) rows.push_back(row);
  }
  return rows;
}

TEST(XvaEngineFunding, EveryQuoteIsOneRowItsWholeSensitivityAndEachSetsRowsItsOwnInputs) {
  const PricingContext context = credit_inputs().context();
  const ExposureResult book = run_sets(context, {"A", "B"});

  // The sets' own inputs, set by set in the order of their measures, then the market's in
  // label order.
  std::vector<std::string> own = {"A.CVA.credit_spread", "A.CVA.recovery", "A.FVA.funding_spread"};
  for (const CreditCurveConfiguration& c : credit_inputs().credit_curves()) {
    for (const std::string& quote : c.quotes) own.push_back("B.CVA." + quote);
  }
  own.insert(own.end(), {"B.CVA.recovery", "B.FVA.funding_spread"});
  ASSERT_GT(book.sensitivities.size(), own.size());
  for (std::size_t k = 0; k < own.size(); ++k) EXPECT_EQ(book.sensitivities[k].first, own[k]) << k;
  const auto market = book.sensitivities.begin() + static_cast<std::ptrdiff_t>(own.size());
  EXPECT_TRUE(std::is_sorted(market, book.sensitivities.end()));

  // Each set's rows are those of its run alone, to the bit.
  for (const std::string name : {"A", "B"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rows_of_set(book, name), rows_of_set(run_sets(context, {name}), name));
  }

  std::vector<std::string> quotes;
  for (const CurveConfiguration& c : credit_inputs().curves()) quotes.insert(quotes.end(), c.quotes.begin(), c.quotes.end());
  ASSERT_EQ(quotes.size(), 38u);
  double largest = 0.0;
  for (auto row = market; row != book.sensitivities.end(); ++row) largest = std::max(largest, std::abs(row->second));
  const double h = 1e-6;
  for (const std::string& quote : quotes) {
    SCOPED_TRACE(quote);
    const double mid = *credit_inputs().quote_mid(quote);
    const double fd = (total(run_sets(credit_inputs().with_quote_mid(quote, mid + h).context(), {"A", "B"})) -
                       total(run_sets(credit_inputs().with_quote_mid(quote, mid - h).context(), {"A", "B"}))) /
                      (2 * h);
    EXPECT_NEAR(market_row(book, quote), fd, 1e-4 * std::abs(fd) + 1e-7 * largest);
  }
}

// The example EUR market (SOFR, ESTR and the EUR/USD collateral curve from outright
// forwards), with quotes moved by the given amounts.
PricingContext eur_market(const std::map<std::string, double>& shifts = {}) {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(testing::example_file("market/quotes_eur.json"));
  for (QuoteRecord& q : quotes.quotes) {
    if (const auto shift = shifts.find(q.identifier); shift != shifts.end()) q.mid = *q.mid + shift->second;
  }
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(std::move(quotes)))
          .with_fixing_store(read_json_text<FixingStore>(testing::example_file("market/fixings.json")))
          .with_fx_store(FxStore::from_records(
              read_json_text<std::vector<FxRateRecord>>(testing::example_file("market/fx_rates.json"))))
          .with_curve_configurations(
              read_json_text<std::vector<CurveConfiguration>>(testing::example_file("config/curves_eur.json")));
  context.initialize();
  return context;
}

const MarketIndex kEstr{MarketIndexKind::ESTR};
const MarketIndex kEurInUsd = MarketIndex::collateral(Currency::EUR, Currency::USD);

// SOFR, ESTR and the EUR/USD rate as in the example, the EUR/USD collateral curve moving with
// ESTR; quarterly, few paths.
XvaEngineConfig usd_eur_config() {
  XvaEngineConfig c = read_json_text<XvaEngineConfig>(testing::example_file("xva/xva_config_usd_eur.json"));
  c.model_configs.push_back({kEurInUsd, std::nullopt, std::nullopt, kEstr});
  c.n_paths = 32;
  c.frequency = Frequency::Quarterly;
  return c;
}

// Receive 2.45 % on 9 million EUR against ESTR, quarterly for three years.
std::vector<ContingentClaim> eur_receiver(Date today) {
  std::vector<ContingentClaim> claims;
  for (int q = 0; q < 12; ++q) {
    const Date start = today + Period(3 * q, TimeUnit::Months);
    const Date end = today + Period(3 * (q + 1), TimeUnit::Months);
    const auto claim = [&](int leg, Side side) {
      return MakeContingentClaim()
          .with_trade_id("EUR-RCV")
          .with_leg_id(leg)
          .with_payment_date(end)
          .with_currency(Currency::EUR)
          .with_notional(9e6)
          .with_side(side);
    };
    claims.push_back(
        claim(0, Side::LongReceive).with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{0.0245 * 0.25}).build());
    claims.push_back(claim(1, Side::PayShort)
                         .with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter::Actual360})
                         .with_market_index(kEstr)
                         .with_fixing_date(start)
                         .with_accrual_start(start)
                         .with_accrual_end(end)
                         .build());
  }
  return claims;
}

CsaTerms funded_terms(MarketIndex collateral_index, Currency collateral_currency, MarketIndex funding_index) {
  CsaTerms csa{std::move(collateral_index), collateral_currency};
  csa.credit_spread = 0.01;
  csa.recovery = 0.4;
  csa.funding_index = std::move(funding_index);
  return csa;
}

FundedRun run_funded(const PricingContext& context, const CsaTerms& csa) {
  XvaEngine engine = XvaEngine::create(context, usd_eur_config());
  NettingSets sets = testing::one_netting_set("A", eur_receiver(context.evaluation_date()), csa);
  FundedRun r{engine.run(sets, {.keep_paths = true})};
  for (const XvaValue& v : r.result.xva_values) {
    if (v.measure == "FVA") r.fva = v.value;
  }
  return r;
}

// The funding spread is over the curve the set's collateral earns, whatever the run's base
// curve: a EUR set funded at its own collateral rate costs nothing to fund, and one funded at
// the EUR/USD collateral curve pays the cross-currency basis, not the USD-EUR rate gap.
TEST(XvaEngineFunding, TheFundingSpreadIsOverTheSetsOwnCollateralCurve) {
  const PricingContext context = eur_market();
  const struct {
    const char* name;
    CsaTerms csa;
  } cases[] = {
      {"EUR collateral funded at ESTR", funded_terms(kEstr, Currency::EUR, kEstr)},
      {"EUR collateral funded at EUR/USD", funded_terms(kEstr, Currency::EUR, kEurInUsd)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FundedRun r = run_funded(context, c.csa);
    if (c.csa.funding_index == c.csa.collateral_index) {
      EXPECT_EQ(r.fva, 0.0);
      continue;
    }
    const Spreads spreads = forward_spreads(context, c.csa.collateral_index, *c.csa.funding_index);
    const DayCounter funding_dc = context.constructed_elements().discount_curve(*c.csa.funding_index)->curve().day_counter();
    const double expected = fva_of_cube(r.result.cubes.at(0), spreads, 0.0, funding_dc, context.evaluation_date());
    EXPECT_NE(expected, 0.0);
    EXPECT_NEAR(r.fva, expected, 1e-9 * std::abs(expected));
  }
}

// Terms made by hand in C++ reach the run unread: a USD set funded at a curve of EUR flows,
// the spread of a EUR rate over a USD one, is refused there as when the terms are read.
TEST(XvaEngineFunding, AFundingCurveOfAnotherCurrencyIsRefusedByTheRunNamingTheSet) {
  try {
    (void)run_funded(eur_market(), funded_terms(kSofr, Currency::USD, kEurInUsd));
    ADD_FAILURE() << "a USD set was funded at a EUR curve";
  } catch (const NettingSetFailure& f) {
    EXPECT_EQ(f.netting_set(), "A");
    EXPECT_TRUE(f.text().starts_with("Invalid value error: CSA funding_index COLL:EUR/USD is a curve of EUR flows, "
                                     "but collateral_currency is USD"))
        << f.text();
  }
}

// Each quote of the collateral or the funding curve moves the spreads, and with them the FVA:
// the run's sensitivity is re-running on the market bootstrapped again with the quote moved.
TEST(XvaEngineFunding, SensitivitiesToBothCurvesQuotesAreRerunsWithTheMarketRebuilt) {
  const CsaTerms csa = funded_terms(kEstr, Currency::EUR, kEurInUsd);
  const FundedRun base = run_funded(eur_market(), csa);
  const double h = 1e-6;
  for (const std::string quote : {"OIS_EUR_ESTR_1Y", "OIS_EUR_ESTR_3Y", "FxForward_EURUSD_1Y_AnchorOutrightPrice",
                                  "FxForward_EURUSD_3Y_AnchorOutrightPrice", "OIS_USD_SOFR_2Y"}) {
    SCOPED_TRACE(quote);
    const double fd = (total(run_funded(eur_market({{quote, h}}), csa).result) -
                       total(run_funded(eur_market({{quote, -h}}), csa).result)) /
                      (2 * h);
    EXPECT_NE(fd, 0.0);
    EXPECT_NEAR(market_row(base.result, quote), fd, 1e-4 * std::abs(fd));
  }
}

}  // namespace
}  // namespace xva_engine_funding_test
}  // namespace corvane
