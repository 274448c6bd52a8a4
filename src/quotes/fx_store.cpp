#include "quotes/fx_store.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/json_errors.hpp"
#include "utils/label_table.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

std::string fx_pillar_label(Currency base, Currency quote) {
  return std::string(as_str(base)) + "/" + std::string(as_str(quote));
}

const std::shared_ptr<const LabelTable>& fx_pillar_label_table() {
  // Never destroyed: a report kept in another static may read its labels at exit.
  static const std::shared_ptr<const LabelTable>* const table = [] {
    std::vector<std::string> labels;
    labels.reserve(kCurrencyCount * kCurrencyCount);
    for (const Currency base : all_currencies()) {
      for (const Currency quote : all_currencies()) labels.push_back(fx_pillar_label(base, quote));
    }
    return new std::shared_ptr<const LabelTable>(LabelTable::make(std::move(labels)));
  }();
  return *table;
}

const std::string* fx_pillar_key(Currency base, Currency quote) {
  const std::size_t at = static_cast<std::size_t>(base) * kCurrencyCount + static_cast<std::size_t>(quote);
  return fx_pillar_label_table()->keys()[at];
}

std::size_t fx_pillar_rank(Currency base, Currency quote) {
  const std::size_t at = static_cast<std::size_t>(base) * kCurrencyCount + static_cast<std::size_t>(quote);
  return fx_pillar_label_table()->ranks()[at];
}

FxRateRecord FxRateRecord::read(RecordReader& r) {
  FxRateRecord x;
  r.read_struct("FxRateRecord",
                {required_field("base", x.base), required_field("quote", x.quote), required_field("rate", x.rate)});
  return x;
}

FxStore FxStore::from_records(const std::vector<FxRateRecord>& records) {
  FxStore store;
  for (const FxRateRecord& record : records) store.add_fx_rate(record.base, record.quote, record.rate);
  return store;
}

void FxStore::add_fx_rate(Currency base, Currency quote, double rate) {
  if (!std::isfinite(rate) || rate <= 0.0) {
    throw CvError::invalid_value("FX rate " + std::string(as_str(base)) + "/" + std::string(as_str(quote)) +
                                 " must be a positive finite number, got " + json_float_text(rate));
  }
  store_rate(base, quote, rate);
}

void FxStore::store_rate(Currency base, Currency quote, double rate) {
  // One rate per pair of currencies, whichever way round it was given: a rate for the
  // inverse of a stored pair replaces it, as a second rate for the pair itself does.
  // Two rates for EUR/USD and USD/EUR would each answer their own direction, so a trade
  // and its mirror image would be valued on different markets.
  if (base != quote && !rates_.empty() && rates_.erase({quote, base}) > 0) {
    for (auto& [pair, links] : kept_chains_) {
      for (FxChainLink& link : links) {
        if (link.base != quote || link.quote != base) continue;
        // The chain keeps its answer as a function of the rate that replaced its link.
        std::swap(link.base, link.quote);
        link.backwards = !link.backwards;
      }
    }
  }
  // A rate stored for the pair is its answer either way round, not a chain kept for it.
  if (!kept_chains_.empty()) {
    kept_chains_.erase({base, quote});
    kept_chains_.erase({quote, base});
  }
  rates_.insert_or_assign({base, quote}, Rate{rate, Dual::constant(rate)});
}

namespace {

// Each stored rate is positive and finite, but an inverse or a chain of them can leave the
// range of a double (1 / 5e-324 is infinite): refused rather than handed to a pricer.
bool in_range(double rate) { return std::isfinite(rate) && rate > 0.0; }

// A stored rate (and 1 for equal currencies) is in range already.
Dual checked_rate(Currency base, Currency quote, const Dual& rate) {
  if (!in_range(rate.value())) {
    throw CvError::invalid_value("FX rate " + fx_pillar_label(base, quote) +
                                 " derived from the stored rates is out of range, got " + json_float_text(rate.value()));
  }
  return rate;
}

}  // namespace

Dual fx_rate_along(std::span<const FxChainLink> chain, std::span<const Dual> rates) {
  if (rates.size() != chain.size()) {
    throw InternalFault("an FX chain of " + std::to_string(chain.size()) + " links was given " +
                        std::to_string(rates.size()) + " rates");
  }
  // A stored pair is its own answer: the rate shares the stored rate's node.
  if (chain.size() == 1 && !chain.front().backwards) return rates.front();
  Dual rate = Dual::constant(1.0);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const Dual next = chain[i].backwards ? Dual(rate / rates[i]) : Dual(rate * rates[i]);
    rate = next;
  }
  return rate;
}

