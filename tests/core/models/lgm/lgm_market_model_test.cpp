/*
 * Checks how LgmMarketModel turns its rate and FX components, correlation, evaluation dates and
 * requests into a path layout, and how it answers requests from that layout or from a stored
 * state. LgmTestMarket supplies a model with USD and SOFR as the domestic side, plus the
 * currencies a test names. Changes to the components or the correlation have to reach the layout
 * before generate_path runs, so some tests call rebuild_path_layout and one pins the failure
 * without it. The resolve operations take a single request and a date, and read the rate and FX
 * states kept under that date. Errors are compared by kind and full text.
 */
#include "models/lgm/lgm_market_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/lgm_test_market.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// On Actual/365 from the reference date 2025-01-15 these two dates lie 90 and 181 days out, at
// times of about 0.2466 and 0.4959.
const Date kMmD1(2025, 4, 15);
const Date kMmD2(2025, 7, 15);

// Sets the discount member alone, so a test that counts slots or checks for an answer has one kind
// of answer to look for.
SimulationRequest discount_at(MarketIndex index, Date date) {
  SimulationRequest r;
  r.discount = DiscountRequest{std::move(index), date};
  return r;
}

// Built directly rather than through LgmTestMarket, which would already have added the USD
// component. Besides the empty layout, this pins the defaults a caller gets without asking: 1000
// paths, seed 42 and compact mode off.
TEST(LgmMarketModel, ANewModelHasNoLayoutUntilItsFirstComponent) {
  LgmMarketModel model(Currency::USD, MarketIndexKind::SOFR, LgmTestMarket::today(), DayCounter::Actual365);
  EXPECT_TRUE(model.layout().times.empty());
  EXPECT_TRUE(model.layout().rate_indices.empty());
  EXPECT_EQ(model.layout().n_factors, 0u);
  EXPECT_EQ(model.n_paths(), 1000u);
  EXPECT_EQ(model.seed(), 42u);
  EXPECT_FALSE(model.uses_compact_dated_requests());

  // A component for another index still puts the domestic index first.
  LgmTestMarket market;
  market.add_rates(Currency::EUR);
  const LgmPathLayout& layout = market.model->layout();
  // Time 0 is there before any evaluation date is set, and a model given no correlation gets the
  // identity, here 1 by 1. EUR has a rate component but was given no FX component by this test,
  // and SOFR is expected as the single factor.
  EXPECT_EQ(layout.times, std::vector<double>{0.0});
  EXPECT_EQ(layout.rate_indices, std::vector<MarketIndex>{MarketIndexKind::SOFR});
  EXPECT_EQ(layout.n_factors, 1u);
  EXPECT_EQ(layout.correlation, (std::vector<std::vector<double>>{{1.0}}));
  EXPECT_TRUE(layout.request_layout.empty());
}

// The currencies go in as GBP, EUR, JPY and have to come out as EUR, GBP, JPY. A correlation
// matrix is given by position, so an order that depended on insertion would attach its entries to
// different factors.
TEST(LgmMarketModel, FactorsFollowTheCurrencyCodesWhateverTheInsertionOrder) {
  LgmTestMarket market({Currency::GBP, Currency::EUR});
  // JPY has an FX component but no rate component: an FX factor without a rate factor.
  market.model->add_fx_model(Currency::JPY, LgmFxModel<Dual>{});
  market.model->rebuild_path_layout();
  const LgmPathLayout& layout = market.model->layout();
  EXPECT_EQ(layout.fx_currencies, (std::vector<Currency>{Currency::EUR, Currency::GBP, Currency::JPY}));
  // The domestic index leads and the foreign ones follow the order of fx_currencies. JPY adds no
  // entry here but still counts as an FX factor: three rates and three spots make the 6 below.
  EXPECT_EQ(layout.rate_indices,
            (std::vector<MarketIndex>{MarketIndexKind::SOFR, MarketIndexKind::ESTR, MarketIndexKind::SONIA}));
  EXPECT_EQ(layout.n_factors, 6u);
  market.model->set_evaluation_dates({kMmD1});
  // The layout accepts a currency without a rate index; the gap is reported once a path is asked
  // for.
  expect_cv_error([&] { (void)market.model->generate_path(0); }, CvErrorKind::NotFound,
                  "Not found error: Rate index for currency JPY");
}

