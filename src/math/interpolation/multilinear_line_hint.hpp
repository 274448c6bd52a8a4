// MultilinearLineHint: where a plain two-dimensional lookup over lines of nodes found its
// line and its second coordinate, kept by the caller between the lookups of a run
// (MultilinearLines::interpolate) so that each starts where the one before ended.
#pragma once

#include <cstddef>

namespace corvane {

class MultilinearLines;

// Read and written by MultilinearLines::interpolate only; a default one knows nothing, and
// one last used on other lines is taken as a default one.
struct MultilinearLineHint {
  enum class Place : unsigned char { Unknown, Below, Above, On, Between };

  const MultilinearLines* lines = nullptr;  // the lines the fields below describe
  // The first line beyond the last first coordinate looked up.
  std::size_t upper_line = 0;
  // Where `key` falls in each line, kept only when every line carries the same second
  // coordinates: the node at or below it within a line, and its weight towards the next.
  double key = 0.0;
  Place key_place = Place::Unknown;
  std::size_t key_offset = 0;
  double key_weight = 0.0;
};

}  // namespace corvane
