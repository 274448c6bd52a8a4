// Requests of an LgmTestMarket, and whether a three-currency one's deflated bonds keep the
// means of martingales under the numeraire it was given: on each evaluation date, the
// domestic bond P(t, T) / N(t) and the foreign bonds in dollars S P_f(t, T) / N(t) against
// P(0, T) and S0 P_f(0, T), over 16 seeds of 512 paths recorded on the tape and rewound per
// path, within 3 standard errors.
//
//   LgmTestMarket market({Currency::EUR, Currency::GBP});
//   market.model->set_dated_requests(deflated_bond_requests(maturity), std::vector<std::optional<Date>>(5));
//   market.model->set_evaluation_dates(dates);
//   expect_deflated_bonds_are_martingales(market, maturity);
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "math/scalar_testing.hpp"
#include "support/lgm_test_market.hpp"
#include "support/seed_estimate.hpp"

namespace corvane {

inline SimulationRequest bond_request(MarketIndex index, Date maturity) {
  SimulationRequest r;
  r.discount = DiscountRequest{std::move(index), maturity};
  return r;
}

// The spot of a foreign currency in the domestic one.
inline SimulationRequest spot_request(Currency currency) {
  SimulationRequest r;
  r.fx = SimulatedFxRequest{std::nullopt, std::nullopt, currency};
  return r;
}

// A correlation of the five factors of a three-currency market (the USD, EUR and GBP rate
// factors, then the EUR and GBP spots) under which every drift's correlation terms count.
inline std::vector<std::vector<double>> three_currency_correlation() {
  return {{1.0, 0.3, 0.2, 0.5, -0.3},
          {0.3, 1.0, 0.4, 0.2, 0.1},
          {0.2, 0.4, 1.0, 0.0, 0.2},
          {0.5, 0.2, 0.0, 1.0, 0.3},
          {-0.3, 0.1, 0.2, 0.3, 1.0}};
}

// The bonds to `maturity` on SOFR, ESTR and SONIA and the EUR and GBP spots, in the order
// expect_deflated_bonds_are_martingales reads their answers.
inline std::vector<SimulationRequest> deflated_bond_requests(Date maturity) {
  return {bond_request(MarketIndexKind::SOFR, maturity), bond_request(MarketIndexKind::ESTR, maturity),
          spot_request(Currency::EUR), bond_request(MarketIndexKind::SONIA, maturity), spot_request(Currency::GBP)};
}

inline void expect_deflated_bonds_are_martingales(LgmTestMarket& market, Date maturity) {
  LgmMarketModel& model = *market.model;
  const std::size_t n_dates = model.evaluation_dates().size();
  std::vector<testing::SeedEstimate> bond(n_dates), eur(n_dates), gbp(n_dates);
  const RecordingTape tape;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    model.set_seed(seed);
    std::vector<double> bond_run(n_dates), eur_run(n_dates), gbp_run(n_dates);
    for (std::uint64_t p = 0; p < 512; ++p) {
      const PathResponses answers = model.generate_path(p);
      for (std::size_t k = 0; k < n_dates; ++k) {
        const auto& a = answers[k];
        const double numeraire = value(*a[0].numeraire);
        bond_run[k] += value(*a[0].discount) / numeraire / 512.0;
        eur_run[k] += value(*a[2].fx) * value(*a[1].discount) / numeraire / 512.0;
        gbp_run[k] += value(*a[4].fx) * value(*a[3].discount) / numeraire / 512.0;
      }
      Tape::rewind_to_mark();
    }
    for (std::size_t k = 0; k < n_dates; ++k) {
      bond[k].add(bond_run[k]);
      eur[k].add(eur_run[k]);
      gbp[k].add(gbp_run[k]);
    }
  }
  for (std::size_t k = 0; k < n_dates; ++k) {
    SCOPED_TRACE(model.evaluation_dates()[k].to_string());
    const auto within = [](const testing::SeedEstimate& m, double expected) {
      EXPECT_NEAR(m.mean(), expected, 3.0 * m.standard_error() + 1e-14 * std::fabs(expected));
    };
    within(bond[k], value(market.curve(Currency::USD).discount_factor(maturity)));
    within(eur[k], 1.1 * value(market.curve(Currency::EUR).discount_factor(maturity)));
    within(gbp[k], 1.3 * value(market.curve(Currency::GBP).discount_factor(maturity)));
  }
}

}  // namespace corvane
