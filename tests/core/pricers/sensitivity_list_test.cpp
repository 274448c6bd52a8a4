#include "pricers/sensitivity_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "quotes/fx_store.hpp"
#include "rates/discount_term_structure.hpp"
#include "utils/label_table.hpp"
#include "ad/tape_scopes.hpp"

namespace corvane {
namespace {

// The same labels and, label by label, the same sensitivity bits.
void expect_same_bits(const SensitivityMap& merged, const SensitivityMap& expected) {
  EXPECT_EQ(merged.instrument_keys(), expected.instrument_keys());
  ASSERT_EQ(merged.values().size(), expected.values().size());
  for (std::size_t i = 0; i < merged.values().size(); ++i) {
    SCOPED_TRACE(merged.instrument_keys()[i]);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(merged.values()[i]), std::bit_cast<std::uint64_t>(expected.values()[i]));
  }
}

// A log-linear curve of `pillars` yearly pillars from 2025-01-02, factors falling by 0.03.
DiscountTermStructure<Dual> yearly_curve(std::size_t pillars) {
  std::vector<Date> dates;
  std::vector<Dual> factors;
  for (std::size_t i = 0; i < pillars; ++i) {
    dates.push_back(Date(2025 + static_cast<int>(i), 1, 2));
    factors.push_back(Dual(1.0 - 0.03 * static_cast<double>(i)));
  }
  return DiscountTermStructure<Dual>(dates, factors, DayCounter::Actual365, Interpolator::LogLinear, true);
}

// Inputs added one at a time (each its own run, more runs than the list holds in place),
// labels repeating across runs and out of order: the list must give what aggregate gives over the same entries in the same order,
// bit for bit. The sensitivities 1e16, 1 and -1e16 under one label sum to 0 in that order and
// to 1 in others, so an entry merged out of turn shows.
TEST(SensitivityList, MergesRunsAsAggregateSumsTheEntriesInOrder) {
  const std::vector<std::pair<std::string, double>> entries = {
      {"SOFR 2Y", 1e16}, {"EURUSD 1Y ATM", 3.0}, {"SOFR 2Y", 1.0}, {"A", -0.0},
      {"SOFR 10Y", 2.5}, {"SOFR 2Y", -1e16},     {"EURUSD 1Y ATM", 4.0}, {"SOFR 1Y", 7.0},
      {"B", 0.5},  // a ninth run: more than the list holds in place
  };
  std::vector<Dual> inputs;
  Dual price;
  {
    ValuationRecording recording;
    Dual total = Dual::constant(0.0);
    for (const auto& [label, sensitivity] : entries) {
      const Dual input(1.0);  // a leaf, as the tape records
      total = total + input * sensitivity;
      inputs.push_back(input);
    }
    price = total;
  }
  price.backward_to_mark();

  SensitivityList list;
  std::vector<std::string> labels;
  std::vector<double> values;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    list.add_input(entries[i].first, inputs[i]);
    labels.push_back(entries[i].first);
    values.push_back(v_part(inputs[i].adjoint()));
  }
  const SensitivityMap merged = std::move(list).to_map();
  const SensitivityMap expected = SensitivityMap().with_instrument_keys(labels).with_values(values).aggregate();
  expect_same_bits(merged, expected);
  EXPECT_EQ(merged.values().back(), 0.0);  // "SOFR 2Y": the order 1e16, 1, -1e16
}


