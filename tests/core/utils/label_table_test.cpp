#include "utils/label_table.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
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
    ASSERT_EQ(table->ranks().size(), c.order.size());
    ASSERT_EQ(table->sorted_keys().size(), c.order.size());
    for (std::size_t r = 0; r < c.order.size(); ++r) {
      EXPECT_EQ(table->ranks()[c.order[r]], r);
      EXPECT_EQ(table->sorted_keys()[r], table->keys()[c.order[r]]);
    }
  }
}

TEST(LabelTable, ReportsSharedLabelsUnderTheStringsOfTheTablesItIsBuiltOver) {
  auto driver = LabelTable::make({"SOFR 2Y", "SOFR 1Y"});
  const auto fx = LabelTable::make({"EUR/USD", "SOFR 1Y"});
  // Taken from the first table holding it: "SOFR 1Y" from the driver, not from fx.
  const auto second = LabelTable::make({"SOFR 1Y", "EUR/USD"}, std::vector{driver, fx});
  const auto collateral = LabelTable::make({"EUR 1Y", "SOFR 1Y", "EUR/USD", "SOFR 5Y", "SOFR 2Y"},
                                           std::vector<std::shared_ptr<const LabelTable>>{nullptr, second, driver});

  EXPECT_EQ(second->keys()[0], &driver->labels()[1]);
  EXPECT_EQ(second->keys()[1], &fx->labels()[0]);
  // A label taken through an intermediate table is the original table's string.
  EXPECT_EQ(collateral->keys()[1], &driver->labels()[1]);
  EXPECT_EQ(collateral->keys()[2], &fx->labels()[0]);
  EXPECT_EQ(collateral->keys()[4], &driver->labels()[0]);
  EXPECT_EQ(collateral->keys()[0], &collateral->labels()[0]);
  EXPECT_EQ(collateral->keys()[3], &collateral->labels()[3]);
  ASSERT_EQ(collateral->keys().size(), collateral->labels().size());
  for (std::size_t i = 0; i < collateral->size(); ++i) EXPECT_EQ(*collateral->keys()[i], collateral->labels()[i]);
  EXPECT_EQ(std::vector<std::size_t>(collateral->sorted_order().begin(), collateral->sorted_order().end()),
            (std::vector<std::size_t>{0, 2, 1, 4, 3}));
  // Laid out in order from the shared strings, not the table's own copies.
  EXPECT_EQ(std::vector<const std::string*>(collateral->sorted_keys().begin(), collateral->sorted_keys().end()),
            (std::vector<const std::string*>{collateral->keys()[0], collateral->keys()[2], collateral->keys()[1],
                                             collateral->keys()[4], collateral->keys()[3]}));
  EXPECT_EQ(collateral->sorted_keys()[2], &driver->labels()[1]);

  // The shared strings outlive the tables the caller held.
  const std::string* shared = collateral->keys()[1];
  const std::weak_ptr<const LabelTable> gone = driver;
  driver.reset();
  EXPECT_FALSE(gone.expired());
  EXPECT_EQ(*shared, "SOFR 1Y");
}

TEST(LabelTable, RanksADriverItHoldsWholeAndNoOther) {
  const auto driver = LabelTable::make({"OIS 2Y", "OIS 1Y", "OIS 10Y"});
  const auto partial = LabelTable::make({"OIS 1Y", "OIS 5Y"});
  const auto repeating = LabelTable::make({"OIS 1Y", "OIS 1Y"});
  const auto bystander = LabelTable::make({"EUR/USD"});
  // Sorted: EUR/USD, FXF 1Y, OIS 10Y, OIS 1Y, OIS 2Y.
  const auto collateral = LabelTable::make({"OIS 1Y", "FXF 1Y", "OIS 2Y", "EUR/USD", "OIS 10Y"},
                                           std::vector{driver, partial, repeating});
  ASSERT_NE(collateral->ranks_of(*driver), nullptr);
  EXPECT_EQ(*collateral->ranks_of(*driver), (std::vector<std::size_t>{4, 3, 2}));
  for (std::size_t j = 0; j < driver->size(); ++j) {
    EXPECT_EQ(collateral->labels()[collateral->sorted_order()[(*collateral->ranks_of(*driver))[j]]],
              driver->labels()[j]);
  }
  EXPECT_EQ(collateral->ranks_of(*partial), nullptr);  // "OIS 5Y" is not in it
  EXPECT_EQ(collateral->ranks_of(*repeating), nullptr);
  EXPECT_EQ(collateral->ranks_of(*bystander), nullptr);  // holds its label, but was not built over it
  // A table that repeats a label ranks nothing: a driver's entry would have two places.
  const auto repeats = LabelTable::make({"OIS 1Y", "OIS 2Y", "OIS 10Y", "OIS 1Y"}, std::vector{driver});
  EXPECT_EQ(repeats->ranks_of(*driver), nullptr);
}

