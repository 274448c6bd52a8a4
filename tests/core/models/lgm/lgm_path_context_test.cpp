#include "models/lgm/lgm_path_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "models/lgm/lgm_step_law.hpp"
#include "support/lgm_test_market.hpp"
#include "support/seed_estimate.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
const Date kPayDate(2030, 1, 15);

std::vector<Date> monthly_dates(int months) {
  std::vector<Date> dates;
  for (int m = 1; m <= months; ++m) dates.emplace_back(2025 + m / 12, 1 + m % 12, 15);
  return dates;
}

SimulationRequest discount_request(MarketIndex index, Date date) {
  SimulationRequest r;
  r.discount = DiscountRequest{std::move(index), date};
  return r;
}

SimulationRequest fx_request(Currency currency, std::optional<Currency> target = std::nullopt) {
  SimulationRequest r;
  r.fx = SimulatedFxRequest{std::nullopt, target, currency};
  return r;
}

// Every request of the three-currency tests: domestic and foreign bonds to 2030 and both spots.
std::vector<SimulationRequest> three_currency_requests() {
  return {discount_request(MarketIndexKind::SOFR, kPayDate), discount_request(MarketIndexKind::ESTR, kPayDate),
          fx_request(Currency::EUR), discount_request(MarketIndexKind::SONIA, kPayDate), fx_request(Currency::GBP)};
}

struct Moments {
  double sum = 0.0;
  double sum_sq = 0.0;
  double n = 0.0;
  void add(double v) {
    sum += v;
    sum_sq += v * v;
    n += 1.0;
  }
  double mean() const { return sum / n; }
  double variance() const { return (sum_sq - sum * sum / n) / (n - 1.0); }
  double standard_error() const { return std::sqrt(variance() / n); }
};

std::vector<double> values_of(const PathResponses& responses) {
  std::vector<double> v;
  for (const auto& date : responses) {
    for (const auto& r : date) {
      for (const auto* part : {&r.discount, &r.forward_rate, &r.fx, &r.spot, &r.path_dependent, &r.numeraire}) {
        v.push_back(*part ? value(**part) : -12345.0);
      }
    }
  }
  return v;
}

TEST(LgmPathContext, DrawAddressesSaturationsAndSeedMixing) {
  const struct {
    std::uint64_t path;
    std::uint32_t sample;
    std::uint64_t block;
    double sign;
  } addresses[] = {
      {0, 0, 0, 1.0},           {1, 0, 0, -1.0},          {5, 2, 0, -1.0},
      {131071, 65535, 0, -1.0}, {131072, 0, 1, 1.0},      {131073, 0, 1, -1.0},
      {kU64Max, 65535, kU64Max >> 17, -1.0},
  };
  for (const auto& c : addresses) {
    SCOPED_TRACE(c.path);
    const LgmDrawAddress a = LgmDrawAddress::of_path(c.path);
    EXPECT_EQ(a.sample_index, c.sample);
    EXPECT_EQ(a.block, c.block);
    EXPECT_EQ(a.sign, c.sign);
  }

  const struct {
    std::uint64_t step, n_factors, factor, dimension;
  } dimensions[] = {
      {3, 5, 2, 17}, {0, 0, 7, 7}, {kU64Max / 2, 3, 0, kU64Max}, {kU64Max / 5, 5, 1, kU64Max}, {kU64Max, 0, 4, 4},
  };
  for (const auto& c : dimensions) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(saturating_dimension(c.step, c.n_factors, c.factor), c.dimension);
  }

  const struct {
    std::uint64_t dimension, block, seed;
    std::uint32_t expected;
  } seeds[] = {
      {0, 0, 42, 42u},
      {255, 0, 42, 42u},
      {256, 0, 42, 42u + 0x9E3779B9u},
      {511, 1, 42, 42u + 0x85EBCA6Bu + 0x9E3779B9u},
      {0, 1, 42, 42u + 0x85EBCA6Bu},
      {0, 0, (std::uint64_t{1} << 32) | 5, 4u},                 // the high half folded in
      {0, std::uint64_t{1} << 40, 0, 0xFFFFFFFFu * 0x85EBCA6Bu},  // block saturated to 32 bits
      {kU64Max, 0, 0, 0xFFFFFFFFu * 0x9E3779B9u},               // D >> 8 saturated as well
  };
  for (const auto& c : seeds) {
    SCOPED_TRACE(c.dimension);
    EXPECT_EQ(sobol_seed(c.dimension, c.block, c.seed), c.expected);
  }

  // At the saturated dimension both uniforms of a normal are the same one.
  const double u = sobol_uniform(3, kU64Max, 0, 42);
  EXPECT_EQ(sobol_normal(3, kU64Max, 0, 42, 1.0), std::cos(6.283185307179586 * u) * std::sqrt(-2.0 * std::log(u)));
  EXPECT_GE(u, 1e-12);
  EXPECT_LE(u, 0.999999999999);
}

TEST(LgmPathContext, AntitheticPairsDrawOppositeNormalsAndNewBlocksFreshOnes) {
  LgmTestMarket market({Currency::EUR, Currency::GBP});
  const LgmPathContext context(*market.model);
  std::vector<double> even(5), odd(5), other_block(5);
  for (const std::uint64_t q : {0ull, 3ull, 65535ull}) {
    // Steps beyond 26 reach normal dimensions of 128 and more, whose uniforms wrap mod 256.
    for (std::uint64_t step = 0; step < 60; ++step) {
      context.step_normals(step, LgmDrawAddress::of_path(2 * q), even);
      context.step_normals(step, LgmDrawAddress::of_path(2 * q + 1), odd);
      context.step_normals(step, LgmDrawAddress::of_path(2 * q + 131072), other_block);
      for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(even[k], -odd[k]);
        EXPECT_NE(even[k], other_block[k]);
        EXPECT_EQ(even[k], sobol_normal(static_cast<std::uint32_t>(q), step * 5 + k, 0, 42, 1.0));
      }
    }
  }
}

