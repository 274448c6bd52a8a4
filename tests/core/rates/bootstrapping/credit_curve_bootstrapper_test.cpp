/*
 * Exercises the credit curve stripper from both ends: finished survival curves are checked against
 * an independent CDS pricer, closed-form hazard arithmetic and re-stripped finite differences, and
 * bad input against the exact error it raises. Most tests take the same path: CDS quotes go into a
 * quote store or selector, a configuration names them, the bootstrapper strips them over a
 * discount curve, and the survival curve comes back keyed by market index. Sensitivities are read
 * either from the curve's stored matrix or through the tape. The tape and the example-market
 * fixture are static state, so the tape test has to rewind what it records.
 */
#include "rates/bootstrapping/credit_curve_bootstrapper.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad/tape.hpp"
#include "rates/plain_curve.hpp"
#include "quotes/quote_store.hpp"
#include "rates/bootstrapping/cds_value.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "time/schedule.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The start date of the CDS and curves below. A year on is 365 days, but 2030-01-15 is 1826 days
// on because of 29 February 2028, and the closed-form checks use these day counts.
const Date kToday(2025, 1, 15);
const MarketIndex kAcme = MarketIndex::credit("ACME");

// A flat 4% SOFR curve (continuous, Actual365) with yearly nodes to 30 years: log-linear
// interpolation between the nodes reproduces the flat rate at every date.
std::unordered_map<MarketIndex, DiscountCurveElement> flat_sofr() {
  std::vector<Date> dates;
  std::vector<Dual> factors;
  // The bound is inclusive, giving 31 nodes. The first falls on kToday with a factor of exp(0) =
  // 1, and the one-year node is exp(-0.04), about 0.9608.
  for (int year = 0; year <= 30; ++year) {
    const Date date = kToday + Period(year, TimeUnit::Years);
    dates.push_back(date);
    // Constants, and a curve without pillar labels: a credit curve stripped over it has
    // sensitivity columns for its spreads only, which the tests that count columns rely on.
    factors.push_back(Dual::constant(std::exp(-0.04 * static_cast<double>(date - kToday) / 365.0)));
  }
  auto curve = std::make_shared<DiscountTermStructure<Dual>>(std::move(dates), std::move(factors),
                                                             DayCounter::Actual365, Interpolator::LogLinear, true);
  std::unordered_map<MarketIndex, DiscountCurveElement> curves;
  // The map key and the element's own index must agree, because the bootstrapper finds the curve
  // through the configuration's discount_index.
  curves.emplace(MarketIndexKind::SOFR, DiscountCurveElement(MarketIndexKind::SOFR, std::move(curve)));
  return curves;
}

// Fills in the mid alone and leaves the other two levels empty, so a bootstrap at Level::Bid over
// such a store fails for want of a bid.
QuoteStore store_of(const std::vector<std::pair<std::string, double>>& quotes) {
  QuoteStoreRecords records{kToday, {}};
  for (const auto& [identifier, mid] : quotes) records.quotes.push_back({identifier, mid, std::nullopt, std::nullopt});
  return QuoteStore::from_records(std::move(records));
}

// Positional initialisation, so the values must follow the order of the configuration's fields.
// Hazard time here runs on Actual360 while the SOFR curves use Actual365: one calendar year is
// 365/360, about 1.0139, on the survival curve. With the default recovery a spread s implies a
// hazard rate near s / 0.6.
CreditCurveConfiguration acme(std::vector<std::string> quotes, double recovery = 0.4) {
  return {kAcme,          Currency::USD, MarketIndexKind::SOFR, recovery, DayCounter::Actual360, Frequency::Quarterly,
          Interpolator::LogLinear, true, std::move(quotes)};
}

// Reaches the pillar dates and factors that tests need from the concrete type. The reference cast
// throws std::bad_cast if the element holds another kind of curve, so a change of type fails the
// test instead of reading a null pointer. The result refers into the element, which must outlive
// it.
const DiscountTermStructure<Dual>& survival_curve(const CreditCurveElement& element) {
  return dynamic_cast<const DiscountTermStructure<Dual>&>(element.curve());
}

// The reference date's survival of 1 comes first, so pillar k sits at index k + 1; callers below
// depend on that offset.
std::vector<double> survival_values(const CreditCurveElement& element) {
  std::vector<double> values;
  for (const Dual& s : survival_curve(element).discount_factors()) values.push_back(s.value());
  return values;
}

// A quote selector that hands out whatever it holds, NaN levels included (a quote store
// refuses them, a scenario-shocked or foreign selector might not).
class FixedQuotes final : public QuoteSelector {
 public:
  explicit FixedQuotes(std::vector<Quote> quotes) : quotes_(std::move(quotes)) {}
  std::optional<Quote> select(std::string_view identifier) const override {
    // The first match wins, and an identifier that is not held gives nullopt, not an error. No
    // level is inspected, which is how a NaN gets through to the bootstrapper.
    for (const Quote& q : quotes_) {
      if (q.identifier() == identifier) return q;
    }
    return std::nullopt;
  }
  Date reference_date() const override { return kToday; }

 private:
  std::vector<Quote> quotes_;
};

