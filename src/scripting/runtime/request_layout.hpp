// RequestLayout: how a compiled script's per-event market reads become the one flat request
// list a market model answers, and how a path's responses become one SimulationData per
// event again. Each event's requests sit in five contiguous blocks (discount, forward,
// the discount factors paired with the forwards for the forward control, FX, spot), and an
// EventResponseMap remembers where.
//
//   RequestLayout layout(event_dates, data_requests, MarketIndexKind::SOFR);
//   model.set_requests(layout.requests());
//   const auto scenario = layout.scenario_from_path(model.generate_path(0), fallbacks, compact);
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "ad/dual.hpp"
#include "indices/market_index.hpp"
#include "models/market_model.hpp"
#include "scripting/data/simulation_data.hpp"
#include "scripting/request/simulation_data_request.hpp"
#include "time/date.hpp"

namespace corvane {

// Positions of one event's requests in the flat list.
struct EventResponseMap {
  std::size_t discount_offset = 0;
  std::size_t discount_count = 0;
  std::size_t forward_offset = 0;
  std::size_t forward_count = 0;
  std::size_t forward_discount_offset = 0;
  std::size_t forward_discount_count = 0;
  std::size_t fx_offset = 0;
  std::size_t fx_count = 0;
  std::size_t spot_offset = 0;
  std::size_t spot_count = 0;
  std::size_t first_request = 0;

  friend bool operator==(const EventResponseMap&, const EventResponseMap&) = default;
};

// Reads `count` responses of one kind from `list`, from position `offset` on; a position
// outside the list or a response without that kind's slot is CvError::NotFound "missing
// {kind} response {position} for event {event}". Kinds: "discount", "forward", "FX", "spot".
std::vector<Dual> collect_responses(const std::vector<SimulationResponse<Dual>>& list, std::size_t offset,
                                    std::size_t count, std::size_t event, std::string_view kind);

class RequestLayout {
 public:
  RequestLayout() = default;
  // Never fails: nothing is merged, each request of each event gets its own entry.
  RequestLayout(const std::vector<Date>& event_dates, const std::vector<SimulationDataRequest>& data_requests,
                const MarketIndex& local_index);

  const std::vector<SimulationRequest>& requests() const { return requests_; }
  // The date of the event that issued each request.
  const std::vector<Date>& request_dates() const { return request_dates_; }
  const std::vector<EventResponseMap>& response_maps() const { return response_maps_; }
  // Where event i's requests start in its own list when the model answers compactly: a
  // date's list holds the requests of every event on that date, the earliest event's
  // first, so this is the first_request of the first event sharing the date.
  std::size_t compact_base(std::size_t event) const { return compact_bases_[event]; }

  // Per event, 1 / DF(reference, date) of the local index when the event pays after the
  // reference date, else the constant 1; a model failure is CvError::Context "resolving
  // numeraire for script event dated {date}".
  std::vector<Dual> fallback_numeraires(const MarketModel& model, Date reference_date) const;

  // One SimulationData per event from one list of responses per event date; the numeraire
  // is the first one a response of the event's list carries, else the fallback.
  std::vector<SimulationData> scenario_from_path(const PathResponses& path, const std::vector<Dual>& fallbacks,
                                                 bool compact) const;
  // The same into `scenario`, reusing the lists it holds: path after path allocates nothing.
  void fill_scenario_from_path(const PathResponses& path, const std::vector<Dual>& fallbacks, bool compact,
                               std::vector<SimulationData>& scenario) const;
  // One SimulationData per event from one flat list in the order of requests(); every
  // numeraire is the constant 1.
  std::vector<SimulationData> scenario_from_responses(const std::vector<SimulationResponse<Dual>>& responses) const;

  std::size_t base_of(std::size_t event, bool compact) const { return compact ? compact_bases_[event] : 0; }

 private:
  void fill_event_data(const std::vector<SimulationResponse<Dual>>& list, std::size_t event, std::size_t base,
                       SimulationData& data) const;

  std::vector<SimulationRequest> requests_;
  std::vector<Date> request_dates_;
  std::vector<EventResponseMap> response_maps_;
  std::vector<std::size_t> compact_bases_;
  std::vector<Date> event_dates_;
  std::vector<bool> pays_;
  MarketIndex local_index_ = MarketIndexKind::SOFR;
};

// The numeraire a response list supplies: the first response carrying one.
const Dual* numeraire_in(const std::vector<SimulationResponse<Dual>>& list);

}  // namespace corvane