// The domestic factor, read back from the numeraire, moves on each step by the root of its
// variance over the step, zeta(t') - zeta(t), times the step's normal, however long the step
// and across the pillar at one year; a step of zero length moves nothing but still draws.
TEST(LgmPathContext, TheDomesticFactorMovesByItsExactVarianceOverEachStep) {
  LgmTestMarket market;
  LgmMarketModel& model = *market.model;
  const std::vector<Date> dates = {LgmTestMarket::today(), Date(2025, 7, 15), Date(2026, 1, 15), Date(2026, 1, 15),
                                   Date(2026, 7, 15), Date(2031, 1, 15)};
  model.set_evaluation_dates(dates);
  model.set_requests({discount_request(MarketIndexKind::SOFR, Date(2035, 1, 15))});
  const LgmRateModel<Dual>& usd = market.rates(Currency::USD);
  const LgmPathContext context(model);
  for (const std::uint64_t path : {0ull, 7ull}) {
    const PathResponses answers = model.generate_path(path);
    ASSERT_EQ(answers.size(), dates.size());
    double x = 0.0;
    std::vector<double> normals(1);
    for (std::size_t k = 0; k < dates.size(); ++k) {
      const double t = model.layout().times[k];
      const double t_next = model.layout().times[k + 1];
      context.step_normals(k, LgmDrawAddress::of_path(path), normals);
      x += std::sqrt(value(usd.zeta(t_next)) - value(usd.zeta(t))) * normals[0];
      const double h = value(usd.H(t_next));
      const double numeraire = value(*answers[k][0].numeraire);
      if (k == 0) {
        EXPECT_EQ(numeraire, 1.0);
        continue;
      }
      const double implied =
          (std::log(numeraire * value(market.curve(Currency::USD).discount_factor(dates[k]))) -
           0.5 * h * h * value(usd.zeta(t_next))) / h;
      EXPECT_NEAR(implied, x, 1e-12) << k;
    }
  }
}

TEST(LgmPathContext, RequestsAreAnsweredByTheirParts) {
  LgmTestMarket market({Currency::EUR, Currency::GBP});
  LgmMarketModel& model = *market.model;
  const Date d1(2025, 4, 15);
  const Date d2(2025, 7, 15);
  model.add_fx_spot_index(MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), Currency::EUR);
  model.rebuild_path_layout();
  model.set_evaluation_dates({d1, d2});
  SimulationRequest dead = discount_request(MarketIndexKind::SOFR, kPayDate);
  dead.payment_date = d1;
  SimulationRequest alive = dead;
  alive.payment_date = Date(2025, 4, 16);
  SimulationRequest spot_early;
  spot_early.spot = SpotRequest{MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), Date(2025, 2, 1)};
  SimulationRequest spot_late = spot_early;
  spot_late.spot->date = Date(2026, 1, 1);
  SimulationRequest forward;
  forward.forward_rate = ForwardRateRequest{MarketIndexKind::ESTR, kPayDate, std::nullopt, std::nullopt};
  model.set_requests({fx_request(Currency::EUR),                      // 0
                      fx_request(Currency::USD),                      // 1
                      fx_request(Currency::EUR, Currency::GBP),       // 2
                      fx_request(Currency::GBP),                      // 3
                      discount_request(MarketIndexKind::SOFR, d1),    // 4: on or before the date
                      discount_request(MarketIndexKind::TONAR, kPayDate),  // 5: no component
                      dead, alive, spot_early, spot_late, forward});
  const PathResponses answers = model.generate_path(3);
  ASSERT_EQ(answers.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto& a = answers[k];
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(value(*a[1].fx), 1.0);
    EXPECT_DOUBLE_EQ(value(*a[2].fx), value(*a[0].fx) / value(*a[3].fx));
    EXPECT_EQ(value(*a[4].discount), 1.0);
    EXPECT_FALSE(a[5].discount);
    EXPECT_TRUE(a[5].numeraire);
    EXPECT_FALSE(a[6].discount || a[6].numeraire);
    EXPECT_EQ(a[7].discount.has_value(), k == 0);
    EXPECT_EQ(value(*a[8].spot), value(*a[0].fx));  // before every date: its own date's spot
    EXPECT_EQ(value(*a[9].spot), value(*answers[1][0].fx));  // after the last: the last spot
    ASSERT_TRUE(a[10].forward_rate);
    EXPECT_TRUE(std::isfinite(value(*a[10].forward_rate)));
  }
  EXPECT_NE(value(*answers[0][0].fx), value(*answers[1][0].fx));

  // A currency the model does not simulate ends the path instead of counting as domestic.
  model.set_requests({fx_request(Currency::JPY)});
  expect_cv_error([&] { (void)model.generate_path(3); }, CvErrorKind::NotFound,
                  "Not found error: FX state for JPY at 2025-04-15");
  model.set_requests({fx_request(Currency::EUR, Currency::CHF)});
  expect_cv_error([&] { (void)model.generate_path(3); }, CvErrorKind::NotFound,
                  "Not found error: FX state for CHF at 2025-04-15");

  model.set_evaluation_dates({});
  EXPECT_TRUE(model.generate_path(3).empty());
}

