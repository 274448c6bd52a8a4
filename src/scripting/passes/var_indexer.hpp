// VarIndexer: the first compile pass. It gives every variable name a dense slot (by first
// appearance over all events), turns every market read (Spot, Df, RateIndex) and payment
// into entries of its event's SimulationDataRequest, and numbers the payments of the
// whole script. Nothing is merged: each market node and payment gets its own entry.
//
//   VarIndexer indexer;  indexer.set_local_currency(Currency::USD);  indexer.visit_events(events);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "scripting/nodes/node_visitor.hpp"
#include "scripting/request/simulation_data_request.hpp"
#include "time/date.hpp"

namespace corvane {

class EventStream;
class Node;
struct DfData;
struct PaysData;
struct RateIndexData;
struct SpotData;
struct VarData;

class VarIndexer final : public NodeVisitor {
 public:
  VarIndexer();

  [[nodiscard]] VarIndexer with_local_market_index(MarketIndex index) &&;
  void set_local_currency(Currency currency) { local_currency_ = currency; }
  // The evaluation date, where the simulated curves begin: a forward period starting
  // before it is refused, naming it.
  void set_reference_date(Date date) { reference_date_ = date; }

  // Walks the events in order, one new request entry per event; the first failure is
  // thrown as CvError::Context "indexing script event dated {date}". A read or payment
  // whose dates cannot be seen from its event is InvalidValue naming them: a payment or a
  // Df dated before the event, a RateIndex ending before it starts, starting before the
  // reference date or ending before the event.
  void visit_events(EventStream& events);
  void visit(Node& node) override;

  // Name to slot, for lookups.
  const std::unordered_map<std::string, std::size_t>& variable_indexes() const { return variable_indexes_; }
  // The names by slot: the order a user sees.
  const std::vector<std::string>& variable_names() const { return variable_names_; }
  const std::vector<SimulationDataRequest>& requests() const { return requests_; }
  std::size_t payment_count() const { return payment_count_; }

  // Lets visit() be used on one tree alone: the event being indexed.
  void begin_event(Date date);

 private:
  void assign_slot(VarData& var);
  SimulationDataRequest& last_request();
  Date event_date() const;
  const MarketIndex& local_market_index() const;
  void index_pays(PaysData& pays);
  void index_spot(SpotData& spot);
  void index_df(DfData& df);
  void index_rate(RateIndexData& rate);
  void visit_children(Node& node);

  std::vector<SimulationDataRequest> requests_;
  std::optional<Date> event_date_;
  std::optional<Date> reference_date_;
  std::optional<Currency> local_currency_;
  std::unordered_map<std::string, std::size_t> variable_indexes_;
  std::vector<std::string> variable_names_;
  std::size_t payment_count_ = 0;
  std::optional<MarketIndex> local_market_index_;
};

}  // namespace corvane
