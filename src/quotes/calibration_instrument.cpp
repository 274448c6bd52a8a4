/*
 * Turns a market quote, a reference date and a chosen quote level into the instrument that a
 * calibration fits, then tells callers which kind of instrument it is and at which date it sits.
 * Control enters at build_instrument, which reads and checks the level and dispatches on the
 * quote's kind to one builder per product. Each builder first pulls the fields it needs out of the
 * optional quote details, throwing where a required one is absent, and then fills a product
 * builder whose dates count from the reference date. The result wraps one of several product types
 * in a variant, and kind() and pillar_date() recover their answers by visiting it. Nothing here
 * keeps state between calls.
 */
#include "quotes/calibration_instrument.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "indices/index_currency.hpp"
#include "indices/rate_index_details.hpp"
#include "instruments/equity/make_equity_european_option.hpp"
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"
#include "indices/fx_pair.hpp"
#include "instruments/fx/make_fx_european_option.hpp"
#include "instruments/fx/make_fx_forward.hpp"
#include "instruments/rates/make_basis_swap.hpp"
#include "instruments/rates/make_cap_floor.hpp"
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"
#include "instruments/rates/make_float_float_cross_currency_swap.hpp"
#include "instruments/rates/make_swaption.hpp"
#include "instruments/rates/make_overnight_index_swap.hpp"
#include "instruments/rates/make_rate_futures.hpp"
#include "instruments/rates/make_swap.hpp"
#include "instruments/rates/ois_conventions.hpp"
#include "time/imm.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

