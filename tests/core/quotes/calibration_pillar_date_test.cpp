#include "quotes/calibration_pillar_date.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/mid_quote.hpp"

namespace corvane {
namespace {

// An OIS identifier whose only convention field is the pillar (the 23rd).
std::string with_pillar(const std::string& identifier, const std::string& pillar) {
  return identifier + std::string(23, '_') + pillar;
}

Date pillar_of(const std::string& identifier, Date reference) {
  const Quote quote = mid_quote(identifier, 0.04);
  return calibration_pillar_date(quote, build_instrument(quote, reference, Level::Mid));
}

TEST(CalibrationPillarDate, CurveQuotesHaveTheirHandCheckedPillars) {
  struct Case {
    std::string identifier;
    Date pillar;
  };
  // Reference 2025-01-15, a Wednesday.
  const std::vector<Case> cases = {
      // Deposits end one calendar tenor later, unadjusted.
      {"FixedRateDeposit_USD_SOFR_3M", Date(2025, 4, 15)},
      // Futures: the quarterly IMM date after the contract month's.
      {"Future_USD_SOFR_H5", Date(2025, 6, 18)},
      {"Future_USD_SOFR_H6", Date(2026, 6, 17)},
      // SOFR: spot Friday 2025-01-17, end Friday 2025-01-24, paid two business days later.
      {"OIS_USD_SOFR_1W", Date(2025, 1, 28)},
      // End 2026-01-17 is a Saturday and Monday the 19th Martin Luther King Day: the period
      // ends Tuesday 2026-01-20 and pays Thursday 2026-01-22.
      {"OIS_USD_SOFR_1Y", Date(2026, 1, 22)},
      // ESTR and SONIA pay on the period end; SONIA starts on the trade date.
      {"OIS_EUR_ESTR_1W", Date(2025, 1, 24)},
      {"OIS_GBP_SONIA_1Y", Date(2026, 1, 15)},
      // Maturity pillar: the accrual end, before the SOFR payment lag.
      {with_pillar("OIS_USD_SOFR_1Y", "MaturityDate"), Date(2026, 1, 20)},
      {with_pillar("OIS_USD_SOFR_1W", "MaturityDate"), Date(2025, 1, 24)},
      // Custom pillars at either end of [effective, last relevant] are accepted.
      {with_pillar("OIS_USD_SOFR_1Y", "CustomDate(2025-01-17)"), Date(2025, 1, 17)},
      {with_pillar("OIS_USD_SOFR_1Y", "CustomDate(2026-01-22)"), Date(2026, 1, 22)},
      {with_pillar("OIS_USD_SOFR_1Y", "LastRelevantDate"), Date(2026, 1, 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(pillar_of(c.identifier, Date(2025, 1, 15)), c.pillar);
  }
}

TEST(CalibrationPillarDate, LastRelevantDateIsLaterThanEveryLegEnd) {
  for (const char* identifier : {"OIS_USD_SOFR_5Y", "OIS_USD_SOFR_50Y", "OIS_EUR_ESTR_30Y", "OIS_GBP_SONIA_7Y"}) {
    SCOPED_TRACE(identifier);
    const Quote quote = mid_quote(identifier, 0.04);
    const auto instrument = build_instrument(quote, Date(2025, 1, 15), Level::Mid);
    EXPECT_GE(calibration_pillar_date(quote, instrument), instrument.pillar_date());
  }
}

TEST(CalibrationPillarDate, CustomPillarOneDayOutsideTheSwapFails) {
  for (const char* date : {"2025-01-16", "2026-01-23"}) {
    SCOPED_TRACE(date);
    expect_cv_error(
        [&] { (void)pillar_of(with_pillar("OIS_USD_SOFR_1Y", std::string("CustomDate(") + date + ")"), Date(2025, 1, 15)); },
        CvErrorKind::InvalidValue,
        "Invalid value error: Custom OIS pillar must lie between effective and last relevant dates");
  }
}

TEST(CalibrationPillarDate, CapWithoutCapletsHasNoPillar) {
  const CapFloor empty(Strike::absolute(0.04), "CAP", {}, MarketIndex(MarketIndexKind::TermSOFR3m), Date(2024, 3, 15),
                       Date(2029, 3, 15), CapFloorType::Cap, Currency::USD);
  const Quote quote = Quote{QuoteDetails::parse("CapFloor_USD_TermSOFR3m_5Y_ATM_Normal"), QuoteLevels{0.2, {}, {}}};
  expect_cv_error([&] { (void)calibration_pillar_date(quote, CalibrationInstrumentType(empty)); },
                  CvErrorKind::ValueNotSet, "Value not set error: cap/floor has no caplet/floorlets");
}

}  // namespace
}  // namespace corvane
