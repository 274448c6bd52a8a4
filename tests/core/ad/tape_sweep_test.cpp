#include "ad/tape.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

#include "ad/dual.hpp"
#include "ad/recording_fixture.hpp"
#include "ad/tape_sweep_reference.hpp"

namespace corvane {
namespace {

using TapeSweepTest = testing::RecordingTest;
using testing::adjoint_bits;
using testing::clear_adjoints_before_mark;
using testing::nested_reference_sweep;

// A tape whose partials all have zero forward parts is swept on value parts alone; one
// node with forward parts turns the full nested sweep back on. Both must agree to the bit,
// also when an adjoint overflows to infinity and its forward parts turn NaN.
TEST_F(TapeSweepTest, SweepingOnValuePartsGivesTheSameBitsAsTheNestedSweep) {
  auto run = [](bool with_forward_parts) {
    Tape::start_recording();
    if (with_forward_parts) {
      const Dual direction(make_fwd2(1.0, 1.0, 0.0, 0.0));
      const Dual unrelated = direction * direction;
      EXPECT_NE(d1_part(unrelated.node()->partial(0)), 0.0);
    }
    const Dual w = 0.7;
    const Dual v = 1.3;
    Tape::set_mark();
    const Dual x = w * 1.0 + v * 0.0;
    const Dual y = exp(x * v) / (w + v) * 1e200 * 1e100;
    const Dual z = y * 1e100 + log(v);
    z.backward_to_mark();
    Tape::propagate_mark_to_start();
    const std::array<Fwd2, 2> adjoints{w.adjoint(), v.adjoint()};
    Tape::stop_recording();
    return adjoints;
  };
  const auto value_parts_only = run(false);
  const auto nested = run(true);
  EXPECT_FALSE(std::isfinite(v_part(value_parts_only[0])));
  EXPECT_TRUE(std::isnan(d1_part(value_parts_only[0])));
  for (int k = 0; k < 2; ++k) EXPECT_EQ(adjoint_bits(value_parts_only[k]), adjoint_bits(nested[k])) << k;
}

// The sweep multiplies only value parts where forward parts are zero; a plain nested sweep
// written out here must give the same bits, also where an adjoint overflows and the
// nested products turn its forward parts into NaN.
TEST_F(TapeSweepTest, TheSweepMatchesANestedReferenceSweepBitForBit) {
  const Dual w = 0.7;
  const Dual v(make_fwd2(1.3, 1.0, 0.5, 0.0));
  const Dual x = w * 1.0 + v * 0.0;
  const Dual y = exp(x * w) / (w + v) * 1e200 * 1e100;
  const Dual z = y * 1e100 + log(w) * x;
  z.backward_to_mark();

  auto reference = nested_reference_sweep(z);
  EXPECT_TRUE(std::isnan(d1_part(reference[w.node()])));
  for (const Dual* number : {&w, &v, &x, &y}) EXPECT_EQ(adjoint_bits(number->adjoint()), adjoint_bits(reference[number->node()]));
}

// On a tape without forward parts the sweep multiplies value parts alone only where every
// product is finite; a partial that is infinite or NaN must still turn the forward parts of
// the adjoints it reaches into NaN, exactly as the nested products do, and leave the other
// pairs of its node and the rest of the sweep as they were.
TEST_F(TapeSweepTest, NonFinitePartialsOnATapeWithoutDirectionsSweepAsTheNestedProductsDo) {
  const struct {
    const char* name;
    double x;
    double scale;  // of the node with the non-finite partial; 0 makes its adjoint zero
  } cases[] = {
      {"infinite partial of sqrt at zero", 0.0, 2.0},
      {"infinite partial under a zero adjoint", 0.0, 0.0},
      {"NaN partial of sqrt below zero", -1.0, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tape::start_recording();
    const Dual x = c.x;
    const Dual w = 0.7;
    const Dual root = sqrt(x) + w * w;
    const Dual y = root * c.scale * w + w * 4.0;
    y.backward_to_mark();

    auto reference = nested_reference_sweep(y);
    EXPECT_TRUE(std::isnan(d1_part(reference[x.node()])));
    for (const Dual* number : {&x, &w, &root}) EXPECT_EQ(adjoint_bits(number->adjoint()), adjoint_bits(reference[number->node()]));
  }
}

// A sweep from zero adjoints goes first without the per-node tests for non-finite
// products and is done again with them when some adjoint is left non-finite. Wherever that
// shows (in an adjoint before the mark, in a block below the one where it arose, at a node
// with extras, under a mark close to the start or far from it, after the adjoints were
// cleared) every adjoint of the tape
// must keep the bits of a nested reference sweep: the same NaN forward parts, and none
// where finite products merely overflow in their sum.
TEST_F(TapeSweepTest, NonFiniteProductsInASweepFromZeroAdjointsLeaveTheBitsOfANestedReferenceSweep) {
  // Each case records its inputs, then the rest after the mark, and returns the root and
  // the number whose adjoint must show NaN forward parts (none where it must show none).
  struct Recorded {
    Dual root;
    Dual watched;
    bool nan_forward;
  };
  // More inputs before the mark than nodes after it, or the other way round.
  auto inputs_before_the_mark = [](int count) {
    for (int i = 0; i < count; ++i) [[maybe_unused]] const Dual input = 1.0 + i;
  };
  auto overflow_before_the_mark = [&](int extra_inputs, int padding) {
    const Dual x0 = 0.6;
    const Dual x1 = 0.5;
    const Dual u = x0 * x1;
    inputs_before_the_mark(extra_inputs);
    Tape::set_mark();
    Dual side = x1 * 1.0;
    for (int i = 0; i < padding; ++i) side = side * 0.5 + x1;
    const Dual y = u * 1e200;
    return Recorded{y * 1e200 + side, x0, true};
  };
  // Only the adjoint before the mark shows it: the partial is infinite, the adjoint finite.
  auto infinite_partial_into_an_input_before_the_mark = [&](int extra_inputs, int padding) {
    const Dual x = 0.0;
    const Dual w = 0.5;
    inputs_before_the_mark(extra_inputs);
    Tape::set_mark();
    Dual side = w * 1.0;
    for (int i = 0; i < padding; ++i) side = side * 0.5 + w;
    return Recorded{sqrt(x) + side, x, true};
  };
  auto overflow_found_in_a_lower_block = [] {
    const Dual x = 0.7;
    const Dual p = x * 1.0;
    Dual chain = x * 0.5;
    for (int i = 0; i < 5000; ++i) chain = chain * 0.999 + x * 0.001;
    return Recorded{(p * 1e200 + chain) * 1e200, x, true};
  };
  auto overflow_through_a_node_with_extras = [] {
    std::vector<Dual> x;
    for (int i = 0; i < 6; ++i) x.emplace_back(0.1 * (i + 1));
    Tape::set_mark();
    const Dual sum = x[0] + x[1] + x[2] * x[3] + x[4] + x[5];
    const Dual scaled = sum * 1e200 + x[1];
    return Recorded{scaled * 1e200, x[4], true};
  };
  auto finite_products_whose_sum_overflows = [&](int extra_inputs) {
    const Dual x0 = 0.6;
    const Dual x1 = 0.5;
    inputs_before_the_mark(extra_inputs);
    Tape::set_mark();
    const Dual y = x0 * 1e308 + x1 * 1e308;
    return Recorded{y * 1.0, x1, false};
  };
  // A first round swept and its adjoints cleared: the second starts from zero again.
  auto overflow_after_the_adjoints_are_cleared = [] {
    const Dual x0 = 0.6;
    const Dual x1 = 0.5;
    const Dual u = x0 * x1;
    Tape::set_mark();
    const Dual first = u * 2.0 + x0;
    first.backward_to_mark();
    Tape::propagate_mark_to_start();
    clear_adjoints_before_mark();
    const Dual y = u * 1e200 + x1;
    return Recorded{y * 1e200, x1, true};
  };
  const struct {
    const char* name;
    std::function<Recorded()> record;
  } cases[] = {
      {"overflow before a mark far from the start", [&] { return overflow_before_the_mark(10, 0); }},
      {"overflow before a mark close to the start", [&] { return overflow_before_the_mark(0, 40); }},
      {"infinite partial before a mark far from the start", [&] { return infinite_partial_into_an_input_before_the_mark(10, 0); }},
      {"infinite partial before a mark close to the start", [&] { return infinite_partial_into_an_input_before_the_mark(0, 10); }},
      {"overflow found in a lower block", overflow_found_in_a_lower_block},
      {"overflow through a node with extras", overflow_through_a_node_with_extras},
      {"finite products whose sum overflows, mark close", [&] { return finite_products_whose_sum_overflows(0); }},
      {"finite products whose sum overflows, mark far", [&] { return finite_products_whose_sum_overflows(10); }},
      {"overflow after the adjoints are cleared", overflow_after_the_adjoints_are_cleared},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tape::start_recording();
    const Recorded recorded = c.record();
    recorded.root.backward_to_mark();
    Tape::propagate_mark_to_start();

    auto reference = nested_reference_sweep(recorded.root);
    EXPECT_EQ(std::isnan(d1_part(recorded.watched.adjoint())), recorded.nan_forward);
    for (std::size_t i = 0; i < Tape::size(); ++i) {
      const TapeNode& node = Tape::node_at(i);
      ASSERT_EQ(adjoint_bits(node.adjoint()), adjoint_bits(reference[&node])) << "position " << i;
    }
  }
}

// The sweep keeps the adjoint of a running total in a register from the node that adds into
// it to the node that reads it. A total used twice in one node, a node reading the total
// between those two, a total that is not the first operand, and nodes on several blocks
// must all leave the bits of a nested reference sweep.
TEST_F(TapeSweepTest, ARunningTotalSweepsToTheBitsOfANestedReferenceSweep) {
  std::vector<Dual> inputs;
  for (int i = 0; i < 7; ++i) inputs.emplace_back(0.3 + 0.1 * i);
  std::vector<Dual> kept;
  Dual total = inputs[0] * 1.0;
  for (int step = 0; step < 5000; ++step) {
    const Dual& a = inputs[step % 7];
    switch (step % 4) {
      case 0:
        total = total * a * 0.9 + total * 0.1;
        break;
      case 1:
        total = a * total - sqrt(a);
        break;
      case 2: {
        const Dual side = total * 0.5;
        total = total + side * a;
        break;
      }
      default:
        total += a * a;
    }
    if (step % 900 == 0) kept.push_back(total);
  }
  ASSERT_GT(Tape::size(), TapeArena::kBlockSize);
  total.backward_to_mark();

  auto reference = nested_reference_sweep(total);
  for (const Dual& number : inputs) EXPECT_EQ(adjoint_bits(number.adjoint()), adjoint_bits(reference[number.node()]));
  for (const Dual& number : kept) EXPECT_EQ(adjoint_bits(number.adjoint()), adjoint_bits(reference[number.node()]));
  EXPECT_NE(v_part(inputs[3].adjoint()), 0.0);
}

// The forward parts of adjoints and the records of nodes sit apart from the nodes' slots,
// in each block's own areas: a directed tape over several blocks must sweep to the bits of
// a nested reference sweep.
TEST_F(TapeSweepTest, ADirectedTapeOverSeveralBlocksSweepsToTheBitsOfANestedReferenceSweep) {
  const Dual direction(make_fwd2(0.9999, 1.0, 1.0, 0.0));
  std::vector<Dual> inputs;
  for (int i = 0; i < 5; ++i) inputs.emplace_back(0.2 + 0.1 * i);
  std::vector<Dual> kept;
  Dual total = direction * inputs[0];
  for (int step = 0; step < 12000; ++step) {
    total = total * direction + inputs[step % 5] * 0.0001;
    if (step % 2500 == 0) kept.push_back(total);
  }
  ASSERT_GT(Tape::size(), 2 * TapeArena::kBlockSize);
  total.backward_to_mark();

  auto reference = nested_reference_sweep(total);
  // The last kept total is in the third block; its adjoint has all forward parts.
  EXPECT_NE(d12_part(kept.back().adjoint()), 0.0);
  EXPECT_NE(d1_part(inputs[2].adjoint()), 0.0);
  for (const Dual* number : std::array<const Dual*, 3>{&direction, &inputs[0], &inputs[4]}) {
    EXPECT_EQ(adjoint_bits(number->adjoint()), adjoint_bits(reference[number->node()]));
  }
  for (const Dual& number : kept) EXPECT_EQ(adjoint_bits(number.adjoint()), adjoint_bits(reference[number.node()]));
}

}  // namespace
}  // namespace corvane