TEST(LgmMarketModel, TimesFollowTheDatesInTheCallersOrder) {
  LgmTestMarket market;
  // The later date is passed first on purpose. The expected times are 0, 181/365 and 90/365:
  // nothing is sorted, and evaluation date k sits at times[k + 1] because time 0 is put in front.
  market.model->set_evaluation_dates({kMmD2, kMmD1});
  const DayCounter dc(DayCounter::Actual365);
  EXPECT_EQ(market.model->layout().times,
            (std::vector<double>{0.0, dc.year_fraction(LgmTestMarket::today(), kMmD2),
                                 dc.year_fraction(LgmTestMarket::today(), kMmD1)}));
}

// Each inner list of request_layout holds, for one evaluation date, the indices of the requests
// answered there. Giving dates to requests switches compact mode on, and a dated request then has
// a slot on its own date alone.
TEST(LgmMarketModel, CompactModeAnswersDatedRequestsOnTheirDateOnly) {
  LgmTestMarket market;
  LgmMarketModel& model = *market.model;
  model.set_evaluation_dates({kMmD1, kMmD2});
  model.set_requests(std::vector<SimulationRequest>(3, discount_at(MarketIndexKind::SOFR, Date(2030, 1, 15))));
  using Layout = std::vector<std::vector<std::size_t>>;
  EXPECT_EQ(model.layout().request_layout, (Layout{{0, 1, 2}, {0, 1, 2}}));

  model.set_request_dates({std::nullopt, kMmD2});  // wrong length: ignored
  EXPECT_FALSE(model.uses_compact_dated_requests());
  EXPECT_EQ(model.layout().request_layout, (Layout{{0, 1, 2}, {0, 1, 2}}));

  model.set_request_dates({std::nullopt, kMmD2, Date(2026, 1, 15)});
  EXPECT_TRUE(model.uses_compact_dated_requests());
  // Request 0 has no date and stays on both evaluation dates, and request 1 appears on the second
  // one. Request 2 is dated 2026-01-15, which is not an evaluation date, so it gets no slot at
  // all.
  EXPECT_EQ(model.layout().request_layout, (Layout{{0}, {0, 1}}));

  // New requests discard the dates of the old ones, since those were matched by position: compact
  // mode goes off and the single request is left undated. Dates therefore have to be set after the
  // requests, or together with them through set_dated_requests.
  model.set_requests({discount_at(MarketIndexKind::SOFR, kMmD2)});
  EXPECT_FALSE(model.uses_compact_dated_requests());
  EXPECT_EQ(model.request_dates(), std::vector<std::optional<Date>>{std::nullopt});
}