// A bond its curve cannot price (a maturity beyond a curve that does not extrapolate) leaves
// its answer without a discount factor, and the path goes on: every other answer is the one
// the path gives without that request, bit for bit.
TEST(LgmPathContext, ABondTheCurveCannotPriceIsAnsweredEmpty) {
  LgmTestMarket market;
  LgmMarketModel& model = *market.model;
  const Date today = LgmTestMarket::today();
  const DiscountTermStructure<Dual> closed({today, Date(2030, 1, 15), Date(2035, 1, 15)},
                                           {Dual(1.0), Dual(0.9), Dual(0.8)}, DayCounter::Actual365,
                                           Interpolator::LogLinear, false);
  // A second USD curve, on the domestic factor by its law.
  const LgmRateModel<Dual>& usd = market.rates(Currency::USD);
  model.add_curve_model(MarketIndexKind::TermSOFR3m,
                        LgmRateModel<Dual>::new_piecewise(usd.lambda(), usd.sigma_schedule(), closed));
  model.rebuild_path_layout();
  model.set_evaluation_dates({Date(2025, 4, 15), Date(2026, 1, 15)});
  const std::vector<SimulationRequest> priced = {discount_request(MarketIndexKind::SOFR, kPayDate),
                                                 discount_request(MarketIndexKind::TermSOFR3m, kPayDate)};
  model.set_requests(priced);
  const std::vector<double> without = values_of(model.generate_path(5));
  std::vector<SimulationRequest> with_beyond = priced;
  with_beyond.insert(with_beyond.begin() + 1, discount_request(MarketIndexKind::TermSOFR3m, Date(2040, 1, 15)));
  model.set_requests(with_beyond);
  const PathResponses answers = model.generate_path(5);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& date : answers) {
    ASSERT_EQ(date.size(), 3u);
    EXPECT_FALSE(date[1].discount);
    EXPECT_TRUE(date[2].discount);
  }
  std::vector<double> others;
  const std::vector<double> all = values_of(answers);
  const std::size_t parts = all.size() / 6;  // six parts per answer, three answers per date
  for (std::size_t p = 0; p < parts; ++p) {
    if (p % 3 == 1) continue;
    others.insert(others.end(), all.begin() + static_cast<std::ptrdiff_t>(6 * p),
                  all.begin() + static_cast<std::ptrdiff_t>(6 * p + 6));
  }
  EXPECT_EQ(others, without);
}

// A caller reuses one result for many paths: whatever it held before (other dates, other
// answers, parts the new path leaves absent) must not show through.
TEST(LgmPathContext, APathGeneratedIntoAReusedResultIsTheFreshPath) {
  LgmTestMarket market({Currency::EUR});
  LgmMarketModel& model = *market.model;
  model.add_fx_spot_index(MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), Currency::EUR);
  model.rebuild_path_layout();
  const Date d1(2025, 4, 15);
  SimulationRequest cut_off = discount_request(MarketIndexKind::SOFR, kPayDate);
  cut_off.payment_date = Date(2025, 3, 1);  // answered on the first date only
  SimulationRequest spot;
  spot.spot = SpotRequest{MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), d1};
  model.set_requests({cut_off, fx_request(Currency::EUR), spot, discount_request(MarketIndexKind::ESTR, kPayDate)});
  model.set_evaluation_dates(monthly_dates(3));

  const Dual junk = Dual::constant(99.0);
  PathResponses reused(7, std::vector<SimulationResponse<Dual>>(9, {junk, junk, junk, junk, junk, junk}));
  for (const std::uint64_t p : {3u, 4u, 3u}) {
    LgmPathContext(model).generate_path(LgmDrawAddress::of_path(p), reused);
    EXPECT_EQ(values_of(reused), values_of(model.generate_path(p))) << p;
  }
  EXPECT_FALSE(reused[1][0].discount || reused[1][0].numeraire);

  model.set_evaluation_dates({});
  LgmPathContext(model).generate_path(LgmDrawAddress::of_path(3), reused);
  EXPECT_TRUE(reused.empty());
}

// Collects what a model hands over date by date, copying each list before the model
// writes the next date over it.
struct CollectedDates final : PathDateSink {
  void take_date(std::size_t date, const std::vector<SimulationResponse<Dual>>& answers) override {
    order.push_back(date);
    dates.push_back(answers);
  }
  std::vector<std::size_t> order;
  PathResponses dates;
};

// A path handed over date by date is the whole path, in date order, whatever the scratch
// held; a layout with a spot request (which reads another date's spot) gives the same.
TEST(LgmPathContext, APathHandedOverDateByDateIsTheWholePath) {
  LgmTestMarket market({Currency::EUR});
  LgmMarketModel& model = *market.model;
  model.add_fx_spot_index(MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), Currency::EUR);
  model.rebuild_path_layout();
  SimulationRequest cut_off = discount_request(MarketIndexKind::SOFR, kPayDate);
  cut_off.payment_date = Date(2025, 3, 1);
  SimulationRequest forward;
  forward.forward_rate = ForwardRateRequest{MarketIndexKind::ESTR, kPayDate, std::nullopt, std::nullopt};
  SimulationRequest spot;
  spot.spot = SpotRequest{MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), Date(2025, 9, 1)};
  const std::vector<SimulationRequest> plain{cut_off, fx_request(Currency::EUR), forward,
                                            discount_request(MarketIndexKind::ESTR, kPayDate)};
  std::vector<SimulationRequest> with_spot = plain;
  with_spot.push_back(spot);
  model.set_evaluation_dates(monthly_dates(12));
  const Dual junk = Dual::constant(99.0);
  for (const auto& requests : {plain, with_spot}) {
    model.set_requests(requests);
    PathResponses scratch(5, std::vector<SimulationResponse<Dual>>(9, {junk, junk, junk, junk, junk, junk}));
    for (const std::uint64_t p : {3u, 4u, 3u}) {
      CollectedDates collected;
      model.generate_path_by_date(p, scratch, collected);
      const PathResponses whole = model.generate_path(p);
      ASSERT_EQ(collected.order.size(), whole.size());
      for (std::size_t k = 0; k < whole.size(); ++k) EXPECT_EQ(collected.order[k], k);
      EXPECT_EQ(values_of(collected.dates), values_of(whole)) << requests.size() << " requests, path " << p;
      // Without spots the dates share one list: a path's working set is one date's answers.
      EXPECT_EQ(scratch.size(), requests.size() == plain.size() ? 1u : whole.size());
    }
  }
  model.set_evaluation_dates({});
  CollectedDates none;
  PathResponses scratch;
  model.generate_path_by_date(3, scratch, none);
  EXPECT_TRUE(none.order.empty());
}

