// ClosedFormHullWhiteSwaptionPricer: a European swaption under the one-factor Hull-White
// short rate with constant mean reversion and piecewise-constant volatility, in closed form
// by Jamshidian's decomposition: the swaption is a sum of options on the zero-coupon bonds
// of its fixed leg, each struck at the bond price the critical short rate r* implies.
// Sensitivities go to the discount-curve pillars and, when sigma is calibrated to a
// basket at every valuation, also through the recalibrated sigmas to the curve and the
// volatility pillars the calibration read.
//
//   auto pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(config, MarketIndexKind::SOFR);
//   pricer.set_discount_policy(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(position, requests, context);
//
// Tape protocol on the calling thread: a valuation (Value or Sensitivities) starts
// recording, which empties the tape and sets the mark at its start, puts the market inputs
// on as fresh leaves, records the price and stops recording, also when it fails midway.
// Sensitivities sweep back once from the price to the mark. The position must have been
// built with recording off, so its numbers are constants that survive the tape's emptying.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "context/market_data_provider.hpp"
#include "context/market_data_request.hpp"
#include "context/pricer_configuration.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/rates/european_swaption.hpp"
#include "models/hull_white_parameters.hpp"
#include "models/model_configuration.hpp"
#include "pricers/pricer.hpp"
#include "pricers/rates/hull_white_swaption_state.hpp"

namespace corvane {

// One fixed coupon of the underlying as a zero-coupon bond seen from expiry T0.
struct JamshidianTerm {
  double amount;                 // c_i per unit notional: tau_i K, the last one 1 + tau_i K
  double b_factor;               // B(T0, T_i)
  Dual a_factor;                 // A(T0, T_i)
  Dual payment_discount_factor;  // the forward curve's P(0, T_i), read by date
  Date payment_date;
};

class ClosedFormHullWhiteSwaptionPricer final : public Pricer<EuropeanSwaptionTrade> {
 public:
  // InvalidValue, in this order: "EuropeanSwaption requires HullWhiteClosedForm" for
  // another instrument type or pricer; "EuropeanSwaption requires a HullWhite model for
  // {index}" when the first model assigned to `index` is missing or not HullWhite;
  // "Hull-White alpha must be finite and positive"; for a fixed source "Gaussian short-rate
  // sigma must be finite and non-negative, got {sigma}".
  static ClosedFormHullWhiteSwaptionPricer from_configuration(const PricerConfiguration& configuration,
                                                             const MarketIndex& index);

  // The discount curve of the swaption's index; those of the policy's discount_indices;
  // the curve the policy accepts the swaption on (a EUR swaption under a USD CSA is
  // discounted on a collateral curve none of the others name); for a calibrated sigma the
  // source surface or cube, its index's curve and the calibration itself. Each curve once.
  std::optional<MarketDataRequest> market_data_request(const EuropeanSwaptionTrade& position) const;

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // The plain value; the AD price is left in the state. Errors under the class comment of
  // the .cpp's valuation steps: bad alpha or sigma, "Swaption market data" (ValueNotSet),
  // the calibration's, an expiry before the curve, an underlying without fixed coupons or
  // with one paid on or before expiry, a critical rate that cannot be found, and Solver
  // "Hull-White swaption price is not finite" for a non-finite result.
  double handle_value(const EuropeanSwaptionTrade& position, HullWhiteSwaptionState& state) const;
  // d(value)/d(pillar) under each pillar's label: discount curves, then surfaces, then
  // cubes, each kind in the order of its index's display text; one entry per label, sorted.
  // A constant price (a zero sigma out of the money) reports 0 for every pillar.
  SensitivityMap handle_sensitivities(const EuropeanSwaptionTrade& position, HullWhiteSwaptionState& state) const;

  // The Jamshidian strike rate: f(r) = sum c_i a_i exp(-B_i r) = 1, on plain values,
  // bracketed from [-0.5, 0.5] by doubling and bisected. Unexpected "Could not bracket the
  // Hull-White critical short rate"; Solver "Hull-White critical short rate is not
  // finite" when the sum overflows to a non-number.
  static double find_critical_rate(std::span<const JamshidianTerm> terms);
  // r* again with its derivatives to every input of the A_i, by the implicit-function rule
  // (one Newton step from r*). Unexpected "Hull-White critical-rate derivative is zero";
  // Solver "Hull-White critical-rate derivative is not finite".
  static Dual implicit_critical_rate(std::span<const JamshidianTerm> terms, double critical_rate);
  // A call (Receiver) or put (Payer) on the bond paying P(0, T_i) struck at X P(0, T0),
  // with bond-price volatility sigma_p; the intrinsic value when sigma_p <= 1e-12.
  static Dual bond_option(SwaptionType type, const Dual& sigma_p, const Dual& strike, const Dual& discount_expiry,
                          const Dual& discount_payment);

  const GaussianParameterSource& parameter_source() const { return parameter_source_; }
  double alpha() const { return alpha_; }

 protected:
  EvaluationResults evaluate_requests(const EuropeanSwaptionTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  ClosedFormHullWhiteSwaptionPricer(GaussianParameterSource source, double alpha)
      : parameter_source_(std::move(source)), alpha_(alpha) {}

  // The model checked and, when calibrated, calibrated on plain numbers; then the price
  // recorded on the tape while it records.
  HullWhiteParameters<double> resolve_model(const EuropeanSwaptionTrade& position,
                                            const HullWhiteSwaptionState& state) const;
  Dual value_on_tape(const EuropeanSwaptionTrade& position, HullWhiteSwaptionState& state,
                     const HullWhiteParameters<double>& model) const;

  GaussianParameterSource parameter_source_;
  double alpha_;
  std::unique_ptr<DiscountPolicy> policy_;
};

}  // namespace corvane
