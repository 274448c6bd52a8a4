/*
 * Checks the order that a caplet's constructor demands of its four dates. The accrual must end
 * strictly after it starts, and payment may not come before either the fixing or the accrual end.
 * Each row of the table builds one caplet and expects either success or an exact refusal naming
 * the two dates that clash.
 */
#include "instruments/rates/cap_floor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace cap_floor_test {

// The table fills these by position: {apr, jan, apr, apr} fixes in April, accrues from January to
// April and pays in April.
struct CapletDates {
  Date fixing;
  Date start;
  Date end;
  Date payment;
};

CapletFloorlet caplet_on(const CapletDates& d) {
  return CapletFloorlet(Strike::absolute(0.04), "CL", MarketIndex(MarketIndexKind::SOFR), d.fixing, d.start, d.end,
                        d.payment, CapletFloorletType::Caplet, Currency::USD);
}

// The pricer takes the option's expiry from the fixing and discounts from the payment, so a
// caplet whose dates run the wrong way would be priced as an option nobody can hold.
TEST(CapletFloorlet, IsRefusedDatesOutOfOrderNamingBoth) {
  const Date jan(2026, 1, 15), mar(2026, 3, 15), apr(2026, 4, 15), jun(2026, 6, 15);
  const struct {
    const char* name;
    CapletDates dates;
    // Empty means that the caplet must build.
    std::optional<std::string> refusal;
  } cases[] = {
      {"fixing at the start, paid at the end", {jan, jan, apr, apr}, std::nullopt},
      {"fixed in arrears, on the payment date", {apr, jan, apr, apr}, std::nullopt},
      {"paid after the accrual ends", {jan, jan, apr, jun}, std::nullopt},
      {"fixed after it pays",
       {jun, jan, apr, apr},
       "Invalid value error: CapletFloorlet 'CL': payment date 2026-04-15 must be on or after its fixing date "
       "2026-06-15"},
      {"paid before its accrual ends",
       {jan, jan, apr, mar},
       "Invalid value error: CapletFloorlet 'CL': payment date 2026-03-15 must be on or after its end accrual date "
       "2026-04-15"},
      {"accrual ending before it starts",
       {apr, apr, jan, apr},
       "Invalid value error: CapletFloorlet 'CL': end accrual date 2026-01-15 must be after its start accrual date "
       "2026-04-15"},
      {"accrual ending as it starts",
       {jan, jan, jan, apr},
       "Invalid value error: CapletFloorlet 'CL': end accrual date 2026-01-15 must be after its start accrual date "
       "2026-01-15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows that build guard against a check that is too strict, such as one refusing a fixing
    // on the payment date.
    if (c.refusal) {
      expect_cv_error([&] { (void)caplet_on(c.dates); }, CvErrorKind::InvalidValue, *c.refusal);
    } else {
      EXPECT_NO_THROW((void)caplet_on(c.dates));
    }
  }
}

}  // namespace cap_floor_test
}  // namespace corvane
