/*
 * Reduces a rate component to plain numbers, so that two components can be compared without their
 * curves or tape nodes, and words those numbers for error messages.
 */
#include "models/lgm/lgm_law.hpp"

#include <algorithm>

#include "utils/number_text.hpp"

namespace corvane {

template <Scalar T>
LgmLaw LgmLaw::of(const LgmRateModel<T>& model) {
  LgmLaw law;
  law.lambda = value(model.lambda());
  law.sigmas.reserve(model.sigma_schedule().size());
  // value() drops the derivatives, and the defaulted equality then compares doubles exactly:
  // schedules that give the same volatility through different pillars count as different laws.
  for (const auto& [time, sigma] : model.sigma_schedule()) law.sigmas.emplace_back(time, value(sigma));
  return law;
}

std::string LgmLaw::text() const {
  std::string text = "lambda " + display_number_text(lambda) + " and ";
  if (sigmas.size() == 1) return text + "sigma " + display_number_text(sigmas.front().second);
  if (sigmas.size() <= 4) {
    text += "sigmas " + display_number_text(sigmas.front().second);
    for (std::size_t i = 1; i < sigmas.size(); ++i) {
      text += (i == 1 ? ", then " : ", ") + display_number_text(sigmas[i].second) + " from " +
              display_number_text(sigmas[i].first);
    }
    return text;
  }
  // The projection ranks pillars by sigma, so low and high are the extreme volatilities, whatever
  // their times.
  const auto [low, high] = std::ranges::minmax(sigmas, {}, [](const auto& pillar) { return pillar.second; });
  return text + std::to_string(sigmas.size()) + " sigmas from " + display_number_text(low.second) + " to " +
         display_number_text(high.second);
}

template LgmLaw LgmLaw::of(const LgmRateModel<double>&);
template LgmLaw LgmLaw::of(const LgmRateModel<Dual>&);

}  // namespace corvane
