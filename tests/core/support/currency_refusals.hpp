// The refusal of a forward index of another currency than the flows it sets, as the tests of
// the check and of every product that reads an index through it expect it.
#pragma once

#include <string>

namespace corvane::testing {

// The refusal of a forward index of `held` for flows in `wanted`, with the overnight rate of
// `wanted` offered where it has one.
inline std::string forward_slip(const std::string& field, const std::string& index, const std::string& held,
                                const std::string& currency_field, const std::string& wanted,
                                const std::string& overnight) {
  const std::string examples =
      overnight.empty() ? "" : " (" + overnight + ", the " + wanted + " overnight rate, or another)";
  return "Invalid value error: " + field + " " + index + " is a " + held + " rate, but " + currency_field + " is " +
         wanted + ", and corvane makes no quanto adjustment to set " + wanted + " flows on a " + held +
         " rate; write a " + wanted + " index for " + field + examples + ", or " + currency_field + " " + held;
}

}  // namespace corvane::testing
