// The sensitivity step of the closed-form pricers: one backward sweep from the price their
// valuation recorded, then the sensitivities of what that valuation read, gathered into one
// map. Each pricer names what it read (its curves and surfaces, a spot, the FX rates) in
// the order it reports them; the checks and the sweep are here, once.
//
//   if (!state.price()) handle_value(trade, state);
//   return closed_form_sensitivities(state.price(), "Missing value in FX option state",
//                                    [&](SensitivityList& list) { state.inputs().add_sensitivities(list); });
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ad/dual.hpp"
#include "pricers/sensitivity_list.hpp"
#include "results/sensitivity_map.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// Unexpected `missing_price` when no price was recorded (the pricer values first, so this
// is a broken valuation); NodeNotIndexed for a price off the tape; then the sweep, and
// `add_sensitivities(SensitivityList&)`'s own errors.
template <class AddSensitivities>
SensitivityMap closed_form_sensitivities(const std::optional<Dual>& price, std::string_view missing_price,
                                         AddSensitivities&& add_sensitivities) {
  if (!price) throw CvError::unexpected(std::string(missing_price));
  if (!price->has_node()) throw CvError::node_not_indexed();
  price->backward_to_mark();
  SensitivityList sensitivities;
  std::forward<AddSensitivities>(add_sensitivities)(sensitivities);
  return std::move(sensitivities).to_map();
}

}  // namespace corvane