// Parses the example quotes and credit configurations once for the whole suite. Every test in it
// sees the same two objects, so they must only be read.
class CreditCurveBootstrapperExampleMarket : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    quotes_ = new QuoteStore(
        QuoteStore::from_records(read_json_text<QuoteStoreRecords>(testing::example_file("market/quotes_cds.json"))));
    configurations_ = new std::vector<CreditCurveConfiguration>(
        read_json_text<std::vector<CreditCurveConfiguration>>(testing::example_file("config/credit_curves.json")));
  }
  // Runs after the suite's last test. Deleting is harmless if set-up stopped early, since both
  // pointers start null.
  static void TearDownTestSuite() {
    delete quotes_;
    delete configurations_;
  }
  static QuoteStore* quotes_;
  static std::vector<CreditCurveConfiguration>* configurations_;
};
QuoteStore* CreditCurveBootstrapperExampleMarket::quotes_ = nullptr;
std::vector<CreditCurveConfiguration>* CreditCurveBootstrapperExampleMarket::configurations_ = nullptr;

// The CDS of every quote, priced independently of the stripper on the finished survival
// curve (log-linear survival is exactly piecewise-constant hazard), is worth zero.
TEST_F(CreditCurveBootstrapperExampleMarket, TheSurvivalCurveRepricesEveryQuotedCds) {
  const auto discount_curves = flat_sofr();
  // One call strips all configured names, and the result is looked up by market index, not by
  // position in the list.
  const auto credit = CreditCurveBootstrapper(*configurations_).bootstrap(*quotes_, Level::Mid, discount_curves);
  // Equal sizes also require the example file to name each curve once, because repeated
  // configurations collapse into a single curve.
  ASSERT_EQ(credit.size(), configurations_->size());
  for (const CreditCurveConfiguration& configuration : *configurations_) {
    SCOPED_TRACE(configuration.market_index.to_string());
    const CreditCurveElement& element = credit.at(configuration.market_index);
    EXPECT_EQ(element.recovery(), configuration.recovery);
    // The pricer takes its discount curve in plain doubles, so the Dual curve is converted first,
    // with the credit configuration's day counter.
    const DiscountTermStructure<double> discount =
        plain_discount_curve(discount_curves.at(configuration.discount_index), configuration.day_counter);
    for (const std::string& identifier : configuration.quotes) {
      SCOPED_TRACE(identifier);
      // Dereferenced without a check: a quote the store lacks would already have made the
      // bootstrap above throw.
      const Quote& quote = *quotes_->quote(identifier);
      const double value =
          testing::cds_value(element.curve(), discount, kToday, *quote.details.tenor, *quote.levels.mid,
                             configuration.recovery, configuration.premium_frequency, configuration.day_counter);
      // The value is per unit notional, so the bound is 1e-10 of the notional.
      EXPECT_LT(std::fabs(value), 1e-10);
    }
  }
}

// Goes below the bootstrapper to the strip context and its per-pillar objective, for the first
// configuration only. The same k indexes maturities, spreads and hazard rates, and k - 1 is taken
// as the previous pillar, so that configuration must list its quotes in order of maturity.
TEST_F(CreditCurveBootstrapperExampleMarket, EachStrippedHazardRateZeroesItsObjective) {
  const auto discount_curves = flat_sofr();
  const CreditCurveConfiguration& configuration = configurations_->front();
  const DiscountTermStructure<double> discount =
      plain_discount_curve(discount_curves.at(configuration.discount_index), configuration.day_counter);
  std::vector<Date> maturities;
  std::vector<double> spreads;
  for (const std::string& identifier : configuration.quotes) {
    const Quote& quote = *quotes_->quote(identifier);
    maturities.push_back(kToday + *quote.details.tenor);
    spreads.push_back(*quote.levels.mid);
  }
  const StripContext context(discount, maturities, configuration.quotes, configuration.recovery, kToday,
                             configuration.premium_frequency, configuration.day_counter);
  // Gives one hazard rate per maturity; the survivals derived from them do not include the
  // reference date, unlike those of survival_values.
  const std::vector<double> hazard_rates = context.strip(spreads);
  const std::vector<double> survivals = context.survivals_at_pillars(hazard_rates);
  for (std::size_t k = 0; k < maturities.size(); ++k) {
    SCOPED_TRACE(configuration.quotes[k]);
    const Schedule schedule = MakeSchedule(kToday, maturities[k]).with_frequency(configuration.premium_frequency).build();
    // The objective for pillar k sees only the k rates before it, an empty span for the first
    // pillar, and takes its own rate as the argument of call. Evaluating it at the solved rate
    // must therefore give zero.
    const HazardObjective objective(context, std::span(hazard_rates).first(k), schedule.dates(), spreads[k]);
    EXPECT_LT(std::fabs(objective.call(hazard_rates[k])), 1e-10);
    // Piecewise-constant hazard: each pillar's survival is the previous one times
    // exp(-h_k (T_k - T_(k-1))).
    const double previous_time = k == 0 ? 0.0 : context.pillar_times()[k - 1];
    // The first pillar has no predecessor, so its step starts at time 0 with certain survival.
    const double previous_survival = k == 0 ? 1.0 : survivals[k - 1];
    EXPECT_NEAR(survivals[k] / previous_survival,
                std::exp(-hazard_rates[k] * (context.pillar_times()[k] - previous_time)), 1e-15);
    // Strict, because the example spreads are expected to need real default risk in every period
    // between pillars.
    EXPECT_GT(hazard_rates[k], 0.0);
  }
}

