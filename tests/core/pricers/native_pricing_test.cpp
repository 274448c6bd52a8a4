#include "pricers/native_pricing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "instruments/trade_positions.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

TEST(NativePricing, MatchesProductsInTheFixedOrderAndPricesThoseWithAPricer) {
  const struct {
    std::string_view name;
    bool priced;
  } expected[] = {
      {"Swap", true},
      {"CrossCurrencySwap", true},
      {"BasisSwap", true},
      {"FixFloatCrossCurrencySwap", true},
      {"FixedRateBond", true},
      {"SteppedCouponBond", true},
      {"FloatingRateNote", true},
      {"FixedRateDeposit", true},
      {"FxForward", true},
      {"FxOption", true},
      {"EquityForward", true},
      {"EuropeanSwaption", true},
      {"EquityOption", true},
      {"CreditDefaultSwap", true},
      {"CapFloor", true},
      {"CapletFloorlet", true},
      {"RateFutures", true},
  };
  const auto products = native_products();
  ASSERT_EQ(products.size(), std::size(expected));
  for (std::size_t i = 0; i < products.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(products[i].name, expected[i].name);
    EXPECT_EQ(products[i].priced, expected[i].priced);
  }
}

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
    context_->initialize();
  }
  static void TearDownTestSuite() {
    delete context_;
    context_ = nullptr;
  }

  static TradePositionTerms held() {
    TradePositionTerms position;
    position.trade_date = Date(2025, 1, 15);
    position.side = Side::PayShort;
    return position;
  }

  static PricingContext* context_;
};

PricingContext* NativePricingOnTheExampleMarket::context_ = nullptr;

TEST_F(NativePricingOnTheExampleMarket, SwapsTakeTheCsaCurveAndDepositsTheBondPolicy) {
  SwapTerms swap;
  swap.identifier = "USD-5Y";
  swap.start_date = Date(2025, 1, 17);
  swap.maturity_date = Date(2030, 1, 17);
  swap.notional = 1e7;
  swap.fixed_rate = 0.04;
  swap.currency = Currency::USD;
  swap.market_index = MarketIndex(MarketIndexKind::SOFR);
  swap.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);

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
  const double swap_reference =
      evaluate_discounted_cashflows(build_trade_dual(swap, held()), requests, context,
                                    std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()))
          .price.value();
  EXPECT_EQ(swap_value, swap_reference);

  const double deposit_value = price_natively(deposit, held(), requests, context, std::nullopt).price.value();
  const double deposit_reference = evaluate_discounted_cashflows(build_trade_dual(deposit, held()), requests, context,
                                                                 bond_discount_policy(context, std::nullopt, true))
                                       .price.value();
  EXPECT_EQ(deposit_value, deposit_reference);
  EXPECT_TRUE(std::isfinite(deposit_value));
}

}  // namespace
}  // namespace corvane
