// RecordReader: the one reader under every record of the library, for JSON text, JSON
// trees and Python dicts (which the binding hands over as JSON trees). A record names
// its fields once, in declaration order; the reader deals with key order, unknown and
// repeated keys, the positional array form and the error messages.
//
//   FxRateRecord FxRateRecord::read(RecordReader& r) {
//     FxRateRecord x;
//     r.read_struct("FxRateRecord", {required_field("base", x.base), required_field("quote", x.quote),
//                                    required_field("rate", x.rate)});
//     return x;
//   }
//   auto rates = read_json_text<std::vector<FxRateRecord>>(text);
//
// Every failure is CvError::deserialization whose detail() is the reader's message, e.g.
// "missing field `rate`", "invalid type: string \"abc\", expected f64" or
// "invalid length 1, expected struct QuoteStoreRecords with 2 elements"; from JSON text
// the message ends in " at line L column C". Failures come in the order the keys are
// read: an unknown (rejected) or repeated key and a bad value where they stand in the
// document, then the first missing required key in declaration order. A NaN or an
// infinity is refused wherever a value is read, named by its key path (keys joined by dots,
// list positions in brackets, so a model's parameter shows its model's tag): "field
// `models[0].model.HullWhite.alpha`: invalid value: floating point `NaN`, expected a
// finite number". A value of the wrong kind is named so too, and an integer too large for 64
// bits by its digits ("field `seed`: invalid value: integer `18446744073709551616`,
// expected a non-negative integer below 2**64"). Record headers only need `class RecordReader;` for their
// `static T read(RecordReader&)`. A key that a record skipping unknown keys passes over is
// noted in the document (RecordDocument::ignored_keys) with the accepted key it most likely
// misspells, for the caller to warn of.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/cv_error.hpp"
#include "utils/ignored_keys.hpp"
#include "utils/json_text.hpp"

namespace corvane {

class RecordDocument;
class RecordReader;

// Where a value comes from, which decides the few rules that differ:
// - JsonText: positions in messages; a record may be an array of its values; an array
//   longer than its record is "trailing characters".
// - JsonValue: a parsed JSON value (no positions); a longer array is "invalid length N,
//   expected fewer elements in array".
// - PythonDict: a normalised Python object (dict, list, str, int, float, bool, None) as a
//   JSON value. A record must be a mapping; a double takes an int or a float (a bool too,
//   as Python's float() does), an integer an int and a flag a bool, as in JSON; a value of
//   the wrong kind is "field `quotes[0].identifier`: unexpected type: 'int' object cannot be
//   converted to 'str'". From every source a value of the wrong kind is led by its key path.
enum class RecordSource : std::uint8_t { JsonText, JsonValue, PythonDict };

// What a record does with keys it does not list: Skip passes over them, noting each in the
// document's ignored_keys() for the caller to report; Reject fails with "unknown field".
enum class UnknownFields : std::uint8_t { Skip, Reject };

// The shapes of a tagged enumeration's variants: what a variant name stands for.
enum class VariantShape : std::uint8_t { Unit, Newtype, Tuple, Struct };

struct VariantSpec {
  std::string_view name;
  VariantShape shape = VariantShape::Unit;
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how the messages list accepted names.
std::string expected_names_text(std::span<const std::string_view> names);

// "`a`", "`a` and `b`", "`a`, `b` and `c`": how the messages list the fields they name.
std::string keys_text(std::span<const std::string_view> keys);

// One field of a record: its key (and aliases), whether it must be present, and where
// its value goes. Made by required_field, optional_field and defaulted_field below.
class RecordField {
 public:
  enum class Presence : std::uint8_t {
    Required,   // missing fails with "missing field `key`"
    Optional,   // std::optional destination: missing or null leaves it empty
    Defaulted,  // missing keeps the destination's value; null is read as the type
  };
  using ReadFn = void (*)(RecordReader&, void*);

  RecordField(std::string_view key, Presence presence, void* destination, ReadFn read)
      : key_(key), presence_(presence), destination_(destination), read_(read) {}

  // Another key accepted for this field; given together with the key it is a duplicate.
  [[nodiscard]] RecordField alias(std::string_view other) const;

