#include "utils/spare_storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace corvane {
namespace {

// Each test lends its own storage type, so that no test finds a spare another left.
template <int Tag>
struct Scratch {
  std::vector<double> values;
};

template <int Tag>
void give_back(Scratch<Tag> scratch) {
  const std::uint64_t bytes = scratch.values.capacity() * sizeof(double);
  SpareStorage<Scratch<Tag>>::give_back(std::move(scratch), bytes);
}

TEST(SpareStorage, StorageGivenBackIsLentAgainWithItsBuffer) {
  using Spare = SpareStorage<Scratch<1>>;
  Scratch<1> first = Spare::take();
  EXPECT_EQ(first.values.capacity(), 0u);
  first.values.assign(1000, 1.0);
  const double* buffer = first.values.data();
  give_back(std::move(first));
  const Scratch<1> second = Spare::take();
  EXPECT_EQ(second.values.data(), buffer);
  EXPECT_EQ(second.values.capacity(), 1000u);
}

// A valuation nested in another must not write the storage its caller still uses.
TEST(SpareStorage, StorageInUseIsNotLentTwice) {
  using Spare = SpareStorage<Scratch<2>>;
  Scratch<2> seed;
  seed.values.assign(500, 1.0);
  give_back(std::move(seed));
  Scratch<2> outer = Spare::take();
  Scratch<2> inner = Spare::take();
  EXPECT_EQ(outer.values.capacity(), 500u);
  EXPECT_EQ(inner.values.capacity(), 0u);
  inner.values.assign(10, 2.0);
  const double* inner_buffer = inner.values.data();
  give_back(std::move(inner));
  give_back(std::move(outer));  // the spare is back already: this one is freed
  EXPECT_EQ(Spare::take().values.data(), inner_buffer);
  EXPECT_EQ(Spare::take().values.capacity(), 0u);
}

TEST(SpareStorage, StorageAboveTheCapIsFreed) {
  using Spare = SpareStorage<Scratch<3>>;
  Scratch<3> large;
  large.values.reserve(kMaxSpareBytes / sizeof(double) + 1);
  give_back(std::move(large));
  EXPECT_EQ(Spare::take().values.capacity(), 0u);
}

TEST(SpareStorage, EachThreadHasItsOwnSpare) {
  using Spare = SpareStorage<Scratch<4>>;
  Scratch<4> mine;
  mine.values.assign(100, 1.0);
  const double* buffer = mine.values.data();
  give_back(std::move(mine));
  std::size_t other_capacity = 1;
  std::thread other([&] {
    other_capacity = Spare::take().values.capacity();
    Scratch<4> theirs;
    theirs.values.assign(200, 2.0);
    give_back(std::move(theirs));  // freed with the thread
  });
  other.join();
  EXPECT_EQ(other_capacity, 0u);
  EXPECT_EQ(Spare::take().values.data(), buffer);
}

// The process's spare: given back on one thread and taken on another; a second taker finds
// none; the last storage given back is the one kept, and one above the cap is freed.
TEST(SharedSpareStorage, OneSpareForAllThreadsTheLastGivenBackKept) {
  using Spare = SharedSpareStorage<Scratch<5>>;
  const auto give = [](std::size_t n) {
    Scratch<5> scratch;
    scratch.values.assign(n, 1.0);
    const double* buffer = scratch.values.data();
    Spare::give_back(std::move(scratch), n * sizeof(double));
    return buffer;
  };
  const double* given = nullptr;
  std::thread([&] { given = give(300); }).join();
  Scratch<5> taken = Spare::take();
  EXPECT_EQ(taken.values.data(), given);
  EXPECT_EQ(Spare::take().values.capacity(), 0u);

  (void)give(100);
  const double* last = give(200);
  EXPECT_EQ(Spare::take().values.data(), last);

  Scratch<5> large;
  large.values.reserve(kMaxSpareBytes / sizeof(double) + 1);
  Spare::give_back(std::move(large), (kMaxSpareBytes / sizeof(double) + 1) * sizeof(double));
  EXPECT_EQ(Spare::take().values.capacity(), 0u);
}

}  // namespace
}  // namespace corvane