namespace {

// Indexed by the numeric value of CalibrationInstrumentKind, so the order here has to follow the
// order of that enumeration. Inserting a kind in the middle of the enumeration without moving the
// strings would give every later kind its neighbour's name, with no compile error.
constexpr std::array<std::string_view, 16> kDebugNames = {
    "CalibrationInstrumentType::FixedRateDeposit",
    "CalibrationInstrumentType::FixedRateBond",
    "CalibrationInstrumentType::OIS",
    "CalibrationInstrumentType::Swap",
    "CalibrationInstrumentType::BasisSwap",
    "CalibrationInstrumentType::RateFutures",
    "CalibrationInstrumentType::FxForward",
    "CalibrationInstrumentType::FixFloatCrossCurrencySwap",
    "CalibrationInstrumentType::FloatFloatCrossCurrencySwap",
    "CalibrationInstrumentType::EquityCall",
    "CalibrationInstrumentType::EquityPut",
    "CalibrationInstrumentType::FxCall",
    "CalibrationInstrumentType::FxPut",
    "CalibrationInstrumentType::CapFloor",
    "CalibrationInstrumentType::CapletFloorlet",
    "CalibrationInstrumentType::EuropeanSwaption",
};

// Returns a reference into the optional itself, not a copy, so the result is valid only while the
// quote details it came from are alive. Callers here copy small values such as currencies and
// periods, and bind market indices and contract codes by reference to details that outlive the
// build.
template <typename V>
const V& require(const std::optional<V>& field, const char* what) {
  // The text passed in is the whole clue the caller gets about the gap, which is why each call
  // names both the field and the product.
  if (!field) throw CvError::value_not_set(what);
  return *field;
}

// Does the job of require for the primary index, but composes its message from the product's name,
// and only on the failing path. The reference returned points into d.
const MarketIndex& require_index(const QuoteDetails& d, std::string_view kind_text) {
  if (!d.market_index) throw CvError::value_not_set("Market index on " + std::string(kind_text));
  return *d.market_index;
}

// Both legs of a two-legged product; the later last date is where it stops depending on
// the curve.
template <typename Legs>
Date later_last_date(const Legs& legs) {
  // Checked before legs[0] and legs[1] are read, since indexing a shorter container would run past
  // its end. This is an InternalFault rather than a CvError because the legs come from the product
  // builders, not from a field the quote left out.
  if (legs.size() < 2) throw InternalFault("two-legged calibration instrument without two legs");
  return std::max(legs[0].last_date(), legs[1].last_date());
}

// The level becomes the deposit's rate on a notional of 1, running from the reference date itself
// with no settlement lag added. The one index on the quote serves twice, giving the rate
// definition and acting as the discount index.
CalibrationInstrumentType build_deposit(const QuoteDetails& d, Date r, double v) {
  const Currency currency = require(d.currency, "Currency on deposit quote");
  const Period tenor = require(d.tenor, "Tenor on deposit quote");
  const MarketIndex& index = require_index(d, "deposit quote");
  const Date maturity = r + tenor;
  // Takes the rate's conventions from the index, so a level of 0.03 is read on the index's own
  // basis rather than on one fixed here.
  const RateDefinition definition = index.rate_index_details()->rate_definition();
  return CalibrationInstrumentType(MakeFixedRateDeposit<double>()
                                       .with_rate(v)
                                       .with_notional(1.0)
                                       .with_identifier(d.identifier)
                                       .with_start_date(r)
                                       .with_maturity_date(maturity)
                                       .with_rate_definition(definition)
                                       .with_currency(currency)
                                       .with_discount_index(index)
                                       .build());
}

// Takes no level, unlike most of its neighbours: the quote's coupon sets the cash flows, and two
// quotes that differ only in level give the same bond.
CalibrationInstrumentType build_bond(const QuoteDetails& d, Date r) {
  const Currency currency = require(d.currency, "Currency on fixed rate bond quote");
  const Period tenor = require(d.tenor, "Tenor on fixed rate bond quote");
  const MarketIndex& index = require_index(d, "fixed rate bond quote");
  // Has no fallback, whereas a missing frequency becomes semiannual and a missing strategy becomes
  // AnchorYield. Without a coupon the cash flows would be undefined.
  const double coupon = require(d.coupon_rate, "Coupon rate on fixed-rate bond quote");
  // The quote's value is a price or a yield and is matched by the bootstrapper; the bond
  // itself pays the coupon its identifier names, on a bond-market yield basis.
  const Frequency frequency = d.first_frequency.value_or(Frequency::Semiannual);
  // The same frequency is used for compounding here and for the payment schedule below. A quote
  // that names quarterly payments therefore also gets quarterly compounding, and changing one use
  // alone would break that match.
  const RateDefinition definition(DayCounter(DayCounter::ActualActual), Compounding::Compounded, frequency);
  FixedRateBond<double> bond = MakeFixedRateBond<double>()
                                   .with_rate(coupon)
                                   .with_notional(1.0)
                                   .with_identifier(d.identifier)
                                   .with_start_date(r)
                                   .with_maturity_date(r + tenor)
                                   .with_rate_definition(definition)
                                   .with_payment_frequency(frequency)
                                   .with_currency(currency)
                                   .with_discount_index(index)
                                   .build();
  // The strategy travels beside the bond because the bond carries no trace of how its quote is to
  // be matched. The bond is moved from here, so it must not be read after this line.
  return CalibrationInstrumentType(BondCalibration{std::move(bond), d.bond_calibration_strategy.value_or(
                                                                        BondCalibrationStrategy::AnchorYield)});
}

// The level is the spread on the pay leg, and the quote's primary index is the pay index. A level
// of 0.0005 adds 5 basis points to what the primary index's leg pays; exchanging the two indices
// would put that spread on the other index and change the meaning of the quote.
CalibrationInstrumentType build_basis_swap(const QuoteDetails& d, Date r, double v) {
  const Currency currency = require(d.currency, "Currency on basis swap quote");
  const Period tenor = require(d.tenor, "Tenor on basis swap quote");
  // The second index is required before the primary one, so a quote lacking both is reported as
  // missing its secondary index.
  const MarketIndex& receive_index = require(d.second_market_index, "Secondary market index on basis swap quote");
  const MarketIndex& pay_index = require_index(d, "basis swap quote");
  return CalibrationInstrumentType(MakeBasisSwap<double>()
                                       .with_notional(1.0)
                                       .with_pay_spread(v)
                                       .with_identifier(d.identifier)
                                       .with_start_date(r)
                                       .with_maturity_date(r + tenor)
                                       .with_currency(currency)
                                       .with_pay_market_index(pay_index)
                                       .with_receive_market_index(receive_index)
                                       .with_pay_leg_frequency(d.first_frequency.value_or(Frequency::Quarterly))
                                       .with_receive_leg_frequency(d.second_frequency.value_or(Frequency::Quarterly))
                                       .build());
}

// The level can be an outright price or forward points, and nothing in the number itself tells
// which. The calibration strategy is therefore mandatory, with no default as the bond has.
CalibrationInstrumentType build_fx_forward(const QuoteDetails& d, Date r, double v) {
  const Currency base = require(d.first_currency, "Base currency on FX forward quote");
  const Currency quote = require(d.second_currency, "Quote currency on FX forward quote");
  const Period tenor = require(d.tenor, "Tenor on FX forward quote");
  const FxForwardCalibrationStrategy strategy =
      require(d.fx_forward_calibration_strategy, "Calibration strategy on FX forward quote");
  auto builder = MakeFxForward()
                     .with_identifier(d.identifier)
                     .with_delivery_date(r + tenor)
                     .with_base_currency(base)
                     .with_quote_currency(quote);
  // AnchorOutrightPrice sends a level such as 1.1050 in as the forward price; any other strategy
  // sends a level such as 0.0050 in as points. A further strategy that reads its level differently
  // would need a branch of its own. Assigning the result back keeps the setting whether the setter
  // alters the builder in place or returns a changed copy.
  builder = strategy == FxForwardCalibrationStrategy::AnchorOutrightPrice ? builder.with_forward_price(v)
                                                                          : builder.with_forward_points(v);
  // The strategy is kept with the forward so that later code can still tell which of the two
  // readings the level was given.
  return CalibrationInstrumentType(FxForwardCalibration{builder.build(), strategy});
}

CalibrationInstrumentType build_fix_float_xccy(const QuoteDetails& d, Date r, double v, double spot) {
  const Currency domestic = require(d.first_currency, "Domestic currency on xccy swap quote");
  const Currency foreign = require(d.second_currency, "Foreign currency on xccy swap quote");
  // In this product the primary index is the foreign one. The float-float builder below reads the
  // same field as the domestic index, so quote details cannot be carried over from one product to
  // the other unchanged.
  const MarketIndex& index = require(d.market_index, "Foreign market index on xccy swap quote");
  const Period tenor = require(d.tenor, "Tenor on xccy swap quote");
  auto builder = MakeFixFloatCrossCurrencySwap<double>()
                     .with_domestic_notional(spot)
                     .with_foreign_notional(1.0)
                     .with_fixed_rate(v)
                     .with_identifier(d.identifier)
                     .with_rate_definition(index.rate_index_details()->rate_definition())
                     .with_start_date(r)
                     .with_maturity_date(r + tenor)
                     .with_domestic_currency(domestic)
                     .with_foreign_currency(foreign)
                     .with_floating_index(index);
  // Leg frequencies are set only when the quote names them; otherwise the product builder's own
  // choice stands. The first frequency belongs to the domestic leg and the second to the foreign
  // leg.
  if (d.first_frequency) builder = builder.with_domestic_leg_frequency(*d.first_frequency);
  if (d.second_frequency) builder = builder.with_foreign_leg_frequency(*d.second_frequency);
  return CalibrationInstrumentType(builder.build());
}

// Sizes its notionals as the fixed-float builder does, spot domestic against 1 foreign. The level
// is the spread on the domestic leg while the foreign spread is held at zero, so the single quoted
// number has one place to act. A leg without a quoted frequency pays quarterly.
CalibrationInstrumentType build_float_float_xccy(const QuoteDetails& d, Date r, double v, double spot) {
  const Currency domestic = require(d.first_currency, "Domestic currency on ff-xccy swap quote");
  const Currency foreign = require(d.second_currency, "Foreign currency on ff-xccy swap quote");
  // The foreign index comes from the second index field and the domestic one from the primary
  // field. Swapping them would pair each leg's currency with the other leg's index.
  const MarketIndex& foreign_index = require(d.second_market_index, "Foreign market index on ff-xccy swap quote");
  const Period tenor = require(d.tenor, "Tenor on ff-xccy swap quote");
  const MarketIndex& domestic_index = require_index(d, "ff-xccy swap quote");
  return CalibrationInstrumentType(MakeFloatFloatCrossCurrencySwap<double>()
                                       .with_domestic_notional(spot)
                                       .with_foreign_notional(1.0)
                                       .with_domestic_spread(v)
                                       .with_foreign_spread(0.0)
                                       .with_identifier(d.identifier)
                                       .with_start_date(r)
                                       .with_maturity_date(r + tenor)
                                       .with_domestic_currency(domestic)
                                       .with_domestic_market_index(domestic_index)
                                       .with_foreign_currency(foreign)
                                       .with_foreign_market_index(foreign_index)
                                       .with_domestic_leg_frequency(d.first_frequency.value_or(Frequency::Quarterly))
                                       .with_foreign_leg_frequency(d.second_frequency.value_or(Frequency::Quarterly))
                                       .build());
}

// No forward is known when the instrument is built, so an at-the-money strike stands at
// zero and a relative one at its offset; a quote without a strike is struck at its value.
double strike_number(const std::optional<Strike>& strike, double v) {
  // With a level of 0.03, a quote without a strike gives 0.03, an absolute strike of 0.025 gives
  // 0.025, an at-the-money one gives 0.0 and a relative one of 0.005 gives 0.005. The level
  // matters only in the first of these cases.
  if (!strike) return v;
  switch (strike->kind()) {
    case StrikeKind::Absolute:
      return strike->value();
    case StrikeKind::Atm:
      return 0.0;
    case StrikeKind::Relative:
      return 0.0 + strike->value();
  }
  // Reached only if the strike's kind matches none of the cases above; it then falls back on the
  // level, as a missing strike does.
  return v;
}

// Keeps the strike as a Strike object instead of reducing it to a number, so an at-the-money or
// relative strike is still recognisable in the result. No level is taken, and a quote without a
// strike becomes at-the-money here, not struck at its level as a cap or swaption would be.
CalibrationInstrumentType build_caplet(const QuoteDetails& d, Date r) {
  const Period expiry = require(d.option_expiry, "Option expiry on CapletFloorlet");
  const Period index_tenor = require(d.index_tenor, "Index tenor on CapletFloorlet");
  const MarketIndex& index = require_index(d, "CapletFloorlet quote");
  const Date fixing = r + expiry;
  // The accrual end counts from the fixing date, not from the reference date. An expiry of 1 year
  // with a 3 month index tenor fixes at 1 year and ends at 15 months.
  const Date end = fixing + index_tenor;
  const Currency currency = require(d.currency, "Currency on CapletFloorlet");
  // The fixing date fills two neighbouring date arguments and the end date the next two, so no lag
  // separates the dates within either pair. All four share one type, and the compiler would not
  // notice them being reordered. The result is a caplet whatever the quote says, as no field
  // selects a floorlet.
  return CalibrationInstrumentType(CapletFloorlet(d.strike.value_or(Strike::atm()), d.identifier, index, fixing,
                                                 fixing, end, end, CapletFloorletType::Caplet, currency));
}

// The underlying swap starts on the expiry date itself, which is why the builder receives the same
// date as both expiry and start.
CalibrationInstrumentType build_swaption(const QuoteDetails& d, Date r, double v) {
  const Period expiry_period = require(d.option_expiry, "Option expiry on Swaption quote");
  const Period tenor = require(d.tenor, "Swap tenor on Swaption quote");
  const MarketIndex& index = require_index(d, "Swaption quote");
  const Date expiry = r + expiry_period;
  // Measured from expiry: a 1 year option on a 5 year swap expires 1 year after the reference date
  // and its swap ends 6 years after it. Adding the tenor to the reference date would cut the swap
  // to 4 years.
  const Date swap_end = expiry + tenor;
  const RateDefinition definition = index.rate_index_details()->rate_definition();
  // Reduced to a plain number here, so the instrument no longer shows whether the quote was
  // at-the-money, relative or absolute. An at-the-money quote reaches the builder as 0.0.
  const double strike = strike_number(d.strike, v);
  const Currency currency = require(d.currency, "Currency on Swaption quote");
  auto builder = MakeSwaption()
                     .with_strike(strike)
                     .with_notional(1.0)
                     .with_identifier(d.identifier)
                     .with_market_index(index)
                     .with_rate_definition(definition)
                     .with_expiry_date(expiry)
                     .with_start_date(expiry)
                     .with_swap_tenor_date(swap_end)
                     .with_currency(currency)
                     // A quote that names no fixed-leg frequency is on the standard underlying
                     // of a quoted swaption, which pays its fixed leg annually.
                     .with_fixed_leg_frequency(d.first_frequency.value_or(Frequency::Annual));
  // Unlike the fixed leg, which falls back to annual above, the floating leg is left to the
  // product builder when the quote names no second frequency.
  if (d.second_frequency) builder = builder.with_floating_leg_frequency(*d.second_frequency);
  return CalibrationInstrumentType(builder.build());
}

// Builds a cap, never a floor, running from the reference date to the tenor's end. The level
// enters only as the strike of a quote that carries none.
CalibrationInstrumentType build_cap_floor(const QuoteDetails& d, Date r, double v) {
  const Period tenor = require(d.tenor, "Tenor on CapFloor quote");
  const Date maturity = r + tenor;
  const MarketIndex& index = require_index(d, "CapFloor quote");
  const RateDefinition definition = index.rate_index_details()->rate_definition();
  const double strike = strike_number(d.strike, v);
  const Currency currency = require(d.currency, "Currency on CapFloor quote");
  auto builder = MakeCapFloor()
                     .with_strike(strike)
                     .with_notional(1.0)
                     .with_identifier(d.identifier)
                     .with_market_index(index)
                     .with_rate_definition(definition)
                     .with_start_date(r)
                     .with_maturity_date(maturity)
                     .with_cap_floor_type(CapFloorType::Cap)
                     .with_currency(currency);
  // Only the first frequency is consulted, because a cap has a single strip of periods; the second
  // one has no effect on this product.
  if (d.first_frequency) builder = builder.with_frequency(*d.first_frequency);
  return CalibrationInstrumentType(builder.build());
}

// An OIS or swap quote stands for a swap in its index's currency; a quote that names another
// currency names a product corvane does not price (no quanto adjustment), so the quote is
// refused, naming the index and both currencies.
void require_quote_currency_of_index(std::string_view kind, const QuoteDetails& d, const MarketIndex& index,
                                     Currency index_currency, Currency currency) {
  // Matching currencies leave before any message text is built, so the usual case costs one
  // comparison.
  if (index_currency == currency) return;
  // "wanted" is the currency the quote names and "held" the one its index is in. For a USD quote
  // on a EUR index they are USD and EUR, and the message offers both ways out: the quote on a USD
  // index, or the quote in EUR.
  const std::string wanted = currency_code(currency);
  const std::string held = currency_code(index_currency);
  throw other_currency_refusal({std::string(kind) + " quote " + d.identifier + " index " + index.to_string(),
                                held_as(index, index_currency), "the quote's currency", currency,
                                no_quanto_forecasting(currency, index_currency),
                                "the quote on a " + wanted + " index" + forward_indices_for(currency) + ", or in " +
                                    held});
}

// The quote's currency is compared with the index's and then dropped: the swap builder is given
// the index but no currency. Removing the check would therefore let a quote in another currency
// build silently as a swap in the index's currency.
CalibrationInstrumentType build_ois(const QuoteDetails& d, Date r, double v) {
  const Currency currency = require(d.currency, "Currency on OIS quote");
  const Period tenor = require(d.tenor, "Tenor on OIS quote");
  const MarketIndex& index = require_index(d, "OIS quote");
  require_quote_currency_of_index("OIS", d, index, index.rate_index_details()->currency(), currency);
  const OisConventions conventions = d.ois_conventions();
  auto builder = MakeOvernightIndexSwap(index, r, tenor, v).with_identifier(d.identifier).with_conventions(conventions);
  // An explicit end date is passed on top of the tenor, and the tenor stays mandatory even then,
  // since the builder is started from it.
  if (d.end_date) builder = builder.with_end_date(*d.end_date);
  return CalibrationInstrumentType(builder.build());
}

// The level is the fixed rate. An explicit end date replaces the reference date plus tenor as
// maturity, yet a quote without a tenor is still refused, because the tenor is required before the
// end date is looked at.
CalibrationInstrumentType build_swap(const QuoteDetails& d, Date r, double v) {
  const Currency currency = require(d.currency, "Currency on swap quote");
  const Period tenor = require(d.tenor, "Tenor on swap quote");
  const MarketIndex& index = require_index(d, "swap quote");
  const auto details = index.rate_index_details();
  // Runs before the builder is filled, since the builder takes the currency and the index
  // separately and would be handed a pair that disagrees.
  require_quote_currency_of_index("Swap", d, index, details->currency(), currency);
  auto builder = MakeSwap<double>()
                     .with_fixed_rate(v)
                     .with_notional(1.0)
                     .with_identifier(d.identifier)
                     .with_rate_definition(details->rate_definition())
                     .with_start_date(r)
                     .with_maturity_date(d.end_date ? *d.end_date : r + tenor)
                     .with_currency(currency)
                     .with_market_index(index);
  // First frequency is the fixed leg and second the floating leg; either one, when absent, is left
  // to the product builder.
  if (d.first_frequency) builder = builder.with_fixed_leg_frequency(*d.first_frequency);
  if (d.second_frequency) builder = builder.with_floating_leg_frequency(*d.second_frequency);
  return CalibrationInstrumentType(builder.build());
}

// Dates come from the contract code rather than a tenor, and the reference date serves only to
// settle which decade the code means. The level goes in as a price, such as 95.25, and is not
// turned into a rate here.
CalibrationInstrumentType build_future(const QuoteDetails& d, Date r, double v) {
  const std::string& code = require(d.contract_code, "Contract code on futures quote");
  // The code names a month within the reference's decade, or the next decade once that
  // month has passed; the contract then covers one quarterly IMM period.
  const Date start = IMM::date(code, r);
  // Counts on from the contract's own start, so a March contract ends at the June IMM date even
  // when the reference date lies months earlier.
  const Date end = IMM::next_date(start, true);
  const MarketIndex& index = require_index(d, "futures quote");
  const RateDefinition definition = index.rate_index_details()->rate_definition();
  return CalibrationInstrumentType(MakeRateFutures()
                                       .with_futures_price(v)
                                       .with_identifier(d.identifier)
                                       .with_market_index(index)
                                       .with_rate_definition(definition)
                                       .with_start_date(start)
                                       .with_end_date(end)
                                       .build());
}

}  // namespace

