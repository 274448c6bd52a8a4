/*
 * Reads JSON text into a tree of JsonNode by recursive descent, and writes such a tree through
 * nlohmann. Parser moves one cursor over the text and reports failures as a count of consumed
 * bytes, which parse_json_text turns into a line and column. That function also refuses text after
 * the document and repeated keys; parse_json_node leaves both to its caller and only reports where
 * the document ended. Besides standard JSON, the parser accepts NaN, Infinity and -Infinity.
 */
#include "utils/json_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_set>

#include "utils/cv_error.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// Messages follow the wording users of JSON tooling already know, so that an error in a
// market-data file reads the same whichever tool first complained about it.
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Encodes a code point in one to four bytes: the first carries the top bits, each further one six
// more, so 0x20AC becomes E2 82 AC. Nothing is checked here; parse_escape passes no surrogate and
// nothing above 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Holds only a view, so the text must outlive the parser. i_ is the next unread byte, and peek()
// does not test for the end: each use must follow a check that a byte is left. One instance reads
// one document, as neither counter is reset.
class Parser {
 public:
  Parser(std::string_view text, std::size_t max_values) : s_(text), max_values_(max_values) {}

  JsonNode parse_document(std::size_t& trailing) {
    JsonNode root = parse_value(0);
    skip_blanks();
    // Set after the blanks, so a value equal to the text's size means that nothing but blanks
    // followed the document. It is left untouched when parsing throws.
    trailing = i_;
    return root;
  }

 private:
  // `consumed` includes the offending byte and is therefore one more than its index. json_position
  // relies on this to give columns that start at 1.
  [[noreturn]] void fail_consumed(const char* message, std::size_t consumed) const {
    throw JsonSyntaxError(message, consumed);
  }
  // An error about the byte at `at`: the position names that byte.
  [[noreturn]] void fail_at(const char* message, std::size_t at) const {
    fail_consumed(message, std::min(s_.size(), at + 1));
  }
  [[noreturn]] void fail_eof(const char* message) const { fail_consumed(message, s_.size()); }

  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  void skip_blanks() {
    while (!at_end() && is_json_blank(peek())) ++i_;
  }

  // `depth` is the number of arrays and objects already open around the value. Blanks are skipped
  // before `begin` is taken, so begin and end enclose the value's own bytes only.
  JsonNode parse_value(int depth) {
    skip_blanks();
    if (at_end()) fail_eof(kEofValue);
    // Containers count as well as their members, but keys do not: `{"a":[1,2]}` is four values.
    // Exactly max_values_ are accepted, and the check comes before the node is built, so the tree
    // cannot outgrow the limit.
    if (++values_ > max_values_) {
      throw JsonSyntaxError(too_many_json_values_message(max_values_), std::min(s_.size(), i_ + 1));
    }
    JsonNode node;
    node.begin = i_;
    switch (peek()) {
      // Only the word is checked, because a fresh node is already null.
      case 'n': expect_word("null"); break;
      case 't':
        expect_word("true");
        node.kind = JsonNode::Kind::Bool;
        node.boolean = true;
        break;
      case 'f':
        expect_word("false");
        node.kind = JsonNode::Kind::Bool;
        break;
      case '"':
        node.kind = JsonNode::Kind::String;
        node.text = parse_string();
        break;
      case '[': parse_array(node, depth + 1); break;
      case '{': parse_object(node, depth + 1); break;
      case 'N':
        expect_word("NaN");
        node.kind = JsonNode::Kind::Float;
        node.float_value = std::numeric_limits<double>::quiet_NaN();
        break;
      case 'I':
        expect_word("Infinity");
        node.kind = JsonNode::Kind::Float;
        node.float_value = std::numeric_limits<double>::infinity();
        break;
      default:
        // The second byte decides: `-I` can only begin -Infinity, while `-x` goes to parse_number
        // and fails there as an invalid number.
        if (peek() == '-' && i_ + 1 < s_.size() && s_[i_ + 1] == 'I') {
          expect_word("-Infinity");
          node.kind = JsonNode::Kind::Float;
          node.float_value = -std::numeric_limits<double>::infinity();
        } else if (peek() == '-' || is_digit(peek())) {
          parse_number(node);
        } else {
          fail_at(kExpectedValue, i_);
        }
    }
    node.end = i_;
    return node;
  }