// A curve, a spot and FX rates whose labels fall in ranges apart from one another, added
// out of label order: the map gives each label once, sorted, and reports the curve's
// pillars under the very strings of the curve's label table, which it keeps alive after
// the curve is gone.
TEST(SensitivityList, ReportsUnderTheCurvesOwnLabelsAndKeepsThemAlive) {
  const Date today(2025, 1, 2);
  auto curve = std::make_unique<DiscountTermStructure<Dual>>(
      DiscountTermStructure<Dual>({today, Date(2026, 1, 2), Date(2027, 1, 4)}, {Dual(1.0), Dual(0.96), Dual(0.92)},
                                  DayCounter::Actual365, Interpolator::LogLinear, true)
          .with_pillar_labels({"SOFR 2Y", "SOFR 1Y", "SOFR 0D"}));
  FxStore fx;
  fx.add_fx_rate(Currency::EUR, Currency::USD, 1.25);
  Dual price;
  Dual spot(100.0);
  {
    ValuationRecording recording;
    curve->put_factors_on_tape();
    fx.put_pillars_on_tape();
    spot.put_on_tape();
    price = curve->discount_factor(Date(2026, 7, 2)) * spot * fx.get_fx_rate(Currency::EUR, Currency::USD);
  }
  price.backward_to_mark();
  std::vector<double> pillar_values;
  curve->add_pillar_sensitivities(pillar_values);
  ASSERT_EQ(pillar_values.size(), 3u);

  SensitivityList list;
  list.add_input("EQ:SPX", spot);
  list.add_curve(*curve);
  list.add_fx_rates(fx);
  const SensitivityMap map = std::move(list).to_map();
  const std::string* one_year = &curve->pillar_label_list()->at(1);
  const SensitivityMap expected = SensitivityMap()
                                      .with_instrument_keys({"EQ:SPX", "SOFR 2Y", "SOFR 1Y", "SOFR 0D", "EUR/USD"})
                                      .with_values({v_part(spot.adjoint()), pillar_values[0], pillar_values[1],
                                                    pillar_values[2], v_part(fx.pillars()[0].second.adjoint())})
                                      .aggregate();
  curve.reset();
  EXPECT_EQ(map, expected);
  EXPECT_EQ(&map.instrument_keys()[3], one_year);
  EXPECT_EQ(map.instrument_keys()[3], "SOFR 1Y");
}


// A spot's label made afresh for each report (as a pricer makes it from the index) is
// reported under one string the process keeps for that text, so the second report takes
// the layout the first one kept; a text too long to keep is reported under its own string.
// Either way each report sums as aggregate does.
TEST(SensitivityList, ASpotLabelledAfreshEachTimeTakesTheKeptLayout) {
  auto curve = std::make_unique<DiscountTermStructure<Dual>>(
      yearly_curve(3).with_pillar_labels({"SOFR 0D", "SOFR 1Y", "SOFR 2Y"}));
  const std::string long_label(100, 'Q');
  for (const std::string& spot_label : {std::string("EQ:ACME"), long_label}) {
    SCOPED_TRACE(spot_label.size());
    std::vector<const std::string*> reported;
    std::vector<SensitivityMap> maps;  // alive together, so that no label's address is reused
    for (int round = 0; round < 2; ++round) {
      Dual price;
      Dual spot(50.0 + round);
      {
        ValuationRecording recording;
        curve->put_factors_on_tape();
        spot.put_on_tape();
        price = curve->discount_factor(Date(2026, 7, 2)) * spot;
      }
      price.backward_to_mark();
      std::vector<double> values;
      curve->add_pillar_sensitivities(values);
      values.push_back(v_part(spot.adjoint()));
      SensitivityList list;
      list.add_curve(*curve);
      list.add_input(std::string(spot_label), spot);
      const SensitivityMap merged = std::move(list).to_map();
      const SensitivityMap expected = SensitivityMap()
                                          .with_instrument_keys({"SOFR 0D", "SOFR 1Y", "SOFR 2Y", spot_label})
                                          .with_values(values)
                                          .aggregate();
      expect_same_bits(merged, expected);
      const auto keys = merged.instrument_keys();
      reported.push_back(&*std::find(keys.begin(), keys.end(), spot_label));
      maps.push_back(merged);
    }
    const bool kept = spot_label.size() <= 64;
    EXPECT_EQ(reported[0] == reported[1], kept);
    const std::vector<LabelTable::ReportPart> parts = {{curve->label_table().get(), 3}, {reported[1], 0}};
    EXPECT_EQ(curve->label_table()->find_layout(parts) != nullptr, kept);
  }
}

