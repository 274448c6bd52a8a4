// Pillars: a market object whose inputs (curve quotes, FX rates, volatility nodes) can be
// made inputs of the calling thread's tape, so that a backward sweep from a price reports
// its sensitivity to each of them under the input's label.
//
//   curve.put_pillars_on_tape();  /* price */
//   const auto inputs = curve.pillars();  // held: a range-for over *curve.pillars() would dangle
//   for (const auto& [label, q] : *inputs) report(label, q.adjoint());
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"

namespace corvane {

class Pillars {
 public:
  virtual ~Pillars() = default;

  // The labelled inputs, in the object's stated order; absent when it carries no labels.
  virtual std::optional<std::vector<std::pair<std::string, Dual>>> pillars() const = 0;
  // The labels alone, in the same order; absent when there are none.
  virtual std::optional<std::vector<std::string>> pillar_labels() const = 0;
  // Makes every input a fresh leaf of the calling thread's tape (a constant when it does
  // not record) and rebuilds what depends on them.
  virtual void put_pillars_on_tape() = 0;

 protected:
  Pillars() = default;
  Pillars(const Pillars&) = default;
  Pillars& operator=(const Pillars&) = default;
  Pillars(Pillars&&) = default;
  Pillars& operator=(Pillars&&) = default;
};

}  // namespace corvane
