// RateFutures: an interest-rate futures contract settling on the rate of its index over
// the period from the start to the end date, quoted as 100 minus that rate in percent.
//
//   RateFutures f = MakeRateFutures().with_identifier("SR3H4").with_market_index(MarketIndexKind::SOFR)
//                       .with_start_date(Date(2024, 3, 20)).with_end_date(Date(2024, 6, 19))
//                       .with_futures_price(94.75).build();
#pragma once

#include <optional>
#include <string>

#include "instruments/instrument.hpp"
#include "instruments/side.hpp"
#include "indices/market_index.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

class RateFutures final : public Instrument {
 public:
  RateFutures(std::string identifier, MarketIndex market_index, double futures_price, double contract_size,
              RateDefinition rate_definition, Date start_date, Date end_date);

  std::string identifier() const override { return identifier_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  double futures_price() const noexcept { return futures_price_; }
  double contract_size() const noexcept { return contract_size_; }
  // The convention of the implied forward rate.
  const RateDefinition& rate_definition() const noexcept { return rate_definition_; }
  Date start_date() const noexcept { return start_date_; }
  Date end_date() const noexcept { return end_date_; }

 private:
  std::string identifier_;
  MarketIndex market_index_;
  double futures_price_;
  double contract_size_;
  RateDefinition rate_definition_;
  Date start_date_;
  Date end_date_;
};

// A holding of futures contracts: a number of contracts rather than a notional.
class RateFuturesTrade {
 public:
  // InvalidValue "Contracts must be finite and positive, got {}": the side carries the direction.
  RateFuturesTrade(RateFutures futures, double contracts, Date trade_date, Side side);

  const RateFutures& instrument() const noexcept { return futures_; }
  double contracts() const noexcept { return contracts_; }
  Date trade_date() const noexcept { return trade_date_; }
  Side side() const noexcept { return side_; }

 private:
  RateFutures futures_;
  double contracts_;
  Date trade_date_;
  Side side_;
};

}  // namespace corvane
