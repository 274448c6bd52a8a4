// Whether the LGM model's domestic numeraire stays within what a double carries. On date t its
// logarithm is normal: with g(t) = H(t) for the model's own numeraire, or H(t) - H(T*) for the
// zero bond to a horizon T* (lgm_numeraire_horizon.hpp), of variance v(t) = g(t)^2 zeta(t) and
// mean v(t) / 2 - ln P(0, t). A path drawn z standard deviations out holds
// exp(v / 2 + z sqrt(v)) / P(0, t): once that passes the largest double at the widest draw the
// paths make, some path's numeraire is infinite, and every amount it deflates is zero. Moved to a
// horizon, the numeraire is also carried as a scale times exp(g x), whose exponents,
// (H(t)^2 - H(T*)^2) zeta(t) / 2 and g x with x drifting by -H(T*) zeta(t), cancel to that small
// logarithm: under a strong mean reversion they grow like exp(lambda t), and once they pass
// some 4.5e7 a double keeps fewer than eight of the numeraire's digits. The model's parameters
// alone show both, so a run is refused before any path; a path meeting an infinite numeraire all
// the same (the curve's 1 / P(0, t) is left out of the bound) is refused naming the model too.
// The texts say which model, where and what to change.
//
//   if (const auto beyond = first_numeraire_beyond_range(model, times, horizon))
//     throw numeraire_beyond_range("Script numeraire", dates[beyond->date], *beyond, index, LgmLaw::of(model),
//                                  "a script ending before " + dates[beyond->date].to_string());
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "indices/market_index.hpp"
#include "models/lgm/lgm_components.hpp"
#include "models/lgm/lgm_law.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

struct NumeraireBeyondRange {
  std::size_t date = 0;  // its position in the times asked about
  // Whether it passes the largest double; else the exponents that cancel to its logarithm
  // are too large for the digits it needs.
  bool overflows = false;
  double log_variance = 0.0;  // v(t); infinite or NaN where zeta or H overflowed
  double exponent = 0.0;      // the largest of the exponents a path adds up there
};

// The first of `times` (years on the model's clock) at which the numeraire of `model`, moved
// to the horizon time `horizon` where one is given, passes the largest double on a path drawn
// as wide as lgm_widest_normal_draw, or is carried to less than 1e-8 of itself; none when
// neither happens on any of them.
std::optional<NumeraireBeyondRange> first_numeraire_beyond_range(const LgmRateModel<double>& model,
                                                                 std::span<const double> times,
                                                                 std::optional<double> horizon);

// The last day from `today` up to the day before `beyond` on whose time (on `day_counter`, from
// `today`) the model's own numeraire stays within range; none when `today` is not. H and zeta
// never decrease, so once a day is beyond range every later one is too: the days are
// bisected, some dozen checks whatever the span.
std::optional<Date> last_date_within_range(const LgmRateModel<double>& model, DayCounter day_counter, Date today,
                                           Date beyond);

// InvalidValue "{numeraire} on {date} is beyond what a double carries on some paths: under the
// model of {index} ({law}) its logarithm has a variance of {v} there; {remedy}" (or "its
// logarithm's variance overflows a double there", or, for the lost digits, "its logarithm is
// the difference of terms as large as {exponent} there, of which a double keeps fewer than
// eight digits"). The remedy: "give the model of {index} a smaller lambda or sigma, or simulate
// {shorter}" ({shorter} such as "a script ending before 2031-01-15"; the clause left out where
// it is empty), with, for a lambda of 1 or more, how a percentage is written ("lambda is a rate
// per year: 1.5 is 150 %, and 1.5 % is 0.015"). {index} is the factor whose lambda and sigma
// were written: a curve moving with another's factor has no lambda of its own to change.
CvError numeraire_beyond_range(std::string_view numeraire, Date date, const NumeraireBeyondRange& beyond,
                               const MarketIndex& index, const LgmLaw& law, std::string_view shorter);

// InvalidValue "XVA paths on {date} are beyond what a double carries: under the model of {index}
// ({law}) the factor term H(t) x(t), which the paths' discount factors and numeraire carry,
// has a variance of {v} there; {remedy}", the remedy as above: for a run whose numeraire is
// not the model's own (the rolled one of an XVA run), whose paths are out of range all the
// same once the model's own numeraire is, as every answer is built from the same terms.
CvError paths_beyond_range(Date date, const NumeraireBeyondRange& beyond, const MarketIndex& index,
                           const LgmLaw& law, std::string_view shorter);

// InvalidValue "{numeraire} on {date} must be finite and positive, got {value}: the model of
// {index} ({law}) drove it beyond the range of a double on this path; {remedy}", the remedy as
// above: what a path reports that met such a numeraire.
CvError numeraire_beyond_range_on_path(std::string_view numeraire, Date date, double value, const MarketIndex& index,
                                       const LgmLaw& law, std::string_view shorter);

}  // namespace corvane
