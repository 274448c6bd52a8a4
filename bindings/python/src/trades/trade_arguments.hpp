// How the trade classes read their constructor arguments: the call's positional and
// keyword arguments matched to the class's parameters (with Python's own rules and
// messages), and the readers of single arguments that name the parameter when they fail.
//
//   const CallArguments args("Swap", kSwapParameters, args, kwargs);
//   const double notional = float_argument(args.at(3), "notional");
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "time/conventions.hpp"

namespace corvane {

// A constructor parameter: its keyword, whether the call must give it, and whether it can
// only be given by keyword (the parameters after a `*` in a Python signature).
struct Parameter {
  std::string_view name;
  bool required;
  bool keyword_only = false;
};

// The arguments of one call, one slot per parameter in declaration order; a slot is null
// when the call left the parameter out. Too many positional arguments, an unknown keyword,
// a parameter given twice or a required one missing is a TypeError naming the parameter.
class CallArguments {
 public:
  CallArguments(std::string_view callee, std::span<const Parameter> parameters, const pybind11::args& args,
                const pybind11::kwargs& kwargs);

  // The argument given for parameter `position` (null when left out).
  pybind11::handle at(std::size_t position) const { return values_.at(position); }
  // Whether an optional parameter counts as given: left out or None means absent.
  bool given(std::size_t position) const { return values_.at(position) && !values_.at(position).is_none(); }

 private:
  std::vector<pybind11::handle> values_;
};

// A str, else TypeError "argument '{name}': '{type}' object cannot be converted to 'PyString'".
std::string text_argument(pybind11::handle value, std::string_view name);

// A float, an int or anything with __float__ or __index__ (no finiteness check), else
// TypeError "argument '{name}': must be real number, not {type}".
double float_argument(pybind11::handle value, std::string_view name);

// An optional float: absent when the argument is absent or None.
std::optional<double> optional_float_argument(pybind11::handle value, std::string_view name);

// A frequency through the shared frequency conversion, refusing OtherFrequency: it has no
// schedule period and no compounding count, so a contract holding it could never be
// built. ValueError "{name} cannot be OtherFrequency: it has no schedule period".
Frequency frequency_argument(pybind11::handle value, std::string_view name);

// A BondPricingAnchor object or its one-key dict ({"CleanPrice": 99.5}), validated: a dict
// that does not read is "invalid bond pricing anchor: {reader message}", an anchor that
// breaks the rules the core validation error.
BondPricingAnchor pricing_anchor_argument(pybind11::handle value);

}  // namespace corvane