// Two curves whose label tables overlap, one repeating a label, and a spot sharing a label
// with both: the entries are merged run into run and must still sum as aggregate does.
TEST(SensitivityList, OverlappingCurvesSumAsAggregateDoes) {
  const Date today(2025, 1, 2);
  const std::vector<Date> dates = {today, Date(2026, 1, 2), Date(2027, 1, 4), Date(2029, 1, 3)};
  const auto make = [&] {
    return DiscountTermStructure<Dual>(dates, {Dual(1.0), Dual(0.96), Dual(0.92), Dual(0.85)}, DayCounter::Actual365,
                                       Interpolator::LogLinear, true);
  };
  const std::vector<std::string> collateral_labels = {"OIS 2Y", "FXF 1Y", "OIS 1Y", "OIS 2Y"};
  // The collateral curve's labels its own strings, or the OIS curve's where they agree (a
  // curve bootstrapped over another): the same map either way.
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared labels" : "own labels");
    auto ois = make().with_pillar_labels({"OIS 0", "OIS 1Y", "OIS 2Y", "OIS 4Y"});
    const std::vector<std::shared_ptr<const LabelTable>> drivers = {ois.label_table()};
    auto collateral = make().with_pillar_labels(shared ? LabelTable::make(collateral_labels, drivers)
                                                       : LabelTable::make(collateral_labels));
    Dual spot(1.1);
    Dual price;
    {
      ValuationRecording recording;
      collateral.put_factors_on_tape();
      ois.put_factors_on_tape();
      spot.put_on_tape();
      price = spot * collateral.discount_factor(Date(2027, 7, 2)) / ois.discount_factor(Date(2026, 7, 2)) +
              spot * 1e3 * ois.discount_factor(Date(2028, 1, 3));
    }
    price.backward_to_mark();
    std::vector<std::string> labels;
    std::vector<double> values;
    for (const DiscountTermStructure<Dual>* curve : {&collateral, &ois}) {
      curve->add_pillar_sensitivities(values);
      labels.insert(labels.end(), curve->pillar_label_list()->begin(), curve->pillar_label_list()->end());
    }
    labels.push_back("OIS 1Y");
    values.push_back(v_part(spot.adjoint()));

    SensitivityList list;
    list.add_curve(collateral);
    list.add_curve(ois);
    list.add_input("OIS 1Y", spot);
    const SensitivityMap merged = std::move(list).to_map();
    const SensitivityMap expected = SensitivityMap().with_instrument_keys(labels).with_values(values).aggregate();
    EXPECT_EQ(merged.instrument_keys(), (std::vector<std::string>{"FXF 1Y", "OIS 0", "OIS 1Y", "OIS 2Y", "OIS 4Y"}));
    expect_same_bits(merged, expected);
  }
}

