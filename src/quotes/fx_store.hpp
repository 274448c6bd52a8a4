// FxStore: the FX spot rates of one market snapshot, one rate per pair of currencies. It
// answers the rate between any two currencies directly, through the inverse of a stored
// pair, or by chaining stored pairs (fewest conversions first), as an AD number carrying its
// sensitivity to every stored rate used.
//
//   FxStore fx;  fx.add_fx_rate(Currency::EUR, Currency::USD, 1.0842);
//   Dual usd_eur = fx.get_fx_rate(Currency::USD, Currency::EUR);  // 1 / 1.0842
//
// The store keeps plain numbers: it is a long-lived value (a Python object, a context's
// copy) used from any thread, and the AD tape is per thread and rewound between
// valuations. put_pillars_on_tape makes the rates leaves of the calling thread's tape for
// one valuation; answers then derive from those leaves, and without it from constants.
//
// Only stored rates are inputs. A rate the store derives (an inverse, a cross) is a
// function of the stored rates on its chain, never an input of its own: a market-data
// answer copies the stored rates a requested rate comes from (copy_rate_from), so that a
// valuation's FX sensitivities name rates a user can move.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "currencies/currency.hpp"

namespace corvane {

class LabelTable;
class RecordReader;

// One rate: 1 base = rate quote.
struct FxRateRecord {
  Currency base = Currency::USD;
  Currency quote = Currency::USD;
  double rate = 0.0;

  static FxRateRecord read(RecordReader& r);
  friend bool operator==(const FxRateRecord&, const FxRateRecord&) = default;
};

// One stored pair on the chain a rate is derived along, used forwards (times its rate) or
// backwards (divided by it), with its stored rate.
struct FxChainLink {
  Currency base = Currency::USD;
  Currency quote = Currency::USD;
  double rate = 0.0;
  bool backwards = false;
  friend bool operator==(const FxChainLink&, const FxChainLink&) = default;
};

// The rate along `chain` with the i-th link's rate taken as `rates[i]` (the stored rate, or
// a tape leaf made of it): 1 (a constant) for an empty chain, the rate itself for a single
// link used forwards, else the product of the links from a constant 1, in chain order,
// each one multiplication or division. rates.size() must be chain.size().
Dual fx_rate_along(std::span<const FxChainLink> chain, std::span<const Dual> rates);

// The pillar label of a stored pair, "EUR/USD" for one EUR in USD.
std::string fx_pillar_label(Currency base, Currency quote);
// The labels of every ordered pair of currencies, made once for the process and never
// changed nor freed: sensitivity reports name FX rates by these strings instead of making
// their own, and need not hold the table, whatever else goes before them.
const std::shared_ptr<const LabelTable>& fx_pillar_label_table();
// The string of fx_pillar_label_table() for (base, quote).
const std::string* fx_pillar_key(Currency base, Currency quote);
// Where fx_pillar_key's string for (base, quote) stands in the ascending order of all the
// pairs' labels: reports order FX rates by it without comparing their texts.
std::size_t fx_pillar_rank(Currency base, Currency quote);

class FxStore {
 public:
  FxStore() = default;

  // The records in list order, each stored by add_fx_rate: a later record for the same
  // pair of currencies, either way round, replaces an earlier one.
  static FxStore from_records(const std::vector<FxRateRecord>& records);

  // Stores the rate under the ordered pair (base, quote), replacing the rate stored for
  // that pair of currencies either way round: after add(EUR, USD, 1.03) and then
  // add(USD, EUR, 0.97) the store holds USD/EUR 0.97 alone, and EUR to USD is 1 / 0.97. A
  // rate that is not a positive finite number fails with InvalidValue naming the pair: it
  // would turn into an infinite or NaN conversion.
  void add_fx_rate(Currency base, Currency quote, double rate);

  // Quote units for one base unit: 1 (a constant) for equal currencies, the stored rate,
  // or the shortest chain of stored pairs, each used forwards (times its rate) or
  // backwards (divided by it); among chains of equal length the first found scanning
  // pairs in (base, quote) code order wins, so the answer never depends on hashing. No
  // chain: NotFound "No exchange rate path between {base} and {quote}".
  Dual get_fx_rate(Currency base, Currency quote) const;
  // The same rate, none where get_fx_rate fails (no chain, or a derived rate out of range).
  std::optional<Dual> find_fx_rate(Currency base, Currency quote) const;
  // The stored pairs get_fx_rate's answer is made of, in the order it uses them: none for
  // equal currencies, the pair itself where it is stored; none at all without a chain. The
  // range of the rate along it is not checked.
  std::optional<std::vector<FxChainLink>> find_fx_chain(Currency base, Currency quote) const;

  // Makes this store answer (base, quote) as `source` does, from the same stored rates:
  // the stored rates of source's chain are stored here too, replacing any held for those
  // pairs (either way round), and a derived pair keeps source's chain, so that this store's
  // answer is the same function of the same rates even where its own search would have
  // chained otherwise. A rate stored later for that pair, or for a link's inverse, takes
  // the chain's place or its link's.
  // False, and nothing changed, where source.find_fx_rate has no answer.
  [[nodiscard]] bool copy_rate_from(const FxStore& source, Currency base, Currency quote);

  // (label "EUR/USD", rate) for every stored pair, ascending by label.
  std::vector<std::pair<std::string, Dual>> pillars() const;
  std::vector<std::string> pillar_labels() const;
  // Calls visit(const std::string* label, const Dual& rate, std::size_t rank) for every
  // stored pair in (base, quote) position order, not label order: the label is
  // fx_pillar_key's, the rank fx_pillar_rank's and the rate as put_pillars_on_tape left it.
  // Nothing is built per call.
  template <class Visit>
  void visit_pillars(Visit visit) const {
    for (const auto& [pair, rate] : rates_) {
      visit(fx_pillar_key(pair.first, pair.second), rate.on_tape, fx_pillar_rank(pair.first, pair.second));
    }
  }
  // Every stored pair with its plain rate, in the order of pillars(): what a copy needs to
  // move one rate and keep the others.
  std::vector<FxRateRecord> records() const;
  // Makes every stored rate a fresh leaf of the calling thread's tape (a constant when it
  // does not record). Call it once per valuation, after the tape was started or rewound.
  void put_pillars_on_tape();

  // The number of stored pairs.
  std::size_t size() const { return rates_.size(); }
  // Same pairs with the same plain rates, and the same kept chains.
  friend bool operator==(const FxStore& a, const FxStore& b);

 private:
  struct Rate {
    double value = 0.0;
    Dual on_tape;  // the value as a tape leaf or a constant
  };
  // Ordered by (base, quote) position: a fixed scan order for the chain search.
  std::map<std::pair<Currency, Currency>, Rate> rates_;
  // The chains copy_rate_from kept for derived pairs, consulted before any search; their
  // links' rates are read from rates_ when used.
  std::map<std::pair<Currency, Currency>, std::vector<FxChainLink>> kept_chains_;

  // get_fx_rate's answer before a derived rate's range is checked; none without a chain.
  std::optional<Dual> chained_rate(Currency base, Currency quote) const;
  // Stores a checked rate as add_fx_rate describes.
  void store_rate(Currency base, Currency quote, double rate);
};

}  // namespace corvane
