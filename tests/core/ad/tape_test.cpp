#include "ad/tape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <cmath>
#include <thread>
#include <vector>

#include "ad/dual.hpp"
#include "ad/recording_fixture.hpp"
#include "ad/tape_sweep_reference.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using TapeTest = testing::RecordingTest;
using testing::adjoint_bits;
using testing::clear_adjoints_before_mark;
using testing::nested_reference_sweep;

TEST_F(TapeTest, RecordingOffRecordsNothing) {
  const Dual a = 1.0;
  Tape::stop_recording();
  const std::size_t before = Tape::size();
  EXPECT_EQ(Tape::new_leaf().node, nullptr);
  const std::array<TapePair, 1> pairs{TapePair{const_cast<TapeNode*>(a.node()), make_fwd2(2.0)}};
  EXPECT_EQ(Tape::record_node(pairs).node, nullptr);
  const Dual y = exp(a) * a;
  EXPECT_FALSE(y.has_node());
  EXPECT_EQ(Tape::size(), before);
}

TEST_F(TapeTest, ResumingRecordingKeepsTheNodesAndTheMarkRecordedBefore) {
  const Dual a = 1.0;
  const Dual b = a * 3.0;
  Tape::set_mark();
  Tape::stop_recording();
  const Dual plain = b * 2.0;
  EXPECT_FALSE(plain.has_node());
  Tape::resume_recording();
  EXPECT_TRUE(Tape::is_recording());
  EXPECT_EQ(Tape::size(), 2u);
  EXPECT_EQ(Tape::mark(), 2u);
  const Dual y = b * b;
  ASSERT_TRUE(y.has_node());
  y.backward_to_mark();
  Tape::propagate_mark_to_start();
  EXPECT_EQ(v_part(a.adjoint()), 18.0);  // dy/da = 2 b * 3
}

TEST_F(TapeTest, StartRecordingAlwaysBeginsFromAnEmptyTape) {
  const Dual a = 1.0;
  const Dual b = a * 2.0;
  Tape::set_mark();
  ASSERT_TRUE(b.has_node());
  ASSERT_EQ(Tape::size(), 2u);
  Tape::start_recording();
  EXPECT_EQ(Tape::size(), 0u);
  EXPECT_EQ(Tape::mark(), 0u);
  EXPECT_TRUE(Tape::is_recording());
}

TEST_F(TapeTest, RewindToMarkKeepsTheNodesBeforeItAndReusesTheSlots) {
  const Dual a = 1.0;
  const Dual b = 2.0;
  Tape::set_mark();
  const Dual discarded = a * b;
  const Dual also_discarded = discarded + a;
  ASSERT_EQ(Tape::size(), 4u);
  Tape::rewind_to_mark();
  testing::expect_node_not_indexed([&] { also_discarded.backward_to_mark(); });
  EXPECT_EQ(Tape::size(), 2u);
  EXPECT_EQ(Tape::mark(), 2u);
  const Dual next = a - b;
  EXPECT_EQ(next.node(), &Tape::node_at(2));
  EXPECT_EQ(Tape::size(), 3u);
}

TEST_F(TapeTest, ASweepFromANodeBeforeTheMarkOnlySeedsIt) {
  const Dual a = 3.0;
  const Dual y = a * a;
  Tape::set_mark();
  y.backward_to_mark();
  EXPECT_EQ(v_part(y.adjoint()), 1.0);
  EXPECT_EQ(v_part(a.adjoint()), 0.0);
  Tape::propagate_mark_to_start();
  EXPECT_EQ(v_part(a.adjoint()), 6.0);
}

TEST_F(TapeTest, SeedingReplacesAnAdjointThatIsNotZero) {
  const Dual a = 3.0;
  const Dual y = a * 2.0;
  y.backward_to_mark();
  y.backward_to_mark();
  EXPECT_EQ(v_part(y.adjoint()), 1.0);
  // Sweeps never clear adjoints: a collects both sweeps, each with y's adjoint at one.
  EXPECT_EQ(v_part(a.adjoint()), 4.0);
}

