#include "utils/record_reader.hpp"

#include <cmath>
#include <limits>

#include "utils/json_errors.hpp"
#include "utils/json_text.hpp"
#include "utils/utf8.hpp"

namespace corvane {

struct RecordDocument::State {
  RecordSource source = RecordSource::JsonText;
  std::string text;  // JSON text only: positions are computed from it
  JsonNode root;
  std::size_t trailing = 0;
  IgnoredKeys ignored;
};

namespace {

using Kind = JsonNode::Kind;

const JsonNode kNullNode{};

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_blank(text[at])) ++at;
  return at;
}

std::string_view python_type_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "NoneType";
    case Kind::Bool: return "bool";
    case Kind::Int:
    case Kind::UInt: return "int";
    case Kind::Float: return "float";
    case Kind::String: return "str";
    case Kind::Array: return "list";
    case Kind::Object: return "dict";
  }
  return "object";
}

// What an integer field takes, in words: "a non-negative integer" for a count or a seed,
// else its bounds.
std::string integer_range_text(std::int64_t min, std::uint64_t max) {
  if (min == 0 && max == std::numeric_limits<std::uint64_t>::max()) return "a non-negative integer";
  return "an integer from " + std::to_string(min) + " to " + std::to_string(max);
}

bool is_container(Kind kind) { return kind == Kind::Array || kind == Kind::Object; }

// A tree built elsewhere (from Python data) meets the limits the parser keeps for text.
void count_values(const JsonNode& node, int depth, std::size_t max_values, std::size_t& values) {
  if (++values > max_values) throw CvError::deserialization(too_many_json_values_message(max_values));
  if (!is_container(node.kind)) return;
  if (depth + 1 >= kMaxJsonDepth) throw CvError::deserialization("recursion limit exceeded");
  for (const auto& item : node.items) count_values(item, depth + 1, max_values, values);
}

void check_tree_limits(const JsonNode& node, std::size_t max_values) {
  std::size_t values = 0;
  count_values(node, 0, max_values, values);
}

// Appends to `path` the steps from `at` down to `target` and says whether it is below `at`.
// The depth is bounded by the document's own limit (kMaxJsonDepth).
bool path_to(const JsonNode& at, const JsonNode* target, std::string& path) {
  if (&at == target) return true;
  if (!is_container(at.kind)) return false;
  const std::size_t before = path.size();
  for (std::size_t k = 0; k < at.items.size(); ++k) {
    if (at.kind == Kind::Object) {
      if (!path.empty()) path += '.';
      path += at.keys[k];
    } else {
      path += '[' + std::to_string(k) + ']';
    }
    if (path_to(at.items[k], target, path)) return true;
    path.resize(before);
  }
  return false;
}


}  // namespace

// ---- RecordReader --------------------------------------------------------------------

RecordSource RecordReader::source() const { return document_->state().source; }

RecordReader RecordReader::nothing() const { return {document_, &kNullNode, node_}; }

bool RecordReader::is_null() const { return node_->kind == Kind::Null; }

std::string RecordReader::key_path() const {
  std::string path;
  if (!path_to(document_->state().root, node_, path)) path.clear();
  return path;
}

std::string RecordReader::in_field(std::string message) const {
  if (const std::string path = key_path(); !path.empty()) message = "field `" + path + "`: " + message;
  return message;
}

void RecordReader::refuse_non_finite() const {
  if (node_->kind != Kind::Float || std::isfinite(node_->float_value)) return;
  // A non-finite market input would only come back as a non-finite price, so it is refused
  // where it enters; the path says which of a record's many numbers it was.
  raise(in_field("invalid value: " + describe() + ", expected a finite number"), ErrorAt::ValueEnd);
}

