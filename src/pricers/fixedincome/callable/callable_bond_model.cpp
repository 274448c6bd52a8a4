/*
 * Prepares a callable bond's model in two round trips to the provider: one for the pricer
 * configuration alone, then one for market data whose contents depend on the model that
 * configuration assigns to the index. The parameters are built before the second request because
 * they decide whether calibration inputs join it. The answer then resolves the calibration and
 * supplies the curve whose day counter may become the lattice clock.
 */
#include "pricers/fixedincome/callable/callable_bond_model.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "pricers/fixedincome/bond_pricer.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

MarketDataRequest with_configuration_request(MarketDataRequest request) {
  return std::move(request).with_pricer_configuration_request({InstrumentType::SteppedCouponBond});
}

// The calibration source and its index's curve (unless already asked for) added to the
// request, with the calibration itself.
MarketDataRequest with_calibration(MarketDataRequest request, const ModelCalibrationConfiguration& calibration) {
  // Starts from the elements already requested, so the bond's own entries stay in the list that is
  // put back below.
  std::vector<ConstructedElementRequest> elements =
      request.constructed_elements_request().value_or(std::vector<ConstructedElementRequest>{});
  const MarketIndex& source_index = calibration.source.market_index;
  elements.push_back({calibration.source.kind == CalibrationSourceKind::Surface
                          ? ConstructedElementKind::VolatilitySurface
                          : ConstructedElementKind::VolatilityCube,
                      source_index});
  const ConstructedElementRequest source_curve{ConstructedElementKind::DiscountCurve, source_index};
  if (std::find(elements.begin(), elements.end(), source_curve) == elements.end()) elements.push_back(source_curve);
  return std::move(request)
      .with_constructed_elements_request(std::move(elements))
      .with_calibration_request(calibration);
}

}  // namespace

// The quotes go in as a pointer into `market`, null when the answer carries none, so `market` must
// outlive the result.
HullWhiteMarketData hull_white_market(const MarketData& market) {
  return {market.calibration_quotes ? &*market.calibration_quotes : nullptr,
          market.constructed_elements.discount_curves, market.constructed_elements.volatility_elements(),
          market.quote_level};
}

PricerConfiguration pricer_configuration(const MarketDataProvider& provider) {
  const MarketData answer = provider.handle_request(with_configuration_request(MarketDataRequest()));
  const auto found = answer.pricer_configurations.find(InstrumentType::SteppedCouponBond);
  if (found == answer.pricer_configurations.end()) {
    throw CvError::not_found("Pricer configuration not found for " +
                             std::string(name(InstrumentType::SteppedCouponBond)));
  }
  // Copied because `answer` ends with this call; validated here so that callers need not do it
  // again.
  PricerConfiguration configuration = found->second;
  configuration.validate();
  return configuration;
}

PreparedCallableBond prepare_callable_bond(const SteppedCouponBondTrade& position, const MarketIndex& index,
                                           const MarketDataProvider& provider,
                                           const PricerConfiguration& configuration, TimeGridConfiguration time_grid) {
  const ModelConfiguration* model = configuration.model(index);
  if (model == nullptr) throw CvError::not_found("Bond pricing model not found for index " + index.to_string());
  HullWhiteParameters<double> parameters(*model);

  MarketDataRequest request = with_configuration_request(
      contractual_market_request(position.instrument().leg(), index, provider.evaluation_date()));
  if (const auto calibration = parameters.calibration_request()) {
    request = with_calibration(std::move(request), *calibration);
  }
  MarketData market_data = provider.handle_request(request);
  // Must follow the provider's answer, which holds the quotes and volatilities it reads, and
  // precede the move of market_data into the result.
  parameters.resolve_calibration(hull_white_market(market_data), index);

  const DiscountCurveElement* curve = market_data.constructed_elements.discount_curve(index);
  if (curve == nullptr) throw CvError::not_found("Discount curve not found for index " + index.to_string());
  // time_grid is this function's own copy, so the caller's configuration keeps its day counter. A
  // model that has no day counter of its own takes the curve's.
  time_grid.day_counter = parameters.day_counter().value_or(curve->curve().day_counter());
  // Everything needed through `curve` has been read by now; it must not be used once market_data
  // is moved.
  return {std::move(market_data), CallableBondModel<double>{std::move(parameters), time_grid}};
}

}  // namespace corvane