// Serves both option directions, with the caller choosing the type. The quote's level is not used,
// so it has no place in the instrument, and a missing strike is an error here since there is no
// level to strike at. The expiry is the reference date plus the tenor field, not the option expiry
// field that swaptions and caplets read.
CalibrationInstrumentType build_fx_option(const Quote& quote, Date reference_date, OptionType type) {
  const QuoteDetails& d = quote.details;
  const Strike strike = require(d.strike, "Strike on FX option quote");
  const Period tenor = require(d.tenor, "Tenor on FX option quote");
  const Currency base = require(d.first_currency, "Base currency on FX option quote");
  const Currency quoted = require(d.second_currency, "Quote currency on FX option quote");
  const FxPair pair(base, quoted);  // refuses a pair of one currency
  return CalibrationInstrumentType(MakeFxEuropeanOption()
                                       .with_strike(strike)
                                       .with_identifier(d.identifier)
                                       .with_expiry_date(reference_date + tenor)
                                       .with_option_type(type)
                                       .with_base_currency(base)
                                       .with_quote_currency(quoted)
                                       .with_fx_pair(pair)
                                       .build());
}

// Follows the FX option builder, with a single currency and a market index in place of a currency
// pair. The strike stays a Strike object and is mandatory.
CalibrationInstrumentType build_equity_option(const Quote& quote, Date reference_date, OptionType type) {
  const QuoteDetails& d = quote.details;
  const Strike strike = require(d.strike, "Strike on equity option quote");
  const Period tenor = require(d.tenor, "Tenor on equity option quote");
  const Currency currency = require(d.currency, "Currency on equity option quote");
  const MarketIndex& index = require_index(d, "equity option quote");
  return CalibrationInstrumentType(MakeEquityEuropeanOption()
                                       .with_strike(strike)
                                       .with_identifier(d.identifier)
                                       .with_market_index(index)
                                       .with_expiry_date(reference_date + tenor)
                                       .with_option_type(type)
                                       .with_currency(currency)
                                       .build());
}

