/*
 * Assembles a pricer's list of market needs by chaining calls on a temporary: each step stores one
 * part and moves the whole request on to the next. The parts stay independent optionals that are
 * not checked against each other here. Kinds of built element are turned into names and not-found
 * texts through tables indexed by the enumeration's value.
 */
#include "context/market_data_request.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace corvane {
namespace {

// Indexed by the enumeration's value, so entries must keep the order of ConstructedElementKind, as
// must kMissingSubjects.
constexpr std::array<std::string_view, 8> kKindNames = {
    "DiscountCurve",     "OptionalDiscountCurve", "DividendCurve",  "OptionalDividendCurve",
    "CreditCurve",       "VolatilitySurface",     "VolatilityCube", "MonteCarloSimulation",
};

// The subject of each kind's not-found message; an optional curve shares its required
// kind's wording, though it is never reported missing.
constexpr std::array<std::string_view, 8> kMissingSubjects = {
    "Discount curve",     "Discount curve",  "Dividend curve", "Dividend curve",
    "Credit curve",       "Volatility surface", "Volatility cube", "Simulation",
};

template <class T>
bool asks_nothing(const std::optional<std::vector<T>>& part) {
  return !part || part->empty();
}

}  // namespace

std::string_view name(ConstructedElementKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

void request_discount_curves(std::vector<ConstructedElementRequest>& elements, std::span<const MarketIndex> indices) {
  for (const MarketIndex& index : indices) {
    ConstructedElementRequest request{ConstructedElementKind::DiscountCurve, index};
    // Equality covers the kind as well as the index, so an OptionalDiscountCurve request for SOFR
    // does not stop a required one being added. Searching the growing list also drops repeats
    // within the indices: SOFR, SOFR adds one request.
    if (std::find(elements.begin(), elements.end(), request) == elements.end()) elements.push_back(std::move(request));
  }
}

std::string ConstructedElementRequest::missing_text() const {
  return std::string(kMissingSubjects.at(static_cast<std::size_t>(kind))) + " not found for index " +
         market_index.to_string();
}

MarketDataRequest MarketDataRequest::with_calibration_request(ModelCalibrationConfiguration configuration) && {
  calibration_request_ = std::move(configuration);
  return std::move(*this);
}

MarketDataRequest MarketDataRequest::with_constructed_elements_request(
    std::vector<ConstructedElementRequest> elements) && {
  constructed_elements_request_ = std::move(elements);
  return std::move(*this);
}

MarketDataRequest MarketDataRequest::with_fixings_request(std::vector<FixingRequest> fixings) && {
  fixings_request_ = std::move(fixings);
  return std::move(*this);
}

MarketDataRequest MarketDataRequest::with_fx_request(std::vector<FxRequest> rates) && {
  fx_request_ = std::move(rates);
  return std::move(*this);
}

MarketDataRequest MarketDataRequest::with_pricer_configuration_request(std::vector<InstrumentType> types) && {
  pricer_configuration_request_ = std::move(types);
  return std::move(*this);
}

MarketDataRequest MarketDataRequest::with_equity_currency_request(EquityCurrencyRequest equity) && {
  equity_currency_request_ = std::move(equity);
  return std::move(*this);
}

// The calibration and equity parts hold a single value, so their presence alone counts as asking;
// the list parts must also hold an entry.
bool MarketDataRequest::is_empty() const {
  return !calibration_request_ && !equity_currency_request_ && asks_nothing(constructed_elements_request_) &&
         asks_nothing(fixings_request_) && asks_nothing(fx_request_) && asks_nothing(pricer_configuration_request_);
}

}  // namespace corvane
