/*
 * Composes the messages of the JSON readers and hands each to CvError as a Deserialization error,
 * which adds the prefix of that kind. Names are backquoted here, while `unexpected` and `expected`
 * are inserted as given, so callers bring their own quoting.
 */
#include "utils/json_errors.hpp"

#include <utility>

#include "utils/utf8.hpp"

namespace corvane {
namespace {

std::string backquoted(std::string_view name) {
  // The parentheses matter: braces would make a string of two characters, the first with code 1.
  std::string text(1, '`');
  text.append(utf8_lossy(name)).push_back('`');
  return text;
}

}  // namespace

CvError json_invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return CvError::deserialization("invalid type: " + std::string(unexpected) + ", expected " +
                                  std::string(expected));
}

CvError json_invalid_value(std::string_view unexpected, std::string_view expected) {
  return CvError::deserialization("invalid value: " + std::string(unexpected) + ", expected " +
                                  std::string(expected));
}

CvError json_invalid_length(std::size_t length, std::string_view expected) {
  return CvError::deserialization("invalid length " + std::to_string(length) + ", expected " +
                                  std::string(expected));
}

// The wording depends on how many names are accepted, and the names keep the order given: three of
// them read "expected one of `A`, `B`, `C`", two read "expected `A` or `B`".
CvError json_unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
  std::string text = "unknown variant " + backquoted(name) + ", ";
  if (accepted.empty()) {
    text += "there are no variants";
  } else if (accepted.size() == 1) {
    text += "expected " + backquoted(accepted[0]);
  } else if (accepted.size() == 2) {
    text += "expected " + backquoted(accepted[0]) + " or " + backquoted(accepted[1]);
  } else {
    text += "expected one of ";
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      if (i > 0) text += ", ";
      text += backquoted(accepted[i]);
    }
  }
  return CvError::deserialization(std::move(text));
}

CvError json_missing_field(std::string_view name) {
  return CvError::deserialization("missing field " + backquoted(name));
}

}  // namespace corvane
