// CreditDefaultSwap: single-name protection on a reference entity (a credit index) from
// the start to the maturity date, paid for by a running premium (the spread) on a premium
// frequency; on default the protection pays one minus the recovery rate.
//
//   CreditDefaultSwap cds(id, MarketIndex::credit("ACME"), MarketIndexKind::SOFR, Currency::USD,
//                         start, maturity, 0.01, 0.4, Frequency::Quarterly, DayCounter::Actual360);
#pragma once

#include <optional>
#include <string>

#include "instruments/discountable.hpp"
#include "instruments/instrument.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/position.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

class CreditDefaultSwap final : public Instrument, public Discountable {
 public:
  // InvalidValue, checked in this order: "CDS credit index must be MarketIndex::Credit,
  // got {index}", a discount index that is no curve of the currency's flows
  // (require_discount_index_of_currency: "discount_index SOFR is a USD rate, but currency
  // is EUR, ..."), "CreditDefaultSwap '{identifier}': maturity date {} must be after its
  // start date {}", "CDS recovery must be in [0, 1), got {}", "CDS spread must be finite,
  // got {}". The spread may be negative.
  CreditDefaultSwap(std::string identifier, MarketIndex credit_index, MarketIndex discount_index, Currency currency,
                    Date start_date, Date maturity_date, double spread, double recovery, Frequency premium_frequency,
                    DayCounter day_counter);

  std::string identifier() const override { return identifier_; }
  const MarketIndex& credit_index() const noexcept { return credit_index_; }
  double spread() const noexcept { return spread_; }
  double recovery() const noexcept { return recovery_; }
  Date start_date() const noexcept { return start_date_; }
  Date maturity_date() const noexcept { return maturity_date_; }
  Frequency premium_frequency() const noexcept { return premium_frequency_; }
  DayCounter day_counter() const noexcept { return day_counter_; }

  AssetClass asset_class() const override { return AssetClass::Credit; }
  std::optional<MarketIndex> discount_index() const override { return discount_index_; }
  Currency currency() const override { return currency_; }

 private:
  std::string identifier_;
  MarketIndex credit_index_;
  MarketIndex discount_index_;
  double spread_;
  double recovery_;
  Date start_date_;
  Date maturity_date_;
  Frequency premium_frequency_;
  DayCounter day_counter_;
  Currency currency_;
};

using CdsTrade = Position<CreditDefaultSwap>;

}  // namespace corvane
