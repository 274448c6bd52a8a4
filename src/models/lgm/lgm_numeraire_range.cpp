#include "models/lgm/lgm_numeraire_range.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "models/lgm/lgm_path_context.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// exp(709.78...) is the largest double.
const double kLargestLog = std::log(std::numeric_limits<double>::max());
// Exponents up to this size cancel to a logarithm good to 1e-8 of the numeraire.
constexpr double kLargestCancellingExponent = 1e-8 / std::numeric_limits<double>::epsilon();

// What to change, naming the model; a lambda of 1 or more is most often a percentage written
// as a number (1.5 for 1.5 %), which mean-reverts the factor so hard that its variance grows
// like exp(2 lambda t).
std::string remedy(const MarketIndex& index, const LgmLaw& law, std::string_view shorter) {
  std::string text = "give the model of " + index.to_string() + " a smaller lambda or sigma";
  if (std::fabs(law.lambda) >= 1.0) {
    const std::string lambda = display_number_text(law.lambda);
    text += " (lambda is a rate per year: " + lambda + " is " + rounded_number_text(law.lambda * 100.0, 6) +
            " %, and " + lambda + " % is " + rounded_number_text(law.lambda / 100.0, 6) + ")";
  }
  if (shorter.empty()) return text;
  return text + ", or simulate " + std::string(shorter);
}

std::string model_text(const MarketIndex& index, const LgmLaw& law) {
  return "the model of " + index.to_string() + " (" + law.text() + ")";
}

// A finite variance as the texts give it: whole below a million, else to three digits in
// exponent form.
std::string variance_text(double v) {
  return v < 1e6 ? std::to_string(std::llround(v)) : rounded_number_text(v, 3);
}

// What is beyond a double: "its logarithm has a variance of 959 there", or the size of the
// exponents that cancel.
std::string reason(const NumeraireBeyondRange& beyond) {
  const double v = beyond.log_variance;
  if (!beyond.overflows) {
    return "its logarithm is the difference of terms as large as " + rounded_number_text(beyond.exponent, 3) +
           " there, of which a double keeps fewer than eight digits";
  }
  if (!std::isfinite(v)) return "its logarithm's variance overflows a double there";
  return "its logarithm has a variance of " + variance_text(v) + " there";
}

}  // namespace

std::optional<NumeraireBeyondRange> first_numeraire_beyond_range(const LgmRateModel<double>& model,
                                                                 std::span<const double> times,
                                                                 std::optional<double> horizon) {
  const double shift = horizon ? -model.H(*horizon) : 0.0;
  const double widest = lgm_widest_normal_draw();
  for (std::size_t k = 0; k < times.size(); ++k) {
    // g as the paths hold it, H(t) + c, with its rounding.
    const double h = model.H(times[k]);
    const double g = h + shift;
    const double zeta = model.zeta(times[k]);
    const double v = g * g * zeta;
    // The lower end, v / 2 - widest sqrt(v), is never below -widest^2 / 2: no numeraire
    // underflows to zero.
    if (!(v / 2.0 + widest * std::sqrt(v) <= kLargestLog)) return NumeraireBeyondRange{k, true, v, 0.0};
    // The scale's exponent and the path's g x, x drifting by c zeta. For the own numeraire they
    // are its logarithm's own terms, within the bound above.
    const double exponent = std::max(std::fabs(0.5 * (h - shift) * g * zeta),
                                     std::fabs(g) * (std::fabs(shift) * zeta + widest * std::sqrt(zeta)));
    if (!(exponent <= kLargestCancellingExponent)) return NumeraireBeyondRange{k, false, v, exponent};
  }
  return std::nullopt;
}

std::optional<Date> last_date_within_range(const LgmRateModel<double>& model, DayCounter day_counter, Date today,
                                           Date beyond) {
  const auto within = [&](Date date) {
    const double time = day_counter.year_fraction(today, date);
    return !first_numeraire_beyond_range(model, std::span<const double>(&time, 1), std::nullopt);
  };
  if (!(beyond > today) || !within(today)) return std::nullopt;
  // `within` holds on `reached` and fails on `refused`; the gap halves until they are a day apart.
  std::int64_t reached = 0;
  std::int64_t refused = beyond - today;
  while (refused - reached > 1) {
    const std::int64_t middle = reached + (refused - reached) / 2;
    (within(today + middle) ? reached : refused) = middle;
  }
  return today + reached;
}

CvError numeraire_beyond_range(std::string_view numeraire, Date date, const NumeraireBeyondRange& beyond,
                               const MarketIndex& index, const LgmLaw& law, std::string_view shorter) {
  return CvError::invalid_value(std::string(numeraire) + " on " + date.to_string() +
                                " is beyond what a double carries on some paths: under " + model_text(index, law) +
                                " " + reason(beyond) + "; " + remedy(index, law, shorter));
}

CvError paths_beyond_range(Date date, const NumeraireBeyondRange& beyond, const MarketIndex& index,
                           const LgmLaw& law, std::string_view shorter) {
  const std::string amount = std::isfinite(beyond.log_variance) ? "a variance of " + variance_text(beyond.log_variance)
                                                                 : "a variance that overflows a double";
  return CvError::invalid_value("XVA paths on " + date.to_string() + " are beyond what a double carries: under " +
                                model_text(index, law) + " the factor term H(t) x(t), which the paths' discount " +
                                "factors and numeraire carry, has " + amount + " there; " +
                                remedy(index, law, shorter));
}

CvError numeraire_beyond_range_on_path(std::string_view numeraire, Date date, double value, const MarketIndex& index,
                                       const LgmLaw& law, std::string_view shorter) {
  return CvError::invalid_value(std::string(numeraire) + " on " + date.to_string() +
                                " must be finite and positive, got " + display_number_text(value) + ": " +
                                model_text(index, law) + " drove it beyond the range of a double on this path; " +
                                remedy(index, law, shorter));
}

}  // namespace corvane
