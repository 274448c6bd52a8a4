/*
 * Carries the agreed terms of an FX forward as given; neither price nor points is worked out from
 * the other.
 */
#include "instruments/fx/fx_forward.hpp"

#include <utility>

namespace corvane {

// The non_deliverable flag is not derived here. MakeFxForward::build() sets it from the presence
// of a settlement currency, so a direct caller must keep the two in step.
FxForward::FxForward(std::optional<double> forward_price, std::optional<double> forward_points,
                     std::string identifier, bool non_deliverable, std::optional<Currency> settlement_currency,
                     std::optional<Date> fixing_date, Date delivery_date, DayCounter day_counter,
                     Currency base_currency, Currency quote_currency)
    : forward_price_(forward_price),
      forward_points_(forward_points),
      identifier_(std::move(identifier)),
      non_deliverable_(non_deliverable),
      settlement_currency_(settlement_currency),
      fixing_date_(fixing_date),
      delivery_date_(delivery_date),
      day_counter_(day_counter),
      base_currency_(base_currency),
      quote_currency_(quote_currency) {}

}  // namespace corvane
