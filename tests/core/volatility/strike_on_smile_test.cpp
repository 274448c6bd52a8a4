#include "volatility/strike_on_smile.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {
namespace strike_on_smile_test {

// Each rule's strike, and its key on a smile keyed by strike and on one keyed by offset from
// the forward. The quotes of an offset smile are struck at F + x, so a caplet's Relative(x),
// struck at F (1 + x), reads it at F x.
TEST(StrikeOnSmile, EachRuleReadsItsOwnStrikeOrItsOffsetFromTheForward) {
  const double f = 0.0375;
  const struct {
    std::string name;
    Strike rule;
    RelativeStrike relative;
    double strike;
    double by_strike;
    double by_offset;
  } cases[] = {
      {"absolute", Strike::absolute(0.04), RelativeStrike::AddedToForward, 0.04, 0.04, 0.04 - f},
      {"absolute, caplet", Strike::absolute(0.04), RelativeStrike::ScalingForward, 0.04, 0.04, 0.04 - f},
      {"ATM", Strike::atm(), RelativeStrike::AddedToForward, f, f, 0.0},
      {"ATM, caplet", Strike::atm(), RelativeStrike::ScalingForward, f, f, 0.0},
      {"relative added", Strike::relative(0.01), RelativeStrike::AddedToForward, 0.01 + f, 0.01 + f, 0.01},
      {"relative scaling", Strike::relative(0.2), RelativeStrike::ScalingForward, f * 1.2, f * 1.2, f * 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double strike = rule_strike(c.rule, c.relative, f);
    EXPECT_EQ(strike, c.strike);
    EXPECT_EQ(smile_key(c.rule, c.relative, f, strike, SmileKeying::Strike), c.by_strike);
    EXPECT_EQ(smile_key(c.rule, c.relative, f, strike, SmileKeying::ForwardOffset), c.by_offset);
  }
}

}  // namespace strike_on_smile_test
}  // namespace
}  // namespace corvane
