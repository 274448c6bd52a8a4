// The building blocks of the multi-currency linear Gaussian model (LGM): a one-factor rate
// component per yield curve, and lognormal FX and equity spots driven by rate components.
// Every function is written once over double (plain simulations) and Dual (scripts and XVA,
// where results carry sensitivities to lambda, each sigma and the curve's pillars).
//
//   auto usd = LgmRateModel<Dual>::new_piecewise(Dual(0.03), {{0.0, Dual(0.01)}}, curve);
//   const Dual df = usd.P_discount(x, 1.0, 5.0);  // P(1, 5) given the factor x at 1
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

class ModelConfiguration;
class QuoteSelector;
struct ModelCalibrationConfiguration;
struct VolatilityElementsView;
enum class Level : std::uint8_t;

// One-factor LGM of one yield curve: mean reversion lambda and a piecewise-constant
// volatility, sigma_0 on [0, time_1) (also before time_0), sigma_i on [time_i, time_i+1),
// the last from its time on. The component borrows its curve, which must outlive it.
template <Scalar T>
class LgmRateModel {
 public:
  using SigmaSchedule = std::vector<std::pair<double, T>>;

  // InvalidValue "LgmRateModel: sigma schedule cannot be empty", "LgmRateModel: sigma
  // schedule times must be strictly increasing" (equal, decreasing or NaN times), and, since
  // a non-finite parameter makes every path NaN, "LgmRateModel: lambda must be finite, got {}"
  // and "LgmRateModel: sigma must be finite, got {}".
  static LgmRateModel new_piecewise(T lambda, SigmaSchedule schedule, const InterestRatesTermStructure<T>& curve);

  // From an Lgm model configuration (models/lgm/lgm_rate_model.cpp): a fixed sigma gives
  // the one pillar (0, sigma), a calibrated one calls calibrated(). InvalidValue
  // "LgmRateModel::from_configuration expects an Lgm model, got {debug text}" and
  // "Gaussian short-rate sigma must be finite and non-negative, got {}".
  static LgmRateModel from_configuration(const ModelConfiguration& configuration,
                                         const InterestRatesTermStructure<double>& curve,
                                         const VolatilityElementsView& volatilities, const QuoteSelector& quotes,
                                         Level level)
    requires std::same_as<T, double>;
  // The sigmas of a Hull-White model of mean reversion lambda calibrated on `curve` to the
  // configured basket; the calibration's errors pass unchanged.
  static LgmRateModel calibrated(const InterestRatesTermStructure<double>& curve,
                                 const ModelCalibrationConfiguration& calibration,
                                 const VolatilityElementsView& volatilities, const QuoteSelector& quotes,
                                 double lambda, Level level)
    requires std::same_as<T, double>;

  const SigmaSchedule& sigma_schedule() const { return schedule_; }
  const T& lambda() const { return lambda_; }
  const InterestRatesTermStructure<T>& curve() const { return *curve_; }
  // |lambda| below 1e-14: the zero-reversion limits apply (H(t) = t, alpha = sigma).
  bool lambda_negligible() const;

  // (1 - e^(-lambda t)) / lambda, accurate for small lambda t.
  T H(double t) const;
  // The sigma in force at t times e^(lambda t).
  T alpha(double t) const;
  // The integral of alpha^2 from 0 to t; 0 for t <= 0.
  T zeta(double t) const;
  // P(t, T) given the factor x at t: P(0,T)/P(0,t) exp(-(H(T)-H(t)) x - (H(T)^2-H(t)^2) zeta(t)/2).
  // Curve failures pass unchanged.
  T P_discount(const T& x, double t, double maturity) const;
  // P_discount and numeraire from their parts (P(0, .), H(.), zeta(t)), so that a caller
  // pricing many bonds on one grid can share the parts and still get the same bits.
  static T bond_from_parts(const T& x, const T& p_t, const T& p_maturity, const T& h_t, const T& h_maturity,
                           const T& z);
  static T numeraire_from_parts(const T& x, const T& p_t, const T& h, const T& z);
  // The short forward at the maturity, f(0, T), plus e^(-lambda T) (x + H(T) zeta(t)).
  T instantaneous_forward_rate(const T& x, double t, double maturity) const;
  // exp(H(t) x + H(t)^2 zeta(t) / 2) / P(0, t).
  T numeraire(const T& x, double t) const;

 private:
  LgmRateModel(T lambda, SigmaSchedule schedule, const InterestRatesTermStructure<T>& curve)
      : schedule_(std::move(schedule)), curve_(&curve), lambda_(std::move(lambda)) {}

  const T& sigma_at(double t) const;

  SigmaSchedule schedule_;
  const InterestRatesTermStructure<T>* curve_;
  T lambda_;
};

// The lognormal FX spot of one foreign currency, in domestic units per foreign unit. The
// rate components are borrowed and must outlive the spot component without moving. Its
// correlations with the rate factors are the market model's (LgmMarketModel::set_correlation),
// which draws with them and drifts the spot by them.
//
// The spot drifts so that its forward to any T is spot P_f(0, T) / P_d(0, T), P_d the domestic
// component's curve and P_f the forward curve: the curve a foreign flow is discounted on under
// collateral in the domestic currency (EUR flows under USD collateral: the EUR/USD collateral
// curve, which FX forwards build), so that such a flow converted at the simulated spot keeps
// its value today. It moves with the foreign factor by that factor's law, as a deterministic
// spread to the foreign curve; none is the foreign component's own curve, a forward without
// cross-currency basis. Borrowed like the components.
template <Scalar T>
struct LgmFxModel {
  const LgmRateModel<T>* domestic = nullptr;
  const LgmRateModel<T>* foreign = nullptr;
  T sigma;
  T spot;
  const InterestRatesTermStructure<T>* forward_curve = nullptr;
};

// The lognormal spot of one equity on the rate component of its currency; its correlations,
// like an FX spot's, are the market model's.
template <Scalar T>
struct LgmEquityModel {
  const LgmRateModel<T>* rate_model = nullptr;
  T sigma;
  T spot;
  T dividend_yield;
};

extern template class LgmRateModel<double>;
extern template class LgmRateModel<Dual>;
extern template struct LgmFxModel<double>;
extern template struct LgmFxModel<Dual>;
extern template struct LgmEquityModel<double>;
extern template struct LgmEquityModel<Dual>;

}  // namespace corvane
