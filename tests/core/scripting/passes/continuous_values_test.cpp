#include "scripting/passes/continuous_values.hpp"

#include <gtest/gtest.h>

#include "support/script_support.hpp"

namespace corvane {

// A variable moves continuously with the market through what the simulation answers after the
// evaluation date, in any event and through any variable that reads such a value, and through
// a loop over an array of such values; counts, flags and constants stay apart, whatever if
// or loop they are set in.
TEST(ContinuousValues, ReachesTheVariablesThatMoveContinuouslyWithTheMarket) {
  const Date today(2026, 1, 14);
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
      {"an if makes nothing continuous that it sets",
       {"f = Df(\"2030-01-15\"); g = f; if g > 0.9 { a = 1; if 1 > 0 { b = 2; } } else { c = 3; } d = 4;"},
       {"f", "g"}},
      {"counts and flags of a note",
       {"n = 0; alive = 1; L = RateIndex(\"SOFR\", \"2026-01-15\", \"2026-04-15\"); "
        "if alive == 1 and L < 0.035 { n = n + 1; alive = 0; red = 1; } v = 0; if n >= 3 { v = pays 100; }"},
       {"L", "v"}},
      {"a loop over an array of rates: its variable, not what its rounds count",
       {"k = 2 * Df(\"2030-01-15\"); s = 0; for i in range(1, k) { s = s + 1; } "
        "a = [Spot(\"S\"), 1]; for v in a { w = 1; if v > 1 { n = n + 1; } } m = 3; for j in range(1, m) { t = j; }"},
       {"a", "i", "k", "v"}},
      {"an element picked by a rate, and an appended read",
       {"a = [1, 2]; k = Df(\"2030-01-15\"); x = a[k]; y = a[0]; b = []; b.append(k); e = []; e.append(1);"},
       {"b", "k", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CodedEvent> coded;
    for (std::size_t k = 0; k < c.events.size(); ++k) coded.push_back({Date(2026, 1, 15) + static_cast<int>(k), c.events[k]});
    EXPECT_EQ(ContinuousValues(EventStream::from_coded(coded), today).variables(), c.reached);
  }
}

// On the evaluation date every path reads the same numbers: a count compared with three
// discount factors read then is decided as written.
TEST(ContinuousValues, ReadsOnTheEvaluationDateAreTheSameOnEveryPath) {
  const Date today(2026, 1, 15);
  const EventStream events = EventStream::from_coded(
      {{today, "z = Df(\"2030-01-15\"); bar = 3 * z; v = 0; v pays 1;"},
       {today + 1, "u = Df(\"2030-01-15\"); y = bar + 1;"}});
  EXPECT_EQ(ContinuousValues(events, today).variables(), (std::set<std::string>{"u"}));
  EXPECT_EQ(ContinuousValues(events, today - 1).variables(), (std::set<std::string>{"bar", "u", "v", "y", "z"}));
}

}  // namespace corvane
