/*
 * Parses script text into events, walks them with a VarIndexer and checks both sides of the
 * result: the names and per-event requests the indexer gathers, and the slots and indexes it
 * writes into the nodes. A node's request index points into the list of its own event, so the
 * tests read the two together. Settings go in before the walk, because a missing one makes the
 * walk throw. The failing cases compare the whole message, including the event date that
 * visit_events puts in front.
 */
#include "scripting/passes/var_indexer.hpp"

#include <gtest/gtest.h>

#include "scripting/nodes/event.hpp"
#include "scripting/parsing/parser.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Takes the stream by mutable reference because the walk writes into its nodes, which callers
// inspect afterwards. Passing nullopt leaves that setting unset, which is how the missing currency
// case is reached.
VarIndexer indexed(EventStream& events, std::optional<Currency> local = Currency::USD,
                   std::optional<Date> reference = std::nullopt) {
  VarIndexer indexer = VarIndexer().with_local_market_index(MarketIndex::parse("SOFR"));
  if (local) indexer.set_local_currency(*local);
  if (reference) indexer.set_reference_date(*reference);
  indexer.visit_events(events);
  return indexer;
}

}  // namespace

TEST(VarIndexer, SlotsFollowFirstAppearanceOverAllEvents) {
  EventStream events = EventStream::from_coded(
      {{Date(2025, 1, 2), "x = y + 1; a = b;"}, {Date(2025, 2, 3), "b = a; for i in [x] { y = i; }"}});
  const VarIndexer indexer = indexed(events);
  // The first event gives x 0, y 1, a 2 and b 3, with an assignment's target numbered before what
  // it reads. The second event reuses these and adds only i, as 4.
  EXPECT_EQ(indexer.variable_names(), (std::vector<std::string>{"x", "y", "a", "b", "i"}));
  const Node& second = events.events()[1].root;
  EXPECT_EQ(second.children()[0].children()[0].var_data().slot, 3u);
  // The loop node itself carries the slot of its iterator.
  EXPECT_EQ(second.children()[1].var_data().slot, 4u);
  // An event gets its entry even when it reads no market data, so entries line up with events by
  // position.
  EXPECT_EQ(indexer.requests().size(), 2u);
  EXPECT_TRUE(indexer.requests()[0].discount_requests.empty());
}

TEST(VarIndexer, EachMarketReadAndPaymentGetsItsOwnRequestInItsEvent) {
  EventStream events = EventStream::from_coded(
      {{Date(2025, 6, 30),
        "a = Spot(\"EUR\"); b = Spot(\"STOCK1\"); c = Df(\"2030-01-02\") + Df(\"2030-01-02\", \"ESTR\");"
        "d = RateIndex(\"EURIBOR6m\", \"2025-07-01\", \"2026-01-01\"); pays 1; pays 2 on \"2026-01-05\" in \"EUR\";"},
       {Date(2025, 12, 30), "x = 1;"},
       {Date(2026, 6, 30), "pays 3 in \"USD\";"}});
  const VarIndexer indexer = indexed(events);
  const auto& r = indexer.requests();
  ASSERT_EQ(r.size(), 3u);
  // A lone currency code is quoted against the local currency, here USD, and becomes an exchange
  // rate request; STOCK1 is no currency and becomes an equity spot.
  EXPECT_EQ(r[0].fx_requests[0], (SimulatedFxRequest{Date(2025, 6, 30), Currency::USD, Currency::EUR}));
  EXPECT_EQ(r[0].spot_requests, (std::vector<SpotRequest>{{MarketIndex::equity("STOCK1"), Date(2025, 6, 30)}}));
  // The two Df reads come first, then one discount per payment: the undated payment uses the
  // event's date, the other its own 2026-01-05. Reads that name no index fall back to the local
  // SOFR.
  EXPECT_EQ(r[0].discount_requests,
            (std::vector<DiscountRequest>{{MarketIndex::parse("SOFR"), Date(2030, 1, 2)},
                                          {MarketIndex::parse("ESTR"), Date(2030, 1, 2)},
                                          {MarketIndex::parse("SOFR"), Date(2025, 6, 30)},
                                          {MarketIndex::parse("SOFR"), Date(2026, 1, 5)}}));
  EXPECT_EQ(r[0].forward_rate_requests,
            (std::vector<ForwardRateRequest>{{MarketIndex::parse("EURIBOR6m"), Date(2025, 7, 1), Date(2025, 7, 1), Date(2026, 1, 1)}}));
  // The rate is asked for on the payment date, not the event date. The first payment names no
  // currency and adds no exchange rate request, so this one is second, after the spot read.
  EXPECT_EQ(r[0].fx_requests[1], (SimulatedFxRequest{Date(2026, 1, 5), Currency::USD, Currency::EUR}));
  EXPECT_TRUE(r[0].pays);
  EXPECT_FALSE(r[1].pays);
  EXPECT_TRUE(r[2].pays);
  // A payment in the local currency still asks for its (unit) rate.
  EXPECT_EQ(r[2].fx_requests, (std::vector<SimulatedFxRequest>{{Date(2026, 6, 30), Currency::USD, Currency::USD}}));

  const auto& s = events.events()[0].root.children();
  EXPECT_EQ(s[0].children()[1].spot().request_index, 0u);
  // Also 0, because exchange rates and equity spots are counted in separate lists.
  EXPECT_EQ(s[1].children()[1].spot().request_index, 0u);
  EXPECT_EQ(s[2].children()[1].children()[1].df().request_index, 1u);
  EXPECT_EQ(s[4].pays().payment_index, 0u);
  EXPECT_EQ(s[5].pays().payment_index, 1u);
  // Index 3 is the fourth discount request above, SOFR to 2026-01-05.
  EXPECT_EQ(s[5].pays().discount_request_index, 3u);
  EXPECT_EQ(s[5].pays().fx_request_index, 1u);
  // Payments are numbered across the whole stream, so the third event continues at 2, while
  // request indexes start again in each event.
  EXPECT_EQ(events.events()[2].root.children()[0].pays().payment_index, 2u);
}