// Between pillars and beyond the last one the survival curve follows the pillar's own
// hazard rate; a curve that interpolated survival linearly would miss by about 1e-5 here.
TEST(CreditCurveBootstrapper, SurvivalBetweenPillarsDecaysAtThePillarsHazardRate) {
  // The spread jumps from 1% to 3% so that the two hazard rates differ widely: by the credit
  // triangle about 0.01 / 0.6 = 0.017 in the first year, then about (3 × 0.05 - 0.017) / 2 =
  // 0.067. A curve using the wrong segment's rate could not pass.
  const auto credit = CreditCurveBootstrapper({acme({"Cds_ACME_USD_1Y", "Cds_ACME_USD_3Y"})})
                          .bootstrap(store_of({{"Cds_ACME_USD_1Y", 0.01}, {"Cds_ACME_USD_3Y", 0.03}}), Level::Mid,
                                     flat_sofr());
  const auto& curve = credit.at(kAcme).curve();
  const DayCounter dc(DayCounter::Actual360);
  const Date one_year(2026, 1, 15);
  const Date three_years(2028, 1, 15);
  const double s1 = curve.discount_factor(one_year).value();
  const double s3 = curve.discount_factor(three_years).value();
  // Recovers the second segment's rate from the curve itself: the log of the survival ratio over
  // 730 / 360 years.
  const double h2 = -std::log(s3 / s1) / dc.year_fraction(one_year, three_years);
  // The first two dates lie between the pillars. The last is two years beyond the 3Y pillar, where
  // the same rate has to carry on.
  for (const Date date : {Date(2026, 7, 1), Date(2027, 6, 30), Date(2030, 1, 15)}) {
    SCOPED_TRACE(date.to_string());
    EXPECT_NEAR(curve.discount_factor(date).value(), s1 * std::exp(-h2 * dc.year_fraction(one_year, date)), 1e-14);
  }
  // Guards the test's own premise: the later rate is above the first, so the loop has not passed
  // merely because both segments share one rate.
  EXPECT_GT(h2, -std::log(s1) / dc.year_fraction(kToday, one_year));
}

// The smallest curve there is: one quote yields two nodes, but only one label and one sensitivity
// row, because the reference date is not an input.
TEST(CreditCurveBootstrapper, OneQuoteGivesTheReferenceDateAndItsMaturity) {
  const auto credit = CreditCurveBootstrapper({acme({"Cds_ACME_USD_5Y"})})
                          .bootstrap(store_of({{"Cds_ACME_USD_5Y", 0.009}}), Level::Mid, flat_sofr());
  const auto& curve = survival_curve(credit.at(kAcme));
  EXPECT_EQ(curve.pillar_dates(), (std::vector<Date>{kToday, Date(2030, 1, 15)}));
  // Exact equality, since survival at the start is set and not solved. The credit triangle below
  // gives exp(-0.0761), about 0.927; its looser tolerance allows for the discounting and quarterly
  // accrual the rule of thumb ignores.
  EXPECT_EQ(curve.discount_factors().front().value(), 1.0);
  // Credit triangle: h is about s / (1 - R) = 0.015 over 5 years.
  EXPECT_NEAR(curve.discount_factors().back().value(), std::exp(-0.015 * 1826.0 / 360.0), 2e-3);
  ASSERT_TRUE(curve.pillar_labels());
  EXPECT_EQ(*curve.pillar_labels(), std::vector<std::string>{"Cds_ACME_USD_5Y"});
  ASSERT_NE(curve.ift_sensitivities(), nullptr);
  EXPECT_EQ(curve.ift_sensitivities()->size(), 1u);
}

// A spread of 0 is priced by a hazard rate of 0, which would leave survival flat at 1. The curve
// carries 1e-12 a year instead, so survival still falls strictly, and the next pillar is stripped
// from there.
TEST(CreditCurveBootstrapper, AZeroSpreadTakesATinyHazardRateAndLaterPillarsStripOnTop) {
  const std::vector<std::string> ids = {"Cds_ACME_USD_1Y", "Cds_ACME_USD_2Y"};
  const auto credit = CreditCurveBootstrapper({acme(ids)}).bootstrap(
      store_of({{ids[0], 0.0}, {ids[1], 0.01}}), Level::Mid, flat_sofr());
  const std::vector<double> survivals = survival_values(credit.at(kAcme));
  const double t1 = 365.0 / 360.0;
  EXPECT_DOUBLE_EQ(survivals[1], std::exp(-1e-12 * t1));
  // Holds in double precision: 1 - 1.01e-12 is thousands of representable steps below 1.
  EXPECT_LT(survivals[1], 1.0);
  // The 2Y CDS is paid for by one year of risk only, so its rate is about twice the
  // credit triangle's s / (1 - R).
  const double h2 = -std::log(survivals[2] / survivals[1]) / (365.0 / 360.0);
  // The expected rate is 0.0333: two years of 1% premium have to be paid for by the second year's
  // defaults alone.
  EXPECT_NEAR(h2, 2.0 * 0.01 / 0.6, 2e-3);
}

