#include "results/sensitivity_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// The room a destroyed map gives back serves one later report at a time: never the list of
// a map still alive, nor one list twice.
TEST(SensitivityMap, ValueRoomNeverHandsOutAListStillInUse) {
  const SensitivityMap alive = SensitivityMap().with_instrument_keys({"A", "B"}).with_values({1.0, 2.0});
  { const SensitivityMap gone = SensitivityMap().with_instrument_keys({"C"}).with_values({3.0, 4.0, 5.0}); }
  std::vector<double> first = SensitivityMap::value_room(3);
  std::vector<double> second = SensitivityMap::value_room(3);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_NE(first.data(), second.data());
  EXPECT_NE(first.data(), alive.values().data());
  EXPECT_NE(second.data(), alive.values().data());
  first.assign({7.0, 8.0, 9.0});
  const SensitivityMap made = SensitivityMap().with_instrument_keys({"A", "B", "C"}).with_values(std::move(first));
  EXPECT_EQ(alive.values(), (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(made.values(), (std::vector<double>{7.0, 8.0, 9.0}));
}

// A map that outlives its thread's room (a thread-local one made before the room, so torn
// down after it) frees its own list rather than giving it to the room that is gone.
TEST(SensitivityMap, AMapOutlivingItsThreadsRoomFreesItsOwnList) {
  std::thread worker([] {
    thread_local SensitivityMap outliving;
    outliving = SensitivityMap().with_instrument_keys({"A"}).with_values({1.0});
    const std::vector<double> room = SensitivityMap::value_room(1);
    EXPECT_EQ(room.size(), 1u);
  });
  worker.join();
}

}  // namespace
}  // namespace corvane
