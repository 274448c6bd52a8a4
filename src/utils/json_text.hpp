// The library's one JSON tree, JsonNode, for reading and for writing. Reading: a strict
// parser that keeps every object member (a repeated key included) and the byte offsets of
// each value, so that a reader can say where in the text a record went wrong. It rejects
// invalid UTF-8, lone surrogate escapes and nesting deeper than the reader's limit instead
// of passing them on. Writing: records build a tree with the json_* makers below, and
// json_dump gives its compact text (the text of every JSON file the library writes).
//
//   JsonNode doc = parse_json_text(R"({"rate": 1.0842})");
//   JsonNode out = json_object();
//   add_member(out, "rate", json_number(1.0842));
//   json_dump(out);  // {"rate":1.0842}
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Containers nested this deep are refused: a hostile file must not exhaust the stack.
inline constexpr int kMaxJsonDepth = 128;
// A document holds at most this many values. The tree takes about a hundred bytes per
// value, so without a bound a file of short values ("[0,0,0,...]") would take some
// sixty times its size in memory; four million values is far beyond any market-data or
// configuration file.
inline constexpr std::size_t kMaxJsonValues = 4'000'000;

struct JsonNode {
  enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t int_value = 0;    // Kind::Int: negative integers
  std::uint64_t uint_value = 0;  // Kind::UInt: non-negative integers
  double float_value = 0.0;      // Kind::Float, and integers beyond 64 bits
  // Kind::String; for Kind::Float, the digits of an integer beyond 64 bits (empty for any
  // other number), so that a message can say which integer was given.
  std::string text;
  std::vector<JsonNode> items;   // array elements, or object member values
  std::vector<std::string> keys; // object member keys, parallel to items
  // Byte offsets into the source text (zero for values not read from text): the first
  // byte of the value, one past its last byte, and for an object member one past the
  // closing quote of its key.
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t key_end = 0;
};

// A syntax error: the message and the number of bytes consumed when it was found, from
// which json_position gives the line and column.
class JsonSyntaxError : public std::runtime_error {
 public:
  JsonSyntaxError(const std::string& message, std::size_t offset)
      : std::runtime_error(message), offset_(offset) {}
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

// The white space JSON allows between tokens: space, line feed, tab and carriage return.
constexpr bool is_json_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Parses one JSON value at the start of `text` (after white space). `trailing` receives
// the offset of the first non-blank byte after it, or text.size() when there is none. More
// than `max_values` values is "document too large: more than {max_values} values".
JsonNode parse_json_node(std::string_view text, std::size_t& trailing, std::size_t max_values = kMaxJsonValues);

// "document too large: more than {max_values} values".
std::string too_many_json_values_message(std::size_t max_values);

// " at line L column C" for `consumed` bytes of `text`: the line counts line feeds, the
// column counts the bytes consumed on the last line (so 0 before the first byte).
std::string json_position(std::string_view text, std::size_t consumed);

// The whole text as one JSON value; a syntax error, text after the value, or a key given
// twice in one object is a CvError (Deserialization) ending in the position.
JsonNode parse_json_text(std::string_view text);

// Throws CvError (Deserialization) "duplicate key `k`" for the first object key given twice
// anywhere in `node`, in document order, with its position when the tree's source `text`
// is given: a consumer that keeps one value per key would silently lose the other.
void reject_duplicate_keys(const JsonNode& node, std::string_view text = {});

// Makers of a tree to write; its offsets stay zero.
JsonNode json_null();
JsonNode json_bool(bool value);
JsonNode json_number(double value);
JsonNode json_integer(std::int64_t value);
JsonNode json_unsigned(std::uint64_t value);
JsonNode json_string(std::string text);
JsonNode json_array(std::vector<JsonNode> items = {});
JsonNode json_string_array(const std::vector<std::string>& texts);
JsonNode json_object();
// Appends a member to an object (writers name each key once).
void add_member(JsonNode& object, std::string key, JsonNode value);

// Compact JSON text: no blanks, members in their order, numbers as the shortest text that
// reads back to the same double ("1.0", "0.0001", "1e-05"), strings escaped as JSON needs.
std::string json_dump(const JsonNode& node);

}  // namespace corvane
