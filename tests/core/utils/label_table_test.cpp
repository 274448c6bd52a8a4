#include "utils/label_table.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(LabelTable, FixesTheByteOrderWithTiesInListOrderAndTellsWhetherLabelsRepeat) {
  const struct {
    const char* name;
    std::vector<std::string> labels;
    std::vector<std::size_t> order;
    bool distinct;
  } cases[] = {
      {"byte order, not length", {"SOFR 2Y", "SOFR 10Y", "EUR/USD"}, {2, 1, 0}, true},
      {"a repeat keeps list order", {"B", "A", "B", "A"}, {1, 3, 0, 2}, false},
      {"already sorted", {"A", "B"}, {0, 1}, true},
      {"empty", {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = LabelTable::make(c.labels);
    EXPECT_EQ(table->labels(), c.labels);
    EXPECT_EQ(std::vector<std::size_t>(table->sorted_order().begin(), table->sorted_order().end()), c.order);
    EXPECT_EQ(table->distinct(), c.distinct);
  }
}

}  // namespace
}  // namespace corvane