TEST_F(TapeTest, PropagatingFromTheMarkToTheStartWithTheMarkAtZeroDoesNothing) {
  const Dual a = 3.0;
  const Dual y = a * a;
  Tape::reset_mark();
  Tape::propagate_mark_to_start();
  EXPECT_EQ(v_part(a.adjoint()), 0.0);
  EXPECT_EQ(v_part(y.adjoint()), 0.0);
}

// The per-path protocol: inputs and their set-up before the mark, each path recorded after
// it, swept back to the mark and rewound; one sweep from the mark to the start carries the
// sum of all paths to the inputs.
TEST_F(TapeTest, PathsSweptOneAtATimeAfterTheMarkAddUpAtTheInputs) {
  const Dual rate = 0.05;
  const Dual vol = 0.2;
  const Dual drift = rate - vol * vol * 0.5;
  Tape::set_mark();
  const std::vector<double> shocks{-1.0, -0.3, 0.4, 1.2};
  double total = 0.0;
  for (double z : shocks) {
    Tape::rewind_to_mark();
    const Dual path = exp(drift + vol * z);
    total += path.value();
    path.backward_to_mark();
    EXPECT_EQ(Tape::size(), 4u);
  }
  Tape::propagate_mark_to_start();
  double d_rate = 0.0;
  double d_vol = 0.0;
  for (double z : shocks) {
    const double path = std::exp(0.05 - 0.02 + 0.2 * z);
    d_rate += path;
    d_vol += path * (z - 0.2);
  }
  EXPECT_NEAR(v_part(rate.adjoint()), d_rate, 1e-14);
  EXPECT_NEAR(v_part(vol.adjoint()), d_vol, 1e-14);
  EXPECT_GT(total, 0.0);
}

// A market recorded once before the mark serves round after round of paths: cleared
// between rounds, its adjoints after a round are the bits of a tape that recorded the same
// market and ran that round alone, forward parts included, over more than one block.
TEST_F(TapeTest, AdjointsClearedToTheMarkLeaveTheMarketAsIfJustRecorded) {
  for (const bool directed : {false, true}) {
    SCOPED_TRACE(directed);
    const auto market = [directed] {
      const Dual start = directed ? Dual(make_fwd2(1.0, 1.0, 0.0, 0.0)) : Dual(1.0);
      std::vector<Dual> levels{start};
      for (std::size_t i = 1; i < TapeArena::kBlockSize + 100; ++i) levels.push_back(levels.back() * 0.9999 + 0.0001);
      return levels;
    };
    const auto round = [](const std::vector<Dual>& levels, double shock) {
      const Dual path = exp(levels.back() * shock) + levels[7] * levels[7] * shock;
      path.backward_to_mark();
      Tape::propagate_mark_to_start();
    };
    Tape::start_recording();
    const std::vector<Dual> fresh = market();
    Tape::set_mark();
    round(fresh, 0.7);
    std::vector<std::array<std::uint64_t, 4>> expected;
    for (const Dual& level : fresh) expected.push_back(adjoint_bits(level.adjoint()));

    Tape::start_recording();
    const std::vector<Dual> reused = market();
    Tape::set_mark();
    round(reused, -1.3);
    const Dual stale = reused[3] * 2.0;
    clear_adjoints_before_mark();
    EXPECT_EQ(Tape::size(), Tape::mark());
    EXPECT_THROW(Dual(stale * 2.0), InternalFault);
    for (const Dual& level : reused) ASSERT_EQ(adjoint_bits(level.adjoint()), (std::array<std::uint64_t, 4>{}));
    round(reused, 0.7);
    for (std::size_t i = 0; i < reused.size(); ++i) {
      ASSERT_EQ(adjoint_bits(reused[i].adjoint()), expected[i]) << i;
    }
  }
}