// The bounds-checked at() turns a kind beyond the table into std::out_of_range instead of a read
// past its end. The view returned refers to a string literal, so callers may keep it for as long
// as they like.
std::string_view debug_name(CalibrationInstrumentKind kind) {
  return kDebugNames.at(static_cast<std::size_t>(kind));
}

// Derives the kind from the type held in the variant, so no separate tag can drift out of step
// with it. Fourteen held types give sixteen kinds, because the equity and FX options each split
// into a call and a put. Adding a product type to the variant without a matching overload here
// stops compilation.
CalibrationInstrumentKind CalibrationInstrumentType::kind() const {
  struct Visitor {
    CalibrationInstrumentKind operator()(const FixedRateDeposit<double>&) const {
      return CalibrationInstrumentKind::FixedRateDeposit;
    }
    CalibrationInstrumentKind operator()(const BondCalibration&) const { return CalibrationInstrumentKind::FixedRateBond; }
    CalibrationInstrumentKind operator()(const OvernightIndexSwap&) const { return CalibrationInstrumentKind::OIS; }
    CalibrationInstrumentKind operator()(const BasisSwap<double>&) const { return CalibrationInstrumentKind::BasisSwap; }
    CalibrationInstrumentKind operator()(const FxForwardCalibration&) const {
      return CalibrationInstrumentKind::FxForward;
    }
    CalibrationInstrumentKind operator()(const FixFloatCrossCurrencySwap<double>&) const {
      return CalibrationInstrumentKind::FixFloatCrossCurrencySwap;
    }
    CalibrationInstrumentKind operator()(const FloatFloatCrossCurrencySwap<double>&) const {
      return CalibrationInstrumentKind::FloatFloatCrossCurrencySwap;
    }
    // The held type alone cannot settle this case, so the option is asked for its direction;
    // anything other than a call counts as a put.
    CalibrationInstrumentKind operator()(const EquityEuropeanOption& o) const {
      return o.option_type() == OptionType::Call ? CalibrationInstrumentKind::EquityCall
                                                 : CalibrationInstrumentKind::EquityPut;
    }
    CalibrationInstrumentKind operator()(const FxEuropeanOption& o) const {
      return o.option_type() == OptionType::Call ? CalibrationInstrumentKind::FxCall : CalibrationInstrumentKind::FxPut;
    }
    CalibrationInstrumentKind operator()(const CapFloor&) const { return CalibrationInstrumentKind::CapFloor; }
    CalibrationInstrumentKind operator()(const CapletFloorlet&) const {
      return CalibrationInstrumentKind::CapletFloorlet;
    }
    CalibrationInstrumentKind operator()(const EuropeanSwaption&) const {
      return CalibrationInstrumentKind::EuropeanSwaption;
    }
    CalibrationInstrumentKind operator()(const Swap<double>&) const { return CalibrationInstrumentKind::Swap; }
    CalibrationInstrumentKind operator()(const RateFutures&) const { return CalibrationInstrumentKind::RateFutures; }
  };
  return std::visit(Visitor{}, value_);
}

