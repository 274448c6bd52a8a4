/*
 * Checks how an LgmRateModel is built from a ModelConfiguration: with a fixed sigma, with values
 * it must refuse, and with sigmas calibrated to a caplet surface. The fixture builds one pricing
 * context for the suite, and the tests take volatility elements, quotes and the SOFR curve from
 * it. The calibrated schedule is compared with that of a HullWhite model given the same inputs,
 * and a last test calls the calibration directly to see which error kind comes out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/hull_white.hpp"
#include "models/lgm/lgm_components.hpp"
#include "models/model_configuration.hpp"
#include "rates/plain_curve.hpp"
#include "support/example_market_inputs.hpp"
#include "support/expect_cv_error.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {
namespace lgm_rate_model_test {

const MarketIndex kTerm3m = MarketIndexKind::TermSOFR3m;

// Must accept bad numbers without throwing: the refusal test builds its cases before it enters the
// lambda where the error is expected.
ModelConfiguration fixed_lgm(double lambda, double sigma) {
  return ModelConfiguration::Lgm{lambda, GaussianParameterSource::fixed({sigma})};
}

// The SOFR curve and the TermSOFR3m caplet surface of the example market.
class LgmRateModelFromConfiguration : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the suite's first test, so the market is built a single time
  // and shared; the accessors below hand out const references or copies.
  static void SetUpTestSuite() {
    context_ = new PricingContext(testing::ExampleMarketInputs({.curves = {kSofr}, .surfaces = {kTerm3m}}).context());
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }
  static const ConstructedElementStore& store() { return context_->constructed_elements(); }
  static PlainCurve curve() { return PlainCurve(store().discount_curve(kSofr)->curve()); }
  static const QuoteSelector& quotes() { return context_->effective_quote_store(); }

  static PricingContext* context_;
};

PricingContext* LgmRateModelFromConfiguration::context_ = nullptr;

TEST_F(LgmRateModelFromConfiguration, FixedSigmaIsOnePillarFromTimeZero) {
  const PlainCurve c = curve();
  // Negative zero counts as non-negative because -0.0 < 0.0 is false, so it has to be accepted
  // like 0.0.
  for (const double sigma : {0.01, 0.0, -0.0}) {
    const auto model = LgmRateModel<double>::from_configuration(fixed_lgm(0.02, sigma), c, store().volatility_elements(),
                                                                quotes(), Level::Mid);
    ASSERT_EQ(model.sigma_schedule().size(), 1u);
    EXPECT_EQ(model.sigma_schedule()[0].first, 0.0);
    // Since -0.0 == 0.0, an equality check could not show whether the sign of zero survived;
    // signbit can.
    EXPECT_EQ(std::signbit(model.sigma_schedule()[0].second), std::signbit(sigma));
    EXPECT_EQ(model.lambda(), 0.02);
    // Compares addresses: the model refers to the caller's curve and holds no copy, so the curve
    // must outlive it.
    EXPECT_EQ(&model.curve(), &c);
  }
}

TEST_F(LgmRateModelFromConfiguration, RefusesWhatWouldMakeNaNPathsOrIsNoLgmModel) {
  const PlainCurve c = curve();
  const double inf = std::numeric_limits<double>::infinity();
  // The bound has no tolerance, so even -1e-300 is refused. The -inf case asks for calibration,
  // yet the lambda message is the one expected.
  const struct {
    ModelConfiguration model;
    std::string text;
  } cases[] = {
      {fixed_lgm(0.02, -0.01), "Gaussian short-rate sigma must be finite and non-negative, got -0.01"},
      {fixed_lgm(0.02, std::nan("")), "Gaussian short-rate sigma must be finite and non-negative, got NaN"},
      {fixed_lgm(0.02, inf), "Gaussian short-rate sigma must be finite and non-negative, got inf"},
      {fixed_lgm(0.02, -1e-300), "Gaussian short-rate sigma must be finite and non-negative, got -1e-300"},
      {fixed_lgm(std::nan(""), 0.01), "LgmRateModel: lambda must be finite, got NaN"},
      {ModelConfiguration::Lgm{-inf, GaussianParameterSource::calibrated(
                                         {CalibrationSource::surface(kTerm3m), {}})},
       "LgmRateModel: lambda must be finite, got -inf"},
      {ModelConfiguration::HullWhite{0.03, GaussianParameterSource::fixed({0.01})},
       "LgmRateModel::from_configuration expects an Lgm model, got HullWhite { alpha: 0.03, parameter_source: "
       "Fixed(GaussianRateModelParameters { sigma: 0.01 }) }"},
  };
  for (const auto& [model, text] : cases) {
    SCOPED_TRACE(text);
    expect_cv_error(
        [&] {
          (void)LgmRateModel<double>::from_configuration(model, c, store().volatility_elements(), quotes(), Level::Mid);
        },
        CvErrorKind::InvalidValue, "Invalid value error: " + text);
  }
}

// The LGM factor is the Hull-White one under another name, so its calibrated sigmas are
// the Hull-White model's with the same mean reversion.
TEST_F(LgmRateModelFromConfiguration, CalibratedSigmasAreTheHullWhiteOnes) {
  const PlainCurve c = curve();
  const ModelCalibrationConfiguration caplets{CalibrationSource::surface(kTerm3m),
                                              {std::nullopt, std::nullopt, Strike::absolute(0.04)}};
  HullWhite hull_white{std::nullopt, std::nullopt, &c, 0.05};
  hull_white.calibrate_with_configuration(caplets, store().volatility_elements(), quotes(), c, Level::Mid);

  const ModelConfiguration configuration = ModelConfiguration::Lgm{0.05, GaussianParameterSource::calibrated(caplets)};
  const auto model =
      LgmRateModel<double>::from_configuration(configuration, c, store().volatility_elements(), quotes(), Level::Mid);
  // A fixed sigma gives one pillar, so requiring more shows that a real term structure is being
  // compared.
  ASSERT_GT(model.sigma_schedule().size(), 1u);
  // Exact equality of times and sigmas, with no tolerance: any difference in the arithmetic of the
  // two calibrations would fail here.
  EXPECT_EQ(model.sigma_schedule(), hull_white.vol_func->schedule);
  EXPECT_EQ(model.lambda(), 0.05);
}

TEST_F(LgmRateModelFromConfiguration, CalibrationFailuresPassUnchanged) {
  const PlainCurve c = curve();
  // The fixture loads only the kTerm3m surface, so a request for an ESTR one finds nothing.
  const ModelCalibrationConfiguration missing{CalibrationSource::surface(MarketIndexKind::ESTR), {}};
  try {
    (void)LgmRateModel<double>::calibrated(c, missing, store().volatility_elements(), quotes(), 0.03, Level::Mid);
    // Without this line a calibration that threw nothing would let the test pass.
    ADD_FAILURE() << "no error";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::NotFound) << e.text();
  }
}

}  // namespace lgm_rate_model_test
}  // namespace
}  // namespace corvane
