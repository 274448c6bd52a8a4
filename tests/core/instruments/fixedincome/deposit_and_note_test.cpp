/*
 * Checks the builders for fixed-rate deposits and floating-rate notes, both of which wrap a single
 * leg. The tests read the leg back through helpers that list its flows and accrual periods, and
 * confirm the defaults for units, side and spread. For each builder, a table of settings fixes the
 * order in which missing ones are reported. A Dual build confirms that the deposit's rate joins
 * the recording tape, and a refused payment structure shows that errors from the leg reach the
 * caller.
 */
#include <gtest/gtest.h>

#include "ad/tape.hpp"
#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"
#include "instruments/fixedincome/make_floating_rate_note.hpp"
#include "instruments/rates/leg_flows_testing.hpp"
#include "instruments/required_settings_testing.hpp"
#include "support/rate_definitions.hpp"

namespace corvane {
namespace {

// Leaves side, units and discount index unset, so the tests can see the defaults or override them.
MakeFixedRateDeposit<double> usd_3m() {
  return MakeFixedRateDeposit<double>()
      .with_identifier("USD-DEP-3M")
      .with_notional(1.0)
      .with_rate(0.053)
      .with_rate_definition(kAct360Annual)
      .with_start_date(Date(2024, 1, 17))
      .with_maturity_date(Date(2024, 4, 17))
      .with_currency(Currency::USD);
}

TEST(MakeFixedRateDeposit, OnePeriodLegWithItsPrincipalFlows) {
  const FixedRateDeposit<double> d = usd_3m().with_discount_index(MarketIndexKind::SOFR).build();
  EXPECT_EQ(d.units(), 100.0);
  EXPECT_EQ(d.leg().side(), Side::LongReceive);
  EXPECT_EQ(d.leg().discount_index(), MarketIndex(MarketIndexKind::SOFR));
  // The principal flows come before the coupon, even though redemption and coupon share a date.
  // The coupon's 1.0 is its notional and not its interest, which for three months at 5.3 % would
  // be a little over 0.01.
  const std::vector<Flow> expected = {{CashflowKind::Disbursement, Date(2024, 1, 17), 1.0},
                                      {CashflowKind::Redemption, Date(2024, 4, 17), 1.0},
                                      {CashflowKind::FixedRateCoupon, Date(2024, 4, 17), 1.0}};
  EXPECT_EQ(flows(d.leg()), expected);
  // This build names no discount index and still succeeds, so that setting is optional.
  EXPECT_EQ(usd_3m().with_side(Side::PayShort).build().leg().side(), Side::PayShort);

  // Recording must start before with_rate runs, because the Dual made from 0.053 gets a node only
  // while the tape is recording.
  Tape::start_recording();
  EXPECT_TRUE(MakeFixedRateDeposit<Dual>()
                  .with_identifier("USD-DEP-3M")
                  .with_notional(1.0)
                  .with_rate(0.053)
                  .with_rate_definition(kAct360Annual)
                  .with_start_date(Date(2024, 1, 17))
                  .with_maturity_date(Date(2024, 4, 17))
                  .with_currency(Currency::USD)
                  .build()
                  .leg()
                  .rate()
                  ->rate()
                  .has_node());
  // The recording state belongs to the Tape class and not to a local object, so it has to be
  // switched off here or it would carry over into later tests.
  Tape::stop_recording();
}

TEST(MakeFixedRateDeposit, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeFixedRateDeposit<double>;
  // Each entry pairs the name expected in the error with the step that supplies the setting, so
  // the list order is the reporting order. The identifier comes last here, whereas the equity
  // forward builder asks for it first. The side, units and discount index are absent because the
  // deposit builds without them.
  expect_required_in_order<B>(
      B(), {{"Notional", [](const B& b) { return b.with_notional(1.0); }},
            {"Start date", [](const B& b) { return b.with_start_date(Date(2024, 1, 17)); }},
            {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2024, 4, 17)); }},
            {"Rate", [](const B& b) { return b.with_rate(0.053); }},
            {"Rate definition", [](const B& b) { return b.with_rate_definition(kAct360Annual); }},
            {"Currency", [](const B& b) { return b.with_currency(Currency::USD); }},
            {"Identifier", [](const B& b) { return b.with_identifier("x"); }}});
}

TEST(MakeFloatingRateNote, QuarterlyBulletNoteOnItsIndex) {
  const FloatingRateNote<double> n = MakeFloatingRateNote<double>()
                                         .with_identifier("FRN-3Y")
                                         .with_notional(1e6)
                                         .with_forward_index(MarketIndexKind::EURIBOR3m)
                                         .with_start_date(Date(2024, 1, 15))
                                         .with_maturity_date(Date(2027, 1, 15))
                                         .with_currency(Currency::EUR)
                                         .build();
  EXPECT_EQ(n.units(), 100.0);
  EXPECT_EQ(n.forward_index(), MarketIndex(MarketIndexKind::EURIBOR3m));
  EXPECT_EQ(n.leg().spread(), 0.0);
  EXPECT_EQ(n.leg().side(), Side::LongReceive);
  // Three years of quarterly periods make 12, although no frequency was set on the builder.
  EXPECT_EQ(accrual_periods(n.leg()).size(), 12u);
  // The bullet repays the full 1e6 at maturity in one flow, which stands at index 1, as in the
  // deposit's list.
  EXPECT_EQ(flows(n.leg())[1], (Flow{CashflowKind::Redemption, Date(2027, 1, 15), 1e6}));
}

TEST(MakeFloatingRateNote, PassesTheLegBuildersRefusalOfEqualPayments) {
  // A hand-written try block is used because just the error kind is checked and the wording is
  // left open; the text is printed if the kind differs.
  try {
    (void)MakeFloatingRateNote<double>()
        .with_identifier("FRN-3Y")
        .with_notional(1e6)
        .with_forward_index(MarketIndexKind::EURIBOR3m)
        .with_start_date(Date(2024, 1, 15))
        .with_maturity_date(Date(2027, 1, 15))
        .with_currency(Currency::EUR)
        .with_payment_structure(PaymentStructure::EqualPayments)
        .build();
    // Reached only when build returns normally; without this line a note that was accepted would
    // pass the test unnoticed.
    ADD_FAILURE() << "built";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue) << e.text();
  }
}

TEST(MakeFloatingRateNote, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeFloatingRateNote<double>;
  // The spread is set from the start and changes nothing in the order, since it is optional and
  // defaults to 0. The forward index is asked for after the currency, so the settings shared with
  // the deposit, notional and dates, come first.
  expect_required_in_order<B>(
      B().with_spread(0.0045), {{"Notional", [](const B& b) { return b.with_notional(1e6); }},
                                {"Start date", [](const B& b) { return b.with_start_date(Date(2024, 1, 15)); }},
                                {"Maturity date", [](const B& b) { return b.with_maturity_date(Date(2027, 1, 15)); }},
                                {"Currency", [](const B& b) { return b.with_currency(Currency::EUR); }},
                                {"Forward index", [](const B& b) { return b.with_forward_index(MarketIndexKind::EURIBOR3m); }},
                                {"Identifier", [](const B& b) { return b.with_identifier("x"); }}});
}

}  // namespace
}  // namespace corvane
