// How the trade classes read their constructor arguments: the call's positional and
// keyword arguments matched to the class's parameters (with Python's own rules and
// messages), and the readers of single arguments that name the parameter when they fail,
// after the function called ("Swap()", "Coupon.floating()": lib/argument_error.hpp).
//
//   const CallArguments args("Swap", kSwapParameters, call_args, kwargs);
//   const double notional = float_argument(args.at("notional"), "notional");
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "time/date.hpp"
#include "time/conventions.hpp"

namespace corvane {

struct RateConvention;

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
// Arguments are read by their parameter's name, so reordering the parameters cannot make a
// reader take another's argument; a name that is no parameter is an internal fault.
class CallArguments {
 public:
  CallArguments(std::string_view callee, std::span<const Parameter> parameters, const pybind11::args& args,
                const pybind11::kwargs& kwargs);

  // The argument given for the parameter `name` (null when left out).
  pybind11::handle at(std::string_view name) const { return values_[position(name)]; }
  // Whether an optional parameter counts as given: left out or None means absent.
  bool given(std::string_view name) const {
    const pybind11::handle value = at(name);
    return value && !value.is_none();
  }

 private:
  std::size_t position(std::string_view name) const;

  std::string_view callee_;
  std::span<const Parameter> parameters_;
  std::vector<pybind11::handle> values_;
};

// A str, else TypeError "{function}: argument '{name}' must be a str, not {type}".
std::string text_argument(pybind11::handle value, std::string_view name);

// A float, an int or anything with __float__ or __index__ (no finiteness check), else
// TypeError "{function}: argument '{name}' must be a number, not {type}".
double float_argument(pybind11::handle value, std::string_view name);

// An optional float: absent when the argument is absent or None; "must be a number or None"
// where it is neither.
std::optional<double> optional_float_argument(pybind11::handle value, std::string_view name);

// The items of a list argument: any iterable but a str (a sequence of characters), else
// TypeError "{function}: argument '{name}' must be {wanted}, not {type}".
std::vector<pybind11::object> list_argument(pybind11::handle value, std::string_view name, std::string_view wanted);

// The numbers of a list argument, each read as float_argument reads one; an item of another
// kind is TypeError "{function}: argument '{name}' must be a list of numbers, not list (item 1
// is str)".
std::vector<double> float_list_argument(pybind11::handle value, std::string_view name);

// The readers above and extract_date, applied to the argument of the parameter `name`.
std::string text_argument(const CallArguments& args, std::string_view name);
double float_argument(const CallArguments& args, std::string_view name);
std::optional<double> optional_float_argument(const CallArguments& args, std::string_view name);
Frequency frequency_argument(const CallArguments& args, std::string_view name);
Date date_argument(const CallArguments& args, std::string_view name);

// A Python bool, absent when the argument is absent or None; an int is refused as the
// other flags of the module are: TypeError "{function}: argument '{name}' must be True or
// False, not int".
std::optional<bool> optional_bool_argument(const CallArguments& args, std::string_view name);

// A frequency through the shared frequency conversion, refusing OtherFrequency: it has no
// schedule period and no compounding count, so a contract holding it could never be
// built. ValueError "{name} cannot be OtherFrequency: it has no schedule period".
Frequency frequency_argument(pybind11::handle value, std::string_view name);

// The convention of a fixed rate from the parameters day_counter, compounding and
// rate_frequency, read in that order: Actual360, Simple and `default_frequency` where not
// given; the frequency refuses OtherFrequency as frequency_argument does.
RateConvention rate_convention_argument(const CallArguments& args, Frequency default_frequency);

// A BondPricingAnchor object or its one-key dict ({"CleanPrice": 99.5}), validated: a dict
// that does not read is "invalid bond pricing anchor: {reader message}", an anchor that
// breaks the rules the core validation error.
BondPricingAnchor pricing_anchor_argument(pybind11::handle value);

}  // namespace corvane
