#include "pricers/cashflows/discounted_cashflow_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "discounted_cashflow_test_market.hpp"
#include "instruments/fixedincome/make_floating_rate_note.hpp"
#include "support/expect_cv_error.hpp"
#include "support/hand_built_market.hpp"

namespace corvane {
namespace {

using namespace discounted_cashflow_testing;

// The flows of a leg bought after issue: the disbursement is past and not the
// holder's (every flow is discounted, and the curves start today). With `overnight` the
// floating coupons compound daily fixings.
Leg<Dual> held_from_today(const Leg<Dual>& leg, bool overnight) {
  std::vector<CashflowType<Dual>> held;
  for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
    if (cashflow.kind() == CashflowKind::Disbursement) continue;
    held.push_back(cashflow);
    auto* coupon = held.back().get_if<FloatingRateCoupon<Dual>>();
    if (overnight && coupon != nullptr) coupon->set_overnight_conventions({});
  }
  return Leg<Dual>(std::move(held), leg.currency(), leg.side(), leg.asset_class(), leg.discount_index(),
                   leg.forward_index(), leg.rate(), leg.spread(), leg.leg_id(), leg.first_date(), leg.last_date());
}

TEST(DiscountedCashflowPricerFixings, PastTermCouponsNeedTheirFixing) {
  HandBuiltMarket market = usd_market();
  // Issued last October: the running coupon fixed on its accrual start.
  const auto seasoned = [] {
    const FloatingRateNote<Dual> issued = MakeFloatingRateNote<Dual>()
                                              .with_identifier("FRN-2Y")
                                              .with_notional(kNotional)
                                              .with_forward_index(kTermSofr3m)
                                              .with_start_date(Date(2024, 10, 7))
                                              .with_maturity_date(Date(2026, 10, 7))
                                              .with_currency(Currency::USD)
                                              .build();
    return FloatingRateNoteTrade<Dual>(FloatingRateNote<Dual>(held_from_today(issued.leg(), false), "FRN-2Y",
                                                              std::nullopt, kTermSofr3m, issued.units(), Currency::USD),
                                       kNotional, kToday, Side::LongReceive);
  };
  // Named as a coupon on an overnight index names the fixings it lacks, whether the store holds
  // none of the index or others of it.
  const std::string missing =
      "Not found error: Floating coupon on TermSOFR3m from 2024-10-07 to 2025-01-07 fixed on 2024-10-07, before the "
      "evaluation date 2025-01-02, and the fixing store holds no TermSOFR3m fixing for that date: add it to the "
      "fixing store";
  expect_cv_error([&] { (void)evaluate(seasoned(), {Request::Value}, market.context(), usd_fixed_income()); },
                  CvErrorKind::NotFound, missing);
  market.fixings.add_fixing(kTermSofr3m, Date(2024, 7, 8), 0.0521);
  expect_cv_error([&] { (void)evaluate(seasoned(), {Request::Value}, market.context(), usd_fixed_income()); },
                  CvErrorKind::NotFound, missing);
  market.fixings.add_fixing(kTermSofr3m, Date(2024, 10, 7), 0.0481);
  const FloatingRateNoteTrade<Dual> note = seasoned();
  const EvaluationResults results = evaluate(note, {Request::Cashflows}, market.context(), usd_fixed_income());
  const FloatingRateCoupon<Dual>* running = nullptr;
  for (const CashflowType<Dual>& cashflow : note.instrument().leg().cashflows()) {
    const auto* coupon = cashflow.get_if<FloatingRateCoupon<Dual>>();
    if (coupon != nullptr && coupon->accrual_start_date() == Date(2024, 10, 7)) running = coupon;
  }
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(value(*running->fixing()), 0.0481);
  const std::vector<std::optional<double>>& fixings = results.cashflows->fixing;
  EXPECT_NE(std::find(fixings.begin(), fixings.end(), std::optional<double>(0.0481)), fixings.end());
}

// A SOFR swap struck on 2024-12-20 whose floating coupons compound the daily fixings.
SwapTrade<Dual> seasoned_overnight_swap() {
  const Swap<Dual> swap = usd_swap(5, kSofr, 0.042).with_start_date(Date(2024, 12, 20)).with_maturity_date(Date(2029, 12, 20)).build();
  return trade_of(Swap<Dual>("USD-OIS-5Y", held_from_today(swap.legs()[0], true), held_from_today(swap.legs()[1], true),
                             kSofr, Currency::USD));
}

// The SOFR business days from the swap's start up to today; today's fixing is not out yet.
const std::vector<Date> kPastSofrDates = {Date(2024, 12, 20), Date(2024, 12, 23), Date(2024, 12, 24),
                                          Date(2024, 12, 26), Date(2024, 12, 27), Date(2024, 12, 30),
                                          Date(2024, 12, 31)};

TEST(DiscountedCashflowPricerFixings, MarketDataRequestAsksEachCurveOnceAndTheFixingsBeforeToday) {
  const DiscountedCashflowPricer<SwapTrade<Dual>> csa(sofr_csa());
  // Both legs and the collateral name SOFR: one curve, no FX rate, no fixing for a
  // forward-starting swap.
  const MarketDataRequest plain = csa.market_data_request(trade_of(usd_swap(5, kSofr, 0.04).build()), kToday);
  EXPECT_EQ(*plain.constructed_elements_request(),
            (std::vector<ConstructedElementRequest>{{ConstructedElementKind::DiscountCurve, kSofr}}));
  EXPECT_FALSE(plain.fx_request().has_value());
  EXPECT_FALSE(plain.fixings_request().has_value());

  // The EUR leg is discounted on the EUR/USD collateral curve and converted into USD.
  const DiscountedCashflowPricer<FixFloatCrossCurrencySwapTrade<Dual>> cross(sofr_csa());
  const MarketDataRequest converted = cross.market_data_request(eur_usd_swap(0.03), kToday);
  EXPECT_EQ(*converted.constructed_elements_request(),
            (std::vector<ConstructedElementRequest>{{ConstructedElementKind::DiscountCurve, kSofr},
                                                    {ConstructedElementKind::DiscountCurve, kEurUsdCollateral}}));
  EXPECT_EQ(*converted.fx_request(), (std::vector<FxRequest>{{Currency::EUR, Currency::USD, std::nullopt}}));

  // Overnight coupons ask for every past fixing, and for today's as optional.
  const MarketDataRequest overnight = csa.market_data_request(seasoned_overnight_swap(), kToday);
  std::vector<FixingRequest> expected;
  for (const Date date : kPastSofrDates) expected.push_back({kSofr, date, false});
  expected.push_back({kSofr, kToday, true});
  EXPECT_EQ(*overnight.fixings_request(), expected);
}

TEST(DiscountedCashflowPricerFixings, OvernightCouponsCompoundPastFixingsAndProjectTheRest) {
  HandBuiltMarket market;
  market.curves.push_back({kSofr, "SOFR", sloped(0.043, 0.006)});
  for (const Date date : kPastSofrDates) market.fixings.add_fixing(kSofr, date, 0.0433);
  const SwapTrade<Dual> trade = seasoned_overnight_swap();
  const EvaluationResults results =
      evaluate(trade, {Request::Value, Request::Sensitivities}, market.context(), sofr_csa());
  EXPECT_EQ(results.sensitivities->instrument_keys(), sorted_labels(market));
  expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const HandBuiltMarket& moved) {
    return *evaluate(trade, {Request::Value}, moved.context(), sofr_csa()).price;
  });

  // A past fixing is required; only today's may be missing.
  HandBuiltMarket gap;
  gap.curves = market.curves;
  for (const Date date : kPastSofrDates) {
    if (date != Date(2024, 12, 23)) gap.fixings.add_fixing(kSofr, date, 0.0433);
  }
  expect_cv_error([&] { (void)evaluate(trade, {Request::Value}, gap.context(), sofr_csa()); }, CvErrorKind::NotFound,
                  "Not found error: Fixings of index SOFR for date 2024-12-23 not found in fixings data.");
}

