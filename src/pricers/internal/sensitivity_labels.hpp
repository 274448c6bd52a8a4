// The label strings of sensitivity reports: the order and equality of labels held by
// pointer, and the strings the process keeps for the labels of single inputs (an equity
// spot, "EQ:SPX"), so that reports of the same inputs name them by the same string.
//
//   if (const std::string* kept = internal::process_label("EQ:SPX")) labels.push_back(kept);
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "utils/label_table.hpp"

namespace corvane::internal {

// Labels taken from one table are often the very same string: no text to compare then.
inline bool label_less(const std::string* a, const std::string* b) { return a != b && *a < *b; }
inline bool same_label(const std::string* a, const std::string* b) { return a == b || *a == *b; }

// The process's string for `text`, one per text: a valuation that reports the same inputs
// again names its spot by the same string and takes the layout kept for the report, where
// a string of its own would be new each time. Null past the bound on their number and
// length (the texts come from the trades): such an input keeps a string of its own.
const std::string* process_label(std::string_view text);

// Marks the runs of process_label's strings, which no map needs to hold: never set, only
// its address is compared.
const std::shared_ptr<const LabelTable>& process_label_owner();

}  // namespace corvane::internal