TEST(LabelTable, KeepsAliveItselfAndTheTablesItWasBuiltOverAtAnyDepth) {
  const auto driver = LabelTable::make({"OIS 1Y", "OIS 2Y"});
  const auto middle = LabelTable::make({"OIS 1Y", "FXF 1Y"}, std::vector{driver});
  const auto top = LabelTable::make({"FXF 1Y", "XCY 1Y"}, std::vector{middle});
  // Built over, but sharing no label: not kept.
  const auto stranger = LabelTable::make({"JPY 1Y"});
  const auto unshared = LabelTable::make({"EUR 1Y"}, std::vector{stranger});
  EXPECT_TRUE(top->keeps_alive(*top));
  EXPECT_TRUE(top->keeps_alive(*middle));
  EXPECT_TRUE(top->keeps_alive(*driver));  // through middle, which holds "OIS 1Y" from it
  EXPECT_FALSE(driver->keeps_alive(*top));
  EXPECT_FALSE(unshared->keeps_alive(*stranger));
}

// Layouts are found by the very parts (here strings) of their entries in order; the first one kept for
// some entries stays, from whichever thread; a table keeps a bounded number.
TEST(LabelTable, KeepsOneLayoutPerListOfEntriesUpToABound) {
  const auto table = LabelTable::make({"B", "A"});
  const std::string other_a = "A";
  // Entries named one by one, each a part of its own.
  const auto parts = [](const std::vector<const std::string*>& entries) {
    std::vector<LabelTable::ReportPart> out;
    for (const std::string* entry : entries) out.push_back({entry, 0});
    return out;
  };
  const auto layout = [&](const std::vector<const std::string*>& entries) {
    LabelTable::ReportLayout made;
    made.parts = parts(entries);
    return made;
  };
  const auto keys = table->keys();
  EXPECT_EQ(table->find_layout(parts({keys[0], keys[1]})), nullptr);
  const LabelTable::ReportLayout* kept = table->keep_layout(layout({keys[0], keys[1]}));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(table->find_layout(parts({keys[0], keys[1]})), kept);
  EXPECT_EQ(table->find_layout(parts({keys[1], keys[0]})), nullptr);  // another order
  EXPECT_EQ(table->find_layout(parts({keys[0], &other_a})), nullptr);  // the same text, another string
  EXPECT_EQ(table->find_layout(parts({keys[0]})), nullptr);
  EXPECT_EQ(table->keep_layout(layout({keys[0], keys[1]})), kept);  // the first stays

  // A layout naming another table's strings applies only while that table lives: after it,
  // the same addresses may hold other texts.
  auto source = LabelTable::make({"C"});
  LabelTable::ReportLayout watched = layout({keys[1], source->keys()[0]});
  watched.sources.push_back(source);
  const std::vector<LabelTable::ReportPart> entries = watched.parts;
  ASSERT_NE(table->keep_layout(std::move(watched)), nullptr);
  EXPECT_NE(table->find_layout(entries), nullptr);
  source.reset();
  EXPECT_EQ(table->find_layout(entries), nullptr);

  // Threads keeping and finding the same few layouts at once each see one per list.
  const auto many = LabelTable::make({"X"});
  const std::string* x = many->keys()[0];
  std::vector<std::thread> threads;
  std::vector<std::vector<const LabelTable::ReportLayout*>> seen(4);
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t n = 1; n <= 20; ++n) {
        const std::vector<const std::string*> entries(n, x);
        const LabelTable::ReportLayout* found = many->find_layout(parts(entries));
        seen[t].push_back(found != nullptr ? found : many->keep_layout(layout(entries)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    const LabelTable::ReportLayout* found = many->find_layout(parts(std::vector<const std::string*>(n, x)));
    // The first sixteen lists are kept, the rest are not.
    EXPECT_EQ(found != nullptr, n <= 16);
    for (const auto& thread_seen : seen) EXPECT_EQ(thread_seen[n - 1], found);
  }
}

}  // namespace
}  // namespace corvane