  std::string_view key() const { return key_; }
  std::span<const std::string_view> aliases() const { return {aliases_.data(), alias_count_}; }
  Presence presence() const { return presence_; }

 private:
  friend class RecordReader;
  std::string_view key_;
  std::array<std::string_view, 3> aliases_{};
  std::size_t alias_count_ = 0;
  Presence presence_;
  void* destination_;
  ReadFn read_;
};

// A cursor on one value of a document. Records read themselves from it with read_struct;
// other values through the typed readers. Copies are cheap and all refer to the document.
class RecordReader {
 public:
  RecordSource source() const;
  bool is_null() const;

  // Reads the value as a record: an object (or mapping) whose keys name `fields`, or, in
  // JSON, an array of the values in field order whose trailing non-required fields may be
  // left off. Type and length errors name the record ("struct QuoteRecord").
  void read_struct(std::string_view name, std::initializer_list<RecordField> fields,
                   UnknownFields unknown = UnknownFields::Skip);
  // The same for the record carried by a tagged enumeration variant: errors name
  // "struct variant Source::Surface".
  void read_struct_variant(std::string_view name, std::initializer_list<RecordField> fields,
                           UnknownFields unknown = UnknownFields::Skip);

  bool is_string() const;
  bool is_object() const;
  bool is_array() const;
  // An integer or a floating-point number (not a bool).
  bool is_number() const;
  std::string read_string();
  double read_double();
  bool read_bool();
  // An integer within [min, max]; a failure names the field and the range ("field `n_paths`:
  // invalid value: integer `-5`, expected a non-negative integer").
  std::int64_t read_signed(std::int64_t min, std::int64_t max);
  std::uint64_t read_unsigned(std::uint64_t max);

  // The elements of a sequence, in order.
  std::vector<RecordReader> elements();
  struct Entry;
  // The members of a map, in document order.
  std::vector<Entry> entries();

  // An enumeration written by variant name: a string, or a one-key object whose value is
  // null (None in a dict). Returns the index of the name in `names`.
  std::size_t read_unit_variant(std::span<const std::string_view> names);
  // A tagged enumeration: a unit variant by name (as above), any variant as a one-key
  // object {"Name": content}. Returns the variant's index and a reader on its content
  // (the reader is on a null value for a unit variant).
  std::pair<std::size_t, RecordReader> read_variant(std::span<const VariantSpec> variants);

  // The value as it stands, for a record that keeps free-form JSON (model parameters); an
  // object key given twice anywhere in it is "duplicate key `k`".
  JsonNode read_json_tree() const;

  // A failure of this value that the reader's own rules do not cover (a date that does
  // not parse, a validation): the message as it is, with the position in JSON text.
  [[noreturn]] void fail(std::string_view message) const;
  // A CvError raised while reading this value, as the reader's failure: a deserialization
  // error keeps its message, any other error its display text.
  [[noreturn]] void fail_with(const CvError& error) const;
  // "invalid value: <this value>, expected <expected>".
  [[noreturn]] void fail_invalid_value(std::string_view expected) const;
  // "invalid type: <this value>, expected <expected>".
  [[noreturn]] void fail_invalid_type(std::string_view expected) const;
  // fail and fail_invalid_type led by the value's key path, "field `reference_date`: ", where
  // it has one: for a value whose message alone does not say which of a record's fields it
  // was (a date, whose parse error names only the text).
  [[noreturn]] void fail_in_field(std::string_view message) const;
  [[noreturn]] void fail_invalid_type_in_field(std::string_view expected) const;

 private:
  friend class RecordDocument;
  // Where in JSON text a failure of this value is placed.
  enum class ErrorAt : std::uint8_t { ValueEnd, ValueStart, AfterKey, InParent, Nowhere };

