#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/bootstrap_residuals.hpp"
#include "rates/bootstrapping/bootstrap_step.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

std::string example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const MarketIndex kSofr = MarketIndexKind::SOFR;
const MarketIndex kTerm3m = MarketIndexKind::TermSOFR3m;
const MarketIndex kTerm6m = MarketIndexKind::TermSOFR6m;
const MarketIndex kCollEur = MarketIndex::collateral(Currency::EUR, Currency::USD);

// The example market and curve set, read once for the suite.
class MultiCurveBootstrap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    market_ = new Market{
        QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))),
        FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"))),
        read_json_text<FixingStore>(example_file("market/fixings.json")),
        read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))};
  }
  static void TearDownTestSuite() {
    delete market_;
    market_ = nullptr;
  }

  static MultiCurveBootstrapper bootstrapper(std::vector<CurveConfiguration> configurations) {
    return MultiCurveBootstrapper(std::move(configurations), BootstrapDiscountPolicy(kSofr, Currency::USD),
                                  market_->fx, market_->fixings);
  }
  static std::vector<CurveConfiguration> configurations(const std::vector<MarketIndex>& indices) {
    std::vector<CurveConfiguration> chosen;
    for (const MarketIndex& index : indices) {
      for (const CurveConfiguration& configuration : market_->curves) {
        if (configuration.market_index == index) chosen.push_back(configuration);
      }
    }
    return chosen;
  }

  struct Market {
    QuoteStore quotes;
    FxStore fx;
    FixingStore fixings;
    std::vector<CurveConfiguration> curves;
  };
  static Market* market_;
};

MultiCurveBootstrap::Market* MultiCurveBootstrap::market_ = nullptr;

TEST_F(MultiCurveBootstrap, ExampleCurvesSolveAfterTheCurvesTheyNeedAndRepriceEveryQuote) {
  const SolvedCurveSet solved = bootstrapper(market_->curves).solve(market_->quotes, Level::Mid);
  EXPECT_EQ(solved.order, (std::vector<MarketIndex>{kSofr, kCollEur, kTerm3m, kTerm6m}));

  for (const MarketIndex& index : solved.order) {
    SCOPED_TRACE(index.to_string());
    const BootstrappedCurve& curve = solved.curves.at(index);
    const BootstrapDiscountPolicy policy(kSofr, Currency::USD);
    const BootstrapStep step(curve_refs(solved.curves, curve), policy, market_->fx, &market_->fixings,
                             curve.reference_date);
    for (const CalibrationInstrument& instrument : *solved.configurations.at(index).instruments()) {
      SCOPED_TRACE(instrument.pillar_label());
      // The residual over its slope in the quote is the repricing error in the quote's units.
      const double error = calibration_residual(step, instrument) / quote_sensitivity(step, instrument);
      EXPECT_LT(std::fabs(error), 1e-10);
    }
  }
}

}  // namespace
}  // namespace corvane
