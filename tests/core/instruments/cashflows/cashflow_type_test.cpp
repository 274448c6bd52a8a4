/*
 * Exercises CashflowType, which holds one of several kinds of coupon or single payment, from
 * template to payable coupon. Templates carry placeholder dates and a notional of 1;
 * validate_coupon() judges their rates and bounds, and for_period() fills in dates and notional
 * after its own checks, while fixed_cashflow() and floating_cashflow() build a dated coupon in one
 * call. The typed tests repeat for each scalar in ScalarTypes. The untyped tests that use Dual
 * open a RecordingTape first, then compare tape nodes or amounts.
 */
#include "instruments/cashflows/cashflow_type.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ad/tape.hpp"
#include "ad/tape_node.hpp"
#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"
#include "support/rate_definitions.hpp"
#include "support/euribor_indices.hpp"

namespace corvane {
namespace {


// An empty fixture is enough: gtest needs a class template to instantiate the typed tests, which
// take their scalar from TypeParam and share no state.
template <class T>
class CashflowTypeTest : public ::testing::Test {};
TYPED_TEST_SUITE(CashflowTypeTest, ScalarTypes);

// The placeholder dates make an empty accrual period, which the coupon's constructor accepts but
// for_period() refuses, so real dates have to be supplied there. The notional of 1 is replaced at
// the same time.
template <Scalar T>
CashflowType<T> fixed_template(double rate, const RateDefinition& definition = kAct360Annual) {
  const Date placeholder(1970, 1, 1);
  return FixedRateCoupon<T>(InterestRate<T>(T(rate), definition), 1.0, placeholder, placeholder, placeholder);
}

// The rows stand in tag order and the counter starts at 0, so FixedRateCoupon must be 0 and
// OptionEmbeddedCashflow 6. A kind inserted in the middle shifts the numbers after it and fails
// here.
TYPED_TEST(CashflowTypeTest, KindsFollowTheirTagOrder) {
  using T = TypeParam;
  const Date pay(2025, 6, 30);
  // floating() chooses the kind from its bounds: with neither it gives a floating coupon, with a
  // floor of 0.01 alone an option-embedded one. The option-embedded cashflow has a payoff as well,
  // yet must not count as a coupon.
  const struct {
    CashflowType<T> cashflow;
    CashflowKind kind;
    std::string_view name;
    bool coupon;
  } cases[] = {
      {fixed_template<T>(0.05), CashflowKind::FixedRateCoupon, "FixedRateCoupon", true},
      {CashflowType<T>::floating(kEuribor3m, T(0.0), std::nullopt, std::nullopt), CashflowKind::FloatingRateCoupon,
       "FloatingRateCoupon", true},
      {CashflowType<T>::floating(kEuribor3m, T(0.0), 0.01, std::nullopt), CashflowKind::OptionEmbeddedCoupon,
       "OptionEmbeddedCoupon", true},
      {Redemption(100.0, pay), CashflowKind::Redemption, "Redemption", false},
      {Disbursement(100.0, pay), CashflowKind::Disbursement, "Disbursement", false},
      {ConstantAmount(5.0, pay), CashflowKind::ConstantAmount, "ConstantAmount", false},
      {OptionEmbeddedCashflow<T>(PayoffOps::underlying(), kEuribor3m, T(1.0)), CashflowKind::OptionEmbeddedCashflow,
       "OptionEmbeddedCashflow", false},
  };
  int tag = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // The counter moves on even when the check fails, so later rows are still compared with their
    // own position.
    EXPECT_EQ(static_cast<int>(c.cashflow.kind()), tag++);
    EXPECT_EQ(kind_name(c.cashflow.kind()), c.name);
    EXPECT_EQ(c.cashflow.is_coupon(), c.coupon);
  }
}

// The bounds limit the rate including its spread, while the payoff acts on the index rate alone,
// so each bound is lowered by the spread: with s = 0.002 a cap of 0.05 becomes 0.048 and a floor
// of 0.01 becomes 0.008.
TYPED_TEST(CashflowTypeTest, FloatingTemplatePutsTheBoundsNetOfTheSpreadIntoThePayoff) {
  using T = TypeParam;
  // The expected bounds are written as subtractions from s so that they round as the computed ones
  // do. A literal 0.048 could differ in the last bit and fail the exact comparison.
  const double s = 0.002;
  const PayoffOps x = PayoffOps::underlying();
  // The collar caps first and then floors the result, max(min(x, 0.048), 0.008): x = 0.06 gives
  // 0.048, x = 0.001 gives 0.008, and x = 0.03 passes unchanged.
  const struct {
    std::string_view label;
    std::optional<double> floor;
    std::optional<double> cap;
    std::optional<PayoffOps> payoff;  // none: a plain floating coupon
  } cases[] = {
      {"none", std::nullopt, std::nullopt, std::nullopt},
      {"cap", std::nullopt, 0.05, PayoffOps::min(x, PayoffOps::constant(0.05 - s))},
      {"floor", 0.01, std::nullopt, PayoffOps::max(x, PayoffOps::constant(0.01 - s))},
      {"collar", 0.01, 0.05,
       PayoffOps::max(PayoffOps::min(x, PayoffOps::constant(0.05 - s)), PayoffOps::constant(0.01 - s))},
  };
  const Date placeholder(1970, 1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CashflowType<T> tmpl = CashflowType<T>::floating(kEuribor3m, T(s), c.floor, c.cap);
    if (!c.payoff) {
      // The template keyword is needed because the type of tmpl depends on T; without it the angle
      // bracket would be parsed as a comparison.
      const auto* coupon = tmpl.template get_if<FloatingRateCoupon<T>>();
      // Ends the test on a null pointer, which the lines below would otherwise dereference. The
      // remaining rows are then not run.
      ASSERT_NE(coupon, nullptr);
      EXPECT_EQ(coupon->notional(), 1.0);
      EXPECT_EQ(coupon->accrual_start_date(), placeholder);
      EXPECT_EQ(coupon->payment_date(), placeholder);
      EXPECT_EQ(value(coupon->spread()), s);
      continue;
    }
    const auto* coupon = tmpl.template get_if<OptionEmbeddedCoupon<T>>();
    ASSERT_NE(coupon, nullptr);
    EXPECT_EQ(coupon->payoff(), *c.payoff);
    // A template has no fixing yet; that belongs to a dated coupon and is set on it with
    // set_fixing().
    EXPECT_FALSE(coupon->fixing().has_value());
    EXPECT_EQ(coupon->notional(), 1.0);
    EXPECT_EQ(coupon->accrual_end_date(), placeholder);
  }
}

// The faulty cashflows are built inside the table, outside any expectation of a throw. So
// floating() itself must accept NaN, infinite and crossed bounds, and validate_coupon() is what
// refuses them.
TYPED_TEST(CashflowTypeTest, ValidationRejectsWhatCannotPayACoupon) {
  using T = TypeParam;
  const Date pay(2025, 6, 30);
  const struct {
    std::string_view label;
    CashflowType<T> cashflow;
    // The texts also pin the order of the checks. A NaN spread without bounds has no payoff to
    // spoil and reaches the spread check. A NaN floor with a cap passes the floor-cap comparison,
    // since comparing with NaN is false, and is reported as a non-finite bound.
    std::string error;  // empty: valid
  } cases[] = {
      {"redemption", Redemption(100.0, pay), "Invalid value error: Coupon schedules require coupon cashflows"},
      {"constant amount", ConstantAmount(1.0, pay), "Invalid value error: Coupon schedules require coupon cashflows"},
      {"NaN spread", CashflowType<T>::floating(kEuribor3m, T(kNaN), std::nullopt, std::nullopt),
       "Invalid value error: Coupon rates and spreads must be finite"},
      // A non-finite spread makes the bounds non-finite, which the payoff check sees first.
      {"inf spread with cap", CashflowType<T>::floating(kEuribor3m, T(kInf), std::nullopt, 0.05),
       "Invalid value error: Coupon payoff bounds must be finite"},
      {"NaN cap", CashflowType<T>::floating(kEuribor3m, T(0.0), std::nullopt, kNaN),
       "Invalid value error: Coupon payoff bounds must be finite"},
      {"inf floor", CashflowType<T>::floating(kEuribor3m, T(0.0), kInf, std::nullopt),
       "Invalid value error: Coupon payoff bounds must be finite"},
      {"NaN floor with cap", CashflowType<T>::floating(kEuribor3m, T(0.0), kNaN, 0.05),
       "Invalid value error: Coupon payoff bounds must be finite"},
      // The collar's floor-cap comparison comes before the checks of its constants.
      {"inf floor with cap", CashflowType<T>::floating(kEuribor3m, T(0.0), kInf, 0.05),
       "Invalid value error: Coupon floor cannot exceed cap"},
      {"floor above cap", CashflowType<T>::floating(kEuribor3m, T(0.01), 0.03, 0.02),
       "Invalid value error: Coupon floor cannot exceed cap"},
      {"floor equal to cap", CashflowType<T>::floating(kEuribor3m, T(0.01), 0.02, 0.02), ""},
      {"negative fixed rate", fixed_template<T>(-0.01), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.error.empty()) {
      EXPECT_NO_THROW(CashflowType<T>::validate_coupon(c.cashflow));
    } else {
      // Crossed bounds stay crossed net of the spread: a floor of 0.03 and a cap of 0.02 with a
      // spread of 0.01 become 0.02 and 0.01. Equal bounds stay equal and pass.
      expect_cv_error([&] { CashflowType<T>::validate_coupon(c.cashflow); }, CvErrorKind::InvalidValue, c.error);
    }
  }
}

// Runs the same rows through a fixed, a floating and a collared template, since these checks must
// not depend on the coupon kind. One error text covers a bad notional and a bad period, so the
// trace label tells the rows apart.
TYPED_TEST(CashflowTypeTest, ForPeriodChecksTheNotionalAndThePeriod) {
  using T = TypeParam;
  const Date start(2025, 1, 15);
  const Date end(2025, 4, 15);
  // A notional must be finite and above 0, and even the smallest subnormal is enough. The start
  // must lie before the end, while the payment may fall on the end but not a day earlier.
  const struct {
    std::string_view label;
    double notional;
    Date start;
    Date end;
    Date payment;
    bool valid;
  } cases[] = {
      {"payment on end", 100.0, start, end, end, true},
      {"subnormal notional", std::numeric_limits<double>::denorm_min(), start, end, end + 2, true},
      {"zero notional", 0.0, start, end, end, false},
      {"negative notional", -100.0, start, end, end, false},
      {"NaN notional", kNaN, start, end, end, false},
      {"infinite notional", kInf, start, end, end, false},
      {"empty period", 100.0, start, start, end, false},
      {"reversed period", 100.0, end, start, end, false},
      {"payment before end", 100.0, start, end, end - 1, false},
  };
  const CashflowType<T> templates[] = {
      fixed_template<T>(0.03),
      CashflowType<T>::floating(kEuribor3m, T(0.001), std::nullopt, std::nullopt),
      CashflowType<T>::floating(kEuribor3m, T(0.001), 0.0, 0.05),
  };
  for (const CashflowType<T>& tmpl : templates) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind_name(tmpl.kind())) + " " + std::string(c.label));
      if (c.valid) {
        const CashflowType<T> coupon = tmpl.for_period(c.start, c.end, c.payment, std::nullopt, c.notional);
        EXPECT_EQ(coupon.kind(), tmpl.kind());
        EXPECT_EQ(coupon.payment_date(), c.payment);
      } else {
        // NaN and infinite notionals give this general error and not the constructor's "Coupon
        // notional must be finite", so for_period() has to check them before it builds the coupon.
        expect_cv_error([&] { (void)tmpl.for_period(c.start, c.end, c.payment, std::nullopt, c.notional); },
                        CvErrorKind::InvalidValue, "Invalid value error: Invalid coupon notional or accrual period");
      }
    }
  }
  // The kind is checked before the period.
  const CashflowType<T> redemption = Redemption(100.0, end);
  // The period is empty and the notional zero, so the other check would fail as well; the error
  // about the kind must win.
  expect_cv_error([&] { (void)redemption.for_period(start, start, end, std::nullopt, 0.0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Coupon schedules require coupon cashflows");
}

TEST(CashflowType, ForPeriodSharesTheFixedRateVariableAndReplacesOnlyAGivenDefinition) {
  // Opened before the template is built so that its rate is recorded; the node comparisons below
  // depend on it.
  RecordingTape tape;
  const CashflowType<Dual> tmpl = fixed_template<Dual>(0.04, kAct360Annual);
  // A reference into tmpl and not a copy, so tmpl has to stay alive and unchanged while it is
  // used.
  const Dual& rate = tmpl.get_if<FixedRateCoupon<Dual>>()->rate().rate();
  const Date start(2025, 1, 31);
  const Date end(2025, 7, 31);
  const CashflowType<Dual> kept = tmpl.for_period(start, end, end, std::nullopt, 1e6);
  const CashflowType<Dual> replaced = tmpl.for_period(start, end, end, kThirty360Annual, 1e6);
  const auto& kept_coupon = *kept.get_if<FixedRateCoupon<Dual>>();
  const auto& replaced_coupon = *replaced.get_if<FixedRateCoupon<Dual>>();
  EXPECT_EQ(kept_coupon.rate().rate_definition(), kAct360Annual);
  EXPECT_EQ(replaced_coupon.rate().rate_definition(), kThirty360Annual);
  // The nodes must be the same, not just the values: both coupons then depend on one variable, and
  // the sensitivities of a whole schedule add up on a single rate. A fresh node for each period
  // would split them.
  EXPECT_EQ(kept_coupon.rate().rate().node(), rate.node());
  EXPECT_EQ(replaced_coupon.rate().rate().node(), rate.node());
  // From 31 January to 31 July is 180 days in Thirty360, half a year, which gives 20000. The 181
  // actual days over 360 give about 20111.11, so the amounts show which definition was applied.
  EXPECT_DOUBLE_EQ(value(replaced_coupon.amount()), 0.04 * 0.5 * 1e6);
  EXPECT_DOUBLE_EQ(value(kept_coupon.amount()), 0.04 * 181.0 / 360.0 * 1e6);
}

TYPED_TEST(CashflowTypeTest, ForPeriodOfAnOvernightDefinitionKeepsItsConventions) {
  using T = TypeParam;
  CashflowType<T> tmpl = CashflowType<T>::floating(MarketIndex(MarketIndexKind::SOFR), T(0.0), std::nullopt, std::nullopt);
  const OvernightConventions conventions{OvernightAveraging::Simple, 2, 1, true, false};
  tmpl.template get_if<FloatingRateCoupon<T>>()->set_overnight_conventions(conventions);
  const CashflowType<T> coupon = tmpl.for_period(Date(2025, 1, 2), Date(2025, 4, 2), Date(2025, 4, 4), std::nullopt, 1e6);
  // for_period() has no argument for these conventions, so they must be carried over from the
  // template. A coupon rebuilt from index and spread alone would lose them.
  EXPECT_EQ(coupon.template get_if<FloatingRateCoupon<T>>()->overnight_conventions(), conventions);
}

TYPED_TEST(CashflowTypeTest, FactoriesValidateWhatTheyBuild) {
  using T = TypeParam;
  const Date start(2025, 1, 15);
  const Date end(2025, 4, 15);
  // The floor comes before the cap in the argument list. The kind check would not notice the two
  // being swapped, since either bound alone gives an option-embedded coupon.
  const CashflowType<T> capped = floating_cashflow<T>(kEuribor3m, std::nullopt, 0.05, start, end, end, 1e6, T(0.001));
  EXPECT_EQ(capped.kind(), CashflowKind::OptionEmbeddedCoupon);
  const CashflowType<T> plain = floating_cashflow<T>(kEuribor3m, std::nullopt, std::nullopt, start, end, end, 1e6, T(0.001));
  EXPECT_EQ(plain.kind(), CashflowKind::FloatingRateCoupon);
  // Unlike a template from floating(), which may hold crossed bounds until it is validated, the
  // factory refuses them in the call itself.
  expect_cv_error([&] { (void)floating_cashflow<T>(kEuribor3m, 0.03, 0.02, start, end, end, 1e6, T(0.01)); },
                  CvErrorKind::InvalidValue, "Invalid value error: Coupon floor cannot exceed cap");
  const CashflowType<T> fixed = fixed_cashflow<T>(InterestRate<T>(T(0.05), kAct360Annual), start, end, end, 1e6);
  EXPECT_EQ(fixed.kind(), CashflowKind::FixedRateCoupon);
}

// The refusals come from the constructors, with no call to validate_coupon(), so a non-finite
// amount or notional cannot be stored in the first place.
TEST(CashflowType, NonFiniteNotionalsAndAmountsAreRefusedWhereTheyEnter) {
  const Date d(2025, 1, 15);
  const std::string notional_error = "Invalid value error: Coupon notional must be finite, got ";
  expect_cv_error([&] { (void)Redemption(kNaN, d); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Cash-flow amount must be finite, got nan");
  expect_cv_error([&] { (void)Disbursement(-kInf, d); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Cash-flow amount must be finite, got -inf");
  expect_cv_error(
      [&] { (void)FixedRateCoupon<double>(InterestRate<double>(0.01, kAct360Annual), kNaN, d, d + 90, d + 90); },
      CvErrorKind::InvalidValue, notional_error + "nan");
  expect_cv_error([&] { (void)FloatingRateCoupon<double>(kEuribor3m, d, d + 90, d + 90, kInf, 0.0); },
                  CvErrorKind::InvalidValue, notional_error + "inf");
  // Through the factory the error is still the one worded by the constructor, and not the general
  // one of for_period().
  expect_cv_error([&] { (void)floating_cashflow<double>(kEuribor3m, 0.0, 0.05, d, d + 90, d + 90, kNaN, 0.0); },
                  CvErrorKind::InvalidValue, notional_error + "nan");
}

TEST(CashflowType, ConversionToDualMakesRatesSpreadsAndFixingsFreshLeavesInCashflowOrder) {
  RecordingTape tape;
  const Date start(2025, 1, 15);
  const Date end(2025, 4, 15);
  FloatingRateCoupon<double> floating(kEuribor3m, start, end, end, 1e6, 0.001);
  // Set before the conversion, so that the fixing is carried over and becomes a leaf of its own.
  floating.set_fixing(0.03);
  OptionEmbeddedCoupon<double> collared(PayoffOps::max(PayoffOps::underlying(), PayoffOps::constant(0.01)), kEuribor3m,
                                        1e6, 0.002, start, end, end);
  // Lies below the payoff's floor of 0.01, so the amounts compared at the end go through the bound
  // and not the fixing.
  collared.set_fixing(0.005);
  const std::vector<CashflowType<double>> plain = {
      FixedRateCoupon<double>(InterestRate<double>(0.05, kAct360Annual), 1e6, start, end, end),
      floating,
      collared,
      Redemption(1e6, end),
  };
  std::vector<CashflowType<Dual>> converted;
  // Converts in list order, and later leaves must get higher serials. The order of this loop is
  // therefore part of what is checked.
  for (const CashflowType<double>& c : plain) converted.push_back(to_dual(c));

  const auto& fixed = *converted[0].get_if<FixedRateCoupon<Dual>>();
  const auto& floating_dual = *converted[1].get_if<FloatingRateCoupon<Dual>>();
  const auto& collared_dual = *converted[2].get_if<OptionEmbeddedCoupon<Dual>>();
  // Leaves in order: the fixed rate, the floating spread then fixing, the collared fixing
  // then spread; the redemption adds none.
  const TapeNode* nodes[] = {fixed.rate().rate().node(), floating_dual.spread().node(), floating_dual.fixing()->node(),
                             collared_dual.fixing()->node(), collared_dual.spread().node()};
  for (std::size_t i = 0; i < std::size(nodes); ++i) {
    // A null node means that the value was not recorded; the test stops before serial() is called
    // through it.
    ASSERT_NE(nodes[i], nullptr);
    if (i > 0) {
      // Strictly rising serials also rule out two inputs sharing one node.
      EXPECT_LT(nodes[i - 1]->serial(), nodes[i]->serial()) << i;
    }
  }
  EXPECT_EQ(converted[3].get_if<Redemption>()->amount(), 1e6);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(converted[i].kind(), plain[i].kind());
  }
  EXPECT_DOUBLE_EQ(value(floating_dual.amount()), floating.amount());
  EXPECT_DOUBLE_EQ(value(collared_dual.amount()), collared.amount());
  EXPECT_DOUBLE_EQ(value(fixed.amount()), plain[0].get_if<FixedRateCoupon<double>>()->amount());
}

TEST(CashflowType, OvernightLegTestNeedsOvernightCouponsOnTheIndex) {
  const MarketIndex sofr(MarketIndexKind::SOFR);
  const Date start(2025, 1, 2);
  FloatingRateCoupon<double> overnight(sofr, start, start + 91, start + 93, 1e6, 0.0);
  // An empty initialiser still marks the coupon as overnight, with default conventions. The term
  // coupon below differs only in lacking this call.
  overnight.set_overnight_conventions({});
  const FloatingRateCoupon<double> term(sofr, start, start + 91, start + 93, 1e6, 0.0);
  // An empty leg counts as overnight on any index, since no coupon speaks against it. A caller
  // that needs coupons has to check for them separately.
  EXPECT_TRUE(is_overnight_leg<double>({}, sofr));
  EXPECT_TRUE(is_overnight_leg<double>({overnight, overnight}, sofr));
  // One coupon without overnight conventions is enough to fail the leg, even on the same index.
  EXPECT_FALSE(is_overnight_leg<double>({overnight, term}, sofr));
  EXPECT_FALSE(is_overnight_leg<double>({overnight}, MarketIndex(MarketIndexKind::ESTR)));
}

TEST(CashflowType, DualCouponsPayWhatPlainCouponsPay) {
  RecordingTape tape;
  const Date start(2025, 1, 15);
  const Date end(2025, 7, 15);
  CashflowType<double> plain[] = {
      fixed_cashflow<double>(InterestRate<double>(0.0375, kThirty360Annual), start, end, end, 2.5e6),
      floating_cashflow<double>(kEuribor3m, std::nullopt, std::nullopt, start, end, end, 2.5e6, 0.0015),
      floating_cashflow<double>(kEuribor3m, 0.01, 0.03, start, end, end, 2.5e6, 0.0015),
  };
  for (CashflowType<double>& p : plain) {
    SCOPED_TRACE(std::string(kind_name(p.kind())));
    // Converted before a fixing is set, so each side needs its own set_fixing() call with the same
    // number. Setting only the plain one would leave the Dual coupon without a fixing.
    CashflowType<Dual> d = to_dual(p);
    if (const auto* f = p.get_if<FloatingRateCoupon<double>>()) {
      // set_fixing() can be called through a pointer to const, so a const coupon is not protected
      // against gaining a fixing.
      f->set_fixing(0.0275);
      d.get_if<FloatingRateCoupon<Dual>>()->set_fixing(Dual(0.0275));
    }
    if (auto* o = p.get_if<OptionEmbeddedCoupon<double>>()) {
      // A fixing above the cap, so the amount pays the bound.
      o->set_fixing(0.0401);
      d.get_if<OptionEmbeddedCoupon<Dual>>()->set_fixing(Dual(0.0401));
    }
    // The lambda is compiled for each alternative, so if constexpr keeps the call to amount() away
    // from types that do not satisfy Cashflow. Those yield 0.
    const double plain_amount = p.visit([](const auto& c) -> double {
      if constexpr (Cashflow<std::remove_cvref_t<decltype(c)>>) return value(c.amount());
      return 0.0;
    });
    const double dual_amount = d.visit([](const auto& c) -> double {
      if constexpr (Cashflow<std::remove_cvref_t<decltype(c)>>) return value(c.amount());
      return 0.0;
    });
    // Without this check the test could pass with both sides at the fallback of 0.
    EXPECT_NE(plain_amount, 0.0);
    // Exact equality without a tolerance: Dual arithmetic must round just as the plain one does.
    // The fixed coupon, for example, pays 0.0375 for half a year on 2.5e6, which is 46875.
    EXPECT_EQ(dual_amount, plain_amount);
  }
}

}  // namespace
}  // namespace corvane
