// The path-independent terms of the LGM market model's paths: per step the drifts and the
// Cholesky factor of its law (lgm_step_law.hpp), per date the numeraire's scale and
// exponent, per answer the parts of its bond and forward at the factor 0, so that a path
// turns each into a value with one node (a bond is a exp(b x)). A market's terms are
// recorded once on the tape and read by every path of the worker that recorded them.
//
//   LgmPathTerms terms = record_path_terms(model.layout(), model.evaluation_dates());
//   ...  // paths read terms.answers[k][m]
//   recycle_path_terms(std::move(terms));
#pragma once

#include <vector>

#include "models/lgm/lgm_path_layout.hpp"
#include "time/date.hpp"

namespace corvane {

// The terms of each date's answers of `layout` over `evaluation_dates`, recorded on the
// calling thread's tape, in storage the thread kept from terms it recycled; none (empty
// lists) for a layout without domestic model or not laid out over these dates. A curve
// failure is kept in the terms of the answer or date it hit, for the path that reads it;
// a bond the curve cannot price is left empty.
LgmPathTerms record_path_terms(const LgmPathLayout& layout, const std::vector<Date>& evaluation_dates);
// Keeps the storage of terms no longer used for the calling thread's next record_path_terms:
// a market's terms are a megabyte or more, which, freed and allocated afresh by every
// market, came back as hundreds of page faults on some of the workers of an XVA run.
void recycle_path_terms(LgmPathTerms&& terms) noexcept;

// A period of no length on the model's time axis, or none on the index's day count, has no
// simple rate: its forward is the instantaneous one at its start.
bool lgm_instantaneous_forward(double start, double end, double accrual);

}  // namespace corvane