// Rounds of paths over one market can hand over their adjoints instead of each sweeping the
// market: the rounds' adjoints added up and swept once give every market node the sum of
// what each round's own sweep gives it. Two runs of the same round make that exact (twice
// one round's), over more than one block, with forward parts and without.
TEST_F(TapeTest, AdjointsTakenFromRoundsAndSweptOnceAreTheRoundsSweptAlone) {
  for (const bool directed : {false, true}) {
    SCOPED_TRACE(directed);
    Tape::start_recording();
    std::vector<Dual> levels{directed ? Dual(make_fwd2(1.0, 1.0, 0.0, 0.0)) : Dual(1.0)};
    for (std::size_t i = 1; i < TapeArena::kBlockSize + 100; ++i) levels.push_back(levels.back() * 0.9999 + 0.0001);
    Tape::set_mark();
    const auto round = [&levels] {
      const Dual path = exp(levels.back() * 0.7) + levels[7] * levels[7] * 0.7;
      path.backward_to_mark();
    };
    round();
    Tape::propagate_mark_to_start();
    std::vector<double> alone;
    for (const Dual& level : levels) alone.push_back(v_part(level.adjoint()));
    ASSERT_NE(alone.front(), 0.0);

    clear_adjoints_before_mark();
    std::vector<double> first(Tape::mark());
    std::vector<double> second(Tape::mark());
    round();
    Tape::take_adjoints_to_mark(first);
    EXPECT_EQ(Tape::size(), Tape::mark());
    for (const Dual& level : levels) ASSERT_EQ(adjoint_bits(level.adjoint()), (std::array<std::uint64_t, 4>{}));
    round();
    Tape::take_adjoints_to_mark(second);
    EXPECT_EQ(first, second);
    std::vector<double> sum(first.size());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = first[i] + second[i];
    Tape::set_adjoints_to_mark(sum);
    Tape::propagate_mark_to_start();
    for (std::size_t i = 0; i < levels.size(); ++i) ASSERT_EQ(v_part(levels[i].adjoint()), 2.0 * alone[i]) << i;
  }
}

TEST_F(TapeTest, AdjointsTakenOrSetAtAnotherLengthAreAFaultThatChangesNothing) {
  const Dual x = 2.0;
  const Dual y = x * x;
  Tape::set_mark();
  const Dual path = y * 3.0;
  path.backward_to_mark();
  std::vector<double> short_list(Tape::mark() - 1);
  EXPECT_THROW(Tape::take_adjoints_to_mark(short_list), InternalFault);
  EXPECT_THROW(Tape::set_adjoints_to_mark(short_list), InternalFault);
  EXPECT_EQ(v_part(y.adjoint()), 3.0);
  EXPECT_EQ(Tape::size(), Tape::mark() + 1);
}

// A slot taken again after a rewind holds only what its new node put there: a zero adjoint
// where the dropped node had been swept, and no extras where the dropped node had some or
// where a writer that had taken some failed on a discarded operand.
TEST_F(TapeTest, SlotsReusedAfterARewindStartClean) {
  const Dual plain = 1.5;
  const Dual directed(make_fwd2(2.0, 1.0, 0.0, 0.0));
  Tape::set_mark();
  for (double scale : {3.0, 5.0}) {
    SCOPED_TRACE(scale);
    Tape::rewind_to_mark();
    const Dual inner = plain * scale;
    const Dual outer = inner * inner;
    outer.backward_to_mark();
    EXPECT_EQ(v_part(inner.adjoint()), 2.0 * 1.5 * scale);
  }

  Tape::rewind_to_mark();
  {
    const Dual with_extras = directed * directed * plain;
    ASSERT_NE(d1_part(with_extras.node()->partial(0)), 0.0);
  }
  Tape::rewind_to_mark();
  const Dual reused = plain * 2.0;
  EXPECT_EQ(adjoint_bits(reused.node()->partial(0)), adjoint_bits(make_fwd2(2.0)));

  Tape::set_mark();
  const Dual discarded = 3.0;
  Tape::rewind_to_mark();
  EXPECT_THROW(Dual(directed * directed * discarded), InternalFault);
  const Dual after_failure = plain * 4.0;
  EXPECT_EQ(after_failure.node()->overflow_count(), 0u);
  EXPECT_EQ(adjoint_bits(after_failure.node()->partial(0)), adjoint_bits(make_fwd2(4.0)));
}

