/*
 * Answers an instrument's questions about the market by index lookup: curve_refs gathers pointers
 * to the solved curves and the trial curve into one hash map, and the step takes that map over. A
 * leg is first turned into an index, by its own forward index or by the discount policy, and the
 * index is then looked up with get. A curve that a leg names but the map lacks throws, whereas get
 * and fixing report absence to the caller.
 */
#include "rates/bootstrapping/bootstrap_step.hpp"

#include <string>
#include <utility>

#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

std::size_t CurveIndexHash::operator()(const MarketIndex& index) const noexcept {
  // FX-pair indices never key a curve; they share one value.
  std::size_t hash = static_cast<std::size_t>(index.kind());
  if (!index.text_payload().empty()) hash ^= std::hash<std::string>{}(index.text_payload()) << 1;
  if (const auto currencies = index.collateral_currencies()) {
    // Multiplying by 31 between the two makes their order count: from a hash of 0, currency values
    // 1 then 2 give 33, while 2 then 1 give 63.
    hash = hash * 31 + static_cast<std::size_t>(currencies->first);
    hash = hash * 31 + static_cast<std::size_t>(currencies->second);
  }
  return hash;
}

CurveRefs curve_refs(const std::unordered_map<MarketIndex, BootstrappedCurve>& solved,
                     const BootstrappedCurve& trial) {
  CurveRefs refs;
  refs.reserve(solved.size() + 1);
  for (const auto& [index, curve] : solved) refs.emplace(index, &curve);
  // An emplace here would keep a solved curve already stored under this index, and the residuals
  // would then ignore the candidate factors being tried.
  refs.insert_or_assign(trial.market_index, &trial);
  return refs;
}

BootstrapStep::BootstrapStep(CurveRefs curves, const BootstrapDiscountPolicy& policy, const FxStore& fx,
                             const FixingStore* fixings, Date reference_date)
    : curves_(std::move(curves)), policy_(policy), fx_(fx), fixings_(fixings), reference_date_(reference_date) {}

const BootstrappedCurve* BootstrapStep::get(const MarketIndex& index) const {
  const auto it = curves_.find(index);
  return it == curves_.end() ? nullptr : it->second;
}

const BootstrappedCurve* BootstrapStep::forward_curve_for_leg(const Leg<double>& leg) const {
  const auto& index = leg.forward_index();
  if (!index) return nullptr;
  const BootstrappedCurve* curve = get(*index);
  if (curve == nullptr) throw CvError::not_found("Missing forward curve " + index->to_string());
  return curve;
}

const BootstrappedCurve& BootstrapStep::discount_curve_for_leg(const Leg<double>& leg) const {
  // The same rule curve resolution lists dependencies by, so an order that resolved finds
  // every curve here. Per-currency indices apply to currency amounts, not to legs.
  const auto discount_index = [&]() -> MarketIndex {
    switch (leg.asset_class()) {
      case AssetClass::FixedIncome: return policy_.fixed_income_policy.accept(leg);
      case AssetClass::InterestRate:
      case AssetClass::Fx: return policy_.collateral_index_for_leg(leg.currency());
      case AssetClass::Equity:
      case AssetClass::Credit: break;
    }
    throw CvError::invalid_value("Unsupported asset class for discounting: " + std::string(name(leg.asset_class())));
  }();
  const BootstrappedCurve* curve = get(discount_index);
  if (curve == nullptr) throw CvError::not_found("Missing discount curve " + discount_index.to_string());
  return *curve;
}

std::optional<double> BootstrapStep::fixing(const MarketIndex& index, Date date) const {
  if (fixings_ == nullptr) return std::nullopt;
  return fixings_->find_fixing(index, date);
}

double BootstrapStep::fx_spot(Currency base, Currency quote) const {
  // Noted before the lookup, so a pair the store refuses is on the list too; the FX sensitivities
  // compare refusals as well as rates.
  if (fx_reads_ != nullptr) fx_reads_->emplace_back(base, quote);
  return value(fx_.get_fx_rate(base, quote));
}

}  // namespace corvane
