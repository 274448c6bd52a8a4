// Script events: a dated script as written (CodedEvent), as parsed (Event), and the parsed
// events of one scripted product (EventStream), in the order given.
//
//   EventStream events = EventStream::from_coded({{Date(2025, 6, 30), "pays 100;"}});
#pragma once

#include <string>
#include <vector>

#include "scripting/nodes/node.hpp"
#include "time/date.hpp"

namespace corvane {

struct CodedEvent {
  Date date;
  std::string script;
};

struct Event {
  Node root;
  Date date;

  // Parses the script; a failure is CvError::Context "parsing script event dated {date}"
  // around the lexer's or parser's error.
  static Event from_coded(const CodedEvent& coded);
};

class EventStream {
 public:
  EventStream() = default;
  explicit EventStream(std::vector<Event> events) : events_(std::move(events)) {}

  // Parses every event in list order; the first failure ends it. Dates are not checked
  // here (the engine does that).
  static EventStream from_coded(const std::vector<CodedEvent>& coded);

  const std::vector<Event>& events() const { return events_; }
  std::vector<Event>& events() { return events_; }
  std::size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }

 private:
  std::vector<Event> events_;
};

}  // namespace corvane
