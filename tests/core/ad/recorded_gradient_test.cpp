#include "ad/recorded_gradient.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "ad/recording_fixture.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

using RecordedGradientTest = testing::RecordingTest;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Seven inputs, past the node's four inline pairs: one node carries every partial, and the
// sweep brings each input exactly the partial given times the seed.
TEST_F(RecordedGradientTest, OneNodeCarriesTheValueAndEveryPartial) {
  std::vector<Dual> inputs;
  std::vector<double> partials;
  for (int k = 0; k < 7; ++k) {
    inputs.emplace_back(1.0 + k);
    partials.push_back(0.1 * (k + 1) - 0.35);
  }
  const double value = 0.1 + 0.2;
  RecordedGradient gradient(value);
  gradient.add(inputs, partials);
  const std::size_t before = Tape::size();
  const Dual y = gradient.record();
  EXPECT_EQ(Tape::size(), before + 1);
  EXPECT_EQ(bits(y.value()), bits(value));
  const Dual scaled = y * 3.0;
  scaled.backward_to_mark();
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(bits(v_part(inputs[k].adjoint())), bits(3.0 * partials[k]));
  }
}

// A constant input or a zero partial adds no pair; an input given twice gets both partials.
TEST_F(RecordedGradientTest, ConstantsAndZeroPartialsAddNoPair) {
  const Dual x = 2.0;
  RecordedGradient gradient(5.0);
  gradient.add(Dual::constant(4.0), 7.0);
  gradient.add(x, 0.0);
  EXPECT_FALSE(gradient.record().has_node());
  gradient.add(x, 1.5);
  gradient.add(x, 0.25);
  const Dual y = gradient.record();
  ASSERT_TRUE(y.has_node());
  EXPECT_EQ(y.node()->pair_count(), 2u);
  y.backward_to_mark();
  EXPECT_EQ(v_part(x.adjoint()), 1.75);
  gradient.reset(-1.0);
  const Dual z = gradient.record();
  EXPECT_FALSE(z.has_node());
  EXPECT_EQ(z.value(), -1.0);
}

// An input kept apart from its number adds the pair its number would; a constant's, none.
TEST_F(RecordedGradientTest, AnInputKeptApartAddsWhatItsNumberWould) {
  const Dual x = 2.0;
  const RecordedGradient::Input kept = RecordedGradient::input_of(x);
  RecordedGradient gradient(1.0);
  gradient.add(kept, 1.5);
  gradient.add(RecordedGradient::input_of(Dual::constant(3.0)), 2.0);
  gradient.add(RecordedGradient::Input{}, 2.0);
  gradient.add(kept, 0.0);
  const Dual y = gradient.record();
  ASSERT_TRUE(y.has_node());
  EXPECT_EQ(y.node()->pair_count(), 1u);
  y.backward_to_mark();
  EXPECT_EQ(v_part(x.adjoint()), 1.5);
}

TEST_F(RecordedGradientTest, WithoutRecordingTheValueIsAConstant) {
  const Dual x = 2.0;
  RecordedGradient gradient(0.5);
  gradient.add(x, 3.0);
  Tape::stop_recording();
  const std::size_t before = Tape::size();
  const Dual y = gradient.record();
  EXPECT_FALSE(y.has_node());
  EXPECT_EQ(y.value(), 0.5);
  EXPECT_EQ(Tape::size(), before);
}

TEST_F(RecordedGradientTest, MismatchedLengthsAndForwardPartsAreFaults) {
  const std::vector<Dual> inputs{Dual(1.0), Dual(2.0)};
  const std::vector<double> one{1.0};
  RecordedGradient gradient(0.0);
  EXPECT_THROW(gradient.add(inputs, one), InternalFault);
  const Dual directed(make_fwd2(1.0, 1.0));
  EXPECT_THROW(gradient.add(directed, 1.0), InternalFault);
  EXPECT_THROW((void)RecordedGradient::input_of(directed), InternalFault);
}

}  // namespace
}  // namespace corvane
