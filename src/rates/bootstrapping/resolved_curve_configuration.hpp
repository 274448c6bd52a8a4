// ResolvedCurveConfiguration: a curve configuration together with what resolving it against
// a quote store gives: one calibration instrument per configured quote, sorted by pillar
// date, and the store's reference date. From its instruments it names the curves its own
// curve needs for forwarding and discounting.
//
//   ResolvedCurveConfiguration sofr(config);  sofr.resolve(store, Level::Mid, std::nullopt);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quotes/calibration_instrument.hpp"
#include "quotes/level.hpp"
#include "rates/curve_configuration.hpp"
#include "time/date.hpp"

namespace corvane {

class QuoteSelector;
struct BootstrapDiscountPolicy;

class ResolvedCurveConfiguration {
 public:
  // Unresolved: no instruments and no reference date.
  explicit ResolvedCurveConfiguration(CurveConfiguration configuration);

  // Records the store's reference date first (it stays even when a quote then fails), builds
  // every configured quote's instrument at `level` and sorts them stably by pillar date.
  // `fx_spot` reaches every instrument build (the domestic notional of cross-currency
  // swaps). The first failing quote ends the resolution and keeps the earlier instruments.
  // Besides the failures of the quote store and the builders, a quote whose value is not
  // finite, a pillar date on or before the reference date, and two quotes fixing the same
  // pillar date are InvalidValue naming the curve and the quotes: each would leave the
  // bootstrap's Jacobian singular or its residuals meaningless.
  void resolve(const QuoteSelector& store, Level level, std::optional<double> fx_spot);

  // The indices the curve needs, its own included, each once, ascending by display text.
  // ValueNotSet "Calibration instruments of curve {} not constructed." before a successful
  // resolution; NotFound "Curve for index {} has no calibration instruments." when there are
  // none.
  std::vector<MarketIndex> dependencies(const BootstrapDiscountPolicy& policy) const;

  // One per resolved instrument in pillar order; empty before a successful resolution.
  std::vector<Date> pillar_dates() const;
  std::vector<std::string> pillar_labels() const;
  // ValueNotSet "Curve {} configuration not resolved" before any resolution.
  Date reference_date() const;

  const CurveConfiguration& configuration() const noexcept { return configuration_; }
  const MarketIndex& market_index() const noexcept { return configuration_.market_index; }
  // Null before a successful resolution.
  const std::vector<CalibrationInstrument>* instruments() const noexcept {
    return instruments_ ? &*instruments_ : nullptr;
  }

 private:
  CurveConfiguration configuration_;
  std::optional<std::vector<CalibrationInstrument>> instruments_;
  std::optional<Date> reference_date_;
};

}  // namespace corvane