// A collateral curve whose table holds every label of the curve it was built over, each once:
// the two are summed at the ranks the table keeps, added in either order, then FX rates whose
// labels fall in a gap of the pair's and a spot sharing a label with both still merge as
// aggregate sums the same entries in the same order.
TEST(SensitivityList, ACurveHoldingItsDriverWholeSumsAsAggregateDoes) {
  FxStore fx;
  fx.add_fx_rate(Currency::GBP, Currency::USD, 1.27);
  fx.add_fx_rate(Currency::JPY, Currency::USD, 0.0067);
  for (const bool collateral_first : {true, false}) {
    SCOPED_TRACE(collateral_first ? "collateral added first" : "driver added first");
    auto ois = yearly_curve(4).with_pillar_labels({"OIS 0", "OIS 1Y", "OIS 2Y", "OIS 3Y"});
    auto collateral = yearly_curve(6).with_pillar_labels(
        LabelTable::make({"OIS 2Y", "FXF 1Y", "OIS 1Y", "OIS 0", "OIS 3Y", "FXF 2Y"},
                         std::vector<std::shared_ptr<const LabelTable>>{ois.label_table()}));
    ASSERT_NE(collateral.label_table()->ranks_of(*ois.label_table()), nullptr);
    Dual spot(1.1);
    Dual price;
    {
      ValuationRecording recording;
      collateral.put_factors_on_tape();
      ois.put_factors_on_tape();
      fx.put_pillars_on_tape();
      spot.put_on_tape();
      price = spot * collateral.discount_factor(Date(2028, 7, 2)) / ois.discount_factor(Date(2026, 7, 2)) *
                  fx.get_fx_rate(Currency::GBP, Currency::JPY) +
              spot * 1e3 * ois.discount_factor(Date(2027, 3, 3));
    }
    price.backward_to_mark();
    std::vector<const DiscountTermStructure<Dual>*> curves = {&collateral, &ois};
    if (!collateral_first) std::swap(curves[0], curves[1]);
    std::vector<std::string> labels;
    std::vector<double> values;
    SensitivityList list;
    for (const DiscountTermStructure<Dual>* curve : curves) {
      curve->add_pillar_sensitivities(values);
      labels.insert(labels.end(), curve->pillar_label_list()->begin(), curve->pillar_label_list()->end());
      list.add_curve(*curve);
    }
    for (const auto& [label, rate] : fx.pillars()) {
      labels.push_back(label);
      values.push_back(v_part(rate.adjoint()));
    }
    list.add_fx_rates(fx);
    labels.push_back("OIS 1Y");
    values.push_back(v_part(spot.adjoint()));
    list.add_input("OIS 1Y", spot);

    const SensitivityMap merged = std::move(list).to_map();
    const SensitivityMap expected = SensitivityMap().with_instrument_keys(labels).with_values(values).aggregate();
    EXPECT_EQ(merged.instrument_keys(), (std::vector<std::string>{"FXF 1Y", "FXF 2Y", "GBP/USD", "JPY/USD", "OIS 0",
                                                                  "OIS 1Y", "OIS 2Y", "OIS 3Y"}));
    expect_same_bits(merged, expected);
  }
}