TEST(LgmMarketModel, CompactModeLeavesOutRequestsFromTheirPaymentDateOn) {
  LgmTestMarket market;
  LgmMarketModel& model = *market.model;
  model.set_evaluation_dates({kMmD1, kMmD2, Date(2026, 1, 15)});
  // Request 0 pays exactly on the second evaluation date and requests 2 and 3 one day after it,
  // which puts both sides of the cut-off under test. Request 1 has no payment date and never drops
  // out.
  SimulationRequest paid_on_second = discount_at(MarketIndexKind::SOFR, Date(2030, 1, 15));
  paid_on_second.payment_date = kMmD2;
  SimulationRequest paid_after_second = paid_on_second;
  paid_after_second.payment_date = Date(2025, 7, 16);
  const std::vector<SimulationRequest> requests{paid_on_second, discount_at(MarketIndexKind::SOFR, kMmD2),
                                                paid_after_second, paid_after_second};
  using Layout = std::vector<std::vector<std::size_t>>;
  // Without dates every request keeps its slot on every date, paid or not.
  model.set_requests(requests);
  EXPECT_EQ(model.layout().request_layout, (Layout{{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}));
  // Request 3 is due on the second date alone; the paid ones drop out from their payment date.
  model.set_dated_requests(requests, {std::nullopt, std::nullopt, std::nullopt, kMmD2});
  EXPECT_TRUE(model.uses_compact_dated_requests());
  // Request 0 is already gone on the second date because it pays that day, while 2 and 3 pay on
  // 2025-07-16 and are still there. By 2026-01-15 just the request without a payment date is left.
  EXPECT_EQ(model.layout().request_layout, (Layout{{0, 1, 2}, {1, 2, 3}, {1}}));
  const PathResponses answers = model.generate_path(1);
  ASSERT_EQ(answers.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Answers are indexed by slot, not by request: on the second date answers[1][0] belongs to
    // request 1. A caller has to go through request_layout to find whose answer it holds.
    ASSERT_EQ(answers[k].size(), model.layout().request_layout[k].size());
    for (const auto& answer : answers[k]) EXPECT_TRUE(answer.discount.has_value());
  }
  // Here a length mismatch throws, where set_request_dates ignores it and leaves the layout as it
  // was.
  EXPECT_THROW(model.set_dated_requests(requests, {std::nullopt}), InternalFault);
}

// Writes states by hand instead of generating a path, so each answer can be compared with the
// closed form of the USD component at a known factor.
TEST(LgmMarketModel, ResolveOperationsAnswerFromTheStoredState) {
  LgmTestMarket market({Currency::EUR, Currency::GBP});
  LgmMarketModel& model = *market.model;
  const Date payment(2030, 1, 15);
  const LgmRateModel<Dual>& usd = market.rates(Currency::USD);
  const DayCounter dc(DayCounter::Actual365);
  const double t = dc.year_fraction(LgmTestMarket::today(), kMmD1);
  const double big_t = dc.year_fraction(LgmTestMarket::today(), payment);

  // Without a state the factor is 0.
  EXPECT_DOUBLE_EQ(value(model.resolve_discount_request(kMmD1, {MarketIndexKind::SOFR, payment})),
                   value(usd.P_discount(Dual(0.0), t, big_t)));
  model.state().rate_states[MarketIndexKind::SOFR][kMmD1] = 0.01;
  EXPECT_EQ(model.state_z(MarketIndexKind::SOFR, kMmD1), 0.01);
  EXPECT_DOUBLE_EQ(value(model.resolve_discount_request(kMmD1, {MarketIndexKind::SOFR, payment})),
                   value(usd.P_discount(Dual(0.01), t, big_t)));
  // A derived index reads its driver's state.
  model.add_driver(MarketIndexKind::TermSOFR3m, MarketIndexKind::SOFR);
  // The driver is followed as soon as it is added, before the layout is rebuilt.
  EXPECT_EQ(model.state_z(MarketIndexKind::TermSOFR3m, kMmD1), 0.01);
  model.rebuild_path_layout();

  // Equal start and end give the instantaneous forward.
  const ForwardRateRequest instantaneous{MarketIndexKind::SOFR, payment, std::nullopt, std::nullopt};
  // Both period dates are left out, which counts as an equal start and end: the answer is the
  // forward at 2030-01-15 seen from 2025-04-15 with the factor at 0.01.
  EXPECT_DOUBLE_EQ(value(model.resolve_forward_rate_request(kMmD1, instantaneous)),
                   value(usd.instantaneous_forward_rate(Dual(0.01), t, big_t)));
  // A period's forward is SOFR's simple rate: annualised on Actual/360, not on the model's time.
  const Date end(2030, 7, 15);
  const double t2 = dc.year_fraction(LgmTestMarket::today(), end);
  // The period has 181 days, so the growth is divided by 181/360, about 0.5028. Using the model's
  // own time would divide by 181/365, about 0.4959, and give a rate some 1.4 % higher.
  const double simple = (value(usd.P_discount(Dual(0.01), t, big_t)) / value(usd.P_discount(Dual(0.01), t, t2)) - 1.0) /
                        DayCounter(DayCounter::Actual360).year_fraction(payment, end);
  EXPECT_NEAR(value(model.resolve_forward_rate_request(kMmD1, {MarketIndexKind::SOFR, payment, payment, end})), simple,
              1e-15);

  // FX: domestic is 1, a foreign currency its state, a target other than domestic the ratio.
  EXPECT_EQ(value(model.resolve_fx_request(kMmD1, {std::nullopt, std::nullopt, Currency::USD})), 1.0);
  model.state().fx_states[Currency::EUR][kMmD1] = 1.1;
  model.state().fx_states[Currency::GBP][kMmD1] = 1.25;
  EXPECT_EQ(value(model.resolve_fx_request(kMmD1, {std::nullopt, std::nullopt, Currency::EUR})), 1.1);
  // The second field is the target and the third the currency being priced, so EUR in GBP is 1.1 /
  // 1.25 = 0.88. On the next line USD in EUR is 1 / 1.1, as the domestic currency counts as 1.
  EXPECT_DOUBLE_EQ(value(model.resolve_fx_request(kMmD1, {std::nullopt, Currency::GBP, Currency::EUR})), 1.1 / 1.25);
  EXPECT_DOUBLE_EQ(value(model.resolve_fx_request(kMmD1, {std::nullopt, Currency::EUR, Currency::USD})), 1.0 / 1.1);

  model.add_fx_spot_index(MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), Currency::EUR);
  model.rebuild_path_layout();
  // The spot index was registered for EUR, so it reads the EUR state of 1.1 stored above.
  EXPECT_EQ(value(model.resolve_spot_request(kMmD1, {MarketIndex::fx_pair(FxPair{Currency::EUR, Currency::USD}), kMmD1})),
            1.1);

  SimulationRequest request;
  request.forward_rate = instantaneous;
  request.fx = SimulatedFxRequest{std::nullopt, std::nullopt, Currency::EUR};
  request.discount = DiscountRequest{MarketIndexKind::SOFR, payment};
  // The request asks for a discount as well, and the response is expected to carry the forward and
  // the FX rate but no discount. Discounts are read through resolve_discount_request, or from
  // generate_path as in the tests above.
  const SimulationResponse<Dual> response = model.resolve_request(kMmD1, request);
  EXPECT_TRUE(response.forward_rate && response.fx);
  EXPECT_FALSE(response.discount || response.spot || response.numeraire);
}

