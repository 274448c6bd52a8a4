/*
 * Values a credit default swap with one templated loop over its premium schedule, run over Dual
 * when a backward sweep may follow and over double otherwise. The recorded run puts both curves on
 * the tape, then leaves price, legs and inputs in the state, from which the sensitivities are
 * swept and the par spread is divided. The plain run leaves legs without a price, so sensitivities
 * asked afterwards value again. Curves have to be on the tape before the loop reads them, or the
 * legs would not link back to their pillars.
 */
#include "pricers/credit/cds_pricer.hpp"

#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/closedform/closed_form_sensitivities.hpp"
#include "pricers/sensitivity_list.hpp"
#include "ad/tape_scopes.hpp"
#include "currencies/currency.hpp"
#include "indices/index_currency.hpp"
#include "rates/ad_curve_element.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

namespace {

// The survival curve of the CDS's name, held to the CDS's currency: a curve stripped from
// quotes of another currency prices protection paid and discounted in that currency.
const CreditCurveElement& credit_curve_of(const CreditDefaultSwap& cds, const PricerState& state) {
  const CreditCurveElement& element = state.get_credit_curve_element(cds.credit_index());
  if (element.currency() == cds.currency()) return element;
  const std::string wanted = currency_code(cds.currency());
  const std::string held = currency_code(element.currency());
  throw other_currency_refusal({"credit_index " + cds.credit_index().to_string(), "a " + held + " credit curve",
                                "currency", cds.currency(),
                                no_quanto_adjustment_to("value " + wanted + " protection on a " + held +
                                                        " credit curve"),
                                "the credit_index of a " + wanted + " credit curve, or currency " + held});
}

}  // namespace

std::optional<MarketDataRequest> CdsPricer::market_data_request(const CdsTrade& position) const {
  const CreditDefaultSwap& cds = position.instrument();
  return MarketDataRequest().with_constructed_elements_request(
      {{ConstructedElementKind::DiscountCurve, *cds.discount_index()},
       {ConstructedElementKind::CreditCurve, cds.credit_index()}});
}

// Puts no curve on the tape itself, unlike recorded_legs: the legs carry derivatives only if the
// caller has prepared the tape.
CdsLegs CdsPricer::legs(const CdsTrade& position, const PricerState& state) const {
  const CreditDefaultSwap& cds = position.instrument();
  const ADCurveElement& discount_curve = state.get_discount_curve_element(*cds.discount_index()).curve();
  return legs(cds, discount_curve, credit_curve_of(cds, state).curve());
}

namespace {

template <Scalar T>
struct Legs {
  T annuity;
  T protection;
};

// Both handlers instantiate this one loop, which keeps the recorded and plain values equal to the
// bit. Reordering an operation here changes both alike.
template <Scalar T>
Legs<T> legs_over(const CreditDefaultSwap& cds, const ADCurveElement& discount_curve,
                  const ADCurveElement& survival_curve) {
  const Schedule schedule =
      MakeSchedule(cds.start_date(), cds.maturity_date()).with_frequency(cds.premium_frequency()).build();
  const std::vector<Date>& dates = schedule.dates();
  // The discount curve's date alone decides which periods still count; the survival curve's own
  // date is not consulted.
  const Date reference = discount_curve.reference_date();
  const DayCounter day_counter = cds.day_counter();

  T annuity = constant_of<T>(0.0);
  T protection = constant_of<T>(0.0);
  // With a start date still ahead, default before it is left out by starting from the survival
  // probability to that date. Once the swap is running, survival up to the reference date is
  // certain, hence 1.
  T survival_before =
      dates.front() > reference ? read_discount_factor<T>(survival_curve, dates.front()) : constant_of<T>(1.0);
  for (std::size_t i = 1; i < dates.size(); ++i) {
    // Skipping leaves survival_before at 1, so the first period that counts measures its default
    // probability from the reference date, although its accrual covers the whole period.
    if (dates[i] <= reference) continue;
    const double accrual = day_counter.year_fraction(dates[i - 1], dates[i]);
    const T discount = read_discount_factor<T>(discount_curve, dates[i]);
    const T survival = read_discount_factor<T>(survival_curve, dates[i]);
    const T default_probability = survival_before - survival;
    // Half the default probability is added back because a default is taken to fall mid-period on
    // average. With survival going from 0.98 to 0.96, discount 0.95 and accrual 0.25, the annuity
    // gains 0.95 * 0.97 * 0.25 = 0.230375 and protection gains 0.95 * 0.02 = 0.019.
    annuity = annuity + discount * (survival + 0.5 * default_probability) * accrual;
    protection = protection + discount * default_probability;
    survival_before = survival;
  }
  // Loss given default is the same for each period, so it is applied once: at a recovery of 0.4,
  // 0.019 becomes 0.0114.
  return {annuity, protection * (1.0 - cds.recovery())};
}

}  // namespace

