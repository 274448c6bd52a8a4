/*
 * Holds index fixings in a hash map of date-ordered maps, filled either from a JSON record or one
 * fixing at a time. Both ways in refuse non-finite numbers, so the lookups return stored values
 * without checking them again. One lookup throws on a miss and the other returns an empty
 * optional.
 */
#include "quotes/fixing_store.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

std::string non_finite_message(const MarketIndex& index, Date date, double value) {
  return "Fixing of index " + index.to_string() + " for date " + date.to_string() +
         " must be a finite number, got " + json_float_text(value);
}

// The "values" member: index name to (date to value), read entry by entry since the
// index is only hashable.
struct FixingValues {
  std::unordered_map<MarketIndex, std::map<Date, double>> values;

  static FixingValues read(RecordReader& r) {
    FixingValues out;
    for (auto& entry : r.entries()) {
      MarketIndex index = read_key<MarketIndex>(entry);
      auto dates = read_as<std::map<Date, double>>(entry.value);
      for (const auto& [date, value] : dates) {
        // Fails on the entry's value, before anything of this index is stored.
        if (!std::isfinite(value)) entry.value.fail(non_finite_message(index, date, value));
      }
      // emplace keeps the first entry and reports a repeat through its bool. The failure is raised
      // from the entry because index and dates may already have been moved from.
      if (!out.values.emplace(std::move(index), std::move(dates)).second) fail_duplicate_map_key(entry);
    }
    return out;
  }
};

}  // namespace

FixingStore FixingStore::read(RecordReader& r) {
  std::optional<FixingValues> values;
  r.read_struct("FixingStore", {required_field("values", values)});
  FixingStore store;
  store.values_ = std::move(values->values);
  return store;
}

void FixingStore::add_fixing(const MarketIndex& index, Date date, double value) {
  // Checked before operator[] runs, which would otherwise leave an empty date map behind for an
  // index whose value was refused.
  if (!std::isfinite(value)) throw CvError::invalid_value(non_finite_message(index, date, value));
  values_[index].insert_or_assign(date, value);
}

// The reference points into the store, so a fixing added later for the index shows through it, and
// it must not outlive the store.
const std::map<Date, double>& FixingStore::fixings(const MarketIndex& index) const {
  const auto it = values_.find(index);
  if (it == values_.end()) throw CvError::not_found("Index " + index.to_string() + " not found in fixings data.");
  return it->second;
}

double FixingStore::fixing(const MarketIndex& index, Date date) const {
  // A missing index throws from this call, so the message below covers only a missing date.
  const auto& dates = fixings(index);
  const auto it = dates.find(date);
  if (it == dates.end()) {
    throw CvError::not_found("Fixings of index " + index.to_string() + " for date " + date.to_string() +
                             " not found in fixings data.");
  }
  return it->second;
}

std::optional<double> FixingStore::find_fixing(const MarketIndex& index, Date date) const {
  const auto it = values_.find(index);
  if (it == values_.end()) return std::nullopt;
  const auto at = it->second.find(date);
  if (at == it->second.end()) return std::nullopt;
  return at->second;
}

std::vector<MarketIndex> FixingStore::indices() const {
  std::vector<MarketIndex> out;
  out.reserve(values_.size());
  for (const auto& [index, dates] : values_) out.push_back(index);
  // Hash map order is unspecified, so sorting by text makes the result repeatable.
  std::sort(out.begin(), out.end(),
            [](const MarketIndex& a, const MarketIndex& b) { return a.to_string() < b.to_string(); });
  return out;
}

}  // namespace corvane
