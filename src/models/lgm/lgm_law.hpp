// The law a rate factor moves by: its mean reversion and its piecewise-constant sigmas, as
// plain numbers. A curve without a factor of its own moves with a factor of its currency by
// that factor's law, a deterministic spread to the factor's curve; the owners of a market
// compare a curve's law with its factor's before any path, and name both in what they refuse.
//
//   if (LgmLaw::of(term) != LgmLaw::of(sofr)) throw ...("... " + LgmLaw::of(term).text());
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "models/lgm/lgm_components.hpp"

namespace corvane {

struct LgmLaw {
  double lambda = 0.0;
  std::vector<std::pair<double, double>> sigmas;  // (time from which it holds, sigma)

  // The model's lambda and sigmas by value; two components move by one law when theirs are
  // equal, whatever their curves.
  template <Scalar T>
  static LgmLaw of(const LgmRateModel<T>& model);

  friend bool operator==(const LgmLaw&, const LgmLaw&) = default;

  // "lambda 0.03 and sigma 0.01"; "lambda 0.03 and sigmas 0.01, then 0.02 from 1" for up to
  // four pillars; "lambda 0.03 and 12 sigmas from 0.0081 to 0.0112" beyond.
  std::string text() const;
};

extern template LgmLaw LgmLaw::of(const LgmRateModel<double>&);
extern template LgmLaw LgmLaw::of(const LgmRateModel<Dual>&);

}  // namespace corvane