std::optional<std::vector<FxChainLink>> FxStore::find_fx_chain(Currency base, Currency quote) const {
  if (base == quote) return std::vector<FxChainLink>{};
  if (const auto it = rates_.find({base, quote}); it != rates_.end()) {
    return std::vector<FxChainLink>{{base, quote, it->second.value, false}};
  }
  if (const auto kept = kept_chains_.find({base, quote}); kept != kept_chains_.end()) {
    std::vector<FxChainLink> links = kept->second;
    for (FxChainLink& link : links) link.rate = rates_.at({link.base, link.quote}).value;
    return links;
  }

  // Breadth first: the first chain to reach the quote currency uses the fewest conversions.
  // Each currency remembers the link it was first reached by and where from.
  std::array<bool, kCurrencyCount> visited{};
  std::array<Currency, kCurrencyCount> reached_from{};
  std::array<FxChainLink, kCurrencyCount> reached_by{};
  const auto at = [](Currency c) { return static_cast<std::size_t>(c); };
  visited[at(base)] = true;
  std::deque<Currency> queue{base};
  while (!queue.empty()) {
    const Currency from_currency = queue.front();
    queue.pop_front();
    for (const auto& [pair, rate] : rates_) {
      const auto [from, to] = pair;
      Currency next;
      if (from == from_currency && !visited[at(to)]) {
        next = to;
      } else if (to == from_currency && !visited[at(from)]) {
        next = from;
      } else {
        continue;
      }
      reached_from[at(next)] = from_currency;
      reached_by[at(next)] = {from, to, rate.value, next == from};
      if (next == quote) {
        std::vector<FxChainLink> links;
        for (Currency c = quote; c != base; c = reached_from[at(c)]) links.push_back(reached_by[at(c)]);
        std::reverse(links.begin(), links.end());
        return links;
      }
      visited[at(next)] = true;
      queue.push_back(next);
    }
  }
  return std::nullopt;
}

std::optional<Dual> FxStore::chained_rate(Currency base, Currency quote) const {
  // The answers of every valuation, found without building a chain.
  if (base == quote) return Dual::constant(1.0);
  if (const auto it = rates_.find({base, quote}); it != rates_.end()) return it->second.on_tape;
  const std::optional<std::vector<FxChainLink>> links = find_fx_chain(base, quote);
  if (!links) return std::nullopt;
  std::vector<Dual> rates;
  rates.reserve(links->size());
  for (const FxChainLink& link : *links) rates.push_back(rates_.at({link.base, link.quote}).on_tape);
  return fx_rate_along(*links, rates);
}

Dual FxStore::get_fx_rate(Currency base, Currency quote) const {
  const std::optional<Dual> rate = chained_rate(base, quote);
  if (!rate) {
    throw CvError::not_found("No exchange rate path between " + std::string(as_str(base)) + " and " +
                             std::string(as_str(quote)));
  }
  return checked_rate(base, quote, *rate);
}

std::optional<Dual> FxStore::find_fx_rate(Currency base, Currency quote) const {
  std::optional<Dual> rate = chained_rate(base, quote);
  if (rate && !in_range(rate->value())) return std::nullopt;
  return rate;
}

bool FxStore::copy_rate_from(const FxStore& source, Currency base, Currency quote) {
  if (base == quote) return true;
  // A stored rate, the usual request, is copied as it is: it was checked when it was stored.
  if (const auto it = source.rates_.find({base, quote}); it != source.rates_.end()) {
    store_rate(base, quote, it->second.value);
    return true;
  }
  if (!source.find_fx_rate(base, quote)) return false;
  std::vector<FxChainLink> links = *source.find_fx_chain(base, quote);
  for (FxChainLink& link : links) {
    store_rate(link.base, link.quote, link.rate);
    link.rate = 0.0;  // read from rates_ when the chain is used
  }
  const bool stored = links.empty() || (links.size() == 1 && !links.front().backwards);
  if (!stored) kept_chains_.insert_or_assign({base, quote}, std::move(links));
  return true;
}

std::vector<std::pair<std::string, Dual>> FxStore::pillars() const {
  std::vector<std::pair<std::string, Dual>> out;
  out.reserve(rates_.size());
  for (const auto& [pair, rate] : rates_) {
    out.emplace_back(fx_pillar_label(pair.first, pair.second), rate.on_tape);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::vector<std::string> FxStore::pillar_labels() const {
  std::vector<std::string> out;
  for (auto& [label, rate] : pillars()) out.push_back(label);
  return out;
}

std::vector<FxRateRecord> FxStore::records() const {
  std::vector<std::pair<std::string, FxRateRecord>> labelled;
  labelled.reserve(rates_.size());
  for (const auto& [pair, rate] : rates_) {
    labelled.emplace_back(fx_pillar_label(pair.first, pair.second), FxRateRecord{pair.first, pair.second, rate.value});
  }
  std::sort(labelled.begin(), labelled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FxRateRecord> out;
  out.reserve(labelled.size());
  for (auto& [label, record] : labelled) out.push_back(record);
  return out;
}

void FxStore::put_pillars_on_tape() {
  for (auto& [pair, rate] : rates_) {
    rate.on_tape = Dual::constant(rate.value);
    rate.on_tape.put_on_tape();
  }
}

bool operator==(const FxStore& a, const FxStore& b) {
  if (a.rates_.size() != b.rates_.size()) return false;
  for (auto ia = a.rates_.begin(), ib = b.rates_.begin(); ia != a.rates_.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.value != ib->second.value) return false;
  }
  return a.kept_chains_ == b.kept_chains_;
}

}  // namespace corvane
