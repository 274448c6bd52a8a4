// PreprocessorExecutor: brings every claim of a run up to date and indexes it. Each claim
// goes through the preprocessors in order (optionally after its netting set's known
// amounts were compressed), then its requests are appended to one list, which every
// chunk's market model answers, and the claim remembers where they start. Netting sets are
// visited by name, so the list and the offsets are the same in every run.
//
// visit_merged does the same with equal requests merged as they come, the claims taken in
// blocks that may run on several threads.
//
// A preprocessor's failure is raised as a NettingSetFailure naming the claim's netting set
// and trade.
//
//   PreprocessorExecutor executor(std::move(preprocessors), false);
//   executor.visit(netting_sets);  // executor.requests(): the run's request list
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/simulation_requests.hpp"
#include "xva/netting_set.hpp"
#include "xva/visitors/claim_preprocessor.hpp"

namespace corvane {

class PreprocessorExecutor {
 public:
  PreprocessorExecutor(std::vector<std::unique_ptr<ClaimPreprocessor>> preprocessors, bool compress)
      : preprocessors_(std::move(preprocessors)), compress_(compress) {}

  // Starts a fresh request list. Per claim: its own request and, for a scripted claim, the
  // script's requests after it, all dated with the claim's payment date; the first one
  // discounted on the curve the netting set's policy picks (none when the policy has no
  // answer). Offsets run on across netting sets. Fails only as a preprocessor does.
  void visit(NettingSets& netting_sets);

  // Runs body(b) for every block b in [0, n_blocks), in any order and possibly on several
  // threads at once, and returns once all have run (rethrowing a block's exception).
  using BlockRunner = std::function<void(std::size_t n_blocks, const std::function<void(std::size_t)>& body)>;

  // The visit above followed by merge_equal_requests (no request dates, a scripted claim's
  // requests kept apart): the same list and the same offsets, without ever holding the
  // unmerged list, a megabyte for a book of thousands of claims. The claims are taken in
  // blocks, each merging its own requests, which `run_blocks` may run at once: the
  // preprocessors then see distinct claims from several threads. apart() flags the
  // scripted claims' requests. Fails as a preprocessor does (the first failing claim in
  // netting-set and claim order when `run_blocks` reports the first failing block), or as
  // the block runner itself does.
  void visit_merged(NettingSets& netting_sets, const BlockRunner& run_blocks);
  const std::vector<bool>& apart() const noexcept { return apart_; }

  const std::vector<SimulationRequest>& requests() const noexcept { return requests_; }
  // The list, moved out (the executor's is left empty).
  std::vector<SimulationRequest> take_requests() noexcept { return std::move(requests_); }
  // Keeps the storage of a list no longer used for the calling thread's next visit: a book's
  // list runs to megabytes, which, freed and allocated afresh by every run, came back as
  // page faults on the serial part of each run.
  static void recycle_requests(std::vector<SimulationRequest>&& requests) noexcept;

 private:
  // Runs the preprocessors over one claim of the named netting set.
  void process(ContingentClaim& claim, const std::string& netting_set) const;
  // Runs the preprocessors over a netting set's claims, then compresses them if asked.
  void process_and_compress(std::vector<ContingentClaim>& claims, const std::string& netting_set) const;

  std::vector<SimulationRequest> requests_;
  std::vector<bool> apart_;  // by visit_merged
  std::vector<std::unique_ptr<ClaimPreprocessor>> preprocessors_;
  bool compress_;
};

}  // namespace corvane
