#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../pricers/example_market.hpp"
#include "rates/plain_curve.hpp"
#include "quotes/quote_store.hpp"
#include "rates/bootstrapping/credit_curve_bootstrapper.hpp"
#include "rates/discount_term_structure.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

std::string example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A flat 4% SOFR curve with yearly nodes to 30 years, as the discount bootstrapper would
// hand over.
std::unordered_map<MarketIndex, DiscountCurveElement> sofr_curve(Date today) {
  std::vector<Date> dates;
  std::vector<Dual> factors;
  for (int year = 0; year <= 30; ++year) {
    dates.push_back(today + Period(year, TimeUnit::Years));
    factors.push_back(Dual::constant(std::exp(-0.04 * year)));
  }
  std::unordered_map<MarketIndex, DiscountCurveElement> curves;
  curves.emplace(MarketIndexKind::SOFR,
                 DiscountCurveElement(MarketIndexKind::SOFR,
                                      std::make_shared<DiscountTermStructure<Dual>>(
                                          std::move(dates), std::move(factors), DayCounter::Actual365,
                                          Interpolator::LogLinear, true)));
  return curves;
}

// The example market's quotes and its ACME configuration: six quarterly-premium CDS
// quotes from 1 to 10 years.
struct AcmeMarket {
  QuoteStore quotes =
      QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_cds.json")));
  CreditCurveConfiguration acme =
      read_json_text<std::vector<CreditCurveConfiguration>>(example_file("config/credit_curves.json")).front();
  std::unordered_map<MarketIndex, DiscountCurveElement> discount_curves = sofr_curve(quotes.reference_date());
};

// One run strips the curve, strips it again once per bumped quote and builds the survival
// curve.
void BM_CreditCurveStripWithSensitivities(benchmark::State& state) {
  const AcmeMarket market;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        CreditCurveBootstrapper::bootstrap_single(market.acme, market.quotes, Level::Mid, market.discount_curves));
  }
  state.SetLabel(std::to_string(market.acme.quotes.size()) + " pillars");
}

BENCHMARK(BM_CreditCurveStripWithSensitivities)->Unit(benchmark::kMicrosecond);

// The same over the example market's bootstrapped SOFR curve, which carries its quotes:
// the survival curve also gains its sensitivities to every SOFR quote.
void BM_CreditCurveStripOverTheBootstrappedSofrCurve(benchmark::State& state) {
  const AcmeMarket market;
  std::unordered_map<MarketIndex, DiscountCurveElement> discount_curves;
  discount_curves.emplace(MarketIndexKind::SOFR,
                          *bench::example_closed_form_market().constructed_elements().discount_curve(MarketIndexKind::SOFR));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        CreditCurveBootstrapper::bootstrap_single(market.acme, market.quotes, Level::Mid, discount_curves));
  }
  state.SetLabel(std::to_string(market.acme.quotes.size()) + " pillars");
}

BENCHMARK(BM_CreditCurveStripOverTheBootstrappedSofrCurve)->Unit(benchmark::kMicrosecond);

// The base strip alone, on the plain discount curve; each bumped strip above re-solves
// only the bumped pillar and the later ones.
void BM_CreditCurveBaseStrip(benchmark::State& state) {
  const AcmeMarket market;
  const CreditCurveConfiguration& acme = market.acme;
  const DiscountTermStructure<double> discount =
      plain_discount_curve(market.discount_curves.at(MarketIndexKind::SOFR), acme.day_counter);
  std::vector<Date> maturities;
  std::vector<double> spreads;
  for (const std::string& identifier : acme.quotes) {
    const Quote& quote = *market.quotes.quote(identifier);
    maturities.push_back(market.quotes.reference_date() + *quote.details.tenor);
    spreads.push_back(*quote.levels.mid);
  }
  const StripContext context(discount, maturities, acme.quotes, acme.recovery, market.quotes.reference_date(),
                             acme.premium_frequency, acme.day_counter);
  for (auto _ : state) benchmark::DoNotOptimize(context.strip(spreads));
}

BENCHMARK(BM_CreditCurveBaseStrip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
