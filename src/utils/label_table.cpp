#include "utils/label_table.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace corvane {

LabelTable::LabelTable(std::vector<std::string> labels) : labels_(std::move(labels)), sorted_order_(labels_.size()) {
  std::iota(sorted_order_.begin(), sorted_order_.end(), std::size_t{0});
  std::stable_sort(sorted_order_.begin(), sorted_order_.end(),
                   [&](std::size_t a, std::size_t b) { return labels_[a] < labels_[b]; });
  distinct_ = std::adjacent_find(sorted_order_.begin(), sorted_order_.end(), [&](std::size_t a, std::size_t b) {
                return labels_[a] == labels_[b];
              }) == sorted_order_.end();
  keys_.reserve(labels_.size());
  for (const std::string& label : labels_) keys_.push_back(&label);
}

std::shared_ptr<const LabelTable> LabelTable::make(std::vector<std::string> labels) {
  return std::make_shared<const LabelTable>(std::move(labels));
}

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
      const auto at = std::lower_bound(other_order.begin(), other_order.end(), label,
                                       [&](std::size_t k, const std::string& text) { return other->labels_[k] < text; });
      if (at == other_order.end() || other->labels_[*at] != label) continue;
      // The other table's own key: a label it took from a third table stays that one's.
      table->keys_[i] = other->keys_[*at];
      used = true;
    }
    if (used) table->shared_with_.push_back(other);
  }
  return table;
}

}  // namespace corvane
