/*
 * Checks what is asked of the market-data provider when a callable bond is prepared for pricing,
 * and what model comes back. A provider that records its last request answers with one curve and a
 * given configuration, so a test can inspect both the prepared model and the request behind it. A
 * fixed volatility runs through to a finished model; a calibrated one stops for want of quotes,
 * after the request has been recorded. The last test covers the validation of a configuration
 * fetched from the provider.
 */
#include "pricers/fixedincome/callable/callable_bond_model.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "instruments/fixedincome/make_stepped_coupon_bond.hpp"
#include "support/expect_cv_error.hpp"
#include "support/hand_built_market.hpp"

namespace corvane {
namespace {

const MarketIndex kBondIndex(MarketIndexKind::SOFR);
const MarketIndex kOtherIndex(MarketIndexKind::ESTR);

// Answers every request with the bond index's curve (Actual360) and the configuration it
// was given, and keeps the last request it saw.
class RecordingProvider final : public MarketDataProvider {
 public:
  explicit RecordingProvider(PricerConfiguration configuration) : configuration_(std::move(configuration)) {}
  // The answer is the same whatever was requested: one discount curve, the stored configuration
  // and no calibration quotes. A test that needs anything more gets the caller's error for missing
  // data.
  MarketData handle_request(const MarketDataRequest& request) const override {
    last_request = request;
    MarketData data;
    const testing::ZeroCurveInputs curve{kBondIndex, "SOFR", testing::sloped(0.04, 0.002), DayCounter::Actual360};
    data.constructed_elements.discount_curves.insert_or_assign(
        kBondIndex, DiscountCurveElement(kBondIndex, testing::zero_curve(curve)));
    data.pricer_configurations.insert_or_assign(InstrumentType::SteppedCouponBond, configuration_);
    return data;
  }
  // Goes through handle_request so that a request made this way is recorded too; it never answers
  // with nullopt.
  std::optional<MarketData> try_handle_request(const MarketDataRequest& request) const override {
    return handle_request(request);
  }
  Date evaluation_date() const override { return testing::kToday; }

  // Mutable because the request methods are const. Empty until the first request, so tests assert
  // that it has a value before reading it.
  mutable std::optional<MarketDataRequest> last_request;

 private:
  PricerConfiguration configuration_;
};

SteppedCouponBondTrade callable_trade() {
  const RateDefinition annual(DayCounter::Thirty360, Compounding::Simple, Frequency::Annual);
  const Date placeholder(1970, 1, 1);
  const SteppedCouponBond bond =
      MakeSteppedCouponBond()
          .with_identifier("CALL")
          .with_notional(100.0)
          .with_start_date(testing::kToday)
          .with_maturity_date(Date(2030, 1, 2))
          .with_currency(Currency::USD)
          .with_coupons({fixed_cashflow<Dual>(InterestRate<Dual>(Dual::constant(0.04), annual), placeholder,
                                              placeholder, placeholder, 1.0)})
          .with_notional_percentages({1.0})
          .with_call_schedule({{Date(2028, 1, 3), std::nullopt, 100.0}})
          .build();
  return {bond, BondPricingAnchor::oas(0.0), 100.0, testing::kToday, std::nullopt, Side::LongReceive, std::nullopt};
}

// The implementation is tree based, so time_grid() holds a value and the tests may dereference it.
// The model is assigned to the bond's index alone.
PricerConfiguration configuration_with(ModelConfiguration model, TimeGridConfiguration grid = {}) {
  return {InstrumentType::SteppedCouponBond, PricerImplementation::tree_based(grid), {{kBondIndex, std::move(model)}}};
}

TEST(PrepareCallableBond, AFixedSigmaMeasuresLatticeTimeWithTheCurvesDayCounter) {
  const PricerConfiguration configuration =
      configuration_with(ModelConfiguration::HullWhite{0.03, GaussianParameterSource::fixed({0.01})});
  const RecordingProvider provider(configuration);
  const PreparedCallableBond prepared =
      prepare_callable_bond(callable_trade(), kBondIndex, provider, configuration, *configuration.pricer.time_grid());
  // The configured Actual365 would read an Actual360 curve five days a year early.
  EXPECT_EQ(prepared.model.time_grid.day_counter, DayCounter(DayCounter::Actual360));
  // Only the day counter is replaced by the curve's; the step count of the default grid is kept.
  EXPECT_EQ(prepared.model.time_grid.steps_per_year, 48u);
  EXPECT_EQ(prepared.model.parameters.alpha(), 0.03);
  ASSERT_TRUE(provider.last_request.has_value());
  EXPECT_EQ(provider.last_request->pricer_configuration_request(),
            std::optional<std::vector<InstrumentType>>({InstrumentType::SteppedCouponBond}));
  // A fixed sigma leaves nothing to calibrate, so no quotes may be requested.
  EXPECT_FALSE(provider.last_request->calibration_request().has_value());
}

// The volatility cube is requested on the source's index, and that index's discount curve is added
// only when it differs from the bond's. With both on SOFR the list has two elements, with ESTR as
// the source three. The lists are compared as vectors, so the order of the elements counts as
// well.
TEST(PrepareCallableBond, ACalibratedModelAsksForItsSourceAndNoSecondCurve) {
  const struct {
    const char* name;
    MarketIndex source_index;
    std::vector<ConstructedElementRequest> elements;
  } cases[] = {
      {"source on the bond's index",
       kBondIndex,
       {{ConstructedElementKind::DiscountCurve, kBondIndex}, {ConstructedElementKind::VolatilityCube, kBondIndex}}},
      {"source on another index",
       kOtherIndex,
       {{ConstructedElementKind::DiscountCurve, kBondIndex},
        {ConstructedElementKind::VolatilityCube, kOtherIndex},
        {ConstructedElementKind::DiscountCurve, kOtherIndex}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelCalibrationConfiguration calibration{CalibrationSource{CalibrationSourceKind::Cube, c.source_index}, {}};
    const PricerConfiguration configuration =
        configuration_with(ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(calibration)});
    const RecordingProvider provider(configuration);
    // The provider hands out no calibration quotes, so the calibration stops there.
    expect_cv_error(
        [&] {
          (void)prepare_callable_bond(callable_trade(), kBondIndex, provider, configuration,
                                      *configuration.pricer.time_grid());
        },
        CvErrorKind::NotFound,
        "Not found error: Hull-White calibration quote details were not supplied by the market-data provider");
    // The preparation threw, but the request was recorded before the provider answered, so it can
    // still be read here.
    ASSERT_TRUE(provider.last_request.has_value());
    EXPECT_EQ(provider.last_request->constructed_elements_request(), c.elements);
    EXPECT_EQ(provider.last_request->calibration_request(), calibration);
  }
}

TEST(PricerConfiguration, TheFetchedConfigurationIsValidated) {
  PricerConfiguration twice =
      configuration_with(ModelConfiguration::HullWhite{0.03, GaussianParameterSource::fixed({0.01})});
  // The copy is identical to the first entry, so the refusal rests on the repeated index alone and
  // not on two models that disagree.
  twice.models.push_back(twice.models.front());
  expect_cv_error([&] { (void)pricer_configuration(RecordingProvider(twice)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Duplicate model assignment for index SOFR");
}

}  // namespace
}  // namespace corvane
