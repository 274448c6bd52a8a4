#include "scripting/passes/path_dependence.hpp"

#include <gtest/gtest.h>

#include "support/script_support.hpp"

namespace corvane {

// The path reaches a variable through what the simulation answers, through a smoothed if's
// blend and through a loop over what it reaches, in any event and through any variable that
// reads such a value; counters, constants and what crisp ifs write of them stay unreached.
TEST(PathDependence, ReachesTheVariablesWhoseValuesDifferFromPathToPath) {
  const struct {
    const char* name;
    std::vector<std::string> events;
    std::set<std::string> reached;
  } cases[] = {
      {"a count of periods and a tier picked by it",
       {"c = 0; rate = 0.01; for i in range(1, 10) { if i >= 5 { c = c + 1; rate = 0.02; } } "
        "n = 1000000; a = [1, 2]; m = a.mean() + a[c - 4];"},
       {}},
      {"market reads, payments and what reads them, in any event",
       {"y = 0; w = y + 1;", "y = Df(\"2030-01-15\") * 2; npv = 0; npv pays 100; s = Spot(\"S\"); f = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\");"},
       {"f", "npv", "s", "w", "y"}},
      {"everything a smoothed if writes, constants and nested crisp ifs too",
       {"f = Df(\"2030-01-15\"); g = f; if g > 0.9 { a = 1; if 1 > 0 { b = 2; } } else { c = 3; } d = 4;"},
       {"a", "b", "c", "f", "g"}},
      {"a crisp if keeps what it writes as it is given",
       {"x = 0; y = 0; for i in range(1, 3) { if i >= 2 { x = Df(\"2030-01-15\"); y = 1; } }"},
       {"x"}},
      {"a loop over a range or an array the path reaches",
       {"k = 2 * Df(\"2030-01-15\"); s = 0; for i in range(1, k) { s = s + 1; } "
        "a = [Spot(\"S\"), 1]; for v in a { w = 1; } n = 3; for j in range(1, n) { t = j; }"},
       {"a", "i", "k", "s", "v", "w"}},
      {"an element picked by what the path reaches, and an appended read",
       {"a = [1, 2]; k = Df(\"2030-01-15\"); x = a[k]; y = a[0]; b = []; b.append(k); e = []; e.append(1);"},
       {"b", "k", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CodedEvent> coded;
    for (std::size_t k = 0; k < c.events.size(); ++k) coded.push_back({Date(2026, 1, 15) + static_cast<int>(k), c.events[k]});
    EXPECT_EQ(PathDependence(EventStream::from_coded(coded)).variables(), c.reached);
  }
}

}  // namespace corvane