// The same swap as it was struck, with its floating coupons on SOFR as the swap builder
// makes them: no overnight conventions, so a quarter still ahead is projected at the
// curve's forward, which is SOFR compounded over it. Its principal exchange of 2024-12-20
// is paid already.
SwapTrade<Dual> seasoned_sofr_swap(double fixed_rate) {
  return trade_of(
      usd_swap(5, kSofr, fixed_rate).with_start_date(Date(2024, 12, 20)).with_maturity_date(Date(2029, 12, 20)).build());
}

// SOFR on Actual/360, as its coupons accrue, with a different fixing on each past day.
HandBuiltMarket seasoned_sofr_market() {
  HandBuiltMarket market;
  market.curves.push_back({kSofr, "SOFR", sloped(0.043, 0.006), DayCounter::Actual360});
  for (std::size_t i = 0; i < kPastSofrDates.size(); ++i) {
    market.fixings.add_fixing(kSofr, kPastSofrDates[i], 0.0433 + 0.0001 * static_cast<double>(i));
  }
  return market;
}

// The rate the last valuation stored in the floating coupon running today.
double running_fixing(const SwapTrade<Dual>& swap) {
  for (const CashflowType<Dual>& cashflow : swap.instrument().legs()[1].cashflows()) {
    const auto* coupon = cashflow.get_if<FloatingRateCoupon<Dual>>();
    if (coupon != nullptr && coupon->accrual_start_date() < kToday && coupon->payment_date() >= kToday) {
      return value(*coupon->fixing());
    }
  }
  return 0.0;
}