CdsLegs CdsPricer::legs(const CreditDefaultSwap& cds, const ADCurveElement& discount_curve,
                        const ADCurveElement& survival_curve) const {
  const Legs<Dual> legs = legs_over<Dual>(cds, discount_curve, survival_curve);
  return {legs.annuity, legs.protection};
}

// Hands out mutable curves because putting factors on the tape changes them. The discount curve is
// looked up first, so its error comes before a missing credit curve or a currency mismatch.
CdsPricer::Curves CdsPricer::curves(const CreditDefaultSwap& cds, const PricerState& state) const {
  ADCurveElement& discount_curve = state.get_discount_curve_element(*cds.discount_index()).curve_mut();
  return {discount_curve, credit_curve_of(cds, state).curve_mut()};
}

// The caller must hold a ValuationRecording around this call. The curves are named in the caller's
// `inputs` so that they can report sensitivities later, discount curve first.
CdsLegs CdsPricer::recorded_legs(const CreditDefaultSwap& cds, const Curves& curves, ValuationInputs& inputs) const {
  inputs.add_curve(curves.discount);
  inputs.add_curve(curves.survival);
  inputs.put_on_tape();
  return legs(cds, curves.discount, curves.survival);
}

double CdsPricer::handle_value(const CdsTrade& position, CdsState& state) const {
  const CreditDefaultSwap& cds = position.instrument();
  const double signed_notional = position.side() == Side::PayShort ? -position.notional() : position.notional();
  const Curves cds_curves = curves(cds, state);
  ValuationInputs inputs;
  ValuationRecording recording;
  const CdsLegs cds_legs = recorded_legs(cds, cds_curves, inputs);
  const Dual value = (cds_legs.protection - cds_legs.annuity * cds.spread()) * signed_notional;
  // The inputs travel with the price, so a later sweep reports on exactly the curves this
  // valuation recorded.
  state.set_price(value, cds_legs, std::move(inputs));
  return value.value();
}

// Follows handle_value step by step without a recording; a change to the formula in one has to be
// made in the other, or the value would depend on whether sensitivities were requested.
double CdsPricer::handle_plain_value(const CdsTrade& position, CdsState& state) const {
  const CreditDefaultSwap& cds = position.instrument();
  const double signed_notional = position.side() == Side::PayShort ? -position.notional() : position.notional();
  const Curves cds_curves = curves(cds, state);
  const Legs<double> legs = legs_over<double>(cds, cds_curves.discount, cds_curves.survival);
  const double value = (legs.protection - legs.annuity * cds.spread()) * signed_notional;
  // A FairRate asked after this Value reads these legs rather than valuing them again.
  state.set_plain_legs({Dual::constant(legs.annuity), Dual::constant(legs.protection)});
  return value;
}

SensitivityMap CdsPricer::handle_sensitivities(const CdsTrade& position, CdsState& state) const {
  // The price is also absent after a plain Value or a par spread that recorded its own legs, and
  // both cases need a fresh recording before the sweep.
  if (!state.price()) handle_value(position, state);
  return closed_form_sensitivities(state.price(), "State does not contain price after value computation.",
                                   [&](SensitivityList& list) { state.curves().add_sensitivities(list); });
}

double CdsPricer::handle_fair_rate(const CdsTrade& position, CdsState& state) const {
  CdsLegs cds_legs;
  // Legs from either kind of run will do, since only their plain values are read below.
  if (state.legs()) {
    cds_legs = *state.legs();
  } else {
    const Curves cds_curves = curves(position.instrument(), state);
    ValuationInputs inputs;
    {
      // The inner scope ends the recording as soon as the legs exist; the division below works on
      // doubles.
      ValuationRecording recording;
      cds_legs = recorded_legs(position.instrument(), cds_curves, inputs);
    }
    // The tape now holds these legs, not a price: a later sweep must value again.
    state.clear_price();
  }
  const double annuity = cds_legs.annuity.value();
  // A schedule that ends on or before the reference date leaves the annuity at exactly 0, and
  // dividing would give NaN. Otherwise protection 0.0114 over annuity 0.230375 gives a par spread
  // of about 0.0495.
  if (std::fabs(annuity) < 1e-16) {
    throw CvError::invalid_value("CDS risky annuity is zero; cannot compute par spread");
  }
  return cds_legs.protection.value() / annuity;
}

EvaluationResults CdsPricer::evaluate_requests(const CdsTrade& position, std::span<const Request> requests,
                                               const MarketDataProvider& provider) const {
  // The shared driver picks handle_plain_value for a list without Sensitivities, which requires
  // that method to keep returning exactly double.
  return evaluate_closed_form<CdsState>(*this, position, requests, provider, "Missing market data request");
}

}  // namespace corvane
