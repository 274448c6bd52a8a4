// The objects behind the Python zero-rate curve classes, and the conversion by which other
// classes accept a zero-rate curve in any of its forms.
//
//   const ZeroRateTermStructure<double> spread = extract_zero_curve(obj);  // either class, or a record dict
#pragma once

#include <pybind11/pytypes.h>

#include "rates/tenor_based_zero_rate_term_structure.hpp"
#include "rates/zero_rate_term_structure.hpp"

namespace corvane {

struct ZeroRateCurveHolder {
  ZeroRateTermStructure<double> curve;
};

struct TenorZeroRateCurveHolder {
  TenorBasedZeroRateTermStructure curve;
};

// A copy of the dated curve of a ZeroRateTermStructure (or subclass) or
// TenorBasedZeroRateTermStructure object; anything else is read as the zero-rate curve
// record, failing with "invalid zero-rate curve: {message}".
ZeroRateTermStructure<double> extract_zero_curve(pybind11::handle obj);

}  // namespace corvane
