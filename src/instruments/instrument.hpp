// Instrument: what every product answers whatever its kind: the identifier it was built
// with, which positions, claims and pricing results are labelled by.
//
//   std::string id = cap.identifier();  // "USD-CAP-5Y"
#pragma once

#include <string>

namespace corvane {

class Instrument {
 public:
  virtual ~Instrument() = default;

  virtual std::string identifier() const = 0;

 protected:
  Instrument() = default;
  Instrument(const Instrument&) = default;
  Instrument(Instrument&&) = default;
  Instrument& operator=(const Instrument&) = default;
  Instrument& operator=(Instrument&&) = default;
};

}  // namespace corvane
