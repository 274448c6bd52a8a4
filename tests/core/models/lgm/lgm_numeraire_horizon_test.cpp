#include "models/lgm/lgm_numeraire_horizon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "math/scalar_testing.hpp"
#include "models/lgm/lgm_path_context.hpp"
#include "support/deflated_bond_martingales.hpp"
#include "support/expect_cv_error.hpp"
#include "support/lgm_test_market.hpp"

namespace corvane {
namespace {

const Date kNumeraireHorizon(2035, 1, 15);
const Date kBondMaturity(2045, 1, 15);

std::vector<double> answer_values(const PathResponses& responses) {
  std::vector<double> v;
  for (const auto& date : responses) {
    for (const auto& r : date) {
      for (const auto* part : {&r.discount, &r.fx, &r.numeraire}) v.push_back(*part ? value(**part) : -1.0);
    }
  }
  return v;
}

}  // namespace

// Before the horizon the moved numeraire is the bond to it over its price today, on every
// path; on the horizon it is 1 / P(0, T*), which no path moves.
TEST(LgmNumeraireHorizon, TheNumeraireIsTheBondToTheHorizonOverItsPriceToday) {
  LgmTestMarket market;
  LgmMarketModel& model = *market.model;
  model.set_numeraire_horizon(kNumeraireHorizon);
  const std::vector<Date> dates = {Date(2026, 1, 15), Date(2030, 1, 15), kNumeraireHorizon};
  model.set_evaluation_dates(dates);
  model.set_requests({bond_request(MarketIndexKind::SOFR, kNumeraireHorizon)});
  const double today = value(market.curve(Currency::USD).discount_factor(kNumeraireHorizon));
  for (std::uint64_t p = 0; p < 64; ++p) {
    SCOPED_TRACE(p);
    const PathResponses path = model.generate_path(p);
    for (std::size_t k = 0; k + 1 < dates.size(); ++k) {
      const double bond = value(*path[k][0].discount);
      EXPECT_NEAR(value(*path[k][0].numeraire), bond / today, 1e-12 * bond / today);
    }
    EXPECT_NEAR(value(*path.back()[0].numeraire), 1.0 / today, 1e-12 / today);
  }
}

// Under the moved numeraire's measure every factor drifts by its covariance with the
// domestic factor times the shift: the deflated domestic bond and the foreign bonds in
// dollars S P_f(t, T) / N(t) keep the means P(0, T) and S0 P_f(0, T) of martingales, before
// the horizon and after it, with the FX spots and the rate factors correlated. 16 seeds of
// 512 paths against the closed forms.
TEST(LgmNumeraireHorizon, DeflatedBondsStayMartingalesUnderTheMovedNumeraire) {
  LgmTestMarket market({Currency::EUR, Currency::GBP});
  LgmMarketModel& model = *market.model;
  model.set_correlation(three_currency_correlation());
  model.set_numeraire_horizon(kNumeraireHorizon);
  model.set_evaluation_dates({Date(2027, 1, 15), Date(2031, 1, 15), Date(2040, 1, 15)});
  model.set_requests(deflated_bond_requests(kBondMaturity));
  expect_deflated_bonds_are_martingales(market, kBondMaturity);
}

// A model never given a horizon, one given one and then
// none, and one whose horizon is its reference date (no shift) draw the same paths, bit for bit.
TEST(LgmNumeraireHorizon, WithoutAHorizonThePathsAreTheModelsOwn) {
  const auto paths_of = [](const std::vector<std::optional<Date>>& horizons) {
    LgmTestMarket market({Currency::EUR});
    LgmMarketModel& model = *market.model;
    for (const std::optional<Date>& horizon : horizons) model.set_numeraire_horizon(horizon);
    model.set_evaluation_dates({Date(2026, 1, 15), Date(2030, 1, 15)});
    model.set_requests({bond_request(MarketIndexKind::SOFR, kBondMaturity), bond_request(MarketIndexKind::ESTR, kBondMaturity),
                        spot_request(Currency::EUR)});
    std::vector<double> all;
    for (std::uint64_t p = 0; p < 8; ++p) {
      const std::vector<double> v = answer_values(model.generate_path(p));
      all.insert(all.end(), v.begin(), v.end());
    }
    return all;
  };
  const std::vector<double> own = paths_of({});
  EXPECT_EQ(paths_of({kNumeraireHorizon, std::nullopt}), own);
  EXPECT_EQ(paths_of({LgmTestMarket::today()}), own);
  EXPECT_NE(paths_of({kNumeraireHorizon}), own);

  LgmTestMarket market;
  expect_cv_error([&] { market.model->set_numeraire_horizon(Date(2024, 12, 31)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: LgmMarketModel: numeraire horizon 2024-12-31 precedes the reference date "
                  "2025-01-15");
  EXPECT_EQ(market.model->numeraire_horizon(), std::nullopt);
}

}  // namespace corvane
