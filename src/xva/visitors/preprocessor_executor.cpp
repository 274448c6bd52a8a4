#include "xva/visitors/preprocessor_executor.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "utils/spare_storage.hpp"
#include "xva/netting_set_failure.hpp"
#include "xva/visitors/claim_compression_preprocessor.hpp"

namespace corvane {

void PreprocessorExecutor::recycle_requests(std::vector<SimulationRequest>&& requests) noexcept {
  requests.clear();
  const std::uint64_t bytes = requests.capacity() * sizeof(SimulationRequest);
  SpareStorage<std::vector<SimulationRequest>>::give_back(std::move(requests), bytes);
}

namespace {

// A claim's own request: dated with its payment date and discounted on the curve the
// netting set's collateral agreement picks, which places every claim; a curve the market
// lacks is reported when the run checks the simulated indices.
SimulationRequest own_request(const ContingentClaim& claim, const NettingSet& netting_set) {
  SimulationRequest request = claim.simulation_request();
  request.payment_date = claim.payment_date();
  request.discount = DiscountRequest{netting_set.discount_policy().accept(claim), claim.payment_date()};
  return request;
}

// A claim's requests as one run: its own, then a scripted claim's script's, all dated
// with its payment date.
void append_claim_requests(const ContingentClaim& claim, const NettingSet& netting_set,
                           std::vector<SimulationRequest>& out) {
  out.push_back(own_request(claim, netting_set));
  if (const auto* scripted = claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::Scripted>()) {
    for (SimulationRequest request : scripted->payment.script->requests()) {
      request.payment_date = claim.payment_date();
      out.push_back(std::move(request));
    }
  }
}

}  // namespace

void PreprocessorExecutor::process(ContingentClaim& claim, const std::string& netting_set) const {
  try {
    for (const auto& preprocessor : preprocessors_) preprocessor->process(claim);
  } catch (const CvError& e) {
    // A claim's failure (a fixing it needs and the store lacks) is its trade's.
    throw NettingSetFailure(e, netting_set, claim.trade_id());
  }
}

void PreprocessorExecutor::process_and_compress(std::vector<ContingentClaim>& claims,
                                                const std::string& netting_set) const {
  for (ContingentClaim& claim : claims) process(claim, netting_set);
  if (compress_) ClaimCompressionPreprocessor::compress(claims);
}

void PreprocessorExecutor::visit(NettingSets& netting_sets) {
  if (requests_.capacity() == 0) requests_ = SpareStorage<std::vector<SimulationRequest>>::take();
  requests_.clear();
  // A book's list runs to thousands of requests: one allocation rather than a copy per doubling.
  std::size_t n_claims = 0;
  for (const auto& [name, netting_set] : netting_sets) n_claims += netting_set.claims().size();
  requests_.reserve(n_claims);
  for (auto& [name, netting_set] : netting_sets) {
    std::vector<ContingentClaim>& claims = netting_set.claims();
    process_and_compress(claims, name);
    for (ContingentClaim& claim : claims) {
      claim.set_request_offset(requests_.size());
      append_claim_requests(claim, netting_set, requests_);
    }
  }
}

namespace {

// Claims per block of visit_merged: a few tens of microseconds of work each.
constexpr std::size_t kClaimsPerBlock = 256;

// Distinct requests, each with its place in a list, found by hash and equality in an
// open-addressed table: a block finds a few dozen distinct requests among hundreds, and a
// node allocated for each in a hash map cost more than the rest of the lookup.
class RequestIndex {
 public:
  // The place of an equal request already in `list`, or the new one `request` takes there.
  std::size_t place(std::vector<SimulationRequest>& list, const SimulationRequest& request) {
    if (2 * (entries_ + 1) > slots_.size()) grow();
    const std::size_t hash = lookup_hash(request);
    for (std::size_t s = hash & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[s];
      if (slot.place == kEmpty) {
        slot = {hash, list.size()};
        ++entries_;
        list.push_back(request);
        return slot.place;
      }
      if (slot.hash == hash && list[slot.place] == request) return slot.place;
    }
  }

