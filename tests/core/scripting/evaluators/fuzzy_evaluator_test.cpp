#include "scripting/evaluators/fuzzy_evaluator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "ad/tape_scopes.hpp"
#include "scripting/evaluators/smoothing.hpp"
#include "support/script_support.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

const Date kFuzzyDate(2025, 6, 30);

struct FuzzyRun {
  std::map<std::string, Value> values;
  std::optional<Dual> captured;
  std::vector<RecordedPayment> recorded;
  std::size_t branches = 0;
  std::optional<std::size_t> drawn_event;
};

// One event run smoothed on spots s (index 0) and k (index 1); payments are worth their
// amount (unit discount factor and numeraire).
FuzzyRun run_fuzzy(const std::string& script, double s, double k, std::optional<std::size_t> target = std::nullopt,
                   std::size_t branch_limit = FuzzyEvaluator::kMaxBranches, std::uint64_t path_key = 0) {
  const CompiledScript c = compile_script({{kFuzzyDate, "s = Spot(\"S\"); k = Spot(\"K\"); " + script}});
  std::vector<SimulationData> scenario = flat_script_scenario(c, {.discount = 1.0});
  scenario[0].spots = {Dual::constant(s), Dual::constant(k)};
  FuzzyEvaluator evaluator(c.names.size(), c.level_sizes, c.ramp_scale);
  evaluator.set_branch_limit(branch_limit);
  evaluator.set_path_key(path_key);
  evaluator.set_scenario(&scenario);
  evaluator.set_payment_target(target);
  evaluator.set_payment_recording(true);
  FuzzyRun run{evaluator.visit_events(c.events, c.names), evaluator.captured_payment(), evaluator.recorded_payments(),
               evaluator.branches_run(), evaluator.drawn_event()};
  return run;
}

double fuzzy_value(const std::string& script, double s, double k, const std::string& variable = "x") {
  return run_fuzzy(script, s, k).values.at(variable).as_number().value();
}

std::string fuzzy_failure(const std::string& script, double s = 100.0, double k = 100.5,
                          std::size_t branch_limit = FuzzyEvaluator::kMaxBranches) {
  return script_failure_text([&] { (void)run_fuzzy(script, s, k, std::nullopt, branch_limit); });
}

// s > k at 100 against 100.5: the difference -0.5 inside the ramp 2 % of 100.5 wide.
const double kP = (-0.5 + 1.005) / 2.01;

}  // namespace

// The path goes on as two branches, weighted p and 1 - p, whose values it sums so weighted.
TEST(FuzzyEvaluator, AnUncertainComparisonSplitsThePathIntoWeightedBranches) {
  const std::string payoff = "x = 5; if s > k { x = s - k; } else { x = 0; } ";
  const FuzzyRun split = run_fuzzy(payoff + "z = 0; if x == 0 { z = 1; }", 100.0, 100.5);
  EXPECT_EQ(split.branches, 2u);
  EXPECT_NEAR(split.values.at("x").as_number().value(), kP * -0.5, 1e-12);
  EXPECT_NEAR(split.values.at("z").as_number().value(), 1.0 - kP, 1e-12);
  EXPECT_EQ(run_fuzzy(payoff + "z = 0; if x == 0 { z = 1; }", 110.0, 100.0).branches, 1u);
  // Where nothing reads x to decide, the if blends it into the same number, in one run.
  const FuzzyRun blended = run_fuzzy(payoff, 100.0, 100.5);
  EXPECT_EQ(blended.branches, 1u);
  EXPECT_FALSE(blended.drawn_event);
  EXPECT_NEAR(blended.values.at("x").as_number().value(), kP * -0.5, 1e-12);
  // Beyond the half-width only the then-statements run.
  EXPECT_DOUBLE_EQ(run_fuzzy(payoff, 110.0, 100.0).values.at("x").as_number().value(), 10.0);
  // A tent: 1 at equality, 0 at half the width.
  const std::string tent = "x = 0; if s == k { x = 1; } else { x = 2; }";
  EXPECT_DOUBLE_EQ(run_fuzzy(tent, 100.0, 100.0).values.at("x").as_number().value(), 1.0);
  EXPECT_DOUBLE_EQ(run_fuzzy(tent, 100.0, 99.0).values.at("x").as_number().value(), 2.0);
  EXPECT_NEAR(run_fuzzy("x = 0; if s != k { x = 1; }", 100.0, 99.5).values.at("x").as_number().value(), 0.5, 1e-12);
  // Both operands 0: the floor width of 1e-8.
  EXPECT_NEAR(run_fuzzy("x = 0; if s > k { x = 1; }", 2.5e-9, 0.0).values.at("x").as_number().value(), 0.75, 1e-9);
}