TEST(LgmPathContext, APathIsTheSameAloneInReverseOrderAndOnOtherThreads) {
  const auto build = [] {
    auto market = std::make_unique<LgmTestMarket>(std::vector<Currency>{Currency::EUR, Currency::GBP});
    market->model->set_evaluation_dates(monthly_dates(6));
    market->model->set_requests(three_currency_requests());
    return market;
  };
  const std::vector<std::uint64_t> paths = {0, 1, 2, 3, 17, 64, 131072, 131073, 1000003};
  const auto market = build();
  std::vector<std::vector<double>> in_sequence;
  for (const std::uint64_t p : paths) in_sequence.push_back(values_of(market->model->generate_path(p)));

  const auto alone = build();
  EXPECT_EQ(values_of(alone->model->generate_path(17)), in_sequence[4]);
  for (std::size_t i = paths.size(); i-- > 0;) {
    EXPECT_EQ(values_of(market->model->generate_path(paths[i])), in_sequence[i]) << paths[i];
  }
  std::vector<std::vector<double>> threaded(paths.size());
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < 4; ++w) {
    threads.emplace_back([&, w] {
      const auto own = build();
      for (std::size_t i = w; i < paths.size(); i += 4) threaded[i] = values_of(own->model->generate_path(paths[i]));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(threaded, in_sequence);
}

std::vector<Date> quarterly_dates() { return {Date(2025, 4, 15), Date(2025, 10, 15), Date(2026, 4, 15), Date(2026, 10, 15)}; }

// What a path of the three-currency market answers on its last date: the domestic bond and
// the foreign bond in dollars, discounted by the numeraire.
std::pair<Dual, Dual> last_date_values(const PathResponses& answers) {
  const auto& a = answers.back();
  const Dual domestic = *a[0].discount / *a[0].numeraire;
  const Dual foreign = *a[2].fx * *a[1].discount / *a[0].numeraire;
  return {domestic, foreign};
}

double plain_last_date_value(LgmTestBumps bumps, bool foreign, bool rolled = false) {
  LgmTestMarket market({Currency::EUR, Currency::GBP}, bumps);
  market.model->set_rolled_numeraire(rolled);
  market.model->set_evaluation_dates(quarterly_dates());
  market.model->set_requests(three_currency_requests());
  const auto [d, f] = last_date_values(market.model->generate_path(5));
  return value(foreign ? f : d);
}

// Terms recorded once by the rebuild serve while they live; when a rewind dropped them, or
// they were made while the tape was off, each path records its own, with the same values
// and the same sensitivities, which match central differences of a curve pillar and a
// volatility: under the model's own numeraire and under one rolled over the dates, which
// reads the path's factors on every date before the last.
TEST(LgmPathContext, StoredAndPerPathTermsAgreeAndCarrySensitivities) {
  enum Mode { Stored, Dropped, MadeWhileOff };
  for (const bool rolled : {false, true}) {
    for (const Mode mode : {Stored, Dropped, MadeWhileOff}) {
      SCOPED_TRACE(std::string(rolled ? "rolled, mode " : "own, mode ") + std::to_string(static_cast<int>(mode)));
      const RecordingTape tape;
      LgmTestMarket market({Currency::EUR, Currency::GBP});
      market.model->set_rolled_numeraire(rolled);
      if (mode == Dropped) Tape::set_mark();
      if (mode == MadeWhileOff) Tape::stop_recording();
      market.model->set_evaluation_dates(quarterly_dates());
      market.model->set_requests(three_currency_requests());
      if (mode == MadeWhileOff) Tape::resume_recording();
      if (mode == Dropped) {
        (void)market.model->generate_path(5);  // on the stored terms, which the rewind then drops
        Tape::rewind_to_mark();
      }
      Tape::set_mark();
      const Dual& pillar = market.curve(Currency::USD).discount_factors()[2];
      const Dual& sigma = market.rates(Currency::USD).sigma_schedule()[1].second;
      // The foreign bond in dollars over the numeraire reads every kind of term on the path.
      const Dual result = last_date_values(market.model->generate_path(5)).second;
      EXPECT_EQ(value(result), plain_last_date_value({}, true, rolled));
      result.backward_to_mark();
      Tape::propagate_mark_to_start();
      // The curve's short forward divides by a span of 1e-6, so a smaller shift drowns in its
      // rounding.
      const double h = 1e-4;
      const auto central = [&](LgmTestBumps up, LgmTestBumps down) {
        return (plain_last_date_value(up, true, rolled) - plain_last_date_value(down, true, rolled)) / (2 * h);
      };
      const double by_pillar = central({h, 0.0}, {-h, 0.0});
      const double by_sigma = central({0.0, h}, {0.0, -h});
      EXPECT_NE(by_pillar, 0.0);
      EXPECT_NE(by_sigma, 0.0);
      EXPECT_NEAR(v_part(pillar.adjoint()), by_pillar, 1e-6 * std::max(1.0, std::fabs(by_pillar)));
      EXPECT_NEAR(v_part(sigma.adjoint()), by_sigma, 1e-6 * std::max(1.0, std::fabs(by_sigma)));
    }
  }
}

TEST(LgmPathContext, AnswersBeyondTheStoredTermsAreTheSame) {
  const auto answers_of = [](std::size_t copies) {
    LgmTestMarket market({Currency::EUR});
    market.model->set_evaluation_dates({Date(2025, 4, 15), Date(2025, 7, 15)});
    SimulationRequest r = discount_request(MarketIndexKind::ESTR, kPayDate);
    r.forward_rate = ForwardRateRequest{MarketIndexKind::SOFR, Date(2026, 1, 15), Date(2026, 1, 15), Date(2026, 4, 15)};
    market.model->set_requests(std::vector<SimulationRequest>(copies, r));
    EXPECT_EQ(market.model->layout().terms.has_value(), 2 * copies <= LgmMarketModel::kMaxStoredAnswers);
    return market.model->generate_path(9);
  };
  const PathResponses few = answers_of(1);
  const PathResponses many = answers_of(LgmMarketModel::kMaxStoredAnswers / 2 + 1);
  for (std::size_t k = 0; k < 2; ++k) {
    for (const std::size_t m : {std::size_t{0}, many[k].size() - 1}) {
      EXPECT_EQ(value(*many[k][m].discount), value(*few[k][0].discount));
      EXPECT_EQ(value(*many[k][m].forward_rate), value(*few[k][0].forward_rate));
      EXPECT_EQ(value(*many[k][m].numeraire), value(*few[k][0].numeraire));
    }
  }
}

// Markets built one after another on a thread build their terms in the storage the last
// one left; each must answer as it does alone. The cases run larger, smaller, larger again,
// with and without forward answers, so that the storage a market finds is both longer and
// shorter than it needs, its lists in other places.
TEST(LgmPathContext, MarketsBuiltInTurnOnOneThreadEachAnswerAsAlone) {
  const auto answers_of = [](int months, bool forwards) {
    LgmTestMarket market({Currency::EUR, Currency::GBP});
    market.model->set_evaluation_dates(monthly_dates(months));
    std::vector<SimulationRequest> requests = three_currency_requests();
    if (forwards) {
      SimulationRequest r = discount_request(MarketIndexKind::SOFR, Date(2027, 1, 15));
      r.forward_rate = ForwardRateRequest{MarketIndexKind::SOFR, Date(2026, 1, 15), Date(2026, 1, 15), Date(2026, 4, 15)};
      requests.insert(requests.begin(), r);  // in the place of another case's first answer
    }
    market.model->set_requests(requests);
    EXPECT_TRUE(market.model->layout().terms.has_value());
    return values_of(market.model->generate_path(7));
  };
  const std::pair<int, bool> cases[] = {{24, true}, {3, false}, {24, false}, {30, true}};
  // Each alone first, on a thread of its own that has kept nothing yet.
  std::vector<std::vector<double>> alone;
  for (const auto& [months, forwards] : cases) {
    std::thread([&, months, forwards] { alone.push_back(answers_of(months, forwards)); }).join();
  }
  std::thread([&] {
    for (std::size_t c = 0; c < std::size(cases); ++c) {
      EXPECT_EQ(answers_of(cases[c].first, cases[c].second), alone[c]) << c;
    }
  }).join();
}

using testing::SeedEstimate;

// The numeraire's factor at one date: x = (ln(N(t) P(0, t)) - H(t)^2 zeta(t) / 2) / H(t).
struct DomesticFactor {
  DomesticFactor(const LgmTestMarket& market, Date date, double t)
      : h(value(market.rates(Currency::USD).H(t))),
        zeta(value(market.rates(Currency::USD).zeta(t))),
        discount(value(market.curve(Currency::USD).discount_factor(date))) {}
  double of(double numeraire) const { return (std::log(numeraire * discount) - 0.5 * h * h * zeta) / h; }
  double h, zeta, discount;
};

// Against closed forms, over 16 seeds of 512 paths recorded on the tape and
// rewound per path: the domestic factor has mean 0 and variance zeta(t) whatever the grid,
// and the deflated domestic bond P(t, T) / N(t) and foreign bond in dollars
// S(t) P_f(t, T) / N(t) have the means P(0, T) and S0 P_f(0, T) of martingales: on a monthly
// grid and on one of two years, without correlations and with the FX spots and the rate
// factors correlated (the foreign factors' quanto drift and the spots' correlation term).
TEST(LgmPathContext, FactorsHaveTheirLawsAndDeflatedBondsAreMartingalesOnAnyGrid) {
  const std::vector<std::vector<double>> correlated = {{1.0, 0.3, 0.2, 0.5, -0.3},
                                                       {0.3, 1.0, 0.4, 0.2, 0.1},
                                                       {0.2, 0.4, 1.0, 0.0, 0.2},
                                                       {0.5, 0.2, 0.0, 1.0, 0.3},
                                                       {-0.3, 0.1, 0.2, 0.3, 1.0}};
  const Date far(2045, 1, 15);
  const std::vector<Date> every_two_years = {Date(2027, 1, 15), Date(2029, 1, 15), Date(2031, 1, 15)};
  const std::vector<Date> monthly = monthly_dates(12);
  for (const bool with_correlation : {false, true}) {
    for (const auto* grid : {&monthly, &every_two_years}) {
      SCOPED_TRACE(std::string(with_correlation ? "correlated, " : "independent, ") +
                   (grid == &monthly ? "monthly" : "every two years"));
      LgmTestMarket market({Currency::EUR, Currency::GBP});
      LgmMarketModel& model = *market.model;
      if (with_correlation) {
        model.set_correlation(correlated);
        model.rebuild_path_layout();
      }
      model.set_evaluation_dates(*grid);
      model.set_requests({discount_request(MarketIndexKind::SOFR, far), discount_request(MarketIndexKind::ESTR, far),
                          fx_request(Currency::EUR), discount_request(MarketIndexKind::SONIA, far),
                          fx_request(Currency::GBP)});
      // A few dates of each grid: checks enough to see a bias without testing the Sobol
      // points' luck at every one of them.
      const std::vector<std::size_t> checked =
          grid == &monthly ? std::vector<std::size_t>{5, 11} : std::vector<std::size_t>{0, 1, 2};
      const std::size_t n_dates = checked.size();
      std::vector<DomesticFactor> factors;
      for (const std::size_t k : checked) factors.emplace_back(market, (*grid)[k], model.layout().times[k + 1]);
      std::vector<SeedEstimate> x(n_dates), x_square(n_dates), bond(n_dates), eur(n_dates), gbp(n_dates);
      const RecordingTape tape;
      for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        model.set_seed(seed);
        std::vector<Moments> x_run(n_dates), bond_run(n_dates), eur_run(n_dates), gbp_run(n_dates);
        for (std::uint64_t p = 0; p < 512; ++p) {
          const PathResponses answers = model.generate_path(p);
          for (std::size_t k = 0; k < n_dates; ++k) {
            const auto& a = answers[checked[k]];
            const double numeraire = value(*a[0].numeraire);
            x_run[k].add(factors[k].of(numeraire));
            bond_run[k].add(value(*a[0].discount) / numeraire);
            eur_run[k].add(value(*a[2].fx) * value(*a[1].discount) / numeraire);
            gbp_run[k].add(value(*a[4].fx) * value(*a[3].discount) / numeraire);
          }
          Tape::rewind_to_mark();
        }
        for (std::size_t k = 0; k < n_dates; ++k) {
          x[k].add(x_run[k].mean());
          x_square[k].add(x_run[k].sum_sq / x_run[k].n);
          bond[k].add(bond_run[k].mean());
          eur[k].add(eur_run[k].mean());
          gbp[k].add(gbp_run[k].mean());
        }
      }
      for (std::size_t k = 0; k < n_dates; ++k) {
        SCOPED_TRACE((*grid)[checked[k]].to_string());
        const auto within = [](const SeedEstimate& m, double expected) {
          EXPECT_NEAR(m.mean(), expected, 3.0 * m.standard_error() + 1e-15 * std::fabs(expected));
        };
        // Antithetic partners cancel: the mean is 0 but for rounding.
        EXPECT_NEAR(x[k].mean(), 0.0, 1e-14);
        within(x_square[k], factors[k].zeta);
        within(bond[k], value(market.curve(Currency::USD).discount_factor(far)));
        within(eur[k], 1.1 * value(market.curve(Currency::EUR).discount_factor(far)));
        within(gbp[k], 1.3 * value(market.curve(Currency::GBP).discount_factor(far)));
      }
    }
  }
}

// With the EUR spot correlated 0.5 with the domestic factor, the increments of the factor
// and of the log spot over a step are correlated as the step's covariance says, which for a
// month is 0.5 and the little the short rates' integrals add.
TEST(LgmPathContext, TheCorrelationOfTheFxSpotWithTheDomesticFactorReachesThePaths) {
  LgmTestMarket market({Currency::EUR});
  LgmMarketModel& model = *market.model;
  model.set_correlation({{1.0, 0.0, 0.5}, {0.0, 1.0, 0.0}, {0.5, 0.0, 1.0}});
  model.rebuild_path_layout();
  const Date first(2025, 2, 15);
  model.set_evaluation_dates({first});
  model.set_requests({discount_request(MarketIndexKind::SOFR, kPayDate), fx_request(Currency::EUR)});
  const double t = model.layout().times[1];
  const std::vector<Dual> covariance = lgm_step_covariance(model.layout(), model.layout().steps[0]);
  const double expected = value(covariance[6]) / std::sqrt(value(covariance[0]) * value(covariance[8]));
  EXPECT_NEAR(expected, 0.5, 0.01);
  const DomesticFactor factor(market, first, t);
  SeedEstimate correlation;
  for (std::uint64_t seed = 1; seed <= 16; ++seed) {
    model.set_seed(seed);
    double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    const double n = 1024.0;
    for (std::uint64_t p = 0; p < 1024; ++p) {
      const PathResponses answers = model.generate_path(p);
      const double dx = factor.of(value(*answers[0][0].numeraire));
      const double dy = std::log(value(*answers[0][1].fx) / 1.1);
      sx += dx;
      sy += dy;
      sxx += dx * dx;
      syy += dy * dy;
      sxy += dx * dy;
    }
    const double cov = sxy / n - sx * sy / (n * n);
    correlation.add(cov / std::sqrt((sxx / n - sx * sx / (n * n)) * (syy / n - sy * sy / (n * n))));
  }
  EXPECT_NEAR(correlation.mean(), expected, 3.0 * correlation.standard_error());
  EXPECT_LT(correlation.standard_error(), 0.01);
}

// EUR flows under USD collateral are discounted on a curve of their own, here 0.5 % below
// ESTR: a component that moves with the ESTR factor by its law (a fixed spread to ESTR), and
// the curve the EUR spot's forward grows on. The spot converts its bonds at their value
// today, S P_C(0, T), on any grid and whatever the correlation; a bond of ESTR, whose curve
// the forward does not carry, at the forward's value, S P_E(0, T) P_C(0, t) / P_E(0, t).
TEST(LgmPathContext, ASpotOnAForwardCurveConvertsTheBondsOfThatCurveAtTheirValue) {
  const Date today = LgmTestMarket::today();
  const Date far(2035, 1, 15);
  std::vector<Date> dates;
  std::vector<Dual> factors;
  for (const int years : {0, 1, 5, 10, 30}) {
    dates.emplace_back(2025 + years, 1, 15);
    factors.emplace_back(std::exp(-0.015 * DayCounter(DayCounter::Actual365).year_fraction(today, dates.back())));
  }
  const DiscountTermStructure<Dual> collateral_curve(dates, factors, DayCounter::Actual365, Interpolator::LogLinear,
                                                     true);
  const MarketIndex collateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
  const std::vector<Date> annual = {Date(2026, 1, 15), Date(2027, 1, 15), Date(2028, 1, 15)};
  const std::vector<Date> monthly = monthly_dates(12);
  for (const double rho : {-0.5, 0.5}) {
    for (const auto* grid : {&monthly, &annual}) {
      SCOPED_TRACE("rho " + std::to_string(rho) + (grid == &monthly ? ", monthly" : ", annual"));
      LgmTestMarket market({Currency::EUR});
      LgmMarketModel& model = *market.model;
      const LgmRateModel<Dual>& estr = market.rates(Currency::EUR);
      model.add_curve_model(collateral,
                            LgmRateModel<Dual>::new_piecewise(estr.lambda(), estr.sigma_schedule(), collateral_curve));
      model.add_driver(collateral, MarketIndexKind::ESTR);
      model.add_fx_model(Currency::EUR, {&market.rates(Currency::USD), &estr, Dual(0.10), Dual(1.1), &collateral_curve});
      model.rebuild_path_layout();
      model.set_correlation({{1.0, 0.0, rho}, {0.0, 1.0, 0.0}, {rho, 0.0, 1.0}});
      model.rebuild_path_layout();
      model.set_evaluation_dates(*grid);
      model.set_requests({fx_request(Currency::EUR), discount_request(collateral, far),
                          discount_request(MarketIndexKind::ESTR, far)});
      const std::size_t k = grid->size() - 1;
      const double t_ratio = value(collateral_curve.discount_factor((*grid)[k])) /
                             value(market.curve(Currency::EUR).discount_factor((*grid)[k]));
      SeedEstimate on_collateral, on_estr;
      const RecordingTape tape;
      for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        model.set_seed(seed);
        Moments collateral_run, estr_run;
        for (std::uint64_t p = 0; p < 512; ++p) {
          const PathResponses path = model.generate_path(p);
          const auto& a = path[k];
          const double converted = value(*a[0].fx) / value(*a[0].numeraire);
          collateral_run.add(converted * value(*a[1].discount));
          estr_run.add(converted * value(*a[2].discount));
          Tape::rewind_to_mark();
        }
        on_collateral.add(collateral_run.mean());
        on_estr.add(estr_run.mean());
      }
      const double collateral_value = 1.1 * value(collateral_curve.discount_factor(far));
      const double estr_value = 1.1 * value(market.curve(Currency::EUR).discount_factor(far)) * t_ratio;
      EXPECT_NEAR(on_collateral.mean(), collateral_value, 3.0 * on_collateral.standard_error());
      EXPECT_NEAR(on_estr.mean(), estr_value, 3.0 * on_estr.standard_error());
      // The basis is seen: without it the ESTR bond would be worth 0.5 % a year less.
      EXPECT_GT(std::fabs(estr_value / t_ratio - on_estr.mean()), 5.0 * on_estr.standard_error());
    }
  }
}

