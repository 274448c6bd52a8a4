// BondEventGrid: a callable bond's remaining life as a uniform grid of time steps from
// settlement (step 0) to its last payment (step n), with the cash it pays at each step
// and, where the issuer may call, the cash price of calling the whole outstanding bond.
// Both callable-bond engines roll back over it.
//
//   const BondEventGrid<double> grid = bond_event_grid(leg, calls, flows, 100.0, settlement, TimeGridConfiguration{});
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "context/pricer_grids.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/fixedincome/call_schedule_entry.hpp"
#include "pricers/fixedincome/bond_cashflows.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
struct BondEventGrid {
  std::vector<T> cashflows;                       // steps + 1 entries; entry 0 is always zero
  std::vector<std::optional<double>> call_prices;  // steps + 1 entries; the last is always absent
  double maturity = 0.0;                           // years from settlement to the last payment
  std::uint64_t steps = 0;                         // at least 1
};

// Every time is the time grid's day-count fraction from `settlement`. A cash flow goes to
// its nearest step, never step 0; a single call date to its nearest step below n; a call
// window to every step below n inside it. Strikes are quoted per `units` of the principal
// outstanding after the call (a same-day redemption is paid on top, not called). Where
// several calls meet on a step the lowest price stands.
//
// Errors: the time grid's own validation (checked before anything is sized from it);
// InvalidValue "Bond has no remaining cashflows", "Callable bond maturity must follow
// settlement", "No principal remains at bond exercise step {j}".
template <Scalar T>
BondEventGrid<T> bond_event_grid(const Leg<Dual>& bond_leg, std::span<const CallScheduleEntry> call_schedule,
                                 std::span<const ResolvedCashflow<T>> remaining_cashflows, double units,
                                 Date settlement, const TimeGridConfiguration& time_grid);

extern template BondEventGrid<double> bond_event_grid(const Leg<Dual>&, std::span<const CallScheduleEntry>,
                                                      std::span<const ResolvedCashflow<double>>, double, Date,
                                                      const TimeGridConfiguration&);
extern template BondEventGrid<Dual> bond_event_grid(const Leg<Dual>&, std::span<const CallScheduleEntry>,
                                                    std::span<const ResolvedCashflow<Dual>>, double, Date,
                                                    const TimeGridConfiguration&);

}  // namespace corvane
