// What an XVA run returns: per netting set (by name) its exposure profiles (and, when the run
// kept them, its simulated values before variation margin with the paths' numeraires); its
// CVA and FVA; and the sensitivities of the sum of all measures to every labelled input, each
// set's own inputs apart from the market's.
//
//   const NpvCube& cube = result.cubes.front();
//   std::vector<double> epe = cube.epe();
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "time/date.hpp"

namespace corvane {

using NumeraireTable = std::vector<std::vector<double>>;  // per path, one numeraire per exposure date

struct NpvCube {
  std::string name;
  std::vector<Date> dates;
  // Per path, one value per exposure date, in money of that date: kept only when the run was
  // asked to keep its paths.
  std::vector<std::vector<double>> paths;
  // The numeraire N(t) (N(0) = 1) on each path and date of `paths`; none counts as 1 everywhere.
  std::shared_ptr<const NumeraireTable> numeraires = nullptr;
  // The base curve's P(0, t) per exposure date; empty counts as 1.
  std::vector<double> discount_factors = {};

  // In money of each date on the measure of that date's zero-coupon bond: with D = v / N a
  // path's discounted value, EPE(t) = E[max(D, 0)] / P(0, t), ENE and EE likewise with
  // min(D, 0) and D. EPE(t) P(0, t) is then the value today of the positive exposure at t,
  // and EE on the evaluation date is the book's value less the flows paid that day, each
  // flow discounted as the set's CSA discounts it.
  struct Profiles {
    std::vector<double> epe;
    std::vector<double> ene;
    std::vector<double> ee;
  };
  // The paths' means of max(D, 0), min(D, 0) and D per date, as a run sums them over its
  // paths; without them the profiles are those of `paths`.
  std::optional<Profiles> summed = std::nullopt;

  // Zeros without paths; a NaN value shows in EE only.
  Profiles exposure_profiles() const;
  std::vector<double> epe() const { return exposure_profiles().epe; }
  std::vector<double> ene() const { return exposure_profiles().ene; }
  std::vector<double> ee() const { return exposure_profiles().ee; }
};

struct XvaValue {
  std::string netting_set;
  std::string measure;  // "CVA" or "FVA"
  double value = 0.0;
};

struct ExposureResult {
  std::vector<NpvCube> cubes;  // by netting-set name
  std::vector<XvaValue> xva_values;  // by netting-set name, then CVA, FVA
  // Each netting set's own inputs by set name, "{set}.{label}" in the order its measures give
  // them ("A.CVA.credit_spread", "A.CVA.recovery", "A.FVA.funding_spread", ...); then the
  // market's inputs under their own labels, in label order, each the derivative through every
  // path it takes (the simulation, a funding curve's spreads, a credit curve's strip) summed
  // over the sets.
  std::vector<std::pair<std::string, double>> sensitivities;

  // Throws InvalidValue for the first number that is NaN or infinite, checked in this
  // order: the XVA values ("CVA of netting set 'A' is not finite: nan"), each netting set's
  // profiles date by date, EPE, ENE then EE ("EE on 2026-01-15 of netting set 'A' ..."),
  // the sensitivities ("Sensitivity to A.CVA.recovery of netting set 'A' ..."). Every
  // sensitivity is one of the total over all netting sets, so it names them all.
  void require_finite() const;
};

}  // namespace corvane
