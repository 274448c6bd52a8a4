/*
 * Serves a pricer's lookups from the market data held for one evaluation and puts its inputs on
 * the tape. The get methods throw a not-found CvError when the market data or the entry is
 * missing, while the find methods return nullptr for either. The tape methods silently do nothing
 * without market data, and have to run before the value to be differentiated is computed, or that
 * value has no link to the inputs.
 */
#include "pricers/pricer_state.hpp"

#include <string>

#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The result refers into the map itself, so it is valid only while that entry exists. `subject`
// opens the error text, as in "Dividend curve for index ...".
template <class Element>
const Element& element_of(const std::unordered_map<MarketIndex, Element>& map, const MarketIndex& index,
                          const char* subject) {
  const auto found = map.find(index);
  if (found == map.end()) throw CvError::not_found(std::string(subject) + " for index " + index.to_string());
  return found->second;
}

// Goes through sorted_elements because an unordered_map has no specified iteration order, which
// would otherwise decide the order of the nodes on the tape.
template <class Element>
void put_curves_on_tape(const std::unordered_map<MarketIndex, Element>& curves, bool factors) {
  for (const Element* element : sorted_elements(curves)) {
    if (factors) {
      element->curve_mut().put_factors_on_tape();
    } else {
      element->curve_mut().put_pillars_on_tape();
    }
  }
}

// `factors` changes only how the discount, dividend and credit curves are taped; surfaces and FX
// rates go on by their pillars either way.
void put_on_tape(MarketData& data, bool factors) {
  const ConstructedElementStore& elements = data.constructed_elements;
  put_curves_on_tape(elements.discount_curves, factors);
  put_curves_on_tape(elements.dividend_curves, factors);
  put_curves_on_tape(elements.credit_curves, factors);
  for (const auto* element : sorted_elements(elements.volatility_surfaces)) element->surface_mut().put_pillars_on_tape();
  if (data.fx_store) data.fx_store->put_pillars_on_tape();
}

}  // namespace

Dual PricerState::get_exchange_rate(Currency from, Currency to) const {
  const MarketData& data = held();
  if (!data.fx_store) throw CvError::not_found("FxStore not available.");
  return data.fx_store->get_fx_rate(from, to);
}

void PricerState::put_pillars_on_tape() {
  if (market_data_) put_on_tape(*market_data_, false);
}

void PricerState::put_factors_on_tape() {
  if (market_data_) put_on_tape(*market_data_, true);
}

void PricerState::put_fx_rates_on_tape() {
  if (market_data_ && market_data_->fx_store) market_data_->fx_store->put_pillars_on_tape();
}

const MarketData& PricerState::held() const {
  if (!market_data_) throw CvError::not_found("MarketDataResponse not available.");
  return *market_data_;
}

// The date must match exactly: there is no fallback to an earlier fixing. An unknown index and a
// known index without that date end in the same error.
double PricerState::get_fixing(const MarketIndex& index, Date date) const {
  const MarketData& data = held();
  if (const auto series = data.fixings.find(index); series != data.fixings.end()) {
    if (const auto fixing = series->second.find(date); fixing != series->second.end()) return fixing->second;
  }
  throw CvError::not_found("Fixing for index " + index.to_string() + " on date " + date.to_string() + " not found.");
}

const DiscountCurveElement& PricerState::get_discount_curve_element(const MarketIndex& index) const {
  return element_of(held().constructed_elements.discount_curves, index, "Curve");
}

const DividendCurveElement& PricerState::get_dividend_curve_element(const MarketIndex& index) const {
  return element_of(held().constructed_elements.dividend_curves, index, "Dividend curve");
}

// The pointer is mutable though the method is const, so a change made through it alters the held
// curve.
ADCurveElement* PricerState::find_dividend_curve(const MarketIndex& index) const {
  if (!market_data_) return nullptr;
  const auto& curves = market_data_->constructed_elements.dividend_curves;
  const auto found = curves.find(index);
  return found == curves.end() ? nullptr : &found->second.curve_mut();
}

ADCurveElement* PricerState::find_discount_curve(const MarketIndex& index) const {
  if (!market_data_) return nullptr;
  const auto& curves = market_data_->constructed_elements.discount_curves;
  const auto found = curves.find(index);
  return found == curves.end() ? nullptr : &found->second.curve_mut();
}

const VolatilitySurfaceElement& PricerState::get_volatility_surface_element(const MarketIndex& index) const {
  return element_of(held().constructed_elements.volatility_surfaces, index, "Volatility surface");
}

const CreditCurveElement& PricerState::get_credit_curve_element(const MarketIndex& index) const {
  return element_of(held().constructed_elements.credit_curves, index, "Credit curve");
}

// An empty answer from the store becomes an error naming the pair.
ConstructedElementStore::FxSurface PricerState::get_fx_volatility_surface(const FxPair& pair) const {
  if (auto surface = held().constructed_elements.fx_volatility_surface(pair)) return *surface;
  throw CvError::not_found("Volatility surface for FX pair " + pair.to_string());
}

}  // namespace corvane
