#include "xva/engine/exposure_evaluation.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

#include "ad/tape.hpp"
#include "ad/tape_scopes.hpp"
#include "support/expect_cv_error.hpp"
#include "support/exposure_evaluation_support.hpp"
#include "utils/internal_fault.hpp"
#include "xva/engine/path_chunks.hpp"
#include "xva/engine/xva_aggregators.hpp"
#include "xva/make_contingent_claim.hpp"
#include "xva/scripted_claim_payment.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kNoPath = std::numeric_limits<std::uint64_t>::max();

// A market answering each date of `book` with the answers it lays out: the numeraire (at the
// book's place) 1 + s (u + 1) / 100 (1 + p / 100), the answer at place m a discount factor
// 1 - s (m / 100 + u / 1000 + p / 1e5) and an FX rate 1.25 + s u / 100, with s a labelled
// input ("scale", `scale` unless bumped) on date u of path p; the margined sets' remuneration
// answers read another input, a ("accrual", 1), in place of s. It can fail at one path and be
// slow at another, and answer an infinite forward rate beside every claim's discount factor.
class BookModel final : public testing::PathsOnlyModel {
 public:
  BookModel(const BookLayout& book, const Dual& scale, const Dual& accrual, std::uint64_t failing_path, int failure,
            std::uint64_t slow_path, bool infinite_forwards)
      : book_(book),
        scale_(scale),
        accrual_(accrual),
        failing_path_(failing_path),
        failure_(failure),
        slow_path_(slow_path),
        infinite_forwards_(infinite_forwards) {}
  bool uses_compact_dated_requests() const override { return true; }
  PathResponses generate_path(std::uint64_t path) const override {
    if (path == slow_path_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (path == failing_path_) {
      if (failure_ == 0) throw CvError::evaluation("path " + std::to_string(path) + " failed");
      if (failure_ == 1) throw InternalFault("broken");
      throw std::bad_alloc();
    }
    const double p = static_cast<double>(path);
    PathResponses out(book_.dates.size());
    for (std::size_t u = 0; u < out.size(); ++u) {
      const double date = static_cast<double>(u);
      out[u].resize(book_.per_date[u].answers);
      for (std::size_t m = 0; m < out[u].size(); ++m) {
        SimulationResponse<Dual>& answer = out[u][m];
        answer.discount = 1.0 - scale_ * (static_cast<double>(m) / 100.0 + date / 1000.0 + p / 1e5);
        if (m == 1) answer.fx = 1.25 + scale_ * (date / 100.0);
        if (infinite_forwards_ && m >= 2) answer.forward_rate = Dual(std::numeric_limits<double>::infinity());
      }
      out[u][book_.numeraire_answer].numeraire = 1.0 + scale_ * ((date + 1.0) / 100.0 * (1.0 + p / 100.0));
    }
    for (const BookSet& set : book_.sets) {
      for (std::size_t i = 0; i < set.remuneration_answers.size(); ++i) {
        const std::size_t u = set.run_dates[i], m = set.remuneration_answers[i];
        const double date = static_cast<double>(u);
        out[u][m].discount = 1.0 - accrual_ * (static_cast<double>(m) / 100.0 + date / 1000.0 + p / 1e5);
      }
    }
    return out;
  }

 private:
  const BookLayout& book_;
  const Dual& scale_;
  const Dual& accrual_;
  std::uint64_t failing_path_;
  int failure_;
  std::uint64_t slow_path_;
  bool infinite_forwards_;
};

class BookSetup final : public XvaModelSetup {
 public:
  BookSetup(const BookLayout& book, std::uint64_t n_paths, double scale = 1.0, std::uint64_t failing_path = kNoPath,
            int failure = 0, std::uint64_t slow_path = kNoPath)
      : book_(book),
        n_paths_(n_paths),
        scale_(scale),
        failing_path_(failing_path),
        failure_(failure),
        slow_path_(slow_path) {}
  std::uint64_t n_paths() const override { return n_paths_; }
  Date evaluation_date() const override { return book_.dates.front(); }
  void with_model(std::span<const Date>, const Body& body) const override {
    // Every chunk starts on a clean, recording tape.
    if (Tape::size() != 0) dirty_start = true;
    ++markets;
    const Dual scale(scale_);
    const Dual accrual(1.0);
    const BookModel model(book_, scale, accrual, failing_path_, failure_, slow_path_, infinite_forwards);
    const LabelledInputs inputs{{"scale", scale}, {"accrual", accrual}};
    body(model, inputs);
  }
  bool infinite_forwards = false;
  mutable std::atomic<bool> dirty_start{false};
  mutable std::atomic<int> markets{0};