// The same report again and again (a collateral curve over its driver, with and without FX
// rates, the curves added in either order), with new sensitivities each time: every report sums
// as aggregate does, bit for bit, whether it lays itself out or takes the layout the first
// curve's table kept from the first; and a map from a kept layout keeps its labels alive
// after the curves are gone.
TEST(SensitivityList, AReportRepeatedOnAKeptLayoutSumsAsAggregateDoes) {
  auto ois = std::make_unique<DiscountTermStructure<Dual>>(
      yearly_curve(4).with_pillar_labels({"OIS 0", "OIS 1Y", "OIS 2Y", "OIS 3Y"}));
  auto collateral = std::make_unique<DiscountTermStructure<Dual>>(yearly_curve(6).with_pillar_labels(
      LabelTable::make({"OIS 2Y", "FXF 1Y", "OIS 1Y", "OIS 0", "OIS 3Y", "FXF 2Y"},
                       std::vector<std::shared_ptr<const LabelTable>>{ois->label_table()})));
  FxStore fx;
  fx.add_fx_rate(Currency::JPY, Currency::USD, 0.0067);
  fx.add_fx_rate(Currency::GBP, Currency::USD, 1.27);
  const FxStore no_fx;
  SensitivityMap last;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const bool collateral_first = round % 4 < 2;
    const FxStore& rates = round % 2 == 0 ? fx : no_fx;
    // Weights that change with the round, large and small, so that a sum out of turn shows.
    const double weight = round % 3 == 0 ? 1e16 : 1.0 + round;
    Dual price;
    {
      ValuationRecording recording;
      collateral->put_factors_on_tape();
      ois->put_factors_on_tape();
      fx.put_pillars_on_tape();
      price = weight * collateral->discount_factor(Date(2028, 7, 2)) * fx.get_fx_rate(Currency::GBP, Currency::JPY) -
              weight * ois->discount_factor(Date(2028, 7, 2)) + ois->discount_factor(Date(2026, 3, 3));
    }
    price.backward_to_mark();
    std::vector<const DiscountTermStructure<Dual>*> curves = {collateral.get(), ois.get()};
    if (!collateral_first) std::swap(curves[0], curves[1]);
    std::vector<std::string> labels;
    std::vector<double> values;
    // Each curve's whole table, then each FX rate by its label.
    std::vector<LabelTable::ReportPart> entries;
    SensitivityList list;
    for (const DiscountTermStructure<Dual>* curve : curves) {
      curve->add_pillar_sensitivities(values);
      labels.insert(labels.end(), curve->pillar_label_list()->begin(), curve->pillar_label_list()->end());
      entries.push_back({curve->label_table().get(), curve->label_table()->size()});
      list.add_curve(*curve);
    }
    rates.visit_pillars([&](const std::string* label, const Dual& rate, std::size_t) {
      labels.push_back(*label);
      entries.push_back({label, 0});
      values.push_back(v_part(rate.adjoint()));
    });
    list.add_fx_rates(rates);
    const SensitivityMap merged = std::move(list).to_map();
    const SensitivityMap expected = SensitivityMap().with_instrument_keys(labels).with_values(values).aggregate();
    expect_same_bits(merged, expected);
    // Kept by the table of the curve added first.
    EXPECT_NE(curves[0]->label_table()->find_layout(entries), nullptr);
    EXPECT_EQ(curves[1]->label_table()->find_layout(entries), nullptr);
    last = merged;
  }
  const std::vector<std::string> labels(last.instrument_keys().begin(), last.instrument_keys().end());
  collateral.reset();
  ois.reset();
  EXPECT_EQ(labels, (std::vector<std::string>{"FXF 1Y", "FXF 2Y", "OIS 0", "OIS 1Y", "OIS 2Y", "OIS 3Y"}));
  EXPECT_EQ(std::vector<std::string>(last.instrument_keys().begin(), last.instrument_keys().end()), labels);
}

// A label with three entries (once in one curve, twice in another) and labels with one:
// the report laid out afresh and the one repeated on its kept layout both sum each label's
// entries in the order added, as aggregate does. The sensitivities are weighted so that a sum
// out of turn shows.
TEST(SensitivityList, AKeptLayoutSumsALabelOfThreeEntriesInTheOrderAdded) {
  auto first = std::make_unique<DiscountTermStructure<Dual>>(yearly_curve(3).with_pillar_labels({"L0", "L1", "L2"}));
  auto second = std::make_unique<DiscountTermStructure<Dual>>(yearly_curve(3).with_pillar_labels({"L1", "M1", "L1"}));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const double weight = round == 1 ? 1e16 : 3.0 + round;
    Dual price;
    {
      ValuationRecording recording;
      first->put_factors_on_tape();
      second->put_factors_on_tape();
      price = weight * first->discount_factor(Date(2026, 7, 2)) - weight * second->discount_factor(Date(2026, 3, 2)) +
              second->discount_factor(Date(2027, 1, 2));
    }
    price.backward_to_mark();
    std::vector<double> values;
    first->add_pillar_sensitivities(values);
    second->add_pillar_sensitivities(values);
    SensitivityList list;
    list.add_curve(*first);
    list.add_curve(*second);
    const SensitivityMap expected = SensitivityMap()
                                        .with_instrument_keys({"L0", "L1", "L2", "L1", "M1", "L1"})
                                        .with_values(values)
                                        .aggregate();
    expect_same_bits(std::move(list).to_map(), expected);
  }
  const std::vector<LabelTable::ReportPart> parts = {{first->label_table().get(), 3}, {second->label_table().get(), 3}};
  EXPECT_NE(first->label_table()->find_layout(parts), nullptr);
}

