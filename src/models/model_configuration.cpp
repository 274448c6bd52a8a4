/*
 * Turns model configurations into JSON and debug text, and back from records. Reading works from
 * the outside in: a variant name selects the model, that model's reader fills its fields, and the
 * parameter source inside is read the same way, by its own variant name. Writing mirrors this,
 * building the innermost object first and wrapping each level in a one-key object that carries the
 * name. The two directions share no table of names, so a renamed variant or key must be changed in
 * the tables, the readers, the writers and the debug text together.
 */
#include "models/model_configuration.hpp"

#include <array>

#include "utils/json_errors.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Positions matter here: ModelConfiguration::read switches on the index of the matched entry, so
// reordering the rows would send a body to the wrong reader.
constexpr std::array<VariantSpec, 3> kModelVariants = {{
    {"HullWhite", VariantShape::Struct},
    {"BrownianMotion", VariantShape::Struct},
    {"Lgm", VariantShape::Struct},
}};

// Index 0 must stay the fixed form, because ParameterSource::read treats every other index as a
// calibration.
constexpr std::array<VariantSpec, 2> kSourceVariants = {{
    {"Fixed", VariantShape::Newtype},
    {"Calibrated", VariantShape::Newtype},
}};

// A parsed JSON value holds a variant's fields as an object only, unlike JSON text, which
// also takes them in order as an array.
void require_object_body(const RecordReader& body) {
  if (body.source() == RecordSource::JsonValue && !body.is_object()) body.fail_invalid_type("struct variant");
}

ModelConfiguration::HullWhite read_hull_white(RecordReader& body) {
  // Fields start out as empty optionals so that a key that was not given can be told apart from a
  // given 0.0.
  std::optional<double> alpha;
  std::optional<GaussianParameterSource> source;
  // The order of this list is part of the format: a JSON text body [0.03, {"Fixed": {"sigma":
  // 0.01}}] fills alpha first and the source second.
  body.read_struct_variant("ModelConfiguration::HullWhite",
                           {required_field("alpha", alpha), required_field("parameter_source", source)},
                           UnknownFields::Reject);
  // Dereferencing relies on the read above returning only once both required fields are filled.
  return {*alpha, std::move(*source)};
}

ModelConfiguration::BrownianMotion read_brownian_motion(RecordReader& body) {
  std::optional<LognormalParameterSource> source;
  std::optional<double> dividend_rate;
  body.read_struct_variant("ModelConfiguration::BrownianMotion",
                           {required_field("parameter_source", source), optional_field("dividend_rate", dividend_rate)},
                           UnknownFields::Reject);
  // The rate is passed on as an optional, not replaced by 0, so an absent rate and an explicit 0
  // stay distinct when compared, printed or written.
  return {std::move(*source), dividend_rate};
}

ModelConfiguration::Lgm read_lgm(RecordReader& body) {
  std::optional<double> lambda;
  std::optional<GaussianParameterSource> source;
  body.read_struct_variant("ModelConfiguration::Lgm",
                           {required_field("lambda", lambda), required_field("parameter_source", source)},
                           UnknownFields::Reject);
  return {*lambda, std::move(*source)};
}

JsonNode tagged(std::string_view name, JsonNode body) {
  JsonNode j = json_object();
  add_member(j, std::string(name), std::move(body));
  return j;
}

template <class Parameters>
JsonNode source_json(const ParameterSource<Parameters, ModelCalibrationConfiguration>& source) {
  // The source holds exactly one of its two alternatives, so a null here means calibration() can
  // be dereferenced below.
  if (const Parameters* parameters = source.fixed_parameters()) return tagged("Fixed", write_json(*parameters));
  return tagged("Calibrated", write_json(*source.calibration()));
}

std::string optional_debug(const std::optional<double>& x) {
  return x ? "Some(" + json_float_text(*x) + ")" : std::string("None");
}

}  // namespace

GaussianRateModelParameters GaussianRateModelParameters::read(RecordReader& r) {
  std::optional<double> sigma;
  r.read_struct("GaussianRateModelParameters", {required_field("sigma", sigma)}, UnknownFields::Reject);
  return {*sigma};
}

std::string GaussianRateModelParameters::debug_string() const {
  return "GaussianRateModelParameters { sigma: " + json_float_text(sigma) + " }";
}

