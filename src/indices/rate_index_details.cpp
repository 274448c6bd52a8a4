/*
 * Links each rate index kind to the class holding its conventions, and answers common questions
 * about day count and currency from them. The switch is the single source: the other functions
 * reach conventions through it, directly or by way of a table filled from it once. Callers that
 * must accept any index test is_rate_index first, since the switch throws for other kinds.
 */
#include "indices/rate_index_details.hpp"

#include <array>
#include <memory>

#include "indices/rate_indices/aonia.hpp"
#include "indices/rate_indices/corra.hpp"
#include "indices/rate_indices/estr.hpp"
#include "indices/rate_indices/euribor.hpp"
#include "indices/rate_indices/icp.hpp"
#include "indices/rate_indices/nowa.hpp"
#include "indices/rate_indices/nzonia.hpp"
#include "indices/rate_indices/saron.hpp"
#include "indices/rate_indices/sofr.hpp"
#include "indices/rate_indices/sonia.hpp"
#include "indices/rate_indices/swestr.hpp"
#include "indices/rate_indices/tibor.hpp"
#include "indices/rate_indices/tonar.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

std::unique_ptr<RateIndexDetails> MarketIndex::rate_index_details() const {
  switch (kind_) {
    case MarketIndexKind::SOFR: return std::make_unique<SOFRIndex>();
    case MarketIndexKind::SOFRCompounded: return std::make_unique<SOFRCompoundedIndex>();
    case MarketIndexKind::TermSOFR1m: return std::make_unique<TermSOFR1mIndex>();
    case MarketIndexKind::TermSOFR3m: return std::make_unique<TermSOFR3mIndex>();
    case MarketIndexKind::TermSOFR6m: return std::make_unique<TermSOFR6mIndex>();
    case MarketIndexKind::TermSOFR12m: return std::make_unique<TermSOFR12mIndex>();
    case MarketIndexKind::ESTR: return std::make_unique<ESTRIndex>();
    case MarketIndexKind::EURIBOR1m: return std::make_unique<Euribor1mIndex>();
    case MarketIndexKind::EURIBOR3m: return std::make_unique<Euribor3mIndex>();
    case MarketIndexKind::EURIBOR6m: return std::make_unique<Euribor6mIndex>();
    case MarketIndexKind::EURIBOR12m: return std::make_unique<Euribor12mIndex>();
    case MarketIndexKind::SONIA: return std::make_unique<SONIAIndex>();
    case MarketIndexKind::TONAR: return std::make_unique<TONARIndex>();
    case MarketIndexKind::TIBOR3m: return std::make_unique<Tibor3mIndex>();
    case MarketIndexKind::TIBOR6m: return std::make_unique<Tibor6mIndex>();
    case MarketIndexKind::SARON: return std::make_unique<SARONIndex>();
    case MarketIndexKind::CORRA: return std::make_unique<CORRAIndex>();
    case MarketIndexKind::AONIA: return std::make_unique<AONIAIndex>();
    case MarketIndexKind::NZONIA: return std::make_unique<NZONIAIndex>();
    case MarketIndexKind::NOWA: return std::make_unique<NOWAIndex>();
    case MarketIndexKind::SWESTR: return std::make_unique<SWESTRIndex>();
    case MarketIndexKind::ICP: return std::make_unique<ICPIndex>();
    // Reached by VIX and the kinds with payload. is_rate_index looks only at the position, so a
    // new rate kind without a case above would compile, count as a rate index and still throw
    // here.
    default: throw CvError::invalid_value("Index is not rate index");
  }
}

DayCounter rate_day_counter(const MarketIndex& index) {
  // Tested first so that an index without rate conventions gets the default instead of the
  // exception.
  if (!index.is_rate_index()) return DayCounter::Actual360;
  return index.rate_index_details()->rate_definition().day_counter();
}

Currency rate_index_currency(const MarketIndex& index) {
  // Looked up per pricer, per discount policy made and per product checked (each caplet of a
  // cap): read from a table made once rather than from conventions allocated for each question.
  static const std::array<Currency, kRateIndexCount> kCurrencies = [] {
    std::array<Currency, kRateIndexCount> table{};
    // Visits positions 0 to 21, SOFR to ICP. Each needs its case in the switch: one that throws
    // leaves the table unbuilt, and every later call would try again and fail, whatever index it
    // asks about.
    for (std::size_t k = 0; k < kRateIndexCount; ++k) {
      table[k] = MarketIndex(static_cast<MarketIndexKind>(k)).rate_index_details()->currency();
    }
    return table;
  }();
  // Any other kind is refused where its conventions are, so with the same error.
  if (!index.is_rate_index()) return index.rate_index_details()->currency();
  return kCurrencies[static_cast<std::size_t>(index.kind())];
}

std::optional<Currency> curve_currency(const MarketIndex& index) {
  if (index.is_rate_index()) return rate_index_currency(index);
  // Collateral(USD/EUR) gives USD, the currency of the flows, not the EUR of the collateral.
  if (const auto currencies = index.collateral_currencies()) return currencies->first;
  return std::nullopt;
}

// Scans in enum order and returns the first match, so position decides if a currency has several
// in-arrears indices. EUR stops at ESTR, position 6, before the EURIBOR kinds at 7 to 10.
// Conventions are allocated for each kind tried, up to 22 in one call.
std::optional<MarketIndex> overnight_index(Currency currency) {
  for (std::size_t k = 0; k < kRateIndexCount; ++k) {
    const MarketIndex index(static_cast<MarketIndexKind>(k));
    const auto details = index.rate_index_details();
    if (details->currency() == currency && details->is_in_arrears()) return index;
  }
  return std::nullopt;
}

}  // namespace corvane
