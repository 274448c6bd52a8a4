/*
 * Checks the lookups a bootstrap step answers while curves are being solved: curve by index,
 * forward and discount curve for a leg, fixing and FX spot. The fixture keeps solved curves in a
 * map and one trial curve for SOFR beside it, and step() joins them by pointer. Tests change the
 * map, policy or stores first and build the step afterwards. A recurring distinction is between a
 * harmless absence, reported as null or an empty optional, and a required item that is lacking,
 * reported as an error.
 */
#include "rates/bootstrapping/bootstrap_step.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "rates/bootstrapping/bootstrap_testing.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// Two times but one candidate: the factor at time 0 is not part of the candidates, so the value
// given is the discount factor at one year.
BootstrappedCurve flat_curve(MarketIndex index, double one_year_df) {
  const std::vector<double> times = {0.0, 1.0};
  const std::vector<double> candidate = {one_year_df};
  return make_trial_curve(times, candidate, index, kReference, Interpolator::LogLinear, DayCounter::Actual365);
}

// An empty leg: the step reads only its asset class, currency and indices.
Leg<double> leg(AssetClass asset_class, Currency currency, std::optional<MarketIndex> discount_index = std::nullopt,
                std::optional<MarketIndex> forward_index = std::nullopt) {
  return Leg<double>({}, currency, Side::LongReceive, asset_class, std::move(discount_index), std::move(forward_index),
                     std::nullopt, std::nullopt, 0, kReference, kReference);
}

// The trial curve is kept apart from the solved ones, as during a solve. Both members must outlive
// the steps made here, since the steps point at them.
class BootstrapStepTest : public ::testing::Test {
 protected:
  BootstrapDiscountPolicy policy_{MarketIndexKind::SOFR, Currency::USD};
  FxStore fx_;
  std::unordered_map<MarketIndex, BootstrappedCurve> solved_;
  BootstrappedCurve trial_ = flat_curve(MarketIndexKind::SOFR, 0.96);

  BootstrapStep step(const FixingStore* fixings = nullptr) const {
    return BootstrapStep(curve_refs(solved_, trial_), policy_, fx_, fixings, kReference);
  }
};

TEST_F(BootstrapStepTest, HoldsTheSolvedCurvesAndTheTrialCurveByReference) {
  solved_.emplace(MarketIndexKind::ESTR, flat_curve(MarketIndexKind::ESTR, 0.97));
  const BootstrapStep s = step();
  // Compares addresses, not values: a copied curve would have equal numbers yet fail, and would
  // not follow later changes to the trial curve.
  EXPECT_EQ(s.get(MarketIndexKind::SOFR), &trial_);
  EXPECT_EQ(s.get(MarketIndexKind::ESTR), &solved_.at(MarketIndexKind::ESTR));
  // Asking for an index nobody holds gives null here; the leg lookups are the ones that raise an
  // error.
  EXPECT_EQ(s.get(MarketIndexKind::EURIBOR3m), nullptr);
}

TEST_F(BootstrapStepTest, ForwardCurveOfALeg) {
  const BootstrapStep s = step();
  // A fixed leg needs no forward curve, whatever the step holds.
  const BootstrapStep empty(CurveRefs{}, policy_, fx_, nullptr, kReference);
  // Null here means that no projection is needed. A leg that names a forward index without a
  // matching curve raises an error instead, so the two cases cannot be confused.
  EXPECT_EQ(empty.forward_curve_for_leg(leg(AssetClass::InterestRate, Currency::USD)), nullptr);
  EXPECT_EQ(s.forward_curve_for_leg(leg(AssetClass::InterestRate, Currency::USD, std::nullopt, MarketIndexKind::SOFR)),
            &trial_);
  expect_cv_error(
      [&] { (void)s.forward_curve_for_leg(leg(AssetClass::InterestRate, Currency::USD, std::nullopt,
                                              MarketIndexKind::EURIBOR3m)); },
      CvErrorKind::NotFound, "Not found error: Missing forward curve EURIBOR3m");
}

