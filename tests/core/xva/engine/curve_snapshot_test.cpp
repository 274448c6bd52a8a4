// An XVA run's copy of a bootstrapped curve is the same curve: at every date, between the
// nodes and beyond the last, on the curve's own times and on the Actual/365 times the
// market model reads it at, whatever interpolation and extrapolation the curve was
// configured with.
#include "xva/engine/curve_snapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"
#include "xva/engine/xva_engine.hpp"

namespace corvane {
namespace {

using testing::example_file;

// The example SOFR curve, bootstrapped with the given day counter, interpolation and
// extrapolation.
PricingContext sofr_market(DayCounter day_counter, Interpolator interpolator, bool enable_extrapolation) {
  std::vector<CurveConfiguration> curves;
  // The loop keeps the temporary vector alive until it ends, so each configuration can be edited
  // in place and then moved out.
  for (CurveConfiguration& c : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    // Configurations of other indices are dropped, so the context is asked to build the SOFR curve
    // alone.
    if (c.market_index != kSofr) continue;
    c.day_counter = day_counter;
    c.interpolator = interpolator;
    c.enable_extrapolation = enable_extrapolation;
    curves.push_back(std::move(c));
  }
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(
              read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))))
          .with_fixing_store(read_json_text<FixingStore>(example_file("market/fixings.json")))
          .with_curve_configurations(curves);
  // Runs last, once the quotes, fixings and curve configurations are in. The tests then read the
  // constructed curve from the returned context.
  context.initialize();
  return context;
}

// The gap is measured against b, the context's own factor, which must not be zero. Being relative,
// it stays as strict at fifty years, where factors are small, as it is near today.
double relative_gap(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(CurveSnapshot, GivesTheContextsDiscountFactorsAtEveryDateForEachInterpolator) {
  // Both day counters divide actual days by a constant, so changing from one to the other
  // multiplies each time by the same number: 360 days are 1.0 on Actual360 and about 0.9863 on
  // Actual365. Such a scaling leaves the interpolated factors unchanged, even for a cubic spline.
  const struct {
    Interpolator interpolator;
    DayCounter day_counter;
  } cases[] = {
      {Interpolator::LogLinear, DayCounter::Actual360},   {Interpolator::Linear, DayCounter::Actual360},
      {Interpolator::CubicSpline, DayCounter::Actual360}, {Interpolator::CubicSpline, DayCounter::Actual365},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_text(c.interpolator)) + " on " + std::string(c.day_counter.name()));
    const PricingContext context = sofr_market(c.day_counter, c.interpolator, true);
    const ADCurveElement& curve = context.constructed_elements().discount_curve(kSofr)->curve();
    const CurveSnapshot snapshot = snapshot_curve_data(context, kSofr);
    EXPECT_EQ(snapshot.interpolator, c.interpolator);
    // Three builds are compared with the context: plain doubles, dual numbers on the curve's own
    // times, and dual numbers on the model's times. A fault in the conversion of times would show
    // in the third alone.
    const DiscountTermStructure<double> plain = snapshot.build_plain_curve();
    const DiscountTermStructure<Dual> own_times = snapshot.build_dualfwd_curve();
    const DiscountTermStructure<Dual> model_times = snapshot.build_dualfwd_curve(DayCounter::Actual365);
    // Every 13 days to five years past the last node (50Y): odd steps land between nodes.
    const Date today = context.evaluation_date();
    const Date last = snapshot.dates.back() + Period(5, TimeUnit::Years);
    int checked = 0;
    for (Date d = today; d <= last; d = d + 13) {
      const double expected = curve.discount_factor(d).value();
      EXPECT_LE(relative_gap(plain.discount_factor(d), expected), 1e-14) << d.to_string();
      EXPECT_LE(relative_gap(own_times.discount_factor(d).value(), expected), 1e-14) << d.to_string();
      EXPECT_LE(relative_gap(model_times.discount_factor(d).value(), expected), 1e-14) << d.to_string();
      ++checked;
    }
    // Guards against a loop that passes because it hardly ran. About 55 years is some 20,090 days,
    // which at 13 days a step gives roughly 1,545 dates.
    EXPECT_GT(checked, 1500);
  }
}

// The copy has to carry the extrapolation setting along with the nodes, or a run would go on
// pricing at dates where the context's curve throws.
TEST(CurveSnapshot, RefusesBeyondTheLastNodeWhereTheCurveDoes) {
  const PricingContext context = sofr_market(DayCounter::Actual360, Interpolator::Linear, false);
  const ADCurveElement& curve = context.constructed_elements().discount_curve(kSofr)->curve();
  const CurveSnapshot snapshot = snapshot_curve_data(context, kSofr);
  const Date last = snapshot.dates.back();
  // The last node itself is still inside the range, so the limit is inclusive. One day later is
  // refused.
  EXPECT_EQ(snapshot.build_plain_curve().discount_factor(last), curve.discount_factor(last).value());
  const std::string text = "Interpolation error: Extrapolation is not enabled, and the provided value is outside the range.";
  expect_cv_error([&] { (void)curve.discount_factor(last + 1); }, CvErrorKind::Interpolation, text);
  expect_cv_error([&] { (void)snapshot.build_plain_curve().discount_factor(last + 1); }, CvErrorKind::Interpolation,
                  text);
  // On Actual365 times the limit has to be converted together with the nodes. If it stayed on
  // Actual360 times, which are larger for the same date, this date would wrongly fall inside the
  // range.
  expect_cv_error([&] { (void)snapshot.build_dualfwd_curve(DayCounter::Actual365).discount_factor(last + 1); },
                  CvErrorKind::Interpolation, text);
}

// Times under 30/360 or Actual/Actual are not a fixed multiple of the day count, so the
// model's Actual/365 times would read such a curve differently between its nodes.
TEST(CurveSnapshot, AnXvaRunRefusesToSimulateACurveWhoseTimesAreNotProportionalToDays) {
  // Under 30/360, 1 January to 1 February and 1 February to 1 March both count 30 days, though
  // they last 31 and 28 in an ordinary year. No single factor turns such times into Actual365
  // times.
  for (const DayCounter day_counter : {DayCounter::Thirty360, DayCounter::ActualActual}) {
    SCOPED_TRACE(std::string(day_counter.name()));
    const PricingContext context = sofr_market(day_counter, Interpolator::LogLinear, true);
    // Taking the snapshot succeeds on these day counters. The refusal comes when the curve is
    // requested on times that would move its factors.
    const CurveSnapshot snapshot = snapshot_curve_data(context, kSofr);
    EXPECT_FALSE(snapshot.keeps_factors_on(DayCounter::Actual365));
    expect_cv_error([&] { (void)snapshot.build_dualfwd_curve(DayCounter::Actual365); }, CvErrorKind::InvalidValue,
                    "Invalid value error: A curve on " + std::string(day_counter.name()) +
                        " times cannot be read on Actual365 times: its discount factors would move");
    XvaEngineConfig config;
    config.model_configs.push_back(
        {kSofr, 0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01}), std::nullopt});
    config.n_paths = 4;
    // The engine refuses at creation, before any path is simulated. Its text names the curve and
    // the day counters that would work, which the snapshot's own message does not.
    expect_cv_error([&] { (void)XvaEngine::create(context, config); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Curve SOFR counts time on " + std::string(day_counter.name()) +
                        ", which the XVA model's Actual365 times do not follow between its nodes; bootstrap it "
                        "on Actual360 or Actual365 to simulate it");
  }
}

}  // namespace
}  // namespace corvane
