#include "scripting/product/scripted_product.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

ScriptedProduct payment_in(Currency currency, std::optional<MarketIndex> discount_index) {
  ScriptedProduct product;
  product.name = "S";
  product.events.push_back({Date(2026, 1, 15), "x = pays 1;"});
  product.currency = currency;
  product.discount_index = std::move(discount_index);
  return product;
}

// A script's payments are in its currency and its discount index's curve discounts them: a
// curve of another currency's flows is refused when the record is validated, naming the
// script, the index, both currencies and what to write; what it offers, and no index at all
// (the context's base index, where the currency is the base currency), validate.
TEST(ScriptedProduct, ADiscountIndexOfAnotherCurrencyIsRefusedWhenValidated) {
  expect_cv_error([] { payment_in(Currency::EUR, MarketIndexKind::SOFR).validate(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: ScriptedProduct 'S' discount_index SOFR is a USD rate, but currency is EUR, and "
                  "corvane makes no quanto adjustment to discount EUR flows on a curve of USD flows; write a "
                  "discount_index of a EUR curve (ESTR, the EUR overnight rate, or COLL:EUR/USD, EUR flows under USD "
                  "collateral), or currency USD");
  expect_cv_error([] { payment_in(Currency::USD, MarketIndex::collateral(Currency::EUR, Currency::USD)).validate(); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: ScriptedProduct 'S' discount_index COLL:EUR/USD is a curve of EUR flows, but "
                  "currency is USD, and corvane makes no quanto adjustment to discount USD flows on a curve of EUR "
                  "flows; write a discount_index of a USD curve (SOFR, the USD overnight rate, or COLL:USD/EUR, USD "
                  "flows under EUR collateral), or currency EUR");
  for (const std::optional<MarketIndex>& index :
       {std::optional<MarketIndex>(MarketIndexKind::ESTR),
        std::optional<MarketIndex>(MarketIndex::collateral(Currency::EUR, Currency::USD)), std::optional<MarketIndex>()}) {
    EXPECT_NO_THROW(payment_in(Currency::EUR, index).validate());
  }
  // Read from a record, the script is validated by whoever reads it; the record itself reads.
  EXPECT_EQ(read_json_text<ScriptedProduct>(
                R"({"events": [{"date": "2026-01-15", "code": "x = pays 1;"}], "currency": "EUR", "discount_index": "SOFR"})")
                .discount_index,
            MarketIndex(MarketIndexKind::SOFR));
}

}  // namespace
}  // namespace corvane
