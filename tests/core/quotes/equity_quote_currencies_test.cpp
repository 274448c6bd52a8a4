#include "quotes/equity_quote_currencies.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "instruments/equity/make_equity_forward.hpp"
#include "pricers/equity/black_european_option_pricer.hpp"
#include "pricers/equity/equity_forward_pricer.hpp"
#include "pricers/equity/equity_market.hpp"
#include "support/expect_cv_error.hpp"
#include "support/mid_quote.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace equity_quote_currencies_test {

using testing::kSpx;
using testing::kToday;

const std::string kSpxInEur =
    "Invalid value error: EQ:SPX is quoted in USD (EquityCall_USD_SPX_1Y_Absolute_5000), but currency is EUR, and "
    "corvane makes no quanto adjustment to value a USD equity in EUR; write currency USD";

// A store of the option quotes given: what says which currency SPX is in.
QuoteStore store_of(const std::vector<std::string>& identifiers) {
  QuoteStore store(kToday);
  for (const std::string& identifier : identifiers) store.add_quote(mid_quote(identifier, 0.2));
  return store;
}

// The equity test market with the option quotes given.
PricingContext quoted(const std::vector<std::string>& identifiers) {
  return testing::equity_market().context().with_quote_store(store_of(identifiers));
}

EquityForwardTrade forward(Currency currency) {
  return {MakeEquityForward()
              .with_identifier("SPX-FWD")
              .with_market_index(kSpx)
              .with_delivery_date(Date(2025, 9, 19))
              .with_strike(5000.0)
              .with_currency(currency)
              .build(),
          100.0, testing::kEquityTradeDate, Side::LongReceive};
}

EquityEuropeanOptionTrade option(Currency currency) {
  return {EquityEuropeanOption(Strike::absolute(5000.0), "SPX-OPT", kSpx, Date(2025, 9, 19), OptionType::Call,
                               DayCounter::Actual360, currency),
          100.0, testing::kEquityTradeDate, Side::LongReceive};
}

TEST(EquityQuoteCurrencies, TheMarketSaysAnEquitysCurrencyByTheCurrencyOfItsOptionQuotes) {
  // Written out of order: the first by identifier is the one named.
  const EquityQuoteCurrencies usd(store_of({"EquityCall_USD_SPX_2Y_Absolute_5000",
                                            "EquityCall_USD_SPX_1Y_Absolute_5000",
                                            "EquityPut_EUR_SX5E_1Y_Absolute_4000"}));
  const EquityQuoteCurrencies unquoted(store_of({"OIS_USD_SOFR_1Y"}));
  const struct {
    const char* name;
    const EquityQuoteCurrencies& market;
    MarketIndex equity;
    Currency currency;
    std::optional<std::string> refusal;
  } cases[] = {
      {"in its currency", usd, kSpx, Currency::USD, std::nullopt},
      {"in another", usd, kSpx, Currency::EUR, kSpxInEur},
      {"another equity's quotes say nothing of it", usd, MarketIndex::equity("NDX"), Currency::EUR, std::nullopt},
      {"no quote", unquoted, kSpx, Currency::EUR, std::nullopt},
      {"a table made of no store", EquityQuoteCurrencies(), kSpx, Currency::EUR, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = [&] { c.market.require_currency(c.equity, c.currency); };
    if (c.refusal) {
      expect_cv_error(check, CvErrorKind::InvalidValue, *c.refusal);
    } else {
      EXPECT_NO_THROW(check());
    }
  }
  // Quotes in both currencies: the market holds the equity in either, so neither is refused.
  const EquityQuoteCurrencies both(
      store_of({"EquityCall_EUR_SPX_1Y_Absolute_5000", "EquityCall_USD_SPX_1Y_Absolute_5000"}));
  EXPECT_NO_THROW(both.require_currency(kSpx, Currency::EUR));
  EXPECT_NO_THROW(both.require_currency(kSpx, Currency::USD));
}

// Both equity pricers ask for their currency in their market data, which the context answers
// from its table before any curve: a trade in the equity's own currency is valued exactly as in
// a market that quotes no option on it.
TEST(EquityQuoteCurrencies, BothEquityPricersAreRefusedATradeOfAnotherCurrencyThanItsEquitys) {
  const PricingContext market = quoted({"EquityCall_USD_SPX_1Y_Absolute_5000"});
  const PricingContext unquoted = testing::equity_market().context();
  const std::vector<Request> value = {Request::Value};
  expect_cv_error([&] { (void)EquityForwardPricer().evaluate(forward(Currency::EUR), value, market); },
                  CvErrorKind::InvalidValue, kSpxInEur);
  expect_cv_error([&] { (void)BlackEuropeanOptionPricer().evaluate(option(Currency::EUR), value, market); },
                  CvErrorKind::InvalidValue, kSpxInEur);
  EXPECT_EQ(*EquityForwardPricer().evaluate(forward(Currency::USD), value, market).price,
            *EquityForwardPricer().evaluate(forward(Currency::USD), value, unquoted).price);
  EXPECT_EQ(*BlackEuropeanOptionPricer().evaluate(option(Currency::USD), value, market).price,
            *BlackEuropeanOptionPricer().evaluate(option(Currency::USD), value, unquoted).price);
  // Under the SOFR CSA a EUR forward is discounted on COLL:EUR/USD, which this market lacks:
  // the currency is refused before any curve is looked up.
  EquityForwardPricer under_csa;
  under_csa.set_discount_policy(testing::sofr_csa());
  expect_cv_error([&] { (void)under_csa.evaluate(forward(Currency::EUR), value, market); }, CvErrorKind::InvalidValue,
                  kSpxInEur);
  // Where the market says nothing, nothing is refused.
  EXPECT_NO_THROW((void)EquityForwardPricer().evaluate(forward(Currency::EUR), value, unquoted));
}

}  // namespace equity_quote_currencies_test
}  // namespace corvane