// Strips the same three quotes listed in order and shuffled. Values, labels and sensitivities are
// compared with exact equality, so the stripper must work in maturity order whatever the
// configuration's order is.
TEST(CreditCurveBootstrapper, QuotesOutOfMaturityOrderGiveTheSameCurve) {
  const std::vector<std::pair<std::string, double>> quotes = {
      {"Cds_ACME_USD_1Y", 0.0042}, {"Cds_ACME_USD_3Y", 0.0068}, {"Cds_ACME_USD_6M", 0.0035}};
  const auto in_order = CreditCurveBootstrapper({acme({"Cds_ACME_USD_6M", "Cds_ACME_USD_1Y", "Cds_ACME_USD_3Y"})})
                            .bootstrap(store_of(quotes), Level::Mid, flat_sofr());
  const auto shuffled = CreditCurveBootstrapper({acme({"Cds_ACME_USD_3Y", "Cds_ACME_USD_6M", "Cds_ACME_USD_1Y"})})
                            .bootstrap(store_of(quotes), Level::Mid, flat_sofr());
  const auto& a = survival_curve(in_order.at(kAcme));
  const auto& b = survival_curve(shuffled.at(kAcme));
  EXPECT_EQ(survival_values(in_order.at(kAcme)), survival_values(shuffled.at(kAcme)));
  // Labels come back in maturity order, not as configured. Callers must pair sensitivities with
  // these labels and not with the configuration's quote list.
  EXPECT_EQ(*b.pillar_labels(), (std::vector<std::string>{"Cds_ACME_USD_6M", "Cds_ACME_USD_1Y", "Cds_ACME_USD_3Y"}));
  EXPECT_EQ(*a.pillar_labels(), *b.pillar_labels());
  std::vector<double> spreads;
  // The pillar values must be permuted along with the labels; a spread left in its listed place
  // would be attributed to another quote.
  for (const Dual& v : *b.pillar_values()) spreads.push_back(v.value());
  EXPECT_EQ(spreads, (std::vector<double>{0.0035, 0.0042, 0.0068}));
  EXPECT_EQ(*a.ift_sensitivities(), *b.ift_sensitivities());
}

// Bumping a quote leaves every earlier pillar alone: the sensitivities are lower
// triangular, with survival falling as its own spread rises.
TEST(CreditCurveBootstrapper, SensitivitiesVanishAbovePillarsOfTheBumpedQuote) {
  const std::vector<std::string> ids = {"Cds_ACME_USD_1Y", "Cds_ACME_USD_2Y", "Cds_ACME_USD_3Y", "Cds_ACME_USD_5Y"};
  const auto credit = CreditCurveBootstrapper({acme(ids)}).bootstrap(
      store_of({{ids[0], 0.0042}, {ids[1], 0.0055}, {ids[2], 0.0068}, {ids[3], 0.009}}), Level::Mid, flat_sofr());
  // Rows are pillars and columns are quotes, both in maturity order, without a row for the
  // reference date.
  const auto& jacobian = *survival_curve(credit.at(kAcme)).ift_sensitivities();
  ASSERT_EQ(jacobian.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(jacobian[k].size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
      SCOPED_TRACE(::testing::Message() << "row " << k << " column " << j);
      if (k < j) {
        // Exactly zero, not merely small: an earlier pillar is solved before the later spread is
        // looked at.
        EXPECT_EQ(jacobian[k][j], 0.0);
      } else if (k == j) {
        // Only the sign and a rough size are pinned. At 1Y survival is about exp(-s t / 0.6),
        // whose slope in s is near -1.69 × 0.993, or -1.68, well past the bound.
        EXPECT_LT(jacobian[k][j], -0.1);
      } else {
        // An earlier spread moves the survival that later pillars start from, and their hazard
        // rates are solved again to keep their own CDS at zero. The net effect can have either
        // sign, so only its presence is checked.
        EXPECT_NE(jacobian[k][j], 0.0);
      }
    }
  }
}

// Through the tape, a survival probability answers to each quote with the bumped
// sensitivity: the spreads are the curve's inputs.
TEST(CreditCurveBootstrapper, TheTapeReportsSurvivalSensitivitiesToTheQuotes) {
  const std::vector<std::string> ids = {"Cds_ACME_USD_1Y", "Cds_ACME_USD_3Y"};
  auto credit = CreditCurveBootstrapper({acme(ids)}).bootstrap(store_of({{ids[0], 0.0042}, {ids[1], 0.0068}}),
                                                                Level::Mid, flat_sofr());
  const CreditCurveElement& element = credit.at(kAcme);
  // Copied before the curve is changed through curve_mut, so the comparison uses the sensitivities
  // as bootstrapped.
  const auto jacobian = *element.curve().ift_sensitivities();
  // The order matters: recording starts, the mark is set, and only then do the pillars go on the
  // tape. The backward sweep runs back to the mark, so it covers the pillars and everything
  // computed from them.
  Tape::start_recording();
  Tape::set_mark();
  element.curve_mut().put_pillars_on_tape();
  // Fetched after the pillars are on the tape, so that these copies can be asked for their
  // adjoints once the sweep is done.
  const auto pillars = *element.curve().pillars();
  // This date is the 3Y maturity, so the derivatives must match row 1 of the matrix, one column
  // per quote.
  const Dual survival = element.curve().discount_factor(Date(2028, 1, 15));
  survival.backward_to_mark();
  const double d_first = v_part(pillars[0].second.adjoint());
  const double d_second = v_part(pillars[1].second.adjoint());
  // The adjoints are read out before this point, because rewinding discards what was recorded. The
  // tape is static, so leaving it recording would carry nodes over into later tests.
  Tape::stop_recording();
  Tape::rewind_to_init();
  EXPECT_NEAR(d_first, jacobian[1][0], 1e-9);
  EXPECT_NEAR(d_second, jacobian[1][1], 1e-9);
}

