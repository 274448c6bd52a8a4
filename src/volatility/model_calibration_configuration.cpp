#include "volatility/model_calibration_configuration.hpp"

#include <optional>

#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {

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

JsonNode write_json(const ModelCalibrationConfiguration& configuration) {
  JsonNode j = json_object();
  add_member(j, "source", write_json(configuration.source));
  add_member(j, "calibration_basket", write_json(configuration.calibration_basket));
  return j;
}

}  // namespace corvane
