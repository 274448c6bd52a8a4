// What an XVA run returns: per netting set (by name) its cube of simulated values before
// variation margin, with the paths' numeraires, and the exposure profiles; its CVA and
// FVA; and the sensitivities of the sum of all measures to every labelled input.
// ChunkResult is one chunk of paths' share, and reduce_chunk_results merges the shares in
// chunk order, so the result does not depend on which thread ran which chunk.
//
//   const NpvCube& cube = result.cubes.front();
//   std::vector<double> epe = cube.epe();
#pragma once

#include <memory>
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
  std::vector<std::vector<double>> paths;  // per path, one value per exposure date, in money of that date
  // The numeraire N(t) (N(0) = 1) on each path and date, one table for every netting set of
  // a run; none counts as 1 everywhere.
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
  // Summed per label, in label order.
  std::vector<std::pair<std::string, double>> sensitivities;

  // Throws InvalidValue for the first number that is NaN or infinite, checked in this
  // order: the XVA values ("CVA of netting set 'A' is not finite: nan"), each netting set's
  // profiles date by date, EPE, ENE then EE ("EE on 2026-01-15 of netting set 'A' ..."),
  // the sensitivities ("Sensitivity to A.CVA.recovery of netting set 'A' ..."). Every
  // sensitivity is one of the total over all netting sets, so it names them all.
  void require_finite() const;
};

struct ChunkResult {
  std::vector<std::vector<std::vector<double>>> cube;  // [netting set][path of the chunk][date]
  NumeraireTable numeraires;  // [path of the chunk][date]; empty when the market has no numeraire
  std::vector<std::vector<double>> sums;  // [netting set][aggregator]
  // The sensitivity to labels[i] is sensitivities[i]; none without labels. An evaluation's
  // chunks carry none (their adjoints are added up and swept once), and one more result
  // after them, with no paths, carries the run's.
  std::shared_ptr<const std::vector<std::string>> labels;
  std::vector<double> sensitivities;
};

// The results of runs over disjoint netting sets as one run's: the cubes and XVA values of
// every set by name (each set's measures in their order), and each label's sensitivities
// added in the order of the results, as the derivatives of the sum of all their measures.
// One result is returned as it is.
ExposureResult merge_exposure_results(std::vector<ExposureResult> results);

// `measure_names`: per netting set, its factories' names in order. The cubes share one table
// of the chunks' numeraires, none when the chunks carry none.
ExposureResult reduce_chunk_results(std::vector<ChunkResult> chunks, std::span<const std::string> names,
                                    std::span<const std::vector<std::string>> measure_names,
                                    std::span<const Date> dates);

}  // namespace corvane
