// DatedPricerState: the state of a pricer that values a position as of the evaluation date:
// it holds the provider's answer together with the date the context evaluates on, so that
// the handlers take spots and measure time from that date and never from a date of the
// position (its trade date says when it was dealt, not when it is valued).
//
//   class FxForwardState final : public DatedPricerState { using DatedPricerState::DatedPricerState; };
#pragma once

#include <type_traits>
#include <utility>

#include "context/market_data.hpp"
#include "pricers/pricer_state.hpp"
#include "time/date.hpp"

namespace corvane {

class DatedPricerState : public PricerState {
 public:
  DatedPricerState(MarketData market_data, Date evaluation_date)
      : PricerState(std::move(market_data)), evaluation_date_(evaluation_date) {}
  // The answer made in place, as PricerState makes it.
  template <class Answer>
    requires std::is_invocable_r_v<MarketData, Answer&>
  DatedPricerState(std::in_place_t, Answer&& answer, Date evaluation_date)
      : PricerState(std::in_place, answer), evaluation_date_(evaluation_date) {}

  Date evaluation_date() const { return evaluation_date_; }

 private:
  Date evaluation_date_;
};

}  // namespace corvane