  // Compares byte by byte so that the error names the first wrong one: `nulx` fails at the `x`,
  // `nul` as an end of input. What follows the word is left to the caller, so the `x` of `nullx`
  // surfaces as a missing separator or as trailing characters.
  void expect_word(std::string_view word) {
    for (char c : word) {
      if (at_end()) fail_eof(kEofValue);
      if (peek() != c) fail_at(kExpectedIdent, i_);
      ++i_;
    }
  }

  void check_depth(int depth) const {
    // The outermost container has depth 1, so kMaxJsonDepth - 1 levels pass and the next is
    // refused at its opening bracket. The limit bounds the recursion here and also in the later
    // walks over a parsed tree.
    if (depth >= kMaxJsonDepth) fail_at(kRecursionLimit, i_);
  }

  void parse_array(JsonNode& node, int depth) {
    check_depth(depth);
    node.kind = JsonNode::Kind::Array;
    ++i_;
    skip_blanks();
    // The empty array is settled before the loop, since parse_value would refuse the `]`.
    if (!at_end() && peek() == ']') {
      ++i_;
      return;
    }
    for (;;) {
      node.items.push_back(parse_value(depth));
      skip_blanks();
      if (at_end()) fail_eof(kEofList);
      if (peek() == ']') {
        ++i_;
        return;
      }
      if (peek() != ',') fail_at("expected `,` or `]`", i_);
      ++i_;
      skip_blanks();
      // Without this test `[1,]` would fail in parse_value as "expected value". If the text ends
      // after the comma, the loop goes on and parse_value reports the end of input.
      if (!at_end() && peek() == ']') fail_at("trailing comma", i_);
    }
  }

  // keys[k] names items[k], so the two vectors must grow together. Repeated keys are kept here;
  // reject_duplicate_keys finds them later.
  void parse_object(JsonNode& node, int depth) {
    check_depth(depth);
    node.kind = JsonNode::Kind::Object;
    ++i_;
    skip_blanks();
    if (!at_end() && peek() == '}') {
      ++i_;
      return;
    }
    for (;;) {
      skip_blanks();
      if (at_end()) fail_eof(kEofObject);
      if (peek() != '"') fail_at("key must be a string", i_);
      std::string key = parse_string();
      // Taken right behind the closing quote, before blanks and the value move the cursor, so that
      // a duplicate-key message points at the key and not at its value.
      const std::size_t key_end = i_;
      skip_blanks();
      if (at_end()) fail_eof(kEofObject);
      if (peek() != ':') fail_at("expected `:`", i_);
      ++i_;
      JsonNode value = parse_value(depth);
      value.key_end = key_end;
      node.keys.push_back(std::move(key));
      node.items.push_back(std::move(value));
      skip_blanks();
      if (at_end()) fail_eof(kEofObject);
      if (peek() == '}') {
        ++i_;
        return;
      }
      if (peek() != ',') fail_at("expected `,` or `}`", i_);
      ++i_;
      skip_blanks();
      if (!at_end() && peek() == '}') fail_at("trailing comma", i_);
    }
  }

