// What a curve the solver could not solve shows of its quotes. A stalled line search or a
// singular system names no quote, yet it is most often one quote that no curve reprices: a
// rate written as a percent (4.1 for 4.1 %), or a quote far from its neighbours. The error
// names such quotes, so that the one to look at is found without bisecting the quote list.
//
//   catch (const CvError& e) { throw CvError::context("solving curve SOFR", unsolved_curve_error(e, objective, x)); }
#pragma once

#include <span>

#include "utils/cv_error.hpp"

namespace corvane {

class BootstrapObjective;

// The quote level past which a rate is no plausible rate: 100 %, a number that is most often
// a percentage written where the library reads decimals.
inline constexpr double kImplausibleRate = 1.0;

// `solver_error` (a CvError::Solver) with what stands out: its text, then the rate quotes of
// the curve at or beyond kImplausibleRate in size, by position ("; {id} is quoted at {q},
// beyond any plausible rate: rates are decimals, so {q} % is {q / 100}", or "; quotes {id} at
// {q}, {id} at {q} and {id} at {q} are beyond ..." for several, the first five and "and {n}
// more" past five), then, where `reached` holds the point the solver stopped at, the quote
// furthest from repricing there ("; where the solve stopped, the quote furthest from
// repricing was {id} at {q}, which the curve reached prices at {q'}", or for a quote already
// named "; where the solve stopped, the curve reached prices {id} at {q'}, the furthest of
// any quote from repricing"), q' being the quote that reprices the instrument on that curve
// (its residual over its quote sensitivity, to four digits). Where no rate quote is
// implausible and a quote is named so, the reminder " (rates are decimals: 1 % is 0.01)"
// closes it.
CvError unsolved_curve_error(const CvError& solver_error, const BootstrapObjective& objective,
                             std::span<const double> reached);

}  // namespace corvane