  RecordReader(const RecordDocument* document, const JsonNode* node, const JsonNode* parent)
      : document_(document), node_(node), parent_(parent) {}
  RecordReader child(const JsonNode& node) const { return {document_, &node, node_}; }
  // A null under this value: what a unit variant carries.
  RecordReader nothing() const;
  void read_fields(std::string_view expectation, std::string_view name,
                   std::initializer_list<RecordField> fields, UnknownFields unknown);
  [[noreturn]] void raise(std::string message, ErrorAt at) const;
  // Refuses a NaN or an infinity, naming its key path; any other value passes.
  void refuse_non_finite() const;
  // "models[0].model.HullWhite.alpha": where this value stands, empty for the root.
  std::string key_path() const;
  // "field `{key path}`: " before `message`, or the message alone at the root.
  std::string in_field(std::string message) const;
  [[noreturn]] void raise_at_offset(std::string message, std::size_t consumed) const;
  ErrorAt type_error_place() const;
  // A value of the wrong kind, led by its key path: "unexpected type: 'str' object cannot be
  // converted to 'float'" from a dict, "invalid type: ..., expected {expected}" otherwise.
  [[noreturn]] void type_mismatch(std::string_view expected, std::string_view python_kind) const;
  [[noreturn]] void integer_out_of_range(std::string_view range) const;
  // An integer too large for 64 bits, which the document holds as a float with its digits.
  bool is_integer_beyond_64_bits() const;
  std::string describe() const;

  const RecordDocument* document_;
  const JsonNode* node_;
  const JsonNode* parent_;
};

struct RecordReader::Entry {
  std::string_view key;
  RecordReader value;
  // A failure of the key (a date key that does not parse), positioned at the key.
  [[noreturn]] void fail_key(std::string_view message) const;
};

// A parsed input: JSON text, a JSON tree or a Python dict's JSON tree, ready to be read.
class RecordDocument {
 public:
  // Syntax errors (with their position) are thrown here; a tree deeper than kMaxJsonDepth
  // is "recursion limit exceeded", one of more than `max_values` values "document too
  // large: more than 4000000 values" (with the default kMaxJsonValues).
  static RecordDocument from_json_text(std::string_view text, std::size_t max_values = kMaxJsonValues);
  static RecordDocument from_json_value(JsonNode value, std::size_t max_values = kMaxJsonValues);
  static RecordDocument from_python(JsonNode value, std::size_t max_values = kMaxJsonValues);

  RecordDocument(RecordDocument&&) noexcept;
  RecordDocument& operator=(RecordDocument&&) noexcept;
  ~RecordDocument();

  RecordReader root() const;
  // After the root was read: JSON text may hold nothing but white space after it.
  void finish() const;
  // The keys that records skipping unknown keys passed over so far, in document order.
  const IgnoredKeys& ignored_keys() const;

  struct State;
  const State& state() const { return *state_; }

