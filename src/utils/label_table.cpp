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
}

std::shared_ptr<const LabelTable> LabelTable::make(std::vector<std::string> labels) {
  return std::make_shared<const LabelTable>(std::move(labels));
}

}  // namespace corvane