// A SOFR curve whose inputs are zero rates at 1, 2, 3, 5, 7 and 10 years (continuous,
// Actual365), carrying dP/dr = -t P, or whose labelled discount factors are themselves
// its inputs.
constexpr int kZeroYears[] = {1, 2, 3, 5, 7, 10};

// Exact days over 365, matching the curve's day counter: the 5Y point is 1826 / 365 = 5.0027, not
// 5. The same t must be used to build a factor and to turn a factor back into a rate.
double zero_time(std::size_t l) {
  return static_cast<double>((kToday + Period(kZeroYears[l], TimeUnit::Years)) - kToday) / 365.0;
}

// Returns the same discount factors in both modes; what changes is which inputs the curve
// declares. A plain set of labels makes the factors the inputs, while pillar values plus a
// sensitivity matrix make the zero rates the inputs.
std::unordered_map<MarketIndex, DiscountCurveElement> labelled_sofr(const std::vector<double>& rates,
                                                                    bool factors_are_inputs) {
  std::vector<Date> dates{kToday};
  std::vector<Dual> factors{Dual::constant(1.0)};
  std::vector<Dual> quotes;
  std::vector<std::string> labels;
  std::vector<std::vector<double>> matrix(rates.size(), std::vector<double>(rates.size(), 0.0));
  // With factors as inputs every node needs a label, the reference date's included, so there are
  // seven labels for six rates. In rate mode that node has none.
  if (factors_are_inputs) labels.push_back("SOFR_0Y");
  for (std::size_t l = 0; l < rates.size(); ++l) {
    const Date date = kToday + Period(kZeroYears[l], TimeUnit::Years);
    const double t = zero_time(l);
    const double factor = std::exp(-rates[l] * t);
    dates.push_back(date);
    factors.push_back(Dual::constant(factor));
    quotes.push_back(Dual::constant(rates[l]));
    labels.push_back("SOFR_" + std::to_string(kZeroYears[l]) + "Y");
    // Diagonal, as each factor depends on its own zero rate only. For 4.3% at one year P is
    // 0.9579, and so is the size of the entry, with a minus sign.
    matrix[l][l] = -t * factor;
  }
  DiscountTermStructure<Dual> curve(std::move(dates), std::move(factors), DayCounter::Actual365,
                                    Interpolator::LogLinear, true);
  // Each with_ call consumes the curve and returns the extended one, hence the move out and back
  // into the same variable.
  if (!factors_are_inputs) curve = std::move(curve).with_pillar_values(std::move(quotes));
  curve = std::move(curve).with_pillar_labels(std::move(labels));
  if (!factors_are_inputs) curve = std::move(curve).with_ift_sensitivities(std::move(matrix));
  std::unordered_map<MarketIndex, DiscountCurveElement> curves;
  curves.emplace(MarketIndexKind::SOFR, DiscountCurveElement(MarketIndexKind::SOFR,
                                                             std::make_shared<DiscountTermStructure<Dual>>(std::move(curve))));
  return curves;
}

