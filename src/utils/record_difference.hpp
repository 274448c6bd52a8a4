// What tells two values of one record type apart, in the record's own keys: a message about
// two versions of one thing (a curve configured twice) names the fields that differ.
//
//   differing_members(write_json(first), write_json(second));  // {"interpolator", "quotes"}
#pragma once

#include <string>
#include <vector>

namespace corvane {

struct JsonNode;

// The keys of `a` whose values differ from those of `b`, in `a`'s order; a key `b` lacks
// counts as differing, and so do `b`'s keys that `a` lacks, after them. Values compare by
// their JSON text, so two records written by one writer compare field by field.
std::vector<std::string> differing_members(const JsonNode& a, const JsonNode& b);

}  // namespace corvane
