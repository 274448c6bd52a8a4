#include "rates/bootstrapping/unsolved_curve.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quotes/calibration_instrument.hpp"
#include "rates/bootstrapping/bootstrap_objective.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

constexpr std::size_t kImplausibleQuotesNamed = 5;

// Whether the quote's value is a rate: a deposit's rate, a swap's or an OIS's fixed rate, a
// bond's yield. Spreads, futures prices, bond prices and FX points are read in other units.
bool quoted_as_rate(const CalibrationInstrument& instrument) {
  switch (instrument.instrument.kind()) {
    case CalibrationInstrumentKind::FixedRateDeposit:
    case CalibrationInstrumentKind::OIS:
    case CalibrationInstrumentKind::Swap:
    case CalibrationInstrumentKind::FixFloatCrossCurrencySwap: return true;
    case CalibrationInstrumentKind::FixedRateBond:
      return std::get<BondCalibration>(instrument.instrument.variant()).strategy ==
             BondCalibrationStrategy::AnchorYield;
    case CalibrationInstrumentKind::BasisSwap:
    case CalibrationInstrumentKind::RateFutures:
    case CalibrationInstrumentKind::FxForward:
    case CalibrationInstrumentKind::FloatFloatCrossCurrencySwap:
    case CalibrationInstrumentKind::EquityCall:
    case CalibrationInstrumentKind::EquityPut:
    case CalibrationInstrumentKind::FxCall:
    case CalibrationInstrumentKind::FxPut:
    case CalibrationInstrumentKind::CapFloor:
    case CalibrationInstrumentKind::CapletFloorlet:
    case CalibrationInstrumentKind::EuropeanSwaption: return false;
  }
  return false;
}

// The rate quotes at or beyond kImplausibleRate in size, by position.
std::vector<const CalibrationInstrument*> implausible_rates(std::span<const CalibrationInstrument> instruments) {
  std::vector<const CalibrationInstrument*> beyond;
  for (const CalibrationInstrument& instrument : instruments) {
    if (quoted_as_rate(instrument) && !(std::fabs(instrument.value) < kImplausibleRate)) beyond.push_back(&instrument);
  }
  return beyond;
}

// "; OIS_USD_SOFR_15Y is quoted at 4.1, beyond any plausible rate: rates are decimals, so
// 4.1 % is 0.041", or empty when every rate quote is plausible.
std::string implausible_text(const std::vector<const CalibrationInstrument*>& beyond) {
  if (beyond.empty()) return {};
  std::string text = "; ";
  if (beyond.size() == 1) {
    text += beyond.front()->pillar_label() + " is quoted at " + display_number_text(beyond.front()->value) + ",";
  } else {
    // A curve quoted in percent throughout would list every quote: the first few say it.
    const std::size_t named = std::min(beyond.size(), kImplausibleQuotesNamed);
    text += "quotes ";
    for (std::size_t k = 0; k < named; ++k) {
      if (k > 0) text += k + 1 == beyond.size() ? " and " : ", ";
      text += beyond[k]->pillar_label() + " at " + display_number_text(beyond[k]->value);
    }
    if (named < beyond.size()) text += " and " + std::to_string(beyond.size() - named) + " more";
    text += " are";
  }
  const double first = beyond.front()->value;
  return text + " beyond any plausible rate: rates are decimals, so " + display_number_text(first) + " % is " +
         rounded_number_text(first / 100.0, 6);
}

// "; where the solve stopped, the quote furthest from repricing was {id} at {q}, which the
// curve reached prices at {q'}", the distance measured in each quote's own units, or, for a
// quote named among `implausible`, "; where the solve stopped, the curve reached prices {id}
// at {q'}, the furthest of any quote from repricing"; empty where no instrument's sensitivity
// to its quote gives a distance.
std::string furthest_quote(const BootstrapObjective& objective, std::span<const double> reached,
                           const std::vector<const CalibrationInstrument*>& implausible) {
  if (reached.size() != objective.size() || reached.empty()) return {};
  const std::vector<double> residuals = objective.call(reached);
  const std::vector<double> sensitivities = objective.quote_sensitivities(reached);
  std::optional<std::size_t> furthest;
  double distance = 0.0;
  for (std::size_t k = 0; k < residuals.size(); ++k) {
    // The quote that reprices the instrument on this curve is q - R / (dR/dq).
    const double gap = residuals[k] / sensitivities[k];
    if (!std::isfinite(gap)) continue;
    if (!furthest || std::fabs(gap) > distance) {
      furthest = k;
      distance = std::fabs(gap);
    }
  }
  if (!furthest) return {};
  const CalibrationInstrument& instrument = objective.instruments()[*furthest];
  const double repriced_quote = instrument.value - residuals[*furthest] / sensitivities[*furthest];
  const std::string repriced = rounded_number_text(repriced_quote, 4);
  if (std::find(implausible.begin(), implausible.end(), &instrument) != implausible.end()) {
    return "; where the solve stopped, the curve reached prices " + instrument.pillar_label() + " at " + repriced +
           ", the furthest of any quote from repricing";
  }
  return "; where the solve stopped, the quote furthest from repricing was " + instrument.pillar_label() + " at " +
         display_number_text(instrument.value) + ", which the curve reached prices at " + repriced;
}

}  // namespace

CvError unsolved_curve_error(const CvError& solver_error, const BootstrapObjective& objective,
                             std::span<const double> reached) {
  const std::span<const CalibrationInstrument> instruments = objective.instruments();
  const std::vector<const CalibrationInstrument*> implausible = implausible_rates(instruments);
  const std::string furthest = furthest_quote(objective, reached, implausible);
  std::string text = solver_error.detail() + implausible_text(implausible) + furthest;
  const bool has_rates = std::any_of(instruments.begin(), instruments.end(), quoted_as_rate);
  if (implausible.empty() && !furthest.empty() && has_rates) text += " (rates are decimals: 1 % is 0.01)";
  return CvError::solver(std::move(text));
}

}  // namespace corvane
