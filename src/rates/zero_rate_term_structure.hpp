// ZeroRateTermStructure: a yield curve given directly by zero rates at pillar dates, all
// quoted under one RateDefinition whose day counter measures every time on the curve.
// The rates are interpolated over year fractions; discount factors follow from the
// compounding. Its record (ZeroRateCurveData) is read from JSON and Python dicts and
// written back with the same keys.
//
//   ZeroRateTermStructure<double> curve(ref, {ref + Period(1, TimeUnit::Years)}, {0.03}, definition, Interpolator::Linear, true);
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"
#include "math/interpolation/interpolator.hpp"
#include "rates/interest_rates_term_structure.hpp"
#include "rate_conventions/rate_definition.hpp"

namespace corvane {

class RecordReader;
struct JsonNode;

// The record form of a zero-rate curve, plain numbers, keys in declaration order.
struct ZeroRateCurveData {
  Date reference_date;
  std::vector<Date> dates;
  std::vector<double> rates;
  RateDefinition rate_definition;
  Interpolator interpolator;
  bool enable_extrapolation;
  std::optional<std::vector<std::string>> pillar_labels;

  // Unknown keys are skipped; "pillar_labels" may be missing or null.
  static ZeroRateCurveData read(RecordReader& r);
};

template <Scalar T>
class ZeroRateTermStructure final : public InterestRatesTermStructure<T> {
 public:
  // InvalidValue, checked in this order: "Zero curve needs matching non-empty dates and
  // rates", "Zero curve dates must increase strictly from the reference date" (a first
  // pillar on the reference date is allowed), "Zero curve rates must be finite", "Zero
  // curve pillar times must increase strictly", and under LogLinear "Zero curve rates
  // must be positive under LogLinear interpolation, got {r}".
  ZeroRateTermStructure(Date reference_date, std::vector<Date> dates, std::vector<T> rates,
                        RateDefinition rate_definition, Interpolator interpolator, bool enable_extrapolation);

  // The record's curve with its labels: InvalidValue "Zero curve needs one label per
  // pillar" when their number differs from the number of rates.
  static ZeroRateTermStructure from_data(ZeroRateCurveData data)
    requires std::is_same_v<T, double>;
  // Reads ZeroRateCurveData and builds the curve; a curve that cannot be built fails the
  // read with the construction's text.
  static ZeroRateTermStructure read(RecordReader& r)
    requires std::is_same_v<T, double>;
  ZeroRateCurveData to_data() const
    requires std::is_same_v<T, double>;
  // The same curve over Dual, each rate a fresh tape leaf while the thread records.
  ZeroRateTermStructure<Dual> to_dual() const
    requires std::is_same_v<T, double>;

  // InvalidValue "Zero curve time must be finite and non-negative" (-0 counts as 0);
  // Interpolation "Zero curve extrapolation is disabled" outside the pillar times when
  // extrapolation is off, also between the reference date and a later first pillar.
  T zero_rate_from_time(double t) const;
  // The zero rate at the year fraction from the reference date to `date`.
  T zero_rate(Date date) const;

  Date reference_date() const override { return reference_date_; }
  // Absent: a zero curve's nodes are its rates, read through dates() and rates().
  std::optional<std::vector<std::pair<Date, T>>> nodes() const override { return std::nullopt; }
  DayCounter day_counter() const override { return rate_definition_.day_counter(); }

  const std::vector<Date>& dates() const noexcept { return dates_; }
  const std::vector<T>& rates() const noexcept { return rates_; }
  const std::vector<double>& pillar_times() const noexcept { return times_; }
  const RateDefinition& rate_definition() const noexcept { return rate_definition_; }
  Interpolator interpolator() const noexcept { return interpolator_; }
  bool enable_extrapolation() const noexcept { return enable_extrapolation_; }
  const std::optional<std::vector<std::string>>& pillar_labels() const noexcept { return pillar_labels_; }

 private:
  template <Scalar>
  friend class ZeroRateTermStructure;

  // 1 / compound factor of the zero rate at t (the zero rate's errors first, then the
  // rate's own for one interpolated or extrapolated beyond a finite number), InvalidValue
  // "Zero curve discount factor must be finite and positive" when that is not.
  T discount_factor_at_time(double t) const override;
  std::optional<T> try_discount_factor_at_time(double t) const override;
  // zero_rate_from_time and discount_factor_at_time behind one set of checks: the number,
  // or, where a check refuses t, its error when `report` is set and none otherwise.
  std::optional<T> checked_zero_rate(double t, bool report) const;
  std::optional<T> checked_discount_factor(double t, bool report) const;
  // A date is read as its time, through discount_factor_from_time and without the date
  // check: a date before the reference date is a negative time, which the zero rates refuse.
  T discount_factor_at_date(Date date) const override;
  // InvalidValue "Forward end date must follow its start" unless start < end; then the
  // implied rate of every curve.
  T forward_rate_between(Date start, Date end, Compounding compounding, Frequency frequency) const override;
  // InvalidValue "Forward end time must not precede its start" when t1 > t2; a span below
  // 1e-14 is widened to 1e-8.
  T forward_rate_between_times(double t1, double t2) const override;

  Date reference_date_;
  std::vector<Date> dates_;
  std::vector<T> rates_;
  std::vector<double> times_;
  // The pillar times as constants of T, the abscissae the interpolators take.
  std::vector<T> abscissae_;
  // Over Dual, the plain values of the rates, from which a cubic-spline query takes its
  // value and its errors.
  std::vector<double> plain_rates_;
  RateDefinition rate_definition_;
  Interpolator interpolator_;
  bool enable_extrapolation_;
  std::optional<std::vector<std::string>> pillar_labels_;
};

extern template class ZeroRateTermStructure<double>;
extern template class ZeroRateTermStructure<Dual>;

// Written as the ZeroRateCurveData record, keys in the order reference_date, dates, rates,
// rate_definition, interpolator, enable_extrapolation, and pillar_labels only when the
// curve has labels.
JsonNode write_json(const ZeroRateTermStructure<double>& curve);

}  // namespace corvane

