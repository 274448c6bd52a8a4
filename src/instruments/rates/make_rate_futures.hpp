// MakeRateFutures: the builder of an interest-rate futures contract; every setting
// optional until build(). The rate definition defaults to the index's own convention.
//
//   RateFutures f = MakeRateFutures().with_identifier("SR3H4").with_market_index(MarketIndexKind::SOFR)
//                       .with_start_date(start).with_end_date(end).with_futures_price(94.75).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/rates/rate_futures.hpp"

namespace corvane {

class MakeRateFutures {
 public:
  [[nodiscard]] MakeRateFutures with_identifier(std::string identifier) const;
  [[nodiscard]] MakeRateFutures with_market_index(MarketIndex index) const;
  [[nodiscard]] MakeRateFutures with_futures_price(double price) const;
  // 2500 when unset.
  [[nodiscard]] MakeRateFutures with_contract_size(double size) const;
  [[nodiscard]] MakeRateFutures with_rate_definition(RateDefinition definition) const;
  [[nodiscard]] MakeRateFutures with_start_date(Date date) const;
  [[nodiscard]] MakeRateFutures with_end_date(Date date) const;

  // ValueNotSet, in this order: "Identifier", "Market index", "Start date", "End date",
  // "Futures price". InvalidValue "Futures price must be finite, got {}", "Contract size
  // must be finite and positive, got {}", and, without a rate definition, the index's
  // "Index is not rate index".
  RateFutures build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<MarketIndex> market_index_;
  std::optional<double> futures_price_;
  std::optional<double> contract_size_;
  std::optional<RateDefinition> rate_definition_;
  std::optional<Date> start_date_;
  std::optional<Date> end_date_;
};

}  // namespace corvane
