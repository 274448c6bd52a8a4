#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "ad/dual.hpp"
#include "ad/tape.hpp"
#include "models/lgm/lgm_components.hpp"
#include "rates/discount_term_structure.hpp"

namespace corvane {
namespace {
// Named apart: the tests of a unity build share one anonymous namespace.
namespace bond_parts_cases {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The bond and numeraire from their parts are the one-expression formulas to the last bit,
// recorded without any node of more than four operands (a node with more allocates its
// pairs apart, once per bond of a chunk's grid).
TEST(LgmRateModelParts, KeepTheFormulasBitsInNodesOfAtMostFourOperands) {
  const struct {
    double x, p_t, p_maturity, h_t, h_maturity, z;
  } cases[] = {
      {0.0, 0.97, 0.81, 0.93, 4.6, 0.00031},
      {0.013, 0.9987, 0.6123, 0.083, 9.7, 0.0041},
      {-0.021, 0.71, 0.70999, 7.1, 7.2, 0.017},
  };
  Tape::start_recording();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h_maturity));
    const double bond = c.p_maturity / c.p_t *
                        std::exp(-(c.h_maturity - c.h_t) * c.x - 0.5 * (c.h_maturity * c.h_maturity - c.h_t * c.h_t) * c.z);
    const double numeraire = std::exp(c.h_t * c.x + 0.5 * c.h_t * c.h_t * c.z) / c.p_t;
    EXPECT_EQ(bits(LgmRateModel<double>::bond_from_parts(c.x, c.p_t, c.p_maturity, c.h_t, c.h_maturity, c.z)), bits(bond));
    EXPECT_EQ(bits(LgmRateModel<double>::numeraire_from_parts(c.x, c.p_t, c.h_t, c.z)), bits(numeraire));

    const Dual x(c.x), p_t(c.p_t), p_maturity(c.p_maturity), h_t(c.h_t), h_maturity(c.h_maturity), z(c.z);
    // The factor off the tape, as the path-independent parts take it.
    const std::size_t constant_first = Tape::size();
    const Dual at_constant =
        LgmRateModel<Dual>::bond_from_parts(Dual::constant(c.x), p_t, p_maturity, h_t, h_maturity, z);
    EXPECT_EQ(bits(at_constant.value()), bits(bond));
    for (std::size_t k = constant_first; k < Tape::size(); ++k) EXPECT_LE(Tape::node_at(k).pair_count(), 4u);
    const std::size_t first = Tape::size();
    const Dual ad_bond = LgmRateModel<Dual>::bond_from_parts(x, p_t, p_maturity, h_t, h_maturity, z);
    const Dual ad_numeraire = LgmRateModel<Dual>::numeraire_from_parts(x, p_t, h_t, z);
    EXPECT_EQ(bits(ad_bond.value()), bits(bond));
    EXPECT_EQ(bits(ad_numeraire.value()), bits(numeraire));
    for (std::size_t k = first; k < Tape::size(); ++k) EXPECT_LE(Tape::node_at(k).pair_count(), 4u);
    // The bond's sensitivity to the factor: -(h_maturity - h_t) times the bond.
    Tape::set_mark();
    Dual seed = ad_bond * 1.0;
    seed.backward_to_mark();
    Tape::propagate_mark_to_start();
    EXPECT_NEAR(v_part(x.adjoint()), -(c.h_maturity - c.h_t) * bond, 1e-14 * std::fabs(bond) * c.h_maturity);
    Tape::reset_mark();
  }
  Tape::rewind_to_init();
  Tape::stop_recording();
}

// H(t) = t (e^y - 1) / y with y = -lambda t takes a series for small y; over Dual it has
// the plain number's bits, in nodes of at most four operands.
TEST(LgmRateModelParts, TheSeriesOfHKeepsItsBitsInSmallNodes) {
  const Date today(2025, 1, 15);
  const std::vector<Date> pillars{today, Date(2035, 1, 15)};
  const DiscountTermStructure<double> plain_curve(pillars, {1.0, 0.7}, DayCounter::Actual365, Interpolator::LogLinear, true);
  const auto plain = LgmRateModel<double>::new_piecewise(0.03, {{0.0, 0.01}}, plain_curve);
  Tape::start_recording();
  const DiscountTermStructure<Dual> ad_curve(pillars, {Dual(1.0), Dual(0.7)}, DayCounter::Actual365,
                                             Interpolator::LogLinear, true);
  const auto ad = LgmRateModel<Dual>::new_piecewise(Dual(0.03), {{0.0, Dual(0.01)}}, ad_curve);
  for (const double t : {0.02, 0.25, 0.33, 5.0}) {
    SCOPED_TRACE(std::to_string(t));
    const std::size_t first = Tape::size();
    const Dual h = ad.H(t);
    EXPECT_EQ(bits(h.value()), bits(plain.H(t)));
    const double y = -0.03 * t;
    if (std::fabs(y) < 1e-2) {
      const double series = 1.0 + y * (1.0 / 2 + y * (1.0 / 6 + y * (1.0 / 24 + y * (1.0 / 120 + y * (1.0 / 720)))));
      EXPECT_EQ(bits(h.value()), bits(series * t));
    }
    for (std::size_t k = first; k < Tape::size(); ++k) EXPECT_LE(Tape::node_at(k).pair_count(), 4u);
  }
  Tape::rewind_to_init();
  Tape::stop_recording();
}

}  // namespace bond_parts_cases
}  // namespace
}  // namespace corvane
