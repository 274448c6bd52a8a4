/*
 * Holds the native pricing calls to the pieces they can be compared with: the list of product
 * names, the rule for a bond's discount policy, and prices that must equal a direct evaluation of
 * the same trade exactly. The tests on the example market share one context, which is built and
 * initialized before the first of them and deleted after the last, so a change made to it in one
 * test would reach the next. The final test compares errors instead of prices, because the error a
 * caller gets shows which input was looked at first.
 */
#include "pricers/native_pricing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "context/pricer_configuration.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "models/model_configuration.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "instruments/trade_positions.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

TEST(NativePricing, MatchesProductsInTheFixedOrder) {
  const std::string_view expected[] = {
      "Swap",          "CrossCurrencySwap", "BasisSwap",        "FixFloatCrossCurrencySwap",
      "FixedRateBond", "SteppedCouponBond", "FloatingRateNote", "FixedRateDeposit",
      "FxForward",     "FxOption",          "EquityForward",    "EuropeanSwaption",
      "EquityOption",  "CreditDefaultSwap", "CapFloor",         "CapletFloorlet",
      "RateFutures",
  };
  const auto products = native_product_names();
  // This has to stop the test on a mismatch: the loop runs to products.size() and indexes
  // `expected` with it, so a longer list would read past the end of the array.
  ASSERT_EQ(products.size(), std::size(expected));
  for (std::size_t i = 0; i < products.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(products[i], expected[i]);
  }
}

// The bonds, and not the notes and deposits discounted like them, are held to a pricing
// anchor their position must carry.
TEST(NativePricing, OnlyBondsAreHeldToAPricingAnchor) {
  // Default-built terms are enough, since no case sets a field: the answer has to follow from
  // which kind of terms is held.
  const struct {
    const char* name;
    NativeTerms terms;
    bool anchored;
  } cases[] = {
      {"fixed-rate bond", FixedRateBondTerms{}, true},    {"stepped-coupon bond", SteppedCouponBondTerms{}, true},
      {"floating-rate note", FloatingRateNoteTerms{}, false}, {"deposit", FixedRateDepositTerms{}, false},
      {"swap", SwapTerms{}, false},                       {"swaption", SwaptionTerms{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(held_to_pricing_anchor(c.terms), c.anchored);
  }
}

// With no policy given, the context's collateral policy decides: collateral on ESTR leaves ESTR as
// the one discount index, and the caller's preference is passed on unchanged, which is why both
// flags are tried.
TEST(NativePricing, TheBondPolicyIsTheGivenOneElseTheCollateralMapping) {
  const PricingContext context = PricingContext().with_csa_policy(
      SingleCurveCSADiscountPolicy(MarketIndex(MarketIndexKind::ESTR), Currency::EUR));
  for (const bool prefer : {true, false}) {
    SCOPED_TRACE(prefer);
    const auto fallback = bond_discount_policy(context, std::nullopt, prefer);
    EXPECT_EQ(fallback->prefer_instrument_index(), prefer);
    EXPECT_EQ(fallback->discount_indices(), std::vector<MarketIndex>{MarketIndex(MarketIndexKind::ESTR)});
  }
  // A given policy keeps its own flag and table, whatever the caller prefers.
  const FixedIncomeDiscountPolicy given =
      FixedIncomeDiscountPolicy(false).with_risk_free_index(Currency::USD, MarketIndex(MarketIndexKind::SOFR));
  // The given policy differs from the fallback in both respects, flag false against the true
  // passed here and SOFR against the context's ESTR, so the two checks below show which source
  // won.
  const auto taken = bond_discount_policy(context, given, true);
  EXPECT_FALSE(taken->prefer_instrument_index());
  EXPECT_EQ(taken->discount_indices(), std::vector<MarketIndex>{MarketIndex(MarketIndexKind::SOFR)});
}

using testing::example_file;

// The example USD market with its SOFR curve only: all a SOFR swap and a USD deposit need.
class NativePricingOnTheExampleMarket : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<CurveConfiguration> curves;
    for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
      // Filtering before the context is built keeps the other configured curves out of it, so the
      // quotes for SOFR are what the curve building depends on.
      if (curve.market_index == MarketIndex(MarketIndexKind::SOFR)) curves.push_back(std::move(curve));
    }
    context_ = new PricingContext(
        PricingContext()
            .with_quote_store(QuoteStore::from_records(
                read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))))
            .with_fixing_store(read_json_text<FixingStore>(example_file("market/fixings.json")))
            .with_fx_store(FxStore::from_records(
                read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"))))
            .with_curve_configurations(curves));
    // Called last, once the quotes, fixings, FX rates and curve configurations are all attached;
    // the tests attach nothing afterwards.
    context_->initialize();
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }

  // The trade date lies two days before the swap and the deposit start on 2025-01-17, so both are
  // priced as trades still to begin. The short side must be the same in the priced trade and its
  // reference, or the signs would differ.
  static TradePositionTerms held() {
    TradePositionTerms position;
    position.trade_date = Date(2025, 1, 15);
    position.side = Side::PayShort;
    return position;
  }

  static SwapTerms five_year_swap() {
    SwapTerms swap;
    swap.identifier = "USD-5Y";
    swap.start_date = Date(2025, 1, 17);
    swap.maturity_date = Date(2030, 1, 17);
    swap.notional = 1e7;
    swap.fixed_rate = 0.04;
    swap.currency = Currency::USD;
    swap.market_index = MarketIndex(MarketIndexKind::SOFR);
    // Simple interest on Actual360 counts actual days over 360: 365 days at 4 percent on 1e7 come
    // to 405,555.56, not 400,000.
    swap.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);
    return swap;
  }

  static PricingContext* context_;
};

