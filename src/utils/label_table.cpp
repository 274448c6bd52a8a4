/*
 * Sorts a table's labels once at construction, then lets the table borrow the label strings of the
 * tables it is built over, so equal labels share one address. The sharing form of make changes the
 * new table before handing it out as const; after that, only the list of kept layouts grows.
 * Readers walk that list without a lock, while additions go through one mutex and are published
 * atomically.
 */
#include "utils/label_table.hpp"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <utility>

namespace corvane {

namespace {

// Layouts are kept seldom (a report shape's first time): one lock for every table.
std::mutex layouts_mutex;

// A chain of tables built one over another deeper than this is not followed.
constexpr int kMaxBuildDepth = 16;

// Parts compare by address and count, not by text. A layout with an expired source therefore never
// matches again, though it still takes up a slot in its table.
bool same_parts(const LabelTable::ReportLayout& layout, std::span<const LabelTable::ReportPart> parts) {
  return std::equal(layout.parts.begin(), layout.parts.end(), parts.begin(), parts.end()) &&
         std::none_of(layout.sources.begin(), layout.sources.end(),
                      [](const std::weak_ptr<const LabelTable>& source) { return source.expired(); });
}

}  // namespace

// labels_ is declared before sorted_order_, so it is already filled when its size is read here.
// For {"b", "a", "b"} the sorted order is {1, 0, 2}, the ranks are {1, 0, 2} and distinct_ is
// false.
LabelTable::LabelTable(std::vector<std::string> labels) : labels_(std::move(labels)), sorted_order_(labels_.size()) {
  std::iota(sorted_order_.begin(), sorted_order_.end(), std::size_t{0});
  std::stable_sort(sorted_order_.begin(), sorted_order_.end(),
                   [&](std::size_t a, std::size_t b) { return labels_[a] < labels_[b]; });
  // Sorting has put equal labels side by side, so checking neighbours finds any repeat.
  distinct_ = std::adjacent_find(sorted_order_.begin(), sorted_order_.end(), [&](std::size_t a, std::size_t b) {
                return labels_[a] == labels_[b];
              }) == sorted_order_.end();
  keys_.reserve(labels_.size());
  // Each key starts as the address of the table's own string, so labels_ must not be resized or
  // reordered from here on.
  for (const std::string& label : labels_) keys_.push_back(&label);
  ranks_.resize(labels_.size());
  for (std::size_t r = 0; r < sorted_order_.size(); ++r) ranks_[sorted_order_[r]] = r;
  lay_sorted_keys();
}

// Deletes the nodes in a loop, and with them each layout that find_layout or keep_layout returned
// a pointer to.
LabelTable::~LabelTable() {
  const LayoutNode* node = layouts_.load(std::memory_order_acquire);
  while (node != nullptr) {
    const LayoutNode* next = node->next;
    delete node;
    node = next;
  }
}

// Must run again whenever keys_ changes, since it copies the pointers.
void LabelTable::lay_sorted_keys() {
  sorted_keys_.resize(keys_.size());
  for (std::size_t r = 0; r < sorted_order_.size(); ++r) sorted_keys_[r] = keys_[sorted_order_[r]];
}

std::shared_ptr<const LabelTable> LabelTable::make(std::vector<std::string> labels) {
  return std::make_shared<const LabelTable>(std::move(labels));
}

// Works in two passes: the first borrows strings for common labels, the second records ranks for
// drivers whose labels all occur here.
std::shared_ptr<const LabelTable> LabelTable::make(std::vector<std::string> labels,
                                                   std::span<const std::shared_ptr<const LabelTable>> shared_with) {
  auto table = std::make_shared<LabelTable>(std::move(labels));
  for (const std::shared_ptr<const LabelTable>& other : shared_with) {
    if (!other || other.get() == table.get()) continue;
    bool used = false;
    const auto other_order = other->sorted_order();
    for (std::size_t i = 0; i < table->labels_.size(); ++i) {
      // Already taken from an earlier table.
      if (table->keys_[i] != &table->labels_[i]) continue;
      const std::string& label = table->labels_[i];
      // A binary search over the other table's sorted positions; if that table repeats the label,
      // the first in its list order is found.
      const auto at = std::lower_bound(other_order.begin(), other_order.end(), label,
                                       [&](std::size_t k, const std::string& text) { return other->labels_[k] < text; });
      if (at == other_order.end() || other->labels_[*at] != label) continue;
      // The other table's own key: a label it took from a third table stays that one's.
      table->keys_[i] = other->keys_[*at];
      used = true;
    }
    if (used) table->shared_with_.push_back(other);
  }
  // The constructor laid these out with the table's own strings, some of which may now be
  // replaced.
  table->lay_sorted_keys();
  if (!table->distinct_) return table;
  const auto& order = table->sorted_order_;
  for (const std::shared_ptr<const LabelTable>& driver : shared_with) {
    // The ranks_of test skips a driver listed twice.
    if (!driver || driver.get() == table.get() || !driver->distinct_ || table->ranks_of(*driver) != nullptr) continue;
    std::vector<std::size_t> ranks;
    ranks.reserve(driver->size());
    for (const std::string& label : driver->labels_) {
      const auto at = std::lower_bound(order.begin(), order.end(), label,
                                       [&](std::size_t k, const std::string& text) { return table->labels_[k] < text; });
      // One missing label is enough to rule the driver out: the ranks stay shorter than its list
      // and are dropped below. With labels {"C", "A", "B"} and driver {"B", "A"}, the ranks come
      // out as {1, 0}.
      if (at == order.end() || table->labels_[*at] != label) break;
      ranks.push_back(static_cast<std::size_t>(at - order.begin()));
    }
    if (ranks.size() != driver->size()) continue;
    // Kept alive with the table, so that the driver named by address is this one.
    if (std::find(table->shared_with_.begin(), table->shared_with_.end(), driver) == table->shared_with_.end()) {
      // The first pass leaves a driver out when earlier tables supplied every label it has in
      // common with this one, or when it has no labels.
      table->shared_with_.push_back(driver);
    }
    table->covered_.emplace_back(driver.get(), std::move(ranks));
  }
  return table;
}

const std::vector<std::size_t>* LabelTable::ranks_of(const LabelTable& driver) const noexcept {
  for (const auto& [table, ranks] : covered_) {
    if (table == &driver) return &ranks;
  }
  return nullptr;
}

bool LabelTable::keeps_alive(const LabelTable& other) const noexcept { return keeps_alive(other, kMaxBuildDepth); }

bool LabelTable::keeps_alive(const LabelTable& other, int depth) const noexcept {
  // Tested before the depth, so a table exactly kMaxBuildDepth links away is still found; one
  // further off is reported as not kept alive.
  if (this == &other) return true;
  // Tables are built over earlier ones, never round; the bound keeps a faulty chain from
  // running on.
  if (depth == 0) return false;
  return std::any_of(shared_with_.begin(), shared_with_.end(),
                     [&](const std::shared_ptr<const LabelTable>& over) { return over->keeps_alive(other, depth - 1); });
}

const LabelTable::ReportLayout* LabelTable::find_layout(std::span<const ReportPart> parts) const noexcept {
  // The acquire load pairs with the release store in keep_layout, so a node seen here is fully
  // built.
  for (const LayoutNode* node = layouts_.load(std::memory_order_acquire); node != nullptr; node = node->next) {
    if (same_parts(node->layout, parts)) return &node->layout;
  }
  return nullptr;
}

const LabelTable::ReportLayout* LabelTable::keep_layout(ReportLayout layout) const {
  const std::lock_guard lock(layouts_mutex);
  // Looked up again under the lock, because another thread may have kept the same parts since the
  // caller's own search. find_layout takes no lock itself, so this cannot deadlock.
  if (const ReportLayout* held = find_layout(layout.parts)) return held;
  if (layout_count_ == kMaxLayouts) return nullptr;
  // A relaxed load is enough, since the mutex already orders the writers.
  auto* node = new LayoutNode{std::move(layout), layouts_.load(std::memory_order_relaxed)};
  ++layout_count_;
  layouts_.store(node, std::memory_order_release);
  return &node->layout;
}

}  // namespace corvane