// A comparison of numbers that do not move continuously with the market is decided as
// written, alone or beside a smoothed one, so a count of periods comes out whole and > differs
// from >=.
TEST(FuzzyEvaluator, DecidesExactlyTheComparisonsOfNumbersThatDoNotMove) {
  const double p = kP;
  const struct {
    std::string_view script;
    double x;
  } cases[] = {
      {"x = 0; for i in range(1, 10) { if i >= 5 { x = x + 1; } }", 6.0},
      {"x = 0; for i in range(1, 10) { if i > 5 { x = x + 1; } }", 5.0},
      {"x = 0; for i in range(1, 10) { if i <= 5 { x = x + 1; } }", 5.0},
      {"x = 0; for i in range(1, 10) { if i == 5 { x = x + 1; } }", 1.0},
      {"x = 0; for i in range(1, 10) { if i != 5 { x = x + 1; } }", 9.0},
      {"x = 0; n = 1000000; if n > 995000 { x = 1; }", 1.0},
      {"x = 0; if 0.04 >= 0.0401 { x = 1; }", 0.0},
      // One branch runs, so it may append to an array, which no blend could.
      {"a = []; for i in range(1, 4) { if i > 2 { a.append(i); } } x = a.mean();", 3.5},
      {"x = 0; if s > k and 2 >= 2 { x = 1; }", p},
      {"x = 0; if s > k and 2 > 2 { x = 1; }", 0.0},
      {"x = 0; if 1 < 2 or s > k { x = 1; }", 1.0},
      {"x = 0; if 2 < 1 or s > k { x = 1; }", p},
      {"x = 0; if s > k { if 1 >= 1 { x = 1; } }", p},
      {"x = 0; for i in range(1, 2) { if i >= 2 { if s > k { x = 1; } } }", p},
      {"y = 0; for i in range(1, 2) { if i >= 2 { y = s; } } x = 0; if y > k { x = 1; }", p},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_NEAR(run_fuzzy(std::string(c.script), 100.0, 100.5).values.at("x").as_number().value(), c.x, 1e-12);
  }
}

