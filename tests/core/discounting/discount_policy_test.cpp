/*
 * Checks how two discount policies choose a curve index for an instrument, and which
 * configurations they refuse. The collateral policy decides from the instrument's currency alone,
 * whereas the fixed income policy works from a currency table and, if told to, the instrument's
 * own index. Unsuitable indices are rejected when a policy is made; unsuitable instruments are
 * rejected later, by accept, with try_accept as the variant that does not throw. Most tests are
 * tables pairing a policy or index with the expected index or the full error text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "discounting/fixed_income_discount_policy.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// Minimal instrument exposing just the three properties a policy can ask for. Leaving out the last
// constructor argument makes an instrument without an index of its own.
struct Thing final : Discountable {
  Thing(AssetClass a, Currency c, std::optional<MarketIndex> own = std::nullopt)
      : asset_class_(a), currency_(c), own_(std::move(own)) {}
  AssetClass asset_class() const override { return asset_class_; }
  std::optional<MarketIndex> discount_index() const override { return own_; }
  Currency currency() const override { return currency_; }
  AssetClass asset_class_;
  Currency currency_;
  std::optional<MarketIndex> own_;
};

TEST(SingleCurveCSADiscountPolicy, CollateralCurrencyUsesTheCollateralIndexOthersTheCrossCurrencyCurve) {
  const SingleCurveCSADiscountPolicy sofr(MarketIndexKind::SOFR, Currency::USD);
  // An index made with MarketIndex::other carries no currency, so it can be paired with EUR or
  // another collateral currency without being refused.
  const SingleCurveCSADiscountPolicy odd(MarketIndex::other("MY-CURVE"), Currency::EUR);
  const struct {
    const char* name;
    // Held by reference, so the policies must be declared before the table and outlive it.
    const SingleCurveCSADiscountPolicy& policy;
    Thing thing;
    std::string expected;
  } cases[] = {
      {"USD swap leg", sofr, Thing(AssetClass::InterestRate, Currency::USD), "SOFR"},
      {"USD bond leg with its own index", sofr, Thing(AssetClass::FixedIncome, Currency::USD, MarketIndexKind::ESTR),
       "SOFR"},
      {"EUR leg with its own index", sofr, Thing(AssetClass::InterestRate, Currency::EUR, MarketIndexKind::ESTR),
       "COLL:EUR/USD"},
      {"GBP option", sofr, Thing(AssetClass::Equity, Currency::GBP), "COLL:GBP/USD"},
      {"non-rate collateral index", odd, Thing(AssetClass::Fx, Currency::EUR), "MY-CURVE"},
      {"USD under EUR collateral", odd, Thing(AssetClass::Credit, Currency::USD), "COLL:USD/EUR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The own index never wins here: the USD bond leg carrying ESTR still gets SOFR, and the EUR
    // leg carrying ESTR gets COLL:EUR/USD. The asset class makes no difference either, as rate,
    // bond, equity, FX and credit cases all follow the same rule.
    EXPECT_EQ(c.policy.accept(c.thing).to_string(), c.expected);
    EXPECT_EQ(c.policy.try_accept(c.thing), c.policy.accept(c.thing));
  }
  // Lists the collateral index alone; the cross-currency indices are derived per instrument and do
  // not appear. The size is asserted fatally because element 0 is read next.
  ASSERT_EQ(sofr.discount_indices().size(), 1u);
  EXPECT_EQ(sofr.discount_indices()[0], MarketIndex(MarketIndexKind::SOFR));
  // The first argument is the currency of the flows and the second that of the collateral, printed
  // in the same order as COLL:EUR/USD.
  EXPECT_EQ(sofr.accept(Thing(AssetClass::Fx, Currency::EUR)), MarketIndex::collateral(Currency::EUR, Currency::USD));
}

// The collateral earns the collateral index's rate and the collateral currency's flows discount
// on it: an index of another currency is refused, and what the refusal says to write is taken.
TEST(SingleCurveCSADiscountPolicy, RefusesACollateralIndexOfAnotherCurrencyNamingWhatToWrite) {
  // The middle part shared by the three refusals; what precedes it names the mismatch and what
  // follows it names the remedies.
  const std::string tail = ", whose collateral it would remunerate and whose flows it would discount; write ";
  // For a collateral curve it is the flow currency that has to match: COLL:EUR/USD is accepted
  // with EUR and refused with USD. For ZAR the refusal cannot name an overnight rate, so it asks
  // for the index of a ZAR curve in general terms.
  const struct {
    const char* name;
    MarketIndex index;
    Currency currency;
    std::string error;  // empty: accepted
  } cases[] = {
      {"its own overnight rate", MarketIndexKind::SOFR, Currency::USD, ""},
      {"a term rate of its currency", MarketIndexKind::TermSOFR3m, Currency::USD, ""},
      {"a curve of its currency's flows", MarketIndex::collateral(Currency::EUR, Currency::USD), Currency::EUR, ""},
      {"a curve of no currency", MarketIndex::other("ZAR-OIS"), Currency::ZAR, ""},
      {"a EUR rate for USD", MarketIndexKind::ESTR, Currency::USD,
       "SingleCurveCSADiscountPolicy collateral_index ESTR is a EUR rate, but collateral_currency is USD" + tail +
           "collateral_index SOFR, the USD overnight rate, or collateral_currency EUR"},
      {"a curve of EUR flows for USD", MarketIndex::collateral(Currency::EUR, Currency::USD), Currency::USD,
       "SingleCurveCSADiscountPolicy collateral_index COLL:EUR/USD is a curve of EUR flows, but collateral_currency "
       "is USD" + tail + "collateral_index SOFR, the USD overnight rate, or collateral_currency EUR"},
      {"a currency without an overnight rate", MarketIndexKind::SOFR, Currency::ZAR,
       "SingleCurveCSADiscountPolicy collateral_index SOFR is a USD rate, but collateral_currency is ZAR" + tail +
           "a collateral_index of a ZAR curve, or collateral_currency USD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      // Reads the index back as well, so an accepted index must be stored unchanged.
      EXPECT_EQ(SingleCurveCSADiscountPolicy(c.index, c.currency).collateral_index(), c.index);
      continue;
    }
    // The constructor itself throws, so a mismatched policy never comes into existence.
    expect_cv_error([&] { (void)SingleCurveCSADiscountPolicy(c.index, c.currency); }, CvErrorKind::InvalidValue,
                    "Invalid value error: " + c.error);
  }
  // Either remedy the first refusal names is taken.
  EXPECT_NO_THROW((void)SingleCurveCSADiscountPolicy(MarketIndexKind::SOFR, Currency::USD));
  EXPECT_NO_THROW((void)SingleCurveCSADiscountPolicy(MarketIndexKind::ESTR, Currency::EUR));
}

TEST(FixedIncomeDiscountPolicy, ChoosesTheOwnIndexOnlyWhenPreferredThenTheCurrencyTable) {
  // The two policies have identical tables and differ only in the flag, so a difference in outcome
  // comes from the preference alone.
  const auto preferring = FixedIncomeDiscountPolicy(true).with_risk_free_index(Currency::USD, MarketIndexKind::SOFR);
  const auto table_only = FixedIncomeDiscountPolicy(false).with_risk_free_index(Currency::USD, MarketIndexKind::SOFR);
  const struct {
    const char* name;
    const FixedIncomeDiscountPolicy& policy;
    Thing thing;
    std::string expected;
  } cases[] = {
      {"own index preferred", preferring, Thing(AssetClass::FixedIncome, Currency::USD, MarketIndexKind::ESTR), "ESTR"},
      {"own index unknown to the table", preferring,
       Thing(AssetClass::FixedIncome, Currency::JPY, MarketIndex::other("JGB")), "JGB"},
      {"no own index", preferring, Thing(AssetClass::FixedIncome, Currency::USD), "SOFR"},
      {"own index ignored", table_only, Thing(AssetClass::FixedIncome, Currency::USD, MarketIndexKind::ESTR), "SOFR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the preference on, the own index is used without consulting the table: the JPY
    // instrument resolves to JGB although the table has no JPY entry. An instrument without its
    // own index falls back to the table and gets SOFR.
    EXPECT_EQ(c.policy.accept(c.thing).to_string(), c.expected);
    EXPECT_EQ(c.policy.try_accept(c.thing), c.policy.accept(c.thing));
  }
}

// A currency without an index is refused saying what to configure: the policy with an index
// for it (its overnight rate beside the entries the policy has, written as the call that makes
// it), or the instrument's own index, which only a policy preferring it reads.
TEST(FixedIncomeDiscountPolicy, RejectsOtherAssetClassesAndUnconfiguredCurrencies) {
  // This policy does not prefer the instrument's index, so the EUR bond below is refused even
  // though it carries ESTR. That is also why its message mentions prefer_instrument_index=True,
  // while the messages of the preferring policies leave that out.
  const auto policy = FixedIncomeDiscountPolicy(false).with_risk_free_index(Currency::USD, MarketIndexKind::SOFR);
  // Has no table entries, so the FX case shows that the asset class is examined before the
  // currency: the error is about the class, not the missing USD index.
  const FixedIncomeDiscountPolicy empty(true);
  // Its entry is a collateral curve, which the suggested call does not spell out, so the expected
  // message gives the advice without an example. The BRL case drops the example too, for want of
  // an overnight rate to suggest.
  const auto on_a_collateral_curve = FixedIncomeDiscountPolicy(true).with_risk_free_index(
      Currency::USD, MarketIndex::collateral(Currency::USD, Currency::EUR));
  const struct {
    const char* name;
    const FixedIncomeDiscountPolicy& policy;
    Thing thing;
    std::string text;
  } cases[] = {
      {"swaption", policy, Thing(AssetClass::InterestRate, Currency::USD, MarketIndexKind::SOFR),
       "Invalid value error: Unsupported asset class for FixedIncomeDiscountPolicy: InterestRate"},
      {"FX thing", empty, Thing(AssetClass::Fx, Currency::USD),
       "Invalid value error: Unsupported asset class for FixedIncomeDiscountPolicy: Fx"},
      {"EUR bond", policy, Thing(AssetClass::FixedIncome, Currency::EUR, MarketIndexKind::ESTR),
       "Invalid value error: No risk-free index configured for currency EUR: give the PricingContext a "
       "fixed_income_policy that names one for EUR, such as FixedIncomeDiscountPolicy({\"USD\": \"SOFR\", \"EUR\": "
       "\"ESTR\"}) (ESTR being the EUR overnight rate), or give the instrument its own discount_index under a "
       "fixed_income_policy with prefer_instrument_index=True (a curve the context bootstraps, in either "
       "case)"},
      {"empty policy", empty, Thing(AssetClass::FixedIncome, Currency::USD),
       "Invalid value error: No risk-free index configured for currency USD: give the PricingContext a "
       "fixed_income_policy that names one for USD, such as FixedIncomeDiscountPolicy({\"USD\": \"SOFR\"}) (SOFR "
       "being the USD overnight rate), or give the instrument its own discount_index (a curve the context "
       "bootstraps, in either case)"},
      {"an entry no call names", on_a_collateral_curve, Thing(AssetClass::FixedIncome, Currency::EUR),
       "Invalid value error: No risk-free index configured for currency EUR: give the PricingContext a "
       "fixed_income_policy that names one for EUR, or give the instrument its own discount_index (a curve the "
       "context bootstraps, in either case)"},
      {"a currency without an overnight rate", empty, Thing(AssetClass::FixedIncome, Currency::BRL),
       "Invalid value error: No risk-free index configured for currency BRL: give the PricingContext a "
       "fixed_income_policy that names one for BRL, or give the instrument its own discount_index (a curve the "
       "context bootstraps, in either case)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)c.policy.accept(c.thing); }, CvErrorKind::InvalidValue, c.text);
    // The same instruments yield an empty optional here, for a wrong asset class as much as for a
    // missing currency.
    EXPECT_EQ(c.policy.try_accept(c.thing), std::nullopt);
  }
}

// An entry discounts the bonds, notes and deposits of its currency, so it must be a curve of
// that currency's flows: another currency's is refused when the policy is made, naming the
// index, both currencies and what to write, and what the refusal offers is taken.
TEST(FixedIncomeDiscountPolicy, RefusesARiskFreeIndexOfAnotherCurrencyWhenMade) {
  // Named because it is an accepted index for EUR, and also one of the two alternatives the
  // refusals suggest; COLL:USD/EUR, with the currencies swapped, is refused.
  const MarketIndex eur_under_usd = MarketIndex::collateral(Currency::EUR, Currency::USD);
  const struct {
    const char* name;
    MarketIndex index;
    Currency currency;
    std::string error;  // empty: taken
  } cases[] = {
      {"SOFR for EUR", MarketIndexKind::SOFR, Currency::EUR,
       "Invalid value error: FixedIncomeDiscountPolicy risk-free index SOFR is a USD rate, but the currency it is "
       "given for is EUR, and corvane makes no quanto adjustment to discount EUR flows on a curve of USD flows; "
       "write a risk-free index of a EUR curve for EUR (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows "
       "under USD collateral)"},
      {"USD flows under EUR collateral for EUR", MarketIndex::collateral(Currency::USD, Currency::EUR), Currency::EUR,
       "Invalid value error: FixedIncomeDiscountPolicy risk-free index COLL:USD/EUR is a curve of USD flows, but the "
       "currency it is given for is EUR, and corvane makes no quanto adjustment to discount EUR flows on a curve of "
       "USD flows; write a risk-free index of a EUR curve for EUR (ESTR, the EUR overnight rate, or COLL:EUR/USD, "
       "EUR flows under USD collateral)"},
      {"ESTR for EUR", MarketIndexKind::ESTR, Currency::EUR, ""},
      {"EUR flows under USD collateral for EUR", eur_under_usd, Currency::EUR, ""},
      {"a curve of no currency", MarketIndex::other("BUND"), Currency::EUR, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wrapped in a lambda so that one construction serves both outcomes. The valid USD entry goes
    // in first, so a refusal can only stem from the entry under test.
    const auto make = [&] {
      return FixedIncomeDiscountPolicy(true)
          .with_risk_free_index(Currency::USD, MarketIndexKind::SOFR)
          .with_risk_free_index(c.currency, c.index);
    };
    if (c.error.empty()) {
      // The instrument has no index of its own, so although the policy prefers one, the answer
      // comes from the table entry just added.
      EXPECT_EQ(make().accept(Thing(AssetClass::FixedIncome, c.currency)), c.index);
    } else {
      // Calls make without accept, which shows that the refusal happens while the entry is added
      // and needs no instrument.
      expect_cv_error([&] { (void)make(); }, CvErrorKind::InvalidValue, c.error);
    }
  }
}

TEST(FixedIncomeDiscountPolicy, ALaterIndexReplacesTheCurrencysEntryAndIndicesFollowTheCodeOrder) {
  // USD is given twice, first SOFR and then the three-month term rate, to show that the second
  // call overwrites the first.
  const auto policy = FixedIncomeDiscountPolicy(false)
                          .with_risk_free_index(Currency::USD, MarketIndexKind::SOFR)
                          .with_risk_free_index(Currency::EUR, MarketIndexKind::ESTR)
                          .with_risk_free_index(Currency::USD, MarketIndexKind::TermSOFR3m)
                          .with_risk_free_index(Currency::CHF, MarketIndexKind::SARON);
  EXPECT_EQ(policy.accept(Thing(AssetClass::FixedIncome, Currency::USD)), MarketIndex(MarketIndexKind::TermSOFR3m));
  // The order follows the currency codes CHF, EUR, USD, not the order of the calls, which began
  // with USD. SOFR is absent because its entry was replaced.
  const std::vector<MarketIndex> expected = {MarketIndexKind::SARON, MarketIndexKind::ESTR,
                                             MarketIndexKind::TermSOFR3m};
  EXPECT_EQ(policy.discount_indices(), expected);
  // The preference flag adds nothing to the list, as an instrument's own index is unknown to the
  // policy until accept is called.
  EXPECT_TRUE(FixedIncomeDiscountPolicy(true).discount_indices().empty());
}

}  // namespace
}  // namespace corvane
