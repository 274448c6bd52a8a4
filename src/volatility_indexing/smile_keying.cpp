/*
 * Gives messages their wording for a keying; a value outside the enumerators reads "strike".
 */
#include "volatility_indexing/smile_keying.hpp"

namespace corvane {

std::string_view keyed_by_text(SmileKeying keying) {
  switch (keying) {
    case SmileKeying::Strike: return "strike";
    case SmileKeying::ForwardOffset: return "offset from the forward";
  }
  return "strike";
}

}  // namespace corvane
