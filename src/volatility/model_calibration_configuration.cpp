#include "volatility/model_calibration_configuration.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "quotes/quote_details.hpp"
#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {
namespace {

// One calibration instrument of a source: its identifier and the periods the basket
// filters on.
struct SourceInstrument {
  std::string identifier;
  std::optional<Period> expiry;
  std::optional<Period> tenor;
};

// Exact equality of length and unit: a basket names the nodes as quoted, so 12M is not 1Y.
bool matches(const std::optional<Period>& period, const std::vector<Period>& wanted) {
  return period && std::find(wanted.begin(), wanted.end(), *period) != wanted.end();
}

bool passes(const std::optional<Period>& period, const std::optional<std::vector<Period>>& filter) {
  return !filter || matches(period, *filter);
}

// A filter that names at least one period; an empty one admits nothing but requests nothing.
const std::vector<Period>* requested(const std::optional<std::vector<Period>>& filter) {
  return filter && !filter->empty() ? &*filter : nullptr;
}

bool any_at(const std::vector<SourceInstrument>& instruments, std::optional<Period> SourceInstrument::*field,
            Period period) {
  return std::any_of(instruments.begin(), instruments.end(),
                     [&](const SourceInstrument& i) { return i.*field == period; });
}

std::vector<std::string> source_identifiers(const CalibrationSource& source, const VolatilityElementsView& elements) {
  // The list is copied out, so no borrow of the source outlives this call.
  std::optional<std::vector<std::string>> ids = source.kind == CalibrationSourceKind::Surface
                                                    ? elements.require_surface(source.market_index).calibration_instrument_ids()
                                                    : elements.require_cube(source.market_index).calibration_instrument_ids();
  if (!ids) {
    throw CvError::invalid_value(
        "Calibration source has no instrument identifiers. Construct it with a volatility builder or attach calibration "
        "instrument identifiers");
  }
  return std::move(*ids);
}

// An instrument of another index named for a calibration source, told in the words of the
// configuration: which index it is on and what to name instead.
std::string other_index_message(const std::string& id, const std::optional<MarketIndex>& instrument_index,
                                const MarketIndex& source_index) {
  const std::string here = source_index.to_string() + ", the index of its calibration source";
  if (!instrument_index) {
    return "Calibration instrument " + id + " names no market index, so it is no quote on " + here +
           ": name quotes on " + source_index.to_string() + " only";
  }
  return "Calibration instrument " + id + " is a quote on " + instrument_index->to_string() + ", not on " + here +
         ": name quotes on " + source_index.to_string() + " only, or calibrate from a source on " +
         instrument_index->to_string();
}

std::vector<SourceInstrument> parse_instruments(std::vector<std::string> ids, const CalibrationSource& source) {
  std::vector<SourceInstrument> out;
  out.reserve(ids.size());
  for (std::string& id : ids) {
    QuoteDetails details = QuoteDetails::parse(id, U'_');
    if (details.market_index != source.market_index) {
      throw CvError::invalid_value(other_index_message(id, details.market_index, source.market_index));
    }
    // A caplet quote's tenor segment is the index tenor; a swaption's is the swap tenor.
    std::optional<Period> tenor =
        source.kind == CalibrationSourceKind::Surface ? details.index_tenor : details.tenor;
    out.push_back({std::move(id), details.option_expiry, tenor});
  }
  return out;
}

void require_in_source(const std::vector<SourceInstrument>& instruments, const CalibrationBasket& basket) {
  if (const auto* expiries = requested(basket.expiries)) {
    for (const Period expiry : *expiries) {
      if (!any_at(instruments, &SourceInstrument::expiry, expiry)) {
        throw CvError::not_found("Calibration basket requests expiry " + expiry.to_string() +
                                 ", but the source volatility market contains no instrument at that expiry");
      }
    }
  }
  if (const auto* tenors = requested(basket.tenors)) {
    for (const Period tenor : *tenors) {
      if (!any_at(instruments, &SourceInstrument::tenor, tenor)) {
        throw CvError::not_found("Calibration basket requests tenor " + tenor.to_string() +
                                 ", but the source volatility market contains no instrument with that tenor");
      }
    }
  }
}

// With both filters given, a requested expiry found in the source may carry only tenors the
// tenor filter leaves out (and a tenor only such expiries): each must keep an instrument.
void require_in_selection(const std::vector<SourceInstrument>& kept, const CalibrationBasket& basket) {
  if (const auto* expiries = requested(basket.expiries)) {
    for (const Period expiry : *expiries) {
      if (!any_at(kept, &SourceInstrument::expiry, expiry)) {
        throw CvError::not_found("Calibration expiry " + expiry.to_string() +
                                 " has no instrument matching the requested tenor filter");
      }
    }
  }
  if (const auto* tenors = requested(basket.tenors)) {
    for (const Period tenor : *tenors) {
      if (!any_at(kept, &SourceInstrument::tenor, tenor)) {
        throw CvError::not_found("Calibration tenor " + tenor.to_string() +
                                 " has no instrument matching the requested expiry filter");
      }
    }
  }
}

}  // namespace

ModelCalibrationConfiguration ModelCalibrationConfiguration::read(RecordReader& r) {
  std::optional<CalibrationSource> source;
  CalibrationBasket basket;
  r.read_struct("ModelCalibrationConfiguration",
                {required_field("source", source), defaulted_field("calibration_basket", basket)},
                UnknownFields::Reject);
  return {std::move(*source), std::move(basket)};
}

std::string ModelCalibrationConfiguration::debug_string() const {
  return "ModelCalibrationConfiguration { source: " + source.debug_string() +
         ", calibration_basket: " + calibration_basket.debug_string() + " }";
}

std::vector<std::string> ModelCalibrationConfiguration::resolve_instrument_ids(
    const VolatilityElementsView& elements) const {
  const CalibrationBasket& basket = calibration_basket;
  const std::vector<SourceInstrument> instruments =
      parse_instruments(source_identifiers(source, elements), source);
  require_in_source(instruments, basket);
  std::vector<SourceInstrument> kept;
  for (const SourceInstrument& instrument : instruments) {
    if (passes(instrument.expiry, basket.expiries) && passes(instrument.tenor, basket.tenors)) kept.push_back(instrument);
  }
  if (kept.empty()) {
    throw CvError::not_found("Calibration basket has no instruments matching the requested expiry and tenor filters");
  }
  require_in_selection(kept, basket);
  std::vector<std::string> ids;
  ids.reserve(kept.size());
  for (SourceInstrument& instrument : kept) ids.push_back(std::move(instrument.identifier));
  return ids;
}

JsonNode write_json(const ModelCalibrationConfiguration& configuration) {
  JsonNode j = json_object();
  add_member(j, "source", write_json(configuration.source));
  add_member(j, "calibration_basket", write_json(configuration.calibration_basket));
  return j;
}

}  // namespace corvane
