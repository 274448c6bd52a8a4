#include "xva/visitors/preprocessor_executor.hpp"

#include <cstdint>

#include "utils/cv_error.hpp"
#include "utils/spare_storage.hpp"
#include "xva/visitors/claim_compression_preprocessor.hpp"

namespace corvane {

void PreprocessorExecutor::recycle_requests(std::vector<SimulationRequest>&& requests) noexcept {
  requests.clear();
  const std::uint64_t bytes = requests.capacity() * sizeof(SimulationRequest);
  SpareStorage<std::vector<SimulationRequest>>::give_back(std::move(requests), bytes);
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
    for (ContingentClaim& claim : claims) {
      for (const auto& preprocessor : preprocessors_) preprocessor->process(claim);
    }
    if (compress_) ClaimCompressionPreprocessor::compress(claims);
    for (ContingentClaim& claim : claims) {
      const std::size_t offset = requests_.size();
      requests_.push_back(claim.simulation_request());
      if (const auto* scripted = claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::Scripted>()) {
        const auto& script_requests = scripted->payoff.script->requests();
        requests_.insert(requests_.end(), script_requests.begin(), script_requests.end());
      }
      for (std::size_t i = offset; i < requests_.size(); ++i) requests_[i].payment_date = claim.payment_date();
      try {
        requests_[offset].discount = DiscountRequest{netting_set.discount_policy().accept(claim), claim.payment_date()};
      } catch (const CvError&) {
        // A claim the policy cannot place is left undiscounted; the run reports the
        // missing curve when it checks the simulated indices.
      }
      claim.set_request_offset(offset);
    }
  }
}

}  // namespace corvane
