/*
 * Builds small books of claims and checks how they become one flat list of simulation requests.
 * Compression, when asked for, and the preprocessors come before indexing, which gives each claim
 * the offset of its first request in the list. The helpers make claims whose request counts are
 * known, so expected offsets can be added up by hand. The last test takes a plain visit followed
 * by a separate merge as its reference and holds the merged visit to the same requests, flags,
 * offsets and fixings, whatever order its blocks run in.
 */
#include "xva/visitors/preprocessor_executor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xva/engine/merged_requests.hpp"
#include "time/period.hpp"
#include "xva/make_contingent_claim.hpp"
#include "xva/visitors/claim_compression_preprocessor.hpp"

namespace corvane {
namespace {

const Date kExecutorPay(2025, 3, 20);

// One unit is paid per unit of notional, so the amount equals the notional and sums can be checked
// by eye. Such a claim takes one slot in the request list.
ContingentClaim known_claim(std::string trade_id, double notional, Side side, Date pay = kExecutorPay,
                            Currency currency = Currency::USD) {
  return MakeContingentClaim()
      .with_trade_id(std::move(trade_id))
      .with_leg_id(2)
      .with_payment_date(pay)
      .with_currency(currency)
      .with_notional(notional)
      .with_side(side)
      .with_evaluation_strategy(ClaimEvaluationStrategy::KnownAmount{1.0})
      .build();
}

CsaTerms sofr_csa() { return CsaTerms{MarketIndex(MarketIndexKind::SOFR), Currency::USD}; }

// Asks three times for the same spot, so nothing in the requests themselves tells them apart. The
// payoff is a constant zero because the tests look at requests, not at values.
class ThreeRequestScript final : public ScriptedClaimSource {
 public:
  ThreeRequestScript() : requests_(3) {
    for (auto& r : requests_) r.spot = SpotRequest{MarketIndex(MarketIndexKind::SOFR), Date(2025, 1, 1)};
  }
  const std::vector<SimulationRequest>& requests() const override { return requests_; }
  Dual evaluate(std::size_t, Date, std::span<const SimulationResponse<Dual>>) const override { return Dual(0.0); }

 private:
  std::vector<SimulationRequest> requests_;
};

// Takes four slots in the request list: one with the discount to the payment date, then the
// script's three. The slot counts and the flagged ranges in the tests below rely on that four.
ContingentClaim scripted_claim(std::string trade_id, Date pay) {
  return MakeContingentClaim()
      .with_trade_id(std::move(trade_id))
      .with_leg_id(0)
      .with_payment_date(pay)
      .with_currency(Currency::USD)
      .with_notional(1.0)
      .with_side(Side::LongReceive)
      .with_evaluation_strategy(
          ClaimEvaluationStrategy::Scripted{ScriptedPayoff{std::make_shared<ThreeRequestScript>(), 0}})
      .build();
}

TEST(ClaimCompressionPreprocessor, MergesKnownAmountsOfOneDateAndCurrency) {
  ContingentClaim floating = MakeContingentClaim()
                                 .with_trade_id("FLOAT")
                                 .with_leg_id(1)
                                 .with_payment_date(kExecutorPay)
                                 .with_currency(Currency::USD)
                                 .with_notional(5.0)
                                 .with_side(Side::LongReceive)
                                 .with_evaluation_strategy(
                                     ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter(DayCounter::Actual360)})
                                 .build();
  std::vector<ContingentClaim> claims = {
      floating,
      known_claim("LONE", 7.0, Side::LongReceive, Date(2026, 1, 1)),
      known_claim("A", 100.0, Side::LongReceive),
      known_claim("EUR", 3.0, Side::LongReceive, kExecutorPay, Currency::EUR),
      known_claim("B", 40.0, Side::PayShort),
  };
  // A and B share date and currency, so five claims become four. LONE differs by date and EUR by
  // currency; each is a group of one and keeps its own trade id.
  ClaimCompressionPreprocessor::compress(claims);
  ASSERT_EQ(claims.size(), 4u);
  // Groups in the order they first appear, then the other claims.
  EXPECT_EQ(claims[0].trade_id(), "LONE");
  EXPECT_EQ(claims[1].trade_id(), "compressed");
  EXPECT_EQ(claims[1].notional(), 1.0);
  EXPECT_EQ(claims[1].side(), Side::LongReceive);
  EXPECT_EQ(claims[1].leg_id(), 0u);
  // 100 received less 40 paid is 60. The net sits in the amount per notional, while the notional
  // itself becomes 1.
  EXPECT_EQ(claims[1].evaluation_strategy().get_if<ClaimEvaluationStrategy::KnownAmount>()->amount_per_notional,
            60.0);
  EXPECT_EQ(claims[2].trade_id(), "EUR");
  EXPECT_EQ(claims[3].trade_id(), "FLOAT");
}

TEST(PreprocessorExecutor, IndexesClaimsAcrossNettingSetsByName) {
  NettingSets sets;
  // Inserted out of name order: the walk is by name all the same.
  sets.emplace("B", NettingSet::with_csa_terms({known_claim("B1", 1.0, Side::LongReceive)}, sofr_csa()));
  sets.emplace("A", NettingSet::with_csa_terms(
                        {known_claim("A1", 1.0, Side::LongReceive), scripted_claim("S", kExecutorPay)}, sofr_csa()));

  std::vector<std::unique_ptr<ClaimPreprocessor>> none;
  PreprocessorExecutor executor(std::move(none), false);
  executor.visit(sets);
  const auto& requests = executor.requests();
  // A1 takes slot 0, the scripted claim S slots 1 to 4 and B1 slot 5, so offsets run on from one
  // netting set into the next.
  ASSERT_EQ(requests.size(), 1u + 4u + 1u);
  EXPECT_EQ(sets.at("A").claims()[0].request_offset(), 0u);
  EXPECT_EQ(sets.at("A").claims()[1].request_offset(), 1u);
  EXPECT_EQ(sets.at("B").claims()[0].request_offset(), 5u);
  const DiscountRequest sofr_discount{MarketIndex(MarketIndexKind::SOFR), kExecutorPay};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].payment_date, kExecutorPay);
    // Only a claim's first request is discounted.
    const bool first_of_claim = i == 0 || i == 1 || i == 5;
    EXPECT_EQ(requests[i].discount, first_of_claim ? std::optional(sofr_discount) : std::nullopt);
  }
  // Slot 1 holds the discounted request of S, so the script's own spot requests start at slot 2.
  EXPECT_TRUE(requests[2].spot);

  // A second visit starts afresh.
  executor.visit(sets);
  // Appending to the earlier list would give 12 requests and move B1 to offset 11.
  EXPECT_EQ(executor.requests().size(), 6u);
  EXPECT_EQ(sets.at("B").claims()[0].request_offset(), 5u);
}

