#include "xva/engine/margin_reads.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/exposure_evaluation_support.hpp"

namespace corvane {
namespace margin_reads_test {
namespace {

// Dates d0 to d3. The requests: on every date the numeraire (0) and the EUR rate (1); the
// claims' paid on d3 (2) and d2 (3); the remuneration factors to d1, d2 and d3, each
// answered on the date before (4 to 6). A, margined in USD, holds claims on 2 and 3 to d3;
// B, margined in EUR, one on 3 to d2, sharing A's remuneration answers; C, unmargined, one on
// 2 to d3.
struct ThreeSets {
  std::vector<Date> dates{Date(2025, 1, 2), Date(2025, 7, 2), Date(2026, 1, 2), Date(2026, 7, 2)};
  std::vector<ContingentClaim> a{testing::indexed_known_amount_claim("a0", dates[3], 10.0, 1.0, 2),
                                 testing::indexed_known_amount_claim("a1", dates[2], 20.0, 1.0, 3)};
  std::vector<ContingentClaim> b{testing::indexed_known_amount_claim("b0", dates[2], 30.0, 1.0, 3)};
  std::vector<ContingentClaim> c{testing::indexed_known_amount_claim("c0", dates[3], 40.0, 1.0, 2)};
  VariationMarginSimulation usd{std::nullopt, {4, 5, 6}, margined(Currency::USD)};
  VariationMarginSimulation eur{1, {4, 5}, margined(Currency::EUR)};
  BookLayout layout;

  static CsaTerms margined(Currency currency) {
    CsaTerms csa = currency == Currency::EUR ? CsaTerms(MarketIndexKind::ESTR, currency)
                                             : CsaTerms(MarketIndexKind::SOFR, currency);
    csa.variation_margin = true;
    return csa;
  }
  static SimulationRequest paid_on(Date date) {
    SimulationRequest r;
    r.payment_date = date;
    return r;
  }

  ThreeSets() {
    SimulationRequest fx;
    fx.fx = SimulatedFxRequest{std::nullopt, std::nullopt, Currency::EUR};
    const std::vector<SimulationRequest> requests{
        SimulationRequest{}, fx, paid_on(dates[3]), paid_on(dates[2]), paid_on(dates[1]), paid_on(dates[2]),
        paid_on(dates[3])};
    const std::vector<std::optional<Date>> request_dates{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                         dates[0],     dates[1],     dates[2]};
    const std::vector<BookSetInput> sets{{dates, &a, &usd},
                                         {{dates[0], dates[1], dates[2]}, &b, &eur},
                                         {dates, &c, nullptr}};
    layout = lay_out_book(dates, std::vector<bool>(4, false), sets, requests, request_dates, RequestBlocks{2, 4, 0});
  }

  std::size_t entry(std::uint32_t set, std::uint32_t date) const {
    for (std::size_t e = 0; e < layout.measured.size(); ++e) {
      if (layout.measured[e].set == set && layout.measured[e].date == date) return e;
    }
    return SIZE_MAX;
  }
};

std::vector<std::uint32_t> slots_on(const MarginReads& reads, std::size_t u) {
  return {reads.answers.begin() + static_cast<std::ptrdiff_t>(reads.begin[u]),
          reads.answers.begin() + static_cast<std::ptrdiff_t>(reads.begin[u + 1])};
}

// Each date keeps, once and ascending, what its margined sets read: their forms' answers
// (with `forms`), the remuneration answer they share and the EUR rate; the unmargined set's
// alone are not kept, and a set's last date reads no remuneration.
TEST(MarginReads, KeepOnEachDateWhatItsMarginedSetsReadOnce) {
  const ThreeSets book;
  ASSERT_EQ(book.layout.per_date[0].answers, 5u);  // 2 on every date, 2 claims', 1 dated (at 4)
  ASSERT_EQ(book.layout.per_date[2].answers, 4u);  // the claim paid on d3 (at 2), the factor to d3 (at 3)
  const MarginReads with_forms = margin_reads(book.layout, true);
  EXPECT_EQ(slots_on(with_forms, 0), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(slots_on(with_forms, 2), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(slots_on(with_forms, 3), (std::vector<std::uint32_t>{}));
  const MarginReads without = margin_reads(book.layout, false);
  EXPECT_EQ(slots_on(without, 0), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(slots_on(without, 2), (std::vector<std::uint32_t>{1, 3}));

  for (const MarginReads& reads : {with_forms, without}) {
    // Each margined set's dates in a row, A's then B's; C has none.
    EXPECT_EQ(reads.set_begin, (std::vector<std::size_t>{0, 4, MarginReads::kNone}));
    const auto place = [&](std::uint32_t set, std::uint32_t date) { return reads.place[book.entry(set, date)]; };
    EXPECT_EQ(place(0, 3), 3u);
    EXPECT_EQ(place(1, 1), 5u);
    EXPECT_EQ(place(2, 0), MarginReads::kNone);
    // A and B read one remuneration answer on d0 and d1, which must be a discount factor; B
    // reads the EUR rate; B ends on d2, A on d3.
    for (std::uint32_t u = 0; u < 2; ++u) {
      SCOPED_TRACE(u);
      const std::size_t a = reads.remuneration_slot[place(0, u)];
      ASSERT_NE(a, MarginReads::kNone);
      EXPECT_EQ(reads.answers[a], 4u);
      EXPECT_EQ(reads.flags[a], MarginReads::kRemuneration);
      EXPECT_EQ(reads.remuneration_slot[place(1, u)], a);
      const std::size_t fx = reads.fx_slot[place(1, u)];
      EXPECT_EQ(reads.answers[fx], 1u);
      EXPECT_EQ(reads.flags[fx], MarginReads::kFx);
      EXPECT_EQ(reads.fx_slot[place(0, u)], MarginReads::kNone);
    }
    EXPECT_EQ(reads.remuneration_slot[place(1, 2)], MarginReads::kNone);
    EXPECT_EQ(reads.remuneration_slot[place(0, 3)], MarginReads::kNone);
    EXPECT_NE(reads.remuneration_slot[place(0, 2)], MarginReads::kNone);
    EXPECT_EQ(reads.entries_begin, (std::vector<std::size_t>{0, 2, 4, 6, 7}));
  }
  // A form's answer is kept unchecked, and none of these claims floats.
  EXPECT_EQ(with_forms.flags[with_forms.begin[0] + 1], 0u);
}

}  // namespace
}  // namespace margin_reads_test
}  // namespace corvane
