#include "context/native_pricing.hpp"

#include <pybind11/pybind11.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "conv/corvane_error.hpp"
#include "conv/holders.hpp"
#include "lib/class_registry.hpp"
#include "pricers/fixedincome/callable/stepped_coupon_bond_pricing.hpp"
#include "pricers/native_pricing.hpp"
#include "instruments/trade_positions.hpp"
#include "results/evaluation_results_holder.hpp"
#include "trades/trade_holders.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

// How each built-in class with a native pricer hands over its terms, the access (thread
// check, then shared borrow) that reading them takes, and what the Trade must carry
// besides (null: nothing).
struct TermsReader {
  std::string_view class_name;
  NativeTerms (*read)(py::handle instrument);
  ThreadBound::Access (*access)(py::handle instrument);
  void (*check_position)(const NativeTerms& terms, const TradePositionTerms& held) = nullptr;
};

template <class Holder, const char* kClassName>
TermsReader terms_reader(void (*check_position)(const NativeTerms&, const TradePositionTerms&) = nullptr) {
  return {kClassName, [](py::handle i) -> NativeTerms { return read_terms(i.cast<const Holder&>(), kClassName); },
          [](py::handle i) { return i.cast<const Holder&>().bound.read(kClassName); }, check_position};
}

// A bond is priced to the Trade's pricing anchor; a bond that cannot be built reports
// that first.
void require_pricing_anchor(const NativeTerms& terms, const TradePositionTerms& held) {
  if (held.pricing_anchor) return;
  (void)build_bond_dual(std::get<FixedRateBondTerms>(terms), held);
  throw py::value_error("bond Trade requires pricing_anchor");
}

// The same for a stepped-coupon bond.
void require_stepped_pricing_anchor(const NativeTerms& terms, const TradePositionTerms& held) {
  if (held.pricing_anchor) return;
  TradePositionTerms anchored = held;
  anchored.pricing_anchor = BondPricingAnchor::oas(0.0);
  (void)build_trade_dual(std::get<SteppedCouponBondTerms>(terms), anchored);
  throw py::value_error("bond Trade requires pricing_anchor");
}

constexpr char kSwap[] = "Swap";
constexpr char kCrossCurrencySwap[] = "CrossCurrencySwap";
constexpr char kBasisSwap[] = "BasisSwap";
constexpr char kFixFloatCrossCurrencySwap[] = "FixFloatCrossCurrencySwap";
constexpr char kFixedRateBond[] = "FixedRateBond";
constexpr char kSteppedCouponBond[] = "SteppedCouponBond";
constexpr char kFloatingRateNote[] = "FloatingRateNote";
constexpr char kFixedRateDeposit[] = "FixedRateDeposit";
constexpr char kEuropeanSwaption[] = "EuropeanSwaption";

constexpr char kFxForward[] = "FxForward";
constexpr char kFxOption[] = "FxOption";
constexpr char kEquityForward[] = "EquityForward";
constexpr char kEquityOption[] = "EquityOption";

constexpr char kCreditDefaultSwap[] = "CreditDefaultSwap";
constexpr char kCapFloor[] = "CapFloor";
constexpr char kCapletFloorlet[] = "CapletFloorlet";
constexpr char kRateFutures[] = "RateFutures";

const std::array<TermsReader, 17> kTermsReaders = {{
    terms_reader<SwapHolder, kSwap>(),
    terms_reader<CrossCurrencySwapHolder, kCrossCurrencySwap>(),
    terms_reader<BasisSwapHolder, kBasisSwap>(),
    terms_reader<FixFloatCrossCurrencySwapHolder, kFixFloatCrossCurrencySwap>(),
    terms_reader<FixedRateBondHolder, kFixedRateBond>(&require_pricing_anchor),
    terms_reader<SteppedCouponBondHolder, kSteppedCouponBond>(&require_stepped_pricing_anchor),
    terms_reader<FloatingRateNoteHolder, kFloatingRateNote>(),
    terms_reader<FixedRateDepositHolder, kFixedRateDeposit>(),
    terms_reader<EuropeanSwaptionHolder, kEuropeanSwaption>(),
    terms_reader<FxForwardHolder, kFxForward>(),
    terms_reader<FxOptionHolder, kFxOption>(),
    terms_reader<EquityForwardHolder, kEquityForward>(),
    terms_reader<EquityOptionHolder, kEquityOption>(),
    terms_reader<CreditDefaultSwapHolder, kCreditDefaultSwap>(),
    terms_reader<CapFloorHolder, kCapFloor>(),
    terms_reader<CapletFloorletHolder, kCapletFloorlet>(),
    terms_reader<RateFuturesHolder, kRateFutures>(),
}};

const TermsReader& terms_reader_of(std::string_view class_name) {
  for (const TermsReader& reader : kTermsReaders) {
    if (reader.class_name == class_name) return reader;
  }
  throw InternalFault("no terms reader for the native product " + std::string(class_name));
}

// The position kept on the Trade when it was built for this product, else one built from
// the instrument's terms now and kept. A kept one is taken under the same access to the
// instrument as reading its terms, so a call from a wrong thread fails as before.
// What the product's pricer needs of the context is checked before a position is built.
std::shared_ptr<const NativePosition> position_for(const TradeHolder& trade, py::handle instrument,
                                                   std::string_view class_name, const PricingContext& context) {
  const TermsReader& reader = terms_reader_of(class_name);
  if (std::shared_ptr<const NativePosition> kept = trade.native_position.get();
      kept != nullptr && kept->product == class_name) {
    const auto access = reader.access(instrument);
    check_native_pricer(*kept, context);
    return kept;
  }
  const NativeTerms terms = reader.read(instrument);
  if (reader.check_position != nullptr) reader.check_position(terms, trade.terms);
  check_native_pricer(terms, context);
  auto built = std::make_shared<const NativePosition>(build_native_position(terms, trade.terms));
  trade.native_position.keep(built);
  return built;
}

std::optional<FixedIncomeDiscountPolicy> bond_policy_of(const PricingContextHolder& context) {
  if (!context.fixed_income_policy) return std::nullopt;
  return context.fixed_income_policy->build();
}

}  // namespace

py::object price_natively(const PricingContextHolder& context, py::handle trade, std::span<const Request> requests) {
  const TradeHolder* position = held<TradeHolder>(trade);
  if (position == nullptr) throw InternalFault("price_natively called without a Trade");
  // The position stays held (shared) until its evaluation ends.
  const auto access = position->bound.read("Trade");
  const py::handle instrument = position->instrument;
  for (const NativeProduct& product : native_products()) {
    if (!product.priced || !is_instance_of_class(instrument, product.name)) continue;
    try {
      const std::shared_ptr<const NativePosition> core_position = position_for(*position, instrument, product.name, context.inner);
      return make_evaluation_results(EvaluationResultsHolder::from_core(
          price_native_position(*core_position, requests, context.inner, bond_policy_of(context))));
    } catch (const CvError& e) {
      throw cv_err(e);
    } catch (const MissingPricerConfiguration& e) {
      throw CorvaneError::new_err(e.what());
    }
  }
  throw CorvaneError::new_err("no native pricer for instrument type '" +
                              python_class_name(py::type::handle_of(instrument)) +
                              "'; call context.register_pricer(TradeType, pricer)");
}

}  // namespace corvane
