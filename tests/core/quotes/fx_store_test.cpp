/*
 * Exercises a store of exchange rates that answers a currency pair from a stored rate, its inverse
 * or a chain of stored rates. The tests cover replacement of a pair, refusal of unusable rates,
 * the chain behind an answer and the copying of a rate between stores. The last two put the stored
 * rates on the automatic differentiation tape, take a derived rate and sweep back to check its
 * derivatives.
 */
#include "quotes/fx_store.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ad/recording_fixture.hpp"
#include "market_files.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

FxStore example_fx() {
  return FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(testing::example_market_file("fx_rates.json")));
}

TEST(FxStore, DirectInvertedAndChainedRates) {
  const FxStore fx = example_fx();
  // The exact comparisons also fix the order of arithmetic: a chain is walked from base to quote,
  // multiplying by a rate stored in the walking direction and dividing by one stored against it.
  // EUR to GBP is 1.0305 / 1.2212, not 1.0305 times a rounded inverse, which could differ in the
  // last bit.
  EXPECT_EQ(fx.get_fx_rate(Currency::EUR, Currency::USD).value(), 1.0305);
  EXPECT_EQ(fx.get_fx_rate(Currency::USD, Currency::EUR).value(), 1.0 / 1.0305);
  EXPECT_EQ(fx.get_fx_rate(Currency::EUR, Currency::GBP).value(), 1.0305 / 1.2212);
  EXPECT_EQ(fx.get_fx_rate(Currency::EUR, Currency::JPY).value(), 1.0305 * 156.45);
  EXPECT_EQ(fx.get_fx_rate(Currency::JPY, Currency::EUR).value(), (1.0 / 156.45) / 1.0305);
  // Equal currencies need no stored rate, so even an empty store answers 1.
  EXPECT_EQ(FxStore().get_fx_rate(Currency::CHF, Currency::CHF).value(), 1.0);
  expect_cv_error([&] { (void)fx.get_fx_rate(Currency::EUR, Currency::CHF); }, CvErrorKind::NotFound,
                  "Not found error: No exchange rate path between EUR and CHF");
}

