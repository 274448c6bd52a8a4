/*
 * Flattens the market reads of a script's events into one request list and cuts model responses
 * back into per-event data. The constructor fixes each block's position once, and the later reads
 * depend on those offsets, so the order of blocks in the constructor and the positions in the maps
 * must change together. A path's responses go through fill_event_data, which shifts the offsets by
 * the event's base, and then take a numeraire from the list or from the fallbacks, which are
 * resolved separately against the model.
 */
#include "scripting/runtime/request_layout.hpp"

#include <algorithm>
#include <string>

#include "scripting/evaluators/recorded.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

using ResponseSlot = std::optional<Dual> SimulationResponse<Dual>::*;

// Any kind other than the first three names falls through to the spot slot without an error.
ResponseSlot slot_of(std::string_view kind) {
  if (kind == "discount") return &SimulationResponse<Dual>::discount;
  if (kind == "forward") return &SimulationResponse<Dual>::forward_rate;
  if (kind == "FX") return &SimulationResponse<Dual>::fx;
  return &SimulationResponse<Dual>::spot;
}

SimulationRequest discount_form(const MarketIndex& index, Date date) {
  SimulationRequest request;
  request.discount = DiscountRequest{index, date};
  return request;
}

}  // namespace

namespace {

// Into `values`, whose memory is kept; the kind's slot is looked up once, not per response.
void collect_into(std::vector<Dual>& values, const std::vector<SimulationResponse<Dual>>& list, std::size_t offset,
                  std::size_t count, std::size_t event, std::string_view kind) {
  values.clear();
  // Leaves before the list is looked at, so an empty block is valid even where its offset is the
  // list's end.
  if (count == 0) return;
  values.reserve(count);
  const ResponseSlot slot = slot_of(kind);
  for (std::size_t k = offset; k < offset + count; ++k) {
    // The bound is tested first, since a compact list can be shorter than the flat one. The
    // position reported is the one in the list handed in, after any base was subtracted.
    if (k >= list.size() || !(list[k].*slot)) {
      throw CvError::not_found("missing " + std::string(kind) + " response " + std::to_string(k) + " for event " +
                               std::to_string(event));
    }
    values.push_back(*(list[k].*slot));
  }
}

}  // namespace

std::vector<Dual> collect_responses(const std::vector<SimulationResponse<Dual>>& list, std::size_t offset,
                                    std::size_t count, std::size_t event, std::string_view kind) {
  std::vector<Dual> values;
  collect_into(values, list, offset, count, event, kind);
  return values;
}

// The pointer refers into the list, so it holds only while the list lives unchanged; null means no
// response carries a numeraire.
const Dual* numeraire_in(const std::vector<SimulationResponse<Dual>>& list) {
  for (const auto& response : list) {
    if (response.numeraire) return &*response.numeraire;
  }
  return nullptr;
}

// An event with 2 discounts, 1 forward, no FX and 1 spot, placed first, gets discounts at 0, the
// forward at 2, its paired discount at 3, FX and spot both at 4, and the next event starts at 5.
RequestLayout::RequestLayout(const std::vector<Date>& event_dates, const std::vector<SimulationDataRequest>& data_requests,
                             const MarketIndex& local_index)
    : local_index_(local_index) {
  const std::size_t n = std::min(event_dates.size(), data_requests.size());
  response_maps_.reserve(n);
  compact_bases_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const SimulationDataRequest& data = data_requests[i];
    EventResponseMap map;
    map.first_request = requests_.size();
    map.discount_offset = requests_.size();
    map.discount_count = data.discount_requests.size();
    for (const auto& r : data.discount_requests) requests_.push_back(discount_form(r.index, r.date));
    map.forward_offset = requests_.size();
    map.forward_count = data.forward_rate_requests.size();
    for (const auto& r : data.forward_rate_requests) {
      SimulationRequest request;
      request.forward_rate = r;
      requests_.push_back(std::move(request));
    }
    map.forward_discount_offset = requests_.size();
    map.forward_discount_count = data.forward_rate_requests.size();
    // Same order as the forward block, so the k-th discount here belongs to the k-th forward; a
    // forward without an end date is discounted from its own date.
    for (const auto& r : data.forward_rate_requests) requests_.push_back(discount_form(local_index, r.end.value_or(r.date)));
    map.fx_offset = requests_.size();
    map.fx_count = data.fx_requests.size();
    for (const auto& r : data.fx_requests) {
      SimulationRequest request;
      request.fx = r;
      requests_.push_back(std::move(request));
    }
    map.spot_offset = requests_.size();
    map.spot_count = data.spot_requests.size();
    for (const auto& r : data.spot_requests) {
      SimulationRequest request;
      request.spot = r;
      requests_.push_back(std::move(request));
    }
    // Only the entries added for this event are filled, which keeps the dates as long as the
    // requests.
    request_dates_.resize(requests_.size(), event_dates[i]);
    const bool shares_date = i > 0 && event_dates[i - 1] == event_dates[i];
    // Copying the previous base carries it through any run of events on one date: first requests
    // 0, 3, 5 with the first two dates equal give bases 0, 0, 5. Events sharing a date must
    // therefore be adjacent.
    compact_bases_.push_back(shares_date ? compact_bases_.back() : map.first_request);
    response_maps_.push_back(map);
    event_dates_.push_back(event_dates[i]);
    pays_.push_back(data.pays);
  }
}

