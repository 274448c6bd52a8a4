#include "xva/engine/exposure_sum.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "support/sofr_indices.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {
// Named apart: the tests of a unity build share one anonymous namespace.
namespace exposure_sum_cases {

using Strategy = ClaimEvaluationStrategy;

const Date kToday(2024, 1, 10);
const Date kStart(2024, 1, 15);
const Date kEnd(2024, 4, 15);
const Date kPay(2024, 4, 17);

ContingentClaim claim(Strategy strategy, double notional, Side side) {
  return MakeContingentClaim()
      .with_trade_id("T")
      .with_leg_id(0)
      .with_payment_date(kPay)
      .with_currency(Currency::USD)
      .with_notional(notional)
      .with_side(side)
      .with_evaluation_strategy(std::move(strategy))
      .with_market_index(kSofr)
      .with_fixing_date(kStart)
      .with_accrual_start(kStart)
      .with_accrual_end(kEnd)
      .build();
}

// A book on three answers: the kinds a netting set sums in plain numbers (known amounts,
// plain and fixed floating coupons, either side) and kinds it leaves on the tape (a coupon
// through a payoff, one straddling the evaluation date), several sharing an answer.
struct Book {
  struct Entry {
    ContingentClaim claim;
    std::size_t answer;
    bool linear;
  };
  std::vector<Entry> entries;

  Book() {
    const DayCounter act360(DayCounter::Actual360);
    ContingentClaim fixed = claim(Strategy::FloatingRate{0.001, act360}, 3e6, Side::LongReceive);
    fixed.set_fixing(0.0437);
    ContingentClaim observed = claim(Strategy::FloatingRate{0.0, act360}, 1e6, Side::LongReceive);
    observed.split_observed_period(kStart, kToday, 1.0004);
    const PayoffOps cap = PayoffOps::min(PayoffOps::underlying(), PayoffOps::constant(0.045));
    entries = {
        {claim(Strategy::KnownAmount{0.0325}, 1e6, Side::PayShort), 0, true},
        {claim(Strategy::FloatingRate{0.0015, act360}, 2.5e6, Side::LongReceive), 1, true},
        {claim(Strategy::FloatingRate{0.0, act360}, 1e6, Side::PayShort), 1, true},
        {fixed, 2, true},
        {claim(Strategy::OptionEmbeddedRate{cap, 0.002, act360}, 1e6, Side::LongReceive), 1, false},
        {observed, 2, false},
        {claim(Strategy::KnownAmount{-1.0}, 7e5, Side::LongReceive), 2, true},
    };
  }
};

// A recording tape for one test, handed back empty and not recording.
struct RecordingTape {
  RecordingTape() {
    Tape::start_recording();
    Tape::set_mark();
  }
  ~RecordingTape() {
    Tape::rewind_to_init();
    Tape::stop_recording();
  }
};

std::vector<SimulationResponse<Dual>> answers() {
  std::vector<SimulationResponse<Dual>> out(3);
  out[0].discount = Dual(0.97);
  out[0].fx = Dual(1.1);
  out[1].forward_rate = Dual(0.0441);
  out[1].discount = Dual(0.955);
  out[1].fx = Dual::constant(1.0);
  out[2].forward_rate = Dual(0.0399);
  out[2].fx = Dual(0.93);
  return out;
}

std::vector<double> adjoints(const std::vector<SimulationResponse<Dual>>& list) {
  std::vector<double> out;
  for (const auto& r : list) {
    for (const auto* part : {&r.forward_rate, &r.discount, &r.fx}) {
      out.push_back(*part && (*part)->has_node() ? v_part((*part)->adjoint()) : 0.0);
    }
  }
  return out;
}

TEST(ExposureSum, KeepsTheBitsAndPartialsOfSummingEveryClaimOnTheTape) {
  const Book book;
  for (const auto& e : book.entries) EXPECT_EQ(e.claim.linear_form().has_value(), e.linear);

  const RecordingTape tape;
  // The reference: each claim's value on the tape, added one by one.
  const auto reference_answers = answers();
  Dual reference = Dual::constant(0.0);
  for (const auto& e : book.entries) {
    reference = reference + e.claim.evaluate_dualfwd_at(kToday, reference_answers, e.answer);
  }
  reference.backward_to_mark();
  const std::vector<double> expected = adjoints(reference_answers);

  const auto list = answers();
  ExposureSum sum;
  sum.reset(list.size(), true);
  for (const auto& e : book.entries) {
    if (const auto form = e.claim.linear_form()) {
      sum.add_linear(*form, list[e.answer], e.answer);
    } else {
      sum.add_recorded(e.claim.evaluate_dualfwd_at(kToday, list, e.answer));
    }
  }
  const std::size_t before = Tape::size();
  const std::optional<Dual> total = sum.record(list);
  ASSERT_TRUE(total.has_value());
  // Seven partials on the answers and two recorded values: three nodes, not one per claim.
  EXPECT_LE(Tape::size() - before, 3u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(total->value()), std::bit_cast<std::uint64_t>(reference.value()));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(sum.value()), std::bit_cast<std::uint64_t>(reference.value()));
  total->backward_to_mark();
  const std::vector<double> actual = adjoints(list);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("part " + std::to_string(k));
    EXPECT_NEAR(actual[k], expected[k], 1e-14 * std::max(1.0, std::fabs(expected[k])));
  }
  EXPECT_NE(actual[3], 0.0);  // the forward of answer 1 is reached
}

