/*
 * Runs one 24-date path of values through variation margin twice for each of five agreements and
 * compares the results. The first run builds leaves on the tape, passes them through adjust_path
 * and sweeps a weighted sum of the exposures backwards. The second gives the same numbers to
 * MarginPath as plain doubles, calling run and then reverse with the same weights. Exposures must
 * be equal, derivatives close.
 */
#include "xva/engine/margin_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "xva/visitors/variation_margin_simulation.hpp"

namespace corvane {
namespace {

// A path of values swinging around the thresholds, remuneration discounts near 1 and
// collateral FX rates near 1.1.
struct MarginCase {
  std::string name;
  double counterparty_threshold, own_threshold, mta;
  // Decides whether the case has FX rates at all; without it the FX vectors stay empty in both
  // runs.
  bool converted;
  MinimumTransferCall call;
};

std::vector<double> path_values() {
  std::vector<double> v;
  // Every fifth date gets a jump of 35, so the path does not just oscillate smoothly: date 0 is 0
  // + 9 + 35 = 44, well above the largest threshold used, 20.
  for (int i = 0; i < 24; ++i) v.push_back(60.0 * std::sin(0.7 * i) + 9.0 * std::cos(2.3 * i) + (i % 5 == 0 ? 35.0 : 0.0));
  return v;
}

// The account's exposures and the derivatives of sum_i w_i E_i on the tape, through
// VariationMarginSimulation over Dual answers, against the plain account and its reverse pass.
TEST(MarginPath, MakesTheAccountsCallsBitForBitAndCarriesTheirDerivativesBack) {
  // The fourth case sets both thresholds and the minimum to zero, so conversion is exercised by
  // itself before the fifth combines it with a threshold and smoothing.
  const MarginCase cases[] = {
      {"thresholds, no minimum", 10.0, 5.0, 0.0, false, MinimumTransferCall::AtMinimum},
      {"a minimum transfer by the rule", 10.0, 5.0, 12.0, false, MinimumTransferCall::AtMinimum},
      {"a minimum transfer smoothed", 10.0, 5.0, 12.0, false, MinimumTransferCall::Smoothed},
      {"collateral in another currency", 0.0, 0.0, 0.0, true, MinimumTransferCall::AtMinimum},
      {"another currency, smoothed", 20.0, 0.0, 8.0, true, MinimumTransferCall::Smoothed},
  };
  const std::vector<double> values = path_values();
  const std::size_t n = values.size();
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(c.name);
    CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
    csa.variation_margin = true;
    csa.counterparty_threshold = c.counterparty_threshold;
    csa.own_threshold = c.own_threshold;
    csa.minimum_transfer_amount = c.mta;
    std::vector<double> remuneration(n), fx;
    for (std::size_t i = 0; i < n; ++i) remuneration[i] = 0.997 + 0.001 * std::cos(1.1 * i);
    if (c.converted) {
      for (std::size_t i = 0; i < n; ++i) fx.push_back(1.1 + 0.05 * std::sin(0.4 * i));
    }
    std::vector<double> weights(n);
    // The weights rise from 1.0 to 3.3, all different, so a derivative credited to the wrong date
    // does not cancel out unnoticed.
    for (std::size_t i = 0; i < n; ++i) weights[i] = 1.0 + 0.1 * i;

    // On the tape: one response list per date, the remuneration answer first, then the FX one.
    const ValuationRecording recording;
    // The leaves are kept beside the responses built from them, because their adjoints are read
    // after the sweep.
    std::vector<Dual> value_leaves, remuneration_leaves, fx_leaves;
    PathResponses responses(n);
    MarginAnswerPositions at;
    for (std::size_t i = 0; i < n; ++i) {
      value_leaves.emplace_back(values[i]);
      SimulationResponse<Dual> remunerated;
      remuneration_leaves.emplace_back(remuneration[i]);
      remunerated.discount = remuneration_leaves.back();
      responses[i].push_back(remunerated);
      // The last date gets no remuneration position, leaving n - 1 = 23 of them; its leaf is still
      // created, so the derivative there is compared too.
      if (i + 1 < n) at.remuneration.push_back(0);
      if (c.converted) {
        SimulationResponse<Dual> converted;
        fx_leaves.emplace_back(fx[i]);
        converted.fx = fx_leaves.back();
        responses[i].push_back(converted);
        // The FX answer is pushed second on its date, hence position 1, and unlike remuneration it
        // is read on the last date as well.
        at.fx.push_back(1);
      }
    }
    VariationMarginSimulation simulation{c.converted ? std::optional<std::size_t>(1) : std::nullopt, {}, csa};
    const std::vector<Dual> on_tape = simulation.adjust_path(value_leaves, responses, at, c.call);
    Dual total = Dual::constant(0.0);
    for (std::size_t i = 0; i < n; ++i) total = total + on_tape[i] * weights[i];
    total.backward_to_mark();

    MarginPath account(csa);
    std::vector<double> exposures(n);
    account.run(values, remuneration, fx, c.call, exposures);
    std::vector<double> value_adjoints(n, 0.0), remuneration_adjoints(n, 0.0), fx_adjoints(fx.size(), 0.0);
    // Must follow run on the same account: reverse is given only the weights and the outputs, so
    // the path it differentiates is the one run left behind.
    account.reverse(weights, value_adjoints, remuneration_adjoints, fx_adjoints);
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(exposures[i], on_tape[i].value());
      EXPECT_NEAR(value_adjoints[i], v_part(value_leaves[i].adjoint()), 1e-10);
      EXPECT_NEAR(remuneration_adjoints[i], v_part(remuneration_leaves[i].adjoint()), 1e-8);
      if (c.converted) {
        EXPECT_NEAR(fx_adjoints[i], v_part(fx_leaves[i].adjoint()), 1e-8);
      }
    }
  }
}

}  // namespace
}  // namespace corvane
