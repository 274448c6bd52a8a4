// XvaModelSetup: builds one worker's simulated market on the calling (worker) thread, its
// inputs as labelled leaves of that thread's tape, and runs a body with it.
//
//   setup.with_model(dates, [&](const MarketModel& model, const LabelledInputs& inputs) { ... });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "models/market_model.hpp"
#include "xva/engine/pfe_aggregator.hpp"

namespace corvane {

class XvaModelSetup {
 public:
  // The market model and its labelled inputs.
  using Body = std::function<void(const MarketModel&, const LabelledInputs&)>;

  virtual ~XvaModelSetup() = default;
  virtual std::uint64_t n_paths() const = 0;
  virtual Date evaluation_date() const = 0;
  // Failures of the set-up are CvErrors; the body's exceptions pass unchanged.
  virtual void with_model(std::span<const Date> dates, const Body& body) const = 0;
};

}  // namespace corvane
