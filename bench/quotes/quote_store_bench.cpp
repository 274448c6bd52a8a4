// Loading a 10,000-quote store from JSON text: reading the record and parsing every
// identifier (a realistic mix of OIS, swaps, futures, swaptions, caps and CDS quotes).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quotes/quote_store.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// Builds the JSON by cycling through the ten shapes and raising the number once per full cycle,
// which keeps the identifiers distinct. For k = 23 the shape is 23 % 10 = 3 and the number 23 / 10
// + 1 = 3, giving Swap_EUR_EURIBOR6m_3Y_Annual_Semiannual.
std::string store_text(int count) {
  const std::vector<std::string> shapes = {
      "OIS_USD_SOFR_{}Y", "OIS_EUR_ESTR_{}M", "OIS_GBP_SONIA_{}Y_Annual_Annual_0", "Swap_EUR_EURIBOR6m_{}Y_Annual_Semiannual",
      "Future_USD_SOFR_H{}", "Swaption_USD_SOFR_1Y_{}Y_Annual_Annual_ATM_Normal",
      "CapFloor_USD_TermSOFR3m_{}Y_Quarterly_Absolute_0.04_Normal", "Cds_NAME{}_USD_5Y",
      "FxForward_EURUSD_{}M_AnchorForwardPoints", "BasisSwap_USD_SOFR_TermSOFR3m_{}Y_Quarterly_Quarterly"};
  std::string text = R"({"reference_date": "2025-01-15", "quotes": [)";
  for (int k = 0; k < count; ++k) {
    std::string identifier = shapes[static_cast<std::size_t>(k) % shapes.size()];
    // Each shape must hold a {} placeholder: without one, find returns npos and replace throws.
    identifier.replace(identifier.find("{}"), 2, std::to_string(k / static_cast<int>(shapes.size()) + 1));
    // JSON allows no trailing comma, so the separator goes before every record but the first.
    if (k > 0) text += ",\n";
    text += R"({"identifier": ")" + identifier + R"(", "mid": 0.0412, "bid": 0.0411, "ask": 0.0413})";
  }
  return text + "]}";
}

void BM_LoadQuoteStoreFromJson(benchmark::State& state) {
  const std::string text = store_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Reading the JSON and building the store are both timed; the text itself is made before the
    // loop.
    QuoteStore store = QuoteStore::from_records(read_json_text<QuoteStoreRecords>(text));
    benchmark::DoNotOptimize(store.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadQuoteStoreFromJson)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_ParseIdentifiers(benchmark::State& state) {
  // The records are read once, ahead of the loop, so the timing covers identifier parsing without
  // the JSON work.
  const auto records = read_json_text<QuoteStoreRecords>(store_text(10'000));
  for (auto _ : state) {
    for (const auto& quote : records.quotes) benchmark::DoNotOptimize(QuoteDetails::parse(quote.identifier));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.quotes.size()));
}
BENCHMARK(BM_ParseIdentifiers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
