#include "rates/bootstrapping/bootstrap_objective.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "support/example_files.hpp"
#include "support/full_central_differences.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::example_file;

// Every example curve under every interpolator, away from its root: OIS on their own
// curve, FX forwards discounted on SOFR and on the trial curve, and term swaps forwarding
// on the trial curve and discounted on SOFR.
TEST(BootstrapObjective, JacobianEqualsTheFullCentralDifferenceToRounding) {
  const QuoteStore quotes =
      QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json")));
  const FxStore fx =
      FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json")));
  const auto fixings = read_json_text<FixingStore>(example_file("market/fixings.json"));
  const BootstrapDiscountPolicy policy(MarketIndexKind::SOFR, Currency::USD);
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    SCOPED_TRACE(to_text(interpolator));
    auto configurations = read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
    for (CurveConfiguration& configuration : configurations) configuration.interpolator = interpolator;
    const SolvedCurveSet set = MultiCurveBootstrapper(configurations, policy, fx, fixings).solve(quotes, Level::Mid);
    for (const MarketIndex& index : set.order) {
      SCOPED_TRACE(index.to_string());
      SolvedCurves others = set.curves;
      others.erase(index);
      const BootstrapObjective objective(set.configurations.at(index), others, policy, fx, &fixings);
      const std::vector<double>& solved = set.curves.at(index).discount_factors;
      std::vector<double> x;
      for (std::size_t i = 1; i < solved.size(); ++i) x.push_back(solved[i] * (1.0 - 1e-3 * static_cast<double>(i)));
      const Matrix jacobian = objective.jacobian(x);
      const Matrix expected = full_central_differences(objective, x);
      // A column sums only the cash flows that read its node; the whole residuals it
      // stands for differ from that sum by their rounding, some 1e-16 of the PV over a
      // width of 2e-6. Entries outside the pattern are exactly zero in both.
      for (std::size_t i = 0; i < x.size(); ++i) {
        double largest = 0.0;
        for (const double entry : expected[i]) largest = std::max(largest, std::fabs(entry));
        for (std::size_t j = 0; j < x.size(); ++j) {
          if (expected[i][j] == 0.0) {
            EXPECT_EQ(jacobian[i][j], 0.0) << "entry (" << i << ", " << j << ")";
          } else {
            EXPECT_NEAR(jacobian[i][j], expected[i][j], 1e-8 * largest) << "entry (" << i << ", " << j << ")";
          }
        }
      }
    }
  }
}

// The FX check of the sensitivities trusts these reads to be every way an FX rate reaches
// the residuals: the OIS and term curves read none, the EUR collateral curve's FX forwards
// read the EUR/USD spot each, and nothing reads a rate its instruments never convert.
TEST(BootstrapObjective, FxPairsReadAreTheSpotsOfTheResidualsThatConvert) {
  const QuoteStore quotes =
      QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json")));
  const FxStore fx =
      FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json")));
  const auto fixings = read_json_text<FixingStore>(example_file("market/fixings.json"));
  const BootstrapDiscountPolicy policy(MarketIndexKind::SOFR, Currency::USD);
  const auto configurations = read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"));
  const SolvedCurveSet set = MultiCurveBootstrapper(configurations, policy, fx, fixings).solve(quotes, Level::Mid);
  for (const MarketIndex& index : set.order) {
    SCOPED_TRACE(index.to_string());
    SolvedCurves others = set.curves;
    others.erase(index);
    const BootstrapObjective objective(set.configurations.at(index), others, policy, fx, &fixings);
    const std::vector<double>& solved = set.curves.at(index).discount_factors;
    const std::vector<std::pair<Currency, Currency>> reads =
        objective.fx_pairs_read(std::vector<double>(solved.begin() + 1, solved.end()));
    if (!index.collateral_currencies()) {
      EXPECT_TRUE(reads.empty());
      continue;
    }
    EXPECT_GE(reads.size(), objective.size());
    for (const auto& [base, quote] : reads) {
      EXPECT_EQ(base, Currency::EUR);
      EXPECT_EQ(quote, Currency::USD);
    }
  }
}

}  // namespace
}  // namespace corvane
