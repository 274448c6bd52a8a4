/*
 * Pairs a pricer kind with the grids it needs and converts the pair to and from text. The grid
 * members exist in every object, but the accessors reveal them for the lattice kinds alone, and
 * printing relies on those accessors to choose what to show. Reading picks the kind by its
 * position in a table of variants, then reads the fields of a lattice kind.
 */
#include "context/pricer_implementation.hpp"

#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Entries must follow the order of PricerKind: name() indexes the table by kind and read() casts
// the matched position back to a kind. A swapped pair would make a record select the wrong pricer.
// The Struct entries are the kinds that carry fields.
constexpr std::array<VariantSpec, kPricerKindCount> kVariants = {{
    {"DiscountedCashflow"},
    {"Bond"},
    {"TreeBased", VariantShape::Struct},
    {"BackwardFourierEvolution", VariantShape::Struct},
    {"BlackClosedForm"},
    {"BlackMonteCarlo"},
    {"HullWhiteClosedForm"},
    {"FxForward"},
    {"CreditDefaultSwap"},
    {"RateFutures"},
}};

}  // namespace

std::string_view name(PricerKind kind) { return kVariants.at(static_cast<std::size_t>(kind)).name; }

PricerImplementation::PricerImplementation(PricerKind kind) : kind_(kind) {}

PricerImplementation PricerImplementation::tree_based(TimeGridConfiguration time_grid) {
  PricerImplementation pricer(PricerKind::TreeBased);
  pricer.time_grid_ = time_grid;
  return pricer;
}

PricerImplementation PricerImplementation::backward_fourier_evolution(TimeGridConfiguration time_grid,
                                                                      FourierGridConfiguration fourier_grid) {
  PricerImplementation pricer(PricerKind::BackwardFourierEvolution);
  pricer.time_grid_ = time_grid;
  pricer.fourier_grid_ = fourier_grid;
  return pricer;
}

// The pointer refers to a member of this object, so it must not outlive it; null tells callers
// that the kind has no time grid.
const TimeGridConfiguration* PricerImplementation::time_grid() const {
  const bool has = kind_ == PricerKind::TreeBased || kind_ == PricerKind::BackwardFourierEvolution;
  return has ? &time_grid_ : nullptr;
}

const FourierGridConfiguration* PricerImplementation::fourier_grid() const {
  return kind_ == PricerKind::BackwardFourierEvolution ? &fourier_grid_ : nullptr;
}

std::string PricerImplementation::debug_string() const {
  std::string text(name(kind_));
  // The Fourier grid is printed inside this branch because the one kind that has it also has a
  // time grid.
  if (const TimeGridConfiguration* grid = time_grid()) {
    text += " { time_grid: " + grid->debug_string();
    if (const FourierGridConfiguration* fourier = fourier_grid()) text += ", fourier_grid: " + fourier->debug_string();
    text += " }";
  }
  return text;
}

PricerImplementation PricerImplementation::read(RecordReader& r) {
  auto [index, content] = r.read_variant(kVariants);
  const auto kind = static_cast<PricerKind>(index);
  if (kind == PricerKind::TreeBased) {
    // Default-built first, so a TreeBased record without time_grid keeps the default settings.
    TimeGridConfiguration time_grid;
    content.read_struct_variant("PricerImplementation::TreeBased", {defaulted_field("time_grid", time_grid)},
                                UnknownFields::Reject);
    return tree_based(time_grid);
  }
  if (kind == PricerKind::BackwardFourierEvolution) {
    TimeGridConfiguration time_grid;
    FourierGridConfiguration fourier_grid;
    content.read_struct_variant(
        "PricerImplementation::BackwardFourierEvolution",
        {defaulted_field("time_grid", time_grid), defaulted_field("fourier_grid", fourier_grid)},
        UnknownFields::Reject);
    return backward_fourier_evolution(time_grid, fourier_grid);
  }
  // The remaining kinds have no fields to read; the implicit constructor turns the kind into an
  // implementation with default grids.
  return kind;
}

}  // namespace corvane