TEST(DiscountedCashflowPricerFixings, ASeasonedSofrCouponCompoundsItsFixingsToTodayAndProjectsTheRest) {
  const HandBuiltMarket market = seasoned_sofr_market();
  const PricingContext context = market.context();
  const ADCurveElement& curve = context.constructed_elements().discount_curve(kSofr)->curve();
  const auto df = [&](Date d) { return value(curve.discount_factor(d)); };
  const auto act360 = [](Date from, Date to) { return static_cast<double>(to - from) / 360.0; };

  // By hand: each past business day earns its fixing up to the next one, 31 December over
  // New Year's Day up to today; the curve's growth covers the running quarter's rest.
  double growth = 1.0;
  for (std::size_t i = 0; i < kPastSofrDates.size(); ++i) {
    const Date next = i + 1 < kPastSofrDates.size() ? kPastSofrDates[i + 1] : kToday;
    growth *= 1.0 + (0.0433 + 0.0001 * static_cast<double>(i)) * act360(kPastSofrDates[i], next);
  }
  const SwapTrade<Dual> trade = seasoned_sofr_swap(0.042);
  double expected = 0.0;
  double running_rate = 0.0;
  for (const Leg<Dual>& leg : trade.instrument().legs()) {
    const double sign = leg.side() == Side::LongReceive ? 1.0 : -1.0;
    for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
      const Date pay = *cashflow.payment_date();
      if (pay < kToday) continue;
      if (const auto* fixed = cashflow.get_if<FixedRateCoupon<Dual>>()) {
        expected += sign * kNotional * 0.042 * act360(fixed->accrual_start_date(), fixed->accrual_end_date()) * df(pay);
      } else if (const auto* floating = cashflow.get_if<FloatingRateCoupon<Dual>>()) {
        const Date start = floating->accrual_start_date();
        const Date end = floating->accrual_end_date();
        if (start < kToday) running_rate = (growth * df(kToday) / df(end) - 1.0) / act360(start, end);
        const double period_growth = start < kToday ? growth * df(kToday) / df(end) : df(start) / df(end);
        expected += sign * kNotional * (period_growth - 1.0) * df(pay);
      } else if (cashflow.kind() == CashflowKind::Redemption) {
        expected += sign * kNotional * df(pay);
      }
    }
  }
  const EvaluationResults results =
      evaluate(trade, {Request::Value, Request::Cashflows, Request::Sensitivities}, context, sofr_csa());
  EXPECT_NEAR(*results.price, expected, 1e-6);
  EXPECT_NEAR(running_fixing(trade), running_rate, 1e-15);

  // The table lists what is still to be paid, the running coupon with its rate.
  const CashflowsTable& table = *results.cashflows;
  EXPECT_TRUE(std::all_of(table.payment_date.begin(), table.payment_date.end(), [](Date d) { return d >= kToday; }));
  EXPECT_EQ(std::count(table.type.begin(), table.type.end(), "Disbursement"), 0);
  ASSERT_NE(running_rate, 0.0);
  EXPECT_NE(std::find_if(table.fixing.begin(), table.fixing.end(),
                         [&](const std::optional<double>& f) { return f && std::fabs(*f - running_rate) < 1e-15; }),
            table.fixing.end());

  // The fixings are no market input: only the curve's pillars move the value.
  EXPECT_EQ(results.sensitivities->instrument_keys(), sorted_labels(market));
  expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const HandBuiltMarket& moved) {
    return *evaluate(trade, {Request::Value}, moved.context(), sofr_csa()).price;
  });

  // Compounding the daily rates one by one, as an overnight coupon does, gives the
  // running coupon the same rate.
  const SwapTrade<Dual> overnight = seasoned_overnight_swap();
  (void)evaluate(overnight, {Request::Value}, context, sofr_csa());
  EXPECT_NEAR(running_fixing(overnight), running_rate, 1e-14);
}