std::string RecordReader::describe() const {
  switch (node_->kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return node_->boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Int: return "integer `" + std::to_string(node_->int_value) + "`";
    case Kind::UInt: return "integer `" + std::to_string(node_->uint_value) + "`";
    case Kind::Float:
      if (!node_->text.empty()) return "integer `" + node_->text + "`";
      return "floating point `" + json_float_text(node_->float_value) + "`";
    case Kind::String: return "string " + debug_quoted(node_->text);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

RecordReader::ErrorAt RecordReader::type_error_place() const {
  // A scalar has been read whole when its kind is known; a container only peeked at.
  return is_container(node_->kind) ? ErrorAt::ValueStart : ErrorAt::ValueEnd;
}

void RecordReader::raise_at_offset(std::string message, std::size_t consumed) const {
  const auto& state = document_->state();
  if (state.source == RecordSource::JsonText) message += json_position(state.text, consumed);
  throw CvError::deserialization(std::move(message));
}

void RecordReader::raise(std::string message, ErrorAt at) const {
  const auto& state = document_->state();
  if (state.source != RecordSource::JsonText || at == ErrorAt::Nowhere || node_ == &kNullNode) {
    throw CvError::deserialization(std::move(message));
  }
  const std::string_view text = state.text;
  std::size_t consumed = 0;
  switch (at) {
    case ErrorAt::ValueEnd: consumed = node_->end; break;
    case ErrorAt::ValueStart: consumed = node_->begin; break;
    case ErrorAt::AfterKey: consumed = skip_blanks(text, node_->key_end); break;
    case ErrorAt::InParent: {
      // A failure found after the value was read is placed where the enclosing container
      // stood then: past the blanks, and past its closing bracket if that came next.
      if (parent_ == nullptr) throw CvError::deserialization(std::move(message));
      consumed = skip_blanks(text, node_->end);
      if (consumed < text.size()) {
        const char next = text[consumed];
        if ((parent_->kind == Kind::Object && next == '}') || (parent_->kind == Kind::Array && next == ']')) {
          ++consumed;
        } else if (parent_->kind == Kind::Array && next == ',') {
          consumed = skip_blanks(text, consumed + 1);
        }
      }
      break;
    }
    case ErrorAt::Nowhere: break;
  }
  raise_at_offset(std::move(message), consumed);
}

// A value of the wrong kind is named by its field: a record holds many numbers and texts, and
// a dict's message carries no position to find the one at fault. A dict's value is named as
// Python names it; a bool is an int to Python, but True paths or a False seed is a slip that
// the file refuses as `true`, and a dict refuses it too.
void RecordReader::type_mismatch(std::string_view expected, std::string_view python_kind) const {
  refuse_non_finite();
  if (source() == RecordSource::PythonDict) {
    raise(in_field("unexpected type: '" + std::string(python_type_name(node_->kind)) +
                   "' object cannot be converted to '" + std::string(python_kind) + "'"),
          ErrorAt::Nowhere);
  }
  fail_invalid_type_in_field(expected);
}

void RecordReader::fail(std::string_view message) const { raise(std::string(message), ErrorAt::InParent); }

void RecordReader::fail_with(const CvError& error) const {
  std::string message = error.kind() == CvErrorKind::Deserialization ? error.detail() : error.text();
  // A type's own parser or check may report a wrong kind or value the way the reader does, so the
  // message is placed where the reader would place it.
  const bool about_value = message.starts_with("invalid type: ") || message.starts_with("invalid value: ");
  raise(std::move(message), about_value ? type_error_place() : ErrorAt::InParent);
}

JsonNode RecordReader::read_json_tree() const {
  reject_duplicate_keys(*node_, document_->state().text);
  return *node_;
}

void RecordReader::fail_invalid_value(std::string_view expected) const {
  raise("invalid value: " + describe() + ", expected " + std::string(expected), type_error_place());
}

void RecordReader::fail_invalid_type(std::string_view expected) const {
  refuse_non_finite();
  raise("invalid type: " + describe() + ", expected " + std::string(expected), type_error_place());
}

void RecordReader::fail_in_field(std::string_view message) const {
  raise(in_field(std::string(message)), ErrorAt::InParent);
}

void RecordReader::fail_invalid_type_in_field(std::string_view expected) const {
  refuse_non_finite();
  raise(in_field("invalid type: " + describe() + ", expected " + std::string(expected)), type_error_place());
}

bool RecordReader::is_string() const { return node_->kind == Kind::String; }

bool RecordReader::is_object() const { return node_->kind == Kind::Object; }

bool RecordReader::is_array() const { return node_->kind == Kind::Array; }

bool RecordReader::is_number() const {
  return node_->kind == Kind::Int || node_->kind == Kind::UInt || node_->kind == Kind::Float;
}

std::string RecordReader::read_string() {
  if (node_->kind != Kind::String) type_mismatch("a string", "str");
  return node_->text;
}

double RecordReader::read_double() {
  const bool from_python = source() == RecordSource::PythonDict;
  switch (node_->kind) {
    case Kind::Float:
      refuse_non_finite();
      return node_->float_value;
    case Kind::Int: return static_cast<double>(node_->int_value);
    case Kind::UInt: return static_cast<double>(node_->uint_value);
    case Kind::Bool:
      if (from_python) return node_->boolean ? 1.0 : 0.0;  // Python's float(True)
      break;
    default: break;
  }
  type_mismatch("f64", "float");
}

bool RecordReader::read_bool() {
  if (node_->kind == Kind::Bool) return node_->boolean;
  // A dict's flag takes a bool only, as a file's takes true or false: Python's truth value
  // would read "false", "no" and 0.5 as the flag set, and a dict and its JSON text would
  // mean different things.
  type_mismatch("a boolean", "bool");
}

void RecordReader::integer_out_of_range(std::string_view range) const {
  raise(in_field("invalid value: " + describe() + ", expected " + std::string(range)), type_error_place());
}

bool RecordReader::is_integer_beyond_64_bits() const { return node_->kind == Kind::Float && !node_->text.empty(); }

std::int64_t RecordReader::read_signed(std::int64_t min, std::int64_t max) {
  const auto range = [&] { return integer_range_text(min, static_cast<std::uint64_t>(max)); };
  switch (node_->kind) {
    case Kind::Int:
      if (node_->int_value < min || node_->int_value > max) integer_out_of_range(range());
      return node_->int_value;
    case Kind::UInt:
      if (node_->uint_value > static_cast<std::uint64_t>(max)) integer_out_of_range(range());
      return static_cast<std::int64_t>(node_->uint_value);
    default: break;
  }
  if (is_integer_beyond_64_bits()) integer_out_of_range(range());
  type_mismatch(range(), "int");
}

std::uint64_t RecordReader::read_unsigned(std::uint64_t max) {
  const auto range = [&] { return integer_range_text(0, max); };
  switch (node_->kind) {
    case Kind::Int: integer_out_of_range(range());
    case Kind::UInt:
      if (node_->uint_value > max) integer_out_of_range(range());
      return node_->uint_value;
    default: break;
  }
  // An integer is what was given: the range says how far it may go.
  if (is_integer_beyond_64_bits()) {
    integer_out_of_range(max == std::numeric_limits<std::uint64_t>::max() ? range() + " below 2**64" : range());
  }
  type_mismatch(range(), "int");
}

std::vector<RecordReader> RecordReader::elements() {
  if (node_->kind != Kind::Array) type_mismatch("a sequence", "Sequence");
  std::vector<RecordReader> out;
  out.reserve(node_->items.size());
  for (const auto& item : node_->items) out.push_back(child(item));
  return out;
}

std::vector<RecordReader::Entry> RecordReader::entries() {
  if (node_->kind != Kind::Object) type_mismatch("a map", "Mapping");
  std::vector<Entry> out;
  out.reserve(node_->items.size());
  for (std::size_t k = 0; k < node_->items.size(); ++k) out.push_back({node_->keys[k], child(node_->items[k])});
  return out;
}

void RecordReader::Entry::fail_key(std::string_view message) const {
  value.raise(std::string(message), ErrorAt::AfterKey);
}

void fail_duplicate_map_key(const RecordReader::Entry& entry) {
  entry.fail_key("duplicate key `" + std::string(entry.key) + "`");
}


// ---- RecordDocument ------------------------------------------------------------------

RecordDocument::RecordDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
RecordDocument::RecordDocument(RecordDocument&&) noexcept = default;
RecordDocument& RecordDocument::operator=(RecordDocument&&) noexcept = default;
RecordDocument::~RecordDocument() = default;

RecordDocument RecordDocument::from_json_text(std::string_view text, std::size_t max_values) {
  auto state = std::make_unique<State>();
  state->source = RecordSource::JsonText;
  state->text.assign(text);
  try {
    state->root = parse_json_node(state->text, state->trailing, max_values);
  } catch (const JsonSyntaxError& e) {
    throw CvError::deserialization(e.what() + json_position(state->text, e.offset()));
  }
  return RecordDocument(std::move(state));
}

RecordDocument RecordDocument::from_json_value(JsonNode value, std::size_t max_values) {
  check_tree_limits(value, max_values);
  auto state = std::make_unique<State>();
  state->source = RecordSource::JsonValue;
  state->root = std::move(value);
  return RecordDocument(std::move(state));
}

RecordDocument RecordDocument::from_python(JsonNode value, std::size_t max_values) {
  check_tree_limits(value, max_values);
  auto state = std::make_unique<State>();
  state->source = RecordSource::PythonDict;
  state->root = std::move(value);
  return RecordDocument(std::move(state));
}

RecordReader RecordDocument::root() const { return {this, &state_->root, nullptr}; }

const IgnoredKeys& RecordDocument::ignored_keys() const { return state_->ignored; }

void RecordDocument::note_ignored_key(std::string_view record, std::string_view key,
                                      std::span<const std::string_view> accepted) const {
  state_->ignored.add(record, key, accepted);
}

void RecordDocument::finish() const {
  if (state_->source == RecordSource::JsonText && state_->trailing < state_->text.size()) {
    throw CvError::deserialization("trailing characters" + json_position(state_->text, state_->trailing + 1));
  }
}

}  // namespace corvane
