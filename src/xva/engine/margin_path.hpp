// MarginPath: a netting set's variation-margin account over one path in plain numbers, and
// the reverse pass that carries derivatives of the exposures back to the path's values and
// to the answers the account read. It makes the calls of VariationMarginAccount and
// VariationMarginSimulation::adjust_path operation for operation, so its exposures have
// their bits; the run folds a book's many accounts this way instead of recording each on
// the tape.
//
//   MarginPath account(csa);
//   account.run(values, remuneration, fx, MinimumTransferCall::AtMinimum, exposures);
//   account.reverse(exposure_adjoints, value_adjoints, remuneration_adjoints, fx_adjoints);
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "xva/csa_terms.hpp"
#include "xva/variation_margin_account.hpp"

namespace corvane {

class MarginPath {
 public:
  // The terms' amounts are read as they are: the run checks them first.
  explicit MarginPath(const CsaTerms& csa);

  // The exposures after the calls, in the base currency, for the set's values V_i (base
  // currency), the remuneration discount factors (entry i - 1 accrues the collateral from
  // date i - 1 to date i; entry n - 1 unread) and the collateral FX rates (units of the base
  // currency per unit of collateral, per date; empty when the collateral is in the base
  // currency). Each list as long as `values` but as said.
  void run(std::span<const double> values, std::span<const double> remuneration, std::span<const double> fx,
           MinimumTransferCall call, std::span<double> exposures);
  // After run(): adds the derivatives of a function of the exposures, given its derivatives
  // in each exposure, into the value, remuneration and FX lists (as long as run's, the FX
  // list empty when run's was).
  void reverse(std::span<const double> exposure_adjoints, std::span<double> value_adjoints,
               std::span<double> remuneration_adjoints, std::span<double> fx_adjoints) const;

 private:
  enum class Call : std::uint8_t { ToTarget, Kept, Share };
  struct Step {
    double value;          // in the collateral currency
    double fx;             // 1 without conversion
    double accrual;        // 1 on the first date
    double held;           // the collateral before the step's accrual
    double after;          // the collateral after the call
    double step;           // target - accrued collateral, for a share
    bool target_moves;     // the target is the value less or plus a threshold (not 0)
    Call call;
  };

  double counterparty_threshold_;
  double own_threshold_;
  double minimum_transfer_amount_;
  std::vector<Step> steps_;
  bool converted_ = false;
};

}  // namespace corvane
