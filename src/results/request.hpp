// Request: one kind of result a pricer is asked to evaluate for a position (its value,
// its yield to maturity, its sensitivities, its cash flows, ...).
//
//   Request request = Request::Sensitivities;  // name(request) == "Sensitivities"
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane {

enum class Request : std::uint8_t {
  Value,
  YieldToMaturity,
  ModifiedDuration,
  ZSpread,
  OAS,
  Sensitivities,
  Cashflows,
  FairRate,
};

inline constexpr std::array<Request, 8> kAllRequests = {
    Request::Value,   Request::YieldToMaturity, Request::ModifiedDuration, Request::ZSpread,
    Request::OAS,     Request::Sensitivities,   Request::Cashflows,        Request::FairRate};

// The variant name, also its text form.
std::string_view name(Request value);

}  // namespace corvane
