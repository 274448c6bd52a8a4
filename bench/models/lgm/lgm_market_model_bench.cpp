// One path of a three-currency LGM market model (USD domestic, EUR and GBP: five factors)
// over 120 monthly dates, answering 100 requests a date, each with a discount part and a
// forward part, recorded on the tape and rewound after the path as the script engine does.
#include "models/lgm/lgm_market_model.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ad/tape.hpp"
#include "rates/discount_term_structure.hpp"

namespace corvane {
namespace {

const Date kBenchToday(2025, 1, 15);

// Counts months from January of the start year, so that division carries the years and the
// remainder gives the month: 13 months after January 2025 is m = 13, hence February 2026. The day
// is the 15th whatever the start day. The count must not take m below zero, or the month would
// fall outside 1 to 12.
Date months_after(Date start, int months) {
  const int m = static_cast<int>(start.month()) - 1 + months;
  return Date(start.year() + m / 12, 1 + m % 12, 15);
}

// The zero rate rises by 5 basis points per year of maturity, so a rate of 0.03 becomes 0.035 at
// 10 years. The pillar at 0 years gives a factor of exactly 1 today.
std::unique_ptr<DiscountTermStructure<Dual>> flat_curve(double rate) {
  std::vector<Date> dates;
  std::vector<Dual> factors;
  for (const int years : {0, 1, 2, 5, 10, 15, 20, 30, 50}) {
    dates.push_back(months_after(kBenchToday, 12 * years));
    factors.emplace_back(std::exp(-(rate + 0.0005 * years) * DayCounter(DayCounter::Actual365).year_fraction(kBenchToday, dates.back())));
  }
  return std::make_unique<DiscountTermStructure<Dual>>(dates, factors, DayCounter::Actual365, Interpolator::LogLinear, true);
}

void BM_LgmThreeCurrencyPath(benchmark::State& state) {
  // Recording starts before the curves and model parameters are made, so whatever they put on the
  // tape lies before the mark and survives the rewind after each path.
  Tape::start_recording();
  const auto usd_curve = flat_curve(0.03);
  const auto eur_curve = flat_curve(0.02);
  const auto gbp_curve = flat_curve(0.04);
  const std::vector<std::pair<double, Dual>> sigmas = {{0.0, Dual(0.010)}, {2.0, Dual(0.012)}, {5.0, Dual(0.011)}};
  LgmMarketModel model(Currency::USD, MarketIndexKind::SOFR, kBenchToday, DayCounter::Actual365);
  model.add_curve_model(MarketIndexKind::SOFR, LgmRateModel<Dual>::new_piecewise(Dual(0.03), sigmas, *usd_curve));
  model.add_curve_model(MarketIndexKind::ESTR, LgmRateModel<Dual>::new_piecewise(Dual(0.02), sigmas, *eur_curve));
  model.add_curve_model(MarketIndexKind::SONIA, LgmRateModel<Dual>::new_piecewise(Dual(0.01), sigmas, *gbp_curve));
  const LgmRateModel<Dual>* usd = model.rate_model(MarketIndexKind::SOFR);
  model.add_fx_model(Currency::EUR, {usd, model.rate_model(MarketIndexKind::ESTR), Dual(0.10), Dual(1.10)});
  model.add_fx_model(Currency::GBP, {usd, model.rate_model(MarketIndexKind::SONIA), Dual(0.12), Dual(1.30)});
  model.rebuild_path_layout();

  std::vector<Date> dates;
  for (int m = 1; m <= 120; ++m) dates.push_back(months_after(kBenchToday, m));
  model.set_evaluation_dates(dates);
  const MarketIndex indices[] = {MarketIndexKind::SOFR, MarketIndexKind::ESTR, MarketIndexKind::SONIA};
  std::vector<SimulationRequest> requests;
  std::vector<std::optional<Date>> request_dates;
  for (const Date d : dates) {
    for (int i = 0; i < 100; ++i) {
      // As 3 and 40 share no factor, the 100 requests of a date are all different pairs of index
      // and offset. For i = 41 the index is SONIA, the fixing 3 months after the date and the
      // discount date 9 months after it.
      const MarketIndex& index = indices[i % 3];
      const Date fixing = months_after(d, 3 * (i % 40));
      SimulationRequest r;
      r.discount = DiscountRequest{index, months_after(d, 6 + 3 * (i % 40))};
      r.forward_rate = ForwardRateRequest{index, fixing, fixing, months_after(fixing, 3)};
      requests.push_back(std::move(r));
      // Runs parallel to the requests: entry n is the date on which request n is answered.
      request_dates.emplace_back(d);
    }
  }
  model.set_requests(std::move(requests));
  model.set_request_dates(std::move(request_dates));

  Tape::set_mark();
  std::uint64_t path = 0;
  std::size_t nodes = 0;
  for (auto _ : state) {
    const PathResponses answers = model.generate_path(path++);
    benchmark::DoNotOptimize(answers.data());
    // Has to be read before the rewind, which drops the nodes counted here. Each pass overwrites
    // it, so the counters describe the last path.
    nodes = Tape::size() - Tape::mark();
    Tape::rewind_to_mark();
  }
  state.counters["tape_bytes_per_path"] = static_cast<double>(nodes * sizeof(TapeNode));
  state.counters["nodes_per_path"] = static_cast<double>(nodes);
  Tape::stop_recording();
  Tape::rewind_to_init();
}
BENCHMARK(BM_LgmThreeCurrencyPath)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