// A static member that is not inline needs this definition outside the class; it stays null until
// the suite's setup runs.
PricingContext* NativePricingOnTheExampleMarket::context_ = nullptr;

// Neither call is given a bond policy, so each product must find its own default. Each price is
// compared with an evaluation whose policy is spelled out, the context's collateral policy for the
// swap and the bond fallback for the deposit.
TEST_F(NativePricingOnTheExampleMarket, SwapsTakeTheCsaCurveAndDepositsTheBondPolicy) {
  const SwapTerms swap = five_year_swap();
  FixedRateDepositTerms deposit;
  deposit.identifier = "USD-6M";
  deposit.start_date = Date(2025, 1, 17);
  deposit.maturity_date = Date(2025, 7, 17);
  deposit.notional = 1e6;
  deposit.rate = 0.045;
  deposit.currency = Currency::USD;
  deposit.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);

  const std::vector<Request> requests{Request::Value};
  const PricingContext& context = *context_;
  const double swap_value = price_natively(swap, held(), requests, context, std::nullopt).price.value();
  // The reference builds the position from the same terms and is handed its own copy of the
  // collateral policy, so a different choice of policy inside price_natively shows up as a
  // different number.
  const double swap_reference =
      evaluate_discounted_cashflows(build_trade_dual(swap, held()), requests, context,
                                    std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()))
          .price.value();
  EXPECT_EQ(swap_value, swap_reference);

  const double deposit_value = price_natively(deposit, held(), requests, context, std::nullopt).price.value();
  // The `true` matters: the deposit's default is the bond policy that prefers the instrument's own
  // index.
  const double deposit_reference = evaluate_discounted_cashflows(build_trade_dual(deposit, held()), requests, context,
                                                                 bond_discount_policy(context, std::nullopt, true))
                                       .price.value();
  EXPECT_EQ(deposit_value, deposit_reference);
  // Equality already rejects NaN, which is unequal to itself, but two equal infinities would pass
  // it.
  EXPECT_TRUE(std::isfinite(deposit_value));
}

TEST_F(NativePricingOnTheExampleMarket, AKeptPositionIsPricedAgainToTheSameNumbers) {
  const std::vector<Request> requests{Request::Value, Request::Sensitivities};
  std::shared_ptr<const NativePosition> kept;
  // The last argument is filled by the call with the position it built, which the second pricing
  // then uses without going back to the terms.
  const EvaluationResults fresh = price_natively(five_year_swap(), held(), requests, *context_, std::nullopt, kept);
  ASSERT_NE(kept, nullptr);
  const EvaluationResults again = price_native_position(*kept, requests, *context_, std::nullopt);
  EXPECT_EQ(again.price.value(), fresh.price.value());
  // Exact equality would also expose state left in the kept position by the first run, such as
  // derivatives added up twice.
  EXPECT_EQ(again.sensitivities.value(), fresh.sensitivities.value());
}

// A swaption's pricer is made from the context's configuration before its position is
// built, so a missing or unusable configuration is the first error a caller sees, whatever
// the contract lacks.
TEST(NativePricing, TheSwaptionsConfigurationIsJudgedBeforeItsTerms) {
  const MarketIndex sofr(MarketIndexKind::SOFR);
  const ModelConfiguration hull_white(
      ModelConfiguration::HullWhite{0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01})});
  // Gives a configuration holding a model for one index only, so passing ESTR yields one that
  // exists yet has nothing for a SOFR swaption.
  const auto configured_for = [&](const MarketIndex& index) {
    return PricingContext().with_pricer_configurations(
        {PricerConfiguration{InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm, {{index, hull_white}}}});
  };
  // The index alone is enough to look up a model but not to build a trade, so these terms can get
  // past the configuration and then fail in the builder.
  SwaptionTerms index_only;
  index_only.market_index = sofr;
  TradePositionTerms held;
  held.trade_date = Date(2025, 1, 15);
  // What the builder says of the contract on its own.
  std::optional<CvError> builder_error;
  try {
    (void)build_trade_dual(index_only, held);
  } catch (const CvError& e) {
    builder_error = e;
  }
  // The table below dereferences this error, so the test must end here if the builder accepted the
  // terms.
  ASSERT_TRUE(builder_error.has_value());

  // The cases follow the order of the checks. Dropping the index as well leaves the first message
  // unchanged, so the configuration is asked for before the index; the last case, with a usable
  // model, must repeat the builder's own error.
  const struct {
    const char* name;
    PricingContext context;
    SwaptionTerms terms;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"no configuration", PricingContext(), index_only, CvErrorKind::Plain,
       "EuropeanSwaption requires a pricer configuration"},
      {"no configuration, no index", PricingContext(), SwaptionTerms{}, CvErrorKind::Plain,
       "EuropeanSwaption requires a pricer configuration"},
      {"no model for the index", configured_for(MarketIndex(MarketIndexKind::ESTR)), index_only,
       CvErrorKind::InvalidValue, "Invalid value error: EuropeanSwaption requires a HullWhite model for " + sofr.to_string()},
      {"configured, contract incomplete", configured_for(sofr), index_only, builder_error->kind(), builder_error->text()},
  };
  const std::vector<Request> requests{Request::Value};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)price_natively(c.terms, held, requests, c.context, std::nullopt);
      // Without this a call that returns normally would pass unnoticed. It records a failure and
      // does not throw a CvError, so the handler below is not entered.
      ADD_FAILURE() << "no error";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.text(), c.text);
    }
  }
}

}  // namespace
}  // namespace corvane
