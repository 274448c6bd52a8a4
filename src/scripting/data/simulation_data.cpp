/*
 * Looks up a path's simulated answers by request index, with one bounds check shared by the four
 * getters. Each getter passes its own list's label, so a failed lookup says which kind of
 * observation ran short.
 */
#include "scripting/data/simulation_data.hpp"

#include <string>
#include <string_view>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// An index equal to the size is already refused. The reference points into the list itself, so it
// holds only until that list is changed.
const Dual& entry(const std::vector<Dual>& list, std::size_t i, std::string_view what) {
  if (i >= list.size()) {
    throw CvError::not_found(std::string(what) + " at index " + std::to_string(i) + "; scenario contains " +
                             std::to_string(list.size()) + " " + std::string(what) + " observations");
  }
  return list[i];
}

}  // namespace

const Dual& SimulationData::get_df(std::size_t i) const { return entry(discount_factors, i, "discount factor"); }
const Dual& SimulationData::get_fwd(std::size_t i) const { return entry(forward_rates, i, "forward rate"); }
const Dual& SimulationData::get_fx(std::size_t i) const { return entry(fx_rates, i, "FX rate"); }
const Dual& SimulationData::get_spot(std::size_t i) const { return entry(spots, i, "spot"); }

}  // namespace corvane