// The date depends on what the product is sensitive to. Products with legs give their last leg
// date and futures their end date, while options, caps and swaptions give an expiry or fixing
// date. A 1 year option on a 5 year swap thus sits at 1 year, not at 6.
Date CalibrationInstrumentType::pillar_date() const {
  struct Visitor {
    Date operator()(const FixedRateDeposit<double>& deposit) const { return deposit.leg().last_date(); }
    // The outer name is the wrapper with its strategy; the inner one is the bond whose leg holds
    // the dates.
    Date operator()(const BondCalibration& bond) const { return bond.bond.leg().last_date(); }
    Date operator()(const OvernightIndexSwap& ois) const { return later_last_date(ois.legs()); }
    Date operator()(const BasisSwap<double>& swap) const { return later_last_date(swap.legs()); }
    Date operator()(const FxForwardCalibration& forward) const { return forward.forward.delivery_date(); }
    Date operator()(const FixFloatCrossCurrencySwap<double>& swap) const { return later_last_date(swap.legs()); }
    Date operator()(const FloatFloatCrossCurrencySwap<double>& swap) const { return later_last_date(swap.legs()); }
    Date operator()(const EquityEuropeanOption& option) const { return option.expiry_date(); }
    Date operator()(const FxEuropeanOption& option) const { return option.expiry_date(); }
    Date operator()(const CapFloor& cap) const {
      // Has to come first, because front() on an empty container is undefined behaviour.
      if (cap.caplets().empty()) throw CvError::value_not_set("cap/floor has no caplet/floorlets");
      Date latest = cap.caplets().front().fixing_date();
      // Scans every caplet rather than trusting the last one, so the answer does not depend on the
      // order they are stored in. Fixings at 3, 6 and 9 months give 9 months, even if the final
      // caplet's period ends at 12.
      for (const CapletFloorlet& caplet : cap.caplets()) latest = std::max(latest, caplet.fixing_date());
      return latest;
    }
    // Gives the fixing date, not the later end date, which puts a lone caplet on the same footing
    // as the caplets within a cap.
    Date operator()(const CapletFloorlet& caplet) const { return caplet.fixing_date(); }
    Date operator()(const EuropeanSwaption& swaption) const { return swaption.expiry_date(); }
    Date operator()(const Swap<double>& swap) const { return later_last_date(swap.legs()); }
    Date operator()(const RateFutures& futures) const { return futures.end_date(); }
  };
  return std::visit(Visitor{}, value_);
}