TEST(PreprocessorExecutor, CompressesBeforeIndexingWhenAsked) {
  NettingSets sets;
  sets.emplace("A", NettingSet::with_csa_terms({known_claim("A1", 100.0, Side::LongReceive),
                                                known_claim("A2", 40.0, Side::PayShort)},
                                               sofr_csa()));
  PreprocessorExecutor executor({}, true);
  executor.visit(sets);
  ASSERT_EQ(sets.at("A").claims().size(), 1u);
  EXPECT_EQ(sets.at("A").claims()[0].request_offset(), 0u);
  // Two claims went in, so indexing before compression would have listed two requests.
  EXPECT_EQ(executor.requests().size(), 1u);
}

// Fixes every floating claim fixing before 2025-06-01, which then asks for no forward rate:
// the request must be built after the preprocessors ran.
class EarlyFixings final : public ClaimPreprocessor {
 public:
  // The optional is tested before it is read, as known and scripted claims are built without a
  // fixing date. The comparison is strict: a fixing on 2025-06-01 itself stays open.
  void process(ContingentClaim& claim) const override {
    if (claim.fixing_date() && *claim.fixing_date() < Date(2025, 6, 1)) claim.set_fixing(0.01);
  }
};

ContingentClaim floating_claim(std::string trade_id, Date fixing, Date pay) {
  return MakeContingentClaim()
      .with_trade_id(std::move(trade_id))
      .with_leg_id(1)
      .with_payment_date(pay)
      .with_currency(Currency::USD)
      .with_notional(1e6)
      .with_side(Side::PayShort)
      .with_market_index(MarketIndex(MarketIndexKind::SOFR))
      .with_fixing_date(fixing)
      .with_accrual_start(fixing)
      .with_accrual_end(pay)
      .with_evaluation_strategy(ClaimEvaluationStrategy::FloatingRate{0.0, DayCounter(DayCounter::Actual360)})
      .build();
}

