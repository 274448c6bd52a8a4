// BootstrapStep: the market one calibration instrument sees during one residual evaluation
// of a bootstrap: the curves solved so far plus the trial curve being solved, the FX
// spots, the past fixings and the rule naming the curve a leg is discounted on. It holds
// references only, so forming one per evaluation costs one hash insertion per curve.
//
//   BootstrapStep step(curve_refs(solved, trial), policy, fx, &fixings, reference_date);
//   const BootstrappedCurve& curve = step.discount_curve_for_leg(swap.legs()[0]);
#pragma once

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/leg.hpp"
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "rates/bootstrapping/bootstrapped_curve.hpp"
#include "time/date.hpp"

namespace corvane {

class FixingStore;
class FxStore;

// A step is looked up several times per instrument and evaluation, and holds a handful
// of curves: a plain mix of the kind and its payload serves it better than the stable
// SipHash of MarketIndex, which is built for hash values shown to users.
struct CurveIndexHash {
  std::size_t operator()(const MarketIndex& index) const noexcept;
};

using CurveRefs = std::unordered_map<MarketIndex, const BootstrappedCurve*, CurveIndexHash>;

// References to every solved curve under its index, plus the trial curve under its own
// index (replacing a solved curve of that index, which the bootstrapper never holds).
CurveRefs curve_refs(const std::unordered_map<MarketIndex, BootstrappedCurve>& solved, const BootstrappedCurve& trial);

class BootstrapStep {
 public:
  // The referenced policy, stores and curves must outlive the step; `fixings` may be null.
  BootstrapStep(CurveRefs curves, const BootstrapDiscountPolicy& policy, const FxStore& fx,
                const FixingStore* fixings, Date reference_date);

  // The curve under the index, or null.
  const BootstrappedCurve* get(const MarketIndex& index) const;
  // Null for a leg without forward index (nothing is looked up); otherwise the curve of
  // that index, else NotFound "Missing forward curve {index}".
  const BootstrappedCurve* forward_curve_for_leg(const Leg<double>& leg) const;
  // FixedIncome legs: the fixed-income policy's index (its error passes through);
  // InterestRate and Fx legs: the collateral curve of the leg's currency; Equity and
  // Credit: InvalidValue "Unsupported asset class for discounting: {class}". A missing
  // curve is NotFound "Missing discount curve {index}".
  const BootstrappedCurve& discount_curve_for_leg(const Leg<double>& leg) const;
  // The stored fixing of the index at the date, or none (also without a fixing store).
  std::optional<double> fixing(const MarketIndex& index, Date date) const;
  // Quote units for one base unit, the FX store's plain rate; its errors pass through.
  // Each pair asked for is appended to the list given to record_fx_reads, if any.
  double fx_spot(Currency base, Currency quote) const;
  // From now on, notes in `reads` (which must outlive the step) every pair fx_spot reads.
  void record_fx_reads(std::vector<std::pair<Currency, Currency>>* reads) noexcept { fx_reads_ = reads; }

  const BootstrapDiscountPolicy& discount_policy() const noexcept { return policy_; }
  const FxStore& fx_store() const noexcept { return fx_; }
  Date reference_date() const noexcept { return reference_date_; }

 private:
  CurveRefs curves_;
  const BootstrapDiscountPolicy& policy_;
  const FxStore& fx_;
  const FixingStore* fixings_;
  Date reference_date_;
  std::vector<std::pair<Currency, Currency>>* fx_reads_ = nullptr;
};

}  // namespace corvane