std::vector<Dual> RequestLayout::fallback_numeraires(const MarketModel& model, Date reference_date) const {
  std::vector<Dual> numeraires;
  numeraires.reserve(event_dates_.size());
  for (std::size_t i = 0; i < event_dates_.size(); ++i) {
    const Date d = event_dates_[i];
    // The placeholder keeps the result aligned with the events and spares the model a request.
    if (!pays_[i] || d <= reference_date) {
      numeraires.push_back(Dual::constant(1.0));
      continue;
    }
    try {
      const Dual df = model.resolve_discount_request(reference_date, DiscountRequest{local_index_, d});
      numeraires.push_back(recorded(1.0 / df, df));
    } catch (const CvError& e) {
      throw CvError::context("resolving numeraire for script event dated " + d.to_str("%Y-%m-%d"), e);
    }
  }
  return numeraires;
}

// The base never exceeds the event's offsets, so the unsigned subtraction cannot wrap: with base
// 5, a spot offset of 9 reads position 4. The discounts paired with forwards are not copied, as
// the script does not read them here.
void RequestLayout::fill_event_data(const std::vector<SimulationResponse<Dual>>& list, std::size_t event,
                                    std::size_t base, SimulationData& data) const {
  const EventResponseMap& map = response_maps_[event];
  collect_into(data.discount_factors, list, map.discount_offset - base, map.discount_count, event, "discount");
  collect_into(data.forward_rates, list, map.forward_offset - base, map.forward_count, event, "forward");
  collect_into(data.fx_rates, list, map.fx_offset - base, map.fx_count, event, "FX");
  collect_into(data.spots, list, map.spot_offset - base, map.spot_count, event, "spot");
}

std::vector<SimulationData> RequestLayout::scenario_from_path(const PathResponses& path, const std::vector<Dual>& fallbacks,
                                                              bool compact) const {
  std::vector<SimulationData> scenario;
  fill_scenario_from_path(path, fallbacks, compact, scenario);
  return scenario;
}

void RequestLayout::fill_scenario_from_path(const PathResponses& path, const std::vector<Dual>& fallbacks, bool compact,
                                            std::vector<SimulationData>& scenario) const {
  // The shortest input decides how many events are filled; a caller needing every event must
  // compare the sizes beforehand.
  const std::size_t n = std::min({path.size(), response_maps_.size(), fallbacks.size()});
  scenario.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    SimulationData& data = scenario[i];
    fill_event_data(path[i], i, base_of(i, compact), data);
    const Dual* numeraire = numeraire_in(path[i]);
    data.numeraire = numeraire != nullptr ? *numeraire : fallbacks[i];
  }
}

std::vector<SimulationData> RequestLayout::scenario_from_responses(
    const std::vector<SimulationResponse<Dual>>& responses) const {
  std::vector<SimulationData> scenario(response_maps_.size());
  for (std::size_t i = 0; i < response_maps_.size(); ++i) fill_event_data(responses, i, 0, scenario[i]);
  return scenario;
}

}  // namespace corvane
