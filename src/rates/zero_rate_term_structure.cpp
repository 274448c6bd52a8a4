/*
 * Interpolates zero rates over year fractions and turns them into discount factors and forward
 * rates. A record passes through the constructor's checks, which leave sorted times parallel to
 * the rates; queries rely on that order. Dates become times first, the rate is interpolated at
 * that time, and the factor is compounded from the rate. Throwing and non-throwing reads share the
 * same checked helpers, so they refuse the same times. The Dual form also keeps constant times and
 * plain rates for its interpolator.
 */
#include "rates/zero_rate_term_structure.hpp"

#include <cmath>
#include <type_traits>

#include "math/interpolation/cubic_spline_weights.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "time/date_json.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_errors.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

// The fields start as optionals so that the reader can fill them in whatever order they arrive.
// The dereferences at the end require read_struct not to return while a required field is unset;
// only the labels may still be empty.
ZeroRateCurveData ZeroRateCurveData::read(RecordReader& r) {
  std::optional<Date> reference_date;
  std::optional<std::vector<Date>> dates;
  std::optional<std::vector<double>> rates;
  std::optional<RateDefinition> rate_definition;
  std::optional<Interpolator> interpolator;
  std::optional<bool> enable_extrapolation;
  std::optional<std::vector<std::string>> pillar_labels;
  r.read_struct("ZeroRateCurveData",
                {required_field("reference_date", reference_date), required_field("dates", dates),
                 required_field("rates", rates), required_field("rate_definition", rate_definition),
                 required_field("interpolator", interpolator),
                 required_field("enable_extrapolation", enable_extrapolation),
                 optional_field("pillar_labels", pillar_labels)});
  return {*reference_date,   std::move(*dates),     std::move(*rates),       *rate_definition,
          *interpolator, *enable_extrapolation, std::move(pillar_labels)};
}

template <Scalar T>
ZeroRateTermStructure<T>::ZeroRateTermStructure(Date reference_date, std::vector<Date> dates, std::vector<T> rates,
                                                RateDefinition rate_definition, Interpolator interpolator,
                                                bool enable_extrapolation)
    : reference_date_(reference_date),
      rate_definition_(rate_definition),
      interpolator_(interpolator),
      enable_extrapolation_(enable_extrapolation) {
  if (dates.empty() || dates.size() != rates.size()) {
    throw CvError::invalid_value("Zero curve needs matching non-empty dates and rates");
  }
  for (std::size_t i = 0; i < dates.size(); ++i) {
    // The first pillar is compared with the reference date and may equal it; each later one must
    // lie after its predecessor, so duplicate dates are refused.
    const bool ordered = i == 0 ? !(dates[0] < reference_date) : dates[i - 1] < dates[i];
    if (!ordered) throw CvError::invalid_value("Zero curve dates must increase strictly from the reference date");
  }
  for (const T& rate : rates) {
    if (!std::isfinite(value(rate))) throw CvError::invalid_value("Zero curve rates must be finite");
  }
  times_.reserve(dates.size());
  for (const Date& date : dates) {
    // Increasing dates do not guarantee increasing times. Under a 30/360 count from 30 January,
    // both 30 and 31 March are 60 days away, giving 60/360 twice, and interpolation between them
    // would divide by a zero width.
    const double t = rate_definition_.day_counter().year_fraction(reference_date_, date);
    if (!times_.empty() && !(t > times_.back())) {
      throw CvError::invalid_value("Zero curve pillar times must increase strictly");
    }
    times_.push_back(t);
  }
  // Log-linear interpolation of a zero or negative rate has no value; refusing the curve
  // here beats a failure at whichever query first lands in that segment.
  if (interpolator_ == Interpolator::LogLinear && rates.size() > 1) {
    for (const T& rate : rates) {
      if (!(value(rate) > 0.0)) {
        throw CvError::invalid_value("Zero curve rates must be positive under LogLinear interpolation, got " +
                                     json_float_text(value(rate)));
      }
    }
  }
  abscissae_.reserve(times_.size());
  for (const double t : times_) {
    // Times enter as constants, so a backward sweep yields sensitivities to the rates and not to
    // the time axis.
    if constexpr (std::is_same_v<T, Dual>) {
      abscissae_.push_back(Dual::constant(t));
    } else {
      abscissae_.push_back(t);
    }
  }
  if constexpr (std::is_same_v<T, Dual>) {
    plain_rates_.reserve(rates.size());
    for (const Dual& rate : rates) plain_rates_.push_back(rate.value());
  }
  // The moves come last because the checks and the plain copy above still read the parameters.
  dates_ = std::move(dates);
  rates_ = std::move(rates);
}