 private:
  const BookLayout& book_;
  std::uint64_t n_paths_;
  double scale_;
  std::uint64_t failing_path_;
  int failure_;
  std::uint64_t slow_path_;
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

SimulationRequest paid_on(Date date) {
  SimulationRequest r;
  r.payment_date = date;
  return r;
}

// Dates d0 to d3 half a year apart, and b, a branch ending set B. Set A, margined in EUR with
// thresholds, holds claims paid on d1 (request 8), d2 (two on request 3) and d3 (request 2);
// set B, unmargined, one paid on b (request 4) and a scripted one paid on b (its own answer
// at 5, its script's at 6 and 7). The requests: on every date the numeraire (0) and the EUR
// rate (1); the claims' by payment date, latest first (2 to 8); A's remuneration factors,
// each on its date (9 to 11).
struct Book {
  static constexpr double kScale = 1.0;
  std::vector<Date> dates{Date(2025, 1, 2), Date(2025, 7, 2), Date(2025, 9, 10), Date(2026, 1, 2), Date(2026, 7, 2)};
  std::vector<bool> branches{false, false, true, false, false};
  std::vector<ContingentClaim> a{claim("a0", dates[1], 100.0, 8), claim("a1", dates[3], -40.0, 3),
                                 claim("a2", dates[3], 70.0, 3), claim("a3", dates[4], 55.0, 2)};
  std::vector<ContingentClaim> b{claim("b0", dates[2], -30.0, 4), scripted_claim(dates[2])};
  std::vector<SimulationRequest> requests;
  std::vector<std::optional<Date>> request_dates;
  std::optional<VariationMarginSimulation> margin;
  std::vector<AggregatorFactories> factories;
  std::vector<std::string> names{"A", "B"};
  BookLayout layout;

  static ContingentClaim scripted_claim(Date paid) {
    ContingentClaim c = MakeContingentClaim()
                            .with_trade_id("b1")
                            .with_leg_id(0)
                            .with_payment_date(paid)
                            .with_currency(Currency::USD)
                            .with_notional(20.0)
                            .with_side(Side::LongReceive)
                            .with_evaluation_strategy(ClaimEvaluationStrategy::Scripted{
                                ScriptedClaimPayment{std::make_shared<DiscountSumScript>(), 0}})
                            .build();
    c.set_request_offset(5);
    return c;
  }

  explicit Book(double minimum_transfer = 0.0) {
    SimulationRequest fx;
    fx.fx = SimulatedFxRequest{std::nullopt, std::nullopt, Currency::EUR};
    requests = {SimulationRequest{}, fx,          paid_on(dates[4]), paid_on(dates[3]), paid_on(dates[2]),
                paid_on(dates[2]),   paid_on(dates[2]), paid_on(dates[2]), paid_on(dates[1]), paid_on(dates[1]),
                paid_on(dates[3]),   paid_on(dates[4])};
    request_dates.assign(requests.size(), std::nullopt);
    request_dates[9] = dates[0];
    request_dates[10] = dates[1];
    request_dates[11] = dates[3];
    CsaTerms csa{MarketIndexKind::ESTR, Currency::EUR};
    csa.variation_margin = true;
    csa.counterparty_threshold = 10.0;
    csa.own_threshold = 5.0;
    csa.minimum_transfer_amount = minimum_transfer;
    margin.emplace(VariationMarginSimulation{1, {9, 10, 11}, csa});
    for (int k = 0; k < 2; ++k) {
      factories.emplace_back();
      factories.back().push_back(std::make_unique<CvaFactory>(0.02, 0.4, 40));
      factories.back().push_back(std::make_unique<FvaFactory>(0.01, 40));
    }
    const std::vector<BookSetInput> sets{{{dates[0], dates[1], dates[3], dates[4]}, &a, &*margin},
                                         {{dates[0], dates[1], dates[2]}, &b, nullptr}};
    layout = lay_out_book(dates, branches, sets, requests, request_dates, RequestBlocks{2, 9, 0});
  }