// A sweep leaves forward parts in adjoints on a tape with directed partials, and on a
// plain tape where an adjoint overflows (its forward parts turn NaN). Slots reused after
// such a sweep must start with all four parts of their adjoint zero, whether the tape was
// emptied or rewound past many nodes.
TEST_F(TapeTest, ForwardPartsLeftInAdjointsByASweepAreGoneWhenTheSlotsAreReused) {
  constexpr int kChain = 40;
  struct Case {
    const char* name;
    bool directed;
    bool empty_the_tape;
  };
  for (const Case& c : {Case{"overflow, emptied", false, true}, Case{"overflow, rewound", false, false},
                        Case{"directed, emptied", true, true}, Case{"directed, rewound", true, false}}) {
    SCOPED_TRACE(c.name);
    Tape::start_recording();
    const Dual input = 0.5;
    Tape::set_mark();
    {
      Dual chain = c.directed ? Dual(Dual(make_fwd2(0.5, 1.0, 1.0, 0.0)) * input) : Dual(input * 1.0);
      for (int k = 0; k < kChain; ++k) chain = chain * chain * 0.5 + input;
      const Dual top = c.directed ? chain : Dual(chain * 1e308 * 10.0);
      top.backward_to_mark();
      ASSERT_NE(d1_part(input.adjoint()), 0.0);
    }
    if (c.empty_the_tape) {
      Tape::start_recording();
    } else {
      Tape::rewind_to_mark();
    }
    const std::size_t first = Tape::size();
    const Dual fresh = 0.5;
    Dual chain = fresh * 1.0;
    for (int k = 0; k < kChain; ++k) chain = chain * chain * 0.5 + fresh;
    for (std::size_t position = first; position < Tape::size(); ++position) {
      const Fwd2 adjoint = Tape::node_at(position).adjoint();
      for (double part : {v_part(adjoint), d1_part(adjoint), d2_part(adjoint), d12_part(adjoint)}) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(part), 0u) << position;
      }
    }
    chain.backward_to_mark();
    EXPECT_TRUE(std::isfinite(v_part(fresh.adjoint())));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(d1_part(fresh.adjoint())), 0u);
  }
}

TEST_F(TapeTest, ANodeWithSixPredecessorsKeepsTwoInOverflowAndPropagatesInOrder) {
  std::vector<Dual> leaves;
  for (int i = 0; i < 6; ++i) leaves.emplace_back(1.0 + i);
  std::vector<TapePair> pairs;
  for (int i = 0; i < 6; ++i) pairs.push_back({const_cast<TapeNode*>(leaves[i].node()), make_fwd2(10.0 + i)});
  const NodeRef ref = Tape::record_node(pairs);
  ASSERT_EQ(ref.node->pair_count(), 6u);
  EXPECT_EQ(ref.node->overflow_count(), 2u);
  for (std::uint32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(ref.node->predecessor(k), leaves[k].node());
    EXPECT_EQ(v_part(ref.node->partial(k)), 10.0 + k);
  }
  Tape::seed_and_propagate_to_mark(ref);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v_part(leaves[i].adjoint()), 10.0 + i);
}