 private:
  friend class RecordReader;
  explicit RecordDocument(std::unique_ptr<State> state);
  // Reading notes what it passed over: the document itself does not change.
  void note_ignored_key(std::string_view record, std::string_view key,
                        std::span<const std::string_view> accepted) const;
  std::unique_ptr<State> state_;
};

// ---- Reading typed values ----------------------------------------------------------

// The readers of a type T, in the order they are tried:
//   read_value(RecordReader&, std::type_identity<T>) -> T, found by argument-dependent
//     lookup (the hook for enumerations and types the library does not own);
//   bool, numbers, std::string, std::optional, std::vector, std::map (keys as text);
//   static T T::read(RecordReader&)  (records).
// A type with none of these does not compile. A type's hook must be declared beside the
// type (in its header or one included with it), so that every record reads it the same
// way; read_parsed below serves read_value hooks of values written as text.
// Map keys are text, or have the argument-dependent hook
//   read_key_value(std::string_view, std::type_identity<K>) -> K.
template <class T>
concept HasReadValueHook = requires(RecordReader& r) {
  { read_value(r, std::type_identity<T>{}) } -> std::convertible_to<T>;
};
template <class T>
concept ReadsItself = requires(RecordReader& r) {
  { T::read(r) } -> std::convertible_to<T>;
};
template <class K>
concept HasKeyHook = requires(std::string_view key) {
  { read_key_value(key, std::type_identity<K>{}) } -> std::convertible_to<K>;
};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};

template <class T> T read_as(RecordReader& r);

// A map key given as text, read as K.
template <class K>
K read_key(const RecordReader::Entry& entry) {
  if constexpr (std::is_same_v<K, std::string>) {
    return std::string(entry.key);
  } else if constexpr (HasKeyHook<K>) {
    try {
      return read_key_value(entry.key, std::type_identity<K>{});
    } catch (const CvError& e) {
      entry.fail_key(e.kind() == CvErrorKind::Deserialization ? e.detail() : e.text());
    }
  } else {
    static_assert(HasKeyHook<K>, "map keys are text or have read_key_value");
  }
}

void fail_duplicate_map_key(const RecordReader::Entry& entry);

template <class T>
T read_as(RecordReader& r) {
  if constexpr (HasReadValueHook<T>) {
    return read_value(r, std::type_identity<T>{});
  } else if constexpr (std::is_same_v<T, bool>) {
    return r.read_bool();
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(r.read_double());
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<T>(r.read_signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(r.read_unsigned(std::numeric_limits<T>::max()));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return r.read_string();
  } else if constexpr (IsOptional<T>::value) {
    if (r.is_null()) return T();
    return T(read_as<typename T::value_type>(r));
  } else if constexpr (IsVector<T>::value) {
    auto elements = r.elements();
    T out;
    out.reserve(elements.size());
    for (auto& element : elements) out.push_back(read_as<typename T::value_type>(element));
    return out;
  } else if constexpr (IsMap<T>::value) {
    T out;
    for (auto& entry : r.entries()) {
      auto key = read_key<typename T::key_type>(entry);
      auto value = read_as<typename T::mapped_type>(entry.value);
      // A key given twice would silently drop one of the two values.
      if (!out.emplace(std::move(key), std::move(value)).second) fail_duplicate_map_key(entry);
    }
    return out;
  } else if constexpr (ReadsItself<T>) {
    return T::read(r);
  } else {
    static_assert(ReadsItself<T>,
                  "no reader for this type: declare T::read or a read_value hook, or include the header "
                  "declaring its hook (e.g. time/date_json.hpp for Date and Period)");
  }
}

// A value written as text and read by T::parse(std::string_view), for read_value hooks:
// a CvError from parse becomes the reader's failure (see RecordReader::fail_with).
template <class T>
T read_parsed(RecordReader& r) {
  const std::string text = r.read_string();
  try {
    return T::parse(text);
  } catch (const CvError& e) {
    r.fail_with(e);
  }
}

template <class T>
RecordField required_field(std::string_view key, T& destination) {
  return {key, RecordField::Presence::Required, &destination,
          [](RecordReader& r, void* d) { *static_cast<T*>(d) = read_as<T>(r); }};
}
// A required value kept in an optional slot, for types without a default constructor.
template <class T>
RecordField required_field(std::string_view key, std::optional<T>& destination) {
  return {key, RecordField::Presence::Required, &destination,
          [](RecordReader& r, void* d) { static_cast<std::optional<T>*>(d)->emplace(read_as<T>(r)); }};
}
template <class T>
RecordField optional_field(std::string_view key, std::optional<T>& destination) {
  return {key, RecordField::Presence::Optional, &destination,
          [](RecordReader& r, void* d) { static_cast<std::optional<T>*>(d)->emplace(read_as<T>(r)); }};
}
// `destination` holds the default when the key is missing.
template <class T>
RecordField defaulted_field(std::string_view key, T& destination) {
  return {key, RecordField::Presence::Defaulted, &destination,
          [](RecordReader& r, void* d) { *static_cast<T*>(d) = read_as<T>(r); }};
}

// ---- Entry points ------------------------------------------------------------------

template <class T>
T read_document(const RecordDocument& document) {
  RecordReader root = document.root();
  T value = read_as<T>(root);
  document.finish();
  return value;
}

// One JSON document holding a T, with nothing but white space after it.
template <class T>
T read_json_text(std::string_view text) {
  return read_document<T>(RecordDocument::from_json_text(text));
}
template <class T>
T read_json_value(JsonNode value) {
  return read_document<T>(RecordDocument::from_json_value(std::move(value)));
}
// A normalised Python object as the binding converts it (see RecordSource::PythonDict).
template <class T>
T read_python_value(JsonNode value) {
  return read_document<T>(RecordDocument::from_python(std::move(value)));
}

}  // namespace corvane
