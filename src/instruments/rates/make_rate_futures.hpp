// MakeRateFutures: the builder of an interest-rate futures contract; every setting
// optional until build(). The rate definition defaults to the index's own convention.
//
//   RateFutures f = MakeRateFutures().with_identifier("SR3H4").with_market_index(MarketIndexKind::SOFR)
//                       .with_start_date(start).with_end_date(end).with_futures_price(94.75).build();
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/rates/rate_futures.hpp"
#include "instruments/rates/rate_futures_terms.hpp"

namespace corvane {

class MakeRateFutures {
 public:
  MakeRateFutures() = default;
  explicit MakeRateFutures(RateFuturesTerms terms) : terms_(std::move(terms)) {}
  const RateFuturesTerms& terms() const { return terms_; }

  [[nodiscard]] MakeRateFutures with_identifier(std::string identifier) const {
    return with_term(*this, &RateFuturesTerms::identifier, std::move(identifier));
  }
  [[nodiscard]] MakeRateFutures with_market_index(MarketIndex index) const {
    return with_term(*this, &RateFuturesTerms::market_index, std::move(index));
  }
  [[nodiscard]] MakeRateFutures with_futures_price(double price) const {
    return with_term(*this, &RateFuturesTerms::futures_price, price);
  }
  // 2500 when unset.
  [[nodiscard]] MakeRateFutures with_contract_size(double size) const {
    return with_term(*this, &RateFuturesTerms::contract_size, size);
  }
  [[nodiscard]] MakeRateFutures with_rate_definition(RateDefinition definition) const {
    return with_term(*this, &RateFuturesTerms::rate_definition, definition);
  }
  [[nodiscard]] MakeRateFutures with_start_date(Date date) const {
    return with_term(*this, &RateFuturesTerms::start_date, date);
  }
  [[nodiscard]] MakeRateFutures with_end_date(Date date) const {
    return with_term(*this, &RateFuturesTerms::end_date, date);
  }

  // ValueNotSet, in this order: "Identifier", "Market index", "Start date", "End date",
  // "Futures price". InvalidValue "Futures price must be finite, got {}", "Contract size
  // must be finite and positive, got {}", and, without a rate definition, the index's
  // "Index is not rate index".
  RateFutures build() const;

 private:
  RateFuturesTerms terms_;
};

}  // namespace corvane