// A node's pair count sits in its serial up to four plain pairs and in its extras beyond
// that or once a partial has forward parts; every count must read back and sweep alike.
TEST_F(TapeTest, EveryPairCountReadsBackAndSweepsWhereverTheNodeKeepsIt) {
  struct Case {
    std::uint32_t pairs;
    bool directed;  // the first partial has a forward part
  };
  std::vector<Dual> leaves;
  for (int i = 0; i < 6; ++i) leaves.emplace_back(1.0 + i);
  std::vector<std::uint64_t> serials;
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false},
                        Case{5, false}, Case{6, false}, Case{1, true}, Case{4, true}}) {
    SCOPED_TRACE(::testing::Message() << c.pairs << " pairs, directed " << c.directed);
    Tape::rewind_to_mark();
    for (Dual& leaf : leaves) leaf.put_on_tape();
    Tape::set_mark();
    std::vector<TapePair> pairs;
    for (std::uint32_t k = 0; k < c.pairs; ++k) {
      const Fwd2 partial = c.directed && k == 0 ? make_fwd2(3.0, 1.0, 0.0, 0.0) : make_fwd2(2.0 + k);
      pairs.push_back({const_cast<TapeNode*>(leaves[k].node()), partial});
    }
    const NodeRef ref = Tape::record_node(pairs);
    ASSERT_EQ(ref.node->pair_count(), c.pairs);
    EXPECT_EQ(ref.node->is_leaf(), c.pairs == 0);
    EXPECT_EQ(ref.serial, ref.node->serial());
    serials.push_back(ref.serial);
    Tape::seed_and_propagate_to_mark(ref);
    Tape::propagate_mark_to_start();
    for (std::uint32_t k = 0; k < 6; ++k) {
      EXPECT_EQ(adjoint_bits(leaves[k].adjoint()), adjoint_bits(k < c.pairs ? pairs[k].partial : Fwd2{}));
    }
    Tape::reset_mark();
  }
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
  EXPECT_NE(serials.front(), 0u);
}

// A node past four pairs or with forward parts in its partials keeps them apart from its
// slot; rewinding to the mark must release those of the nodes after it, reuse their room
// for the next path, and leave those of the nodes before it alone.
TEST_F(TapeTest, RewindsReleaseTheExtrasOfDroppedNodesAndKeepThoseBeforeTheMark) {
  std::vector<Dual> x;
  x.emplace_back(make_fwd2(1.5, 1.0, 0.0, 0.0));
  for (int i = 1; i < 5; ++i) x.emplace_back(1.0 + 0.25 * i);
  const auto product = [&](double scale) { return Dual(x[0] * x[1] * x[2] * x[3] * x[4] * scale); };
  const auto partials = [](const Dual& y) {
    std::vector<Fwd2> all;
    for (std::uint32_t k = 0; k < y.node()->pair_count(); ++k) all.push_back(y.node()->partial(k));
    return all;
  };
  const auto expect_same = [](const std::vector<Fwd2>& actual, const std::vector<Fwd2>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
      EXPECT_EQ(v_part(actual[k]), v_part(expected[k])) << k;
      EXPECT_EQ(d1_part(actual[k]), d1_part(expected[k])) << k;
    }
  };
  const Dual kept = product(1.0);
  ASSERT_EQ(kept.node()->overflow_count(), 1u);
  const std::vector<Fwd2> kept_partials = partials(kept);
  EXPECT_EQ(d1_part(kept_partials[1]), 1.5 * 1.75 * 2.0);
  Tape::set_mark();
  for (int path = 1; path <= 3; ++path) {
    SCOPED_TRACE(path);
    Tape::rewind_to_mark();
    const Dual y = product(10.0 * path);
    std::vector<Fwd2> expected = kept_partials;
    for (Fwd2& p : expected) p = p * (10.0 * path);
    expect_same(partials(y), expected);
  }
  expect_same(partials(kept), kept_partials);
}