  std::uint32_t parse_hex4() {
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) fail_eof(kEofString);
      const char c = peek();
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail_at(kInvalidEscape, i_);
      }
      value = value * 16 + digit;
      ++i_;
    }
    return value;
  }

  void parse_escape(std::string& out) {
    if (at_end()) fail_eof(kEofString);
    const char c = peek();
    // The backslash was consumed by parse_string. Stepping over the letter before the switch makes
    // i_ the consumed count that names this letter if the escape is unknown.
    ++i_;
    switch (c) {
      case '"': out.push_back('"'); return;
      case '\\': out.push_back('\\'); return;
      case '/': out.push_back('/'); return;
      case 'b': out.push_back('\b'); return;
      case 'f': out.push_back('\f'); return;
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'u': break;
      default: fail_consumed(kInvalidEscape, i_);
    }
    std::uint32_t cp = parse_hex4();
    // A trailing surrogate is valid only as the second half of a pair, which is read further down,
    // so one met first is refused.
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail_consumed(kInvalidCodePoint, i_);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A leading surrogate is only half a character: without its trailing half the text
      // cannot be held as UTF-8 at all, so it is refused rather than mangled.
      if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
        fail_consumed(kLoneSurrogate, std::min(s_.size(), i_ + 1));
      }
      i_ += 2;
      const std::uint32_t low = parse_hex4();
      if (low < 0xDC00 || low > 0xDFFF) fail_consumed(kLoneSurrogate, i_);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
  }

  // The caller has already seen the opening quote. The result holds the decoded text, with escapes
  // resolved and other characters copied unchanged.
  std::string parse_string() {
    ++i_;  // opening quote
    std::string out;
    for (;;) {
      if (at_end()) fail_eof(kEofString);
      const char c = peek();
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c == '\\') {
        ++i_;
        parse_escape(out);
      } else if (byte < 0x20) {
        fail_at(kControlCharacter, i_);
      } else if (byte < 0x80) {
        out.push_back(c);
        ++i_;
      } else {
        // Characters beyond ASCII are copied whole, and a length of zero is treated as malformed
        // text, so no broken sequence enters the node.
        const std::size_t len = utf8_char_length(s_, i_);
        if (len == 0) fail_at(kInvalidCodePoint, i_);
        out.append(s_.substr(i_, len));
        i_ += len;
      }
    }
  }

  void scan_digits() {
    while (!at_end() && is_digit(peek())) ++i_;
  }

  // One or more digits must come next.
  void require_digit() {
    if (at_end()) fail_eof(kEofValue);
    if (!is_digit(peek())) fail_at(kInvalidNumber, i_);
  }

  // Checks the grammar by hand first and converts afterwards, because from_chars alone would
  // accept forms such as `012`. The kind follows from the spelling: `5` becomes UInt, `-5` Int,
  // and `5.0` or `5e0` Float.
  void parse_number(JsonNode& node) {
    const std::size_t start = i_;
    const bool negative = peek() == '-';
    if (negative) ++i_;
    require_digit();
    // A leading zero must be the whole integer part: `0.5` passes, `012` fails at the `1`.
    if (peek() == '0') {
      ++i_;
      if (!at_end() && is_digit(peek())) fail_at(kInvalidNumber, i_);
    } else {
      scan_digits();
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      ++i_;
      require_digit();
      scan_digits();
      is_float = true;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      require_digit();
      scan_digits();
      is_float = true;
    }
    const std::string_view literal = s_.substr(start, i_ - start);
    if (!is_float) {
      // The sign is cut off because from_chars does not accept a minus for an unsigned type.
      const std::string_view digits = negative ? literal.substr(1) : literal;
      std::uint64_t magnitude = 0;
      const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (ec == std::errc() && p == digits.data() + digits.size()) {
        if (!negative) {
          node.kind = JsonNode::Kind::UInt;
          node.uint_value = magnitude;
          return;
        }
        // "-0" is kept as the float -0.0, so that its sign survives.
        if (magnitude != 0 && magnitude <= std::uint64_t{1} << 63) {
          node.kind = JsonNode::Kind::Int;
          // The magnitude 2^63 has no positive counterpart in int64_t, so it cannot be cast and
          // negated like the others and is mapped to the minimum directly.
          node.int_value = magnitude == std::uint64_t{1} << 63
                               ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
          return;
        }
      }
      // Integers beyond 64 bits are read as floats, as JSON numbers generally are; their
      // digits are kept for messages ("-0" is no such integer).
      if (ec != std::errc() || magnitude != 0) node.text.assign(literal);
    }
    node.kind = JsonNode::Kind::Float;
    node.float_value = parse_float(literal);
  }

  double parse_float(std::string_view literal) const {
    double value = 0.0;
    const auto [p, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    // On a range error from_chars leaves `value` unchanged and gives the same code for too large
    // and too small, so the literal itself has to tell the two apart.
    if (ec == std::errc()) return value;
    if (ec != std::errc::result_out_of_range) fail_consumed(kInvalidNumber, i_);
    // Out of range: an overflow is refused, an underflow is the signed zero it rounds to.
    if (magnitude_exponent_is_non_negative(literal)) fail_consumed("number out of range", i_);
    return literal.front() == '-' ? -0.0 : 0.0;
  }

  // Whether |literal| >= 1, judged from its digits and exponent (the literal is valid).
  static bool magnitude_exponent_is_non_negative(std::string_view literal) {
    std::size_t k = literal.front() == '-' ? 1 : 0;
    std::int64_t position = 0;  // decimal exponent of the leading significant digit
    bool found = false;
    std::int64_t integer_digits = 0;
    std::int64_t leading_fraction_zeros = 0;
    for (; k < literal.size() && is_digit(literal[k]); ++k) {
      // Leading zeros are skipped, but zeros after the first significant digit count: `0` adds no
      // digit, `100` adds three.
      if (literal[k] != '0' || found) {
        found = true;
        ++integer_digits;
      }
    }
    if (k < literal.size() && literal[k] == '.') {
      for (++k; k < literal.size() && is_digit(literal[k]); ++k) {
        if (!found) {
          if (literal[k] == '0') {
            ++leading_fraction_zeros;
          } else {
            found = true;
          }
        }
      }
    }
    // `250` gives 2, and `0.004`, with two zeros after the point, gives -3. With an exponent,
    // `0.004e5` sums to -3 + 5 = 2, which means at least 1.
    position = integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
    std::int64_t exponent = 0;
    bool exponent_negative = false;
    if (k < literal.size() && (literal[k] == 'e' || literal[k] == 'E')) {
      ++k;
      if (literal[k] == '+' || literal[k] == '-') exponent_negative = literal[k++] == '-';
      for (; k < literal.size(); ++k) {
        // The cap keeps an exponent of arbitrarily many digits from overflowing the integer.
        exponent = std::min<std::int64_t>(exponent * 10 + (literal[k] - '0'), 1'000'000'000);
      }
    }
    return position + (exponent_negative ? -exponent : exponent) >= 0;
  }

  std::string_view s_;
  std::size_t max_values_;
  std::size_t i_ = 0;
  std::size_t values_ = 0;
};

// The writer keeps nlohmann's number and string layout, which every file the library has
// written so far follows, so the tree is handed to it only here.
nlohmann::ordered_json to_nlohmann(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null: return nullptr;
    case JsonNode::Kind::Bool: return node.boolean;
    case JsonNode::Kind::Int: return node.int_value;
    case JsonNode::Kind::UInt: return node.uint_value;
    case JsonNode::Kind::Float: return node.float_value;
    case JsonNode::Kind::String: return node.text;
    case JsonNode::Kind::Array: {
      // Made explicitly as an array, since a default nlohmann value is null and an empty list
      // would be written as `null`. The object below is made the same way.
      auto out = nlohmann::ordered_json::array();
      for (const auto& item : node.items) out.push_back(to_nlohmann(item));
      return out;
    }
    case JsonNode::Kind::Object: break;
  }
  auto out = nlohmann::ordered_json::object();
  // Members keep their order. If a key occurs twice, the later value replaces the earlier one in
  // the earlier one's place.
  for (std::size_t k = 0; k < node.items.size(); ++k) out[node.keys[k]] = to_nlohmann(node.items[k]);
  return out;
}

}  // namespace