// The pillar count is taken before the rates are moved away, since the label check runs only after
// construction. A record with both bad rates and a wrong label count therefore reports the rates.
template <Scalar T>
ZeroRateTermStructure<T> ZeroRateTermStructure<T>::from_data(ZeroRateCurveData data)
  requires std::is_same_v<T, double>
{
  const std::size_t pillars = data.rates.size();
  ZeroRateTermStructure curve(data.reference_date, std::move(data.dates), std::move(data.rates),
                              data.rate_definition, data.interpolator, data.enable_extrapolation);
  if (data.pillar_labels) {
    if (data.pillar_labels->size() != pillars) throw CvError::invalid_value("Zero curve needs one label per pillar");
    curve.pillar_labels_ = std::move(data.pillar_labels);
  }
  return curve;
}

template <Scalar T>
ZeroRateTermStructure<T> ZeroRateTermStructure<T>::read(RecordReader& r)
  requires std::is_same_v<T, double>
{
  ZeroRateCurveData data = ZeroRateCurveData::read(r);
  try {
    return from_data(std::move(data));
  } catch (const CvError& e) {
    // Construction errors are handed to the reader so that they surface as a failed read. No value
    // is returned after this call, so it must not come back.
    r.fail_with(e);
  }
}

template <Scalar T>
ZeroRateCurveData ZeroRateTermStructure<T>::to_data() const
  requires std::is_same_v<T, double>
{
  return {reference_date_, dates_, rates_, rate_definition_, interpolator_, enable_extrapolation_, pillar_labels_};
}

// The Dual curve is built through the ordinary constructor, so its checks run again. Labels are
// not a constructor argument and are copied straight into the private member, which the friend
// declaration allows across instantiations.
template <Scalar T>
ZeroRateTermStructure<Dual> ZeroRateTermStructure<T>::to_dual() const
  requires std::is_same_v<T, double>
{
  std::vector<Dual> rates;
  rates.reserve(rates_.size());
  for (const double r : rates_) rates.emplace_back(r);
  ZeroRateTermStructure<Dual> curve(reference_date_, dates_, std::move(rates), rate_definition_, interpolator_,
                                    enable_extrapolation_);
  curve.pillar_labels_ = pillar_labels_;
  return curve;
}

template <Scalar T>
T ZeroRateTermStructure<T>::zero_rate_from_time(double t) const {
  // With report set, a refusal throws, so the optional holds a value whenever it is dereferenced.
  return *checked_zero_rate(t, true);
}

template <Scalar T>
std::optional<T> ZeroRateTermStructure<T>::checked_zero_rate(double t, bool report) const {
  // This must precede the range test: comparisons with NaN are false, so NaN would pass as lying
  // inside the pillars.
  if (!std::isfinite(t) || t < 0.0) {
    if (report) throw CvError::invalid_value("Zero curve time must be finite and non-negative");
    return std::nullopt;
  }
  if (!enable_extrapolation_ && (t < times_.front() || t > times_.back())) {
    if (report) throw CvError::interpolation("Zero curve extrapolation is disabled");
    return std::nullopt;
  }
  // One pillar gives a flat curve: 0.03 at time 1 is returned at 5 too if extrapolation is on, and
  // only at time 1 if it is off.
  if (rates_.size() == 1) return rates_.front();
  if constexpr (std::is_same_v<T, Dual>) {
    return interpolate_over_times(interpolator_, t, times_, abscissae_, plain_rates_, rates_, enable_extrapolation_);
  } else {
    return interpolate<double>(interpolator_, t, times_, rates_, enable_extrapolation_);
  }
}