// Two netting sets of 350 claims each, several blocks' worth: floating and known claims on
// twelve dates over and over, and in each set a scripted claim whose requests equal each
// other and must stay apart all the same.
NettingSets repeated_book() {
  NettingSets sets;
  for (const std::string name : {"B", "A"}) {
    std::vector<ContingentClaim> claims;
    for (int k = 0; k < 350; ++k) {
      // Fixings run from 2025-01-15 to 2025-12-15 and then repeat. Remainders 0 to 4 fall before
      // the cut-off in EarlyFixings, so the book holds both fixed and open floating claims.
      const Date fixing = Date(2025, 1, 15) + Period(k % 12, TimeUnit::Months);
      const Date pay = fixing + Period(3, TimeUnit::Months);
      // This test has to come first: 200 % 3 is 2, which would otherwise make a floating claim.
      if (k == 200) {
        claims.push_back(scripted_claim(name + "S", pay));
      } else if (k % 3 == 0) {
        // 12 is a multiple of 3, so k % 12 settles the kind of claim as well as its dates: k = 3,
        // 15 and 27 are all known amounts paid on one date. That is what makes requests repeat
        // within a set and across both.
        claims.push_back(known_claim(name + std::to_string(k), 1.0, Side::LongReceive, pay));
      } else {
        claims.push_back(floating_claim(name + std::to_string(k), fixing, pay));
      }
    }
    sets.emplace(name, NettingSet::with_csa_terms(std::move(claims), sofr_csa()));
  }
  return sets;
}

// The elements are move-only and cannot be copied out of a braced list, hence the push_back. An
// executor takes its list over, so each one needs a fresh call.
std::vector<std::unique_ptr<ClaimPreprocessor>> early_fixings() {
  std::vector<std::unique_ptr<ClaimPreprocessor>> list;
  list.push_back(std::make_unique<EarlyFixings>());
  return list;
}

TEST(PreprocessorExecutor, VisitMergedListsWhatVisitAndMergingList) {
  NettingSets visited = repeated_book();
  PreprocessorExecutor reference(early_fixings(), false);
  reference.visit(visited);
  const std::vector<SimulationRequest>& listed = reference.requests();
  std::vector<bool> apart(listed.size(), false);
  for (const auto& [name, set] : visited) {
    for (const ContingentClaim& claim : set.claims()) {
      if (claim.evaluation_strategy().get_if<ClaimEvaluationStrategy::Scripted>() == nullptr) continue;
      // Flags all four slots of the scripted claim, its discounted request included.
      std::fill_n(apart.begin() + static_cast<std::ptrdiff_t>(*claim.request_offset()), 4, true);
    }
  }
  // The reference result: index_of maps a position in the plain list to its position in the merged
  // one. No request is given a date here, and only the flags hold requests apart.
  const MergedRequests merged =
      merge_equal_requests(listed, std::vector<std::optional<Date>>(listed.size()), apart);
  std::vector<bool> merged_apart(merged.requests.size(), false);
  for (std::size_t i = 0; i < apart.size(); ++i) {
    // Moves the flags to merged positions, since the executor reports them per merged request.
    if (apart[i]) merged_apart[merged.index_of[i]] = true;
  }
  ASSERT_LT(merged.requests.size(), 60u);  // the book repeats itself

  // Blocks run backwards on one thread, and taken by four threads at once.
  const PreprocessorExecutor::BlockRunner backwards = [](std::size_t n, const std::function<void(std::size_t)>& body) {
    // The check reads b before lowering it, so the body sees n - 1 down to 0 and never a wrapped
    // index; with n = 0 nothing runs.
    for (std::size_t b = n; b-- > 0;) body(b);
  };
  const PreprocessorExecutor::BlockRunner threads = [](std::size_t n, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t) {
      pool.emplace_back([&] {
        // Each fetch from the shared counter hands out a different block, so no block runs twice,
        // and a thread stops at its first number from n upwards.
        for (std::size_t b = next++; b < n; b = next++) body(b);
      });
    }
    // The threads hold references to next and body, so they must end before this call returns.
    for (std::thread& thread : pool) thread.join();
  };
  for (const auto& runner : {backwards, threads}) {
    // A visit writes fixings and offsets into the claims, so each runner starts from an unvisited
    // book.
    NettingSets sets = repeated_book();
    PreprocessorExecutor executor(early_fixings(), false);
    executor.visit_merged(sets, runner);
    EXPECT_EQ(executor.requests(), merged.requests);
    EXPECT_EQ(executor.apart(), merged_apart);
    for (const auto& [name, set] : sets) {
      for (std::size_t k = 0; k < set.claims().size(); ++k) {
        SCOPED_TRACE(name + " " + std::to_string(k));
        const ContingentClaim& claim = set.claims()[k];
        // The plain offset, sent through index_of, must be the merged offset: claims with equal
        // requests now share one.
        EXPECT_EQ(claim.request_offset(), merged.index_of[*visited.at(name).claims()[k].request_offset()]);
        EXPECT_EQ(claim.fixing(), visited.at(name).claims()[k].fixing());
      }
    }
  }
}

}  // namespace
}  // namespace corvane