JsonNode parse_json_node(std::string_view text, std::size_t& trailing, std::size_t max_values) {
  return Parser(text, max_values).parse_document(trailing);
}

std::string too_many_json_values_message(std::size_t max_values) {
  return "document too large: more than " + std::to_string(max_values) + " values";
}

std::string json_position(std::string_view text, std::size_t consumed) {
  consumed = std::min(consumed, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < consumed; ++k) {
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(consumed - line_start);
}

JsonNode parse_json_text(std::string_view text) {
  std::size_t trailing = 0;
  JsonNode root;
  try {
    root = parse_json_node(text, trailing);
  } catch (const JsonSyntaxError& e) {
    throw CvError::deserialization(e.what() + json_position(text, e.offset()));
  }
  if (trailing < text.size()) {
    // `trailing` is an index, so one is added to name the first unexpected byte: for `1 2` it is
    // 2, reported as column 3.
    throw CvError::deserialization("trailing characters" + json_position(text, trailing + 1));
  }
  // Runs on the complete tree, so a syntax error anywhere is reported ahead of a duplicate key.
  reject_duplicate_keys(root, text);
  return root;
}

void reject_duplicate_keys(const JsonNode& node, std::string_view text) {
  if (node.kind == JsonNode::Kind::Array) {
    for (const auto& item : node.items) reject_duplicate_keys(item, text);
    return;
  }
  if (node.kind != JsonNode::Kind::Object) return;
  // One set per object: the same key may appear in a nested or neighbouring object. The views
  // point into node.keys, which does not change during the walk.
  std::unordered_set<std::string_view> seen;
  for (std::size_t k = 0; k < node.items.size(); ++k) {
    if (!seen.insert(node.keys[k]).second) {
      std::string message = "duplicate key `" + node.keys[k] + "`";
      // An empty `text` leaves the position out, for a tree whose source text is not at hand.
      if (!text.empty()) message += json_position(text, node.items[k].key_end);
      throw CvError::deserialization(std::move(message));
    }
    reject_duplicate_keys(node.items[k], text);
  }
}

JsonNode json_null() { return {}; }

JsonNode json_bool(bool value) {
  JsonNode node;
  node.kind = JsonNode::Kind::Bool;
  node.boolean = value;
  return node;
}

// Stays a Float even for a whole value, so 5.0 is written as `5.0` and not as `5`.
JsonNode json_number(double value) {
  JsonNode node;
  node.kind = JsonNode::Kind::Float;
  node.float_value = value;
  return node;
}

JsonNode json_integer(std::int64_t value) {
  // Non-negative values become UInt, as in parse_number, so a built integer and a parsed one have
  // the same kind.
  if (value >= 0) return json_unsigned(static_cast<std::uint64_t>(value));
  JsonNode node;
  node.kind = JsonNode::Kind::Int;
  node.int_value = value;
  return node;
}

JsonNode json_unsigned(std::uint64_t value) {
  JsonNode node;
  node.kind = JsonNode::Kind::UInt;
  node.uint_value = value;
  return node;
}

JsonNode json_string(std::string text) {
  JsonNode node;
  node.kind = JsonNode::Kind::String;
  node.text = std::move(text);
  return node;
}

JsonNode json_array(std::vector<JsonNode> items) {
  JsonNode node;
  node.kind = JsonNode::Kind::Array;
  node.items = std::move(items);
  return node;
}

JsonNode json_string_array(const std::vector<std::string>& texts) {
  JsonNode node = json_array();
  node.items.reserve(texts.size());
  for (const auto& text : texts) node.items.push_back(json_string(text));
  return node;
}

JsonNode json_object() {
  JsonNode node;
  node.kind = JsonNode::Kind::Object;
  return node;
}

// `object` must already be of kind Object, as json_object() makes it; the kind is not checked or
// set here, nor is a key that is already present.
void add_member(JsonNode& object, std::string key, JsonNode value) {
  object.keys.push_back(std::move(key));
  object.items.push_back(std::move(value));
}

// Output is compact, on one line. nlohmann writes NaN and infinities as `null`, and throws its own
// exception, not a CvError, for a string that is not valid UTF-8.
std::string json_dump(const JsonNode& node) { return to_nlohmann(node).dump(); }

}  // namespace corvane