// The survival curve answers to the discount curve's inputs as well as to its spreads: each
// column matches re-stripping over the discount curve rebuilt from the moved input.
TEST(CreditCurveBootstrapper, SurvivalSensitivitiesToTheDiscountInputsMatchRestripping) {
  const std::vector<std::string> ids = {"Cds_ACME_USD_6M", "Cds_ACME_USD_1Y", "Cds_ACME_USD_3Y", "Cds_ACME_USD_5Y",
                                        "Cds_ACME_USD_10Y", "Cds_ACME_USD_15Y"};
  // The 6M spread of 0 brings in a pillar held at the tiny hazard rate, and the 15Y pillar lies
  // past the last discount node at 10 years, so both special cases are covered by the comparison.
  const QuoteStore quotes =
      store_of({{ids[0], 0.0}, {ids[1], 0.0042}, {ids[2], 0.0068}, {ids[3], 0.009}, {ids[4], 0.0105}, {ids[5], 0.012}});
  const std::vector<double> rates = {0.043, 0.041, 0.039, 0.038, 0.0385, 0.04};
  const CreditCurveConfiguration configuration = acme(ids);
  for (const bool factors_are_inputs : {false, true}) {
    SCOPED_TRACE(factors_are_inputs ? "factors as inputs" : "zero rates as inputs");
    const CreditCurveElement element =
        CreditCurveBootstrapper::bootstrap_single(configuration, quotes, Level::Mid, labelled_sofr(rates, factors_are_inputs));
    const auto& curve = survival_curve(element);
    const std::vector<std::string> discount_labels =
        *labelled_sofr(rates, factors_are_inputs).at(MarketIndexKind::SOFR).curve().pillar_labels();
    std::vector<std::string> expected_labels = ids;
    expected_labels.insert(expected_labels.end(), discount_labels.begin(), discount_labels.end());
    // The spreads in maturity order (these ids are), then the discount curve's inputs.
    EXPECT_EQ(*curve.pillar_labels(), expected_labels);
    const auto& jacobian = *curve.ift_sensitivities();
    // The discount inputs' columns begin right after the six spread columns.
    const std::size_t first = ids.size();
    for (std::size_t c = 0; c < discount_labels.size(); ++c) {
      SCOPED_TRACE(discount_labels[c]);
      std::vector<double> slopes;
      // One entry more than there are quotes, to match survival_values, whose first element is the
      // reference date.
      if (factors_are_inputs && c == 0) {
        // The reference date's factor is 1 by definition: nothing moves with it.
        slopes.assign(ids.size() + 1, 0.0);
      } else {
        // Column 0 is the reference date's label when factors are inputs, so column c belongs to
        // rate c - 1; in rate mode the two indices coincide.
        const std::size_t l = factors_are_inputs ? c - 1 : c;
        const auto survivals_with = [&](double x) {
          std::vector<double> moved = rates;
          // A moved factor is the factor of a moved zero rate.
          moved[l] = factors_are_inputs ? -std::log(x) / zero_time(l) : x;
          // Always rebuilt in rate mode: only survival values are read here, and they depend on
          // the factors, not on how the inputs are labelled.
          return survival_values(
              CreditCurveBootstrapper::bootstrap_single(configuration, quotes, Level::Mid, labelled_sofr(moved, false)));
        };
        const double input = factors_are_inputs ? std::exp(-rates[l] * zero_time(l)) : rates[l];
        slopes = central_difference_of_vector(survivals_with, input, 1e-3);
      }
      for (std::size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(ids[k]);
        // The shift by one skips the reference date. The absolute term is for slopes that are
        // zero, such as a 1Y survival against the 10Y discount input, where a purely relative
        // tolerance would allow no rounding at all.
        EXPECT_NEAR(jacobian[k][first + c], slopes[k + 1], 1e-7 * std::fabs(slopes[k + 1]) + 1e-11);
      }
    }
  }
}

