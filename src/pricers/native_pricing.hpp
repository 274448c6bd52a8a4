// The products corvane prices without a registered pricer: the order in which an
// instrument is matched against them (a product that is two of them at once is priced as
// the first), which of them have a native pricer, and the pricer and discount policy each
// one is priced with.
//
//   for (const NativeProduct& product : native_products()) { ... }  // matching order
//   EvaluationResults r = price_natively(swap_terms, held, requests, context, std::nullopt);
//   const NativePosition kept = build_native_position(swap_terms, held);  // or priced again and again:
//   EvaluationResults again = price_native_position(kept, requests, context, std::nullopt);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "ad/dual.hpp"
#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/fixed_rate_bond.hpp"
#include "instruments/fixedincome/fixed_rate_bond_terms.hpp"
#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "instruments/fixedincome/stepped_coupon_bond_terms.hpp"
#include "instruments/equity/equity_european_option.hpp"
#include "instruments/equity/equity_european_option_terms.hpp"
#include "instruments/equity/equity_forward.hpp"
#include "instruments/equity/equity_forward_terms.hpp"
#include "instruments/credit/credit_default_swap.hpp"
#include "instruments/credit/credit_default_swap_terms.hpp"
#include "instruments/fixedincome/fixed_rate_deposit.hpp"
#include "instruments/fixedincome/fixed_rate_deposit_terms.hpp"
#include "instruments/fixedincome/floating_rate_note.hpp"
#include "instruments/fixedincome/floating_rate_note_terms.hpp"
#include "instruments/fx/fx_european_option.hpp"
#include "instruments/fx/fx_european_option_terms.hpp"
#include "instruments/fx/fx_forward.hpp"
#include "instruments/fx/fx_forward_terms.hpp"
#include "instruments/rates/basis_swap.hpp"
#include "instruments/rates/basis_swap_terms.hpp"
#include "instruments/rates/fix_float_cross_currency_swap.hpp"
#include "instruments/rates/fix_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/float_float_cross_currency_swap.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "instruments/rates/cap_floor_terms.hpp"
#include "instruments/rates/caplet_floorlet_terms.hpp"
#include "instruments/rates/float_float_cross_currency_swap_terms.hpp"
#include "instruments/rates/european_swaption.hpp"
#include "instruments/rates/swaption_terms.hpp"
#include "instruments/rates/rate_futures.hpp"
#include "instruments/rates/rate_futures_terms.hpp"
#include "instruments/rates/swap.hpp"
#include "instruments/rates/swap_terms.hpp"
#include "instruments/trade_position_terms.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"

namespace corvane {

// Swaps are discounted on the collateral curve of the context's CSA; notes and deposits on
// the bond policy, which lets an instrument's own discount index win; stepped-coupon bonds
// on the bond policy without that preference, as their model is assigned to the index the
// policy gives; rate futures on nothing, as their price is read off their own index's curve.
enum class NativeDiscounting : std::uint8_t { Csa, BondPreferringInstrumentIndex, Bond, None };

struct NativeProduct {
  std::string_view name;  // the product's class name, as the Python layer registers it
  bool priced;            // false while the product has no native pricer in this build
  NativeDiscounting discounting;
};

// All built-in products, in matching order.
std::span<const NativeProduct> native_products();

// The terms of a product with a native pricer.
using NativeTerms = std::variant<SwapTerms, FloatFloatCrossCurrencySwapTerms, BasisSwapTerms,
                                 FixFloatCrossCurrencySwapTerms, FixedRateBondTerms, SteppedCouponBondTerms,
                                 FloatingRateNoteTerms,
                                 FixedRateDepositTerms, SwaptionTerms, FxForwardTerms, FxEuropeanOptionTerms,
                                 EquityForwardTerms, EquityEuropeanOptionTerms, CreditDefaultSwapTerms,
                                 CapFloorTerms, CapletFloorletTerms, RateFuturesTerms>;

// The bond discount policy: `given` when the context was given one (its own flag applies),
// else one mapping the context's collateral currency to its collateral index.
std::unique_ptr<FixedIncomeDiscountPolicy> bond_discount_policy(const PricingContext& context,
                                                                const std::optional<FixedIncomeDiscountPolicy>& given,
                                                                bool prefer_instrument_index);

// The core position of a product with a native pricer, built over Dual (the closed-form
// products, whose terms hold no AD number, over plain numbers), and the product's name. Its terms never change, so one built with recording off may be priced again and
// again: each valuation stores afresh every fixing it reads (the one state it leaves in
// the position), on the thread that prices it.
struct NativePosition {
  std::string_view product;
  std::variant<SwapTrade<Dual>, FloatFloatCrossCurrencySwapTrade<Dual>, BasisSwapTrade<Dual>,
               FixFloatCrossCurrencySwapTrade<Dual>, FixedRateBondTrade<Dual>, SteppedCouponBondTrade,
               FloatingRateNoteTrade<Dual>,
               FixedRateDepositTrade<Dual>, EuropeanSwaptionTrade, FxForwardTrade, FxEuropeanOptionTrade,
               EquityForwardTrade, EquityEuropeanOptionTrade, CdsTrade, CapFloorTrade, CapletFloorletTrade,
               RateFuturesTrade>
      position;
};

// A product whose pricer the context's pricer configurations choose has no price without
// one; the text is the whole message ("EuropeanSwaption requires a pricer configuration"),
// not a CvError's.
class MissingPricerConfiguration : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the product's pricer needs of the context, checked before its position is built,
// so that a missing or unusable pricer configuration is reported before any fault of the
// contract's own terms: MissingPricerConfiguration, or the pricer's CvError for a
// configuration it cannot use. Nothing for products priced without a configuration.
void check_native_pricer(const NativeTerms& terms, const PricingContext& context);
void check_native_pricer(const NativePosition& position, const PricingContext& context);

// The position of `terms` held as `position`; the position builder's CvErrors pass through.
NativePosition build_native_position(const NativeTerms& terms, const TradePositionTerms& position);

// `position` priced by its product's pricer with `context` as market data; `bond_policy` is
// the context's fixed-income policy when it has one. The pricer's CvErrors pass through.
EvaluationResults price_native_position(const NativePosition& position, std::span<const Request> requests,
                                        const PricingContext& context,
                                        const std::optional<FixedIncomeDiscountPolicy>& bond_policy);

// The two above in one: the position built afresh and priced.
EvaluationResults price_natively(const NativeTerms& terms, const TradePositionTerms& position,
                                 std::span<const Request> requests, const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy);

}  // namespace corvane