// Paths recorded one after another reuse the overflow lists of the nodes a rewind dropped:
// a node of any size, larger or smaller than the last, must hold its own pairs alone.
TEST_F(TapeTest, ANodeTakingTheOverflowListOfADroppedOneHoldsItsOwnPairsAlone) {
  std::vector<Dual> leaves;
  for (int i = 0; i < 120; ++i) leaves.emplace_back(1.0 + i);
  Tape::set_mark();
  for (const std::uint32_t count : {40u, 7u, 120u, 5u, 64u}) {
    SCOPED_TRACE(count);
    Tape::rewind_to_mark();
    std::vector<TapePair> pairs;
    for (std::uint32_t k = 0; k < count; ++k) {
      pairs.push_back({const_cast<TapeNode*>(leaves[k].node()), make_fwd2(count + 0.5 * k)});
    }
    const NodeRef ref = Tape::record_node(pairs);
    ASSERT_EQ(ref.node->pair_count(), count);
    Tape::seed_and_propagate_to_mark(ref);
    Tape::propagate_mark_to_start();
    for (std::uint32_t k = 0; k < leaves.size(); ++k) {
      EXPECT_EQ(v_part(leaves[k].adjoint()), k < count ? count + 0.5 * k : 0.0) << k;
    }
    clear_adjoints_before_mark();
  }
}

TEST_F(TapeTest, RecordingANodeWithAPredecessorOffThisTapeIsAFault) {
  const Dual a = 1.0;
  TapeNode stray{};
  const std::array<TapePair, 2> pairs{TapePair{const_cast<TapeNode*>(a.node()), make_fwd2(1.0)},
                                      TapePair{&stray, make_fwd2(1.0)}};
  EXPECT_THROW(Tape::record_node(pairs), InternalFault);
  EXPECT_EQ(Tape::size(), 1u);
}

TEST_F(TapeTest, NestedUseOfTheTapeIsAFault) {
  EXPECT_THROW(Tape::with_tape([] { Tape::set_mark(); }), InternalFault);
  EXPECT_THROW(Tape::with_tape([] { return Dual(1.0); }), InternalFault);
  // The hold is released by the fault: the tape works again.
  Tape::set_mark();
  EXPECT_EQ(Tape::mark(), 0u);
}

// A tape keeps the blocks it has entered for reuse, so the count is that of the longest
// recording its thread ever made: the test records on a thread of its own, whose tape
// starts with none, whatever tests ran before it on this one.
TEST_F(TapeTest, NodesKeepTheirAddressesAcrossBlocks) {
  std::thread worker([] {
    Tape::start_recording();
    EXPECT_EQ(Tape::block_count(), 0u);
    const Dual first = 1.0;
    Dual running = first;
    for (int i = 0; i < 10000; ++i) running = running * 1.0001;
    EXPECT_EQ(Tape::block_count(), 3u);
    EXPECT_EQ(first.node(), &Tape::node_at(0));
    running.backward_to_mark();
    EXPECT_NEAR(v_part(first.adjoint()), std::pow(1.0001, 10000), 1e-9);
    Tape::rewind_to_init();
    EXPECT_EQ(Tape::block_count(), 3u);
    Tape::stop_recording();
  });
  worker.join();
}

