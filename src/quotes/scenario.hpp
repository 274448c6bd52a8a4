// Scenario: a shock applied to the levels of selected quotes before anything is built from
// them: a parallel shift of every quote of an index ("SOFR"), a bump of one pillar
// ("OIS_USD_SOFR_1Y"), a relative scaling of a volatility slice ("Swaption_USD").
//
//   Scenario bump{"SOFR", 0.0001, ScenarioType::Absolute};
//   std::size_t shocked = bump.apply(store_copy);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quotes/scenario_type.hpp"

namespace corvane {

class QuoteStore;
class RecordReader;

class Scenario {
 public:
  Scenario(std::string target, double shock, ScenarioType scenario_type)
      : target_(std::move(target)), shock_(shock), scenario_type_(scenario_type) {}

  // {"target", "shock", "scenario_type"}, all required, other keys skipped.
  static Scenario read(RecordReader& r);

  const std::string& target() const { return target_; }
  double shock() const { return shock_; }
  ScenarioType scenario_type() const { return scenario_type_; }

  // The identifier equals the target, or every "_"-separated segment of the target equals
  // some whole segment of the identifier, in any order: "SOFR" selects OIS_USD_SOFR_1Y but
  // not a SOFRCompounded quote, and matching is case-sensitive.
  bool matches(std::string_view identifier) const;

  // Shocks every selected quote of the store from its levels before the call: each
  // present level becomes level + shock (Absolute) or level * (1 + shock) (Relative).
  // Answers how many quotes were shocked. Nothing selected: NotFound "Scenario target
  // '{}' matched no quotes in the store"; a non-finite shock: InvalidValue, since every
  // shocked level would be NaN or infinite. On failure the store is unchanged.
  std::size_t apply(QuoteStore& store) const;

  friend bool operator==(const Scenario&, const Scenario&) = default;

 private:
  std::string target_;
  double shock_;
  ScenarioType scenario_type_;
};

}  // namespace corvane