// On the reference date every path holds today's curve, so a forward over a period accrued
// on its index's day count gives back the curve's growth over the period: SOFR quotes on
// Actual/360, SONIA on Actual/365, the model's time on Actual/365 for both.
TEST(LgmMarketModel, AForwardIsTheSimpleRateOnItsIndexsOwnDayCount) {
  LgmTestMarket market({Currency::GBP});
  LgmMarketModel& model = *market.model;
  const Date start(2027, 1, 15);
  const Date end(2027, 7, 15);
  const struct {
    Currency currency;
    DayCounter::Kind day_count;
  } cases[] = {{Currency::USD, DayCounter::Actual360}, {Currency::GBP, DayCounter::Actual365}};
  std::vector<SimulationRequest> requests;
  for (const auto& c : cases) {
    SimulationRequest request;
    request.forward_rate = ForwardRateRequest{LgmTestMarket::currencies().at(c.currency).index, start, start, end};
    requests.push_back(request);
  }
  // The reference date comes first so that path[0] holds the answers on it, where the factor has
  // not moved yet and the choice of path makes no difference.
  model.set_evaluation_dates({LgmTestMarket::today(), kMmD1});
  model.set_requests(requests);
  const PathResponses path = model.generate_path(3);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(as_str(cases[i].currency));
    const DiscountTermStructure<Dual>& curve = market.curve(cases[i].currency);
    const double growth = value(curve.discount_factor(start)) / value(curve.discount_factor(end)) - 1.0;
    const double accrual = DayCounter(cases[i].day_count).year_fraction(start, end);
    ASSERT_TRUE(path.at(0).at(i).forward_rate);
    // Multiplying by the accrual turns the quoted rate back into growth, so one check serves both
    // currencies. The accrual is 181/360 for SOFR and 181/365 for SONIA; swapping them would miss
    // by about 1.4 %, far outside the tolerance.
    EXPECT_NEAR(value(*path[0][i].forward_rate) * accrual, growth, 1e-15);
    EXPECT_NEAR(value(model.resolve_forward_rate_request(LgmTestMarket::today(), *requests[i].forward_rate)) * accrual,
                growth, 1e-15);
  }
}

// No path is generated and no state is stored. A missing rate state would count as a factor of 0,
// but a missing FX state has no such default and is an error, even for EUR, which has its
// components. In the target case the priced currency is USD, which needs no state, so the error is
// about JPY.
TEST(LgmMarketModel, ResolveOperationsNameWhatIsMissing) {
  LgmTestMarket market({Currency::EUR});
  const LgmMarketModel& model = *market.model;
  const struct {
    const char* name;
    std::function<void()> action;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"discount without a component", [&] { (void)model.resolve_discount_request(kMmD1, {MarketIndexKind::TONAR, kMmD2}); },
       CvErrorKind::NotFound, "Not found error: Curve model for TONAR"},
      {"forward without a component",
       [&] { (void)model.resolve_forward_rate_request(kMmD1, {MarketIndexKind::SONIA, kMmD2}); }, CvErrorKind::NotFound,
       "Not found error: Curve model for SONIA"},
      {"fx without a state", [&] { (void)model.resolve_fx_request(kMmD1, {std::nullopt, std::nullopt, Currency::EUR}); },
       CvErrorKind::NotFound, "Not found error: FX state for EUR at 2025-04-15"},
      {"fx target without a state",
       [&] { (void)model.resolve_fx_request(kMmD1, {std::nullopt, Currency::JPY, Currency::USD}); },
       CvErrorKind::NotFound, "Not found error: FX state for JPY at 2025-04-15"},
      {"spot of no spot index", [&] { (void)model.resolve_spot_request(kMmD1, {MarketIndex::equity("ACME"), kMmD1}); },
       CvErrorKind::NotImplemented, "Not implemented: Spot request not supported in LGM rate model"},
      {"path dependent", [&] { (void)model.resolve_path_dependent_request(kMmD1, {{kMmD1}, MarketIndexKind::SOFR}); },
       CvErrorKind::NotImplemented, "Not implemented: Path-dependent request not supported in LGM rate model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.action, c.kind, c.text);
  }
}

