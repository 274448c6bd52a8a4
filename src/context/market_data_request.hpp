// MarketDataRequest: what one pricer evaluation needs from the market: built elements
// (curves, surfaces, cubes, simulations) by index, fixings, FX rates and pricer
// configurations, the quotes of a model calibration, and the currency an equity is valued
// in. Each part is optional; an absent part and an empty list ask for nothing.
//
//   auto request = MarketDataRequest().with_constructed_elements_request({{ConstructedElementKind::DiscountCurve, MarketIndexKind::SOFR}});
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "instruments/instrument_type.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "time/date.hpp"
#include "volatility/model_calibration_configuration.hpp"

namespace corvane {

// The kinds of built element a pricer can ask for. An optional discount or dividend curve
// is left out of the answer when the context has none; every other kind must be there.
enum class ConstructedElementKind : std::uint8_t {
  DiscountCurve,
  OptionalDiscountCurve,
  DividendCurve,
  OptionalDividendCurve,
  CreditCurve,
  VolatilitySurface,
  VolatilityCube,
  MonteCarloSimulation,
};

std::string_view name(ConstructedElementKind kind);

struct ConstructedElementRequest {
  ConstructedElementKind kind;
  MarketIndex market_index;

  // The not-found text of a missing required element, e.g. "Discount curve not found for
  // index SOFR"; an optional curve is never missing, it is skipped.
  std::string missing_text() const;
  friend bool operator==(const ConstructedElementRequest&, const ConstructedElementRequest&) = default;
};

// Appends a discount-curve request for each of `indices` not yet asked for as one, in order.
void request_discount_curves(std::vector<ConstructedElementRequest>& elements, std::span<const MarketIndex> indices);

// A fixing of `market_index` on `date`; an optional one that cannot be found is left out.
struct FixingRequest {
  MarketIndex market_index;
  Date date;
  bool optional = false;
  friend bool operator==(const FixingRequest&, const FixingRequest&) = default;
};

// The currency a trade values an equity in. The answer refuses, before any other part, a
// currency the market holds the equity in none of where its option quotes say which
// (EquityQuoteCurrencies), corvane making no quanto adjustment.
struct EquityCurrencyRequest {
  MarketIndex equity;
  Currency currency;
  friend bool operator==(const EquityCurrencyRequest&, const EquityCurrencyRequest&) = default;
};

// The rate of one unit of `base` in `quote`. The date serves simulations only.
struct FxRequest {
  Currency base;
  Currency quote;
  std::optional<Date> date = std::nullopt;
  friend bool operator==(const FxRequest&, const FxRequest&) = default;
};

class MarketDataRequest {
 public:
  // Each replaces its part, dropping what it held. The calibration source named by the
  // configuration must be requested as an element too: its quotes are resolved against
  // the answer's own elements.
  [[nodiscard]] MarketDataRequest with_calibration_request(ModelCalibrationConfiguration configuration) &&;
  [[nodiscard]] MarketDataRequest with_constructed_elements_request(std::vector<ConstructedElementRequest> elements) &&;
  [[nodiscard]] MarketDataRequest with_fixings_request(std::vector<FixingRequest> fixings) &&;
  [[nodiscard]] MarketDataRequest with_fx_request(std::vector<FxRequest> rates) &&;
  [[nodiscard]] MarketDataRequest with_pricer_configuration_request(std::vector<InstrumentType> types) &&;
  [[nodiscard]] MarketDataRequest with_equity_currency_request(EquityCurrencyRequest equity) &&;

  const std::optional<ModelCalibrationConfiguration>& calibration_request() const { return calibration_request_; }
  const std::optional<std::vector<ConstructedElementRequest>>& constructed_elements_request() const {
    return constructed_elements_request_;
  }
  const std::optional<std::vector<FixingRequest>>& fixings_request() const { return fixings_request_; }
  const std::optional<std::vector<FxRequest>>& fx_request() const { return fx_request_; }
  const std::optional<std::vector<InstrumentType>>& pricer_configuration_request() const {
    return pricer_configuration_request_;
  }
  const std::optional<EquityCurrencyRequest>& equity_currency_request() const { return equity_currency_request_; }
  // Whether the request asks for nothing at all.
  bool is_empty() const;

 private:
  std::optional<ModelCalibrationConfiguration> calibration_request_;
  std::optional<std::vector<ConstructedElementRequest>> constructed_elements_request_;
  std::optional<std::vector<FixingRequest>> fixings_request_;
  std::optional<std::vector<FxRequest>> fx_request_;
  std::optional<std::vector<InstrumentType>> pricer_configuration_request_;
  std::optional<EquityCurrencyRequest> equity_currency_request_;
};

}  // namespace corvane
