/*
 * Implements one pricer for both a cap and a lone caplet by reducing each trade to a span of
 * caplets. Small overloads chosen by instrument type hide the difference, and the template methods
 * forward to the shared caplet functions. A recorded valuation must put its price in the state
 * before the sweep, while the plain one leaves no price behind.
 */
#include "pricers/rates/closed_form_black_caplets_pricer.hpp"

#include <optional>

#include "pricers/closedform/closed_form_evaluation.hpp"

namespace corvane {
namespace {

std::span<const CapletFloorlet> caplets_of(const CapFloor& cap) { return cap.caplets(); }
// A view of the caller's object, not a copy: the argument must outlive the span, so callers bind
// the instrument to a name first.
std::span<const CapletFloorlet> caplets_of(const CapletFloorlet& caplet) { return std::span(&caplet, 1); }

// The cap a caplet's message names; a caplet traded alone names itself.
const CapFloor* cap_of(const CapFloor& cap) { return &cap; }
const CapFloor* cap_of(const CapletFloorlet&) { return nullptr; }

}  // namespace

template <class Trade, class State>
std::optional<MarketDataRequest> ClosedFormBlackCapletsPricer<Trade, State>::market_data_request(
    const Trade& position, Date evaluation_date) const {
  const auto& instrument = position.instrument();
  // The evaluation date decides which caplets count as already fixed and so need a fixing in the
  // request.
  return black_caplet_market_data_request(policy_.get(), instrument, instrument.market_index(),
                                          caplets_of(instrument), evaluation_date);
}

template <class Trade, class State>
double ClosedFormBlackCapletsPricer<Trade, State>::handle_value(const Trade& position, State& state) const {
  const auto& instrument = position.instrument();
  return value_black_caplets(caplets_of(instrument), instrument, instrument.market_index(), policy_.get(),
                             position.notional(), position.side(), state, cap_of(instrument));
}

template <class Trade, class State>
double ClosedFormBlackCapletsPricer<Trade, State>::handle_plain_value(const Trade& position, State& state) const {
  const auto& instrument = position.instrument();
  // As no price is stored, a later handle_sensitivities on the same state still has to run
  // handle_value.
  return plain_value_black_caplets(caplets_of(instrument), instrument, instrument.market_index(), policy_.get(),
                                   position.notional(), position.side(), state, cap_of(instrument));
}

template <class Trade, class State>
SensitivityMap ClosedFormBlackCapletsPricer<Trade, State>::handle_sensitivities(const Trade& position,
                                                                                State& state) const {
  if (!state.price()) handle_value(position, state);
  return black_caplet_sweep(state);
}

template <class Trade, class State>
EvaluationResults ClosedFormBlackCapletsPricer<Trade, State>::evaluate_requests(const Trade& position,
                                                                                std::span<const Request> requests,
                                                                                const MarketDataProvider& provider) const {
  return evaluate_closed_form<State>(*this, position, requests, provider, "Missing market data request");
}

// The template bodies are visible only here, so another trade type needs its own instantiation, a
// matching extern declaration in the header, and overloads of caplets_of and cap_of for its
// instrument.
template class ClosedFormBlackCapletsPricer<CapFloorTrade, BlackCapState>;
template class ClosedFormBlackCapletsPricer<CapletFloorletTrade, BlackCapletState>;

}  // namespace corvane
