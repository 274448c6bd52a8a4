/*
 * Builds the library's errors and fixes their display text at construction. The named constructors
 * all end in one private constructor, which puts the prefix of the kind in front of the detail and
 * stores the result in text_, so what() only hands out a finished string. A context is composed
 * differently, from its stage text and the finished text of the error it wraps. Notes travel
 * beside the text and do not enter it.
 */
#include "utils/cv_error.hpp"

#include <array>
#include <utility>

namespace corvane {
namespace {

// Display prefixes in variant order; NodeNotIndexed and Context are formatted apart.
constexpr std::array<std::string_view, 23> kPrefixes = {
    "Not found error: ",        "Date parsing error: ",    "Period parsing error: ",
    "Parsing error: ",          "Period operation error: ", "MakeSchedule error: ",
    "Evaluation error: ",       "Serialization error: ",   "Deserialization error: ",
    "Value not set error: ",    "Invalid value error: ",   "Solver error: ",
    "Not implemented: ",        "Interpolation error: ",   "Node error: ",
    "Tape error: ",             "AD Real error: ",         "",
    "Unexpected error: ",       "Quote parsing error: ",   "Instrument resolution error: ",
    "",                         "",
};

}  // namespace

std::string_view date_parse_failure_text(DateParseFailure kind) {
  switch (kind) {
    case DateParseFailure::OutOfRange: return "input is out of range";
    case DateParseFailure::Impossible: return "no possible date and time matching input";
    case DateParseFailure::NotEnough: return "input is not enough for unique date and time";
    case DateParseFailure::Invalid: return "input contains invalid characters";
    case DateParseFailure::TooShort: return "premature end of input";
    case DateParseFailure::TooLong: return "trailing input";
    case DateParseFailure::BadFormat: return "bad or unsupported format string";
  }
  // Reached only when `kind` holds a value outside the enumerators, as a cast can produce; the
  // answer is then the text of Invalid.
  return "input contains invalid characters";
}

// The numeric value of `kind` is the index into kPrefixes, so a new variant needs its table entry
// at the same place: InvalidValue has the value 10 and picks "Invalid value error: ".
CvError::CvError(CvErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {
  // A Context leaves this constructor with text_ still empty; context() fills it, since only that
  // function has the inner text.
  if (kind_ == CvErrorKind::NodeNotIndexed) {
    text_ = "Node not indexed in tape";
  } else if (kind_ != CvErrorKind::Context) {
    const auto prefix = kPrefixes[static_cast<std::size_t>(kind_)];
    text_.reserve(prefix.size() + detail_.size());
    text_.append(prefix).append(detail_);
  }
}

CvError CvError::not_found(std::string d) { return {CvErrorKind::NotFound, std::move(d)}; }
// Takes a kind instead of free text, so that callers can branch on it. The other constructors
// leave date_failure_ at its default, so date_parse_failure() is meaningful only when kind() is
// DateParsing.
CvError CvError::date_parsing(DateParseFailure kind) {
  CvError e(CvErrorKind::DateParsing, std::string(date_parse_failure_text(kind)));
  e.date_failure_ = kind;
  return e;
}
CvError CvError::period_parsing(std::string d) { return {CvErrorKind::PeriodParsing, std::move(d)}; }
CvError CvError::parsing(std::string d) { return {CvErrorKind::Parsing, std::move(d)}; }
CvError CvError::period_operation(std::string d) { return {CvErrorKind::PeriodOperation, std::move(d)}; }
CvError CvError::make_schedule(std::string d) { return {CvErrorKind::MakeSchedule, std::move(d)}; }
CvError CvError::evaluation(std::string d) { return {CvErrorKind::Evaluation, std::move(d)}; }
CvError CvError::serialization(std::string d) { return {CvErrorKind::Serialization, std::move(d)}; }
CvError CvError::deserialization(std::string d) { return {CvErrorKind::Deserialization, std::move(d)}; }
CvError CvError::value_not_set(std::string d) { return {CvErrorKind::ValueNotSet, std::move(d)}; }
CvError CvError::invalid_value(std::string d) { return {CvErrorKind::InvalidValue, std::move(d)}; }
CvError CvError::solver(std::string d) { return {CvErrorKind::Solver, std::move(d)}; }
CvError CvError::not_implemented(std::string d) { return {CvErrorKind::NotImplemented, std::move(d)}; }
CvError CvError::interpolation(std::string d) { return {CvErrorKind::Interpolation, std::move(d)}; }
CvError CvError::node(std::string d) { return {CvErrorKind::Node, std::move(d)}; }
CvError CvError::tape(std::string d) { return {CvErrorKind::Tape, std::move(d)}; }
CvError CvError::ad_real(std::string d) { return {CvErrorKind::ADReal, std::move(d)}; }
CvError CvError::node_not_indexed() { return {CvErrorKind::NodeNotIndexed, std::string()}; }
CvError CvError::unexpected(std::string d) { return {CvErrorKind::Unexpected, std::move(d)}; }
CvError CvError::quote_parsing(std::string d) { return {CvErrorKind::QuoteParsing, std::move(d)}; }
CvError CvError::instrument_resolution(std::string d) {
  return {CvErrorKind::InstrumentResolution, std::move(d)};
}

CvError CvError::plain(std::string text) { return {CvErrorKind::Plain, std::move(text)}; }

// Callable only on an rvalue, so an error held in a variable must be moved into the call. A second
// note replaces the first.
CvError CvError::with_note(std::string note) && {
  note_ = std::move(note);
  return std::move(*this);
}

// For the text "loading" around not_found("x"), the result reads "loading: Not found error: x". A
// note of `inner` stays on `inner`; the new error starts without one.
CvError CvError::context(std::string_view text, CvError inner) {
  CvError e(CvErrorKind::Context, std::string(text));
  e.text_.reserve(text.size() + 2 + inner.text_.size());
  e.text_.append(text).append(": ").append(inner.text_);
  // This move must stay after the append above, which still reads inner.text_.
  e.inner_ = std::make_shared<const CvError>(std::move(inner));
  return e;
}

}  // namespace corvane