LognormalModelParameters LognormalModelParameters::read(RecordReader& r) {
  std::optional<double> volatility;
  r.read_struct("LognormalModelParameters", {required_field("volatility", volatility)}, UnknownFields::Reject);
  return {*volatility};
}

std::string LognormalModelParameters::debug_string() const {
  return "LognormalModelParameters { volatility: " + json_float_text(volatility) + " }";
}

template <class Parameters, class Calibration>
ParameterSource<Parameters, Calibration> ParameterSource<Parameters, Calibration>::read(RecordReader& r) {
  // The name is resolved before the content is interpreted, since it decides which type the
  // content is parsed as.
  auto [index, content] = r.read_variant(kSourceVariants);
  if (index == 0) return fixed(read_as<Parameters>(content));
  return calibrated(read_as<Calibration>(content));
}

template <class Parameters, class Calibration>
std::string ParameterSource<Parameters, Calibration>::debug_string() const {
  if (const Parameters* parameters = fixed_parameters()) return "Fixed(" + parameters->debug_string() + ")";
  return "Calibrated(" + calibration()->debug_string() + ")";
}

// The member templates read and debug_string are defined in this source file and the header
// declares these instantiations extern, so a source over another parameter type needs a line in
// both places or it will not link.
template class ParameterSource<GaussianRateModelParameters, ModelCalibrationConfiguration>;
template class ParameterSource<LognormalModelParameters, ModelCalibrationConfiguration>;

ModelConfiguration ModelConfiguration::read(RecordReader& r) {
  auto [index, body] = r.read_variant(kModelVariants);
  require_object_body(body);
  switch (index) {
    case 0: return read_hull_white(body);
    case 1: return read_brownian_motion(body);
    default: return read_lgm(body);
  }
}

std::string ModelConfiguration::debug_string() const {
  if (const HullWhite* m = hull_white()) {
    return "HullWhite { alpha: " + json_float_text(m->alpha) + ", parameter_source: " +
           m->parameter_source.debug_string() + " }";
  }
  if (const BrownianMotion* m = brownian_motion()) {
    return "BrownianMotion { parameter_source: " + m->parameter_source.debug_string() +
           ", dividend_rate: " + optional_debug(m->dividend_rate) + " }";
  }
  // Only Lgm is left at this point; std::get would throw for any further alternative that had no
  // branch above.
  const Lgm& m = std::get<Lgm>(model_);
  return "Lgm { lambda: " + json_float_text(m.lambda) + ", parameter_source: " + m.parameter_source.debug_string() +
         " }";
}

JsonNode write_json(const GaussianRateModelParameters& parameters) {
  JsonNode j = json_object();
  add_member(j, "sigma", json_number(parameters.sigma));
  return j;
}

JsonNode write_json(const LognormalModelParameters& parameters) {
  JsonNode j = json_object();
  add_member(j, "volatility", json_number(parameters.volatility));
  return j;
}

JsonNode write_json(const GaussianParameterSource& source) { return source_json(source); }
JsonNode write_json(const LognormalParameterSource& source) { return source_json(source); }

// With alpha 0.03 and a fixed sigma of 0.01, the sigma object is wrapped under "Fixed", joins
// alpha in the body, and the body is wrapped under "HullWhite".
JsonNode write_json(const ModelConfiguration& configuration) {
  JsonNode body = json_object();
  if (const ModelConfiguration::HullWhite* m = configuration.hull_white()) {
    add_member(body, "alpha", json_number(m->alpha));
    add_member(body, "parameter_source", write_json(m->parameter_source));
    return tagged("HullWhite", std::move(body));
  }
  if (const ModelConfiguration::BrownianMotion* m = configuration.brownian_motion()) {
    add_member(body, "parameter_source", write_json(m->parameter_source));
    add_member(body, "dividend_rate", m->dividend_rate ? json_number(*m->dividend_rate) : json_null());
    return tagged("BrownianMotion", std::move(body));
  }
  // A model added to the variant needs its own branch before this line, as lgm() returns null for
  // anything but Lgm.
  const ModelConfiguration::Lgm& m = *configuration.lgm();
  add_member(body, "lambda", json_number(m.lambda));
  add_member(body, "parameter_source", write_json(m.parameter_source));
  return tagged("Lgm", std::move(body));
}

std::string to_json_text(const ModelConfiguration& configuration) { return json_dump(write_json(configuration)); }

}  // namespace corvane
