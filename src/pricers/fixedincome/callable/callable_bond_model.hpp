// CallableBondModel: the short-rate model of one callable-bond valuation, its Hull-White
// parameters and the lattice time grid, with the two steps both lattice engines take to
// prepare a callable bond: fetching the bond's pricer configuration and turning the model
// it assigns to the bond's index into parameters, calibrated when the model asks for it.
//
//   const PricerConfiguration configuration = pricer_configuration(context);
//   auto [market, model] =
//       prepare_callable_bond(trade, sofr, context, configuration, *configuration.pricer.time_grid());
#pragma once

#include <utility>

#include "ad/dual.hpp"
#include "context/market_data.hpp"
#include "context/market_data_provider.hpp"
#include "context/pricer_configuration.hpp"
#include "context/pricer_grids.hpp"
#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "models/hull_white_parameters.hpp"

namespace corvane {

template <Scalar T>
struct CallableBondModel {
  HullWhiteParameters<T> parameters;
  // Its day counter is the model's clock: the Hull-White clock for a calibrated sigma, the
  // day counter of the discount curve the lattice is fitted to for a fixed one. The engines
  // read that curve on this clock, so each lattice time reads it on the day it stands for.
  TimeGridConfiguration time_grid;
};

struct PreparedCallableBond {
  MarketData market_data;
  CallableBondModel<double> model;
};

// A validated copy of the provider's SteppedCouponBond configuration. The provider's own
// errors pass through; NotFound "Pricer configuration not found for SteppedCouponBond"
// when its answer lacks one; the configuration's validation errors.
PricerConfiguration pricer_configuration(const MarketDataProvider& provider);

// The answered market data of the bond (its contractual request on `index`, the pricer
// configuration and, for a calibrated model, the calibration source, its index's curve and
// the calibration quotes) and the model assigned to `index`, calibrated on plain numbers
// when it asks for it. The lattice measures time on the model's clock, whatever the
// configuration names: the Hull-White clock for a calibrated sigma, which was solved on it,
// and the day counter of the curve of `index` for a fixed one.
//
// Errors: NotFound "Bond pricing model not found for index {index}"; the errors of
// HullWhiteParameters' construction (InvalidValue for BrownianMotion, Lgm, a non-finite
// alpha, a negative or non-finite sigma) and calibration; the provider's; NotFound
// "Discount curve not found for index {index}" when the answer lacks that curve.
PreparedCallableBond prepare_callable_bond(const SteppedCouponBondTrade& position, const MarketIndex& index,
                                           const MarketDataProvider& provider,
                                           const PricerConfiguration& configuration, TimeGridConfiguration time_grid);

// What a Hull-White model reads of answered market data.
HullWhiteMarketData hull_white_market(const MarketData& market);

}  // namespace corvane
