// ADCurveElement: what a discount-curve, dividend-curve or credit-curve element of a pricing
// context holds: an AD yield curve whose inputs can be put on the tape, together with the
// sensitivities of its discount factors to those inputs found when it was bootstrapped.
// Beside the AD queries it answers on plain numbers, for a valuation nothing sweeps back.
//
//   element.curve_mut().put_pillars_on_tape();  const Dual df = element.curve().discount_factor(pay_date);
//   const double plain = element.curve().plain_discount_factor(pay_date);  // value(df), bit for bit
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rates/pillars.hpp"
#include "rates/interest_rates_term_structure.hpp"
#include "utils/label_table.hpp"

namespace corvane {

class RateDefinition;

// The rate the AD curve's forward_rate gives from the compound factor P(start) / P(end)
// over a span of t years measured with `day_counter`: the value of
// InterestRate<Dual>::implied_rate, with its errors in its order. It differs from the plain
// InterestRate's only within 1e-12 of a unit factor, where the AD rate keeps the formula's
// tiny rate rather than 0.
double plain_forward_rate_from_compound(double compound, DayCounter day_counter, Compounding compounding,
                                        Frequency frequency, double t);
// The same under a definition already made of the day counter, compounding and frequency.
double plain_forward_rate_from_compound(double compound, const RateDefinition& definition, double t);

class ADCurveElement : public InterestRatesTermStructure<Dual>, public Pillars {
 public:
  // discount_factor and forward_rate on plain numbers: the value parts of the AD answers,
  // bit for bit, with the same errors in the same order, read from a plain copy of the
  // nodes, so no Dual is made and no tape is asked. The rules are the base's, which no
  // AD curve replaces.
  double plain_discount_factor(Date date) const;
  double plain_forward_rate(Date start, Date end, Compounding compounding, Frequency frequency) const;

  // d(discount factor k)/d(pillar value i), one row per discount factor after the first;
  // null when the curve carries none.
  virtual const std::vector<std::vector<double>>* ift_sensitivities() const = 0;

  // The valuation road's alternative to put_pillars_on_tape: the numbers the queries read
  // (the discount factors) become the tape's leaves and their dependence on the quotes
  // stays off the tape, applied once after the sweep by add_pillar_sensitivities. The
  // derivatives are those of put_pillars_on_tape, bit for bit, without a node per move.
  virtual void put_factors_on_tape() = 0;
  // After a sweep over a valuation recorded since put_factors_on_tape: appends to `out`
  // the derivative with respect to each pillar, in pillars() order (0 for one the
  // valuation does not reach).
  virtual void add_pillar_sensitivities(std::vector<double>& out) const = 0;
  // The labels of pillars() with their byte order, shared rather than copied: a
  // sensitivity result reports under these strings and keeps the table alive. Null when
  // there are none.
  virtual const std::shared_ptr<const LabelTable>& label_table() const = 0;

  // The labels of pillars() without copying them; null when there are none.
  const std::vector<std::string>* pillar_label_list() const {
    const auto& table = label_table();
    return table ? &table->labels() : nullptr;
  }
  // Positions into the labels in ascending byte order of the label (ties in list order),
  // fixed when the labels are set; empty without labels.
  std::span<const std::size_t> sorted_label_order() const {
    const auto& table = label_table();
    return table ? table->sorted_order() : std::span<const std::size_t>();
  }
  // Whether no label repeats.
  bool labels_distinct() const {
    const auto& table = label_table();
    return !table || table->distinct();
  }

 protected:
  // The plain twin of the hook: the value of discount_factor_at_time(t), for any t but 0.
  virtual double plain_discount_factor_at_time(double t) const = 0;
};

}  // namespace corvane
