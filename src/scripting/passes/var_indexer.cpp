#include "scripting/passes/var_indexer.hpp"

#include <algorithm>
#include <string>

#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

namespace {

// An event's reads are answered from the path's state on the event's date: a payment or a
// discount factor dated before it has no value there (the simulated discount factor to a
// past date is no discount factor at all), so it is refused rather than valued as if on
// the event's date.
void refuse_payment_before_event(Date payment, Date event, std::optional<Date> reference) {
  if (!(payment < event)) return;
  if (reference && payment < *reference) {
    throw CvError::invalid_value("payment on " + payment.to_string() + " in the event dated " + event.to_string() +
                                 " precedes the evaluation date " + reference->to_string() +
                                 ": a payment made before the valuation starts has no value to simulate");
  }
  throw CvError::invalid_value("payment on " + payment.to_string() + " precedes its event dated " + event.to_string() +
                               ": a payment is made on or after the date of the event that makes it");
}

void refuse_discount_before_event(Date to, Date event) {
  if (!(to < event)) return;
  throw CvError::invalid_value("Df to " + to.to_string() + " precedes its event dated " + event.to_string() +
                               ": a discount factor runs from the event's date to a date on or after it");
}

std::string rate_index_text(const RateIndexData& rate) {
  return "RateIndex(\"" + rate.index_name + "\", \"" + rate.start.to_string() + "\", \"" + rate.end.to_string() + "\")";
}

// A period that began before its event is allowed: its rate is read from the path's curve
// on the event's date. One that began before the reference date would need the curve before
// it starts. One that ended before its event is refused as a Df to a past date is: the curve
// on the event's date runs from that date on, and its discount factors to earlier dates are
// no market quantity, so the rate they imply is none either.
void refuse_rate_period(const RateIndexData& rate, std::optional<Date> reference, Date event) {
  if (rate.end < rate.start) {
    throw CvError::invalid_value(rate_index_text(rate) + " ends on " + rate.end.to_string() + ", before it starts on " +
                                 rate.start.to_string());
  }
  if (reference && rate.start < *reference) {
    throw CvError::invalid_value(rate_index_text(rate) + " starts before the evaluation date " +
                                 reference->to_string() + ", where the simulated curves begin");
  }
  if (rate.end < event) {
    throw CvError::invalid_value(rate_index_text(rate) + " ends on " + rate.end.to_string() +
                                 ", before its event dated " + event.to_string() +
                                 ": a rate is read on the path's curve on the event's date, over a period that ends on "
                                 "or after it; read it in an event dated on or before " +
                                 rate.end.to_string() + " and keep it in a variable");
  }
}

}  // namespace

VarIndexer::VarIndexer() : local_market_index_(MarketIndex::other("local")) {}

VarIndexer VarIndexer::with_local_market_index(MarketIndex index) && {
  local_market_index_ = std::move(index);
  return std::move(*this);
}

void VarIndexer::begin_event(Date date) {
  event_date_ = date;
  requests_.emplace_back();
}

void VarIndexer::visit_events(EventStream& events) {
  for (Event& event : events.events()) {
    begin_event(event.date);
    try {
      visit(event.root);
    } catch (const CvError& e) {
      throw CvError::context("indexing script event dated " + event.date.to_string(), e);
    }
  }
}

SimulationDataRequest& VarIndexer::last_request() {
  if (requests_.empty()) throw CvError::not_found("No market requests found");
  return requests_.back();
}

Date VarIndexer::event_date() const {
  if (!event_date_) throw CvError::value_not_set("Event date is not set");
  return *event_date_;
}

const MarketIndex& VarIndexer::local_market_index() const {
  if (!local_market_index_) throw CvError::value_not_set("Local market index is not set");
  return *local_market_index_;
}

void VarIndexer::assign_slot(VarData& var) {
  if (var.slot) {
    variable_indexes_[var.name] = *var.slot;
    if (variable_names_.size() <= *var.slot) variable_names_.resize(*var.slot + 1);
    variable_names_[*var.slot] = var.name;
    return;
  }
  const auto found = variable_indexes_.find(var.name);
  if (found != variable_indexes_.end()) {
    var.slot = found->second;
    return;
  }
  const std::size_t slot = variable_indexes_.size();
  variable_indexes_.emplace(var.name, slot);
  if (variable_names_.size() <= slot) variable_names_.resize(slot + 1);
  variable_names_[slot] = var.name;
  var.slot = slot;
}

