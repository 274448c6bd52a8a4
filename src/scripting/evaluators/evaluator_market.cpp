/*
 * Evaluates the steps that depend on the market or the calendar: spot, discount factor and rate
 * reads, payments and year fractions. Market reads and payments take their numbers from the
 * scenario entry at event_index_, using request indices that must already be stored in the nodes.
 * visit_pays adds up the amounts and leaves discounting, conversion and bookkeeping to pay(),
 * which compiled programs call as well.
 */
#include "scripting/evaluators/evaluator.hpp"

#include <optional>
#include <string>

#include "scripting/nodes/node.hpp"
#include "scripting/evaluators/recorded.hpp"
#include "time/day_counter.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {

const SimulationData& ScriptEvaluator::current_market_data() const {
  if (scenario_ == nullptr) throw CvError::value_not_set("No scenario set");
  // Event indices start at zero, so with 3 events index 3 already fails.
  if (event_index_ >= scenario_->size()) {
    throw CvError::not_found("market data for script event " + std::to_string(event_index_) + "; scenario contains " +
                             std::to_string(scenario_->size()) + " events");
  }
  return (*scenario_)[event_index_];
}

void ScriptEvaluator::visit_market(const Node& node) {
  const SimulationData* data = nullptr;
  switch (node.kind()) {
    case NodeKind::Spot: {
      const SpotData& spot = node.spot();
      if (!spot.request_index) throw CvError::value_not_set("Spot not indexed");
      data = &current_market_data();
      // A currency pair is read from the FX list and any other target from the spot list;
      // request_index counts within the list chosen here.
      const bool pair = std::holds_alternative<FxPairTarget>(spot.target);
      push_number(pair ? data->get_fx(*spot.request_index) : data->get_spot(*spot.request_index));
      return;
    }
    case NodeKind::Df: {
      const DfData& df = node.df();
      if (!df.request_index) throw CvError::value_not_set("Df not indexed");
      push_number(current_market_data().get_df(*df.request_index));
      return;
    }
    case NodeKind::RateIndex: {
      const RateIndexData& rate = node.rate_index();
      if (!rate.request_index) throw CvError::value_not_set("RateIndex not indexed");
      push_number(current_market_data().get_fwd(*rate.request_index));
      return;
    }
    default: throw not_this_step(node, "a market read");
  }
}

void ScriptEvaluator::visit_pays(const Node& node) {
  // A payment pays the sum of its amounts.
  std::optional<Dual> amount;
  for (const Node& child : node.children()) {
    const Value v = eval_value(child, "payment");
    if (!v.is_number()) {
      throw CvError::evaluation("payment amount expects a number, got " + std::string(describe(v.kind())));
    }
    // The first amount is taken as it is, so a single payment adds no recorded sum. With no
    // children, amount stays unset and the check below throws.
    amount = amount ? recorded(*amount + v.as_number(), *amount, v.as_number()) : v.as_number();
  }
  if (!amount) throw CvError::evaluation("payment expression produced no numeric value");
  push_number(pay(node.pays(), *amount));
}

// Returns the amount discounted, converted if a currency is set, and divided by the numeraire. The
// weight is not applied to the returned value; it enters only captured_ and recorded_.
Dual ScriptEvaluator::pay(const PaysData& pays, const Dual& amount) {
  const Date date = pays.date ? *pays.date : event_date_;
  // The cutoff day itself is included. A payment on or before it is worth zero and leaves before
  // it is captured, recorded or looked up in the market.
  if (cutoff_ && date <= *cutoff_) return Dual::constant(0.0);
  const Dual* weight = payment_weight();
  // captured_ sums the weighted amounts of the target payment before discounting. A retracing run
  // skips this and the recording below, so nothing is added twice.
  if (payment_target_ && pays.payment_index == payment_target_ && !retracing_) {
    const Dual captured = weight != nullptr ? recorded(*weight * amount, *weight, amount) : amount;
    captured_ = captured_ ? recorded(*captured_ + captured, *captured_, captured) : captured;
  }
  const SimulationData& data = current_market_data();
  if (!pays.discount_request_index) throw CvError::value_not_set("Pays not indexed");
  const Dual& df = data.get_df(*pays.discount_request_index);
  Dual value;
  if (pays.currency) {
    if (!pays.fx_request_index) throw CvError::value_not_set("Pays FX not indexed");
    const Dual& fx = data.get_fx(*pays.fx_request_index);
    value = recorded(amount * df * fx / data.numeraire, amount, df, fx, data.numeraire);
  } else {
    value = recorded(amount * df / data.numeraire, amount, df, data.numeraire);
  }
  // With weight 0.25, amount 100, discount factor 0.9, numeraire 1.5 and no currency, value is 60,
  // and the entry holds 25 as amount and 15 as value.
  if (recording_ && !retracing_) {
    const double w = weight != nullptr ? weight->value() : 1.0;
    recorded_.push_back({w * amount.value(), date, pays.currency, w * value.value()});
  }
  return value;
}

void ScriptEvaluator::visit_cvg(const Node& node) {
  const std::vector<Node>& c = node.children();
  if (coverages_ != nullptr) {
    // Keyed by the node's address, so a stored coverage is found only for the very node it was
    // entered under; a copy of the node takes the slow path.
    const auto it = coverages_->find(&node);
    if (it != coverages_->end()) {
      // The three texts count as the operations they would have been.
      for (std::size_t i = 0; i < 3; ++i) count_operation();
      push_number(Dual::constant(it->second));
      return;
    }
  }
  std::string texts[3];
  // All three texts are evaluated before one is parsed, so a third argument of the wrong kind is
  // reported ahead of a malformed first date.
  for (std::size_t i = 0; i < 3; ++i) {
    const Value v = eval_value(c.at(i), "cvg");
    if (v.kind() != Value::Kind::String) {
      throw CvError::evaluation("cvg expects a text, got " + std::string(describe(v.kind())));
    }
    texts[i] = v.as_string();
  }
  const Date start = Date::parse(texts[0], "%Y-%m-%d");
  const Date end = Date::parse(texts[1], "%Y-%m-%d");
  const DayCounter counter = DayCounter::parse(texts[2]);
  // The year fraction comes from dates and a convention, so it is pushed as a constant without
  // derivatives.
  push_number(Dual::constant(counter.year_fraction(start, end)));
}

}  // namespace corvane