TEST(VarIndexer, ASecondWalkKeepsIndexesAndAddsNoMarketRequests) {
  EventStream events = EventStream::from_coded({{Date(2025, 6, 30), "x = Df(\"2030-01-02\"); pays x;"}});
  VarIndexer indexer = indexed(events);
  indexer.visit_events(events);
  // The second walk still appends an entry for the event, but leaves its discounts empty; the
  // first entry keeps the two requests, for the Df and the payment.
  EXPECT_EQ(indexer.requests().size(), 2u);
  EXPECT_TRUE(indexer.requests()[1].discount_requests.empty());
  EXPECT_EQ(indexer.payment_count(), 1u);
  EXPECT_EQ(indexer.variable_names(), (std::vector<std::string>{"x"}));
}

TEST(VarIndexer, MissingSettingsFailNamingTheEvent) {
  EventStream with_currency = EventStream::from_coded({{Date(2025, 6, 30), "pays 1 in \"EUR\";"}});
  expect_cv_error([&] { (void)indexed(with_currency, std::nullopt); }, CvErrorKind::Context,
                  "indexing script event dated 2025-06-30: Value not set error: Local currency is not set");
  Node alone = parse_script("x = Spot(\"EUR\");");
  VarIndexer indexer;
  // Visiting a node directly sets no event date and adds no event prefix, so the bare error kind
  // comes through.
  expect_cv_error([&] { indexer.visit(alone); }, CvErrorKind::ValueNotSet, "Value not set error: Event date is not set");
  Node df = parse_script("x = Df(\"2030-01-01\");");
  // Without visit_events no request entry has been opened, so the Df has nowhere to record its
  // request.
  expect_cv_error([&] { indexer.visit(df); }, CvErrorKind::NotFound, "Not found error: No market requests found");
}

// Each event's reads are answered on its own date, so a date it cannot see from there is
// refused with the dates named, rather than valued as if on the event's date.
TEST(VarIndexer, AReadOrPaymentDatedWhereItsEventCannotSeeItIsRefusedNamingTheDates) {
  const Date event(2026, 1, 15);
  // A year before the event, which leaves a span that is past for the event but still on the
  // curves. The period from 2025-06-16 to 2025-09-15 lies inside it, so it passes the start check
  // and fails only on its end.
  const Date reference(2025, 1, 15);
  const struct {
    // Set per row so that one event can fall on the evaluation date itself. Its 2024-06-15 payment
    // precedes both dates, and the message about the evaluation date is the one expected.
    Date event;
    std::string_view code;
    std::string_view message;  // empty: accepted
  } cases[] = {
      {event, "pays 100 on \"2025-06-15\";",
       "payment on 2025-06-15 precedes its event dated 2026-01-15: a payment is made on or after the date of the "
       "event that makes it"},
      {reference, "x = 1 + pays 100 on \"2024-06-15\";",
       "payment on 2024-06-15 in the event dated 2025-01-15 precedes the evaluation date 2025-01-15: a payment made "
       "before the valuation starts has no value to simulate"},
      {event, "x = Df(\"2026-01-14\", \"ESTR\");",
       "Df to 2026-01-14 precedes its event dated 2026-01-15: a discount factor runs from the event's date to a date "
       "on or after it"},
      {event, "x = RateIndex(\"SOFR\", \"2026-04-15\", \"2026-01-15\");",
       "RateIndex(\"SOFR\", \"2026-04-15\", \"2026-01-15\") ends on 2026-01-15, before it starts on 2026-04-15"},
      {event, "x = RateIndex(\"SOFR\", \"2025-01-14\", \"2026-04-15\");",
       "RateIndex(\"SOFR\", \"2025-01-14\", \"2026-04-15\") starts before the evaluation date 2025-01-15, where the "
       "simulated curves begin"},
      {event, "x = RateIndex(\"SOFR\", \"2025-06-16\", \"2025-09-15\");",
       "RateIndex(\"SOFR\", \"2025-06-16\", \"2025-09-15\") ends on 2025-09-15, before its event dated 2026-01-15: a "
       "rate is read on the path's curve on the event's date, over a period that ends on or after it; read it in an "
       "event dated on or before 2025-09-15 and keep it in a variable"},
      {event, "pays 100 on \"2026-01-15\"; x = Df(\"2026-01-15\");", ""},
      {event, "x = RateIndex(\"SOFR\", \"2025-10-15\", \"2026-01-15\");", ""},
      // A period that began before its event, but not before the curves do.
      {event, "x = RateIndex(\"SOFR\", \"2025-01-15\", \"2026-04-15\");", ""},
      {event, "x = RateIndex(\"SOFR\", \"2026-04-15\", \"2026-04-15\");", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EventStream events = EventStream::from_coded({{c.event, std::string(c.code)}});
    // The accepted rows sit on the boundaries: a payment or Df on the event's date, a period
    // ending on that date or starting on the evaluation date, and one of zero length.
    if (c.message.empty()) {
      EXPECT_NO_THROW((void)indexed(events, Currency::USD, reference));
      continue;
    }
    // The invalid value error arrives wrapped as a Context error, so its own kind shows only in
    // the text.
    expect_cv_error([&] { (void)indexed(events, Currency::USD, reference); }, CvErrorKind::Context,
                    "indexing script event dated " + c.event.to_string() + ": Invalid value error: " +
                        std::string(c.message));
  }
}

}  // namespace corvane
