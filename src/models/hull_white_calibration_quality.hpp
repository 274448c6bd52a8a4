// The diagnostics of a Hull-White calibration: one record per calibration instrument, in
// calibration order, with the market and model prices at the volatility found for it.
//
//   for (const HullWhiteCalibrationRecord& r : quality.records) report(r.identifier, r.price_error());
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "time/period.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

struct HullWhiteCalibrationRecord {
  std::string identifier;
  Period expiry;
  // Option expiry (caplet accrual start) and swap end (accrual end), in years.
  double t = 0.0;
  double big_t = 0.0;
  double market_vol = 0.0;
  double market_price = 0.0;
  double model_price = 0.0;
  double calibrated_sigma = 0.0;
  double forward_rate = 0.0;
  // The strike in force, resolved against the forward.
  double effective_strike = 0.0;
  // The swap tenor of a swaption (none for a caplet) and the strike the quote itself names,
  // whatever the basket's: parsed from the identifier once, when the basket was built. With
  // the strike in force and the forward they say where the volatility was read
  // (calibration_smile_key).
  std::optional<Period> tenor;
  std::optional<Strike> quote_strike;

  double price_error() const { return model_price - market_price; }

  friend bool operator==(const HullWhiteCalibrationRecord&, const HullWhiteCalibrationRecord&) = default;
};

struct HullWhiteCalibrationQuality {
  std::vector<HullWhiteCalibrationRecord> records;

  friend bool operator==(const HullWhiteCalibrationQuality&, const HullWhiteCalibrationQuality&) = default;
};

}  // namespace corvane