 private:
  static constexpr std::size_t kEmpty = SIZE_MAX;
  struct Slot {
    std::size_t hash = 0;
    std::size_t place = kEmpty;
  };

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
    for (const Slot& slot : old) {
      if (slot.place == kEmpty) continue;
      std::size_t s = slot.hash & (slots_.size() - 1);
      while (slots_[s].place != kEmpty) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t entries_ = 0;
};

struct VisitedClaim {
  ContingentClaim* claim;
  const NettingSet* netting_set;
  const std::string* name;  // the netting set's
};

// One block's requests, each distinct one once (a scripted claim's kept apart), and the
// place of each of its claims' first request among them.
struct VisitedBlock {
  std::vector<SimulationRequest> requests;
  std::vector<bool> apart;
  std::vector<std::size_t> first_of_claim;
  std::vector<std::size_t> to_run;  // each request's place in the run's list
};

}  // namespace

void PreprocessorExecutor::visit_merged(NettingSets& netting_sets, const BlockRunner& run_blocks) {
  std::vector<VisitedClaim> claims;
  for (auto& [name, netting_set] : netting_sets) {
    std::vector<ContingentClaim>& list = netting_set.claims();
    // Compressing reorders a set's claims, after the preprocessors: both happen here first.
    if (compress_) process_and_compress(list, name);
    for (ContingentClaim& claim : list) claims.push_back({&claim, &netting_set, &name});
  }
  const std::size_t n_blocks = (claims.size() + kClaimsPerBlock - 1) / kClaimsPerBlock;
  std::vector<VisitedBlock> blocks(n_blocks);
  run_blocks(n_blocks, [&](std::size_t b) {
    VisitedBlock& block = blocks[b];
    block.requests.reserve(64);
    RequestIndex index;
    const std::size_t end = std::min(claims.size(), (b + 1) * kClaimsPerBlock);
    for (std::size_t k = b * kClaimsPerBlock; k < end; ++k) {
      ContingentClaim& claim = *claims[k].claim;
      if (!compress_) process(claim, *claims[k].name);
      if (claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::Scripted>() == nullptr) {
        block.first_of_claim.push_back(index.place(block.requests, own_request(claim, *claims[k].netting_set)));
        continue;
      }
      // A script reads its answers as one run of slots: its requests are never merged.
      block.first_of_claim.push_back(block.requests.size());
      append_claim_requests(claim, *claims[k].netting_set, block.requests);
      block.apart.resize(block.requests.size(), false);
      std::fill(block.apart.begin() + static_cast<std::ptrdiff_t>(block.first_of_claim.back()), block.apart.end(),
                true);
    }
    block.apart.resize(block.requests.size(), false);
  });

  // The blocks' lists into the run's, in block order: each distinct request at its first
  // appearance over all claims, as merging the whole list would place it.
  if (requests_.capacity() == 0) requests_ = SpareStorage<std::vector<SimulationRequest>>::take();
  requests_.clear();
  apart_.clear();
  RequestIndex index;
  for (VisitedBlock& block : blocks) {
    block.to_run.resize(block.requests.size());
    for (std::size_t j = 0; j < block.requests.size(); ++j) {
      if (block.apart[j]) {
        block.to_run[j] = requests_.size();
        requests_.push_back(std::move(block.requests[j]));
      } else {
        block.to_run[j] = index.place(requests_, block.requests[j]);
      }
      apart_.resize(requests_.size(), false);
      if (block.apart[j]) apart_.back() = true;
    }
  }
  run_blocks(n_blocks, [&](std::size_t b) {
    const VisitedBlock& block = blocks[b];
    for (std::size_t k = 0; k < block.first_of_claim.size(); ++k) {
      claims[b * kClaimsPerBlock + k].claim->set_request_offset(block.to_run[block.first_of_claim[k]]);
    }
  });
}

}  // namespace corvane
