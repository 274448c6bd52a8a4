// MarketModel: a simulated market that answers requests along paths. An owner sets the
// evaluation dates and the requests once, then asks for whole paths, each answered as one
// list of responses per evaluation date, one response per request due on that date.
//
//   model.set_evaluation_dates(dates);  model.set_requests(requests);
//   const auto answers = model.generate_path(7);  // answers[k][m]: request m of date k
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ad/dual.hpp"
#include "models/simulation_requests.hpp"

namespace corvane {

// A market model's answer to one request on one path at one date; a part the request did
// not ask for, or that could not be answered, is absent.
template <class T>
struct SimulationResponse {
  std::optional<T> discount;
  std::optional<T> forward_rate;
  std::optional<T> fx;
  std::optional<T> spot;
  std::optional<T> path_dependent;
  std::optional<T> numeraire;  // the domestic rate model's numeraire at the date
};

using PathResponses = std::vector<std::vector<SimulationResponse<Dual>>>;

// Takes one path's answers a date at a time, in date order. The list handed over lives only
// until the call returns: a model may write the next date's answers into the same storage.
class PathDateSink {
 public:
  virtual void take_date(std::size_t date, const std::vector<SimulationResponse<Dual>>& answers) = 0;

 protected:
  ~PathDateSink() = default;
};

// The operations in their fixed slot order. Every failure is a CvError.
class MarketModel {
 public:
  virtual ~MarketModel() = default;

  virtual std::uint64_t n_paths() const = 0;
  // The seed its paths are drawn from, for a caller's own draws along them; 0 for a model without
  // one.
  virtual std::uint64_t path_seed() const { return 0; }
  // Values are recorded on the calling thread's tape; the caller rewinds after each path.
  virtual PathResponses generate_path(std::uint64_t path) const = 0;
  // generate_path handed to `sink` date by date, `scratch` being storage the caller keeps
  // from path to path. This one generates the whole path first; a model that can hand over
  // each date before generating the next keeps a path's working set to one date's answers
  // (a path of many dates is otherwise written out to memory before any of it is read).
  virtual void generate_path_by_date(std::uint64_t path, PathResponses& scratch, PathDateSink& sink) const {
    scratch = generate_path(path);
    for (std::size_t i = 0; i < scratch.size(); ++i) sink.take_date(i, scratch[i]);
  }
  virtual void set_evaluation_dates(std::vector<Date> dates) = 0;
  virtual void set_requests(std::vector<SimulationRequest> requests) = 0;
  // One optional date per request: each request is then answered on its own date only
  // (undated ones on every date), and only before its payment date. A list of another
  // length changes nothing.
  virtual void set_request_dates(std::vector<std::optional<Date>> dates) = 0;
  virtual bool uses_compact_dated_requests() const = 0;
  virtual SimulationResponse<Dual> resolve_request(Date date, const SimulationRequest& request) const = 0;
  virtual Dual resolve_discount_request(Date date, const DiscountRequest& request) const = 0;
  virtual Dual resolve_forward_rate_request(Date date, const ForwardRateRequest& request) const = 0;
  virtual Dual resolve_fx_request(Date date, const SimulatedFxRequest& request) const = 0;
  virtual Dual resolve_spot_request(Date date, const SpotRequest& request) const = 0;
  virtual Dual resolve_path_dependent_request(Date date, const PathDependentRequest& request) const = 0;
};

}  // namespace corvane