TEST(ExposureSum, AnAnswersLinearClaimsSummedBeforehandGiveTheirValueAndPartials) {
  // The book's linear claims, each answer's summed here as the evaluation sums them, against
  // the same claims added one by one.
  const Book book;
  const RecordingTape tape;
  const auto one_by_one = answers();
  ExposureSum reference;
  reference.reset(one_by_one.size(), true);
  struct Sums {
    bool any_floating = false;
    double floating = 0.0;
    double fixed = 0.0;
  };
  std::vector<Sums> per_answer(one_by_one.size());
  for (const auto& e : book.entries) {
    const auto form = e.claim.linear_form();
    if (!form) continue;
    reference.add_linear(*form, one_by_one[e.answer], e.answer);
    Sums& s = per_answer[e.answer];
    if (form->floating) {
      s.any_floating = true;
      s.floating += form->year_fraction * form->signed_notional;
      s.fixed += form->amount * form->year_fraction * form->signed_notional;
    } else {
      s.fixed += form->amount * form->signed_notional;
    }
  }
  const auto summed = answers();
  ExposureSum sum;
  sum.reset(summed.size(), true);
  for (std::size_t m = 0; m < summed.size(); ++m) {
    sum.add_answer(per_answer[m].any_floating, per_answer[m].floating, per_answer[m].fixed, summed[m], m);
  }
  EXPECT_NEAR(sum.value(), reference.value(), 1e-15 * std::fabs(reference.value()));
  // Each sweep goes back to the mark through every node since, so each is read before the
  // next node is recorded.
  reference.record(one_by_one)->backward_to_mark();
  const std::vector<double> expected = adjoints(one_by_one);
  sum.record(summed)->backward_to_mark();
  const std::vector<double> actual = adjoints(summed);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("part " + std::to_string(k));
    EXPECT_NEAR(actual[k], expected[k], 1e-14 * std::max(1.0, std::fabs(expected[k])));
  }

  // Known amounts alone do not read the forward, not even one that is NaN.
  std::vector<SimulationResponse<Dual>> broken(1);
  broken[0].forward_rate = Dual::constant(std::numeric_limits<double>::quiet_NaN());
  broken[0].discount = Dual::constant(0.5);
  ExposureSum fixed_only;
  fixed_only.reset(1, false);
  fixed_only.add_answer(false, 0.0, 3.0, broken[0], 0);
  EXPECT_EQ(fixed_only.value(), 1.5);
}

TEST(ExposureSum, WithoutPartialsOnlyAdds) {
  const Book book;
  const auto list = answers();
  ExposureSum with;
  ExposureSum without;
  with.reset(list.size(), true);
  without.reset(list.size(), false);
  for (const auto& e : book.entries) {
    if (const auto form = e.claim.linear_form()) {
      with.add_linear(*form, list[e.answer], e.answer);
      without.add_linear(*form, list[e.answer], e.answer);
    }
  }
  EXPECT_EQ(with.value(), without.value());
  // Reset empties the sum for the next date.
  without.reset(list.size(), false);
  EXPECT_EQ(without.value(), 0.0);
}

TEST(ExposureSum, RefusesToCarryAPartialThatOverflows) {
  // 2 x 0.5 x 1.5e308 is finite, but the discount's partial 2 x 1.5e308 is not: a zero
  // term carrying it would turn the value into NaN, so the caller must sum on the tape.
  const RecordingTape tape;
  std::vector<SimulationResponse<Dual>> list(1);
  list[0].discount = Dual(0.5);
  ExposureSum sum;
  sum.reset(1, true);
  sum.add_linear(*claim(Strategy::KnownAmount{2.0}, 1.5e308, Side::LongReceive).linear_form(), list[0], 0);
  EXPECT_EQ(sum.value(), 1.5e308);
  EXPECT_FALSE(sum.record(list).has_value());
}

}  // namespace exposure_sum_cases
}  // namespace
}  // namespace corvane