void VarIndexer::index_pays(PaysData& pays) {
  if (pays.payment_index) {
    payment_count_ = std::max(payment_count_, *pays.payment_index + 1);
  } else {
    pays.payment_index = payment_count_++;
  }
  last_request().pays = true;
  if (pays.date) refuse_payment_before_event(*pays.date, event_date(), reference_date_);
  if (!pays.discount_request_index) {
    const Date date = pays.date ? *pays.date : event_date();
    SimulationDataRequest& request = last_request();
    pays.discount_request_index = request.discount_requests.size();
    request.push_df({local_market_index(), date});
  }
  if (pays.currency && !pays.fx_request_index) {
    if (!local_currency_) throw CvError::value_not_set("Local currency is not set");
    const Date date = pays.date ? *pays.date : event_date();
    SimulationDataRequest& request = last_request();
    pays.fx_request_index = request.fx_requests.size();
    request.push_fx({date, *local_currency_, *pays.currency});
  }
}

void VarIndexer::index_spot(SpotData& spot) {
  if (spot.request_index) return;
  const Date date = spot.date ? *spot.date : event_date();
  SimulationDataRequest& request = last_request();
  if (const auto* pair = std::get_if<FxPairTarget>(&spot.target)) {
    spot.request_index = request.fx_requests.size();
    request.push_fx({date, pair->quote, pair->base});
  } else {
    spot.request_index = request.spot_requests.size();
    request.push_spot({MarketIndex::equity(std::get<std::string>(spot.target)), date});
  }
}

void VarIndexer::index_df(DfData& df) {
  if (df.request_index) return;
  SimulationDataRequest& request = last_request();
  refuse_discount_before_event(df.date, event_date());
  MarketIndex index = df.index_name ? MarketIndex::parse(*df.index_name) : local_market_index();
  df.request_index = request.discount_requests.size();
  request.push_df({std::move(index), df.date});
}

void VarIndexer::index_rate(RateIndexData& rate) {
  if (rate.request_index) return;
  refuse_rate_period(rate, reference_date_, event_date());
  SimulationDataRequest& request = last_request();
  rate.request_index = request.forward_rate_requests.size();
  request.push_fwd({MarketIndex::parse(rate.index_name), rate.start, rate.start, rate.end});
}

void VarIndexer::visit_children(Node& node) {
  for (Node& child : node.children_mut()) visit(child);
}

// Every kind is named, so that a new one draws the compiler's warning here rather than
// passing for an operator whose children are all there is to index.
void VarIndexer::visit(Node& node) {
  switch (node.kind()) {
    case NodeKind::Constant:
    case NodeKind::String:
    case NodeKind::True:
    case NodeKind::False:
      return;
    case NodeKind::Variable:
      visit_children(node);
      assign_slot(node.var_data());
      return;
    case NodeKind::Spot: index_spot(node.spot()); return;
    case NodeKind::Df: index_df(node.df()); return;
    case NodeKind::RateIndex: index_rate(node.rate_index()); return;
    case NodeKind::Pays:
      visit_children(node);
      index_pays(node.pays());
      return;
    case NodeKind::Index:
      visit_children(node);
      visit(node.operand());
      return;
    case NodeKind::If:
      for (Node& child : node.if_children()) visit(child);
      return;
    case NodeKind::For:
      visit(node.operand());
      assign_slot(node.var_data());
      visit_children(node);
      return;
    case NodeKind::Block:
    case NodeKind::Add:
    case NodeKind::Sub:
    case NodeKind::Mul:
    case NodeKind::Div:
    case NodeKind::Assign:
    case NodeKind::Min:
    case NodeKind::Max:
    case NodeKind::Exp:
    case NodeKind::Pow:
    case NodeKind::Log:
    case NodeKind::Fif:
    case NodeKind::Cvg:
    case NodeKind::Append:
    case NodeKind::Mean:
    case NodeKind::Std:
    case NodeKind::Neg:
    case NodeKind::Equal:
    case NodeKind::NotEqual:
    case NodeKind::Superior:
    case NodeKind::SuperiorOrEqual:
    case NodeKind::And:
    case NodeKind::Or:
    case NodeKind::Not:
    case NodeKind::Inferior:
    case NodeKind::InferiorOrEqual:
    case NodeKind::Range:
    case NodeKind::Array:
      visit_children(node);
      return;
  }
}

}  // namespace corvane
