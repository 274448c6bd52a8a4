// SensitivityList: the sensitivities of a closed-form valuation, gathered input by input after
// one backward sweep (curve pillars, surface nodes, spots, FX rates) and handed out as one
// map with an entry per label, sorted by label, each the sum of its label's entries in the
// order they were added: what SensitivityMap::aggregate gives, without a map node and a
// label copy per entry, since these valuations are cheap enough for that to dominate.
//
//   SensitivityList sensitivities;  sensitivities.add_curve(curve);  sensitivities.add_input("EQ:SPX", spot);
//   SensitivityMap map = std::move(sensitivities).to_map();
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "results/sensitivity_map.hpp"
#include "utils/label_table.hpp"

namespace corvane {

class ADCurveElement;
class FxStore;
class VolatilitySurface;

class SensitivityList {
 public:
  // The entry lists start from room the calling thread kept from its last list, when no
  // other list on the thread holds it: a valuation's report then allocates only what the
  // map keeps.
  SensitivityList();
  ~SensitivityList();
  SensitivityList(const SensitivityList&) = delete;
  SensitivityList& operator=(const SensitivityList&) = delete;

  // Room for this many entries in all, so that adding a valuation's inputs one by one
  // does not move the lists.
  void reserve(std::size_t entries);
  // Each labelled pillar of a curve put on the tape by factors or by quotes, in its own
  // order; 0 for one the value does not reach. A curve without labels adds nothing. The
  // curves and surfaces added are read again by to_map: they must outlive the list.
  void add_curve(const ADCurveElement& curve);
  // Each labelled node of a surface put on the tape, in its own order; NodeNotIndexed for
  // one without a node.
  void add_surface(const VolatilitySurface& surface);
  // One input that must be on the tape (a spot); NodeNotIndexed otherwise. Its label is a
  // string the process keeps for that text, so that reports of the same inputs take a kept
  // layout, or, past the few hundred texts the process keeps, one of the list's own.
  void add_input(std::string label, const Dual& input);
  // Every rate the store holds, labelled "{base}/{quote}"; 0 for one no value reached.
  void add_fx_rates(const FxStore& store);

  // The map's labels are the strings of the curves' and surfaces' label tables and of the
  // list's own labels, kept alive by the map: none is copied. A report over the same
  // labelled entries as an earlier one (the same trade shape on the same market) takes the
  // layout a label table kept from that one: its entries summed into place, and the
  // table's list of labels shared rather than gathered.
  [[nodiscard]] SensitivityMap to_map() &&;

 private:
  // One run per add that adds entries: its stretch of order_, positions into the entry
  // lists in ascending label order, ties in the order added. A curve's or surface's run
  // comes from the order its label table fixed, so only the short lists are sorted here.
  struct Run {
    std::size_t begin;
    std::size_t end;
    bool distinct;  // whether no label repeats within the run
    // The label table that reported every one of its labels in this run, in its list order
    // from entry `table_entry` on; null for other runs.
    const LabelTable* table;
    std::size_t table_entry;
    // Whether its stretches of labels_ and order_ are still to be written from the table's
    // keys and order: only a report that merges runs reads them.
    bool pending;
    // What keeps the run's labels alive: its label table (the labelled object's own
    // pointer, which outlives the list, or the process's FX table); null for the list's own
    // labels, held in own_labels_.
    const std::shared_ptr<const LabelTable>* owner;
  };

  // Grows without writing the new elements: a whole table's labels and order are written
  // only when a report merges them, and a report over a kept layout reads neither.
  template <class T>
  struct UnwrittenAllocator : std::allocator<T> {
    using value_type = T;
    UnwrittenAllocator() = default;
    template <class U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
      using other = UnwrittenAllocator<U>;
    };
    template <class U>
    void construct(U* at) noexcept {
      ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
      std::construct_at(at, std::forward<Args>(args)...);
    }
  };

  // The entry lists: the calling thread's kept room, or the list's own when another list on
  // the thread holds that.
  struct Lists {
    std::vector<const std::string*, UnwrittenAllocator<const std::string*>> labels;
    std::vector<double> values;
    std::vector<std::size_t, UnwrittenAllocator<std::size_t>> order;
    // The strings of add_input, which labels points into; handed to the map.
    std::vector<std::shared_ptr<const void>> own_labels;
    // What the entries were made of, part by part as added: matched against the kept
    // layouts.
    std::vector<LabelTable::ReportPart> parts;
  };
  Lists own_lists_;
  struct ThreadRoom;
  // The thread's room while this list holds it, else null.
  ThreadRoom* thread_room_ = nullptr;
  Lists& lists_;
  std::vector<const std::string*, UnwrittenAllocator<const std::string*>>& labels_;
  std::vector<double>& values_;
  std::vector<std::size_t, UnwrittenAllocator<std::size_t>>& order_;
  std::vector<std::shared_ptr<const void>>& own_labels_;
  std::vector<LabelTable::ReportPart>& parts_;
  // What a valuation usually adds: its curves, a surface, a spot, the FX rates. Held in
  // place; a list with more runs moves them all to runs_spilled_.
  static constexpr std::size_t kFewRuns = 8;
  // Written as runs are added, and only those are read: left uninitialised.
  std::array<Run, kFewRuns> runs_in_place_;
  std::vector<Run> runs_spilled_;
  std::size_t run_count_ = 0;
  // The label table of the first curve or surface that added entries; null before one.
  const std::shared_ptr<const LabelTable>* first_table_ = nullptr;

  // The entry lists the calling thread keeps from list to list, and whether a live list
  // uses them.
  struct ThreadRoom {
    Lists lists;
    bool held = false;
  };
  static ThreadRoom& thread_room();
  // The thread's room when no other list holds it (then marked held), else `own`.
  static Lists& take_room(Lists& own, ThreadRoom*& held_room);
  // Adds a run over order_ from `begin` to its end when that holds entries; null otherwise.
  Run* add_run(std::size_t begin, bool distinct, const std::shared_ptr<const LabelTable>* owner);
  std::span<Run> runs();
  template <class Labelled>
  void add_labelled(const Labelled& object);
  // The run of the single entries from `first` on, whose labels `owner` keeps alive (null
  // for the list's own).
  void add_own_run(std::size_t first, const std::shared_ptr<const LabelTable>* owner);
  // The table that keeps the layout of a report over these entries (the first run's);
  // null when none may, the list holding labels of its own.
  const std::shared_ptr<const LabelTable>* layout_host();
  // Has `host` keep the layout of the map just gathered from these entries.
  void keep_layout(const std::shared_ptr<const LabelTable>& host, const std::vector<const std::string*>& keys);
  // Has the map keep alive every run's table that neither `host` (held through the map's
  // label list) nor the process keeps, and the list's own labels.
  void hold_owners(SensitivityMap& map, const std::shared_ptr<const LabelTable>* host);
  // The merge of the runs, as aggregate gives it; kept by `host` when not null.
  SensitivityMap gather(const std::shared_ptr<const LabelTable>* host);
  // Lays the first two runs of a group in place when one's table was built over the other's
  // and holds all its labels; false when they are not such a pair. The host's entries are
  // spent: they take the driver's.
  bool fold_driver_pair(const Run& first, const Run& second, std::vector<const std::string*>& keys,
                        std::vector<double>& sums);
  // Merges a run into the labels gathered in keys and sums from `base` on, both sorted by
  // label; the tails are scratch lists.
  void merge_run(const Run& run, std::size_t base, std::vector<const std::string*>& keys, std::vector<double>& sums,
                 std::vector<const std::string*>& tail_keys, std::vector<double>& tail_sums) const;
};

}  // namespace corvane
