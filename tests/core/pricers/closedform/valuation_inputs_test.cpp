#include "pricers/closedform/valuation_inputs.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "pricers/sensitivity_list.hpp"
#include "ad/tape_scopes.hpp"
#include "rates/discount_term_structure.hpp"

namespace corvane {
namespace {

// More curves than the inputs hold in place, some named twice: each goes on the tape and
// reports once, in the order first named, the later ones as well as the first.
TEST(ValuationInputs, EachCurveNamedOnceHoweverManyAndHoweverOftenNamed) {
  const Date today(2025, 1, 2);
  std::vector<DiscountTermStructure<Dual>> curves;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "C" + std::to_string(i);
    curves.push_back(DiscountTermStructure<Dual>({today, Date(2026, 1, 2), Date(2027, 1, 4)},
                                                 {Dual(1.0), Dual(0.97 - 0.01 * i), Dual(0.93 - 0.01 * i)},
                                                 DayCounter::Actual365, Interpolator::LogLinear, true)
                         .with_pillar_labels({name + " 0", name + " 1Y", name + " 2Y"}));
  }
  ValuationInputs inputs;
  for (const std::size_t i : {0, 1, 0, 2, 3, 4, 4, 5, 1}) inputs.add_curve(curves[i]);

  Dual price;
  {
    ValuationRecording recording;
    inputs.put_on_tape();
    price = Dual::constant(0.0);
    for (std::size_t i = 0; i < curves.size(); ++i) {
      price = price + curves[i].discount_factor(Date(2026, 7, 2)) * (1.0 + static_cast<double>(i));
    }
  }
  price.backward_to_mark();
  SensitivityList reported;
  inputs.add_sensitivities(reported);
  SensitivityList once_each;
  for (const auto& curve : curves) once_each.add_curve(curve);
  const SensitivityMap map = std::move(reported).to_map();
  EXPECT_EQ(map, std::move(once_each).to_map());
  ASSERT_EQ(map.values().size(), 18u);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(map.values()[3 * i + 1], 0.0);  // "Ci 1Y": a leaf that was on the tape
  }
}

}  // namespace
}  // namespace corvane
