// FVA funded on a funding curve of the context: the forward spreads between the base and
// funding curves over the funding curve's nodes, the value against the one computed here
// from the cube, and quote sensitivities through the spreads against moved quotes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/example_market_inputs.hpp"
#include "support/sofr_csa_netting_set.hpp"
#include "support/sofr_indices.hpp"
#include "support/sofr_swap_claims.hpp"
#include "xva/engine/xva_engine.hpp"
#include "xva/make_contingent_claim.hpp"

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

// A three-year receiver: quarterly SOFR coupons against 3 % fixed.
NettingSets receiver(Date today) {
  CsaTerms csa = testing::sofr_csa(0.02, 0.4, 0.5);  // the funding spread is unused: the funding curve decides
  csa.funding_index = kTerm;
  return testing::one_netting_set(
      "A", testing::quarterly_sofr_swap_claims(today, "RCV", 12, 0.03, Side::LongReceive), std::move(csa));
}

struct FundedRun {
  ExposureResult result;
  double fva = 0.0;
};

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

Spreads forward_spreads(const PricingContext& context) {
  const auto& base = context.constructed_elements().discount_curve(kSofr)->curve();
  const auto& funding = context.constructed_elements().discount_curve(kTerm)->curve();
  const DayCounter dc = funding.day_counter();
  const Date today = context.evaluation_date();
  Spreads out;
  Date prev = today;
  const auto nodes = funding.nodes();  // held: a range-for over *funding.nodes() would dangle
  for (const auto& [p, df] : *nodes) {
    if (!(p > prev)) continue;
    const double tau = dc.year_fraction(prev, p);
    const double b = base.discount_factor(p).value() / base.discount_factor(prev).value();
    const double f = funding.discount_factor(p).value() / funding.discount_factor(prev).value();
    out.dates.push_back(p);
    out.times.push_back(dc.year_fraction(today, p));
    out.values.push_back(std::log(b / f) / tau);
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

TEST(XvaEngineFunding, FvaOnAFundingCurveIsTheCubeFundedAtTheForwardSpreads) {
  const PricingContext context = inputs().context();
  const FundedRun r = run(context);
  const Spreads spreads = forward_spreads(context);
  ASSERT_GE(spreads.values.size(), 2u);
  const DayCounter funding_dc = context.constructed_elements().discount_curve(kTerm)->curve().day_counter();
  const DayCounter act365 = DayCounter::Actual365;
  const NpvCube& cube = r.result.cubes.at(0);
  ASSERT_TRUE(cube.numeraires);
  const Date today = context.evaluation_date();
  double expected = 0.0;
  for (std::size_t p = 0; p < cube.paths.size(); ++p) {
    for (std::size_t i = 1; i < cube.dates.size(); ++i) {
      expected += cube.paths[p][i] / (*cube.numeraires)[p][i] *
                  spread_at(spreads, funding_dc.year_fraction(today, cube.dates[i])) *
                  act365.year_fraction(cube.dates[i - 1], cube.dates[i]);
    }
  }
  expected /= static_cast<double>(cube.paths.size());
  EXPECT_NE(expected, 0.0);
  EXPECT_NEAR(r.fva, expected, 1e-9 * std::abs(expected));
}

double total(const ExposureResult& r) {
  double sum = 0.0;
  for (const XvaValue& v : r.xva_values) sum += v.value;
  return sum;
}

TEST(XvaEngineFunding, QuoteSensitivitiesIncludeTheirPathThroughTheForwardSpreads) {
  // A quote of either curve moves the spreads; its share through them is reported as
  // "A.FVA.{quote}", added to its share through the exposures and discounting. The funding
  // curve is built over SOFR, so a SOFR quote moves both curves.
  const FundedRun base = run(inputs().context());
  const std::map<std::string, double> ad(base.result.sensitivities.begin(), base.result.sensitivities.end());
  const auto ad_of = [&](const std::string& label) {
    const auto direct = ad.find(label), funded = ad.find("A.FVA." + label);
    return (direct == ad.end() ? 0.0 : direct->second) + (funded == ad.end() ? 0.0 : funded->second);
  };
  const double h = 1e-5;
  for (const std::string quote : {"Swap_USD_TermSOFR3m_1Y", "Swap_USD_TermSOFR3m_2Y", "OIS_USD_SOFR_12M",
                                  "OIS_USD_SOFR_2Y"}) {
    SCOPED_TRACE(quote);
    ASSERT_TRUE(ad.contains("A.FVA." + quote));
    const double mid = *inputs().quote_mid(quote);
    const double fd = (total(run(inputs().with_quote_mid(quote, mid + h).context()).result) -
                       total(run(inputs().with_quote_mid(quote, mid - h).context()).result)) /
                      (2 * h);
    EXPECT_NE(fd, 0.0);
    EXPECT_NEAR(ad_of(quote), fd, 1e-4 * std::abs(fd));
  }
  // The spreads are no inputs of their own any more.
  for (const auto& [label, value] : ad) EXPECT_EQ(label.find("A.FVA." + kTerm.to_string() + "."), std::string::npos);
}

}  // namespace
}  // namespace xva_engine_funding_test
}  // namespace corvane