// A component that is no factor is answered on its driver's factor (the domestic one
// without), with that factor's H and zeta: only a curve of the factor's currency with the
// factor's lambda and sigmas is a fixed spread to it. Any other is every path's error.
TEST(LgmPathContext, ACurveWithoutAFactorMustHaveItsFactorsCurrencyAndLaw) {
  const struct {
    const char* name;
    MarketIndex index;
    double lambda;
    double second_sigma;
    std::string error;  // empty: paths are generated
  } cases[] = {
      {"the factor's law", MarketIndexKind::TermSOFR3m, LgmTestMarket::kLambda, 0.02, ""},
      {"its own sigma", MarketIndexKind::TermSOFR3m, LgmTestMarket::kLambda, 0.03,
       "Invalid value error: LgmMarketModel: curve TermSOFR3m moves with the rate factor SOFR and must follow its "
       "law, lambda 0.03 and sigmas 0.01, then 0.02 from 1, not lambda 0.03 and sigmas 0.01, then 0.03 from 1"},
      {"its own lambda", MarketIndexKind::TermSOFR3m, 0.05, 0.02,
       "Invalid value error: LgmMarketModel: curve TermSOFR3m moves with the rate factor SOFR and must follow its "
       "law, lambda 0.03 and sigmas 0.01, then 0.02 from 1, not lambda 0.05 and sigmas 0.01, then 0.02 from 1"},
      {"another currency", MarketIndexKind::ESTR, LgmTestMarket::kLambda, 0.02,
       "Invalid value error: LgmMarketModel: curve ESTR of EUR cannot move with the rate factor SOFR of USD"},
      {"a collateral curve of another currency", MarketIndex::collateral(Currency::EUR, Currency::USD),
       LgmTestMarket::kLambda, 0.02,
       "Invalid value error: LgmMarketModel: curve COLL:EUR/USD of EUR cannot move with the rate factor SOFR of USD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LgmTestMarket market;
    LgmMarketModel& model = *market.model;
    model.add_curve_model(c.index, LgmRateModel<Dual>::new_piecewise(
                                       Dual(c.lambda), {{0.0, Dual(0.01)}, {1.0, Dual(c.second_sigma)}},
                                       market.curve(Currency::USD)));
    model.set_evaluation_dates({Date(2026, 1, 15)});
    model.set_requests({discount_request(c.index, kPayDate), discount_request(MarketIndexKind::SOFR, kPayDate)});
    if (c.error.empty()) {
      // On the domestic curve itself, by its law: the domestic bond on every path.
      for (const std::uint64_t p : {2u, 3u}) {
        const PathResponses answers = model.generate_path(p);
        EXPECT_EQ(value(*answers[0][0].discount), value(*answers[0][1].discount));
      }
    } else {
      expect_cv_error([&] { (void)model.generate_path(3); }, CvErrorKind::InvalidValue, c.error);
    }
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The answers of one path on `dates` (branches flagged), each date's list as its own row:
// every request of the three-currency tests and a numeraire-only one, on every date.
std::vector<std::vector<double>> branch_test_answers(std::uint64_t path, const std::vector<Date>& dates,
                                                     const std::vector<bool>& branches, bool rolled) {
  LgmTestMarket market({Currency::EUR, Currency::GBP});
  market.model->set_rolled_numeraire(rolled);
  std::vector<SimulationRequest> requests = three_currency_requests();
  requests.emplace_back();
  market.model->set_dated_requests(requests, std::vector<std::optional<Date>>(requests.size()));
  market.model->set_branching_evaluation_dates(dates, branches);
  const PathResponses answers = market.model->generate_path(path);
  std::vector<std::vector<double>> rows;
  for (const auto& date : answers) rows.push_back(values_of({date}));
  return rows;
}

// With the model's own numeraire and with one rolled over the dates, whose value on a date
// builds on the dates before it.
TEST(LgmPathContext, ABranchDateIsWhereAPathOverItsOwnDatesStandsAndMovesNoOtherDate) {
  const Date d0(2025, 1, 15), d1(2025, 2, 15), d2(2025, 3, 15), d3(2025, 4, 15);
  const Date branch_a(2025, 2, 27), branch_b(2025, 3, 2), branch_c(2025, 5, 3);
  const std::vector<Date> book = {d0, d1, branch_a, branch_b, d2, d3, branch_c};
  const std::vector<bool> branches = {false, false, true, true, false, false, true};
  for (const bool rolled : {false, true}) {
    for (const std::uint64_t path : {0u, 1u, 7u}) {
      SCOPED_TRACE(std::string(rolled ? "rolled, path " : "own, path ") + std::to_string(path));
      const auto answers = [&](const std::vector<Date>& dates, const std::vector<bool>& flags) {
        return branch_test_answers(path, dates, flags, rolled);
      };
      const auto with_branches = answers(book, branches);
      // The dates that are no branches as a path over them alone has them.
      const auto plain = answers({d0, d1, d2, d3}, std::vector<bool>(4, false));
      EXPECT_EQ(with_branches[0], plain[0]);
      EXPECT_EQ(with_branches[1], plain[1]);
      EXPECT_EQ(with_branches[4], plain[2]);
      EXPECT_EQ(with_branches[5], plain[3]);
      // Each branch as the last date of a path over the dates before it that are no branches.
      EXPECT_EQ(with_branches[2], answers({d0, d1, branch_a}, std::vector<bool>(3, false))[2]);
      EXPECT_EQ(with_branches[3], answers({d0, d1, branch_b}, std::vector<bool>(3, false))[2]);
      EXPECT_EQ(with_branches[6], answers({d0, d1, d2, d3, branch_c}, std::vector<bool>(5, false))[4]);
    }
  }
}

// A spot read on a date looks back along the path: a branch, off it, counts only on its own
// date, where it is the state of the path that ends there.
TEST(LgmPathContext, ASpotReadsTheDatesThePathStandsOnAndABranchOnlyOnItsOwnDate) {
  LgmTestMarket market({Currency::EUR});
  LgmMarketModel& model = *market.model;
  const MarketIndex eur_usd = MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD});
  model.add_fx_spot_index(eur_usd, Currency::EUR);
  const Date d0(2025, 1, 15), d1(2025, 2, 15), branch(2025, 2, 20), d2(2025, 3, 15);
  const auto spot_on = [&](Date date) {
    SimulationRequest r;
    r.spot = SpotRequest{eur_usd, date};
    return r;
  };
  model.set_dated_requests({spot_on(Date(2025, 2, 25)), spot_on(branch), SimulationRequest{}},
                           std::vector<std::optional<Date>>(3));
  model.set_branching_evaluation_dates({d0, d1, branch, d2}, {false, false, true, false});
  const std::vector<Date> plain_dates{d0, d1, d2};
  const PathResponses answers = model.generate_path(3);
  // On d0 both spots are answered: the first from d1, the last date of the path on or before
  // 2025-02-25 (the branch before it is not on the path); the second from the branch itself.
  ASSERT_TRUE(answers[0][0].spot && answers[0][1].spot);
  LgmTestMarket without({Currency::EUR});
  without.model->add_fx_spot_index(eur_usd, Currency::EUR);
  without.model->set_dated_requests({spot_on(d1)}, {std::nullopt});
  without.model->set_evaluation_dates(plain_dates);
  EXPECT_EQ(answers[0][0].spot->value(), without.model->generate_path(3)[0][0].spot->value());
  LgmTestMarket ending({Currency::EUR});
  ending.model->add_fx_spot_index(eur_usd, Currency::EUR);
  ending.model->set_dated_requests({spot_on(branch)}, {std::nullopt});
  ending.model->set_evaluation_dates({d0, d1, branch});
  EXPECT_EQ(answers[0][1].spot->value(), ending.model->generate_path(3)[0][0].spot->value());
}

TEST(LgmPathContext, ABranchDateAnswersWhatIsDatedToItOrHasNoPaymentDateAlone) {
  LgmTestMarket market;
  const Date d0(2025, 1, 15), d1(2025, 2, 15), branch(2025, 2, 20), d2(2025, 3, 15);
  SimulationRequest claim = discount_request(MarketIndexKind::SOFR, kPayDate);
  claim.payment_date = kPayDate;
  SimulationRequest remuneration = discount_request(MarketIndexKind::SOFR, branch);
  remuneration.payment_date = branch;
  market.model->set_dated_requests({claim, remuneration, SimulationRequest{}}, {std::nullopt, d1, std::nullopt});
  market.model->set_branching_evaluation_dates({d0, d1, branch, d2}, {false, false, true, false});
  const std::vector<std::vector<std::size_t>> expected = {{0, 2}, {0, 1, 2}, {2}, {0, 2}};
  EXPECT_EQ(market.model->layout().request_layout, expected);
}

}  // namespace
}  // namespace corvane
