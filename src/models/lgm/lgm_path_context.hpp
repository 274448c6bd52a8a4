// One path of the LGM market model. Draws come from antithetic scrambled Sobol points
// addressed by (sample index, dimension, block, seed), so any path can be generated alone,
// in any order and on any thread: path p reads sample (p >> 1) & 0xFFFF of block p >> 17
// with sign +1 for even p and -1 for odd p, and no draw is stored. Each step moves the
// factors by a draw from their exact Gaussian law over the step (lgm_step_law.hpp).
//
//   const LgmDrawAddress address = LgmDrawAddress::of_path(5);  // sample 2, block 0, sign -1
//   PathResponses answers = LgmPathContext(model).generate_path(address);
#pragma once

#include <cstdint>
#include <span>

#include "models/lgm/lgm_market_model.hpp"

namespace corvane {

struct LgmDrawAddress {
  std::uint32_t sample_index = 0;
  std::uint64_t block = 0;
  double sign = 1.0;

  static LgmDrawAddress of_path(std::uint64_t path);
};

// a * b + c, each operation saturating at 2^64 - 1.
std::uint64_t saturating_dimension(std::uint64_t step, std::uint64_t n_factors, std::uint64_t factor);

// The seed the generator is asked with for a uniform dimension: the folded model seed plus
// the block and the dimension's high part (D >> 8), each saturated to 32 bits, all modulo 2^32.
std::uint32_t sobol_seed(std::uint64_t dimension, std::uint64_t block, std::uint64_t seed);
// One uniform in [1e-12, 0.999999999999], so the logarithm of Box-Muller stays finite.
double sobol_uniform(std::uint32_t sample_index, std::uint64_t dimension, std::uint64_t block, std::uint64_t seed);
// One scaled standard normal from the uniform dimensions 2d and 2d + 1 (cosine branch).
double sobol_normal(std::uint32_t sample_index, std::uint64_t dimension, std::uint64_t block, std::uint64_t seed,
                    double scale);
// The largest standard normal a path draws, in absolute value: sqrt(-2 ln 1e-12), about 7.43,
// at the smallest uniform sobol_uniform gives.
double lgm_widest_normal_draw();

// A read-only view of a model through which one path is generated; it keeps nothing
// between paths and records on the calling thread's tape without marking or rewinding it.
class LgmPathContext {
 public:
  // InternalFault when the model changed after its last rebuild.
  explicit LgmPathContext(const LgmMarketModel& model);

  // One list of responses per evaluation date, one response per request due on that date.
  PathResponses generate_path(const LgmDrawAddress& address) const;
  // The same into `result`, whose lists are reused: on return it holds exactly this path's
  // answers (on failure, partly overwritten ones).
  void generate_path(const LgmDrawAddress& address, PathResponses& result) const;
  // The same handed to `sink` date by date. The dates share one list in `scratch`, each
  // handed over before the next is generated, so a path's working set is one date's
  // answers; a spot answer reads the spot of another date, so a layout with any has the
  // whole path generated first.
  void generate_path_by_date(const LgmDrawAddress& address, PathResponses& scratch, PathDateSink& sink) const;

  // The independent standard normals of one step, one per factor (normal dimension
  // step * n_factors + factor), with the address's sign. The step's increments are its
  // covariance's Cholesky factor times these (models/lgm/lgm_step_law.hpp).
  void step_normals(std::uint64_t step, const LgmDrawAddress& address, std::span<double> normals) const;

 private:
  // Writes date k's answers into result[k], or into result[0] for every date when
  // `one_list`, and calls done(k, answers) once they are written.
  template <class Done>
  void generate_dates(const LgmDrawAddress& address, PathResponses& result, bool one_list, Done done) const;
  bool has_spot_requests() const;
  // The layout's error, or an InternalFault when it was laid out for other dates or requests.
  void check_layout() const;

  const LgmMarketModel& model_;
  const LgmPathLayout& layout_;
};

}  // namespace corvane