// One curve is built per index: a second, different configuration of it would leave the
// curve to the order of the list (a recovery of 0.4 or 0.25 by which came last), so it is
// refused, naming the curve and what differs, whichever comes first.
TEST(CreditCurveBootstrapper, TwoDifferentConfigurationsOfOneCurveAreRefusedNamingWhatDiffers) {
  const CreditCurveConfiguration shipped = acme({"Cds_ACME_USD_1Y", "Cds_ACME_USD_5Y"}, 0.4);
  const CreditCurveConfiguration low_recovery = acme({"Cds_ACME_USD_1Y", "Cds_ACME_USD_5Y"}, 0.25);
  // Differs from the shipped configuration in two fields, which checks that the message lists them
  // all and joins them with "and".
  CreditCurveConfiguration five_years_monthly = acme({"Cds_ACME_USD_5Y"}, 0.4);
  five_years_monthly.premium_frequency = Frequency::Monthly;
  CreditCurveConfiguration globex = acme({"Cds_GLOBEX_USD_3Y"}, 0.25);
  // Another index makes this a separate curve, so its own recovery and quotes are no conflict.
  // Placed between two ACME entries, it shows that duplicates need not be adjacent to be found.
  globex.market_index = MarketIndex::credit("GLOBEX");
  const struct {
    const char* name;
    std::vector<CreditCurveConfiguration> curves;
    std::string differing;
  } cases[] = {
      {"shipped, then a lower recovery", {shipped, low_recovery}, "`recovery`"},
      {"a lower recovery, then shipped", {low_recovery, shipped}, "`recovery`"},
      {"another frequency and quotes, after another curve", {shipped, globex, five_years_monthly},
       "`premium_frequency` and `quotes`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor alone throws: the conflict is refused before any quote or discount curve is
    // involved.
    expect_cv_error([&] { (void)CreditCurveBootstrapper(c.curves); }, CvErrorKind::InvalidValue,
                    "Invalid value error: duplicate CreditCurveConfiguration for 'CREDIT:ACME', differing in " +
                        c.differing + "; give each curve one configuration");
  }
  // The remedy, each one alone, builds: the two curves it would have chosen between.
  const QuoteStore store = store_of({{"Cds_ACME_USD_1Y", 0.0042}, {"Cds_ACME_USD_5Y", 0.0091}});
  EXPECT_EQ(CreditCurveBootstrapper({shipped}).bootstrap(store, Level::Mid, flat_sofr()).at(kAcme).recovery(), 0.4);
  EXPECT_EQ(CreditCurveBootstrapper({low_recovery}).bootstrap(store, Level::Mid, flat_sofr()).at(kAcme).recovery(),
            0.25);
}

// A list that names the same curves over and over (as a generated configuration may) costs
// one bootstrap per curve, and ends with the curves a single listing gives, to the bit.
TEST(CreditCurveBootstrapper, RepeatedConfigurationsAreBootstrappedOnceEach) {
  const std::vector<std::string> ids = {"Cds_ACME_USD_1Y", "Cds_ACME_USD_5Y"};
  CreditCurveConfiguration globex = acme({"Cds_GLOBEX_USD_3Y"}, 0.25);
  globex.market_index = MarketIndex::credit("GLOBEX");
  const QuoteStore store =
      store_of({{"Cds_ACME_USD_1Y", 0.0042}, {"Cds_ACME_USD_5Y", 0.0091}, {"Cds_GLOBEX_USD_3Y", 0.02}});
  // The baseline: each configuration listed once, over the same store.
  const auto once = CreditCurveBootstrapper({acme(ids), globex}).bootstrap(store, Level::Mid, flat_sofr());

  std::vector<CreditCurveConfiguration> repeated;
  // Gives 100,000 entries describing two distinct curves.
  for (int k = 0; k < 50'000; ++k) {
    repeated.push_back(acme(ids));
    repeated.push_back(globex);
  }
  // The timed span takes in the constructor as well as the bootstrap, so neither the duplicate
  // check nor the stripping may grow expensive with repeats. Comparing every pair of entries would
  // be about five billion comparisons.
  const auto start = std::chrono::steady_clock::now();
  const auto many = CreditCurveBootstrapper(repeated).bootstrap(store, Level::Mid, flat_sofr());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(survival_values(many.at(kAcme)), survival_values(once.at(kAcme)));
  EXPECT_EQ(survival_values(many.at(globex.market_index)), survival_values(once.at(globex.market_index)));

  // A changed configuration anywhere in the list is refused, however many repeats surround it.
  repeated.push_back(acme(ids, 0.1));
  // Another repeat of the good configuration follows the changed one, so a check of just the last
  // entry, or one where the last entry wins, would miss the conflict.
  repeated.push_back(acme(ids));
  expect_cv_error([&] { (void)CreditCurveBootstrapper(repeated); }, CvErrorKind::InvalidValue,
                  "Invalid value error: duplicate CreditCurveConfiguration for 'CREDIT:ACME', differing in "
                  "`recovery`; give each curve one configuration");
}

TEST(CreditCurveBootstrapper, BadInputsFailWithMessagesNamingTheCurveOrQuote) {
  // Each level is chosen for a failure. 1Y and 12M mature on the same day; 3% for two years
  // followed by 0.1% for three leaves less premium than the protection already priced; 90 is a
  // spread in basis points; and 0.5 at a recovery of 0.99 asks for a hazard rate near 0.5 / 0.01 =
  // 50, above the limit of 20.
  const std::vector<std::pair<std::string, double>> quotes = {
      {"Cds_ACME_USD_1Y", 0.0042}, {"Cds_ACME_USD_12M", 0.0042}, {"Cds_ACME_USD_2Y", 0.03},
      {"Cds_ACME_USD_3Y", 0.001},  {"Cds_ACME_USD_5Y", 90.0},    {"Cds_ACME_USD_7Y", 0.5},
      {"Cds_ACME_EUR_1Y", 0.0040}, {"Future_USD_SOFR_H5", 95.7}};
  const std::string stripping = "stripping credit curve CREDIT:ACME: Solver error: Credit strip failed at pillar ";
  // Takes the configuration by value, so each case changes its own copy and the change never
  // reaches another case.
  const auto with = [](CreditCurveConfiguration c, auto change) {
    change(c);
    return c;
  };
  // Pillar numbers in the expected texts count from 0 in maturity order: the case listing 3Y
  // before 2Y still reports 3Y as pillar 1. Stripping failures have the Context kind because the
  // solver's error is wrapped with the curve's name.
  const struct {
    std::string_view name;
    CreditCurveConfiguration configuration;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"no discount curve",
       with(acme({"Cds_ACME_USD_1Y"}), [](auto& c) { c.discount_index = MarketIndexKind::TermSOFR3m; }),
       CvErrorKind::NotFound, "Not found error: Discount curve TermSOFR3m required by credit curve CREDIT:ACME"},
      {"discount curve of another currency",
       with(acme({"Cds_ACME_USD_1Y"}), [](auto& c) { c.discount_index = MarketIndexKind::ESTR; }),
       CvErrorKind::InvalidValue,
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME discount_index ESTR is a EUR rate, but currency is "
       "USD, and corvane makes no quanto adjustment to discount USD flows on a curve of EUR flows; write a "
       "discount_index of a USD curve (SOFR, the USD overnight rate, or COLL:USD/EUR, USD flows under EUR "
       "collateral), or currency EUR"},
      {"quote of another currency", acme({"Cds_ACME_USD_1Y", "Cds_ACME_EUR_1Y"}), CvErrorKind::InvalidValue,
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME quote Cds_ACME_EUR_1Y is a EUR quote, but currency "
       "is USD, and corvane makes no quanto adjustment to strip a USD credit curve from EUR quotes; write USD quotes "
       "(Cds_ACME_USD_1Y), or currency EUR"},
      {"no quotes", acme({}), CvErrorKind::InvalidValue, "Invalid value error: Credit curve CREDIT:ACME has no quotes"},
      {"missing quote", acme({"Cds_ACME_USD_1Y", "Cds_ACME_USD_4Y"}), CvErrorKind::NotFound,
       "Not found error: CDS quote Cds_ACME_USD_4Y"},
      {"no tenor", acme({"Future_USD_SOFR_H5"}), CvErrorKind::InvalidValue,
       "Invalid value error: CDS quote Future_USD_SOFR_H5 has no tenor"},
      {"duplicate maturities", acme({"Cds_ACME_USD_12M", "Cds_ACME_USD_2Y", "Cds_ACME_USD_1Y"}),
       CvErrorKind::InvalidValue, "Invalid value error: Credit curve CREDIT:ACME has duplicate pillar maturities"},
      {"non-finite recovery", acme({"Cds_ACME_USD_1Y"}, std::numeric_limits<double>::quiet_NaN()),
       CvErrorKind::InvalidValue,
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME recovery must be in [0, 1), got NaN"},
      {"full recovery", acme({"Cds_ACME_USD_1Y"}, 1.0), CvErrorKind::InvalidValue,
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME recovery must be in [0, 1), got 1"},
      {"recovery in percent", acme({"Cds_ACME_USD_1Y"}, 40.0), CvErrorKind::InvalidValue,
       "Invalid value error: CreditCurveConfiguration CREDIT:ACME recovery must be in [0, 1), got 40: a recovery is "
       "a fraction of the notional, so 40 % is 0.4"},
      {"no premium period",
       with(acme({"Cds_ACME_USD_1Y"}), [](auto& c) { c.premium_frequency = Frequency::OtherFrequency; }),
       CvErrorKind::InvalidValue,
       "Invalid value error: Credit curve CREDIT:ACME needs a periodic premium frequency, got OtherFrequency"},
      {"premium only at maturity",
       with(acme({"Cds_ACME_USD_1Y"}), [](auto& c) { c.premium_frequency = Frequency::Once; }),
       CvErrorKind::InvalidValue,
       "Invalid value error: Credit curve CREDIT:ACME needs a periodic premium frequency, got Once"},
      {"negative hazard needed", acme({"Cds_ACME_USD_3Y", "Cds_ACME_USD_2Y"}), CvErrorKind::Context,
       stripping + "1 (2028-01-15): no hazard rate from 0 up prices Cds_ACME_USD_3Y at its quote of 0.001: the "
       "pillars before it already price more protection than it pays for, which would take a negative hazard rate "
       "after 2027-01-15 (spreads are decimals: 1 bp is 0.0001)"},
      {"a spread in basis points", acme({"Cds_ACME_USD_1Y", "Cds_ACME_USD_5Y"}), CvErrorKind::Context,
       stripping + "1 (2030-01-15): no hazard rate up to 20 a year prices Cds_ACME_USD_5Y at its quote of 90, "
       "beyond any plausible spread: spreads are decimals, so 90 bp is 0.009"},
      {"more premium than any default rate pays for", acme({"Cds_ACME_USD_7Y"}, 0.99), CvErrorKind::Context,
       stripping + "0 (2032-01-15): no hazard rate up to 20 a year prices Cds_ACME_USD_7Y at its quote of 0.5 with "
       "recovery 0.99 (spreads are decimals: 1 bp is 0.0001)"},
  };
  const QuoteStore store = store_of(quotes);
  const auto discount_curves = flat_sofr();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Construction and bootstrap both sit inside the lambda, so a case passes whichever of the two
    // raises its error.
    expect_cv_error([&] { (void)CreditCurveBootstrapper({c.configuration}).bootstrap(store, Level::Mid, discount_curves); },
                    c.kind, c.text);
  }
  // The level's own error, and a spread that is not a number, name what is missing.
  expect_cv_error([&] { (void)CreditCurveBootstrapper({acme({"Cds_ACME_USD_1Y"})}).bootstrap(store, Level::Bid, discount_curves); },
                  CvErrorKind::NotFound, "Not found error: No bid quote available");
  // Goes round the quote store, which refuses a NaN level, so that the bootstrapper's own
  // finiteness check is what answers.
  const FixedQuotes nan_quote({{QuoteDetails::parse("Cds_ACME_USD_1Y"), {std::numeric_limits<double>::quiet_NaN(), {}, {}}}});
  expect_cv_error([&] { (void)CreditCurveBootstrapper({acme({"Cds_ACME_USD_1Y"})}).bootstrap(nan_quote, Level::Mid, discount_curves); },
                  CvErrorKind::InvalidValue, "Invalid value error: CDS quote Cds_ACME_USD_1Y spread must be finite, got nan");
}

// The first failing configuration ends the run: nothing is returned for the good ones
// before it either.
TEST(CreditCurveBootstrapper, AFailingCurveReturnsNoCurveAtAll) {
  // Holds the ACME quote only. The first configuration could be stripped in full, while the second
  // fails on its second quote, after one that is present.
  const QuoteStore store = store_of({{"Cds_ACME_USD_1Y", 0.0042}});
  CreditCurveConfiguration other = acme({"Cds_ACME_USD_1Y"});
  other.market_index = MarketIndex::credit("GLOBEX");
  other.quotes.push_back("Cds_GLOBEX_USD_1Y");
  // The exception leaves bootstrap before it returns its map, so the caller never sees a partial
  // set of curves.
  expect_cv_error([&] { (void)CreditCurveBootstrapper({acme({"Cds_ACME_USD_1Y"}), other}).bootstrap(store, Level::Mid, flat_sofr()); },
                  CvErrorKind::NotFound, "Not found error: CDS quote Cds_GLOBEX_USD_1Y");
}

}  // namespace
}  // namespace corvane
