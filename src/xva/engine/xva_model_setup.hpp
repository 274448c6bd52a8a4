// XvaModelSetup: builds one worker's simulated market on the calling (worker) thread, its
// inputs as labelled leaves of that thread's tape, and runs a body with it.
//
//   setup.with_model(dates, [&](const MarketModel& model, const LabelledInputs& inputs,
//                               std::span<const Dual> base_dfs) { ... });
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "models/market_model.hpp"
#include "xva/engine/pfe_aggregator.hpp"

namespace corvane {

class XvaModelSetup {
 public:
  // The market model, its labelled inputs, and the base curve's discount factors at the
  // exposure dates on the same tape.
  using Body = std::function<void(const MarketModel&, const LabelledInputs&, std::span<const Dual>)>;

  virtual ~XvaModelSetup() = default;
  virtual std::uint64_t n_paths() const = 0;
  virtual Date evaluation_date() const = 0;
  // Failures of the set-up are CvErrors; the body's exceptions pass unchanged.
  virtual void with_model(std::span<const Date> dates, const Body& body) const = 0;
};

}  // namespace corvane
