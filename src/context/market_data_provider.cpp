#include "context/market_data_provider.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "quotes/equity_quote_currencies.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

constexpr std::size_t kConstructedElementKindCount = static_cast<std::size_t>(ConstructedElementKind::MonteCarloSimulation) + 1;

template <class Element>
bool share_element(const std::unordered_map<MarketIndex, Element>& from, std::unordered_map<MarketIndex, Element>& to,
                   const MarketIndex& index) {
  const auto found = from.find(index);
  if (found == from.end()) return false;
  // The provider's own key and element are copied: the element shares its object, and a
  // repeated request finds the entry already there.
  to.try_emplace(found->first, found->second);
  return true;
}

// Written straight into the answer, each map sized once for what the request asks of it:
// an answer holds a handful of elements, so growing and moving maps would cost more than
// filling them. Stops at the first required element the store lacks, and answers it.
const ConstructedElementRequest* answer_elements(const std::vector<ConstructedElementRequest>& requests,
                                                 const ConstructedElementStore& from, ConstructedElementStore& out) {
  std::array<std::size_t, kConstructedElementKindCount> counts{};
  for (const ConstructedElementRequest& request : requests) ++counts.at(static_cast<std::size_t>(request.kind));
  const auto count = [&](ConstructedElementKind kind) { return counts.at(static_cast<std::size_t>(kind)); };
  // An empty map allocates nothing until it is reserved for.
  const auto reserve = [](auto& map, std::size_t n) {
    if (n > 0) map.reserve(n);
  };
  reserve(out.discount_curves,
          count(ConstructedElementKind::DiscountCurve) + count(ConstructedElementKind::OptionalDiscountCurve));
  reserve(out.dividend_curves,
          count(ConstructedElementKind::DividendCurve) + count(ConstructedElementKind::OptionalDividendCurve));
  reserve(out.credit_curves, count(ConstructedElementKind::CreditCurve));
  reserve(out.volatility_surfaces, count(ConstructedElementKind::VolatilitySurface));
  reserve(out.volatility_cubes, count(ConstructedElementKind::VolatilityCube));
  reserve(out.simulations, count(ConstructedElementKind::MonteCarloSimulation));
  for (const ConstructedElementRequest& request : requests) {
    const MarketIndex& index = request.market_index;
    bool found = false;
    switch (request.kind) {
      case ConstructedElementKind::DiscountCurve:
      case ConstructedElementKind::OptionalDiscountCurve:
        found = share_element(from.discount_curves, out.discount_curves, index);
        break;
      case ConstructedElementKind::DividendCurve:
      case ConstructedElementKind::OptionalDividendCurve:
        found = share_element(from.dividend_curves, out.dividend_curves, index);
        break;
      case ConstructedElementKind::CreditCurve: found = share_element(from.credit_curves, out.credit_curves, index); break;
      case ConstructedElementKind::VolatilitySurface:
        found = share_element(from.volatility_surfaces, out.volatility_surfaces, index);
        break;
      case ConstructedElementKind::VolatilityCube:
        found = share_element(from.volatility_cubes, out.volatility_cubes, index);
        break;
      case ConstructedElementKind::MonteCarloSimulation:
        found = share_element(from.simulations, out.simulations, index);
        break;
    }
    const bool optional = request.kind == ConstructedElementKind::OptionalDiscountCurve ||
                          request.kind == ConstructedElementKind::OptionalDividendCurve;
    if (!found && !optional) return &request;
  }
  return nullptr;
}

void answer_fixing(const FixingRequest& request, const FixingStore& store, MarketData& data) {
  // A missing fixing the pricer can do without is no answer; any other fails as the store
  // says, naming the index or the date.
  const std::optional<double> fixing = request.optional
                                           ? store.find_fixing(request.market_index, request.date)
                                           : std::optional<double>(store.fixing(request.market_index, request.date));
  if (!fixing) return;
  data.fixings[request.market_index].insert_or_assign(request.date, *fixing);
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

// What the sources lack of a request, where lacking it is an answer rather than a fault: a
// required element or an FX rate.
using Shortfall = std::variant<const ConstructedElementRequest*, const FxRequest*>;

// The answer written into `data`, up to the first shortfall, which is answered; the other
// parts throw where they fail.
std::optional<Shortfall> fill_answer(const MarketDataRequest& request, const MarketDataSources& sources,
                                     MarketData& data) {
  data.quote_level = sources.quote_level;
  if (const auto& equity = request.equity_currency_request(); equity && sources.equity_quote_currencies != nullptr) {
    sources.equity_quote_currencies->require_currency(equity->equity, equity->currency);
  }
  if (const auto& elements = request.constructed_elements_request()) {
    const ConstructedElementRequest* missing = answer_elements(*elements, sources.elements, data.constructed_elements);
    if (missing != nullptr) return missing;
  }
  if (const auto& fixings = request.fixings_request()) {
    for (const FixingRequest& fixing : *fixings) answer_fixing(fixing, sources.fixings, data);
  }
  data.fx_store.emplace();
  if (const auto& rates = request.fx_request()) {
    // The stored rates each requested rate comes from, not the rate: an inverse or a cross
    // is derived again from them in the answer, so a valuation puts only stored rates on
    // the tape and its FX sensitivities name them.
    for (const FxRequest& rate : *rates) {
      if (!data.fx_store->copy_rate_from(sources.fx_rates, rate.base, rate.quote)) return &rate;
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
  return std::nullopt;
}

[[noreturn]] void throw_shortfall(const Shortfall& shortfall, const MarketDataSources& sources) {
  if (const auto* element = std::get_if<const ConstructedElementRequest*>(&shortfall)) {
    throw CvError::not_found((*element)->missing_text());
  }
  // The store's own error says whether no chain of rates links the pair or the rate it
  // derives is out of range.
  const FxRequest& rate = *std::get<const FxRequest*>(shortfall);
  (void)sources.fx_rates.get_fx_rate(rate.base, rate.quote);
  throw InternalFault("FX rate " + fx_pillar_label(rate.base, rate.quote) + " both found and missing");
}

}  // namespace

MarketData answer_market_data_request(const MarketDataRequest& request, const MarketDataSources& sources) {
  MarketData data;
  if (const std::optional<Shortfall> shortfall = fill_answer(request, sources, data)) {
    throw_shortfall(*shortfall, sources);
  }
  return data;
}

std::optional<MarketData> try_answer_market_data_request(const MarketDataRequest& request,
                                                         const MarketDataSources& sources) {
  MarketData data;
  if (fill_answer(request, sources, data)) return std::nullopt;
  return data;
}

}  // namespace corvane