// FX rates whose store order is not their label order, few and more than a list keeps
// room for in place: each rate is reported once under its own label, in label order, with
// its own sensitivity (a rate the value does not reach at 0).
TEST(SensitivityList, ReportsFxRatesInLabelOrderWithTheirOwnSensitivities) {
  const std::vector<std::pair<Currency, Currency>> pairs = {
      {Currency::USD, Currency::JPY}, {Currency::EUR, Currency::USD}, {Currency::GBP, Currency::USD},
      {Currency::JPY, Currency::CHF}, {Currency::AUD, Currency::USD}, {Currency::USD, Currency::CAD},
      {Currency::NZD, Currency::USD}, {Currency::EUR, Currency::GBP}, {Currency::CHF, Currency::SEK},
      {Currency::USD, Currency::BRL}, {Currency::DKK, Currency::NOK}};
  for (const std::size_t count : {std::size_t{3}, pairs.size()}) {
    SCOPED_TRACE(count);
    FxStore fx;
    for (std::size_t k = 0; k < count; ++k) fx.add_fx_rate(pairs[k].first, pairs[k].second, 1.0 + 0.25 * k);
    Dual value;
    {
      ValuationRecording recording;
      fx.put_pillars_on_tape();
      // Every rate but the first, each with its own weight.
      value = Dual(0.0);
      for (std::size_t k = 1; k < count; ++k) value = value + (k + 1.0) * fx.get_fx_rate(pairs[k].first, pairs[k].second);
    }
    value.backward_to_mark();
    SensitivityList list;
    list.add_fx_rates(fx);
    const SensitivityMap map = std::move(list).to_map();

    std::vector<std::string> labels;
    std::vector<double> values;
    for (const auto& [label, rate] : fx.pillars()) {
      labels.push_back(label);
      const auto k = static_cast<std::size_t>(
          std::find_if(pairs.begin(), pairs.end(),
                       [&](const auto& pair) { return fx_pillar_label(pair.first, pair.second) == label; }) -
          pairs.begin());
      values.push_back(k == 0 ? 0.0 : k + 1.0);
    }
    ASSERT_TRUE(std::is_sorted(labels.begin(), labels.end()));
    EXPECT_EQ(map.instrument_keys(), labels);
    EXPECT_EQ(map.values(), values);
  }
}

// A list made while another is alive on the thread, and lists made after both, each report
// only their own entries: the room a thread keeps between lists is never shared by two.
TEST(SensitivityList, ListsAliveAtOnceKeepTheirEntriesApart) {
  std::vector<Dual> inputs;
  Dual price;
  {
    ValuationRecording recording;
    price = Dual::constant(0.0);
    for (int i = 0; i < 4; ++i) {
      inputs.emplace_back(1.0);
      price = price + inputs.back() * (1.0 + i);
    }
  }
  price.backward_to_mark();
  const auto one_map = [&](std::size_t first) {
    SensitivityList list;
    list.add_input("B" + std::to_string(first), inputs[first]);
    list.add_input("A" + std::to_string(first), inputs[first + 1]);
    return std::move(list).to_map();
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SensitivityList outer;
    outer.add_input("Z", inputs[3]);
    {
      SensitivityList inner;
      inner.add_input("Y", inputs[0]);
      EXPECT_EQ(std::move(inner).to_map(), SensitivityMap().with_instrument_keys({"Y"}).with_values({1.0}));
    }
    const SensitivityMap later = one_map(1);
    EXPECT_EQ(later, SensitivityMap().with_instrument_keys({"A1", "B1"}).with_values({3.0, 2.0}));
    EXPECT_EQ(std::move(outer).to_map(), SensitivityMap().with_instrument_keys({"Z"}).with_values({4.0}));
  }
}

}  // namespace
}  // namespace corvane