  ExposureResult run(const BookSetup& setup, ExposureEvaluationOptions options = {}) const {
    const std::vector<const AggregatorFactories*> measures{&factories[0], &factories[1]};
    return evaluate_book(layout, names, measures, setup, options);
  }
};

TEST(EvaluateBook, EachSetReadsItsOwnAnswersOnItsOwnDates) {
  const Book book;
  ASSERT_EQ(book.layout.per_date[0].answers, 10u);  // 2 on every date, 7 claims', 1 dated
  ASSERT_EQ(book.layout.per_date[2].answers, 2u);   // a branch: nothing of the claims
  const BookSetup setup(book.layout, 40);
  const ExposureResult r = book.run(setup, {.keep_paths = true});
  ASSERT_EQ(r.cubes.size(), 2u);
  EXPECT_EQ(r.cubes[1].dates, (std::vector<Date>{book.dates[0], book.dates[1], book.dates[2]}));
  const auto df = [&](double place, double date, double path) {
    return 1.0 - (place / 100.0 + date / 1000.0 + path / 1e5);
  };
  // Path 3: set A on d1 holds the claims on request 3 (at place 3) and 2; set B on d0 its
  // claim at place 4 and its scripted one reading places 6 and 7.
  const std::vector<double>& a = r.cubes[0].paths.at(3);
  EXPECT_DOUBLE_EQ(a[1], (-40.0 + 70.0) * df(3, 1, 3) + 55.0 * df(2, 1, 3));
  EXPECT_EQ(a[3], 0.0);
  const std::vector<double>& b = r.cubes[1].paths.at(3);
  EXPECT_NEAR(b[0], -30.0 * df(4, 0, 3) + 20.0 * (df(6, 0, 3) + df(7, 0, 3)) * df(5, 0, 3), 1e-12);
  EXPECT_EQ(b[2], 0.0);
  // The numeraires of each set's own dates: B's last is the branch's.
  EXPECT_DOUBLE_EQ((*r.cubes[1].numeraires)[3][2], 1.0 + 3.0 / 100.0 * 1.03);
  EXPECT_DOUBLE_EQ((*r.cubes[0].numeraires)[3][2], 1.0 + 4.0 / 100.0 * 1.03);
}

// The total of all measures moves with the scale through every answer but the remuneration
// answers, numeraire and collateral FX rate: its sensitivity is that of a rerun with the
// scale moved.
TEST(EvaluateBook, TheSensitivityOfEveryMeasureIsTheRerunsSlope) {
  const Book book;
  const auto total = [&](double scale) {
    double sum = 0.0;
    for (const XvaValue& v : book.run(BookSetup(book.layout, 40, scale)).xva_values) sum += v.value;
    return sum;
  };
  const ExposureResult r = book.run(BookSetup(book.layout, 40));
  const auto scale = std::ranges::find(r.sensitivities, std::string("scale"), &std::pair<std::string, double>::first);
  ASSERT_NE(scale, r.sensitivities.end());
  const double h = 1e-6;
  const double slope = (total(1.0 + h) - total(1.0 - h)) / (2.0 * h);
  EXPECT_NEAR(scale->second, slope, 1e-6 * std::max(1.0, std::fabs(slope)));
  EXPECT_NE(scale->second, 0.0);
  // The measures' own inputs carry the set's name.
  for (const char* label : {"A.CVA.credit_spread", "A.FVA.funding_spread", "B.CVA.recovery"}) {
    EXPECT_NE(std::ranges::find(r.sensitivities, std::string(label), &std::pair<std::string, double>::first),
              r.sensitivities.end())
        << label;
  }
}

// A margined set's collateral accrues only where a call falls short of the minimum transfer,
// and there its derivatives are the smoothed calls' (VariationMarginAccount): the measures'
// sensitivity to the remuneration answers is that of set A's kept paths run again on the
// tape, through its account on Dual answers and its measures' own path contributions.
TEST(EvaluateBook, TheSensitivityToTheCollateralsAccrualIsThatOfItsAccountOnTheTape) {
  const Book book(150.0);
  const std::uint64_t n_paths = 40;  // the measures' own
  const ExposureResult r = book.run(BookSetup(book.layout, n_paths), {.keep_paths = true});
  const BookSet& a = book.layout.sets[0];
  const NpvCube& cube = r.cubes[0];
  const std::size_t n = a.dates.size();
  double on_tape = 0.0;
  {
    const ValuationRecording recording;
    const Dual accrual(1.0);
    std::vector<AggregatorBundle> measures;
    for (const auto& factory : book.factories[0]) {
      measures.push_back(factory->create_aggregator(a.dates.front(), a.dates));
    }
    Dual total = Dual::constant(0.0);
    for (std::uint64_t p = 0; p < n_paths; ++p) {
      std::vector<Dual> values;
      PathResponses responses(n);
      MarginAnswerPositions at;
      for (std::size_t i = 0; i < n; ++i) {
        values.push_back(Dual::constant(cube.paths[p][i]));
        const double u = static_cast<double>(a.run_dates[i]);
        SimulationResponse<Dual> fx;
        fx.fx = Dual::constant(1.25 + u / 100.0);
        responses[i].push_back(fx);
        at.fx.push_back(0);
        if (i + 1 == n) continue;
        const double m = static_cast<double>(a.remuneration_answers[i]);
        SimulationResponse<Dual> remunerated;
        remunerated.discount = 1.0 - accrual * (m / 100.0 + u / 1000.0 + static_cast<double>(p) / 1e5);
        responses[i].push_back(remunerated);
        at.remuneration.push_back(1);
      }
      const std::vector<Dual> exposures = a.margin->adjust_path(values, responses, at, MinimumTransferCall::Smoothed);
      std::vector<Dual> discounted;
      for (std::size_t i = 0; i < n; ++i) discounted.push_back(exposures[i] / (*cube.numeraires)[p][i]);
      for (const AggregatorBundle& measure : measures) {
        total = total + measure.aggregator->aggregate_path(discounted, a.dates);
      }
    }
    total.backward_to_mark();
    on_tape = v_part(accrual.adjoint());
  }
  const auto ad = std::ranges::find(r.sensitivities, std::string("accrual"), &std::pair<std::string, double>::first);
  ASSERT_NE(ad, r.sensitivities.end());
  EXPECT_NE(on_tape, 0.0);
  EXPECT_NEAR(ad->second, on_tape, 1e-10 * std::abs(on_tape));
}

TEST(EvaluateBook, AnyChunkFailingMidwayFailsTheRun) {
  const Book book;
  // Path 150 sits midway through the chunks; every kind of failure reaches the caller.
  expect_cv_error([&] { (void)book.run(BookSetup(book.layout, 200, 1.0, 150, 0)); }, CvErrorKind::Evaluation,
                  "Evaluation error: path 150 failed");
  EXPECT_THROW((void)book.run(BookSetup(book.layout, 200, 1.0, 7, 1)), InternalFault);
  EXPECT_THROW((void)book.run(BookSetup(book.layout, 200, 1.0, 199, 2)), std::bad_alloc);
  // Worker tapes were left clean by the failed chunks: the next run starts every chunk on
  // an empty tape and succeeds.
  const BookSetup fine(book.layout, 200);
  const ExposureResult r = book.run(fine);
  EXPECT_FALSE(fine.dirty_start.load());
  EXPECT_EQ(r.xva_values.size(), 4u);
}

TEST(EvaluateBook, AnyNumberOfThreadsGivesTheSameBitsAndAWorkerOneMarket) {
  // The first range's slow path keeps it running while the other workers end every later
  // range and hand their sums over: none of them may be added before the first, and none
  // lost, so the run is still the one thread's to the bit.
  const Book book;
  std::vector<ExposureResult> results;
  for (const std::size_t threads : {1, 8}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const BookSetup setup(book.layout, 200, 1.0, kNoPath, 0, 0);
    results.push_back(book.run(setup));
    if (threads == 1) {
      EXPECT_EQ(setup.markets.load(), 1);
    }
    EXPECT_LE(setup.markets.load(), static_cast<int>(path_chunks(200).size()));
  }
  EXPECT_EQ(results[0].sensitivities, results[1].sensitivities);
  for (std::size_t j = 0; j < results[0].xva_values.size(); ++j) {
    EXPECT_EQ(results[0].xva_values[j].value, results[1].xva_values[j].value);
  }
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(results[0].cubes[k].ee(), results[1].cubes[k].ee());
}

TEST(EvaluateBook, SensitivitiesOffGiveTheSameValues) {
  const Book book;
  const BookSetup setup(book.layout, 40);
  const ExposureResult with = book.run(setup);
  const ExposureResult without = book.run(setup, {.sensitivities = false});
  for (std::size_t j = 0; j < with.xva_values.size(); ++j) {
    EXPECT_EQ(with.xva_values[j].value, without.xva_values[j].value);
  }
  EXPECT_EQ(with.cubes[0].epe(), without.cubes[0].epe());
  EXPECT_FALSE(with.sensitivities.empty());
  EXPECT_TRUE(without.sensitivities.empty());
}

// The profiles are the kept paths' own: summed per chunk of paths, they agree with the
// profiles of the cube of paths to rounding.
TEST(EvaluateBook, ProfilesAreThoseOfTheKeptPaths) {
  const Book book;
  const ExposureResult r = book.run(BookSetup(book.layout, 300), {.keep_paths = true});
  for (const NpvCube& cube : r.cubes) {
    NpvCube paths_only{cube.name, cube.dates, cube.paths, cube.numeraires};
    const NpvCube::Profiles summed = cube.exposure_profiles();
    const NpvCube::Profiles from_paths = paths_only.exposure_profiles();
    for (std::size_t i = 0; i < cube.dates.size(); ++i) {
      EXPECT_NEAR(summed.epe[i], from_paths.epe[i], 1e-12 * std::fabs(from_paths.epe[i]) + 1e-300);
      EXPECT_NEAR(summed.ene[i], from_paths.ene[i], 1e-12 * std::fabs(from_paths.ene[i]) + 1e-300);
      EXPECT_NEAR(summed.ee[i], from_paths.ee[i], 1e-12 * std::fabs(from_paths.ee[i]) + 1e-300);
    }
  }
}

// The book's claims are known amounts: none reads its answer's forward, however large, and
// the paths are those of a market answering none.
TEST(EvaluateBook, AClaimThatDoesNotFloatLeavesAnInfiniteForwardUnread) {
  const Book book;
  BookSetup infinite(book.layout, 50);
  infinite.infinite_forwards = true;
  const ExposureResult with = book.run(infinite, {.keep_paths = true});
  const ExposureResult without = book.run(BookSetup(book.layout, 50), {.keep_paths = true});
  ASSERT_EQ(with.cubes.size(), without.cubes.size());
  for (std::size_t k = 0; k < with.cubes.size(); ++k) {
    EXPECT_EQ(with.cubes[k].paths, without.cubes[k].paths) << with.cubes[k].name;
  }
  ASSERT_EQ(with.xva_values.size(), without.xva_values.size());
  for (std::size_t v = 0; v < with.xva_values.size(); ++v) {
    EXPECT_EQ(with.xva_values[v].value, without.xva_values[v].value) << with.xva_values[v].netting_set;
  }
}

TEST(EvaluateBook, AModelAnsweringAnotherLayoutIsAFault) {
  const Book book;
  BookLayout shifted = book.layout;
  ++shifted.per_date[1].answers;
  const std::vector<const AggregatorFactories*> measures{&book.factories[0], &book.factories[1]};
  const BookSetup setup(book.layout, 5);
  EXPECT_THROW((void)evaluate_book(shifted, book.names, measures, setup), InternalFault);
}

TEST(EvaluateBook, RefusesWhatItWouldHoldBeyondTheCap) {
  const Book book;
  const std::vector<const AggregatorFactories*> measures{&book.factories[0], &book.factories[1]};
  const BookSetup setup(book.layout, 20'000'000);
  expect_cv_error([&] { (void)evaluate_book(book.layout, book.names, measures, setup, {.keep_paths = true}); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: XVA exposures of 2 netting sets over 7 exposure dates in all and 20000000 "
                  "paths kept exceed 100000000 values; run fewer netting sets at once or a coarser frequency");
}

}  // namespace
}  // namespace corvane