TEST(DiscountedCashflowPricerFixings, ASeasonedSwapAtItsFairRateValuesToZero) {
  const PricingContext context = seasoned_sofr_market().context();
  const double rate = *evaluate(seasoned_sofr_swap(0.042), {Request::FairRate}, context, sofr_csa()).fair_rate;
  EXPECT_GT(rate, 0.04);
  EXPECT_LT(rate, 0.06);
  EXPECT_NEAR(*evaluate(seasoned_sofr_swap(rate), {Request::Value}, context, sofr_csa()).price, 0.0, 1e-8 * kNotional);
}

// The fixings are asked for without failing on a missing one, so that the coupon names every
// fixing it reads at once: the store's own error would name one date at a time.
TEST(DiscountedCashflowPricerFixings, ASeasonedSofrCouponNeedsEveryFixingSinceItsStart) {
  const DiscountedCashflowPricer<SwapTrade<Dual>> pricer(sofr_csa());
  std::vector<FixingRequest> expected;
  for (const Date date : kPastSofrDates) expected.push_back({kSofr, date, true});
  EXPECT_EQ(*pricer.market_data_request(seasoned_sofr_swap(0.042), kToday).fixings_request(), expected);

  HandBuiltMarket gap = seasoned_sofr_market();
  gap.fixings = FixingStore();
  for (const Date date : kPastSofrDates) {
    if (date != Date(2024, 12, 27)) gap.fixings.add_fixing(kSofr, date, 0.0433);
  }
  expect_cv_error([&] { (void)evaluate(seasoned_sofr_swap(0.042), {Request::Value}, gap.context(), sofr_csa()); },
                  CvErrorKind::NotFound,
                  "Not found error: Floating coupon on SOFR from 2024-12-20 to 2025-03-20 has accrued SOFR since "
                  "2024-12-20, and the fixing store holds no SOFR fixing for 2024-12-27: add the SOFR fixing of each "
                  "business day from 2024-12-20 to 2024-12-31 to the fixing store");
}

// Paid flows ask for nothing: a swap whose first quarter is over needs no fixing of it,
// and is worth what the same swap started on its second quarter is worth.
TEST(DiscountedCashflowPricerFixings, AFlowPaidBeforeTodayIsNoPartOfTheValue) {
  const HandBuiltMarket market = seasoned_sofr_market();
  const auto quarterly_swap = [](Date start) {
    return trade_of(usd_swap(5, kSofr, 0.042)
                        .with_start_date(start)
                        .with_maturity_date(Date(2029, 9, 20))
                        .with_fixed_leg_frequency(Frequency::Quarterly)
                        .build());
  };
  const SwapTrade<Dual> started = quarterly_swap(Date(2024, 9, 20));
  const DiscountedCashflowPricer<SwapTrade<Dual>> pricer(sofr_csa());
  std::vector<FixingRequest> expected;
  for (const Date date : kPastSofrDates) expected.push_back({kSofr, date, true});
  EXPECT_EQ(*pricer.market_data_request(started, kToday).fixings_request(), expected);
  EXPECT_NEAR(*evaluate(started, {Request::Value}, market.context(), sofr_csa()).price,
              *evaluate(quarterly_swap(Date(2024, 12, 20)), {Request::Value}, market.context(), sofr_csa()).price,
              1e-6);
}

}  // namespace
}  // namespace corvane