TEST(FxStore, ALaterRateForAPairReplacesTheStoredOneWhicheverWayRoundEitherIsWritten) {
  // The labels show which way round the surviving rate is written: it is the direction of the last
  // record. In the last case 1.25 and 0.8 are the same rate, yet the label still turns to USD/EUR.
  const struct {
    const char* name;
    std::vector<FxRateRecord> records;
    std::vector<std::string> labels;
    double eur_usd;
  } cases[] = {
      {"same direction", {{Currency::EUR, Currency::USD, 1.2}, {Currency::EUR, Currency::USD, 1.1}}, {"EUR/USD"}, 1.1},
      {"inverse given later", {{Currency::EUR, Currency::USD, 1.2}, {Currency::USD, Currency::EUR, 0.8}}, {"USD/EUR"},
       1.0 / 0.8},
      {"inverse given first",
       {{Currency::EUR, Currency::USD, 1.2}, {Currency::USD, Currency::EUR, 0.9}, {Currency::EUR, Currency::USD, 1.1}},
       {"EUR/USD"},
       1.1},
      {"both ways agreeing", {{Currency::EUR, Currency::USD, 1.25}, {Currency::USD, Currency::EUR, 0.8}}, {"USD/EUR"},
       1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A list and rates added one by one keep the same one rate.
    const FxStore read = FxStore::from_records(c.records);
    FxStore added;
    for (const FxRateRecord& r : c.records) added.add_fx_rate(r.base, r.quote, r.rate);
    EXPECT_EQ(read, added);
    EXPECT_EQ(read.pillar_labels(), c.labels);
    EXPECT_EQ(read.size(), 1u);
    // A rate kept as USD/EUR 0.8 gives EUR/USD as 1 / 0.8 = 1.25, and inverting can round, so
    // these comparisons allow a few units in the last place.
    EXPECT_DOUBLE_EQ(read.get_fx_rate(Currency::EUR, Currency::USD).value(), c.eur_usd);
    EXPECT_DOUBLE_EQ(read.get_fx_rate(Currency::USD, Currency::EUR).value(), 1.0 / c.eur_usd);
  }
}

TEST(FxStore, DisconnectedPairsHaveNoPath) {
  // Both currencies asked for are in the store, but no stored pair joins the EUR/USD group to the
  // GBP/JPY group.
  const auto fx = FxStore::from_records({{Currency::EUR, Currency::USD, 1.1}, {Currency::GBP, Currency::JPY, 190.0}});
  expect_cv_error([&] { (void)fx.get_fx_rate(Currency::EUR, Currency::JPY); }, CvErrorKind::NotFound,
                  "Not found error: No exchange rate path between EUR and JPY");
}

TEST(FxStore, RatesThatAreNotPositiveFiniteNumbersAreRefused) {
  FxStore fx;
  for (const double rate : {0.0, -1.1, std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(rate);
    EXPECT_THROW(fx.add_fx_rate(Currency::EUR, Currency::USD, rate), CvError);
  }
  expect_cv_error([&] { fx.add_fx_rate(Currency::EUR, Currency::USD, 0.0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FX rate EUR/USD must be a positive finite number, got 0.0");
  // A refused rate leaves nothing behind, not even an entry for its pair.
  EXPECT_EQ(fx.size(), 0u);
}

TEST(FxStore, AnInverseOrChainLeavingTheRangeOfADoubleIsRefused) {
  FxStore fx;
  // The smallest positive double is itself a valid rate, but its inverse overflows to infinity.
  // The range is therefore checked on the derived rate as well as on the stored one.
  fx.add_fx_rate(Currency::GBP, Currency::USD, 5e-324);
  fx.add_fx_rate(Currency::USD, Currency::JPY, 1e300);
  fx.add_fx_rate(Currency::EUR, Currency::USD, 1e10);
  // Tiny times huge stays in range, at about 4.9e-24, so an extreme link alone does not make a
  // chain fail.
  EXPECT_DOUBLE_EQ(fx.get_fx_rate(Currency::GBP, Currency::JPY).value(), 5e-324 * 1e300);
  expect_cv_error([&] { (void)fx.get_fx_rate(Currency::USD, Currency::GBP); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FX rate USD/GBP derived from the stored rates is out of range, got inf");
  // 1e10 * 1e300 is 1e310, above the largest double of about 1.8e308, although both links are
  // ordinary finite numbers.
  expect_cv_error([&] { (void)fx.get_fx_rate(Currency::EUR, Currency::JPY); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FX rate EUR/JPY derived from the stored rates is out of range, got inf");
}

TEST(FxStore, FindAnswersGetsRateAndNoneWhereGetFails) {
  FxStore fx;
  fx.add_fx_rate(Currency::EUR, Currency::USD, 1.1);
  fx.add_fx_rate(Currency::USD, Currency::JPY, 150.0);
  fx.add_fx_rate(Currency::GBP, Currency::USD, 5e-324);
  // CHF is in the store, but only joined to CAD, so EUR to CHF fails for want of a path rather
  // than for an unknown currency.
  fx.add_fx_rate(Currency::CHF, Currency::CAD, 0.65);
  const struct { Currency base; Currency quote; bool found; } cases[] = {
      {Currency::EUR, Currency::EUR, true},   // equal currencies
      {Currency::EUR, Currency::USD, true},   // stored
      {Currency::JPY, Currency::USD, true},   // inverted
      {Currency::EUR, Currency::JPY, true},   // chained
      {Currency::EUR, Currency::CHF, false},  // no path
      {Currency::USD, Currency::GBP, false},  // inverse out of range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(as_str(c.base)) + "/" + std::string(as_str(c.quote)));
    // The find call answers with an empty optional both for a missing path and for an inverse out
    // of range, the two cases in which the get call throws.
    const std::optional<Dual> found = fx.find_fx_rate(c.base, c.quote);
    ASSERT_EQ(found.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(found->value(), fx.get_fx_rate(c.base, c.quote).value());
    } else {
      EXPECT_THROW((void)fx.get_fx_rate(c.base, c.quote), CvError);
    }
  }
}

TEST(FxStore, TheChainOfARateIsTheStoredPairsItIsMadeOf) {
  const FxStore fx = example_fx();  // EUR/USD 1.0305, GBP/USD 1.2212, USD/JPY 156.45
  // Each link keeps the pair and rate as stored, and its flag is true when the walk crosses the
  // pair backwards. JPY to GBP goes to USD against USD/JPY, then to GBP against GBP/USD, giving (1
  // / 156.45) / 1.2212.
  const struct {
    Currency base;
    Currency quote;
    std::vector<FxChainLink> chain;
  } cases[] = {
      {Currency::EUR, Currency::EUR, {}},
      {Currency::EUR, Currency::USD, {{Currency::EUR, Currency::USD, 1.0305, false}}},
      {Currency::USD, Currency::EUR, {{Currency::EUR, Currency::USD, 1.0305, true}}},
      {Currency::EUR, Currency::GBP,
       {{Currency::EUR, Currency::USD, 1.0305, false}, {Currency::GBP, Currency::USD, 1.2212, true}}},
      {Currency::JPY, Currency::GBP,
       {{Currency::USD, Currency::JPY, 156.45, true}, {Currency::GBP, Currency::USD, 1.2212, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fx_pillar_label(c.base, c.quote));
    const std::optional<std::vector<FxChainLink>> chain = fx.find_fx_chain(c.base, c.quote);
    ASSERT_TRUE(chain);
    EXPECT_EQ(*chain, c.chain);
    // The rates are passed separately, one for each link in the same order. For equal currencies
    // both lists are empty and the result must still be 1.
    std::vector<Dual> rates;
    for (const FxChainLink& link : *chain) rates.push_back(Dual::constant(link.rate));
    EXPECT_EQ(fx_rate_along(*chain, rates).value(), fx.get_fx_rate(c.base, c.quote).value());
  }
  // No path gives an empty optional, unlike equal currencies, which give a chain that exists but
  // has no links.
  EXPECT_FALSE(fx.find_fx_chain(Currency::EUR, Currency::CHF));
}

TEST(FxStore, ACopiedRateIsAnsweredFromTheStoredRatesItDerivesFrom) {
  const FxStore source = example_fx();
  FxStore answer;
  // JPY to GBP brings over its two links, USD/JPY and GBP/USD, rather than a single JPY/GBP rate.
  // EUR/USD then makes the third pair.
  ASSERT_TRUE(answer.copy_rate_from(source, Currency::JPY, Currency::GBP));
  ASSERT_TRUE(answer.copy_rate_from(source, Currency::EUR, Currency::USD));
  ASSERT_TRUE(answer.copy_rate_from(source, Currency::CHF, Currency::CHF));  // 1, made of nothing
  EXPECT_EQ(answer.pillar_labels(), (std::vector<std::string>{"EUR/USD", "GBP/USD", "USD/JPY"}));
  EXPECT_EQ(answer.get_fx_rate(Currency::JPY, Currency::GBP).value(),
            source.get_fx_rate(Currency::JPY, Currency::GBP).value());
  EXPECT_EQ(answer.find_fx_chain(Currency::JPY, Currency::GBP), source.find_fx_chain(Currency::JPY, Currency::GBP));
  // Nothing of a rate that has no chain, or whose chain leaves the range of a double.
  EXPECT_FALSE(answer.copy_rate_from(source, Currency::EUR, Currency::CHF));
  FxStore tiny;
  tiny.add_fx_rate(Currency::GBP, Currency::USD, 5e-324);
  // The failed copy must not overwrite GBP/USD with 5e-324; the checks below find three pairs and
  // the old 1.2212.
  EXPECT_FALSE(answer.copy_rate_from(tiny, Currency::USD, Currency::GBP));
  EXPECT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer.get_fx_rate(Currency::GBP, Currency::USD).value(), 1.2212);
}

TEST(FxStore, ACopiedChainAnswersFromTheRatesStoredLaterForItsPairOrItsLinks) {
  // JPY to EUR is copied as the chain USD/JPY backwards, then EUR/USD backwards.
  FxStore copy;
  ASSERT_TRUE(copy.copy_rate_from(example_fx(), Currency::JPY, Currency::EUR));
  // JPY/USD given for the inverse of its first link replaces USD/JPY: the chain reads it
  // the other way round.
  FxStore link_replaced = copy;
  link_replaced.add_fx_rate(Currency::JPY, Currency::USD, 0.0064);
  EXPECT_EQ(link_replaced.pillar_labels(), (std::vector<std::string>{"EUR/USD", "JPY/USD"}));
  // The first link now runs with the walk, so it multiplies instead of dividing: 0.0064 / 1.0305
  // in place of (1 / 156.45) / 1.0305.
  EXPECT_DOUBLE_EQ(link_replaced.get_fx_rate(Currency::JPY, Currency::EUR).value(), 0.0064 / 1.0305);
  // A rate stored for the pair itself, either way round, is its answer in place of the chain.
  for (const bool inverse : {false, true}) {
    SCOPED_TRACE(inverse ? "EUR/JPY" : "JPY/EUR");
    // Starting from a fresh copy keeps the rate stored in one pass out of the other.
    FxStore pair_stored = copy;
    if (inverse) {
      pair_stored.add_fx_rate(Currency::EUR, Currency::JPY, 200.0);
    } else {
      pair_stored.add_fx_rate(Currency::JPY, Currency::EUR, 1.0 / 200.0);
    }
    // The copied chain would give EUR/JPY as 1.0305 * 156.45, about 161.22, so 200 can only come
    // from the newly stored rate.
    EXPECT_DOUBLE_EQ(pair_stored.get_fx_rate(Currency::JPY, Currency::EUR).value(), 1.0 / 200.0);
    EXPECT_DOUBLE_EQ(pair_stored.get_fx_rate(Currency::EUR, Currency::JPY).value(), 200.0);
  }
}

TEST(FxStore, RecordsReadByTheSharedConventions) {
  // Object fields may come in any order, a whole number is accepted as a rate and an unknown field
  // is skipped. The array form is read by position as base, quote, rate.
  const auto records = read_json_text<std::vector<FxRateRecord>>(
      R"([{"rate": 1, "quote": "USD", "base": "EUR", "source": "ECB"}, ["GBP", "USD", 1.22]])");
  EXPECT_EQ(records[0], (FxRateRecord{Currency::EUR, Currency::USD, 1.0}));
  EXPECT_EQ(records[1], (FxRateRecord{Currency::GBP, Currency::USD, 1.22}));
  try {
    (void)read_json_text<std::vector<FxRateRecord>>(R"([{"base": "EUR", "rate": 1.1}])");
    // Reached only if the incomplete record is accepted, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const CvError& e) {
    EXPECT_EQ(e.text(), "Deserialization error: missing field `quote` at line 1 column 29");
  }
}

class FxStoreOnTape : public testing::RecordingTest {};

// A rate added before recording is a constant; put on the tape it is a leaf, and a
// chained answer reaches every rate on its chain with the right partial.
TEST_F(FxStoreOnTape, AChainedRateCarriesItsSensitivityToEveryRateOnTheChain) {
  FxStore fx = example_fx();
  EXPECT_FALSE(fx.get_fx_rate(Currency::EUR, Currency::USD).has_node());
  // The stored rates go on the tape before the mark is set, and the derived rate is recorded after
  // it. The backward sweep therefore takes two steps, first from the result to the mark and then
  // from the mark to the start, and the adjoints are read only after both.
  fx.put_pillars_on_tape();
  Tape::set_mark();
  const auto pillars = fx.pillars();
  ASSERT_EQ(pillars.size(), 3u);
  EXPECT_EQ(pillars[0].first, "EUR/USD");
  EXPECT_EQ(pillars[1].first, "GBP/USD");

  const Dual direct = fx.get_fx_rate(Currency::EUR, Currency::USD);
  // A stored pair is answered by its own leaf, with no new node in between.
  EXPECT_EQ(direct.node(), pillars[0].second.node());
  EXPECT_FALSE(fx.get_fx_rate(Currency::USD, Currency::USD).has_node());

  const double eur_usd = 1.0305, gbp_usd = 1.2212;
  const Dual eur_gbp = fx.get_fx_rate(Currency::EUR, Currency::GBP);  // EUR/USD / GBP/USD
  eur_gbp.backward_to_mark();
  Tape::propagate_mark_to_start();
  // For f = a / b the partials are 1 / b, about 0.819, and -a / b², about -0.691. USD/JPY is not
  // on the chain, so its adjoint is exactly zero.
  EXPECT_DOUBLE_EQ(v_part(pillars[0].second.adjoint()), 1.0 / gbp_usd);
  EXPECT_DOUBLE_EQ(v_part(pillars[1].second.adjoint()), -eur_usd / (gbp_usd * gbp_usd));
  EXPECT_EQ(v_part(pillars[2].second.adjoint()), 0.0);

  // The store itself stays a plain-number value: copies compare by rates.
  EXPECT_EQ(fx, example_fx());
}

// A copied inverse is a function of the copied stored rate, not an input of its own.
TEST_F(FxStoreOnTape, ACopiedInverseCarriesItsSensitivityToTheStoredRate) {
  FxStore answer;
  ASSERT_TRUE(answer.copy_rate_from(example_fx(), Currency::USD, Currency::EUR));
  answer.put_pillars_on_tape();
  Tape::set_mark();
  const auto pillars = answer.pillars();
  ASSERT_EQ(pillars.size(), 1u);
  EXPECT_EQ(pillars[0].first, "EUR/USD");
  const Dual usd_eur = answer.get_fx_rate(Currency::USD, Currency::EUR);
  EXPECT_EQ(usd_eur.value(), 1.0 / 1.0305);
  usd_eur.backward_to_mark();
  Tape::propagate_mark_to_start();
  // With x the stored EUR/USD, the answer is 1 / x and its derivative is -1 / x², about -0.942.
  // Had the copy stored USD/EUR as its own input, the pillar would carry that label and a
  // derivative of 1.
  EXPECT_DOUBLE_EQ(v_part(pillars[0].second.adjoint()), -1.0 / (1.0305 * 1.0305));
}

}  // namespace
}  // namespace corvane