TEST(LgmMarketModel, CorrelationIsCheckedWhenSetAndAgainstTheFactors) {
  LgmTestMarket market({Currency::EUR});  // three factors: SOFR, ESTR, EUR spot
  LgmMarketModel& model = *market.model;
  // Each matrix breaks one rule, so the text shows which check spoke. NaN compares unequal even to
  // itself, yet that case has to be reported as a bad entry and not as a lack of symmetry.
  const struct {
    const char* name;
    std::vector<std::vector<double>> matrix;
    std::string text;
  } bad[] = {
      {"short row", {{1.0, 0.0}, {0.0}}, "Invalid value error: LgmMarketModel: correlation row 1 has 1 entries, expected 2"},
      {"not symmetric", {{1.0, 0.5}, {0.4, 1.0}}, "Invalid value error: LgmMarketModel: correlation must be symmetric"},
      {"diagonal", {{1.0, 0.0}, {0.0, 0.9}}, "Invalid value error: LgmMarketModel: correlation diagonal must be 1"},
      {"out of range", {{1.0, 1.5}, {1.5, 1.0}},
       "Invalid value error: LgmMarketModel: correlation entry (0, 1) must be finite and within [-1, 1], got 1.5"},
      {"nan", {{1.0, NAN}, {NAN, 1.0}},
       "Invalid value error: LgmMarketModel: correlation entry (0, 1) must be finite and within [-1, 1], got NaN"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { model.set_correlation(c.matrix); }, CvErrorKind::InvalidValue, c.text);
  }
  // Symmetric, with a unit diagonal and entries in range, but no three variables can be correlated
  // like this: the determinant is 1 - 1.458 - 2.43 = -2.888, so the matrix is not positive
  // semidefinite.
  EXPECT_THROW(model.set_correlation({{1.0, 0.9, 0.9}, {0.9, 1.0, -0.9}, {0.9, -0.9, 1.0}}), CvError);

  // A valid matrix smaller than the factor count is never read past: every path fails.
  model.set_correlation({{1.0, 0.5}, {0.5, 1.0}});
  EXPECT_THROW((void)model.generate_path(0), InternalFault);  // changed without a rebuild
  // Once the layout is rebuilt the stale-layout fault gives way to the real complaint. The size
  // can't be refused in set_correlation, which accepted the 2 by 2 matrix; it is compared with the
  // factor count when a path is generated.
  model.rebuild_path_layout();
  model.set_evaluation_dates({kMmD1});
  expect_cv_error([&] { (void)model.generate_path(0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: LgmMarketModel: correlation has size 2 but the model has 3 factors");
}

TEST(LgmMarketModel, AnFxCurrencyOnTheDomesticFactorIsAnError) {
  LgmTestMarket market;
  LgmMarketModel& model = *market.model;
  // Taken from the model itself, so the FX component passes the check that its rates are the
  // model's own, and what remains to refuse is USD sharing the domestic factor.
  const LgmRateModel<Dual>* usd = model.rate_model(MarketIndexKind::SOFR);
  model.add_fx_model(Currency::USD, LgmFxModel<Dual>{usd, usd, Dual(0.1), Dual(1.0)});
  model.set_evaluation_dates({kMmD1});
  expect_cv_error([&] { (void)model.generate_path(0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FX currency USD is simulated on the domestic rate factor SOFR");
}

TEST(LgmMarketModel, FxComponentsMustUseTheModelsOwnRateComponents) {
  LgmTestMarket market({Currency::EUR});
  LgmMarketModel& model = *market.model;
  // This reference comes from the test market, not from the model's rate_model as in the test
  // above. add_fx_model takes the pointers without complaint, and generate_path is where the
  // foreign component is refused.
  const LgmRateModel<Dual>& elsewhere = market.rates(Currency::EUR);
  model.add_fx_model(Currency::EUR, LgmFxModel<Dual>{&elsewhere, &elsewhere, Dual(0.1), Dual(1.0)});
  model.set_evaluation_dates({kMmD1});
  expect_cv_error([&] { (void)model.generate_path(0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FX model for EUR must be driven by the market model's own rate components");
}

}  // namespace
}  // namespace corvane
