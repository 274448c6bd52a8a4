#include "pricers/fixedincome/callable/bond_event_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Rounds half away from zero and saturates: negatives and NaN give 0, anything beyond the
// largest 64-bit count gives that count.
std::uint64_t saturated_count(double x) {
  const double rounded = std::round(x);
  if (!(rounded > 0.0)) return 0;
  if (rounded >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

std::uint64_t clamped(std::uint64_t j, std::uint64_t lo, std::uint64_t hi) { return std::clamp(j, lo, hi); }

// A NaN candidate never replaces a number, and a number always replaces NaN.
void keep_lower(std::optional<double>& entry, double price) {
  if (!entry || std::isnan(*entry) || price < *entry) entry = price;
}

CvError no_principal(std::uint64_t step) {
  return CvError::invalid_value("No principal remains at bond exercise step " + std::to_string(step));
}

struct GridTimes {
  DayCounter day_counter;
  Date settlement;
  double maturity;
  std::uint64_t steps;

  double years(Date d) const { return day_counter.year_fraction(settlement, d); }
  // The division first, as a date on the last payment must land exactly on step n.
  std::uint64_t step_of(Date d) const { return saturated_count(years(d) / maturity * static_cast<double>(steps)); }
};

// Each redemption of the leg with its step, for the principal a window call redeems.
struct RedemptionStep {
  std::uint64_t step;
  double amount;
};

std::vector<RedemptionStep> redemption_steps(const Leg<Dual>& leg, const GridTimes& grid) {
  std::vector<RedemptionStep> steps;
  for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
    if (const auto* redemption = cashflow.get_if<Redemption>()) {
      steps.push_back({clamped(grid.step_of(redemption->payment_date()), 1, grid.steps), redemption->amount()});
    }
  }
  return steps;
}

void place_single_call(const CallScheduleEntry& call, const Leg<Dual>& leg, double units, const GridTimes& grid,
                       std::vector<std::optional<double>>& prices) {
  std::uint64_t step = 0;
  if (call.start_date != grid.settlement) {
    // On a one-step grid no step lies strictly between settlement and the last payment.
    if (grid.steps < 2) return;
    step = clamped(grid.step_of(call.start_date), 1, grid.steps - 1);
  }
  const double principal = call_principal(leg, call.start_date);
  if (!(principal > 0.0)) throw no_principal(step);
  keep_lower(prices[step], principal * call.strike / units);
}

void place_call_window(const CallScheduleEntry& call, std::span<const RedemptionStep> redemptions, double units,
                       const GridTimes& grid, std::vector<std::optional<double>>& prices) {
  const double t_start = grid.years(call.start_date);
  const double t_end = grid.years(*call.end_date) + 1e-12;
  const double n = static_cast<double>(grid.steps);
  // Steps are visited only where the window can reach; the bounds are widened by one so
  // that the exact test below alone decides the edges.
  const double first = std::max(0.0, std::floor(t_start / grid.maturity * n) - 1.0);
  const double last = std::min(n - 1.0, std::ceil(t_end / grid.maturity * n) + 1.0);
  if (!(first <= last)) return;
  for (auto j = static_cast<std::uint64_t>(first); j <= static_cast<std::uint64_t>(last); ++j) {
    const double t = (static_cast<double>(j) * grid.maturity) / n;
    if (!(t <= t_end && t + 1e-12 >= t_start)) continue;
    double principal = 0.0;
    for (const RedemptionStep& redemption : redemptions) {
      if (redemption.step > j) principal += redemption.amount;
    }
    if (!(principal > 0.0)) throw no_principal(j);
    keep_lower(prices[j], principal * call.strike / units);
  }
}

}  // namespace

template <Scalar T>
BondEventGrid<T> bond_event_grid(const Leg<Dual>& bond_leg, std::span<const CallScheduleEntry> call_schedule,
                                 std::span<const ResolvedCashflow<T>> remaining_cashflows, double units,
                                 Date settlement, const TimeGridConfiguration& time_grid) {
  time_grid.validate();
  if (remaining_cashflows.empty()) throw CvError::invalid_value("Bond has no remaining cashflows");
  GridTimes grid{time_grid.day_counter, settlement, 0.0, 0};
  grid.maturity = grid.years(remaining_cashflows.back().payment_date);
  if (!(grid.maturity > 0.0)) throw CvError::invalid_value("Callable bond maturity must follow settlement");
  // ceil first: a fraction of a step still needs a step. Bounded by max_steps, which the
  // validation above keeps small enough to allocate.
  grid.steps = clamped(saturated_count(std::ceil(static_cast<double>(time_grid.steps_per_year) * grid.maturity)), 1,
                       time_grid.max_steps);

  BondEventGrid<T> result;
  result.maturity = grid.maturity;
  result.steps = grid.steps;
  if constexpr (std::same_as<T, Dual>) {
    result.cashflows.assign(grid.steps + 1, Dual::constant(0.0));
  } else {
    result.cashflows.assign(grid.steps + 1, 0.0);
  }
  for (const ResolvedCashflow<T>& cashflow : remaining_cashflows) {
    result.cashflows[clamped(grid.step_of(cashflow.payment_date), 1, grid.steps)] += cashflow.amount;
  }

  result.call_prices.assign(grid.steps + 1, std::nullopt);
  const std::vector<RedemptionStep> redemptions = redemption_steps(bond_leg, grid);
  for (const CallScheduleEntry& call : call_schedule) {
    if (call.effective_end() < settlement) continue;
    if (!call.end_date || *call.end_date == call.start_date) {
      place_single_call(call, bond_leg, units, grid, result.call_prices);
    } else {
      place_call_window(call, redemptions, units, grid, result.call_prices);
    }
  }
  return result;
}

template BondEventGrid<double> bond_event_grid(const Leg<Dual>&, std::span<const CallScheduleEntry>,
                                               std::span<const ResolvedCashflow<double>>, double, Date,
                                               const TimeGridConfiguration&);
template BondEventGrid<Dual> bond_event_grid(const Leg<Dual>&, std::span<const CallScheduleEntry>,
                                             std::span<const ResolvedCashflow<Dual>>, double, Date,
                                             const TimeGridConfiguration&);

}  // namespace corvane
