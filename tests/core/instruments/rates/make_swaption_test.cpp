/*
 * Checks that a swaption builder produces the option together with its underlying swap, taking the
 * strike as the swap's fixed rate and the expiry as its start unless a start date is given. One
 * fixture supplies a complete builder; the tests vary it, inspect the underlying's legs, wrap the
 * option in a trade, and pin the order in which missing settings are reported.
 */
#include "instruments/rates/make_swaption.hpp"

#include <gtest/gtest.h>

#include "instruments/rates/leg_flows_testing.hpp"
#include "instruments/required_settings_testing.hpp"
#include "support/rate_definitions.hpp"

namespace corvane {
namespace {
namespace make_swaption_test {

// The notional is 1; a trade on the option states its own, 1e7 below. The swap tenor date is the
// underlying's maturity as a calendar date. No swaption type is set, which builds a payer.
MakeSwaption usd_1y_into_5y() {
  return MakeSwaption()
      .with_identifier("USD-1Yx5Y")
      .with_strike(0.04)
      .with_notional(1.0)
      .with_market_index(MarketIndexKind::SOFR)
      .with_currency(Currency::USD)
      .with_expiry_date(Date(2025, 1, 15))
      .with_swap_tenor_date(Date(2030, 1, 15))
      .with_rate_definition(kThirty360Annual);
}

TEST(MakeSwaption, UnderlyingStartsAtExpiryWithTheStrikeAsFixedRate) {
  const EuropeanSwaption s = usd_1y_into_5y().build();
  EXPECT_EQ(s.swaption_type(), SwaptionType::Payer);
  EXPECT_EQ(s.strike(), 0.04);
  EXPECT_EQ(s.expiry_date(), Date(2025, 1, 15));
  const Swap<Dual>& swap = s.underlying();
  EXPECT_EQ(swap.identifier(), "USD-1Yx5Y_underlying");
  EXPECT_EQ(swap.legs()[0].rate()->rate().value(), 0.04);
  EXPECT_EQ(swap.legs()[1].spread()->value(), 0.0);
  EXPECT_EQ(accrual_periods(swap.legs()[0]).front().first, Date(2025, 1, 15));
  EXPECT_EQ(accrual_periods(swap.legs()[0]).back().second, Date(2030, 1, 15));
  // Read through the base class: the market index also serves as the discount index.
  const Discountable& d = s;
  EXPECT_EQ(d.asset_class(), AssetClass::InterestRate);
  EXPECT_EQ(d.discount_index(), MarketIndex(MarketIndexKind::SOFR));

  // Payer and receiver swaptions share the same underlying, fixed leg receiving.
  const EuropeanSwaption receiver =
      usd_1y_into_5y().with_swaption_type(SwaptionType::Receiver).with_start_date(Date(2025, 1, 17)).build();
  EXPECT_EQ(receiver.swaption_type(), SwaptionType::Receiver);
  EXPECT_EQ(receiver.underlying().legs()[0].side(), Side::LongReceive);
  // The explicit start wins over the expiry, two days later here.
  EXPECT_EQ(accrual_periods(receiver.underlying().legs()[0]).front().first, Date(2025, 1, 17));

  const EuropeanSwaptionTrade trade(s, 1e7, Date(2024, 1, 12), Side::PayShort);
  EXPECT_EQ(trade.instrument().market_index(), MarketIndex(MarketIndexKind::SOFR));
}

TEST(MakeSwaption, ReportsTheFirstMissingSettingInOrderThenTheSwapBuildersOwn) {
  using B = MakeSwaption;
  // No start date appears, since the expiry supplies it. Notional and rate definition come last,
  // in the same relative order as MakeSwap reports them.
  expect_required_in_order<B>(
      B(), {{"Strike", [](const B& b) { return b.with_strike(0.04); }},
            {"Expiry", [](const B& b) { return b.with_expiry_date(Date(2025, 1, 15)); }},
            {"Identifier", [](const B& b) { return b.with_identifier("x"); }},
            {"Market index", [](const B& b) { return b.with_market_index(MarketIndexKind::SOFR); }},
            {"Currency", [](const B& b) { return b.with_currency(Currency::USD); }},
            {"Swap tenor date", [](const B& b) { return b.with_swap_tenor_date(Date(2030, 1, 15)); }},
            {"Notional", [](const B& b) { return b.with_notional(1.0); }},
            {"Rate definition", [](const B& b) { return b.with_rate_definition(kThirty360Annual); }}});
  // The maturity falls a year before the start. The error names the swaption and its own
  // identifier, not the derived name with the _underlying suffix.
  expect_cv_error([] { (void)usd_1y_into_5y().with_swap_tenor_date(Date(2024, 1, 15)).build(); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: EuropeanSwaption 'USD-1Yx5Y': maturity date 2024-01-15 must be after its start "
                  "date 2025-01-15");
}

}  // namespace make_swaption_test
}  // namespace
}  // namespace corvane
