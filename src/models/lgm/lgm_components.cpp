#include "models/lgm/lgm_components.hpp"

#include <cmath>
#include <string>
#include <type_traits>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

constexpr double kNegligibleLambda = 1e-14;

// (e^y - 1) / y. Near 0 the quotient cancels (at y = 1e-10 only six digits survive), so
// small y takes the series, whose first left-out term y^6 / 5040 is below 2e-16 there.
template <Scalar T>
T exp_minus_one_over(const T& y) {
  using std::exp;
  if (std::fabs(value(y)) < 1e-2) {
    // Recorded in two nodes of at most four operands (see bond_from_parts), the same bits.
    const T tail = 1.0 / 24 + y * (1.0 / 120 + y * (1.0 / 720));
    const T series = 1.0 + y * (1.0 / 2 + y * (1.0 / 6 + y * tail));
    return series;
  }
  const T quotient = (exp(y) - 1.0) / y;
  return quotient;
}

}  // namespace

template <Scalar T>
LgmRateModel<T> LgmRateModel<T>::new_piecewise(T lambda, SigmaSchedule schedule,
                                               const InterestRatesTermStructure<T>& curve) {
  if (schedule.empty()) throw CvError::invalid_value("LgmRateModel: sigma schedule cannot be empty");
  for (std::size_t i = 1; i < schedule.size(); ++i) {
    if (!(schedule[i].first > schedule[i - 1].first)) {
      throw CvError::invalid_value("LgmRateModel: sigma schedule times must be strictly increasing");
    }
  }
  if (!std::isfinite(value(lambda))) {
    throw CvError::invalid_value("LgmRateModel: lambda must be finite, got " + display_number_text(value(lambda)));
  }
  for (const auto& [time, sigma] : schedule) {
    if (!std::isfinite(value(sigma))) {
      throw CvError::invalid_value("LgmRateModel: sigma must be finite, got " + display_number_text(value(sigma)));
    }
  }
  return LgmRateModel(std::move(lambda), std::move(schedule), curve);
}

template <Scalar T>
bool LgmRateModel<T>::lambda_negligible() const {
  return std::fabs(value(lambda_)) < kNegligibleLambda;
}

template <Scalar T>
const T& LgmRateModel<T>::sigma_at(double t) const {
  const T* sigma = &schedule_.front().second;
  for (const auto& [time, s] : schedule_) {
    if (time > t) break;
    sigma = &s;
  }
  return *sigma;
}

template <Scalar T>
T LgmRateModel<T>::H(double t) const {
  if (lambda_negligible()) return constant_of<T>(t);
  // (1 - e^(-lambda t)) / lambda = t (e^y - 1) / y with y = -lambda t.
  const T y = -lambda_ * t;
  const T h = exp_minus_one_over(y) * t;
  return h;
}

template <Scalar T>
T LgmRateModel<T>::alpha(double t) const {
  using std::exp;
  const T& sigma = sigma_at(t);
  if (lambda_negligible()) return sigma;
  const T a = sigma * exp(lambda_ * t);
  return a;
}

template <Scalar T>
T LgmRateModel<T>::zeta(double t) const {
  using std::exp;
  T total = constant_of<T>(0.0);
  const bool negligible = lambda_negligible();
  for (std::size_t i = 0; i < schedule_.size(); ++i) {
    const double start = i == 0 ? 0.0 : schedule_[i].first;
    if (!(start < t)) break;
    const double end = i + 1 < schedule_.size() ? std::min(schedule_[i + 1].first, t) : t;
    if (!(start < end)) continue;
    const T& sigma = schedule_[i].second;
    const double length = end - start;
    if (negligible) {
      total += sigma * sigma * length;
    } else {
      // (e^(2 lambda end) - e^(2 lambda start)) / (2 lambda)
      //   = e^(2 lambda start) (end - start) (e^y - 1) / y with y = 2 lambda (end - start).
      const T y = lambda_ * (2.0 * length);
      const T piece = sigma * sigma * exp(lambda_ * (2.0 * start)) * exp_minus_one_over(y) * length;
      total += piece;
    }
  }
  return total;
}

template <Scalar T>
T LgmRateModel<T>::P_discount(const T& x, double t, double maturity) const {
  using std::exp;
  const T p_t = curve_->discount_factor_from_time(t);
  const T p_maturity = curve_->discount_factor_from_time(maturity);
  const T h_t = H(t);
  const T h_maturity = H(maturity);
  const T z = zeta(t);
  return bond_from_parts(x, p_t, p_maturity, h_t, h_maturity, z);
}

template <Scalar T>
T LgmRateModel<T>::bond_from_parts(const T& x, const T& p_t, const T& p_maturity, const T& h_t, const T& h_maturity,
                                   const T& z) {
  using std::exp;
  // p_maturity / p_t * exp(-(h_maturity - h_t) x - (h_maturity^2 - h_t^2) z / 2), recorded
  // at its own sub-expressions so that no node has more than four operands: a node with
  // more allocates its pairs apart, and a grid of bonds would pay that for every bond.
  // Each part is the value the whole expression computes there, so the bits are the same.
  const T h_square_step = h_maturity * h_maturity - h_t * h_t;
  const T growth = [&]() -> T {
    if constexpr (std::is_same_v<T, Dual>) {
      // A factor off the tape (the path-independent parts at x = 0) leaves four operands
      // with the step inline: one node fewer per bond.
      if (!x.has_node()) return exp(-(h_maturity - h_t) * x - 0.5 * h_square_step * z);
    }
    const T h_step = h_maturity - h_t;
    return exp(-h_step * x - 0.5 * h_square_step * z);
  }();
  const T result = p_maturity / p_t * growth;
  return result;
}

template <Scalar T>
T LgmRateModel<T>::instantaneous_forward_rate(const T& x, double t, double maturity) const {
  using std::exp;
  // The curve widens a zero span to a short one after the maturity: the short forward there.
  const T f0 = curve_->forward_rate_from_time(maturity, maturity);
  const T h = H(maturity);
  const T z = zeta(t);
  if (lambda_negligible()) {
    const T result = f0 + x + h * z;
    return result;
  }
  const T e = exp(-lambda_ * maturity);
  const T result = f0 + e * x + e * h * z;
  return result;
}

template <Scalar T>
T LgmRateModel<T>::numeraire(const T& x, double t) const {
  using std::exp;
  const T p_t = curve_->discount_factor_from_time(t);
  const T h = H(t);
  const T z = zeta(t);
  return numeraire_from_parts(x, p_t, h, z);
}

template <Scalar T>
T LgmRateModel<T>::numeraire_from_parts(const T& x, const T& p_t, const T& h, const T& z) {
  using std::exp;
  // exp(h x + h^2 z / 2) / p_t, at most four operands a node (see bond_from_parts).
  const T half_square = 0.5 * h * h;
  const T growth = exp(h * x + half_square * z);
  const T result = growth / p_t;
  return result;
}

template class LgmRateModel<double>;
template class LgmRateModel<Dual>;
template struct LgmFxModel<double>;
template struct LgmFxModel<Dual>;
template struct LgmEquityModel<double>;
template struct LgmEquityModel<Dual>;

}  // namespace corvane
