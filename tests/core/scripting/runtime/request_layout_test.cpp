/*
 * Checks how the market requests of a script's events are laid out in one flat list, and how a
 * model's responses are read back from it into one scenario per event. The layout gives each event
 * a run of positions, split into blocks by kind; a response is found by its position, either in a
 * full list or in a compact one that holds a single date's responses. The tests use responses with
 * recognisable numbers, so a read from the wrong position shows up as the wrong value. The last
 * ones cover the numeraire of each event and the errors for answers that are absent.
 */
#include "scripting/runtime/request_layout.hpp"

#include <gtest/gtest.h>

#include "support/expect_cv_error.hpp"
#include "support/lgm_test_market.hpp"

namespace corvane {
namespace {

const Date kLayoutD1(2025, 6, 30);
const Date kLayoutD2(2025, 12, 30);

// Only the discount is set, so this response cannot answer a forward or spot request, and it
// carries no numeraire of its own.
SimulationResponse<Dual> df_response(double df) {
  SimulationResponse<Dual> r;
  r.discount = Dual::constant(df);
  return r;
}

// Event 0 reads three discount factors; event 1 two discount factors, a forward without
// an end date and a spot.
std::vector<SimulationDataRequest> two_event_requests() {
  SimulationDataRequest first;
  for (int k = 0; k < 3; ++k) first.push_df({MarketIndexKind::SOFR, Date(2026, 1, 1 + k)});
  SimulationDataRequest second;
  second.push_df({MarketIndexKind::SOFR, Date(2027, 1, 4)});
  second.push_df({MarketIndexKind::ESTR, Date(2027, 1, 5)});
  second.push_fwd({MarketIndexKind::ESTR, Date(2026, 3, 2), Date(2026, 3, 2), std::nullopt});
  second.push_spot({MarketIndex::equity("STOCK1"), kLayoutD2});
  // The flag adds no request: the event takes five positions with or without it, four for its
  // reads and one for the discount factor paired with the forward.
  second.pays = true;
  return {first, second};
}

}  // namespace

TEST(RequestLayout, PutsEachEventsBlocksOneAfterAnother) {
  const RequestLayout layout({kLayoutD1, kLayoutD2}, two_event_requests(), MarketIndexKind::SOFR);
  // Event 0 fills positions 0 to 2, so event 1 starts at 3: discounts at 3 and 4, the forward at
  // 5, its paired discount at 6 and the spot at 7.
  EventResponseMap second;
  second.discount_offset = 3;
  second.discount_count = 2;
  second.forward_offset = 5;
  second.forward_count = 1;
  second.forward_discount_offset = 6;
  second.forward_discount_count = 1;
  // The event reads no fx, so its fx block is empty and starts where the spot block does.
  second.fx_offset = 7;
  second.spot_offset = 7;
  second.spot_count = 1;
  second.first_request = 3;
  ASSERT_EQ(layout.response_maps().size(), 2u);
  EXPECT_EQ(layout.response_maps()[1], second);
  EXPECT_EQ(layout.response_maps()[0].first_request, 0u);
  // Each request carries the date of the event that reads it, not the maturity it asks for: three
  // on the first date, five on the second.
  EXPECT_EQ(layout.request_dates(), (std::vector<Date>{kLayoutD1, kLayoutD1, kLayoutD1, kLayoutD2, kLayoutD2, kLayoutD2,
                                                       kLayoutD2, kLayoutD2}));
  // The forward without an end is paired with the local discount factor to its fixing date.
  ASSERT_EQ(layout.requests().size(), 8u);
  // The paired discount is on SOFR, the index given to the layout, although the forward itself is
  // on ESTR.
  EXPECT_EQ(layout.requests()[6].discount, (DiscountRequest{MarketIndexKind::SOFR, Date(2026, 3, 2)}));
  EXPECT_TRUE(layout.requests()[5].forward_rate.has_value());
  EXPECT_TRUE(layout.requests()[7].spot.has_value());
}

TEST(RequestLayout, AnEventWithoutMarketReadsAddsNothing) {
  const RequestLayout layout({kLayoutD1, kLayoutD2}, {SimulationDataRequest{}, two_event_requests()[0]},
                             MarketIndexKind::SOFR);
  EXPECT_EQ(layout.response_maps()[0], EventResponseMap{});
  EXPECT_EQ(layout.request_dates().size(), 3u);
  // The empty event takes no position, so three responses serve both events and the second event
  // reads from position 0.
  const auto scenario = layout.scenario_from_responses({df_response(0.9), df_response(0.8), df_response(0.7)});
  EXPECT_TRUE(scenario[0].discount_factors.empty());
  EXPECT_EQ(scenario[1].discount_factors.size(), 3u);
}

TEST(RequestLayout, CompactListsAreReadFromTheEventsOwnStart) {
  const std::vector<SimulationDataRequest> requests{two_event_requests()[0], two_event_requests()[0]};
  const RequestLayout layout({kLayoutD1, kLayoutD2}, requests, MarketIndexKind::SOFR);
  const std::vector<Dual> fallbacks(2, Dual::constant(1.0));
  // Each inner list holds only its own date's three responses. Event 1's first discount has
  // position 3 in the layout but index 0 in its list, hence 0.81.
  const PathResponses compact{{df_response(0.91), df_response(0.92), df_response(0.93)},
                              {df_response(0.81), df_response(0.82), df_response(0.83)}};
  EXPECT_DOUBLE_EQ(layout.scenario_from_path(compact, fallbacks, true)[1].get_df(0).value(), 0.81);
  // Here each date's list covers all six requests, so positions are used as they stand and event 1
  // starts at index 3, which holds 0.4.
  PathResponses full(2, std::vector<SimulationResponse<Dual>>{df_response(0.1), df_response(0.2), df_response(0.3),
                                                               df_response(0.4), df_response(0.5), df_response(0.6)});
  EXPECT_DOUBLE_EQ(layout.scenario_from_path(full, fallbacks, false)[1].get_df(0).value(), 0.4);
}

// Two events on one date: a compact list holds both events' responses, the first event's
// first, so the second event must not read the first one's.
TEST(RequestLayout, EventsSharingADateReadTheirOwnCompactResponses) {
  const std::vector<SimulationDataRequest> requests{two_event_requests()[0], two_event_requests()[0]};
  const RequestLayout layout({kLayoutD1, kLayoutD1}, requests, MarketIndexKind::SOFR);
  // The base is where the date's requests start, not the event's: event 1 starts at position 3,
  // and with base 0 it reads index 3 of the shared list, 0.81. A base of 3 would give it event 0's
  // 0.91.
  EXPECT_EQ(layout.compact_base(1), 0u);
  std::vector<SimulationResponse<Dual>> shared;
  for (const double df : {0.91, 0.92, 0.93, 0.81, 0.82, 0.83}) shared.push_back(df_response(df));
  // The path still has one list per event, so the shared list is passed twice.
  const auto scenario = layout.scenario_from_path({shared, shared}, std::vector<Dual>(2, Dual::constant(1.0)), true);
  EXPECT_DOUBLE_EQ(scenario[0].get_df(0).value(), 0.91);
  EXPECT_DOUBLE_EQ(scenario[1].get_df(0).value(), 0.81);
  EXPECT_DOUBLE_EQ(scenario[1].get_df(2).value(), 0.83);
}

TEST(RequestLayout, TheNumeraireIsTheFirstOneTheListCarriesElseTheFallback) {
  const RequestLayout layout({kLayoutD1}, {two_event_requests()[0]}, MarketIndexKind::SOFR);
  std::vector<SimulationResponse<Dual>> list{df_response(0.9), df_response(0.8), df_response(0.7)};
  const std::vector<Dual> fallbacks{Dual::constant(1.25)};
  EXPECT_DOUBLE_EQ(layout.scenario_from_path({list}, fallbacks, false)[0].numeraire.value(), 1.25);
  // Two responses now carry a numeraire; list order decides, so 1.5 wins over 1.7 and over the
  // fallback of 1.25.
  list[1].numeraire = Dual::constant(1.5);
  list[2].numeraire = Dual::constant(1.7);
  EXPECT_DOUBLE_EQ(layout.scenario_from_path({list}, fallbacks, false)[0].numeraire.value(), 1.5);
  // This road takes no fallbacks and does not look for a numeraire in the list: it stays 1
  // although the list carries 1.5.
  EXPECT_DOUBLE_EQ(layout.scenario_from_responses(list)[0].numeraire.value(), 1.0);
}

TEST(RequestLayout, AMissingResponseNamesItsKindPositionAndEvent) {
  const RequestLayout layout({kLayoutD1, kLayoutD2}, two_event_requests(), MarketIndexKind::SOFR);
  const std::vector<Dual> fallbacks(2, Dual::constant(1.0));
  const std::vector<SimulationResponse<Dual>> three{df_response(0.9), df_response(0.8), df_response(0.7)};
  // The lists are read as full ones, so event 1 looks for position 3 in a list of two. The error
  // gives the position in the whole layout, not within the event.
  expect_cv_error([&] { (void)layout.scenario_from_path({three, {df_response(1), df_response(1)}}, fallbacks, false); },
                  CvErrorKind::NotFound, "Not found error: missing discount response 3 for event 1");
  // A response of the wrong kind at the position is as good as none.
  std::vector<SimulationResponse<Dual>> full(8, df_response(0.9));
  // Event 1's discounts at 3 and 4 are found; the forward at 5 is the first read that a discount
  // alone cannot answer.
  expect_cv_error([&] { (void)layout.scenario_from_path({full, full}, fallbacks, false); }, CvErrorKind::NotFound,
                  "Not found error: missing forward response 5 for event 1");
}

TEST(RequestLayout, OnlyEventsPayingAfterTheReferenceDateAskForAFallbackNumeraire) {
  LgmTestMarket market;
  SimulationDataRequest pays;
  pays.pays = true;
  const Date later(2030, 1, 15);
  // One event pays on the reference date itself, one pays later, and one is later but pays
  // nothing: only the second needs a numeraire from the model.
  const RequestLayout layout({LgmTestMarket::today(), later, later}, {pays, pays, SimulationDataRequest{}},
                             MarketIndexKind::SOFR);
  const auto numeraires = layout.fallback_numeraires(*market.model, LgmTestMarket::today());
  ASSERT_EQ(numeraires.size(), 3u);
  // A numeraire that is not asked for is a plain 1 with no tape node, so it adds nothing to the
  // sensitivities.
  EXPECT_FALSE(numeraires[0].has_node());
  EXPECT_DOUBLE_EQ(numeraires[0].value(), 1.0);
  // The fallback is the inverse of today's discount factor to the event date, so dividing by it
  // discounts the payment.
  EXPECT_NEAR(numeraires[1].value(), 1.0 / market.curve(Currency::USD).discount_factor(later).value(), 1e-12);
  EXPECT_DOUBLE_EQ(numeraires[2].value(), 1.0);

  // The layout accepts an index the model has no curve for; the error comes only when the
  // numeraire is resolved, and it names the event's date.
  const RequestLayout foreign({later}, {pays}, MarketIndexKind::ESTR);
  expect_cv_error([&] { (void)foreign.fallback_numeraires(*market.model, LgmTestMarket::today()); }, CvErrorKind::Context,
                  "resolving numeraire for script event dated 2030-01-15: Not found error: Curve model for ESTR");
}

}  // namespace corvane
