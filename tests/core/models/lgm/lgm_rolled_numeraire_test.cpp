#include "models/lgm/lgm_rolled_numeraire.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/scalar_testing.hpp"
#include "support/deflated_bond_martingales.hpp"
#include "support/lgm_test_market.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// The numeraire on each date is the one on the date before over the path's bond from that
// date to this one, read there; the first date rolls from today, where every path stands
// alike, so no path moves it. A branch rolls from the date it is drawn from.
TEST(LgmRolledNumeraire, EachDateRollsTheBondMaturingOnItFromTheDateBefore) {
  LgmTestMarket market({Currency::EUR});
  LgmMarketModel& model = *market.model;
  model.set_rolled_numeraire(true);
  const Date d0(2025, 7, 15), d1(2026, 1, 15), branch(2026, 5, 2), d2(2027, 1, 15), d3(2031, 6, 30);
  const std::vector<Date> dates = {d0, d1, branch, d2, d3};
  // Each bond is answered on every date before it matures; the spot, which has no payment
  // date, on the branch too.
  model.set_dated_requests({bond_request(MarketIndexKind::SOFR, d1), bond_request(MarketIndexKind::SOFR, branch),
                            bond_request(MarketIndexKind::SOFR, d2), bond_request(MarketIndexKind::SOFR, d3),
                            spot_request(Currency::EUR)},
                           std::vector<std::optional<Date>>(5));
  model.set_branching_evaluation_dates(dates, {false, false, true, false, false});
  const double first = 1.0 / value(market.curve(Currency::USD).discount_factor(d0));
  for (const std::uint64_t p : {0u, 1u, 6u, 131073u}) {
    SCOPED_TRACE(p);
    const PathResponses path = model.generate_path(p);
    const auto numeraire = [&](std::size_t k) { return value(*path[k].back().numeraire); };
    const auto bond_on = [&](std::size_t k, std::size_t request) {
      for (std::size_t m = 0; m < path[k].size(); ++m) {
        if (model.layout().request_layout[k][m] == request) return value(*path[k][m].discount);
      }
      throw InternalFault("no answer of request " + std::to_string(request));
    };
    EXPECT_NEAR(numeraire(0), first, 1e-14 * first);
    const struct {
      std::size_t date, from, bond;
    } rolls[] = {{1, 0, 0}, {2, 1, 1}, {3, 1, 2}, {4, 3, 3}};
    for (const auto& r : rolls) {
      SCOPED_TRACE(dates[r.date].to_string());
      const double expected = numeraire(r.from) / bond_on(r.from, r.bond);
      EXPECT_NEAR(numeraire(r.date), expected, 1e-13 * expected);
    }
  }
  EXPECT_THROW(model.set_numeraire_horizon(d3), InternalFault);
}

// Under the rolled numeraire's measure each step drifts the factors by their covariance with
// the domestic one times -H_0 at the step's end: the deflated domestic bond and the foreign
// bonds in dollars S P_f(t, T) / N(t) keep the means P(0, T) and S0 P_f(0, T) of martingales
// on uneven steps, on a branch and after it, with the FX spots and the rate factors
// correlated. 16 seeds of 512 paths against the closed forms.
TEST(LgmRolledNumeraire, DeflatedBondsStayMartingales) {
  LgmTestMarket market({Currency::EUR, Currency::GBP});
  LgmMarketModel& model = *market.model;
  model.set_correlation(three_currency_correlation());
  model.set_rolled_numeraire(true);
  const Date maturity(2050, 1, 15);
  model.set_dated_requests(deflated_bond_requests(maturity), std::vector<std::optional<Date>>(5));
  model.set_branching_evaluation_dates(
      {Date(2025, 4, 15), Date(2027, 1, 15), Date(2029, 8, 3), Date(2031, 1, 15), Date(2040, 1, 15)},
      {false, false, true, false, false});
  expect_deflated_bonds_are_martingales(market, maturity);
}

// The logarithm of a bond to T deflated at t is Gaussian. Under the model's own numeraire it
// is ln P(0, T) - H(T) x(t) - H(T)^2 zeta(t) / 2, of variance v = H(T)^2 zeta(t); rolled over
// dates t_1 < ... < t_k = t, each step adds only -(H(T) - H(t_j)) times the factor's
// increment over it, so v = sum_j (H(T) - H(t_j))^2 (zeta(t_j) - zeta(t_(j-1))), and the mean
// is ln P(0, T) - v / 2. An antithetic pair draws opposite increments, so its two logarithms
// average to that mean but for rounding; their spread over 8,192 paths is v within a few
// per cent. Thirty annual steps to a bond twenty years beyond: v is 22.4 under the own
// numeraire and 5.1 rolled.
TEST(LgmRolledNumeraire, ALongBondsDeflatedLogarithmHasTheVarianceOfItsStepsAlone) {
  const Date maturity(2075, 1, 15);
  std::vector<Date> dates;
  for (int year = 2026; year <= 2055; ++year) dates.emplace_back(year, 1, 15);
  for (const bool rolled : {false, true}) {
    SCOPED_TRACE(rolled ? "rolled" : "own");
    LgmTestMarket market;
    LgmMarketModel& model = *market.model;
    model.set_rolled_numeraire(rolled);
    model.set_requests({bond_request(MarketIndexKind::SOFR, maturity)});
    model.set_evaluation_dates(dates);
    const LgmRateModel<Dual>& rates = market.rates(Currency::USD);
    const std::vector<double>& times = model.layout().times;
    const double h_maturity =
        value(rates.H(DayCounter(DayCounter::Actual365).year_fraction(LgmTestMarket::today(), maturity)));
    double variance = 0.0;
    if (rolled) {
      for (std::size_t k = 0; k < dates.size(); ++k) {
        const double h = h_maturity - value(rates.H(times[k + 1]));
        variance += h * h * (value(rates.zeta(times[k + 1])) - value(rates.zeta(times[k])));
      }
    } else {
      variance = h_maturity * h_maturity * value(rates.zeta(times.back()));
    }
    const double mean = std::log(value(market.curve(Currency::USD).discount_factor(maturity))) - 0.5 * variance;
    double square = 0.0;
    const std::uint64_t n = 8192;
    for (std::uint64_t p = 0; p < n; p += 2) {
      const auto deflated = [&](std::uint64_t path) {
        const auto& last = model.generate_path(path).back()[0];
        return std::log(value(*last.discount) / value(*last.numeraire));
      };
      const double a = deflated(p), b = deflated(p + 1);
      ASSERT_NEAR(0.5 * (a + b), mean, 1e-12 * std::fabs(mean)) << p;
      square += (a - mean) * (a - mean) + (b - mean) * (b - mean);
    }
    EXPECT_NEAR(square / static_cast<double>(n), variance, 0.05 * variance);
  }
}

}  // namespace
}  // namespace corvane
