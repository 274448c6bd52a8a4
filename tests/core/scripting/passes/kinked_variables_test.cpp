/*
 * Runs small scripts through kinked_variables and compares the names it returns with the expected
 * set. Each row holds a script as a list of event texts, which become coded events and then an
 * EventStream. Smooth rows expect an empty set, so they guard against marking too much as well as
 * too little.
 */
#include "scripting/passes/kinked_variables.hpp"

#include <gtest/gtest.h>

#include "support/script_support.hpp"

namespace corvane {

// A variable is kinked by what its value passes, in any event and through any variable it
// reads; the others stay smooth, whatever else the script computes.
TEST(KinkedVariables, AreThoseWhoseValuesPassAKink) {
  const struct {
    const char* name;
    std::vector<std::string> events;
    // Compared as a whole set, so a smooth variable reported as kinked fails just like a missed
    // one.
    std::set<std::string> kinked;
  } cases[] = {
      {"smooth arithmetic and payments",
       {"x = Df(\"2030-01-15\"); npv = pays 100 * x * x / exp(x) - ln(x) ** 2; npv += pow(x, 2); npv pays x;"},
       {}},
      {"arrays, means and loops over written ranges",
       {"a = [1, 2]; a.append(Df(\"2030-01-15\")); s = a[1] + a.mean(); for i in range(1, 3) { s += i; }"},
       {}},
      {"a max and what reads it", {"x = max(Df(\"2030-01-15\"), 0.5); y = 2 * x; z = Df(\"2031-01-15\");"}, {"x", "y"}},
      {"a read of a later event's kink",
       {"y = 0; w = 1;", "w = y + 1;", "y = min(Df(\"2030-01-15\"), 0.9);"},
       {"w", "y"}},
      {"branches", {"x = Df(\"2030-01-15\"); if x > 0.8 { a = 1; } else { b = pays 2; } c = x;"}, {"a", "b"}},
      {"a fif, a std and an appended kink",
       {"f = fif(Df(\"2030-01-15\") - 0.8, 1, 0, 0.01); s = [1, 2].std(); a = []; a.append(f); m = a.mean();"},
       {"a", "f", "m", "s"}},
      {"an element picked by a computed number", {"a = [1, 2]; k = Df(\"2030-01-15\"); x = a[k]; y = a[0];"}, {"x"}},
      {"a loop over a computed range",
       {"k = 2 * Df(\"2030-01-15\"); x = 0; for i in range(1, k) { x += i; } y = x + 1;"},
       {"i", "x", "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CodedEvent> coded;
    // Events fall on consecutive days from 2026-01-15. With three events, w reads y on the 16th
    // although y meets its min only on the 17th, and w is still expected.
    for (std::size_t k = 0; k < c.events.size(); ++k) coded.push_back({Date(2026, 1, 15) + static_cast<int>(k), c.events[k]});
    EXPECT_EQ(kinked_variables(EventStream::from_coded(coded)), c.kinked);
  }
}

}  // namespace corvane
