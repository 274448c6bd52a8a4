// The pillar date of a quote's calibration instrument: where the bootstrapper places the
// discount factor the instrument determines. For OIS quotes the conventions choose between
// the last date the swap depends on, its maturity and a date given in the identifier.
//
//   Date pillar = calibration_pillar_date(quote, build_instrument(quote, ref, Level::Mid));
#pragma once

#include "quotes/calibration_instrument.hpp"
#include "quotes/quote.hpp"
#include "time/date.hpp"

namespace corvane {

// Equal to instrument.pillar_date() except for an OIS quote built into an OIS, whose
// conventions' pillar decides. A custom pillar outside [effective, last relevant] is
// CvError::InvalidValue "Custom OIS pillar must lie between effective and last relevant dates".
Date calibration_pillar_date(const Quote& quote, const CalibrationInstrumentType& instrument);

}  // namespace corvane
