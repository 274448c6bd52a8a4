/*
 * Builds the inputs a Hull-White pricer works from and turns them into variances per time step.
 * Construction validates the configuration and leaves either a one-entry sigma schedule or an
 * empty one. An empty one is filled by resolve_calibration, which must run before variances are
 * requested. ad_parameters then re-expresses the stored schedule over Dual, using the records and
 * curve index that resolve_calibration saved. The variance functions at the end take any schedule,
 * over double or Dual, and hold no state.
 */
#include "models/hull_white_parameters.hpp"

#include <cmath>
#include <limits>

#include "models/hull_white.hpp"
#include "models/hull_white_calibration.hpp"
#include "models/hull_white_clock.hpp"
#include "models/hull_white_sigma_dependence.hpp"
#include "quotes/quote_store.hpp"
#include "rates/plain_curve.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"

namespace corvane {
namespace {

// Other model kinds are refused first, so whatever reaches the return is taken to be Hull-White. A
// new kind in ModelConfiguration needs its own refusal here.
const ModelConfiguration::HullWhite& hull_white_model(const ModelConfiguration& model) {
  if (model.brownian_motion()) {
    throw CvError::invalid_value("BrownianMotion is not a short-rate callable-bond model");
  }
  if (model.lgm()) {
    throw CvError::invalid_value(
        "Callable-bond lattices currently support HullWhite; Lgm support is not yet implemented");
  }
  return *model.hull_white();
}

HullWhiteSigmaSchedule<double> initial_schedule(const ModelConfiguration::HullWhite& model) {
  // A non-finite alpha would make every price and variance NaN.
  if (!std::isfinite(model.alpha)) {
    throw CvError::invalid_value("Hull-White alpha must be finite, got " + json_float_text(model.alpha));
  }
  const GaussianRateModelParameters* fixed = model.parameter_source.fixed_parameters();
  if (fixed == nullptr) return {};
  // The explicit finiteness test is needed because NaN < 0.0 is false and would pass. Zero is
  // accepted and gives zero variance.
  if (!std::isfinite(fixed->sigma) || fixed->sigma < 0.0) {
    throw CvError::invalid_value("Gaussian short-rate sigma must be finite and non-negative, got " +
                                 json_float_text(fixed->sigma));
  }
  return {{0.0, fixed->sigma}};
}

// Null means there is nothing to calibrate, either because the model is of another kind or because
// its sigma is fixed. The pointer refers into `model` and must not outlive it.
const ModelCalibrationConfiguration* calibration_of(const ModelConfiguration& model) {
  const ModelConfiguration::HullWhite* hull_white = model.hull_white();
  return hull_white == nullptr ? nullptr : hull_white->parameter_source.calibration();
}

// Writing the test as a negated > makes a NaN time fail as well as an equal or falling one. Empty
// and one-entry schedules pass, so resolve_calibration tests for emptiness separately.
bool strictly_increasing_times(const HullWhiteSigmaSchedule<double>& schedule) {
  for (std::size_t k = 1; k < schedule.size(); ++k) {
    if (!(schedule[k].first > schedule[k - 1].first)) return false;
  }
  return true;
}

// The market volatility the calibration read for `record`, now as a Dual tied to the
// surface or cube nodes.
Dual calibrated_market_volatility(const HullWhiteCalibrationRecord& record,
                                  const ModelCalibrationConfiguration& configuration,
                                  const VolatilityElementsView& volatilities) {
  const std::optional<Strike>& basket_strike = configuration.calibration_basket.strike;
  // The forward is the one recorded at calibration, not one recomputed from the market passed in,
  // so the lookup keeps its original key. As the key is a plain double, the returned Dual carries
  // no sensitivity to the key itself moving.
  const double key = calibration_smile_key(record.quote_strike, basket_strike ? basket_strike : record.quote_strike,
                                           record.forward_rate);
  const MarketIndex& index = configuration.source.market_index;
  if (configuration.source.kind == CalibrationSourceKind::Cube) {
    // A cube is read by expiry, tenor and key, so a record without a tenor, as for a caplet,
    // cannot be looked up in one.
    if (!record.tenor) throw CvError::not_found("Calibration tenor not found for " + record.identifier);
    const auto cube = volatilities.cubes.find(index);
    if (cube == volatilities.cubes.end()) throw CvError::not_found("Calibration cube not found for " + index.to_string());
    return cube->second.cube().volatility_from_period(record.expiry, *record.tenor, key);
  }
  const auto surface = volatilities.surfaces.find(index);
  if (surface == volatilities.surfaces.end()) {
    throw CvError::not_found("Calibration surface not found for " + index.to_string());
  }
  return surface->second.surface().volatility_from_period(record.expiry, key);
}

// The variance weight of one segment [start, end] of [t0, t1]: the factor's variance at t1
// per unit sigma^2 accrued over the segment.
double segment_weight(double alpha, double start, double end, double t1) {
  // At alpha = 0 the formula below is 0/0, so its limit, the segment length, is used near zero.
  if (std::fabs(alpha) < 1e-12) return end - start;
  // expm1 keeps the digits that 1 - exp(-x) loses when alpha or the segment is small. For alpha
  // 0.1, segment [0, 1] and t1 = 2, the decay is e^(-0.2) = 0.8187, the accrual 0.1813 / 0.2 =
  // 0.9063 and the weight about 0.742. A negative alpha flips both signs in the quotient, so the
  // weight stays positive.
  return std::exp(-2.0 * alpha * (t1 - end)) * (-std::expm1(-2.0 * alpha * (end - start)) / (2.0 * alpha));
}

}  // namespace

// The initialisers after model_ read the member, not the parameter, which has been moved from.
// This relies on model_ being declared first in the class.
template <Scalar T>
HullWhiteParameters<T>::HullWhiteParameters(ModelConfiguration model)
  requires std::same_as<T, double>
    : model_(std::move(model)),
      sigma_schedule_(initial_schedule(hull_white_model(model_))),
      alpha_(model_.hull_white()->alpha) {}

// Stores the parts as given, without validation. ad_parameters uses it to build the Dual object
// from an already checked double one.
template <Scalar T>
HullWhiteParameters<T>::HullWhiteParameters(ModelConfiguration model, HullWhiteSigmaSchedule<T> schedule,
                                            std::optional<HullWhiteCalibrationResult> calibration, double alpha,
                                            std::optional<DayCounter> day_counter)
    : model_(std::move(model)),
      sigma_schedule_(std::move(schedule)),
      calibration_(std::move(calibration)),
      alpha_(alpha),
      day_counter_(day_counter) {}

template <Scalar T>
std::optional<ModelCalibrationConfiguration> HullWhiteParameters<T>::calibration_request() const {
  const ModelCalibrationConfiguration* configuration = calibration_of(model_);
  if (configuration == nullptr) return std::nullopt;
  return *configuration;
}

// A fixed sigma returns before the market is looked at, so it needs no quotes or curve. The
// HullWhite object is local and points at the local plain curve, so only copied results may leave
// this method.
template <Scalar T>
void HullWhiteParameters<T>::resolve_calibration(const HullWhiteMarketData& market, const MarketIndex& index)
  requires std::same_as<T, double>
{
  const ModelCalibrationConfiguration* configuration = calibration_of(model_);
  if (configuration == nullptr) return;
  if (market.calibration_quotes == nullptr) {
    throw CvError::not_found("Hull-White calibration quote details were not supplied by the market-data provider");
  }
  const auto element = market.discount_curves.find(index);
  if (element == market.discount_curves.end()) {
    throw CvError::not_found("Calibration curve not found for " + index.to_string());
  }
  const PlainCurve curve(element->second.curve());
  if (curve.reference_date() != market.calibration_quotes->reference_date()) {
    // Expiries and discounting are measured from one reference date, so even a one-day mismatch is
    // refused before any solving starts.
    throw CvError::invalid_value("Calibrated Hull-White model and quotes must share the curve reference date");
  }
  // The calibrated schedule's times and sigmas are on the Hull-White clock, whatever the
  // curve quotes its rates on: its readers measure time on it.
  day_counter_ = kHullWhiteClock;

  HullWhite model{std::nullopt, std::nullopt, &curve, alpha_};
  model.calibrate_with_configuration(*configuration, market.volatilities, *market.calibration_quotes, curve,
                                     market.quote_level);
  if (!model.vol_func) throw CvError::unexpected("Hull-White calibration produced no sigma schedule");
  sigma_schedule_ = model.vol_func->schedule;
  if (sigma_schedule_.empty() || !strictly_increasing_times(sigma_schedule_)) {
    // Times such as 0, 1, 1 are refused because the middle entry would cover [1, 1) and never
    // apply.
    throw CvError::invalid_value(
        "Calibrated Hull-White sigma schedule must be nonempty and strictly ordered; select one tenor per expiry");
  }
  if (!model.calibration_quality) throw CvError::unexpected("Missing Hull-White calibration quality");
  if (!model.vol_func->dependence) throw CvError::unexpected("Missing Hull-White calibration dependence");
  calibration_ = HullWhiteCalibrationResult{*model.calibration_quality, model.vol_func->dependence, index};
}

template <Scalar T>
HullWhiteParameters<Dual> HullWhiteParameters<T>::ad_parameters(const HullWhiteMarketData& market) const
  requires std::same_as<T, double>
{
  HullWhiteSigmaSchedule<Dual> sigmas;
  sigmas.reserve(sigma_schedule_.size());
  if (!calibration_) {
    // A calibrated model that has not been resolved also takes this branch and yields an empty
    // schedule, which transition_variances refuses.
    for (const auto& [time, sigma] : sigma_schedule_) sigmas.emplace_back(time, Dual(sigma));
    return {model_, std::move(sigmas), std::nullopt, alpha_, day_counter_};
  }
  const ModelCalibrationConfiguration* configuration = calibration_of(model_);
  if (configuration == nullptr) throw CvError::unexpected("Missing calibrated Hull-White configuration");
  const auto element = market.discount_curves.find(calibration_->curve_index);
  if (element == market.discount_curves.end()) {
    // The curve is looked up under the index saved at calibration, so the caller cannot pair the
    // sigmas with another index.
    throw CvError::not_found("Calibration curve not found for " + calibration_->curve_index.to_string());
  }
  const std::vector<HullWhiteCalibrationRecord>& records = calibration_->quality.records;
  std::vector<Dual> volatilities;
  volatilities.reserve(records.size());
  for (const HullWhiteCalibrationRecord& record : records) {
    volatilities.push_back(calibrated_market_volatility(record, *configuration, market.volatilities));
  }
  if (!calibration_->dependence || records.size() != sigma_schedule_.size()) {
    // Records, volatilities and schedule entries are matched by position, so a count mismatch
    // would attach a sigma to the wrong time.
    throw CvError::unexpected("Calibrated Hull-White schedule, records and dependence do not match");
  }
  const std::vector<Dual> solved = calibration_->dependence->sigmas(element->second.curve(), volatilities);
  for (std::size_t i = 0; i < solved.size(); ++i) sigmas.emplace_back(sigma_schedule_[i].first, solved[i]);
  return {model_, std::move(sigmas), calibration_, alpha_, day_counter_};
}

// Clips each schedule entry to [t0, t1] and adds its share. With entries (0, 0.01) and (1, 0.02),
// alpha 0, t0 = 0.5 and t1 = 2, the first gives 0.0001 * 0.5 and the second 0.0004 * 1, in total
// 0.00045. An empty schedule gives zero.
template <Scalar T>
T hull_white_piecewise_variance(std::span<const std::pair<double, T>> sigma_schedule, double alpha, double t0,
                                double t1) {
  T variance{};
  const std::size_t n = sigma_schedule.size();
  for (std::size_t k = 0; k < n; ++k) {
    // fmax/fmin skip a NaN operand, as a time that is not a number bounds nothing.
    const double start = k == 0 ? t0 : std::fmax(t0, sigma_schedule[k].first);
    const double end = k + 1 == n ? t1 : std::fmin(t1, sigma_schedule[k + 1].first);
    // Drops entries lying wholly outside the interval: with t0 = 1.5, an entry ending at 1 has
    // start 1.5 and end 1. A NaN bound is dropped too.
    if (!(end > start)) continue;
    // The decay runs to t1, not to the segment's own end, which is what lets the shares be added
    // directly.
    const double weight = segment_weight(alpha, start, end, t1);
    const T& sigma = sigma_schedule[k].second;
    variance = variance + sigma * sigma * weight;
  }
  return variance;
}

template <Scalar T>
std::vector<T> transition_variances(std::span<const std::pair<double, T>> sigma_schedule, std::uint64_t n_steps,
                                    double alpha, double dt) {
  // Without this check an empty schedule would silently produce zero variance for every step.
  if (sigma_schedule.empty()) throw CvError::value_not_set("Resolved Hull-White sigma schedule");
  // Step indices are 32-bit: a longer grid is refused whole, before anything is allocated.
  constexpr std::uint64_t kMaxSteps = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
  if (n_steps > kMaxSteps) throw CvError::invalid_value("Hull-White time index exceeds u32");
  std::vector<T> variances;
  variances.reserve(n_steps);
  for (std::uint64_t i = 0; i < n_steps; ++i) {
    // Times are multiplied out from the index, not accumulated, so rounding does not build up over
    // a long grid. With dt = 0.25, step 3 runs from 0.75 to 1.
    const double t0 = static_cast<double>(i) * dt;
    const double t1 = dt + static_cast<double>(i) * dt;
    variances.push_back(hull_white_piecewise_variance(sigma_schedule, alpha, t0, t1));
  }
  return variances;
}

// The template bodies live in this source file and the header declares these instantiations
// extern, so another scalar type needs its own lines here. Members constrained to double are left
// out of the Dual class.
template class HullWhiteParameters<double>;
template class HullWhiteParameters<Dual>;
template double hull_white_piecewise_variance<double>(std::span<const std::pair<double, double>>, double, double,
                                                      double);
template Dual hull_white_piecewise_variance<Dual>(std::span<const std::pair<double, Dual>>, double, double, double);
template std::vector<double> transition_variances<double>(std::span<const std::pair<double, double>>, std::uint64_t,
                                                          double, double);
template std::vector<Dual> transition_variances<Dual>(std::span<const std::pair<double, Dual>>, std::uint64_t, double,
                                                      double);

}  // namespace corvane