TEST_F(BootstrapStepTest, DiscountCurveOfALegFollowsItsAssetClass) {
  const BootstrappedCurve eur_collateral = flat_curve(MarketIndex::collateral(Currency::EUR, Currency::USD), 0.98);
  const BootstrappedCurve bond_curve = flat_curve(MarketIndex::other("UST"), 0.95);
  // The map stores copies, so the local curves stay usable for the expected indices below.
  solved_.emplace(eur_collateral.market_index, eur_collateral);
  solved_.emplace(bond_curve.market_index, bond_curve);
  // A per-currency index applies to currency amounts, never to legs.
  policy_.per_currency_indices.emplace(Currency::EUR, MarketIndexKind::ESTR);
  const BootstrapStep s = step();

  // Swap and FX legs are discounted by currency: USD on SOFR itself, EUR on the EUR/USD collateral
  // curve. A fixed-income leg uses the discount index it carries.
  const struct {
    const char* name;
    Leg<double> leg;
    MarketIndex expected;
  } found[] = {
      {"USD swap leg on the collateral index", leg(AssetClass::InterestRate, Currency::USD), MarketIndexKind::SOFR},
      {"USD FX leg on the collateral index", leg(AssetClass::Fx, Currency::USD), MarketIndexKind::SOFR},
      {"EUR swap leg on its collateral curve", leg(AssetClass::InterestRate, Currency::EUR),
       eur_collateral.market_index},
      {"bond leg on its own index", leg(AssetClass::FixedIncome, Currency::USD, MarketIndex::other("UST")),
       bond_curve.market_index},
  };
  for (const auto& c : found) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.discount_curve_for_leg(c.leg).market_index, c.expected);
  }

  // The bond without an index fails although a USD SOFR curve is present, which shows that bonds
  // do not fall back on the collateral index. The other cases separate a curve that is not held
  // from an asset class with no discounting rule.
  const struct {
    const char* name;
    Leg<double> leg;
    CvErrorKind kind;
    std::string text;
  } failing[] = {
      {"GBP collateral curve missing", leg(AssetClass::InterestRate, Currency::GBP), CvErrorKind::NotFound,
       "Not found error: Missing discount curve COLL:GBP/USD"},
      {"bond without its own index", leg(AssetClass::FixedIncome, Currency::USD), CvErrorKind::InvalidValue,
       "Invalid value error: No risk-free index configured for currency USD: give the PricingContext a "
       "fixed_income_policy that names one for USD, such as FixedIncomeDiscountPolicy({\"USD\": \"SOFR\"}) (SOFR "
       "being the USD overnight rate), or give the instrument its own discount_index (a curve the context "
       "bootstraps, in either case)"},
      {"bond index without curve", leg(AssetClass::FixedIncome, Currency::USD, MarketIndex::other("Bund")),
       CvErrorKind::NotFound, "Not found error: Missing discount curve Bund"},
      {"equity leg", leg(AssetClass::Equity, Currency::USD), CvErrorKind::InvalidValue,
       "Invalid value error: Unsupported asset class for discounting: Equity"},
      {"credit leg", leg(AssetClass::Credit, Currency::USD), CvErrorKind::InvalidValue,
       "Invalid value error: Unsupported asset class for discounting: Credit"},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)s.discount_curve_for_leg(c.leg); }, c.kind, c.text);
  }
}

TEST_F(BootstrapStepTest, FixingIsAnAnswerOrNothing) {
  // A step without any fixing store answers with nothing; the null pointer is not an error.
  EXPECT_EQ(step().fixing(MarketIndexKind::SOFR, Date(2025, 1, 14)), std::nullopt);

  FixingStore fixings;
  fixings.add_fixing(MarketIndexKind::SOFR, Date(2025, 1, 14), 0.0431);
  const BootstrapStep s = step(&fixings);
  EXPECT_EQ(s.fixing(MarketIndexKind::SOFR, Date(2025, 1, 14)), 0.0431);
  // The day before has no fixing of its own, and the neighbouring value is not carried over to it.
  EXPECT_EQ(s.fixing(MarketIndexKind::SOFR, Date(2025, 1, 13)), std::nullopt);
  EXPECT_EQ(s.fixing(MarketIndexKind::ESTR, Date(2025, 1, 14)), std::nullopt);
}

TEST_F(BootstrapStepTest, FxSpotIsThePlainStoreRate) {
  fx_.add_fx_rate(Currency::EUR, Currency::USD, 1.25);
  const BootstrapStep s = step();
  // A currency against itself is 1 even though the store knows nothing about JPY.
  EXPECT_EQ(s.fx_spot(Currency::JPY, Currency::JPY), 1.0);
  // The stored EUR/USD rate is inverted for the opposite direction: 1 / 1.25 = 0.8.
  EXPECT_DOUBLE_EQ(s.fx_spot(Currency::USD, Currency::EUR), 0.8);
  // GBP is linked to no stored pair, so the lookup raises an error and does not return a default
  // rate.
  expect_cv_error([&] { (void)s.fx_spot(Currency::GBP, Currency::USD); }, CvErrorKind::NotFound,
                  "Not found error: No exchange rate path between GBP and USD");
}

}  // namespace
}  // namespace corvane
