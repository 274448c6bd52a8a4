// LabelTable: a list of input labels (a curve's quote identifiers, a surface's node
// labels) that never changes once built, with their ascending byte order worked out once.
// The objects that label their inputs and every sensitivity result reported under those
// labels share one table, so a valuation's report points at these strings instead of
// copying each of them, and merging reports walks orders fixed here.
//
//   auto table = LabelTable::make({"SOFR 2Y", "SOFR 1Y"});  // sorted_order(): {1, 0}
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace corvane {

class LabelTable {
 public:
  explicit LabelTable(std::vector<std::string> labels);
  [[nodiscard]] static std::shared_ptr<const LabelTable> make(std::vector<std::string> labels);

  const std::vector<std::string>& labels() const noexcept { return labels_; }
  std::size_t size() const noexcept { return labels_.size(); }
  // Positions into labels() in ascending byte order of the label, ties in list order.
  std::span<const std::size_t> sorted_order() const noexcept { return sorted_order_; }
  // Whether no label repeats.
  bool distinct() const noexcept { return distinct_; }

 private:
  std::vector<std::string> labels_;
  std::vector<std::size_t> sorted_order_;
  bool distinct_ = true;
};

}  // namespace corvane