// Nodes recorded at the cursor, through a writer (six leaves, record_node) and as leaves,
// in runs with and without the tape asked or recording stopped in between, must sit one
// after another in recording order, across block boundaries too, and sweep as the nodes
// they are.
TEST_F(TapeTest, NodesRecordedByEveryRouteSitInRecordingOrderAcrossBlocks) {
  const Dual a = 1.5;
  const Dual b = 0.5;
  std::vector<const TapeNode*> recorded = {a.node(), b.node()};
  Dual running = a;
  for (int i = 0; i < 9000; ++i) {
    switch (i % 6) {
      case 0:
        running = running * 1.0001 + b;
        break;
      case 1:
        running = running + a + b + running * a + b * 0.25;  // six leaves: a writer
        break;
      case 2: {
        const TapePair pairs[] = {{const_cast<TapeNode*>(running.node()), make_fwd2(0.999)}};
        recorded.push_back(Tape::record_node(pairs).node);
        running = running * 0.5;
        break;
      }
      case 3: {
        const Dual leaf = 0.125;
        recorded.push_back(leaf.node());
        running = running - leaf;
        break;
      }
      case 4:
        if (i % 4 == 0) {
          Tape::stop_recording();
          EXPECT_FALSE(Dual(running * 2.0).has_node());
          Tape::resume_recording();
        }
        running = exp(running * 1e-4);
        break;
      default:
        if (i % 7 == 0) {
          EXPECT_EQ(Tape::size(), recorded.size());
        }
        running = running * running;
        break;
    }
    recorded.push_back(running.node());
  }
  ASSERT_EQ(Tape::size(), recorded.size());
  EXPECT_GE(Tape::block_count(), 3u);
  for (std::size_t k = 0; k < recorded.size(); ++k) ASSERT_EQ(recorded[k], &Tape::node_at(k)) << "position " << k;
  const std::map<const TapeNode*, Fwd2> reference = nested_reference_sweep(running);
  running.backward_to_mark();
  EXPECT_EQ(adjoint_bits(a.adjoint()), adjoint_bits(reference.at(a.node())));
  EXPECT_EQ(adjoint_bits(b.adjoint()), adjoint_bits(reference.at(b.node())));
}

// Each thread has its own tape: two threads recording and sweeping at once get their own
// results, and neither sees the other's nodes.
TEST(TapeThreads, TwoThreadsRecordingAtOnceKeepSeparateTapes) {
  auto work = [](double x0, int steps, double& derivative, std::size_t& nodes) {
    Tape::start_recording();
    const Dual x = x0;
    Dual y = x;
    for (int i = 0; i < steps; ++i) y = y * x * 0.5 + 1.0;
    y.backward_to_mark();
    derivative = v_part(x.adjoint());
    nodes = Tape::size();
    Tape::stop_recording();
    Tape::rewind_to_init();
  };
  auto expected = [](double x0, int steps) {
    double y = x0;
    double dy = 1.0;
    for (int i = 0; i < steps; ++i) {
      dy = dy * x0 * 0.5 + y * 0.5;
      y = y * x0 * 0.5 + 1.0;
    }
    return dy;
  };
  double d1 = 0.0;
  double d2 = 0.0;
  std::size_t n1 = 0;
  std::size_t n2 = 0;
  std::thread t1([&] { work(1.1, 20000, d1, n1); });
  std::thread t2([&] { work(0.9, 30000, d2, n2); });
  t1.join();
  t2.join();
  EXPECT_EQ(n1, 20001u);
  EXPECT_EQ(n2, 30001u);
  EXPECT_NEAR(d1, expected(1.1, 20000), 1e-9 * std::abs(expected(1.1, 20000)));
  EXPECT_NEAR(d2, expected(0.9, 30000), 1e-9 * std::abs(expected(0.9, 30000)));
}

// Made before the thread's tape, so it is torn down after it; it then tries the tape.
struct AfterTeardownProbe {
  bool* saw_fault = nullptr;
  ~AfterTeardownProbe() {
    try {
      Tape::set_mark();
    } catch (const InternalFault&) {
      *saw_fault = true;
    }
  }
};

TEST(TapeThreads, UsingTheTapeWhileItsThreadTearsItDownIsAFault) {
  bool saw_fault = false;
  std::thread worker([&] {
    thread_local AfterTeardownProbe probe;
    probe.saw_fault = &saw_fault;
    Tape::start_recording();
    const Dual x = 1.0;
    EXPECT_TRUE(x.has_node());
  });
  worker.join();
  EXPECT_TRUE(saw_fault);
}

}  // namespace
}  // namespace corvane
