// Reading a 10,000-quote store record from JSON text and from a parsed tree (the form a
// Python dict arrives in), through the one record reader.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

struct BenchQuote {
  std::string identifier;
  std::optional<double> mid, bid, ask;
  // The field list is built on q's members, so q must exist before read_struct runs and is
  // returned only once they are filled.
  static BenchQuote read(RecordReader& r) {
    BenchQuote q;
    r.read_struct("QuoteRecord", {required_field("identifier", q.identifier), optional_field("mid", q.mid),
                                  optional_field("bid", q.bid), optional_field("ask", q.ask)});
    return q;
  }
};

struct BenchStore {
  std::string reference_date;
  std::vector<BenchQuote> quotes;
  static BenchStore read(RecordReader& r) {
    BenchStore s;
    // The quotes member is a vector of BenchQuote, so this one call also reads the nested records.
    r.read_struct("QuoteStoreRecords", {required_field("reference_date", s.reference_date),
                                        required_field("quotes", s.quotes)});
    return s;
  }
};

std::string store_text(int count) {
  std::string text = R"({"reference_date": "2024-03-15", "quotes": [)";
  for (int k = 0; k < count; ++k) {
    if (k > 0) text += ",\n";
    // The number is pasted after "0.0" as digits: k = 0 gives 0.04000, k = 5999 gives 0.09999 and
    // k = 6000 falls back to 0.010000. The mids therefore neither rise throughout nor stay between
    // bid and ask, though the JSON stays valid.
    text += R"({"identifier": "OIS_SOFR_)" + std::to_string(k) + R"(D", "mid": 0.0)" + std::to_string(4000 + k) +
            R"(, "bid": 0.04, "ask": 0.05})";
  }
  return text + "]}";
}

void BM_ReadQuoteStoreFromJsonText(benchmark::State& state) {
  const std::string text = store_text(10'000);
  for (auto _ : state) benchmark::DoNotOptimize(read_json_text<BenchStore>(text));
  // The iteration count is final only after the loop; times the text size it gives the
  // bytes-per-second rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadQuoteStoreFromJsonText)->Unit(benchmark::kMillisecond);

void BM_ReadQuoteStoreFromPythonValue(benchmark::State& state) {
  // The tree is parsed once before timing, so the loop leaves out the text parsing that
  // BM_ReadQuoteStoreFromJsonText pays.
  const JsonNode value = parse_json_text(store_text(10'000));
  for (auto _ : state) benchmark::DoNotOptimize(read_python_value<BenchStore>(value));
}
BENCHMARK(BM_ReadQuoteStoreFromPythonValue)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
