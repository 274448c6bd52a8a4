// FloatingRateNote: a note paying a floating index plus a spread on a schedule of periods,
// with its principal flows: one floating leg. `units` is the notional its prices are
// quoted per.
//
//   FloatingRateNote<double> n = MakeFloatingRateNote<double>().with_identifier("FRN-3Y")...build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "instruments/instrument.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/position.hpp"

namespace corvane {

template <Scalar T>
class FloatingRateNote final : public Instrument {
 public:
  FloatingRateNote(Leg<T> leg, std::string identifier, std::optional<MarketIndex> discount_index,
                   MarketIndex forward_index, double units, Currency currency);

  const Leg<T>& leg() const noexcept { return leg_; }
  std::string identifier() const override { return identifier_; }
  const std::optional<MarketIndex>& discount_index() const noexcept { return discount_index_; }
  const MarketIndex& forward_index() const noexcept { return forward_index_; }
  double units() const noexcept { return units_; }
  Currency currency() const noexcept { return currency_; }

 private:
  Leg<T> leg_;
  std::string identifier_;
  std::optional<MarketIndex> discount_index_;
  MarketIndex forward_index_;
  double units_;
  Currency currency_;
};

extern template class FloatingRateNote<double>;
extern template class FloatingRateNote<Dual>;

template <Scalar T>
using FloatingRateNoteTrade = Position<FloatingRateNote<T>>;

}  // namespace corvane
