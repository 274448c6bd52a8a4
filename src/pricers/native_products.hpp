// The products corvane prices without a registered pricer, each declared once: keyed by its
// terms record, a product's entry gives the name its Python class is registered under, the
// core position it is held as (built by the position builder of that terms record and
// number type), the pricer that values it and the curves it is discounted on. The list
// below fixes the order in which an instrument is matched against them; the terms and
// position variants, the names in that order and the Python layer's readers of each
// class's terms are all generated from it.
//
//   using Swap = NativeProduct<SwapTerms>;  // Swap::name == "Swap", Swap::Position == SwapTrade<Dual>
//
// A new product: its terms, instrument and position builder in src/instruments/, its pricer
// in src/pricers/, one entry and one place in NativeProducts here, and its Python class. An
// entry's name must be a class of the Python module's class list: the bindings do not
// compile otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "ad/dual.hpp"
#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "instruments/fixedincome/stepped_coupon_bond_terms.hpp"
#include "instruments/trade_positions.hpp"

namespace corvane {

template <class Position>
class DiscountedCashflowPricer;
class BondPricer;
class SteppedCouponBondLatticePricer;
class ClosedFormHullWhiteSwaptionPricer;
class FxForwardPricer;
class FxEuropeanOptionPricer;
class EquityForwardPricer;
class BlackEuropeanOptionPricer;
class CdsPricer;
class ClosedFormBlackCapPricer;
class ClosedFormBlackCapletPricer;
class RateFuturesPricer;

// Swaps are discounted on the collateral curve of the context's CSA; notes and deposits on
// the bond policy, which lets an instrument's own discount index win; stepped-coupon bonds
// on the bond policy without that preference, as their model is assigned to the index the
// policy gives; rate futures on nothing, as their price is read off their own index's curve,
// and CDS on nothing, as each is discounted on the discount index its terms name.
enum class NativeDiscounting : std::uint8_t { Csa, BondPreferringInstrumentIndex, Bond, None };

// One specialisation per product. The swap family, the notes, bonds and swaptions are held
// over Dual; the closed-form products over plain numbers, as their pricers read their terms
// as plain numbers.
template <class Terms>
struct NativeProduct;

template <>
struct NativeProduct<SwapTerms> {
  static constexpr std::string_view name = "Swap";
  using Position = SwapTrade<Dual>;
  using Pricer = DiscountedCashflowPricer<Position>;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

// The float-float cross-currency swap is the class CrossCurrencySwap.
template <>
struct NativeProduct<FloatFloatCrossCurrencySwapTerms> {
  static constexpr std::string_view name = "CrossCurrencySwap";
  using Position = FloatFloatCrossCurrencySwapTrade<Dual>;
  using Pricer = DiscountedCashflowPricer<Position>;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<BasisSwapTerms> {
  static constexpr std::string_view name = "BasisSwap";
  using Position = BasisSwapTrade<Dual>;
  using Pricer = DiscountedCashflowPricer<Position>;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<FixFloatCrossCurrencySwapTerms> {
  static constexpr std::string_view name = "FixFloatCrossCurrencySwap";
  using Position = FixFloatCrossCurrencySwapTrade<Dual>;
  using Pricer = DiscountedCashflowPricer<Position>;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<FixedRateBondTerms> {
  static constexpr std::string_view name = "FixedRateBond";
  using Position = FixedRateBondTrade<Dual>;
  using Pricer = BondPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::BondPreferringInstrumentIndex;
};

template <>
struct NativeProduct<SteppedCouponBondTerms> {
  static constexpr std::string_view name = "SteppedCouponBond";
  using Position = SteppedCouponBondTrade;
  using Pricer = SteppedCouponBondLatticePricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Bond;
};

template <>
struct NativeProduct<FloatingRateNoteTerms> {
  static constexpr std::string_view name = "FloatingRateNote";
  using Position = FloatingRateNoteTrade<Dual>;
  using Pricer = DiscountedCashflowPricer<Position>;
  static constexpr NativeDiscounting discounting = NativeDiscounting::BondPreferringInstrumentIndex;
};

template <>
struct NativeProduct<FixedRateDepositTerms> {
  static constexpr std::string_view name = "FixedRateDeposit";
  using Position = FixedRateDepositTrade<Dual>;
  using Pricer = DiscountedCashflowPricer<Position>;
  static constexpr NativeDiscounting discounting = NativeDiscounting::BondPreferringInstrumentIndex;
};

template <>
struct NativeProduct<FxForwardTerms> {
  static constexpr std::string_view name = "FxForward";
  using Position = FxForwardTrade;
  using Pricer = FxForwardPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<FxEuropeanOptionTerms> {
  static constexpr std::string_view name = "FxOption";
  using Position = FxEuropeanOptionTrade;
  using Pricer = FxEuropeanOptionPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<EquityForwardTerms> {
  static constexpr std::string_view name = "EquityForward";
  using Position = EquityForwardTrade;
  using Pricer = EquityForwardPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

// Its pricer is made from the context's EuropeanSwaption pricer configuration.
template <>
struct NativeProduct<SwaptionTerms> {
  static constexpr std::string_view name = "EuropeanSwaption";
  using Position = EuropeanSwaptionTrade;
  using Pricer = ClosedFormHullWhiteSwaptionPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<EquityEuropeanOptionTerms> {
  static constexpr std::string_view name = "EquityOption";
  using Position = EquityEuropeanOptionTrade;
  using Pricer = BlackEuropeanOptionPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<CreditDefaultSwapTerms> {
  static constexpr std::string_view name = "CreditDefaultSwap";
  using Position = CdsTrade;
  using Pricer = CdsPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::None;
};

template <>
struct NativeProduct<CapFloorTerms> {
  static constexpr std::string_view name = "CapFloor";
  using Position = CapFloorTrade;
  using Pricer = ClosedFormBlackCapPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<CapletFloorletTerms> {
  static constexpr std::string_view name = "CapletFloorlet";
  using Position = CapletFloorletTrade;
  using Pricer = ClosedFormBlackCapletPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::Csa;
};

template <>
struct NativeProduct<RateFuturesTerms> {
  static constexpr std::string_view name = "RateFutures";
  using Position = RateFuturesTrade;
  using Pricer = RateFuturesPricer;
  static constexpr NativeDiscounting discounting = NativeDiscounting::None;
};

// Products in matching order, by their terms records: what follows from the list.
template <class... Terms>
struct ProductList {
  static constexpr std::size_t size = sizeof...(Terms);
  static constexpr std::array<std::string_view, size> names = {NativeProduct<Terms>::name...};
  using TermsVariant = std::variant<Terms...>;
  using PositionVariant = std::variant<typename NativeProduct<Terms>::Position...>;
};

// A product that is two of these at once (a Python class deriving from two) is priced as
// the first.
using NativeProducts =
    ProductList<SwapTerms, FloatFloatCrossCurrencySwapTerms, BasisSwapTerms, FixFloatCrossCurrencySwapTerms,
                FixedRateBondTerms, SteppedCouponBondTerms, FloatingRateNoteTerms, FixedRateDepositTerms,
                FxForwardTerms, FxEuropeanOptionTerms, EquityForwardTerms, SwaptionTerms, EquityEuropeanOptionTerms,
                CreditDefaultSwapTerms, CapFloorTerms, CapletFloorletTerms, RateFuturesTerms>;

// The terms of any product, the alternative's index being the product's place in the list.
using NativeTerms = NativeProducts::TermsVariant;

// The terms record of the product at `index` in the list.
template <std::size_t index>
using NativeProductTerms = std::variant_alternative_t<index, NativeTerms>;

}  // namespace corvane
