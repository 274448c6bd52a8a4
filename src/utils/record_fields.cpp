// The reads of records: a struct's fields by key (aliases, unknown, repeated and missing
// keys) or by position, and a variant's tag and payload, with the reader's messages.
#include <algorithm>
#include <string>
#include <vector>

#include "utils/internal_fault.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using Kind = JsonNode::Kind;

std::string_view shape_text(VariantShape shape) {
  switch (shape) {
    case VariantShape::Unit: return "unit variant";
    case VariantShape::Newtype: return "newtype variant";
    case VariantShape::Tuple: return "tuple variant";
    case VariantShape::Struct: return "struct variant";
  }
  // Reached only by a value outside the four enumerators, so that the function still returns a
  // text.
  return "variant";
}

// The accepted names of a record: each field's key with its aliases in alphabetical
// order, fields in declaration order.
std::vector<std::string_view> accepted_names(std::span<const RecordField> fields) {
  std::vector<std::string_view> names;
  for (const auto& field : fields) {
    const std::size_t first = names.size();
    names.push_back(field.key());
    for (auto alias : field.aliases()) names.push_back(alias);
    // Sorts only the part this field added, its key included: key "b" with alias "a" is listed as
    // "a", "b", while the fields before it keep their place.
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
  }
  return names;
}

// Gives the first field taking `key` as its name or an alias, or fields.size() when none does,
// which a caller must test before indexing.
std::size_t find_field(std::span<const RecordField> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key() == key) return i;
    const auto aliases = fields[i].aliases();
    if (std::find(aliases.begin(), aliases.end(), key) != aliases.end()) return i;
  }
  return fields.size();
}

// `none` ends the sentence when there is nothing to list: "unknown field `x`, there are no
// fields".
std::string unknown_message(std::string_view what, std::string_view name,
                            std::span<const std::string_view> expected, std::string_view none) {
  std::string message = "unknown " + std::string(what) + " `" + std::string(name) + "`, ";
  if (expected.empty()) return message + std::string(none);
  return message + "expected " + expected_names_text(expected);
}

}  // namespace

std::string keys_text(std::span<const std::string_view> keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // With three keys, i = 1 gets ", " and i = 2, the last, gets " and ".
    if (i > 0) out += i + 1 == keys.size() ? " and " : ", ";
    out.append(1, '`').append(keys[i]).append(1, '`');
  }
  return out;
}

std::string expected_names_text(std::span<const std::string_view> names) {
  const auto quoted = [](std::string_view n) {
    std::string out;
    out.reserve(n.size() + 2);
    out.append(1, '`').append(n).append(1, '`');
    return out;
  };
  if (names.empty()) return "";
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

// Returns an extended copy and leaves this field as it was, so calls can be chained inside a field
// list. The array holds three aliases; a fourth throws. Names are kept as views, so their text
// must outlive the field.
RecordField RecordField::alias(std::string_view other) const {
  if (alias_count_ == aliases_.size()) throw InternalFault("too many aliases for field " + std::string(key_));
  RecordField copy = *this;
  copy.aliases_[copy.alias_count_++] = other;
  return copy;
}

void RecordReader::read_struct(std::string_view name, std::initializer_list<RecordField> fields,
                               UnknownFields unknown) {
  read_fields("struct ", name, fields, unknown);
}

void RecordReader::read_struct_variant(std::string_view name, std::initializer_list<RecordField> fields,
                                       UnknownFields unknown) {
  read_fields("struct variant ", name, fields, unknown);
}

// Tries the keyed form, then the positional one, and otherwise fails by type. Destinations are
// written as values are met, so a failure part way leaves the earlier ones already changed.
void RecordReader::read_fields(std::string_view expectation, std::string_view name,
                               std::initializer_list<RecordField> field_list, UnknownFields unknown) {
  const std::string expected = std::string(expectation) + std::string(name);
  const std::span<const RecordField> fields(field_list.begin(), field_list.size());
  const auto read_into = [](const RecordField& field, RecordReader value) {
    // Returning here leaves the destination as it was. For a required or defaulted field a null
    // goes on to the type's own reader, which decides whether to take it.
    if (field.presence_ == RecordField::Presence::Optional && value.is_null()) return;
    field.read_(value, field.destination_);
  };

  if (node_->kind == Kind::Object) {
    std::vector<bool> seen(fields.size(), false);
    for (std::size_t k = 0; k < node_->items.size(); ++k) {
      // Made before the key is looked up because an unknown or repeated key is reported through
      // its value, whose node knows where the key ended.
      const RecordReader value = child(node_->items[k]);
      const std::size_t index = find_field(fields, node_->keys[k]);
      if (index == fields.size()) {
        const auto names = accepted_names(fields);
        if (unknown == UnknownFields::Reject) {
          value.raise(unknown_message("field", node_->keys[k], names, "there are no fields"), ErrorAt::AfterKey);
        }
        // Passed over, and noted: a misspelt key would otherwise leave its field at the default
        // without a word.
        document_->note_ignored_key(expected, node_->keys[k], names);
        continue;
      }
      // `seen` is indexed by field, not by spelling, so a key followed by its own alias is also a
      // duplicate; the message gives the field's main key whichever was written.
      if (seen[index]) value.raise("duplicate field `" + std::string(fields[index].key()) + "`", ErrorAt::AfterKey);
      seen[index] = true;
      read_into(fields[index], value);
    }
    // Runs only once every key has been read, so a bad value is reported ahead of a missing field.
    // An empty object fails here on its first required field.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].presence() == RecordField::Presence::Required) {
        raise("missing field `" + std::string(fields[i].key()) + "`", ErrorAt::ValueEnd);
      }
    }
    return;
  }
  // A list from Python is not taken by position: it falls through to the type failures below.
  if (node_->kind == Kind::Array && source() != RecordSource::PythonDict) {
    const std::size_t length = node_->items.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < length) {
        read_into(fields[i], child(node_->items[i]));
      } else if (fields[i].presence() == RecordField::Presence::Required) {
        // With three required fields and an array of two, i = 2 fails with "invalid length 2,
        // expected struct X with 3 elements".
        raise("invalid length " + std::to_string(i) + ", expected " + expected + " with " +
                  std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements"),
              ErrorAt::ValueEnd);
      }
    }
    // Checked after the fields are read, so a bad value among them is reported before the surplus.
    if (length > fields.size()) {
      if (source() == RecordSource::JsonText) {
        // The first surplus element is the one at index fields.size(); the + 1 counts its first
        // character as consumed.
        raise_at_offset("trailing characters", node_->items[fields.size()].begin + 1);
      }
      raise("invalid length " + std::to_string(length) + ", expected fewer elements in array", ErrorAt::Nowhere);
    }
    return;
  }
  // A record inside another is named by its key path and by the keys it takes, which say what
  // to write; the type's own name ("struct GaussianRateModelParameters") is the library's, not
  // the user's. A document's root keeps it: the caller names that record.
  if (!key_path().empty()) {
    std::vector<std::string_view> keys;
    for (const auto& field : fields) keys.push_back(field.key());
    fail_invalid_type_in_field(std::string(keys.size() == 1 ? "a map with the key " : "a map with the keys ") +
                               keys_text(keys));
  }
  // Both this failure and the one above refuse a NaN or an infinity first, so such a number is
  // reported as not finite rather than as a wrong type.
  fail_invalid_type(expected);
}

