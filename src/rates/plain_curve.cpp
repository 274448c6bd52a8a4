#include "rates/primal_curve.hpp"

namespace corvane {

Date PrimalCurve::reference_date() const { return curve_->reference_date(); }

double PrimalCurve::discount_factor(Date date) const { return value(curve_->discount_factor(date)); }

double PrimalCurve::forward_rate(Date start, Date end, Compounding compounding, Frequency frequency) const {
  return value(curve_->forward_rate(start, end, compounding, frequency));
}

std::optional<std::vector<std::pair<Date, double>>> PrimalCurve::nodes() const {
  const auto dual_nodes = curve_->nodes();
  if (!dual_nodes) return std::nullopt;
  std::vector<std::pair<Date, double>> out;
  out.reserve(dual_nodes->size());
  for (const auto& [date, df] : *dual_nodes) out.emplace_back(date, value(df));
  return out;
}

DayCounter PrimalCurve::day_counter() const { return curve_->day_counter(); }

double PrimalCurve::discount_factor_from_time(double t) const { return value(curve_->discount_factor_from_time(t)); }

double PrimalCurve::forward_rate_from_time(double t1, double t2) const {
  return value(curve_->forward_rate_from_time(t1, t2));
}

}  // namespace corvane