template <Scalar T>
T ZeroRateTermStructure<T>::zero_rate(Date date) const {
  return zero_rate_from_time(this->time_from_reference(date));
}

template <Scalar T>
T ZeroRateTermStructure<T>::discount_factor_at_time(double t) const {
  return *checked_discount_factor(t, true);
}

template <Scalar T>
std::optional<T> ZeroRateTermStructure<T>::try_discount_factor_at_time(double t) const {
  return checked_discount_factor(t, false);
}

template <Scalar T>
std::optional<T> ZeroRateTermStructure<T>::checked_discount_factor(double t, bool report) const {
  const std::optional<T> rate = checked_zero_rate(t, report);
  if (!rate) return std::nullopt;
  // The rate refuses a number that is not finite, with its own error: a read that reports
  // none asks before making it.
  if (!report && !std::isfinite(value(*rate))) return std::nullopt;
  // The time used for compounding is the one the rate was interpolated at. A simple rate of 0.03
  // at time 2 gives 1 / 1.06, about 0.9434.
  const T df = InterestRate<T>(*rate, rate_definition_).discount_factor(t);
  // A finite rate can still give an unusable factor, as when exp(-800) rounds to 0 in a double.
  if (!std::isfinite(value(df)) || !(value(df) > 0.0)) {
    if (report) throw CvError::invalid_value("Zero curve discount factor must be finite and positive");
    return std::nullopt;
  }
  return df;
}

template <Scalar T>
T ZeroRateTermStructure<T>::discount_factor_at_date(Date date) const {
  // Uses the public time query and not the private hook, so the base class's handling of a time
  // applies to dates as well.
  return this->discount_factor_from_time(this->time_from_reference(date));
}

template <Scalar T>
T ZeroRateTermStructure<T>::forward_rate_between(Date start, Date end, Compounding compounding,
                                                  Frequency frequency) const {
  // The order is checked before the base class computes anything, so equal dates are refused here,
  // unlike equal times below.
  if (!(start < end)) throw CvError::invalid_value("Forward end date must follow its start");
  return InterestRatesTermStructure<T>::forward_rate_between(start, end, compounding, frequency);
}

template <Scalar T>
T ZeroRateTermStructure<T>::forward_rate_between_times(double t1, double t2) const {
  if (t1 > t2) throw CvError::invalid_value("Forward end time must not precede its start");
  // Equal times would divide by zero. For t1 = t2 = 1 the end becomes 1.00000001, and the accrual
  // is taken from that widened end, so the factors and the span describe the same interval.
  const double end = std::fabs(t2 - t1) < 1e-14 ? t1 + 1e-8 : t2;
  return this->simple_forward_rate(t1, end, end - t1);
}

// The template bodies live in this source, so another scalar type needs its own instantiation
// here. The members constrained to double are left out of the Dual one.
template class ZeroRateTermStructure<double>;
template class ZeroRateTermStructure<Dual>;

// The keys match those ZeroRateCurveData::read asks for; renaming one here needs the same change
// there, or written curves can no longer be read back.
JsonNode write_json(const ZeroRateTermStructure<double>& curve) {
  JsonNode dates = json_array();
  for (const Date& date : curve.dates()) dates.items.push_back(write_json(date));
  JsonNode rates = json_array();
  for (const double rate : curve.rates()) rates.items.push_back(json_number(rate));
  JsonNode j = json_object();
  add_member(j, "reference_date", write_json(curve.reference_date()));
  add_member(j, "dates", std::move(dates));
  add_member(j, "rates", std::move(rates));
  add_member(j, "rate_definition", write_json(curve.rate_definition()));
  add_member(j, "interpolator", write_json(curve.interpolator()));
  add_member(j, "enable_extrapolation", json_bool(curve.enable_extrapolation()));
  if (curve.pillar_labels()) add_member(j, "pillar_labels", json_string_array(*curve.pillar_labels()));
  return j;
}

}  // namespace corvane