// A count or a flag a smoothed if sets is whole on each branch, so a comparison of it holds or
// not there as written, a tie included: n is 1 on the branch where s > k (weight p) and 0 on
// the other, and the comparisons of n come out as the crisp decisions weighted by p.
TEST(FuzzyEvaluator, CountsAndFlagsAreWholeOnEveryBranch) {
  const std::string certain = "n = 0; if s > 1 { n = n + 1; } x = 0; ";
  const std::string split = "n = 0; if s > k { n = n + 1; } x = 0; ";
  const struct {
    std::string script;
    double x;
  } cases[] = {
      {certain + "if n >= 1 { x = 1; }", 1.0},
      {certain + "if n > 1 { x = 1; }", 0.0},
      {certain + "if n <= 1 { x = 1; }", 1.0},
      {certain + "if n < 1 { x = 1; }", 0.0},
      {certain + "if n == 1 { x = 1; }", 1.0},
      {certain + "if n != 1 { x = 1; }", 0.0},
      {split + "if n >= 1 { x = 1; }", kP},
      {split + "if n > 0.99 { x = 1; }", kP},
      {split + "if n < 1 { x = 1; }", 1.0 - kP},
      {split + "if n == 0 { x = 1; }", 1.0 - kP},
      {split + "if n != 0 { x = 1; }", kP},
      {"if s > k { n = 3; } else { n = 2; } x = 0; if n > 2.99 { x = 1; }", kP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_NEAR(fuzzy_value(c.script, 100.0, 100.5), c.x, 1e-12);
  }
}

// A note redeemed where the flag it guards with still says alive is redeemed once on every
// branch, whichever way the guard is written: the redemptions and what stays alive add up to 1.
TEST(FuzzyEvaluator, ANoteRedeemsOnceOnEveryBranch) {
  for (const std::string guard : {"alive == 1", "alive > 0.5", "alive >= 1", "alive != 0"}) {
    SCOPED_TRACE(guard);
    const std::string note = "alive = 1; red = 0; t = 0.995 * s; u = 0.998 * s; "
                             "if " + guard + " and t > k { red = red + 1; alive = 0; } "
                             "if " + guard + " and u > k { red = red + 1; alive = 0; } x = red + alive;";
    const FuzzyRun run = run_fuzzy(note, 100.0, 100.0);
    EXPECT_EQ(run.branches, 3u);
    const double p1 = (-0.5 + 1.0) / 2.0;  // 99.5 against 100, a ramp 2 wide
    const double p2 = (-0.2 + 1.0) / 2.0;
    EXPECT_NEAR(run.values.at("red").as_number().value(), p1 + (1.0 - p1) * p2, 1e-12);
    EXPECT_NEAR(run.values.at("x").as_number().value(), 1.0, 1e-12);
  }
}

// The same comparison of the same numbers met again on a branch, written twice, turned round,
// or recounted by a loop over the values kept so far, takes the branch's decision.
TEST(FuzzyEvaluator, ABranchDecidesAComparisonOnce) {
  const struct {
    std::string script;
    double x;
    std::size_t branches;
  } cases[] = {
      {"x = 0; y = 0; if s > k { x = 1; } if s > k { y = 1; } x = x * y;", kP, 2},
      {"x = 0; if s > k { x = 1; } if k >= s { x = x + 10; } if x > 100 { }", kP + 10.0 * (1.0 - kP), 2},
      {"kept = [s]; n = 0; for v in kept { if v > k { n = n + 1; } } kept.append(s); n = 0; "
       "for v in kept { if v > k { n = n + 1; } } x = 0; if n == 2 { x = 1; }", kP, 2},
      {"x = 0; t = 0.996 * s; if s > k { x = 1; } if t > 99.5 { x = x + 1; } if x > 100 { }",
       kP + (0.1 + 0.996) / 1.992, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const FuzzyRun run = run_fuzzy(c.script, 100.0, 100.5);
    EXPECT_NEAR(run.values.at("x").as_number().value(), c.x, 1e-12);
    EXPECT_EQ(run.branches, c.branches);
  }
}

// A number on its bound ties with it: the comparison holds or not as written, never half, however
// the bound is written (a min, a max, a collar, an if, an array summed in a loop). What was capped
// ramps, centred, on the min's or max's own comparison of its arguments (2 % of the larger wide),
// on which the comparison at the bound then agrees: min(s, 100.5) >= 100.5 as s >= 100.5 does,
// half a unit into a ramp 2.01 wide, and never for >.
TEST(FuzzyEvaluator, ANumberOnItsBoundDecidesAsWrittenAndWhatWasCappedRampsCentred) {
  const double centred = kP;
  // A TARN's acc + min(c, 0.1 - acc) >= 0.1 with acc 0.02 and c = s / 1250: the min compares c with
  // 0.08 in a ramp 2 % of 0.08 wide; c is 0.08 - 0.0001 at s = 99.875 and 0.08 + 0.0002 at 100.25.
  const auto target = [](double c) {
    const double width = 0.02 * std::fmax(c, 0.08);
    return std::clamp((c - 0.08 + width / 2) / width, 0.0, 1.0);
  };
  const struct {
    std::string script;
    double s;
    double x;
  } cases[] = {
      {"a = min(s, 100.5); x = 0; if a >= 100.5 { x = 1; }", 100.0, centred},
      {"a = min(s, 100.5); x = 0; if a == 100.5 { x = 1; }", 100.0, centred},
      {"a = min(s, 100.5); x = 0; if a > 100.5 { x = 1; }", 101.0, 0.0},
      {"a = max(s, 100.5); x = 0; if a <= 100.5 { x = 1; }", 101.0, 1.0 - (0.5 + 1.01) / 2.02},
      {"a = max(s, 100.5); x = 0; if a < 100.5 { x = 1; }", 100.0, 0.0},
      {"a = min(s, 100.5); x = 0; if a >= 100.5 { x = 1; }", 110.0, 1.0},
      {"a = min(100.5, s); x = 0; if a >= 100.5 { x = 1; }", 100.0, centred},
      {"a = min(max(s, 90), 100.5); x = 0; if a >= 100.5 { x = 1; }", 100.0, centred},
      {"a = max(min(s, 100.5), 90); x = 0; if a >= 100.5 { x = 1; }", 100.0, centred},
      {"a = min(max(s, 100.5), 120); x = 0; if a <= 100.5 { x = 1; }", 100.0, 1.0 - centred},
      {"a = s; if a > 100.5 { a = 100.5; } x = 0; if a >= 100.5 { x = 1; }", 100.0, centred},
      {"paid = [min(s, 100.5)]; a = 0; for p in paid { a = a + p; } x = 0; if a >= 100.5 { x = 1; }", 100.0, centred},
      {"acc = 0.02; c = s / 1250; a = min(c, 0.1 - acc); x = 0; if acc + a >= 0.1 { x = 1; } acc = acc + a;", 99.875,
       target(99.875 / 1250)},
      {"acc = 0.02; c = s / 1250; a = min(c, 0.1 - acc); acc = acc + a; x = 0; if acc >= 0.1 { x = 1; }", 99.875,
       target(99.875 / 1250)},
      {"acc = 0.02; c = s / 1250; a = min(c, 0.1 - acc); acc += a; x = 0; if acc >= 0.1 { x = 1; }", 100.25,
       target(100.25 / 1250)},
      {"acc = 0.02; c = s / 1250; a = min(c, 0.1 - acc); acc += a; x = 0; if acc >= 0.1 { x = 1; }", 102.5, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script + " at " + std::to_string(c.s));
    EXPECT_NEAR(fuzzy_value(c.script, c.s, 100.5), c.x, 1e-9);
  }
  // Far from the kink, the number sits on its bound on every path, and decides as written.
  const struct {
    std::string script;
    double x;
  } ties[] = {
      {"c = min(s + 1, 0.06); x = 0; if c >= 0.06 { x = 1; }", 1.0},
      {"c = min(max(s + 1, 0), 0.06); x = 0; if c >= 0.06 { x = 1; }", 1.0},
      {"c = max(min(s + 1, 0.06), 0); x = 0; if c >= 0.06 { x = 1; }", 1.0},
      {"c = s + 1; if c > 0.06 { c = 0.06; } x = 0; if c >= 0.06 { x = 1; }", 1.0},
      {"c = min(max(s - 1000, 0), 0.06); x = 0; if c <= 0 { x = 1; }", 1.0},
      {"c = min(max(s - 1000, 0), 0.06); x = 0; if c < 0 { x = 1; }", 0.0},
      {"c = min(s + 1, 0.06); x = 0; if c > 0.06 { x = 1; }", 0.0},
  };
  for (const auto& c : ties) {
    SCOPED_TRACE(c.script);
    EXPECT_NEAR(fuzzy_value(c.script, 100.0, 100.5), c.x, 1e-12);
  }
}

// Where the path's numbers do not bear out the constant difference the analysis wrote, the
// comparison takes the centred ramp on its own difference.
TEST(FuzzyEvaluator, AConstantThePathDoesNotBearOutGivesWayToTheCentredRamp) {
  CompiledScript c = compile_script({{kFuzzyDate, "s = Spot(\"S\"); x = 0; if s >= 100.5 { x = 1; }"}});
  std::function<void(Node&)> reshape = [&](Node& node) {
    if (node.kind() == NodeKind::SuperiorOrEqual) node.set_fixed_difference(5.0);
    if (node.is_leaf()) return;
    for (Node& child : node.kind() == NodeKind::If ? node.if_children() : node.children_mut()) reshape(child);
  };
  for (Event& e : c.events.events()) reshape(e.root);
  std::vector<SimulationData> scenario = flat_script_scenario(c, {.discount = 1.0});
  scenario[0].spots = {Dual::constant(100.0)};
  FuzzyEvaluator evaluator(c.names.size(), c.level_sizes, c.ramp_scale);
  evaluator.set_scenario(&scenario);
  EXPECT_NEAR(evaluator.visit_events(c.events, c.names).at("x").as_number().value(), kP, 1e-12);
}

// A payment made before the path splits is made once, not once a branch: each branch after the
// first runs from the start, and leaves uncounted what the branches before it counted.
TEST(FuzzyEvaluator, APaymentBeforeASplitIsMadeOnce) {
  const std::string note = "x = 0; pays 10; if s > k { pays 100; x = 1; } else { pays 50; } pays 1; if x > 0 { }";
  const FuzzyRun run = run_fuzzy(note, 100.0, 100.5, 0);
  EXPECT_EQ(run.branches, 2u);
  ASSERT_TRUE(run.captured);
  EXPECT_NEAR(run.captured->value(), 10.0, 1e-12);
  double amount = 0.0;
  for (const RecordedPayment& p : run.recorded) amount += p.amount;
  EXPECT_NEAR(amount, 10.0 + 100.0 * kP + 50.0 * (1.0 - kP) + 1.0, 1e-12);
  EXPECT_NEAR(run_fuzzy(note, 100.0, 100.5, 3).captured->value(), 1.0, 1e-12);
}

// A path holds at most as many branches as the limit; past it the way of a further uncertain
// comparison is drawn with its probability from the path's stream, so a count stays whole and the
// mean over paths is what all the branches give; the first event that drew is named.
TEST(FuzzyEvaluator, PastItsBranchLimitAPathDrawsItsWaysAndSaysWhere) {
  const std::string three = "n = 0; if s > k { n = n + 1; } t = 0.999 * s; if t > k { n = n + 1; } "
                            "u = 0.998 * s; if u > k { n = n + 1; } x = 0; if n >= 2 { x = 1; }";
  // 100, 99.9 and 99.8 against 100.05, each in a ramp 2 % of 100.05 wide.
  const auto ramp = [](double a) { return (a - 100.05 + 0.01 * 100.05) / (0.02 * 100.05); };
  const double p1 = ramp(100.0);
  const double p2 = ramp(99.9);
  const double p3 = ramp(99.8);
  const FuzzyRun all = run_fuzzy(three, 100.0, 100.05, std::nullopt, 8);
  EXPECT_EQ(all.branches, 8u);
  EXPECT_FALSE(all.drawn_event);
  const double n_all = p1 + p2 + p3;
  const double x_all = p1 * p2 + p1 * p3 + p2 * p3 - 2 * p1 * p2 * p3;
  EXPECT_NEAR(all.values.at("n").as_number().value(), n_all, 1e-12);
  EXPECT_NEAR(all.values.at("x").as_number().value(), x_all, 1e-12);
  const CompiledScript c = compile_script({{kFuzzyDate, "s = Spot(\"S\"); k = Spot(\"K\"); " + three}});
  std::vector<SimulationData> scenario = flat_script_scenario(c, {.discount = 1.0});
  scenario[0].spots = {Dual::constant(100.0), Dual::constant(100.05)};
  for (const std::size_t limit : {1, 2, 4}) {
    SCOPED_TRACE(limit);
    FuzzyEvaluator evaluator(c.names.size(), c.level_sizes, c.ramp_scale);
    evaluator.set_branch_limit(limit);
    evaluator.set_scenario(&scenario);
    double n_sum = 0.0;
    double x_sum = 0.0;
    constexpr int kKeys = 20000;
    for (int key = 0; key < kKeys; ++key) {
      evaluator.reset();
      evaluator.set_path_key(key);
      const std::map<std::string, Value> values = evaluator.visit_events(c.events, c.names);
      ASSERT_LE(evaluator.branches_run(), limit);
      ASSERT_EQ(evaluator.drawn_event(), 0u);
      const double n = values.at("n").as_number().value();
      if (limit == 1) {
        ASSERT_EQ(n, std::round(n));
      }
      n_sum += n / kKeys;
      x_sum += values.at("x").as_number().value() / kKeys;
    }
    // Each mean within four of its standard errors, the deviations at most 0.9 and 0.5.
    EXPECT_NEAR(n_sum, n_all, 4 * 0.9 / std::sqrt(kKeys));
    EXPECT_NEAR(x_sum, x_all, 4 * 0.5 / std::sqrt(kKeys));
  }
  // The same key draws the same ways.
  EXPECT_EQ(run_fuzzy(three, 100.0, 100.05, std::nullopt, 1, 7).values.at("n").as_number().value(),
            run_fuzzy(three, 100.0, 100.05, std::nullopt, 1, 7).values.at("n").as_number().value());
  // A split gives the way that holds half the branches and the way that fails what that one
  // left: a note redeemed where a comparison holds ends there, and the branch where it lives on
  // takes the rest, so three fixings in their ramps fit in four branches without a draw.
  const std::string note = "alive = 1; red = 0; t = 0.999 * s; u = 0.998 * s; "
                           "if alive == 1 and s > k { red = red + 1; alive = 0; } "
                           "if alive == 1 and t > k { red = red + 1; alive = 0; } "
                           "if alive == 1 and u > k { red = red + 1; alive = 0; } x = red + alive;";
  const FuzzyRun comb = run_fuzzy(note, 100.0, 100.05, std::nullopt, 4);
  EXPECT_EQ(comb.branches, 4u);
  EXPECT_FALSE(comb.drawn_event);
  EXPECT_NEAR(comb.values.at("x").as_number().value(), 1.0, 1e-12);
}

// A ramp is 2 % of the larger side wide times the script's ramp scale.
TEST(FuzzyEvaluator, TheRampScaleNarrowsEveryRamp) {
  const CompiledScript c = compile_script({{kFuzzyDate, "s = Spot(\"S\"); x = 0; if s > 100.5 { x = 1; }"}});
  std::vector<SimulationData> scenario = flat_script_scenario(c, {.discount = 1.0});
  scenario[0].spots = {Dual::constant(100.25)};
  for (const double scale : {1.0, 0.5, 0.25}) {
    SCOPED_TRACE(scale);
    FuzzyEvaluator evaluator(c.names.size(), c.level_sizes, scale);
    evaluator.set_scenario(&scenario);
    const double width = 0.02 * 100.5 * scale;
    EXPECT_NEAR(evaluator.visit_events(c.events, c.names).at("x").as_number().value(),
                std::clamp((-0.25 + width / 2) / width, 0.0, 1.0), 1e-12);
  }
}

// A flag set to true or false is read by an if as 1 and 0 are, and two branches that set it apart
// blend as 1 and 0 do where nothing decides on it.
TEST(FuzzyEvaluator, AFlagHeldAsTrueOrFalseIsReadAsWritten) {
  const struct {
    std::string script;
    double x;
  } cases[] = {
      {"alive = true; x = 0; if alive and s > k { x = 1; alive = false; } if alive { x = x + 10; }", kP + 10 * (1 - kP)},
      {"x = 1; ok = true; if ok { x = 3; }", 3.0},
      {"ok = false; n = 2; if n > 1 { ok = true; } x = 0; if ok { x = 1; }", 1.0},
      {"ok = false; x = 0; if s > k { ok = true; } if ok { x = 1; }", kP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_NEAR(fuzzy_value(c.script, 100.0, 100.5), c.x, 1e-12);
  }
}

TEST(FuzzyEvaluator, CallSpreadAndButterflyAreConstantOutsideTheirRamp) {
  Tape::start_recording();
  const Dual x(0.25);
  EXPECT_DOUBLE_EQ(c_spr(x, 1.0).value(), 0.75);
  EXPECT_DOUBLE_EQ(bfly(x, 1.0).value(), 0.5);
  EXPECT_FALSE(c_spr(Dual(2.0), 1.0).has_node());
  EXPECT_FALSE(bfly(Dual(-2.0), 1.0).has_node());
  const std::size_t before = Tape::size();
  const Dual ramp = c_spr(x, 1.0);
  EXPECT_EQ(Tape::size(), before + 1);
  Tape::set_mark();
  ramp.backward_to_mark();
  Tape::propagate_mark_to_start();
  EXPECT_DOUBLE_EQ(v_part(x.adjoint()), 1.0);
  Tape::stop_recording();
}

TEST(FuzzyEvaluator, PaymentsInABranchAreWeightedByItsProbability) {
  // p = 0.4 for 99.8 against 100, p = 0.25 for 99.5 against 100: the inner then-branch
  // lies in the outer else-branch, so its payment carries 0.6 x 0.25.
  const std::string script =
      "x = 0; a = 0.998 * s; b = 0.995 * s; if a > k { x = 1; } else { if b > k { pays 100; } }";
  const FuzzyRun run = run_fuzzy(script, 100.0, 100.0, 0);
  ASSERT_TRUE(run.captured);
  EXPECT_NEAR(run.captured->value(), 15.0, 1e-9);
  ASSERT_EQ(run.recorded.size(), 1u);
  EXPECT_NEAR(run.recorded[0].amount, 15.0, 1e-9);
}

// A branch is a path: a value of another kind in one branch, or a number set in one only, is
// no error, and the path keeps what every branch left alike and the weighted numbers.
TEST(FuzzyEvaluator, TheBranchesLeaveWhatTheyHoldAlikeAndTheirWeightedNumbers) {
  const FuzzyRun run = run_fuzzy(
      "x = \"a\"; y = [1]; t = \"b\"; w = 0; if s > k { x = 1; y = [2]; z = 4; w = 1; } m = [3]; if w > 0 { }", 100.0,
      100.5);
  EXPECT_EQ(run.branches, 2u);
  EXPECT_EQ(run.values.at("x").kind(), Value::Kind::Empty);
  EXPECT_EQ(run.values.at("y").kind(), Value::Kind::Empty);
  EXPECT_EQ(run.values.at("t").as_string(), "b");
  EXPECT_EQ(run.values.at("m").elements().size(), 1u);
  EXPECT_NEAR(run.values.at("z").as_number().value(), 4.0 * kP, 1e-12);
}

TEST(FuzzyEvaluator, OpenCasesAreEvaluationErrorsNamingTheCulprit) {
  const struct {
    std::string_view script;
    std::string_view error;
  } cases[] = {
      // Only where an if blends do the numbers it assigns have to be numbers.
      {"x = \"a\"; if s > k { x = 1; }", "smoothed if: variable x holds a text, not a number"},
      {"x = [1]; if s > k { x = 1; }", "smoothed if: variable x holds an array, not a number"},
      {"if s > k { y = 1; }", "smoothed if: variable y is given a number in one branch only"},
      {"if s > k { } else { y = 1; }", "smoothed if: variable y is given a number in one branch only"},
      {"if s { }", "if condition expects a truth value, got a number"},
      {"if s > k { } y = [\"a\"].mean();", "statistic of empty array"},
      {"if \"a\" > s { }", "comparison left side produced no numeric value"},
      {"if s > \"a\" { }", "comparison right side produced no numeric value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string failure = fuzzy_failure(std::string(c.script), 100.0, 100.5);
    EXPECT_NE(failure.find(c.error), std::string::npos) << failure;
  }
}

// Both branches of an uncertain comparison run, so an index in either is checked as plainly.
TEST(FuzzyEvaluator, AnIndexInEitherBranchNamesNoElementBelowZero) {
  EXPECT_EQ(fuzzy_failure("a = [1, 2]; x = 0; if s > k { x = 1; } else { x = a[-1]; }"),
            "evaluating script event 0 dated 2025-06-30: Evaluation error: Array index -1 is out of bounds for 2 elements");
}

TEST(FuzzyEvaluator, AVariableFirstSetInBothBranchesIsTheirWeightedSum) {
  const FuzzyRun run = run_fuzzy("if s > k { y = 1; } else { y = 3; } if s > 1000 { z = 1; }", 100.0, 100.5);
  EXPECT_NEAR(run.values.at("y").as_number().value(), kP + 3 * (1 - kP), 1e-12);
  EXPECT_EQ(run.values.at("z").kind(), Value::Kind::Empty);
}

TEST(FuzzyEvaluator, SmoothedDigitalHasFiniteNonZeroSensitivity) {
  // Handed back empty, unmarked and not recording, for the tests that follow on this thread.
  const FreshTape tape(true);
  const CompiledScript c = compile_script({{kFuzzyDate, "s = Spot(\"S\"); v = 0; if s > 100 { v = 10; }"}});
  SimulationData data;
  data.spots = {Dual(100.4)};
  const std::vector<SimulationData> scenario{data};
  Tape::set_mark();
  FuzzyEvaluator evaluator(c.names.size(), c.level_sizes, c.ramp_scale);
  evaluator.set_scenario(&scenario);
  const auto values = evaluator.visit_events(c.events, c.names);
  values.at("v").as_number().backward_to_mark();
  Tape::propagate_mark_to_start();
  const double delta = v_part(scenario[0].spots[0].adjoint());
  // 10 over a ramp 2% of 100.4 wide.
  EXPECT_NEAR(delta, 10.0 / (0.02 * 100.4), 1e-9);
}

}  // namespace corvane
