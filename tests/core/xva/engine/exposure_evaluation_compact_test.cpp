// evaluate_with_margin over a market model that answers each request only on the dates it is
// due, against the same answers laid out in full: the claims and margin accounts must find
// their answers at their places of the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ad/tape.hpp"
#include "support/exposure_evaluation_support.hpp"
#include "time/period.hpp"
#include "utils/internal_fault.hpp"
#include "xva/engine/exposure_evaluation.hpp"
#include "xva/engine/xva_aggregators.hpp"
#include "xva/make_contingent_claim.hpp"
#include "xva/scripted_claim_payment.hpp"

namespace corvane {
namespace {

const std::vector<Date> kCompactDates{Date(2025, 1, 2), Date(2025, 7, 2), Date(2026, 1, 2), Date(2026, 7, 2)};

// Request r on date k of path p is answered with the discount factor 1 - s (r / 100 + k / 1000
// + p / 1e5), s a labelled input of 1, and the collateral FX rate 1.25;
// `due[k]` lists the requests due on date k. In full, every request has a slot on every
// date and only the due ones are answered; compact, the list holds the due ones alone.
class DueDatesModel final : public testing::PathsOnlyModel {
 public:
  DueDatesModel(std::vector<std::vector<std::size_t>> due, std::size_t n_requests, bool compact, bool extra_answer,
                const Dual& scale)
      : due_(std::move(due)), n_requests_(n_requests), compact_(compact), extra_answer_(extra_answer), scale_(scale) {}
  PathResponses generate_path(std::uint64_t path) const override {
    PathResponses out(due_.size());
    for (std::size_t k = 0; k < due_.size(); ++k) {
      if (!compact_) out[k].resize(n_requests_);
      for (const std::size_t r : due_[k]) {
        SimulationResponse<Dual> answer;
        const double offset =
            static_cast<double>(r) / 100.0 + static_cast<double>(k) / 1000.0 + static_cast<double>(path) / 1e5;
        answer.discount = 1.0 - scale_ * offset;
        answer.fx = Dual(1.25);
        if (compact_) {
          out[k].push_back(answer);
        } else {
          out[k][r] = answer;
        }
      }
      if (extra_answer_ && k == 1) out[k].emplace_back();
    }
    return out;
  }
  bool uses_compact_dated_requests() const override { return compact_; }

 private:
  std::vector<std::vector<std::size_t>> due_;
  std::size_t n_requests_;
  bool compact_;
  bool extra_answer_;
  const Dual& scale_;
};

class DueDatesSetup final : public XvaModelSetup {
 public:
  DueDatesSetup(std::vector<std::vector<std::size_t>> due, std::size_t n_requests, bool compact,
                bool extra_answer = false)
      : due_(std::move(due)), n_requests_(n_requests), compact_(compact), extra_answer_(extra_answer) {}
  std::uint64_t n_paths() const override { return 5; }
  Date evaluation_date() const override { return kCompactDates.front(); }
  void with_model(std::span<const Date>, const Body& body) const override {
    const Dual scale(1.0);
    const DueDatesModel model(due_, n_requests_, compact_, extra_answer_, scale);
    const LabelledInputs inputs{{"scale", scale}};
    body(model, inputs);
  }

 private:
  std::vector<std::vector<std::size_t>> due_;
  std::size_t n_requests_;
  bool compact_;
  bool extra_answer_;
};

// A script whose value is the sum of its answers' discount factors.
class DiscountSumScript final : public ScriptedClaimSource {
 public:
  const std::vector<SimulationRequest>& requests() const override { return requests_; }
  Dual evaluate(std::size_t, Date, std::span<const SimulationResponse<Dual>> responses) const override {
    Dual total = Dual::constant(0.0);
    for (const auto& r : responses) total = total + *r.discount;
    return total;
  }

 private:
  std::vector<SimulationRequest> requests_ = std::vector<SimulationRequest>(2);
};

ContingentClaim claim(const std::string& id, Date paid, double notional, std::size_t request) {
  return testing::indexed_known_amount_claim(id, paid, notional, 1.0, request);
}

// Set A: claims on requests 0, 1 (shared by two claims) and 2 paid on the second, third and
// fourth dates, margined with its remuneration factors at requests 3, 4, 5 and collateral
// FX at 6. Set B, unmargined: one claim on request 2 and a scripted one paid on the third
// date, its own answer at 7 and its script's at 8 and 9.
struct Book {
  std::vector<ContingentClaim> a{claim("a0", kCompactDates[1], 100.0, 0), claim("a1", kCompactDates[2], -40.0, 1),
                                 claim("a2", kCompactDates[2], 70.0, 1), claim("a3", kCompactDates[3], 55.0, 2)};
  std::vector<ContingentClaim> b{claim("b0", kCompactDates[3], -30.0, 2), scripted_claim()};
  std::map<std::string, const std::vector<ContingentClaim>*> claims{{"A", &a}, {"B", &b}};
  std::map<std::string, AggregatorFactories> factories;
  std::map<std::string, VariationMarginSimulation> margins;
  std::vector<std::vector<std::size_t>> due{{0, 1, 2, 3, 6, 7, 8, 9}, {1, 2, 4, 6, 7, 8, 9}, {2, 5, 6}, {6}};

