// ScriptedClaimPayment: a contingent claim's view of one payment of a compiled payoff
// script. The script is shared by every claim of its trade and only read; it lists the
// market values it needs on a path and values one of its payments from their answers.
//
//   ScriptedClaimPayment payment{script, 2};  // the third payment of `script`
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "ad/dual.hpp"
#include "models/market_model.hpp"
#include "models/simulation_requests.hpp"
#include "time/date.hpp"

namespace corvane {

class ScriptedClaimSource {
 public:
  virtual ~ScriptedClaimSource() = default;
  // Every request of the script, in the order its answers are handed back.
  virtual const std::vector<SimulationRequest>& requests() const = 0;
  // The value of payment `payment` at `exposure_date`, from one answer per request of
  // requests(), in that order.
  virtual Dual evaluate(std::size_t payment, Date exposure_date,
                        std::span<const SimulationResponse<Dual>> responses) const = 0;

 protected:
  ScriptedClaimSource() = default;
  ScriptedClaimSource(const ScriptedClaimSource&) = default;
  ScriptedClaimSource& operator=(const ScriptedClaimSource&) = default;
};

struct ScriptedClaimPayment {
  std::shared_ptr<const ScriptedClaimSource> script;
  std::size_t index = 0;  // which of the script's payments
};

}  // namespace corvane
