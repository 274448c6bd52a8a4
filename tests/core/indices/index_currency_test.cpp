/*
 * Checks two guards that keep an index in step with the currency of the flows it serves, both by
 * whether they throw and by the exact sentence. The forward guard demands a rate index of that
 * currency. The discount guard is looser: it lets through a missing index and a curve that has no
 * currency of its own. Both are given the field names to print, so a refusal speaks in the words
 * of the input. In the tables an empty refusal means the guard must accept.
 */
#include "indices/index_currency.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/currency_refusals.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace index_currency_test {

const MarketIndex kSofr(MarketIndexKind::SOFR);
const MarketIndex kEstr(MarketIndexKind::ESTR);
// A USD rate like kSofr. Refused for EUR, both are answered with ESTR, not with a EUR term rate
// such as EURIBOR3m.
const MarketIndex kTermSofr(MarketIndexKind::TermSOFR3m);

using testing::forward_slip;

// A matching currency is not enough: the collateral curve in the last case is of USD flows and is
// asked for USD, yet is refused for its kind.
TEST(IndexCurrency, AForwardIndexMustBeARateOfTheCurrencyOfTheFlowsItSets) {
  const struct {
    const char* name;
    MarketIndex index;
    Currency currency;
    // The arguments of forward_slip are the index field, the index, its currency, the currency
    // field, the currency asked for and the index to offer instead.
    std::optional<std::string> refusal;
  } cases[] = {
      {"SOFR for USD", kSofr, Currency::USD, std::nullopt},
      {"Term SOFR for USD", kTermSofr, Currency::USD, std::nullopt},
      {"ESTR for EUR", kEstr, Currency::EUR, std::nullopt},
      {"SOFR for EUR", kSofr, Currency::EUR, forward_slip("market_index", "SOFR", "USD", "currency", "EUR", "ESTR")},
      {"Term SOFR for EUR", kTermSofr, Currency::EUR,
       forward_slip("market_index", "TermSOFR3m", "USD", "currency", "EUR", "ESTR")},
      {"ESTR for USD", kEstr, Currency::USD, forward_slip("market_index", "ESTR", "EUR", "currency", "USD", "SOFR")},
      // No rate index is of CLF, so none is offered.
      {"SOFR for CLF", kSofr, Currency::CLF, forward_slip("market_index", "SOFR", "USD", "currency", "CLF", "")},
      {"no rate index", MarketIndex::other("XYZ"), Currency::USD, "Invalid value error: Index is not rate index"},
      {"a collateral curve", MarketIndex::collateral(Currency::USD, Currency::USD), Currency::USD,
       "Invalid value error: Index is not rate index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda refers to the current row, so it must run within this turn of the loop, as it
    // does in both branches.
    const auto check = [&] { require_rate_index_of_currency(c.index, "market_index", c.currency, "currency"); };
    if (c.refusal) {
      expect_cv_error(check, CvErrorKind::InvalidValue, *c.refusal);
    } else {
      EXPECT_NO_THROW(check());
    }
  }
}

// A collateral curve counts by its first currency, that of the flows: COLL:EUR/USD passes for EUR,
// while COLL:USD/EUR is refused although EUR is its collateral.
TEST(IndexCurrency, ADiscountIndexMustBeACurveOfTheFlowsCurrency) {
  // The sentence offers another curve or another currency. Its collateral curve joins the currency
  // asked for with that of the refused index's flows: SOFR for EUR gives COLL:EUR/USD, and ESTR
  // for CLF gives COLL:CLF/EUR.
  const std::string sofr_for_eur =
      "Invalid value error: discount_index SOFR is a USD rate, but currency is EUR, and corvane makes no quanto "
      "adjustment to discount EUR flows on a curve of USD flows; write a discount_index of a EUR curve (ESTR, the "
      "EUR overnight rate, or COLL:EUR/USD, EUR flows under USD collateral), or currency USD";
  const struct {
    const char* name;
    std::optional<MarketIndex> index;
    Currency currency;
    std::optional<std::string> refusal;
  } cases[] = {
      {"none", std::nullopt, Currency::EUR, std::nullopt},
      {"ESTR for EUR", kEstr, Currency::EUR, std::nullopt},
      {"EUR flows under USD collateral for EUR", MarketIndex::collateral(Currency::EUR, Currency::USD), Currency::EUR,
       std::nullopt},
      {"a curve of no currency", MarketIndex::other("BUND"), Currency::EUR, std::nullopt},
      {"SOFR for EUR", kSofr, Currency::EUR, sofr_for_eur},
      {"USD flows under EUR collateral for EUR", MarketIndex::collateral(Currency::USD, Currency::EUR), Currency::EUR,
       "Invalid value error: discount_index COLL:USD/EUR is a curve of USD flows, but currency is EUR, and corvane "
       "makes no quanto adjustment to discount EUR flows on a curve of USD flows; write a discount_index of a EUR "
       "curve (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows under USD collateral), or currency USD"},
      {"ESTR for CLF", kEstr, Currency::CLF,
       "Invalid value error: discount_index ESTR is a EUR rate, but currency is CLF, and corvane makes no quanto "
       "adjustment to discount CLF flows on a curve of EUR flows; write a discount_index of a CLF curve "
       "(COLL:CLF/EUR, CLF flows under EUR collateral), or currency EUR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = [&] { require_discount_index_of_currency(c.index, "discount_index", c.currency, "currency"); };
    if (c.refusal) {
      expect_cv_error(check, CvErrorKind::InvalidValue, *c.refusal);
    } else {
      EXPECT_NO_THROW(check());
    }
  }
}

// Where the index is given elsewhere than on a trade, the refusal names what holds it; the
// sentence is the trade's otherwise.
TEST(IndexCurrency, ADiscountIndexRefusalNamesItsOwnerWhereOneIsGiven) {
  expect_cv_error(
      [] {
        // The owner is the last argument and is printed right before the field name. The table
        // above leaves it out, and its sentences start at discount_index.
        require_discount_index_of_currency(kSofr, "discount_index", Currency::EUR, "currency",
                                           "CreditCurveConfiguration CREDIT:ACME");
      },
      CvErrorKind::InvalidValue,
      "Invalid value error: CreditCurveConfiguration CREDIT:ACME discount_index SOFR is a USD rate, but currency is "
      "EUR, and corvane makes no quanto adjustment to discount EUR flows on a curve of USD flows; write a "
      "discount_index of a EUR curve (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows under USD "
      "collateral), or currency USD");
}

}  // namespace index_currency_test
}  // namespace corvane
