/*
 * Constructs an index-payoff cash flow, refusing a non-finite notional, for double and Dual.
 */
#include "instruments/cashflows/option_embedded_cashflow.hpp"

#include <utility>

#include "instruments/cashflows/internal/finite_checks.hpp"

namespace corvane {

template <Scalar T>
OptionEmbeddedCashflow<T>::OptionEmbeddedCashflow(PayoffOps payoff, MarketIndex market_index, T notional)
    : payoff_(std::move(payoff)), market_index_(std::move(market_index)), notional_(std::move(notional)) {
  // Reads the member, because the parameter has been moved from by now.
  cashflows_internal::require_finite_notional(value(notional_));
}

template class OptionEmbeddedCashflow<double>;
template class OptionEmbeddedCashflow<Dual>;

}  // namespace corvane