// The spot is read by the two cross-currency swaps alone and is ignored for other kinds. Failures
// come out as exceptions, so a returned instrument is a fully built one.
CalibrationInstrumentType build_instrument(const Quote& quote, Date reference_date, Level level,
                                           std::optional<double> fx_spot) {
  // Read for every kind before the dispatch, including bonds, caplets and options whose builders
  // take no level. Such a quote is therefore still refused when the requested level is not finite.
  const double v = quote.levels.value(level);
  // A NaN or infinite level would build an instrument whose residual is never zero, and the
  // bootstrap would report a solver failure far from the bad quote.
  if (!std::isfinite(v)) {
    throw CvError::invalid_value("Quote level " + std::string(name(level)) + " of " + quote.identifier() +
                                 " is not finite");
  }
  const QuoteDetails& d = quote.details;
  // There is no default branch, which lets a compiler with switch warnings on point out a newly
  // added quote kind that has no case.
  switch (d.kind) {
    case QuoteInstrument::FixedRateDeposit:
      return build_deposit(d, reference_date, v);
    case QuoteInstrument::FixedRateBond:
      return build_bond(d, reference_date);
    case QuoteInstrument::BasisSwap:
      return build_basis_swap(d, reference_date, v);
    case QuoteInstrument::FxForward:
      return build_fx_forward(d, reference_date, v);
    case QuoteInstrument::OIS:
      return build_ois(d, reference_date, v);
    case QuoteInstrument::Swap:
      return build_swap(d, reference_date, v);
    case QuoteInstrument::Future:
      return build_future(d, reference_date, v);
    case QuoteInstrument::FixFloatCrossCurrencySwap:
      // Without a spot the notionals become 1.0 against 1.0, which balances the legs only if the
      // two currencies trade at par. Callers with a real rate need to pass it.
      return build_fix_float_xccy(d, reference_date, v, fx_spot.value_or(1.0));
    case QuoteInstrument::FloatFloatCrossCurrencySwap:
      return build_float_float_xccy(d, reference_date, v, fx_spot.value_or(1.0));
    case QuoteInstrument::EquityCall:
      // Call and put quotes differ only in the type handed on; the rest of the build is shared, so
      // a change to the equity option builder reaches both.
      return build_equity_option(quote, reference_date, OptionType::Call);
    case QuoteInstrument::EquityPut:
      return build_equity_option(quote, reference_date, OptionType::Put);
    case QuoteInstrument::FxCall:
      return build_fx_option(quote, reference_date, OptionType::Call);
    case QuoteInstrument::FxPut:
      return build_fx_option(quote, reference_date, OptionType::Put);
    case QuoteInstrument::CapletFloorlet:
      return build_caplet(d, reference_date);
    case QuoteInstrument::EuropeanSwaption:
      return build_swaption(d, reference_date, v);
    case QuoteInstrument::CapFloor:
      return build_cap_floor(d, reference_date, v);
    case QuoteInstrument::ConvexityAdjustment:
      // Listed explicitly so that this known kind is reported as unsupported, rather than falling
      // through to the internal fault at the end.
      throw CvError::not_implemented("Cannot build instrument for ConvexityAdjustment — it is a vol / auxiliary quote type");
    case QuoteInstrument::Cds:
      throw CvError::not_implemented(
          "CDS quotes are consumed by the credit curve bootstrapper, not the calibration-instrument builder");
  }
  // Reached only when the kind holds a value that none of the cases names, such as one cast from a
  // bad integer. It also keeps control from running off the end of a function that must return a
  // value.
  throw InternalFault("quote kind outside its enumeration");
}

}  // namespace corvane
