#include "context/market_data_provider.hpp"

#include <optional>
#include <string>
#include <utility>

#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

template <class Element>
bool copy_element(const std::unordered_map<MarketIndex, Element>& from, std::unordered_map<MarketIndex, Element>& to,
                  const MarketIndex& index) {
  const auto found = from.find(index);
  if (found == from.end()) return false;
  to.insert_or_assign(index, found->second);
  return true;
}

ConstructedElementStore answer_elements(const std::vector<ConstructedElementRequest>& requests,
                                        const ConstructedElementStore& from) {
  ConstructedElementStore out;
  for (const ConstructedElementRequest& request : requests) {
    const MarketIndex& index = request.market_index;
    bool found = false;
    switch (request.kind) {
      case ConstructedElementKind::DiscountCurve: found = copy_element(from.discount_curves, out.discount_curves, index); break;
      case ConstructedElementKind::DividendCurve:
      case ConstructedElementKind::OptionalDividendCurve:
        found = copy_element(from.dividend_curves, out.dividend_curves, index);
        break;
      case ConstructedElementKind::CreditCurve: found = copy_element(from.credit_curves, out.credit_curves, index); break;
      case ConstructedElementKind::VolatilitySurface:
        found = copy_element(from.volatility_surfaces, out.volatility_surfaces, index);
        break;
      case ConstructedElementKind::VolatilityCube:
        found = copy_element(from.volatility_cubes, out.volatility_cubes, index);
        break;
      case ConstructedElementKind::MonteCarloSimulation:
        found = copy_element(from.simulations, out.simulations, index);
        break;
    }
    if (!found && request.kind != ConstructedElementKind::OptionalDividendCurve) {
      throw CvError::not_found(request.missing_text());
    }
  }
  return out;
}

void answer_fixing(const FixingRequest& request, const FixingStore& store, MarketData& data) {
  const std::map<Date, double>* series = nullptr;
  try {
    series = &store.fixings(request.market_index);
  } catch (const CvError&) {
    if (request.optional) return;
    throw;
  }
  const auto found = series->find(request.date);
  if (found == series->end()) {
    if (request.optional) return;
    throw CvError::not_found("Fixings of index " + request.market_index.to_string() + " for date " +
                             request.date.to_string() + " not found in fixings data.");
  }
  data.fixings[request.market_index].insert_or_assign(request.date, found->second);
}

// Resolved against the answer's elements, not the context's: a pricer that wants
// calibration quotes states the source it calibrates to in the same request.
QuoteStore answer_calibration_quotes(const ModelCalibrationConfiguration& configuration,
                                     const ConstructedElementStore& answered, const MarketDataSources& sources) {
  if (sources.calibration_quotes == nullptr) {
    throw InternalFault("market-data sources without quotes were asked for calibration quotes");
  }
  QuoteStore out(sources.evaluation_date);
  for (const std::string& id : configuration.resolve_instrument_ids(answered.volatility_elements())) {
    std::optional<Quote> quote = sources.calibration_quotes->select(id);
    if (!quote) throw CvError::not_found("Calibration quote not found: " + id);
    out.add_quote(std::move(*quote));
  }
  return out;
}

}  // namespace

MarketData answer_market_data_request(const MarketDataRequest& request, const MarketDataSources& sources) {
  MarketData data;
  data.quote_level = sources.quote_level;
  if (const auto& elements = request.constructed_elements_request()) {
    data.constructed_elements = answer_elements(*elements, sources.elements);
  }
  if (const auto& fixings = request.fixings_request()) {
    for (const FixingRequest& fixing : *fixings) answer_fixing(fixing, sources.fixings, data);
  }
  data.fx_store.emplace();
  if (const auto& rates = request.fx_request()) {
    for (const FxRequest& rate : *rates) {
      data.fx_store->add_fx_rate(rate.base, rate.quote, sources.fx_rates.get_fx_rate(rate.base, rate.quote).value());
    }
  }
  if (const auto& types = request.pricer_configuration_request()) {
    for (const InstrumentType type : *types) {
      const PricerConfiguration* found = find_pricer_configuration(sources.pricer_configurations, type);
      if (found == nullptr) {
        throw CvError::not_found("Pricer configuration not found for instrument type " + std::string(name(type)));
      }
      data.pricer_configurations.insert_or_assign(type, *found);
    }
  }
  if (const auto& calibration = request.calibration_request()) {
    data.calibration_quotes = answer_calibration_quotes(*calibration, data.constructed_elements, sources);
  }
  return data;
}

}  // namespace corvane