std::size_t RecordReader::read_unit_variant(std::span<const std::string_view> names) {
  std::vector<VariantSpec> variants;
  variants.reserve(names.size());
  for (auto name : names) variants.push_back({name, VariantShape::Unit});
  // The reader in the pair can be dropped: with unit shapes alone it can only stand on a null.
  return read_variant(variants).first;
}

// Settles which variant is meant and returns its content unread. The index is the place in
// `variants`, so callers that choose by number depend on the order of that list.
std::pair<std::size_t, RecordReader> RecordReader::read_variant(std::span<const VariantSpec> variants) {
  const bool from_python = source() == RecordSource::PythonDict;
  const auto find = [&](std::string_view name) {
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i].name == name) return i;
    }
    return variants.size();
  };
  const auto unknown_variant = [&](std::string_view name) {
    std::vector<std::string_view> names;
    for (const auto& v : variants) names.push_back(v.name);
    return unknown_message("variant", name, names, "there are no variants");
  };
  // Gives unit variants a valid reader to return. Its null is not part of the text, so a failure
  // raised on it carries no position.
  const RecordReader none = nothing();

  if (node_->kind == Kind::String) {
    const std::size_t index = find(node_->text);
    if (index == variants.size()) raise(unknown_variant(node_->text), ErrorAt::ValueEnd);
    // A bare name has no content, so it can stand only for a unit variant; the error is placed by
    // what follows the string, or without a position at the document's root.
    if (variants[index].shape != VariantShape::Unit) {
      raise("invalid type: unit variant, expected " + std::string(shape_text(variants[index].shape)),
            ErrorAt::InParent);
    }
    return {index, none};
  }
  if (node_->kind == Kind::Object) {
    // Must come before keys[0] and items[0] are used, as an empty object ends up here too.
    if (node_->items.size() != 1) {
      if (from_python) raise(in_field("expected tagged enum dict to have exactly 1 key"), ErrorAt::Nowhere);
      raise(in_field("invalid value: map, expected map with a single key"), ErrorAt::ValueStart);
    }
    const RecordReader content = child(node_->items[0]);
    const std::size_t index = find(node_->keys[0]);
    if (index == variants.size()) content.raise(unknown_variant(node_->keys[0]), ErrorAt::AfterKey);
    if (variants[index].shape == VariantShape::Unit) {
      // A unit variant carries nothing, written null (None in a dict): a value there, ignored,
      // would let a dict say what its JSON text refuses.
      if (!content.is_null()) content.fail_invalid_type("unit");
      return {index, none};
    }
    // The shape is not checked against the content here: a newtype, tuple or struct variant is
    // returned alike, and the caller reads it as the index requires.
    return {index, content};
  }
  // Null, booleans, numbers and arrays get this far. Without this call a NaN from a dict would be
  // reported as a wrong type, since the Python message below does not look at the value.
  refuse_non_finite();
  if (from_python) raise(in_field("expected either a str or dict for enum"), ErrorAt::Nowhere);
  fail_invalid_type_in_field("string or map");
}

}  // namespace corvane
