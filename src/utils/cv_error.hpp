// CvError: the one error type of the core library. Every fallible operation either
// returns its result or throws a CvError; its display text (what()) is the only text a
// user ever sees of it, and the Python layer raises CorvaneError with exactly that text.
//
//   throw CvError::invalid_value("Notional must be positive, got " + text);
//   catch (const CvError& e) { throw CvError::context("bootstrapping discount curves", e); }
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// The variants, in declaration order; Context wraps another error under a stage text.
enum class CvErrorKind : std::uint8_t {
  NotFound,
  DateParsing,
  PeriodParsing,
  Parsing,
  PeriodOperation,
  MakeSchedule,
  Evaluation,
  Serialization,
  Deserialization,
  ValueNotSet,
  InvalidValue,
  Solver,
  NotImplemented,
  Interpolation,
  Node,
  Tape,
  ADReal,
  NodeNotIndexed,
  Unexpected,
  QuoteParsing,
  InstrumentResolution,
  Plain,
  Context,
};

// Why a date text did not match its format; each kind has a fixed description.
enum class DateParseFailure : std::uint8_t {
  OutOfRange,
  Impossible,
  NotEnough,
  Invalid,
  TooShort,
  TooLong,
  BadFormat,
};

std::string_view date_parse_failure_text(DateParseFailure kind);

class CvError : public std::exception {
 public:
  static CvError not_found(std::string detail);
  static CvError date_parsing(DateParseFailure kind);
  static CvError period_parsing(std::string detail);
  static CvError parsing(std::string detail);
  static CvError period_operation(std::string detail);
  static CvError make_schedule(std::string detail);
  static CvError evaluation(std::string detail);
  static CvError serialization(std::string detail);
  static CvError deserialization(std::string detail);
  static CvError value_not_set(std::string detail);
  static CvError invalid_value(std::string detail);
  static CvError solver(std::string detail);
  static CvError not_implemented(std::string detail);
  static CvError interpolation(std::string detail);
  static CvError node(std::string detail);
  static CvError tape(std::string detail);
  static CvError ad_real(std::string detail);
  static CvError node_not_indexed();
  static CvError unexpected(std::string detail);
  static CvError quote_parsing(std::string detail);
  static CvError instrument_resolution(std::string detail);
  // An error whose text is its message alone, with no kind in front: for a failure users
  // read as a sentence of its own ("EuropeanSwaption requires a pricer configuration").
  static CvError plain(std::string text);
  // Wraps `inner` under a text saying what was being done; contexts nest to any depth.
  static CvError context(std::string_view text, CvError inner);

  // This error with a note: what the input may have meant, for whoever reads the error (the
  // functions a script can call, beside a call of one it cannot). A note is never part of the
  // text; the Python layer adds it to the exception (add_note), and an error wrapping this
  // one keeps it with the wrapped error (inner()).
  [[nodiscard]] CvError with_note(std::string note) &&;

  CvErrorKind kind() const noexcept { return kind_; }
  // The payload text: the detail, the date-parse description, or the context text.
  const std::string& detail() const noexcept { return detail_; }
  // The wrapped error of a Context, null for every other variant.
  const CvError* inner() const noexcept { return inner_.get(); }
  DateParseFailure date_parse_failure() const noexcept { return date_failure_; }
  // The display text, e.g. "Invalid value error: Notional must be positive".
  const std::string& text() const noexcept { return text_; }
  // The note given by with_note, empty when none was.
  const std::string& note() const noexcept { return note_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  CvError(CvErrorKind kind, std::string detail);

  CvErrorKind kind_;
  DateParseFailure date_failure_ = DateParseFailure::Invalid;
  std::string detail_;
  std::shared_ptr<const CvError> inner_;  // shared so the exception stays copyable; never mutated
  std::string text_;
  std::string note_;
};

}  // namespace corvane
