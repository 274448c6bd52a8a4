// Value off the tape: how a closed-form pricer answers a request list that asks for no
// sensitivities. Nothing will sweep back from such a valuation, so it computes on plain
// doubles: no tape emptied, no inputs made leaves, no node recorded. A pricer takes part
// by writing its valuation once over Scalar and offering, beside handle_value (the Dual
// run, recorded for the sweep),
//   double handle_plain_value(const Position&, State&) const   the same run over double;
// evaluate_closed_form then answers Value with it whenever Sensitivities is not asked.
// Both runs make the same operations in the same order, so the value is the same to the
// bit and every error comes in the same order with the same text.
//
//   template <Scalar T> T price(const Trade&, State&);  // read through read_discount_factor<T> ...
//   double handle_value(...) const { ValuationRecording r; inputs.put_on_tape(); Dual p = price<Dual>(...); ... }
//   double handle_plain_value(...) const { return price<double>(...); }
#pragma once

#include "ad/tape_scopes.hpp"
#include "pricers/pricer.hpp"

namespace corvane {

template <class P, class Position, class State>
concept ValuesOffTape = requires(const P& pricer, const Position& position, State& state) {
  { pricer.handle_plain_value(position, state) } -> std::same_as<double>;
};

// The pricer as answer_requests sees it on a list without Sensitivities: Value from the
// plain run, every other kind the pricer answers from its own handler. Recording is paused
// around the plain run, so the Dual objects it reads (curves, surfaces, FX rates) add
// nothing to a tape the caller may be recording.
template <class P>
class OffTapeValuation {
 public:
  explicit OffTapeValuation(const P& pricer) : pricer_(pricer) {}

  template <class Position, class State>
  double handle_value(const Position& position, State& state) const {
    const RecordingPause pause;
    return pricer_.handle_plain_value(position, state);
  }
  template <class Position, class State>
    requires HandlesFairRate<P, Position, State>
  double handle_fair_rate(const Position& position, State& state) const {
    return pricer_.handle_fair_rate(position, state);
  }
  template <class Position, class State>
    requires HandlesCashflows<P, Position, State>
  CashflowsTable handle_cashflows(const Position& position, State& state) const {
    return pricer_.handle_cashflows(position, state);
  }

 private:
  const P& pricer_;
};

}  // namespace corvane
