// PricerImplementation: which pricer values an instrument type, with the lattice settings
// of the two lattice engines. The tree engine carries a time grid; the backward Fourier
// evolution a time grid and a Fourier grid. The other implementations carry nothing.
//
//   auto tree = PricerImplementation::tree_based(TimeGridConfiguration{});  // debug: "TreeBased { time_grid: ... }"
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "context/pricer_grids.hpp"

namespace corvane {

enum class PricerKind : std::uint8_t {
  DiscountedCashflow,
  Bond,
  TreeBased,
  BackwardFourierEvolution,
  BlackClosedForm,
  BlackMonteCarlo,
  HullWhiteClosedForm,
  FxForward,
  CreditDefaultSwap,
  RateFutures,
};

// The last kind closes the enumeration, so the count follows it.
inline constexpr std::size_t kPricerKindCount = static_cast<std::size_t>(PricerKind::RateFutures) + 1;

std::string_view name(PricerKind kind);

class PricerImplementation {
 public:
  // An implementation without settings; TreeBased and BackwardFourierEvolution take their
  // default grids.
  PricerImplementation(PricerKind kind);  // NOLINT: implicit, the kinds read as implementations
  static PricerImplementation tree_based(TimeGridConfiguration time_grid);
  static PricerImplementation backward_fourier_evolution(TimeGridConfiguration time_grid,
                                                         FourierGridConfiguration fourier_grid);

  PricerKind kind() const { return kind_; }
  // The grids of the lattice engines; absent for the other kinds.
  const TimeGridConfiguration* time_grid() const;
  const FourierGridConfiguration* fourier_grid() const;

  // A unit kind by name, a lattice engine with its fields:
  // "BackwardFourierEvolution { time_grid: TimeGridConfiguration { .. }, fourier_grid: .. }".
  std::string debug_string() const;
  static PricerImplementation read(RecordReader& r);

  friend bool operator==(const PricerImplementation&, const PricerImplementation&) = default;

 private:
  PricerKind kind_;
  // Kept at their defaults for kinds that carry none, so equality may compare them.
  TimeGridConfiguration time_grid_;
  FourierGridConfiguration fourier_grid_;
};

}  // namespace corvane
