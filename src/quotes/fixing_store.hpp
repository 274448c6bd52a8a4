// FixingStore: the published fixings of market indices, by index and date. Coupons whose
// rate was observed before the evaluation date read it from here; lookups are exact (no
// nearest date, no interpolation).
//
//   store.add_fixing(MarketIndexKind::SOFR, Date(2025, 1, 14), 0.0431);
//   double f = store.fixing(MarketIndexKind::SOFR, Date(2025, 1, 14));
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "indices/market_index.hpp"
#include "time/date.hpp"

namespace corvane {

class RecordReader;

class FixingStore {
 public:
  FixingStore() = default;

  // The record {"values": {index: {date: value}}}: index keys name an index without
  // payload ("SOFR", "EURIBOR3m", "VIX"), dates are "%Y-%m-%d". An index or a date given
  // twice fails (one of the two values would be lost silently), as does a fixing that is
  // not a finite number.
  static FixingStore read(RecordReader& r);

  // Stores the fixing, replacing one stored for that index and date. A non-finite value
  // fails with InvalidValue: it would reach a coupon as a NaN rate.
  void add_fixing(const MarketIndex& index, Date date, double value);

  // Every fixing of the index, earliest first; NotFound "Index {} not found in fixings
  // data." when the store has none.
  const std::map<Date, double>& fixings(const MarketIndex& index) const;
  // NotFound naming the index, or "Fixings of index {} for date {} not found in fixings data.".
  double fixing(const MarketIndex& index, Date date) const;
  // The fixing when the store holds one for that index and date; never fails, for the
  // lookups where a missing fixing is an answer (the forward is used instead).
  std::optional<double> find_fixing(const MarketIndex& index, Date date) const;

  // The indices held, ascending by display text.
  std::vector<MarketIndex> indices() const;
  std::size_t index_count() const { return values_.size(); }

  friend bool operator==(const FixingStore&, const FixingStore&) = default;

 private:
  std::unordered_map<MarketIndex, std::map<Date, double>> values_;
};

}  // namespace corvane
