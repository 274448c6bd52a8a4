// LabelTable: a list of input labels (a curve's quote identifiers, a surface's node
// labels) that never changes once built, with their ascending byte order worked out once.
// The objects that label their inputs and every sensitivity result reported under those
// labels share one table, so a valuation's report points at these strings instead of
// copying each of them, and merging reports walks orders fixed here.
//
// A table built over others (a curve bootstrapped over its driver curves, which lists the
// drivers' quotes among its own) reports each label it has in common with them under the
// other table's string: the reports of the two then name a shared quote by one pointer, and
// merging them needs no text comparison for it.
//
//   auto table = LabelTable::make({"SOFR 2Y", "SOFR 1Y"});  // sorted_order(): {1, 0}
//   auto collateral = LabelTable::make({"EUR 1Y", "SOFR 1Y"}, {table});  // keys()[1] == &table->labels()[1]
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class LabelTable {
 public:
  // How a report over a given list of entries is laid out, worked out once and kept by a
  // table whose labels it reports (see find_layout): the next report over the same
  // entries sums them into place without comparing a label.
  // One part of a report's entries, in the order added: the whole of a table's list
  // (`source` the table, `count` its size), or one entry of any other kind (`source` its
  // label's string, `count` 0). A table's list names its keys() in order, so the parts fix
  // every entry's label.
  struct ReportPart {
    const void* source;
    std::size_t count;
    friend bool operator==(const ReportPart&, const ReportPart&) = default;
  };
  struct ReportLayout {
    // What the entries were made of, in the order added: what a report must match.
    std::vector<ReportPart> parts;
    // The distinct labels in ascending byte order, as the report hands them out.
    std::vector<const std::string*> keys;
    // For each key, the entry whose sensitivity starts its sum.
    std::vector<std::size_t> first_entries;
    // For each key, the entry added next into its sum, or one past the last entry for a key
    // of one entry: the report puts a zero there, and adding zero to a sum started from 0.0
    // changes none of its bits.
    std::vector<std::size_t> second_entries;
    // Every other entry, in the order added, with the key its sensitivity is added into:
    // (key, entry).
    std::vector<std::pair<std::size_t, std::size_t>> further_entries;
    // The other tables whose strings the parts name. Watched, not kept: once one is gone,
    // its strings' addresses may name other texts, and the layout no longer applies.
    std::vector<std::weak_ptr<const LabelTable>> sources;
    // Whether the host (the table keeping the layout) keeps every string the entries name
    // alive, the process's FX labels aside: a report then holds no table but the host.
    bool host_keeps_labels = false;
  };

  explicit LabelTable(std::vector<std::string> labels);
  ~LabelTable();
  // keys() points into the table itself: it stays where it was made.
  LabelTable(const LabelTable&) = delete;
  LabelTable& operator=(const LabelTable&) = delete;
  [[nodiscard]] static std::shared_ptr<const LabelTable> make(std::vector<std::string> labels);
  // Each label equal to one of `shared_with`'s is reported under the first such table's
  // string (keys()); the table keeps those tables alive. Null tables are passed over.
  [[nodiscard]] static std::shared_ptr<const LabelTable> make(
      std::vector<std::string> labels, std::span<const std::shared_ptr<const LabelTable>> shared_with);

  const std::vector<std::string>& labels() const noexcept { return labels_; }
  std::size_t size() const noexcept { return labels_.size(); }
  // Positions into labels() in ascending byte order of the label, ties in list order.
  std::span<const std::size_t> sorted_order() const noexcept { return sorted_order_; }
  // The inverse of sorted_order(): where each label, in list order, stands in ascending
  // order. Equal labels stand apart, in list order.
  std::span<const std::size_t> ranks() const noexcept { return ranks_; }
  // Whether no label repeats.
  bool distinct() const noexcept { return distinct_; }
  // The string each label is reported under, in list order: equal in text to labels(), and
  // the very string of a table this one was built over where it shares the label. Valid
  // while this table lives.
  std::span<const std::string* const> keys() const noexcept { return keys_; }
  // keys() in ascending order (keys()[sorted_order()[r]] for each r): what a report of the
  // whole table lays out as it stands.
  std::span<const std::string* const> sorted_keys() const noexcept { return sorted_keys_; }
  // Where each label of `driver`, in its list order, stands in this table's ascending order
  // (an index into sorted_order()): given when this table was built over `driver` and holds
  // every one of its labels, and neither table repeats a label; null otherwise. A report of
  // the driver's inputs can then be summed into this table's without comparing labels.
  const std::vector<std::size_t>* ranks_of(const LabelTable& driver) const noexcept;

  // Whether this table keeps `other` alive: it is `other`, or was built over it directly or
  // through tables it was built over.
  bool keeps_alive(const LabelTable& other) const noexcept;
  // The layout kept for exactly these parts (the same tables and strings in the same
  // order) whose sources all live; null when none is. Safe from any thread.
  const ReportLayout* find_layout(std::span<const ReportPart> parts) const noexcept;
  // Keeps `layout` for the table's life and returns it, or the one another thread kept
  // first for the same parts; null when the table keeps as many as it will. Every table
  // and string the layout names must be this table's, one it keeps alive, or of one of its
  // sources. Safe from any thread.
  const ReportLayout* keep_layout(ReportLayout layout) const;

 private:
  struct LayoutNode {
    ReportLayout layout;
    const LayoutNode* next;
  };
  // A table serves a handful of report shapes (its curve alone, with an FX rate, ...);
  // past this many it keeps no more (those whose sources went count too), and further
  // reports are laid out each time.
  static constexpr std::size_t kMaxLayouts = 16;

  std::vector<std::string> labels_;
  std::vector<const std::string*> keys_;
  std::vector<std::shared_ptr<const LabelTable>> shared_with_;
  // The drivers this table holds whole, with ranks_of's answer for each.
  std::vector<std::pair<const LabelTable*, std::vector<std::size_t>>> covered_;
  std::vector<std::size_t> sorted_order_;
  std::vector<std::size_t> ranks_;
  std::vector<const std::string*> sorted_keys_;
  bool distinct_ = true;
  // Pushed at the front, never removed before the table goes: readers walk it unlocked.
  mutable std::atomic<const LayoutNode*> layouts_{nullptr};
  mutable std::size_t layout_count_ = 0;  // guarded by the layouts' mutex

  void lay_sorted_keys();
  bool keeps_alive(const LabelTable& other, int depth) const noexcept;
};

}  // namespace corvane