  static ContingentClaim scripted_claim() {
    ContingentClaim c = MakeContingentClaim()
                            .with_trade_id("b1")
                            .with_leg_id(0)
                            .with_payment_date(kCompactDates[2])
                            .with_currency(Currency::USD)
                            .with_notional(20.0)
                            .with_side(Side::LongReceive)
                            .with_evaluation_strategy(ClaimEvaluationStrategy::Scripted{
                                ScriptedClaimPayment{std::make_shared<DiscountSumScript>(), 0}})
                            .build();
    c.set_request_offset(7);
    return c;
  }

  Book() {
    for (const char* name : {"A", "B"}) {
      factories[name].push_back(std::make_unique<CvaFactory>(0.02, 0.4, 5));
      factories[name].push_back(std::make_unique<FvaFactory>(0.01, 5));
    }
    CsaTerms csa{MarketIndexKind::ESTR, Currency::EUR};
    csa.variation_margin = true;
    csa.counterparty_threshold = 10.0;
    csa.own_threshold = 5.0;
    margins.emplace("A", VariationMarginSimulation{6, {3, 4, 5}, csa});
  }
};

TEST(EvaluateWithMargin, AnswersOfTheDayGiveTheSameBitsAsTheFullLayout) {
  const Book book;
  const DueDatesSetup full(book.due, 10, false);
  const DueDatesSetup compact(book.due, 10, true);
  const ExposureResult expected = evaluate_with_margin(kCompactDates, book.claims, book.factories, book.margins, full);
  const ExposureResult r = evaluate_with_margin(kCompactDates, book.claims, book.factories, book.margins, compact);

  // Path 0 of set A on the second date: the claims on requests 1 and 2, each at its own answer.
  const double df1 = 1.0 - 0.01 - 0.001;
  const double df2 = 1.0 - 0.02 - 0.001;
  EXPECT_DOUBLE_EQ(r.cubes.at(0).paths.at(0).at(1), ((-40.0 + 70.0) * df1 + 55.0 * df2) * 1.25);
  EXPECT_EQ(r.cubes.at(0).paths.at(0).at(3), 0.0);
  // Set B on the first date: the scripted claim reads its own block, answers 7 to 9.
  const double script = (1.0 - 0.08) + (1.0 - 0.09);
  EXPECT_NEAR(r.cubes.at(1).paths.at(0).at(0), (-30.0 * 0.98 + 20.0 * script * 0.93) * 1.25, 1e-12);
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(r.cubes[k].paths, expected.cubes[k].paths);
  ASSERT_EQ(r.xva_values.size(), expected.xva_values.size());
  for (std::size_t i = 0; i < r.xva_values.size(); ++i) EXPECT_EQ(r.xva_values[i].value, expected.xva_values[i].value);
  const auto scale = std::ranges::find(r.sensitivities, std::string("scale"), &std::pair<std::string, double>::first);
  ASSERT_NE(scale, r.sensitivities.end());
  EXPECT_NE(scale->second, 0.0);
  EXPECT_EQ(r.sensitivities, expected.sensitivities);
}

// Monthly dates over claims paid on the third and sixth: the first two dates have the same
// claims alive, as do the third to fifth, and share their tables, but each date values its
// own answers. Without margin, on both layouts.
TEST(EvaluateWithMargin, DatesWithTheSameClaimsAliveValueTheirOwnAnswers) {
  std::vector<Date> dates;
  for (int m = 0; m < 6; ++m) dates.push_back(Date(2025, 1, 2) + Period(m, TimeUnit::Months));
  const std::vector<ContingentClaim> book{claim("c0", dates[2], 100.0, 0), claim("c1", dates[5], -30.0, 1),
                                          claim("c2", dates[2], 8.0, 0)};
  const std::map<std::string, const std::vector<ContingentClaim>*> claims{{"A", &book}};
  std::map<std::string, AggregatorFactories> factories;
  factories["A"].push_back(std::make_unique<CvaFactory>(0.02, 0.4, 5));
  const std::vector<std::vector<std::size_t>> due{{0, 1}, {0, 1}, {1}, {1}, {1}, {}};
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "compact" : "full");
    const DueDatesSetup setup(due, 2, compact);
    const ExposureResult r = evaluate_with_margin(dates, claims, factories, {}, setup);
    ASSERT_EQ(r.cubes.at(0).paths.size(), 5u);
    for (std::size_t p = 0; p < 5; ++p) {
      for (std::size_t k = 0; k < dates.size(); ++k) {
        const auto df = [&](double request) {
          return 1.0 - (request / 100.0 + static_cast<double>(k) / 1000.0 + static_cast<double>(p) / 1e5);
        };
        const double expected = (k < 2 ? 108.0 * df(0) : 0.0) + (k < 5 ? -30.0 * df(1) : 0.0);
        EXPECT_NEAR(r.cubes[0].paths[p][k], expected * 1.25, 1e-12) << "path " << p << ", date " << k;
      }
    }
  }
}

TEST(EvaluateWithMargin, AModelAnsweringAnotherLayoutIsAFault) {
  const Book book;
  const DueDatesSetup compact(book.due, 10, true, true);
  EXPECT_THROW((void)evaluate_with_margin(kCompactDates, book.claims, book.factories, book.margins, compact), InternalFault);
}

}  // namespace
}  // namespace corvane
