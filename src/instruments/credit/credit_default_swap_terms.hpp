// CreditDefaultSwapTerms: the terms of a single-name CDS as plain values, with the
// defaults of a standard contract (recovery 40%, quarterly premium on Actual/360). The
// swap is made from them by its checking constructor.
//
//   const CreditDefaultSwap cds = terms.credit_default_swap();  // CvError on bad dates or recovery
#pragma once

#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/credit/credit_default_swap.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

// `index` when it is a credit index, else the credit index named after its display text
// (SOFR becomes CREDIT:SOFR, the equity X CREDIT:EQ:X): a CDS always protects a name.
inline MarketIndex as_credit_index(MarketIndex index) {
  if (index.kind() == MarketIndexKind::Credit) return index;
  return MarketIndex::credit(index.to_string());
}

struct CreditDefaultSwapTerms {
  std::string identifier;
  Date start_date;
  Date maturity_date;
  double spread = 0.0;
  Currency currency;
  MarketIndex credit_index;
  MarketIndex discount_index;
  double recovery = 0.4;
  Frequency premium_frequency = Frequency::Quarterly;
  DayCounter day_counter = DayCounter::Actual360;

  CreditDefaultSwap credit_default_swap() const {
    return CreditDefaultSwap(identifier, credit_index, discount_index, currency, start_date, maturity_date, spread,
                             recovery, premium_frequency, day_counter);
  }
};

}  // namespace corvane
