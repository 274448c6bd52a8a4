/*
 * Parses dated scripts one after another, in the order given, wrapping a parse failure so that it
 * names the date of its event.
 */
#include "scripting/nodes/event.hpp"

#include "scripting/parsing/parser.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

Event Event::from_coded(const CodedEvent& coded) {
  try {
    // An exception that is not a CvError passes through undated.
    return Event{parse_script(coded.script), coded.date};
  } catch (const CvError& e) {
    throw CvError::context("parsing script event dated " + coded.date.to_string(), e);
  }
}

EventStream EventStream::from_coded(const std::vector<CodedEvent>& coded) {
  std::vector<Event> events;
  events.reserve(coded.size());
  for (const CodedEvent& c : coded) events.push_back(Event::from_coded(c));
  return EventStream(std::move(events));
}

}  // namespace corvane
